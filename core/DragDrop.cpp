#include "Inbox.h"
namespace parvane {
// TODO: stub
DropEffect Inbox::DocsStartDrag() { return DROPEFFECT_NONE; }
void Inbox::DocsCompleteDrag() {}
DropEffect Inbox::DocsDragOver(const DragData&) const { return DROPEFFECT_NONE; }
void Inbox::DocsDragDrop(const DragData&) {}
DropEffect Inbox::BoxesDragOver(const ListItem*, const DragData&) const { return DROPEFFECT_NONE; }
DropEffect Inbox::BoxesDragDrop(const ListItem*, const DragData&) { return DROPEFFECT_NONE; }
UpdateResult Inbox::MoveDocument(const std::string&, const std::string&) { return {}; }
}  // namespace parvane
