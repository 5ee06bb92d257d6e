// SPDX-License-Identifier: GPL-3.0-or-later
#include "DragDropBridge.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <memory>

#include "DropQueue.h"
#include "KeyedListView.h"

QMimeData* DocumentMimeData(const QString& strName) {
    auto* pData = new QMimeData;
    pData->setData(QString::fromLatin1(kDocumentMimeType), strName.toUtf8());
    return pData;
}

parvane::DragData DragDataFrom(const QMimeData* pData) {
    parvane::DragData data;
    if (!pData || !pData->hasUrls()) return data;
    for (const QUrl& url : pData->urls()) {
        if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isDir()) return {};
        data.files.push_back(url.toLocalFile().toStdString());
    }
    data.fHasFiles = !data.files.empty();
    return data;
}

Qt::DropAction ToDropAction(parvane::DropEffect effect) {
    switch (effect) {
        case parvane::DROPEFFECT_COPY:
            return Qt::CopyAction;
        case parvane::DROPEFFECT_MOVE:
            return Qt::MoveAction;
        case parvane::DROPEFFECT_NONE:
            break;
    }
    return Qt::IgnoreAction;
}

Qt::DropActions ToDropActions(int iEffects) {
    Qt::DropActions actions;
    if (iEffects & parvane::DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (iEffects & parvane::DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    return actions;
}

namespace {

// The last answer the inbox gave for the drag over a list, and the box it
// was about. While the inbox is busy (a refresh waiting for the server) it
// cannot decide; the drag then keeps the answer it had, so the pointer does
// not flicker and an accepted drop is not refused for a moment's work.
struct DragMemory {
    Qt::DropAction action = Qt::IgnoreAction;
    std::string strTarget;
};

}  // namespace

namespace {

// Runs run on the box of that name as the list holds it when the work runs;
// says so when the box has left the list meanwhile.
std::function<void()> OnBox(parvane::Inbox& inbox, const std::string& strTarget,
                            std::function<void(const parvane::ListItem*)> run) {
    return [&inbox, strTarget, run = std::move(run)] {
        if (const parvane::ListItem* pItem = inbox.lvBoxes().Item(strTarget)) {
            run(pItem);
            return;
        }
        inbox.Desktop().prompts.MsgBox(
            QCoreApplication::translate(
                "DragDropBridge",
                "Nothing was given to the box '%1': it is no longer in your box list.")
                .arg(QString::fromStdString(strTarget))
                .toStdString(),
            parvane::kMsgTitle);
    };
}

}  // namespace

void QueueSend(parvane::Inbox& inbox, DropQueue& queue, const std::string& strBox,
               parvane::DragData data) {
    if (strBox.empty()) {
        queue.Add([&inbox, data = std::move(data)] { inbox.DocsDragDrop(data); });
        return;
    }
    queue.Add(
        OnBox(inbox, strBox, [&inbox, data = std::move(data)](const parvane::ListItem* pItem) {
            inbox.BoxesDragDrop(pItem, data, std::nullopt);  // files: no document drag
        }));
}

void QueueMove(parvane::Inbox& inbox, DropQueue& queue, const std::string& strDoc,
               const std::string& strBox, bool fOwnDrag) {
    queue.RunOrAdd(OnBox(inbox, strBox,
                         [&inbox, strDoc](const parvane::ListItem* pItem) {
                             inbox.MoveDocument(strDoc, pItem->Key);
                         }),
                   fOwnDrag);
}

void ConnectDocsDragDrop(KeyedListView& lvDocs, parvane::Inbox& inbox, DropQueue& queue,
                         std::optional<std::string>& liDragged) {
    auto memory = std::make_shared<DragMemory>();
    lvDocs.SetDropsOnItems(false);
    lvDocs.onStartDrag = [&inbox, &lvDocs, &liDragged] {
        const parvane::ListItem* pSelected = lvDocs.SelectedItem();
        const parvane::DropEffect effects = inbox.DocsStartDrag(pSelected);
        if (effects != parvane::DROPEFFECT_NONE) liDragged = pSelected->Key;
        return ToDropActions(effects);
    };
    lvDocs.onCompleteDrag = [&liDragged, &queue] {
        liDragged.reset();
        queue.RunPendingSoon();  // drops held back by the drag
    };
    lvDocs.onDragEntered = [memory] { *memory = {}; };
    lvDocs.onDragOver = [&inbox, &liDragged, memory](const QMimeData* pData, const QPoint&) {
        // The list's own document carries a copy of itself as a file for
        // other programs: back on the list it is not taken.
        if (liDragged) return Qt::IgnoreAction;
        if (!inbox.IsBusy()) memory->action = ToDropAction(inbox.DocsDragOver(DragDataFrom(pData)));
        return memory->action;
    };
    lvDocs.onDrop = [&inbox, &queue, &lvDocs](const QMimeData* pData, const QPoint& pt, bool) {
        // The drop's own effect is the drag-over's answer for the same data.
        const Qt::DropAction action = lvDocs.onDragOver(pData, pt);
        if (action == Qt::IgnoreAction) return action;
        QueueSend(inbox, queue, std::string(), DragDataFrom(pData));
        return action;
    };
}

void ConnectBoxesDragDrop(KeyedListView& lvBoxes, parvane::Inbox& inbox, DropQueue& queue,
                          const std::optional<std::string>& liDragged) {
    auto memory = std::make_shared<DragMemory>();
    lvBoxes.SetDropsOnItems(true);
    lvBoxes.onDragEntered = [memory] { *memory = {}; };
    lvBoxes.onDragOver = [&inbox, &lvBoxes, &liDragged, memory](const QMimeData* pData,
                                                                const QPoint& pt) {
        const parvane::ListItem* pTarget = lvBoxes.HitTest(pt);
        if (inbox.IsBusy()) {
            return pTarget && pTarget->Key == memory->strTarget ? memory->action : Qt::IgnoreAction;
        }
        memory->action = ToDropAction(inbox.BoxesDragOver(pTarget, DragDataFrom(pData), liDragged));
        memory->strTarget = pTarget ? pTarget->Key : std::string();
        return memory->action;
    };
    lvBoxes.onDrop = [&inbox, &lvBoxes, &queue, &liDragged](const QMimeData* pData,
                                                            const QPoint& pt, bool fLater) {
        const Qt::DropAction action = lvBoxes.onDragOver(pData, pt);
        const parvane::ListItem* pTarget = lvBoxes.HitTest(pt);
        if (action == Qt::IgnoreAction || !pTarget) return Qt::IgnoreAction;
        // The box is the one under the pointer now, whatever a refresh does
        // to the list before the drop runs.
        const std::string strTarget = pTarget->Key;
        if (liDragged) {
            // A document of lvDocs: moved inside the drag when the inbox is
            // free, else as soon as it is.
            QueueMove(inbox, queue, *liDragged, strTarget, !fLater);
            return action;
        }
        QueueSend(inbox, queue, strTarget, DragDataFrom(pData));
        return action;
    };
}
