// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocsReportView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>

#include "DragDropBridge.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"

DocsReportView::DocsReportView(KeyedListView& lvDocs, QWidget* parent)
    : QTreeView(parent), m_lvDocs(lvDocs) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void DocsReportView::startDrag(Qt::DropActions) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !m_lvDocs.onStartDrag) return;
    const QString strKey = current.data(KeyedListModel::KeyRole).toString();
    Qt::DropActions allowed = m_lvDocs.onStartDrag();
    if (allowed) {
        QMimeData* pData = DocumentMimeData(strKey);
        if (m_lvDocs.onFillDrag) allowed |= m_lvDocs.onFillDrag(strKey.toStdString(), pData);
        // The button let go while the copy downloaded: no drag after all.
        if (QGuiApplication::mouseButtons() == Qt::NoButton) {
            delete pData;
            if (m_lvDocs.onCompleteDrag) m_lvDocs.onCompleteDrag();
            return;
        }
        auto* pDrag = new QDrag(this);
        pDrag->setMimeData(pData);
        const QIcon icon = current.siblingAtColumn(0).data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) pDrag->setPixmap(icon.pixmap(iconSize(), devicePixelRatioF()));
        pDrag->exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
    }
    if (m_lvDocs.onCompleteDrag) m_lvDocs.onCompleteDrag();
}

void DocsReportView::Answer(QDropEvent* event, Qt::DropAction action) {
    event->setDropAction(action);
    if (action == Qt::IgnoreAction)
        event->ignore();
    else
        event->accept();
}

void DocsReportView::dragEnterEvent(QDragEnterEvent* event) {
    // Must come before onDragOver: while the inbox is busy that hook repeats its remembered
    // answer, which would otherwise be the previous drag's.
    if (m_lvDocs.onDragEntered) m_lvDocs.onDragEntered();
    const Qt::DropAction action =
        m_lvDocs.onDragOver ? m_lvDocs.onDragOver(event->mimeData(), event->position().toPoint())
                            : Qt::IgnoreAction;
    // Taken even when refused now, so that the later moves are answered.
    event->setDropAction(action);
    event->accept();
}

void DocsReportView::dragMoveEvent(QDragMoveEvent* event) {
    Answer(event, m_lvDocs.onDragOver
                      ? m_lvDocs.onDragOver(event->mimeData(), event->position().toPoint())
                      : Qt::IgnoreAction);
}

void DocsReportView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void DocsReportView::dropEvent(QDropEvent* event) {
    // Answered now, carried out once the drag is over (the drop queue).
    Answer(event, m_lvDocs.onDrop ? m_lvDocs.onDrop(event->mimeData(), event->position().toPoint(),
                                                    event->source() == nullptr)
                                  : Qt::IgnoreAction);
}
