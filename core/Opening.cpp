#include "Inbox.h"
namespace parvane {
// TODO: stub
OpenResult Inbox::DocsDblClick() { return {}; }
OpenResult Inbox::OpenDocument(const std::string&, const std::string&, bool) { return {}; }
}  // namespace parvane
