#include "Inbox.h"
#include "Reconcile.h"
namespace parvane {
// TODO: stub
void Inbox::RefreshBox(const std::string&) {}
bool Inbox::UnreadDocs() const { return false; }
void Inbox::NotifyUnread(bool) {}
void Inbox::FillBoxList(const XmlElement&) {}
void Inbox::FillDocList(const XmlElement&) {}
void Inbox::ShowBoxTitle() {}
void ReconcileList(ListItems&, const std::vector<XmlElement>&, bool) {}
}  // namespace parvane
