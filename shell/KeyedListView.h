// SPDX-License-Identifier: GPL-3.0-or-later
// The view of a keyed list: large 32 x 32 icons, a selection of one (or of
// several where the owner allows it), names of at most two lines, and drag-and-drop hooks that
// leave every decision to the owner (see DragDropBridge).
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "KeyedListModel.h"

class KeyedListView : public QListView {
    Q_OBJECT
public:
    explicit KeyedListView(QWidget* parent = nullptr);

    // Shows model and keeps model's list told of the selected key.
    void SetListModel(KeyedListModel* pModel);

    // The item under a point of the viewport, or nullptr.
    parvane::ListItem* HitTest(const QPoint& ptViewport) const;
    // The selected item (the current one when it is selected, else the
    // first selected), or nullptr.
    parvane::ListItem* SelectedItem() const;
    // The keys of every selected item, in list order.
    std::vector<std::string> SelectedKeys() const;
    // The item shown at that index, or nullptr.
    parvane::ListItem* ItemAtIndex(const QModelIndex& index) const {
        return m_pModel ? m_pModel->ItemAt(index) : nullptr;
    }

    // Whether a drop goes to the item under the pointer (lvBoxes) rather
    // than to the list as a whole (lvDocs): what a drag-over highlights.
    void SetDropsOnItems(bool fOnItems) { m_fDropsOnItems = fOnItems; }
    // The item a drop would now go to, highlighted; invalid when none.
    QModelIndex DropTargetIndex() const { return m_dropTarget; }
    // Whether the whole list is highlighted as a drop target.
    bool IsListDropTarget() const { return m_fListTarget; }

    // A name as shown in a cell of the given text width: whole when it fits
    // in iMaxLines lines, else cut once in the middle, keeping the extension.
    static QString ElidedName(const QString& strName, const QFont& font, int iWidth, int iMaxLines);
    // The text the cell of that item shows now.
    QString ShownText(const QModelIndex& index) const;

    // Drag hooks. onStartDrag returns the allowed actions (none: no drag);
    // onCompleteDrag runs when the drag has ended, however it ended.
    std::function<Qt::DropActions()> onStartDrag;
    // Adds to a drag of the item of that key what other programs take (a
    // copy of the document); the actions it adds to those allowed.
    std::function<Qt::DropActions(const std::string& strKey, QMimeData* pData)> onFillDrag;
    std::function<void()> onCompleteDrag;
    // Drop hooks: the action to take for the data at that viewport point
    // (IgnoreAction refuses). onDrop runs the drop, or takes it in to run
    // once the inbox is free (fLater: the drag's source waits for the
    // answer, so prompts must wait for the drag to end).
    std::function<void()> onDragEntered;  // a new drag came over the list
    std::function<Qt::DropAction(const QMimeData*, const QPoint&)> onDragOver;
    std::function<Qt::DropAction(const QMimeData*, const QPoint&, bool fLater)> onDrop;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int iStart, int iEnd) override;

private:
    void AnswerDrag(QDropEvent* event, Qt::DropAction action);
    // Shows where the drop would go for that answer at that point.
    void ShowDropTarget(const QPoint& pt, Qt::DropAction action);

    QPointer<KeyedListModel> m_pModel;
    bool m_fDropsOnItems = false;
    QPersistentModelIndex m_dropTarget;
    bool m_fListTarget = false;
};
