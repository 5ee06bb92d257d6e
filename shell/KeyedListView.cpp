// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyedListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>

#include "DragDropBridge.h"

namespace {

// How many lines the text takes when wrapped as the style wraps item texts.
int LinesFor(const QString& strText, const QFont& font, int iWidth) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(strText, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int nLines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(iWidth);
        ++nLines;
    }
    layout.endLayout();
    return nLines;
}

// Every cell the size of the grid, so names get the whole width to wrap in
// (uniform sizes would otherwise take the first item's own, narrower size).
// Names are cut by ElidedName, not by the style, which would cut every line
// at its end; the drop target is highlighted.
class GridCellDelegate : public QStyledItemDelegate {
public:
    explicit GridCellDelegate(KeyedListView* pView) : QStyledItemDelegate(pView), m_pView(pView) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return m_pView->gridSize() - QSize(4, 4);
    }

    // The option the cell is drawn with, its text already cut to fit.
    QStyleOptionViewItem CellOption(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // A focus frame on an item nobody chose looks like a selection.
        if (!(opt.state & QStyle::State_Selected)) opt.state &= ~QStyle::State_HasFocus;
        if (index == m_pView->DropTargetIndex()) opt.state |= QStyle::State_MouseOver;
        QStyle* pStyle = m_pView->style();
        const QRect rcText = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_pView);
        // The style keeps this margin on either side of every line.
        const int iMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pView) + 1;
        const int iLineHeight = opt.fontMetrics.lineSpacing();
        const int iMaxLines =
            std::max(1, std::min(2, iLineHeight > 0 ? rcText.height() / iLineHeight : 2));
        opt.text =
            KeyedListView::ElidedName(opt.text, opt.font, rcText.width() - 2 * iMargin, iMaxLines);
        opt.textElideMode = Qt::ElideNone;
        return opt;
    }

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QStyleOptionViewItem opt = CellOption(option, index);
        QStyle* pStyle = m_pView->style();
        const bool fDropTarget = index == m_pView->DropTargetIndex();
        if (fDropTarget) {
            pPainter->save();
            QColor fill = opt.palette.color(QPalette::Highlight);
            fill.setAlpha(70);
            pPainter->setPen(QPen(opt.palette.color(QPalette::Highlight), 2));
            pPainter->setBrush(fill);
            pPainter->drawRoundedRect(QRectF(opt.rect).adjusted(1, 1, -1, -1), 4, 4);
            pPainter->restore();
        }
        pStyle->drawControl(QStyle::CE_ItemViewItem, &opt, pPainter, m_pView);
    }

private:
    KeyedListView* m_pView;
};

}  // namespace

QString KeyedListView::ShownText(const QModelIndex& index) const {
    auto* pDelegate = static_cast<GridCellDelegate*>(itemDelegate());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return pDelegate->CellOption(option, index).text;
}

QString KeyedListView::ElidedName(const QString& strName, const QFont& font, int iWidth,
                                  int iMaxLines) {
    if (iWidth <= 0 || LinesFor(strName, font, iWidth) <= iMaxLines) return strName;
    // The extension says what kind of document it is: it stays whole, unless
    // it is most of the name itself.
    QString strStem = strName;
    QString strExtension;
    const qsizetype iDot = strName.lastIndexOf(QLatin1Char('.'));
    if (iDot > 0 && strName.size() - iDot <= 12) {
        strStem = strName.left(iDot);
        strExtension = strName.mid(iDot);
    }
    const QString strEllipsis(QChar(0x2026));
    // Never cut a surrogate pair: the half would show as garbage.
    auto left = [&](qsizetype n) {
        if (n > 0 && n < strStem.size() && strStem.at(n - 1).isHighSurrogate()) --n;
        return strStem.left(n);
    };
    auto right = [&](qsizetype n) {
        if (n > 0 && n < strStem.size() && strStem.at(strStem.size() - n).isLowSurrogate()) --n;
        return strStem.right(n);
    };
    auto candidate = [&](qsizetype nKept) {
        return left(nKept - nKept / 2) + strEllipsis + right(nKept / 2) + strExtension;
    };
    // The most characters of the stem that still fit, half before the cut
    // and half after it.
    auto longestFit = [&] {
        qsizetype nLow = 0, nHigh = strStem.size() - 1;
        while (nLow < nHigh) {
            const qsizetype nMid = (nLow + nHigh + 1) / 2;
            if (LinesFor(candidate(nMid), font, iWidth) <= iMaxLines)
                nLow = nMid;
            else
                nHigh = nMid - 1;
        }
        return candidate(nLow);
    };
    QString strCut = longestFit();
    if (strExtension.isEmpty() || LinesFor(strCut, font, iWidth) <= iMaxLines) return strCut;
    // Not even the extension fits beside the cut: cut the whole name.
    strStem = strName;
    strExtension.clear();
    return longestFit();
}

KeyedListView::KeyedListView(QWidget* parent) : QListView(parent) {
    setItemDelegate(new GridCellDelegate(this));
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setGridSize(QSize(112, 68));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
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
}

parvane::ListItem* KeyedListView::SelectedItem() const {
    if (!m_pModel || !selectionModel()) return nullptr;
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isSelected(current))
        return m_pModel->ItemAt(current);
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : m_pModel->ItemAt(selected.first());
}

std::vector<std::string> KeyedListView::SelectedKeys() const {
    std::vector<std::string> keys;
    if (!m_pModel || !selectionModel()) return keys;
    QModelIndexList selected = selectionModel()->selectedIndexes();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : selected)
        if (const parvane::ListItem* pItem = m_pModel->ItemAt(index)) keys.push_back(pItem->Key);
    return keys;
}

parvane::ListItem* KeyedListView::HitTest(const QPoint& ptViewport) const {
    return m_pModel ? m_pModel->ItemAt(indexAt(ptViewport)) : nullptr;
}

void KeyedListView::rowsAboutToBeRemoved(const QModelIndex& parent, int iStart, int iEnd) {
    // When the chosen item goes, nothing is chosen: moving the choice to a
    // neighbour would let the next key or double-click hit another document.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() >= iStart && current.row() <= iEnd) {
        selectionModel()->clear();
    }
    QListView::rowsAboutToBeRemoved(parent, iStart, iEnd);
}

void KeyedListView::startDrag(Qt::DropActions) {
    if (!m_pModel || !onStartDrag) return;
    const parvane::ListItem* pItem = SelectedItem();
    if (!pItem) return;
    const QString strKey = QString::fromStdString(pItem->Key);
    const QIcon icon = m_pModel->index(m_pModel->List().PositionOf(pItem) - 1)
                           .data(Qt::DecorationRole)
                           .value<QIcon>();

    Qt::DropActions allowed = onStartDrag();
    if (!allowed) {
        if (onCompleteDrag) onCompleteDrag();
        return;
    }
    QMimeData* pData = DocumentMimeData(strKey);
    if (onFillDrag) {
        allowed |= onFillDrag(pItem->Key, pData);
        // The button let go while the copy downloaded: no drag after all.
        if (QGuiApplication::mouseButtons() == Qt::NoButton) {
            delete pData;
            if (onCompleteDrag) onCompleteDrag();
            return;
        }
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(pData);
    if (!icon.isNull()) {
        drag->setPixmap(icon.pixmap(iconSize(), devicePixelRatioF()));
        // The picture sits under the pointer, its middle on the hot spot.
        drag->setHotSpot(QPoint(iconSize().width() / 2, iconSize().height() / 2));
    }
    drag->exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
    if (onCompleteDrag) onCompleteDrag();
}

void KeyedListView::AnswerDrag(QDropEvent* event, Qt::DropAction action) {
    ShowDropTarget(event->position().toPoint(), action);
    if (action == Qt::IgnoreAction) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void KeyedListView::ShowDropTarget(const QPoint& pt, Qt::DropAction action) {
    QModelIndex target;
    bool fList = false;
    if (action != Qt::IgnoreAction) {
        if (m_fDropsOnItems)
            target = indexAt(pt);
        else
            fList = true;
    }
    if (target == QModelIndex(m_dropTarget) && fList == m_fListTarget) return;
    m_dropTarget = target;
    m_fListTarget = fList;
    viewport()->update();
}

void KeyedListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (!m_fListTarget) return;
    // The whole list takes the drop: a frame round it says so.
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
}

void KeyedListView::dragEnterEvent(QDragEnterEvent* event) {
    if (onDragEntered) onDragEntered();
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
    ShowDropTarget(event->position().toPoint(), Qt::IgnoreAction);
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void KeyedListView::dragMoveEvent(QDragMoveEvent* event) {
    AnswerDrag(event, onDragOver ? onDragOver(event->mimeData(), event->position().toPoint())
                                 : Qt::IgnoreAction);
}

void KeyedListView::dragLeaveEvent(QDragLeaveEvent* event) {
    ShowDropTarget(QPoint(), Qt::IgnoreAction);
    event->accept();
}

void KeyedListView::dropEvent(QDropEvent* event) {
    const QPoint pt = event->position().toPoint();
    // Another program waits for our answer until this handler returns, and
    // the drop may prompt the user: it is answered now and run once the drag
    // is over.
    const Qt::DropAction action =
        onDrop ? onDrop(event->mimeData(), pt, event->source() == nullptr) : Qt::IgnoreAction;
    AnswerDrag(event, action);
    ShowDropTarget(QPoint(), Qt::IgnoreAction);
}
