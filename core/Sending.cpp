#include "Inbox.h"
namespace parvane {
// TODO: stub
SendResult Inbox::CreateDocument(const std::string&, const std::string&) { return {}; }
}  // namespace parvane
