#include "Inet.h"

namespace parvane {
// TODO: stub
struct Inet::Impl {};
Inet::Inet(EventPump& pump) : m_pump(pump), m_impl(new Impl) {}
Inet::~Inet() { delete m_impl; }
HttpResponse Inet::Execute(const HttpRequest&) { HttpResponse r; r.fTransportError = true; return r; }
void Inet::SetTimeouts(long, long) {}
}  // namespace parvane
