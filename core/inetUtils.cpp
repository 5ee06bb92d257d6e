#include "inetUtils.h"

#include "Inet.h"

namespace parvane {
// TODO: stub
namespace { short nPumpDepth = 0; }
int GetStatusCode(const Inet& inet) { return GetStatusCode(inet.GetHeader()); }
int GetStatusCode(const std::string&) { return 0; }
void PumpEvents(EventPump& pump) { ++nPumpDepth; pump.ProcessPendingEvents(); --nPumpDepth; }
bool IsTransferBusy() { return nPumpDepth > 0; }
bool WriteBytesToFile(const std::string&, const std::string&) { return false; }
}  // namespace parvane
