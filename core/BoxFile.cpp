#include "Inbox.h"
namespace parvane {
// TODO: stub
UpdateResult Inbox::UpdateDocStatus(const std::string&, const std::string&, bool, bool) { return {}; }
}  // namespace parvane
