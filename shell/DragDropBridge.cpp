#include "DragDropBridge.h"

#include <QUrl>

#include "KeyedListView.h"

QMimeData* DocumentMimeData(const QString& strName) {
    auto* pData = new QMimeData;
    pData->setData(QString::fromLatin1(kDocumentMimeType), strName.toUtf8());
    return pData;
}

QMimeData* CopyDragMimeData(const QMimeData* pData) {
    auto* pCopy = new QMimeData;
    if (!pData) return pCopy;
    if (pData->hasUrls()) pCopy->setUrls(pData->urls());
    const QString strType = QString::fromLatin1(kDocumentMimeType);
    if (pData->hasFormat(strType)) pCopy->setData(strType, pData->data(strType));
    return pCopy;
}

parvane::DragData DragDataFrom(const QMimeData* pData) {
    parvane::DragData data;
    if (!pData || !pData->hasUrls()) return data;
    for (const QUrl& url : pData->urls()) {
        if (url.isLocalFile()) data.files.push_back(url.toLocalFile().toStdString());
    }
    data.fHasFiles = !data.files.empty();
    return data;
}

Qt::DropAction ToDropAction(parvane::DropEffect effect) {
    switch (effect) {
        case parvane::DROPEFFECT_COPY: return Qt::CopyAction;
        case parvane::DROPEFFECT_MOVE: return Qt::MoveAction;
        case parvane::DROPEFFECT_NONE: break;
    }
    return Qt::IgnoreAction;
}

Qt::DropActions ToDropActions(int iEffects) {
    Qt::DropActions actions;
    if (iEffects & parvane::DROPEFFECT_COPY) actions |= Qt::CopyAction;
    if (iEffects & parvane::DROPEFFECT_MOVE) actions |= Qt::MoveAction;
    return actions;
}

void ConnectDocsDragDrop(KeyedListView& lvDocs, parvane::Inbox& inbox) {
    lvDocs.onStartDrag = [&inbox] { return ToDropActions(inbox.DocsStartDrag()); };
    lvDocs.onCompleteDrag = [&inbox] { inbox.DocsCompleteDrag(); };
    lvDocs.onDragOver = [&inbox](const QMimeData* pData, const QPoint&) {
        return ToDropAction(inbox.DocsDragOver(DragDataFrom(pData)));
    };
    lvDocs.onDrop = [&inbox](const QMimeData* pData, const QPoint&) {
        const parvane::DragData data = DragDataFrom(pData);
        // The drop's own effect is the drag-over's answer for the same data.
        const Qt::DropAction action = ToDropAction(inbox.DocsDragOver(data));
        inbox.DocsDragDrop(data);
        return action;
    };
}

void ConnectBoxesDragDrop(KeyedListView& lvBoxes, parvane::Inbox& inbox) {
    lvBoxes.onDragOver = [&inbox, &lvBoxes](const QMimeData* pData, const QPoint& pt) {
        return ToDropAction(inbox.BoxesDragOver(lvBoxes.HitTest(pt), DragDataFrom(pData)));
    };
    lvBoxes.onDrop = [&inbox, &lvBoxes](const QMimeData* pData, const QPoint& pt) {
        return ToDropAction(inbox.BoxesDragDrop(lvBoxes.HitTest(pt), DragDataFrom(pData)));
    };
}
