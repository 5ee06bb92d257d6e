// SPDX-License-Identifier: GPL-3.0-or-later
// What lvDocs offers beyond the icons: the details of each document (read
// in the background, shown in tooltips, a dialog and a report view), the
// context menu (with the mouse, the Menu key or Shift+F10), the Delete and
// Enter keys, the work on several selected documents at once, and the choice
// between the two views, kept for the next start.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <Qt>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ViewSettings.h"
#include "lists/DocDetails.h"
#include "lists/RefreshResult.h"

class DocDetailsModel;
class DropQueue;
class KeyedListModel;
class KeyedListView;
class QAbstractItemView;
class QAbstractScrollArea;
class QAction;
class QModelIndex;
class QPoint;
class QMenu;
class QMimeData;
class QSortFilterProxyModel;
class QTimer;
class QTreeView;
class QWidget;

namespace parvane {
class Inbox;
struct ListItem;
}  // namespace parvane

class DocsActions : public QObject {
    Q_OBJECT
public:
    // open opens a document; refreshAfterOwnOperation refreshes the own box
    // after a change made here; sendFile asks for files to send into the own
    // box.
    struct Hooks {
        std::function<void(const parvane::ListItem*)> open;
        std::function<void()> refreshAfterOwnOperation;
        std::function<void()> sendFile;
        // Asks for an application and opens the document with it.
        std::function<void(const parvane::ListItem*)> openWith;
    };
    // How often the background reading takes one document, while the
    // inbox is idle.
    static constexpr int kFetchEveryMs = 50;
    // The details read are written for the next start at most this often
    // while running (and always at the end): writing them walks every
    // document, which a changed refresh of a large box would pay each time.
    static constexpr int kKeepEveryMs = 60000;

    DocsActions(QWidget& window, parvane::Inbox& inbox, KeyedListView& lvDocs,
                KeyedListModel& docsModel, DropQueue& drops, Hooks hooks);
    ~DocsActions() override;

    // Shows the view kept beside this configuration file.
    void LoadSettings(const std::string& strConfigFile);
    void SetView(DocsView view);
    DocsView View() const { return m_view; }

    // The own box is another one now (its lists emptied): the details
    // known are the new box's.
    void BoxChanged();
    // After every refresh of the own box.
    void AfterRefresh(const parvane::RefreshResult& result);
    // The sender of a listed document, read now when it waits and the inbox
    // is free; "" when not known.
    std::string SenderNow(const std::string& strName);

    parvane::DocDetailsCache& Cache() { return m_cache; }
    // The names the current view shows, first to be read.
    std::vector<std::string> VisibleNames() const;

    // The report view, in lvDocs's place when chosen; made when first shown.
    QTreeView* lvDocsDetails = nullptr;
    QSortFilterProxyModel* DetailsProxy() const { return m_pProxy; }
    // The context menu of both views.
    QMenu* mnuDocs = nullptr;
    QAction* mnuOpen = nullptr;
    QAction* mnuOpenWith = nullptr;
    QAction* mnuSaveCopy = nullptr;
    QAction* mnuDetails = nullptr;
    QMenu* mnuMoveTo = nullptr;  // one entry per box, filled as the menu opens
    QAction* mnuMarkRead = nullptr;
    QAction* mnuMarkNew = nullptr;
    QAction* mnuMarkAllRead = nullptr;
    QAction* mnuRemove = nullptr;
    QAction* mnuSendFile = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuViewIcons = nullptr;
    QAction* mnuViewDetails = nullptr;
    QTimer* tmrDetails = nullptr;

    // The handlers, for the menu, the Delete key and the tests. Each works
    // on every selected document, with one question and one summary.
    void mnuDetails_Click();
    void mnuSaveCopy_Click();
    void mnuRemove_Click();
    void MarkSelected(bool fNew);
    void mnuMarkAllRead_Click();
    void MoveSelectedTo(const std::string& strBox);

    // The document selected in the view shown (the current one when it is
    // selected), or nullptr. The report's selection is lvDocs's too, so that
    // a drag or a key finds it there.
    parvane::ListItem* SelectedItem() const;
    // A copy of the document downloaded for a drag out of the list, as its
    // file for other programs (a file manager); the actions it adds.
    Qt::DropActions FillDrag(const std::string& strKey, QMimeData* pData);
    // Fills "Move to" with the boxes of lvBoxes (done as the menu opens).
    void FillMoveTo();
    // The names of every selected document, in the order the view shows.
    std::vector<std::string> SelectedNames() const;
    // Makes the document of that name the current and only selected one of
    // the view shown; false when it is not listed.
    bool MakeCurrent(const std::string& strName);

private:
    // The menu for the item at index (invalid: none), at that viewport point.
    void ShowMenu(QAbstractItemView& view, const QModelIndex& index, const QPoint& ptViewport);
    // One message for what failed of a change of several; none when nothing did.
    void TellFailures(const QString& strWhat, const std::vector<std::string>& failures);
    // The name in view order after (else before) the selected ones, that stays
    // when they go.
    std::string NameAfterSelection() const;
    void tmrDetails_Timer();
    // Starts reading the details of the documents in view when some wait.
    void StartFetch();
    void LoadKeptDetails();
    // The report is shown, sorted by a column the details fill.
    bool IsSortedByDetails() const;
    void WatchShownRows(QAbstractScrollArea& view);
    // Whether reading may start now: no transfer waits, no operation runs,
    // no dialog or menu has a loop of its own running (IsDesktopIdle).
    bool IsIdle() const;
    QWidget* CurrentView() const;
    QTreeView& Report();

    QWidget& m_window;
    parvane::Inbox& m_inbox;
    KeyedListView& m_lvDocs;
    KeyedListModel& m_docsModel;
    DropQueue& m_drops;
    Hooks m_hooks;
    parvane::DocDetailsCache m_cache;
    QElapsedTimer m_sinceKept;  // since the details were last written
    std::unique_ptr<DocDetailsModel> m_pModel;
    QSortFilterProxyModel* m_pProxy = nullptr;
    QObject* m_pEvents = nullptr;  // the keys and clicks of both views
    std::unique_ptr<ViewSettings> m_settings;
    DocsView m_view = DocsView::Icons;
};
