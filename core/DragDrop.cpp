// The drop decisions of the two lists, and moving a document between boxes.
#include "Inbox.h"
#include "OperationGuard.h"

namespace parvane {

DropEffect Inbox::DocsStartDrag() {
    const ListItem* pItem = lvDocs.SelectedItem();
    if (pItem == nullptr || IsBusy()) return DROPEFFECT_NONE;
    liDragged = pItem->Key;
    return DROPEFFECT_MOVE;
}

void Inbox::DocsCompleteDrag() { liDragged.reset(); }

DropEffect Inbox::DocsDragOver(const DragData& data) const {
    // A document dragged back onto its own list is not taken.
    if (IsBusy() || !data.fHasFiles) return DROPEFFECT_NONE;
    return DROPEFFECT_COPY;
}

void Inbox::DocsDragDrop(const DragData& data) {
    if (IsBusy() || !data.fHasFiles) return;
    OperationGuard guard(*this);
    for (const std::string& strPath : data.files) CreateDocument(strMyBox, strPath);
}

DropEffect Inbox::BoxesDragOver(const ListItem* pTarget, const DragData& data) const {
    if (pTarget == nullptr || IsBusy()) return DROPEFFECT_NONE;
    if (liDragged) return DROPEFFECT_MOVE;
    if (data.fHasFiles) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

DropEffect Inbox::BoxesDragDrop(const ListItem* pTarget, const DragData& data) {
    if (pTarget == nullptr || IsBusy()) return DROPEFFECT_NONE;
    // Copied: the handlers below may change the list the target lives in.
    const std::string strTarget = pTarget->Key;
    if (liDragged) {
        const std::string strDoc = *liDragged;
        MoveDocument(strDoc, strTarget);
        return DROPEFFECT_MOVE;
    }
    if (data.fHasFiles) {
        OperationGuard guard(*this);
        for (const std::string& strPath : data.files) CreateDocument(strTarget, strPath);
        return DROPEFFECT_COPY;
    }
    return DROPEFFECT_NONE;
}

UpdateResult Inbox::MoveDocument(const std::string& strDocName, const std::string& strTargetBox) {
    OperationGuard guard(*this);
    if (strTargetBox == strMyBox) {
        // Onto the own box's own entry: listed again as new, in one update.
        UpdateResult result = UpdateDocStatus(strMyBox, strDocName, false, true);
        if (!result) {
            m_desktop.prompts.MsgBox(
                "'" + strDocName + "' could not be listed again in your box" +
                    (result.strWhy.empty() ? std::string() : ": " + result.strWhy) + ".",
                kMsgTitle);
        }
        return result;
    }
    // The target first: a failure must never leave the document in no box.
    UpdateResult listed = UpdateDocStatus(strTargetBox, strDocName, false, true);
    if (!listed) {
        m_desktop.prompts.MsgBox(
            "'" + strDocName + "' could not be moved to the box '" + strTargetBox + "'" +
                (listed.strWhy.empty() ? std::string() : ": " + listed.strWhy) +
                ". It stays in your box.",
            kMsgTitle);
        return listed;
    }
    UpdateResult removed = UpdateDocStatus(strMyBox, strDocName, true, false);
    if (!removed) {
        m_desktop.prompts.MsgBox(
            "'" + strDocName + "' was listed in the box '" + strTargetBox +
                "' but could not be taken out of your box" +
                (removed.strWhy.empty() ? std::string() : ": " + removed.strWhy) + ".",
            kMsgTitle);
    }
    return removed;
}

}  // namespace parvane
