#include "Inbox.h"
namespace parvane {
// TODO: stub
std::string Inbox::GetDocument(const std::string&, int) { return {}; }
HttpResponse Inbox::FetchDocument(const std::string&, int, const FetchOptions&) { return {}; }
bool Inbox::ServerDocExists(const std::string&) { return false; }
DocPresence Inbox::CheckDocPresence(const std::string&, std::string*) { return DocPresence::Failed; }
void Inbox::PutText(const std::string&, const std::string&) {}
HttpResponse Inbox::PutDocument(HttpRequest) { return {}; }
}  // namespace parvane
