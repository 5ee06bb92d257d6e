#include "KeyedListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QTimer>
#include <memory>

#include "DragDropBridge.h"

namespace {

// Every cell the size of the grid, so names get the whole width to wrap in
// (uniform sizes would otherwise take the first item's own, narrower size).
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return static_cast<QListView*>(parent())->gridSize() - QSize(4, 4);
    }
};

}  // namespace

KeyedListView::KeyedListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new GridCellDelegate(this));
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(112, 68));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideMiddle);
    // Every item has the same cell, which keeps very long lists fast.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void KeyedListView::SetListModel(KeyedListModel* pModel) {
    m_pModel = pModel;
    setModel(pModel);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_pModel) return;
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        const parvane::ListItem* pItem = selected.isEmpty() ? nullptr : m_pModel->ItemAt(selected.first());
        m_pModel->List().SetSelectedKey(pItem ? pItem->Key : std::string());
    });
}

parvane::ListItem* KeyedListView::HitTest(const QPoint& ptViewport) const {
    return m_pModel ? m_pModel->ItemAt(indexAt(ptViewport)) : nullptr;
}

void KeyedListView::startDrag(Qt::DropActions) {
    if (!m_pModel || !onStartDrag) return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const parvane::ListItem* pItem = selected.isEmpty() ? nullptr : m_pModel->ItemAt(selected.first());
    if (!pItem) return;
    const QString strKey = QString::fromStdString(pItem->Key);
    const QIcon icon = selected.first().data(Qt::DecorationRole).value<QIcon>();

    const Qt::DropActions allowed = onStartDrag();
    if (!allowed) {
        if (onCompleteDrag) onCompleteDrag();
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(DocumentMimeData(strKey));
    if (!icon.isNull()) drag->setPixmap(icon.pixmap(iconSize(), devicePixelRatioF()));
    drag->exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
    if (onCompleteDrag) onCompleteDrag();
}

void KeyedListView::AnswerDrag(QDropEvent* event, Qt::DropAction action) {
    if (action == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void KeyedListView::dragEnterEvent(QDragEnterEvent* event) {
    if (!onDragOver) {
        AnswerDrag(event, Qt::IgnoreAction);
        return;
    }
    const Qt::DropAction action = onDragOver(event->mimeData(), event->position().toPoint());
    if (action != Qt::IgnoreAction) {
        AnswerDrag(event, action);
        return;
    }
    // Qt sends the later moves only to a widget that took the enter: the
    // list stays the drag's target, taking nothing here, so that moving on
    // to a place that takes the drag is answered.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void KeyedListView::dragMoveEvent(QDragMoveEvent* event) {
    AnswerDrag(event, onDragOver ? onDragOver(event->mimeData(), event->position().toPoint())
                                 : Qt::IgnoreAction);
}

void KeyedListView::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void KeyedListView::dropEvent(QDropEvent* event) {
    const QPoint pt = event->position().toPoint();
    if (!onDrop) {
        AnswerDrag(event, Qt::IgnoreAction);
        return;
    }
    if (event->source()) {
        AnswerDrag(event, onDrop(event->mimeData(), pt));
        return;
    }
    // Another program waits for our answer until this handler returns, and
    // the drop may prompt the user: answer as the drag-over did and run the
    // drop itself once the drag is over.
    const Qt::DropAction action = onDragOver ? onDragOver(event->mimeData(), pt) : Qt::IgnoreAction;
    AnswerDrag(event, action);
    if (action == Qt::IgnoreAction) return;
    auto data = std::shared_ptr<QMimeData>(CopyDragMimeData(event->mimeData()));
    QTimer::singleShot(0, this, [this, data, pt] {
        if (onDrop) onDrop(data.get(), pt);
    });
}
