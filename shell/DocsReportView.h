// SPDX-License-Identifier: GPL-3.0-or-later
// The report view of the documents (View → Details): a sortable table in
// lvDocs's place that takes drags and drops as lvDocs does, through
// lvDocs's own hooks (a drop goes to the list as a whole, a drag carries
// the selected document).
#pragma once

#include <QTreeView>

class KeyedListView;

class DocsReportView : public QTreeView {
    Q_OBJECT
public:
    DocsReportView(KeyedListView& lvDocs, QWidget* parent);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Answer(QDropEvent* event, Qt::DropAction action);
    KeyedListView& m_lvDocs;
};
