#include "Inbox.h"
namespace parvane {
// TODO: stub
void Inbox::LoadConfig() {}
bool Inbox::LoadConfigFrom(const std::string&, std::string*) { return false; }
std::string Inbox::GetFullBoxConfigPath(const std::string&) const { return {}; }
std::string Inbox::GetFullDocPath(const std::string&) const { return {}; }
std::string Inbox::GetFullDocLogPath(const std::string&) const { return {}; }
}  // namespace parvane
