// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocsActions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <unordered_set>

#include "ContextMenuKeys.h"
#include "DesktopIdle.h"
#include "DocDetailsModel.h"
#include "DocsReportView.h"
#include "DragDropBridge.h"
#include "DropQueue.h"
#include "Inbox.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"
#include "PlainText.h"
#include "frmDetails.h"
#include "ops/Marking.h"
#include "ops/Removing.h"

namespace {

// Names keep their extension when cut, as in the icons view; the other
// columns read from their start.
class MiddleElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(pOption, index);
        // Set after the base call, which fills the option in, so that it overrides the right-hand
        // cut chosen for the rest of the report.
        pOption->textElideMode = Qt::ElideMiddle;
    }
};

// At most this many names of what a view shows are read first.
constexpr int kMaxVisible = 500;

// Shows the tooltip of the document under the pointer of lvDocs (the
// model's own tip is the bare name, read as markup when it looks so), and
// takes the Delete key of either view.
class DocsEvents : public QObject {
public:
    // detailsOf gives what a tooltip shows of a document, read then if need be.
    DocsEvents(KeyedListView& view, KeyedListModel& model,
               std::function<const parvane::DocDetails*(const std::string&)> detailsOf,
               std::function<void()> onDelete)
        : m_view(view),
          m_model(model),
          m_detailsOf(std::move(detailsOf)),
          m_onDelete(std::move(onDelete)) {}

    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress) {
            auto* pKey = static_cast<QKeyEvent*>(pEvent);
            if (pKey->key() != Qt::Key_Delete || pKey->modifiers() != Qt::NoModifier) return false;
            m_onDelete();
            return true;
        }
        if (pEvent->type() != QEvent::ToolTip || pWatched != m_view.viewport()) return false;
        auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const QModelIndex index = m_view.indexAt(pHelp->pos());
        const parvane::ListItem* pItem = m_model.ItemAt(index);
        if (!pItem) {
            QToolTip::hideText();
            pEvent->ignore();
            return true;
        }
        QToolTip::showText(
            pHelp->globalPos(),
            DocToolTip(QString::fromStdString(pItem->Shown()), m_detailsOf(pItem->Key)),
            m_view.viewport(), m_view.visualRect(index));
        return true;
    }

private:
    KeyedListView& m_view;
    KeyedListModel& m_model;
    std::function<const parvane::DocDetails*(const std::string&)> m_detailsOf;
    std::function<void()> m_onDelete;
};

// A message about a document whose name came from the server: plain text.
int AskOrTell(QWidget& parent, QMessageBox::Icon icon, const QString& strText,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, QStringLiteral("Parvane"), strText, buttons, &parent);
    parvane::MakePlain(box);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

DocsActions::DocsActions(QWidget& window, parvane::Inbox& inbox, KeyedListView& lvDocs,
                         KeyedListModel& docsModel, DropQueue& drops, Hooks hooks)
    : QObject(&window),
      m_window(window),
      m_inbox(inbox),
      m_lvDocs(lvDocs),
      m_docsModel(docsModel),
      m_drops(drops),
      m_hooks(std::move(hooks)),
      m_cache(inbox, inbox.lvDocs()) {
    m_pModel = std::make_unique<DocDetailsModel>(docsModel, m_cache);
    m_cache.onChanged = [this](const std::string& strName) {
        m_pModel->DetailsChanged(strName);
        m_docsModel.DescriptionChanged(strName);
    };
    // A screen reader hears whether each document is new or read, and from whom.
    docsModel.describe = [this](const parvane::ListItem& item) {
        return DocAccessibleDescription(item, m_cache.Find(item.Key));
    };
    lvDocs.setAccessibleName(tr("Your documents"));
    m_pProxy = new QSortFilterProxyModel(this);
    m_pProxy->setSourceModel(m_pModel.get());
    m_pProxy->setSortRole(DocDetailsModel::SortRole);
    m_pProxy->setDynamicSortFilter(true);

    // Several documents can be taken at once (Shift, Ctrl), as a file
    // manager does; a drag carries the current one.
    lvDocs.setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvDocs.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&lvDocs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { ShowMenu(m_lvDocs, m_lvDocs.indexAt(pt), pt); });
    OpenContextMenuOnKeys(lvDocs, [this](const QModelIndex& index, const QPoint& pt) {
        ShowMenu(m_lvDocs, index, pt);
    });
    // Enter, and a double-click, open the item they are on.
    connect(&lvDocs, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (m_hooks.open) m_hooks.open(m_docsModel.ItemAt(index));
    });
    m_pEvents = new DocsEvents(
        lvDocs, docsModel,
        [this](const std::string& strName) {
            return IsIdle() ? m_cache.FetchNow(strName) : m_cache.Find(strName);
        },
        [this] { mnuRemove_Click(); });
    WatchShownRows(lvDocs);
    m_pEvents->setParent(this);
    lvDocs.viewport()->installEventFilter(m_pEvents);
    // The Delete key takes the selected documents out, in either view.
    lvDocs.installEventFilter(m_pEvents);

    mnuDocs = new QMenu(&window);
    mnuDocs->setObjectName(QStringLiteral("mnuDocs"));
    mnuOpen = mnuDocs->addAction(tr("&Open"));
    mnuDocs->setDefaultAction(mnuOpen);
    mnuOpenWith = mnuDocs->addAction(tr("Open &with\u2026"));
    mnuSaveCopy = mnuDocs->addAction(tr("Save a &copy\u2026"));
    mnuDetails = mnuDocs->addAction(tr("&Details\u2026"));
    mnuDocs->addSeparator();
    mnuMoveTo = mnuDocs->addMenu(tr("&Move to"));
    mnuMoveTo->setObjectName(QStringLiteral("mnuMoveTo"));
    mnuMarkRead = mnuDocs->addAction(tr("Mark as r&ead"));
    mnuMarkNew = mnuDocs->addAction(tr("Mark as &new"));
    mnuMarkAllRead = mnuDocs->addAction(tr("Mark &all as read"));
    mnuRemove = mnuDocs->addAction(tr("&Remove from my box\u2026"));
    mnuDocs->addSeparator();
    mnuSendFile = mnuDocs->addAction(tr("Send a &file\u2026"));
    mnuDocs->addSeparator();
    mnuView = mnuDocs->addMenu(tr("&View"));
    mnuViewIcons = mnuView->addAction(tr("&Icons"));
    mnuViewDetails = mnuView->addAction(tr("&Details"));
    auto* pGroup = new QActionGroup(this);
    for (QAction* pAction : {mnuViewIcons, mnuViewDetails}) {
        pAction->setCheckable(true);
        pGroup->addAction(pAction);
    }
    mnuViewIcons->setChecked(true);
    connect(mnuOpen, &QAction::triggered, this, [this] {
        if (m_hooks.open) m_hooks.open(SelectedItem());
    });
    connect(mnuOpenWith, &QAction::triggered, this, [this] {
        if (m_hooks.openWith) m_hooks.openWith(SelectedItem());
    });
    connect(mnuSaveCopy, &QAction::triggered, this, &DocsActions::mnuSaveCopy_Click);
    connect(mnuDetails, &QAction::triggered, this, &DocsActions::mnuDetails_Click);
    m_lvDocs.onFillDrag = [this](const std::string& strKey, QMimeData* pData) {
        return FillDrag(strKey, pData);
    };
    connect(mnuMarkRead, &QAction::triggered, this, [this] { MarkSelected(false); });
    connect(mnuMarkNew, &QAction::triggered, this, [this] { MarkSelected(true); });
    connect(mnuMarkAllRead, &QAction::triggered, this, &DocsActions::mnuMarkAllRead_Click);
    connect(mnuRemove, &QAction::triggered, this, &DocsActions::mnuRemove_Click);
    connect(mnuSendFile, &QAction::triggered, this, [this] {
        if (m_hooks.sendFile) m_hooks.sendFile();
    });
    connect(mnuViewIcons, &QAction::triggered, this, [this] { SetView(DocsView::Icons); });
    connect(mnuViewDetails, &QAction::triggered, this, [this] { SetView(DocsView::Details); });

    tmrDetails = new QTimer(this);
    tmrDetails->setObjectName(QStringLiteral("tmrDetails"));
    tmrDetails->setInterval(kFetchEveryMs);
    connect(tmrDetails, &QTimer::timeout, this, &DocsActions::tmrDetails_Timer);
}

DocsActions::~DocsActions() {
    m_cache.Save();
    // The report view goes before the models it shows.
    delete lvDocsDetails;
    lvDocsDetails = nullptr;
    delete m_pProxy;
    m_pProxy = nullptr;
}

void DocsActions::LoadSettings(const std::string& strConfigFile) {
    m_settings.reset();
    const DocsView view = strConfigFile.empty()
                              ? DocsView::Icons
                              : ViewSettings(QString::fromStdString(strConfigFile)).DocsViewKept();
    SetView(view);
    if (!strConfigFile.empty())
        m_settings = std::make_unique<ViewSettings>(QString::fromStdString(strConfigFile));
    LoadKeptDetails();
}

void DocsActions::LoadKeptDetails() {
    // The details read in earlier runs, before the first refresh lists the
    // documents; in the cache folder, where a document's name never starts
    // with ".parvane-".
    if (!m_inbox.strCachePath().empty())
        m_cache.Load(m_inbox.strCachePath() + "/.parvane-details", m_inbox.strMyBoxPath());
}

void DocsActions::BoxChanged() {
    // One file per cache folder: it holds the last box's details, which the
    // new box does not take (its first line names the box).
    tmrDetails->stop();
    LoadKeptDetails();
}

void DocsActions::WatchShownRows(QAbstractScrollArea& view) {
    // Other rows in view (scrolled, resized, more of them): what they show
    // is read.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { StartFetch(); });
    connect(view.verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { StartFetch(); });
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { StartFetch(); });
}

bool DocsActions::IsSortedByDetails() const {
    if (m_view != DocsView::Details || !lvDocsDetails) return false;
    const int iColumn = lvDocsDetails->header()->sortIndicatorSection();
    return iColumn == DocDetailsModel::ColFrom || iColumn == DocDetailsModel::ColDescription ||
           iColumn == DocDetailsModel::ColSize || iColumn == DocDetailsModel::ColReceived;
}

void DocsActions::StartFetch() {
    if (tmrDetails && !tmrDetails->isActive() && m_cache.PendingCount() > 0) tmrDetails->start();
}

// Made when first shown: a tree view with its header costs more to build
// than the rest of the window, and most boxes are seen as icons.
QTreeView& DocsActions::Report() {
    if (lvDocsDetails) return *lvDocsDetails;
    // The report, in the place of lvDocs and resized with it.
    lvDocsDetails = new DocsReportView(m_lvDocs, &m_window);
    lvDocsDetails->setObjectName(QStringLiteral("lvDocsDetails"));
    lvDocsDetails->setAccessibleName(tr("Your documents"));
    lvDocsDetails->setProperty("Tag", QStringLiteral("WH"));
    lvDocsDetails->setRootIsDecorated(false);
    lvDocsDetails->setUniformRowHeights(true);
    lvDocsDetails->setItemsExpandable(false);
    lvDocsDetails->setAllColumnsShowFocus(true);
    lvDocsDetails->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvDocsDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDocsDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDocsDetails->setTextElideMode(Qt::ElideRight);
    lvDocsDetails->setItemDelegateForColumn(DocDetailsModel::ColName,
                                            new MiddleElidingDelegate(lvDocsDetails));
    lvDocsDetails->setIconSize(QSize(16, 16));
    lvDocsDetails->setContextMenuPolicy(Qt::CustomContextMenu);
    lvDocsDetails->setModel(m_pProxy);
    // In the box's own order until a header is clicked.
    lvDocsDetails->header()->setSortIndicator(-1, Qt::AscendingOrder);
    lvDocsDetails->header()->setSortIndicatorShown(true);
    lvDocsDetails->setSortingEnabled(true);
    lvDocsDetails->header()->setStretchLastSection(false);
    lvDocsDetails->header()->setSectionResizeMode(DocDetailsModel::ColDescription,
                                                  QHeaderView::Stretch);
    // Size and time are short and must be read whole; the description takes
    // what the window has left, so it is not squeezed to "…" at the
    // window's own width.
    lvDocsDetails->header()->setSectionResizeMode(DocDetailsModel::ColSize,
                                                  QHeaderView::ResizeToContents);
    lvDocsDetails->header()->setSectionResizeMode(DocDetailsModel::ColReceived,
                                                  QHeaderView::ResizeToContents);
    lvDocsDetails->header()->setSectionResizeMode(DocDetailsModel::ColState,
                                                  QHeaderView::ResizeToContents);
    lvDocsDetails->setColumnWidth(DocDetailsModel::ColName, 92);
    lvDocsDetails->setColumnWidth(DocDetailsModel::ColFrom, 50);
    // lvDocs holds the report's selection and current item too, so that a
    // drag, a key or the menu finds them there.
    auto mirror = [this] {
        QItemSelection selection;
        for (const QModelIndex& index : lvDocsDetails->selectionModel()->selectedRows()) {
            const QModelIndex source = m_pProxy->mapToSource(index);
            if (source.isValid()) {
                const QModelIndex row = m_docsModel.index(source.row());
                selection.select(row, row);
            }
        }
        const QModelIndex current = m_pProxy->mapToSource(lvDocsDetails->currentIndex());
        QItemSelectionModel* pSelection = m_lvDocs.selectionModel();
        if (current.isValid())
            pSelection->setCurrentIndex(m_docsModel.index(current.row()),
                                        QItemSelectionModel::NoUpdate);
        pSelection->select(selection, QItemSelectionModel::ClearAndSelect);
    };
    connect(lvDocsDetails->selectionModel(), &QItemSelectionModel::selectionChanged, this, mirror);
    connect(lvDocsDetails->selectionModel(), &QItemSelectionModel::currentChanged, this, mirror);
    connect(lvDocsDetails, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        const QModelIndex source = m_pProxy->mapToSource(index);
        if (m_hooks.open && source.isValid())
            m_hooks.open(m_docsModel.ItemAt(m_docsModel.index(source.row())));
    });
    connect(lvDocsDetails, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { ShowMenu(*lvDocsDetails, lvDocsDetails->indexAt(pt), pt); });
    OpenContextMenuOnKeys(*lvDocsDetails, [this](const QModelIndex& index, const QPoint& pt) {
        ShowMenu(*lvDocsDetails, index, pt);
    });
    QWidget::setTabOrder(&m_lvDocs, lvDocsDetails);

    // The Delete key takes the selected document out here too.
    lvDocsDetails->installEventFilter(m_pEvents);
    WatchShownRows(*lvDocsDetails);
    connect(lvDocsDetails->header(), &QHeaderView::sortIndicatorChanged, this,
            [this] { StartFetch(); });
    return *lvDocsDetails;
}

void DocsActions::SetView(DocsView view) {
    const bool fHadFocus = CurrentView()->hasFocus();
    m_view = view;
    (view == DocsView::Details ? mnuViewDetails : mnuViewIcons)->setChecked(true);
    if (view == DocsView::Details || lvDocsDetails) {
        Report().setGeometry(m_lvDocs.geometry());
        lvDocsDetails->setVisible(view == DocsView::Details);
    }
    m_lvDocs.setVisible(view == DocsView::Icons);
    if (fHadFocus) CurrentView()->setFocus();
    if (m_settings) m_settings->KeepDocsView(view);
    // What the view now shows is read.
    StartFetch();
}

QWidget* DocsActions::CurrentView() const {
    return m_view == DocsView::Details ? static_cast<QWidget*>(lvDocsDetails)
                                       : static_cast<QWidget*>(&m_lvDocs);
}

void DocsActions::AfterRefresh(const parvane::RefreshResult& result) {
    if (result.status != parvane::RefreshStatus::Changed) return;
    m_cache.AfterRefresh(result.docChanges);
    StartFetch();
}

bool DocsActions::IsIdle() const { return IsDesktopIdle(m_inbox.activity()); }

// Fetches the details if the program is idle, and otherwise makes do with what is cached. An empty
// result may therefore mean that the sender is not known yet.
std::string DocsActions::SenderNow(const std::string& strName) {
    const parvane::DocDetails* pDetails =
        IsIdle() ? m_cache.FetchNow(strName) : m_cache.Find(strName);
    return pDetails ? pDetails->strSender : std::string();
}

void DocsActions::tmrDetails_Timer() {
    if (!IsIdle()) return;
    // Only what is in view: the rest waits until it is shown or asked for,
    // as it is by a report sorted by what the details say.
    if (m_cache.FetchNext(VisibleNames())) return;
    if (IsSortedByDetails() && m_cache.FetchAnyWaiting()) return;
    tmrDetails->stop();
    if (m_sinceKept.isValid() && m_sinceKept.elapsed() < kKeepEveryMs) return;
    m_cache.Save();
    m_sinceKept.start();
}

std::vector<std::string> DocsActions::VisibleNames() const {
    std::vector<std::string> names;
    const QRect rcShown = CurrentView() == lvDocsDetails ? lvDocsDetails->viewport()->rect()
                                                         : m_lvDocs.viewport()->rect();
    if (m_view == DocsView::Details) {
        // The row at the top left corner is the first one shown. In an empty report there is none,
        // and the loop ends at once with a row count of 0.
        const QModelIndex first = lvDocsDetails->indexAt(QPoint(1, 1));
        for (int iRow = first.isValid() ? first.row() : 0;
             iRow < m_pProxy->rowCount() && names.size() < kMaxVisible; ++iRow) {
            // Rows are walked in the proxy's order, which is the order on screen, and KeyRole
            // gives back the list key.
            const QModelIndex index = m_pProxy->index(iRow, 0);
            if (lvDocsDetails->visualRect(index).top() > rcShown.bottom()) break;
            names.push_back(index.data(DocDetailsModel::KeyRole).toString().toStdString());
        }
        return names;
    }
    // The icons lie in rows in list order: the first one shown is found by
    // halving, the rest follow it.
    const int nRows = m_docsModel.rowCount();
    // Finds the first row whose bottom edge is not above the shown area. With 8 rows of which row
    // 5 is the first shown: row 4 is above, so iLow is 5; row 6 is not, so iHigh is 6; row 5 is
    // not, so both meet at 5. This needs the icons to lie in list order; if they could be moved
    // freely, the halving would go astray.
    int iLow = 0, iHigh = nRows;
    while (iLow < iHigh) {
        const int iMid = (iLow + iHigh) / 2;
        if (m_lvDocs.visualRect(m_docsModel.index(iMid)).bottom() < rcShown.top())
            iLow = iMid + 1;
        else
            iHigh = iMid;
    }
    for (int iRow = iLow; iRow < nRows && names.size() < kMaxVisible; ++iRow) {
        const QModelIndex index = m_docsModel.index(iRow);
        // Rows from here on lie lower still, so the walk can stop.
        if (m_lvDocs.visualRect(index).top() > rcShown.bottom()) break;
        if (const parvane::ListItem* pItem = m_docsModel.ItemAt(index)) names.push_back(pItem->Key);
    }
    return names;
}

// Valid for either view, because the report copies its current row into lvDocs. May be null, and
// the menu commands here test for that.
parvane::ListItem* DocsActions::SelectedItem() const { return m_lvDocs.SelectedItem(); }

std::vector<std::string> DocsActions::SelectedNames() const {
    if (m_view != DocsView::Details || !lvDocsDetails) return m_lvDocs.SelectedKeys();
    QModelIndexList rows = lvDocsDetails->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> names;
    for (const QModelIndex& index : rows)
        names.push_back(index.data(DocDetailsModel::KeyRole).toString().toStdString());
    return names;
}

bool DocsActions::MakeCurrent(const std::string& strName) {
    int iPos = 0;
    if (!m_inbox.lvDocs().Item(strName, &iPos)) return false;
    const QModelIndex source = m_docsModel.index(iPos - 1);
    if (m_view == DocsView::Details && lvDocsDetails) {
        const QModelIndex shown = m_pProxy->mapFromSource(m_pModel->index(iPos - 1, 0));
        lvDocsDetails->selectionModel()->setCurrentIndex(
            shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lvDocsDetails->scrollTo(shown);
    } else {
        m_lvDocs.selectionModel()->setCurrentIndex(source, QItemSelectionModel::ClearAndSelect);
        m_lvDocs.scrollTo(source);
    }
    return true;
}

std::string DocsActions::NameAfterSelection() const {
    const std::vector<std::string> selected = SelectedNames();
    if (selected.empty()) return {};
    const std::unordered_set<std::string> chosen(selected.begin(), selected.end());
    // The names in the order shown.
    std::vector<std::string> shown;
    if (m_view == DocsView::Details && lvDocsDetails) {
        for (int iRow = 0; iRow < m_pProxy->rowCount(); ++iRow)
            shown.push_back(
                m_pProxy->index(iRow, 0).data(DocDetailsModel::KeyRole).toString().toStdString());
    } else {
        for (int iPos = 1; iPos <= m_inbox.lvDocs().Count(); ++iPos)
            shown.push_back(m_inbox.lvDocs().Item(iPos)->Key);
    }
    int iLast = -1, iFirst = -1;
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
        if (!chosen.contains(shown[i])) continue;
        if (iFirst < 0) iFirst = i;
        iLast = i;
    }
    for (int i = iLast + 1; i < static_cast<int>(shown.size()); ++i)
        if (!chosen.contains(shown[i])) return shown[i];
    for (int i = iFirst - 1; i >= 0; --i)
        if (!chosen.contains(shown[i])) return shown[i];
    return {};
}

void DocsActions::ShowMenu(QAbstractItemView& view, const QModelIndex& index,
                           const QPoint& ptViewport) {
    // An item outside the selection becomes the selection; one inside it
    // keeps it (the menu is then for all of them), in both views.
    if (index.isValid()) {
        const QItemSelectionModel::SelectionFlags flags =
            view.selectionModel()->isSelected(index)
                ? QItemSelectionModel::NoUpdate
                : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        view.selectionModel()->setCurrentIndex(index, flags);
    }
    const std::size_t nSelected = index.isValid() ? SelectedNames().size() : 0;
    for (QAction* pAction : {mnuOpen, mnuOpenWith, mnuDetails}) pAction->setEnabled(nSelected == 1);
    for (QAction* pAction :
         {mnuSaveCopy, mnuMarkRead, mnuMarkNew, mnuRemove, mnuMoveTo->menuAction()})
        pAction->setEnabled(nSelected > 0);
    bool fAnyNew = false;
    for (int iPos = 1; iPos <= m_inbox.lvDocs().Count() && !fAnyNew; ++iPos)
        fAnyNew = m_inbox.lvDocs().Item(iPos)->Icon == parvane::kIconNew;
    mnuMarkAllRead->setEnabled(fAnyNew);
    FillMoveTo();
    mnuDocs->popup(view.viewport()->mapToGlobal(ptViewport));
}

void DocsActions::FillMoveTo() {
    mnuMoveTo->clear();
    for (int iPos = 1; iPos <= m_inbox.lvBoxes().Count(); ++iPos) {
        const std::string strBox = m_inbox.lvBoxes().Item(iPos)->Key;
        // A box's name is shown as it is: an "&" is no access key.
        QString strText = parvane::ShownPlain(strBox);
        strText.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* pAction = mnuMoveTo->addAction(strText);
        connect(pAction, &QAction::triggered, this, [this, strBox] { MoveSelectedTo(strBox); });
    }
    if (mnuMoveTo->isEmpty()) mnuMoveTo->addAction(tr("(no box to move to)"))->setEnabled(false);
}

void DocsActions::TellFailures(const QString& strWhat, const std::vector<std::string>& failures) {
    if (failures.empty()) return;
    QStringList lines;
    for (const std::string& strLine : failures) lines << ShownText(strLine);
    AskOrTell(m_window, QMessageBox::Warning, strWhat + QStringLiteral("\n\n") + lines.join(u'\n'),
              QMessageBox::Ok, QMessageBox::Ok);
}

void DocsActions::mnuDetails_Click() {
    const parvane::ListItem* pItem = SelectedItem();
    if (!pItem) return;
    const std::string strName = pItem->Key;
    const parvane::DocDetails* pDetails =
        IsIdle() ? m_cache.FetchNow(strName, /*fAgain=*/true) : m_cache.Find(strName);
    frmDetails dialog(strName, pDetails, m_inbox.GetFullDocPath(strName), &m_window);
    dialog.exec();
}

void DocsActions::mnuRemove_Click() {
    const std::vector<std::string> names = SelectedNames();
    if (names.empty()) return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    // Carried by name: the list may change while the question is open.
    const QString strQuestion =
        names.size() == 1
            ? tr("Remove \u201c%1\u201d from your box?\n\nThe document stays on the server, "
                 "and so its name stays taken there: a file sent later under this name is "
                 "asked for another one.")
                  .arg(ShownText(names.front()))
            : tr("Remove these %n documents from your box?\n\nThey stay on the server, and so "
                 "their names stay taken there: files sent later under these names are asked "
                 "for other ones.",
                 nullptr, static_cast<int>(names.size()));
    if (AskOrTell(m_window, QMessageBox::Question, strQuestion, QMessageBox::Yes | QMessageBox::No,
                  QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    const std::string strNext = NameAfterSelection();
    if (names.size() == 1) {
        const parvane::UpdateResult result = parvane::RemoveFromMyBox(m_inbox, names.front());
        if (!result.fDone) {
            AskOrTell(m_window, QMessageBox::Warning,
                      tr("\u201c%1\u201d could not be removed from your box. %2")
                          .arg(ShownText(names.front()), ShownText(result.strWhy)),
                      QMessageBox::Ok, QMessageBox::Ok);
        }
    } else {
        const parvane::ManyResult result = parvane::RemoveManyFromMyBox(m_inbox, names);
        if (!result.update.fDone) {
            AskOrTell(m_window, QMessageBox::Warning,
                      tr("The documents could not be removed from your box. %1")
                          .arg(ShownText(result.update.strWhy)),
                      QMessageBox::Ok, QMessageBox::Ok);
        } else {
            TellFailures(tr("These documents were no longer in your box:"), result.notListed);
        }
    }
    if (m_hooks.refreshAfterOwnOperation) m_hooks.refreshAfterOwnOperation();
    // The next document is at hand for the next key.
    if (!strNext.empty()) MakeCurrent(strNext);
}

void DocsActions::MarkSelected(bool fNew) {
    const std::vector<std::string> names = SelectedNames();
    if (names.empty()) return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    const parvane::ManyResult result = parvane::MarkInMyBox(m_inbox, names, fNew);
    if (!result.update.fDone) {
        AskOrTell(m_window, QMessageBox::Warning,
                  (fNew ? tr("The documents could not be marked as new. %1")
                        : tr("The documents could not be marked as read. %1"))
                      .arg(ShownText(result.update.strWhy)),
                  QMessageBox::Ok, QMessageBox::Ok);
    } else {
        TellFailures(tr("These documents were no longer in your box:"), result.notListed);
    }
    if (m_hooks.refreshAfterOwnOperation) m_hooks.refreshAfterOwnOperation();
}

void DocsActions::mnuMarkAllRead_Click() {
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    std::vector<std::string> names;
    for (int iPos = 1; iPos <= m_inbox.lvDocs().Count(); ++iPos)
        if (const parvane::ListItem* pItem = m_inbox.lvDocs().Item(iPos);
            pItem->Icon == parvane::kIconNew)
            names.push_back(pItem->Key);
    if (names.empty()) return;
    const parvane::ManyResult result = parvane::MarkInMyBox(m_inbox, names, false);
    if (!result.update.fDone && result.update.outcome != parvane::UpdateOutcome::Refused) {
        AskOrTell(m_window, QMessageBox::Warning,
                  tr("The documents could not be marked as read. %1")
                      .arg(ShownText(result.update.strWhy)),
                  QMessageBox::Ok, QMessageBox::Ok);
    }
    if (m_hooks.refreshAfterOwnOperation) m_hooks.refreshAfterOwnOperation();
}

void DocsActions::MoveSelectedTo(const std::string& strBox) {
    const std::vector<std::string> names = SelectedNames();
    if (names.empty()) return;
    if (names.size() == 1) {
        // As the document dropped on that box.
        QueueMove(m_inbox, m_drops, names.front(), strBox);
        return;
    }
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    if (AskOrTell(m_window, QMessageBox::Question,
                  tr("Move these %n documents to the box \u201c%1\u201d?", nullptr,
                     static_cast<int>(names.size()))
                      .arg(ShownText(strBox)),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
        return;
    m_drops.RunOrAdd([this, names, strBox] {
        if (!m_inbox.lvBoxes().Item(strBox)) {
            m_inbox.Desktop().prompts.MsgBox(
                tr("Nothing was given to the box '%1': it is no longer in your box list.")
                    .arg(QString::fromStdString(strBox))
                    .toStdString(),
                parvane::kMsgTitle);
            return;
        }
        std::vector<std::string> failures;
        for (const std::string& strName : names) {
            std::string strWhy;
            m_inbox.MoveDocument(strName, strBox, &strWhy);
            if (!strWhy.empty()) failures.push_back(strWhy);
        }
        TellFailures(tr("Not every document was moved:"), failures);
    });
}

void DocsActions::mnuSaveCopy_Click() {
    const std::vector<std::string> names = SelectedNames();
    if (names.empty()) return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    if (names.size() == 1) {
        // The dialog asks before it replaces a file that is there.
        QFileDialog dialog(&m_window, tr("Save a Copy of \u201c%1\u201d").arg(ShownText(names[0])),
                           QDir::home().filePath(QString::fromStdString(names[0])));
        dialog.setObjectName(QStringLiteral("dlgSaveCopy"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        m_inbox.SaveCopy(names[0], dialog.selectedFiles().first().toStdString());
        return;
    }
    QFileDialog dialog(
        &m_window,
        tr("Save Copies of %n Documents in a Folder", nullptr, static_cast<int>(names.size())),
        QDir::homePath());
    dialog.setObjectName(QStringLiteral("dlgSaveCopies"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QDir folder(dialog.selectedFiles().first());
    std::vector<std::string> failures;
    for (const std::string& strName : names) {
        const QString strTarget = folder.filePath(QString::fromStdString(strName));
        // Nothing there is replaced without a question: such a name is left out.
        if (QFileInfo::exists(strTarget)) {
            failures.push_back(tr("'%1': a file of that name is already there.")
                                   .arg(QString::fromStdString(strName))
                                   .toStdString());
            continue;
        }
        std::string strWhy;
        m_inbox.SaveCopy(strName, strTarget.toStdString(), &strWhy);
        if (!strWhy.empty()) failures.push_back(strWhy);
    }
    TellFailures(tr("Not every copy was saved:"), failures);
}

Qt::DropActions DocsActions::FillDrag(const std::string& strKey, QMimeData* pData) {
    // Downloaded now, as opening does, into a folder of the cache kept for
    // drags: whatever the other program does with the file (a file manager
    // may move it away), the cache copy that opening keeps is not touched.
    const QDir drags(QString::fromStdString(m_inbox.strCachePath()) + QStringLiteral("/.drag"));
    if (!drags.exists() && !QDir().mkpath(drags.path())) return {};
    // What an earlier drag left.
    for (const QFileInfo& info : drags.entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(info.filePath());
    const QString strTarget = drags.filePath(QString::fromStdString(strKey));
    std::string strWhy;
    if (m_inbox.SaveCopy(strKey, strTarget.toStdString(), &strWhy).status !=
        parvane::OpenStatus::Opened)
        return {};  // the drag still moves the document between boxes
    pData->setUrls({QUrl::fromLocalFile(strTarget)});
    return Qt::CopyAction;
}
