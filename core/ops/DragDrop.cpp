// SPDX-License-Identifier: GPL-3.0-or-later
// The drop decisions of the two lists: what a drag may do there, and the
// send or move a drop starts.
#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "Utils.h"
#include "net/TransferFailure.h"

namespace parvane {

DropEffect Inbox::DocsStartDrag(const ListItem* pSelected) const {
    if (pSelected == nullptr || IsBusy()) return DROPEFFECT_NONE;
    return DROPEFFECT_MOVE;
}

DropEffect Inbox::DocsDragOver(const DragData& data) const {
    // A document dragged back onto its own list is not taken.
    if (IsBusy() || !data.fHasFiles) return DROPEFFECT_NONE;
    return DROPEFFECT_COPY;
}

void Inbox::DocsDragDrop(const DragData& data) {
    if (IsBusy() || !data.fHasFiles) return;
    OperationGuard guard(*this);
    for (const std::string& strPath : data.files) CreateDocument(m_strMyBox, strPath);
}

DropEffect Inbox::BoxesDragOver(const ListItem* pTarget, const DragData& data,
                                const std::optional<std::string>& liDragged) const {
    if (pTarget == nullptr || IsBusy()) return DROPEFFECT_NONE;
    // Shown as the box list has it, but never used for a request.
    if (!BoxNameProblem(pTarget->Key).empty()) return DROPEFFECT_NONE;
    if (liDragged) return DROPEFFECT_MOVE;
    if (data.fHasFiles) return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

DropEffect Inbox::BoxesDragDrop(const ListItem* pTarget, const DragData& data,
                                const std::optional<std::string>& liDragged) {
    if (pTarget == nullptr || IsBusy()) return DROPEFFECT_NONE;
    // Copied: the handlers below may change the list the target lives in.
    const std::string strTarget = pTarget->Key;
    if (const std::string strProblem = BoxNameProblem(strTarget); !strProblem.empty()) {
        m_desktop.prompts.MsgBox(Sentence(liDragged ? Tr("Nothing was moved: %1", {strProblem})
                                                    : Tr("Nothing was sent: %1", {strProblem})),
                                 kMsgTitle);
        return DROPEFFECT_NONE;
    }
    if (liDragged) {
        // Copied too: the window may end its drag while the move runs.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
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

}  // namespace parvane
