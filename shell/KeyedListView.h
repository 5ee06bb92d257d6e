// The view of a keyed list: large 32 x 32 icons, single selection kept in
// the list by key, and drag-and-drop hooks that leave every decision to the
// owner (see DragDropBridge).
#pragma once

#include <QListView>
#include <QPointer>
#include <functional>

#include "KeyedListModel.h"

class KeyedListView : public QListView {
    Q_OBJECT
public:
    explicit KeyedListView(QWidget* parent = nullptr);

    // Shows model and keeps model's list told of the selected key.
    void SetListModel(KeyedListModel* pModel);

    // The item under a point of the viewport, or nullptr.
    parvane::ListItem* HitTest(const QPoint& ptViewport) const;

    // Drag hooks. onStartDrag returns the allowed actions (none: no drag);
    // onCompleteDrag runs when the drag has ended, however it ended.
    std::function<Qt::DropActions()> onStartDrag;
    std::function<void()> onCompleteDrag;
    // Drop hooks: the action to take for the data at that viewport point
    // (IgnoreAction refuses). onDrop runs the drop itself.
    std::function<Qt::DropAction(const QMimeData*, const QPoint&)> onDragOver;
    std::function<Qt::DropAction(const QMimeData*, const QPoint&)> onDrop;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void AnswerDrag(QDropEvent* event, Qt::DropAction action);

    QPointer<KeyedListModel> m_pModel;
};
