// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocsActions.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include "DocDetailsModel.h"
#include "DocsReportView.h"
#include "Inbox.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"
#include "PlainText.h"
#include "Removing.h"
#include "frmDetails.h"
#include "inetUtils.h"

namespace {

// Names keep their extension when cut, as in the icons view; the other
// columns read from their start.
class MiddleElidingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* pOption, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(pOption, index);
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
    DocsEvents(KeyedListView& view, KeyedListModel& model, const parvane::DocDetailsCache& cache,
               std::function<void()> onDelete)
        : m_view(view), m_model(model), m_cache(cache), m_onDelete(std::move(onDelete)) {}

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
            DocToolTip(QString::fromStdString(pItem->Text), m_cache.Find(pItem->Key)),
            m_view.viewport(), m_view.visualRect(index));
        return true;
    }

private:
    KeyedListView& m_view;
    KeyedListModel& m_model;
    const parvane::DocDetailsCache& m_cache;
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
                         KeyedListModel& docsModel, Hooks hooks)
    : QObject(&window),
      m_window(window),
      m_inbox(inbox),
      m_lvDocs(lvDocs),
      m_docsModel(docsModel),
      m_hooks(std::move(hooks)),
      m_cache(inbox) {
    m_pModel = std::make_unique<DocDetailsModel>(docsModel, m_cache);
    m_cache.onChanged = [this](const std::string& strName) { m_pModel->DetailsChanged(strName); };
    m_pProxy = new QSortFilterProxyModel(this);
    m_pProxy->setSourceModel(m_pModel.get());
    m_pProxy->setSortRole(DocDetailsModel::SortRole);
    m_pProxy->setDynamicSortFilter(true);

    lvDocs.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&lvDocs, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { ShowMenu(m_lvDocs, pt); });
    m_pEvents = new DocsEvents(lvDocs, docsModel, m_cache, [this] { mnuRemove_Click(); });
    m_pEvents->setParent(this);
    lvDocs.viewport()->installEventFilter(m_pEvents);
    // The Delete key takes the selected document out, in either view.
    lvDocs.installEventFilter(m_pEvents);

    mnuDocs = new QMenu(&window);
    mnuDocs->setObjectName(QStringLiteral("mnuDocs"));
    mnuOpen = mnuDocs->addAction(QStringLiteral("Open"));
    mnuDocs->setDefaultAction(mnuOpen);
    mnuDetails = mnuDocs->addAction(QStringLiteral("Details\u2026"));
    mnuRemove = mnuDocs->addAction(QStringLiteral("Remove from my box\u2026"));
    mnuDocs->addSeparator();
    mnuView = mnuDocs->addMenu(QStringLiteral("View"));
    mnuViewIcons = mnuView->addAction(QStringLiteral("Icons"));
    mnuViewDetails = mnuView->addAction(QStringLiteral("Details"));
    auto* pGroup = new QActionGroup(this);
    for (QAction* pAction : {mnuViewIcons, mnuViewDetails}) {
        pAction->setCheckable(true);
        pGroup->addAction(pAction);
    }
    mnuViewIcons->setChecked(true);
    connect(mnuOpen, &QAction::triggered, this, [this] {
        if (m_hooks.open) m_hooks.open(SelectedItem());
    });
    connect(mnuDetails, &QAction::triggered, this, &DocsActions::mnuDetails_Click);
    connect(mnuRemove, &QAction::triggered, this, &DocsActions::mnuRemove_Click);
    connect(mnuViewIcons, &QAction::triggered, this, [this] { SetView(DocsView::Icons); });
    connect(mnuViewDetails, &QAction::triggered, this, [this] { SetView(DocsView::Details); });

    tmrDetails = new QTimer(this);
    tmrDetails->setObjectName(QStringLiteral("tmrDetails"));
    tmrDetails->setInterval(kFetchEveryMs);
    connect(tmrDetails, &QTimer::timeout, this, &DocsActions::tmrDetails_Timer);
}

DocsActions::~DocsActions() {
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
}

// Made when first shown: a tree view with its header costs more to build
// than the rest of the window, and most boxes are seen as icons.
QTreeView& DocsActions::Report() {
    if (lvDocsDetails) return *lvDocsDetails;
    // The report, in the place of lvDocs and resized with it.
    lvDocsDetails = new DocsReportView(m_lvDocs, &m_window);
    lvDocsDetails->setObjectName(QStringLiteral("lvDocsDetails"));
    lvDocsDetails->setProperty("Tag", QStringLiteral("WH"));
    lvDocsDetails->setRootIsDecorated(false);
    lvDocsDetails->setUniformRowHeights(true);
    lvDocsDetails->setItemsExpandable(false);
    lvDocsDetails->setAllColumnsShowFocus(true);
    lvDocsDetails->setSelectionMode(QAbstractItemView::SingleSelection);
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
    lvDocsDetails->setColumnWidth(DocDetailsModel::ColName, 120);
    lvDocsDetails->setColumnWidth(DocDetailsModel::ColFrom, 56);
    connect(lvDocsDetails->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                const QModelIndex source = m_pProxy->mapToSource(current);
                if (source.isValid())
                    m_lvDocs.selectionModel()->setCurrentIndex(m_docsModel.index(source.row()),
                                                               QItemSelectionModel::ClearAndSelect);
            });
    connect(lvDocsDetails, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) {
                const QModelIndex source = m_pProxy->mapToSource(index);
                if (m_hooks.open && source.isValid())
                    m_hooks.open(m_docsModel.ItemAt(m_docsModel.index(source.row())));
            });
    connect(lvDocsDetails, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pt) { ShowMenu(*lvDocsDetails, pt); });

    // The Delete key takes the selected document out here too.
    lvDocsDetails->installEventFilter(m_pEvents);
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
    // What the view now shows is read first.
    if (!tmrDetails->isActive() && m_cache.PendingCount() > 0) tmrDetails->start();
}

QWidget* DocsActions::CurrentView() const {
    return m_view == DocsView::Details ? static_cast<QWidget*>(lvDocsDetails)
                                       : static_cast<QWidget*>(&m_lvDocs);
}

void DocsActions::AfterRefresh(const parvane::RefreshResult& result) {
    if (result.status != parvane::RefreshStatus::Changed) return;
    m_cache.AfterRefresh(m_inbox.lvDocs());
    if (!tmrDetails->isActive() && m_cache.PendingCount() > 0) tmrDetails->start();
}

bool DocsActions::IsIdle() const {
    return !parvane::IsTransferBusy() && !m_inbox.IsBusy() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && QThread::currentThread()->loopLevel() <= 1;
}

std::string DocsActions::SenderNow(const std::string& strName) {
    const parvane::DocDetails* pDetails =
        IsIdle() ? m_cache.FetchNow(strName) : m_cache.Find(strName);
    return pDetails ? pDetails->strSender : std::string();
}

void DocsActions::tmrDetails_Timer() {
    if (!IsIdle()) return;
    if (!m_cache.FetchNext(VisibleNames())) tmrDetails->stop();
}

std::vector<std::string> DocsActions::VisibleNames() const {
    std::vector<std::string> names;
    const QRect rcShown = CurrentView() == lvDocsDetails ? lvDocsDetails->viewport()->rect()
                                                         : m_lvDocs.viewport()->rect();
    if (m_view == DocsView::Details) {
        const QModelIndex first = lvDocsDetails->indexAt(QPoint(1, 1));
        for (int iRow = first.isValid() ? first.row() : 0;
             iRow < m_pProxy->rowCount() && names.size() < kMaxVisible; ++iRow) {
            const QModelIndex index = m_pProxy->index(iRow, 0);
            if (lvDocsDetails->visualRect(index).top() > rcShown.bottom()) break;
            names.push_back(index.data(DocDetailsModel::KeyRole).toString().toStdString());
        }
        return names;
    }
    // The icons lie in rows in list order: the first one shown is found by
    // halving, the rest follow it.
    const int nRows = m_docsModel.rowCount();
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
        if (m_lvDocs.visualRect(index).top() > rcShown.bottom()) break;
        if (const parvane::ListItem* pItem = m_docsModel.ItemAt(index)) names.push_back(pItem->Key);
    }
    return names;
}

parvane::ListItem* DocsActions::SelectedItem() const { return m_lvDocs.SelectedItem(); }

void DocsActions::ShowMenu(QWidget& view, const QPoint& ptViewport) {
    // The item under the pointer becomes the selection, in both views.
    QModelIndex index;
    if (&view == lvDocsDetails) {
        index = lvDocsDetails->indexAt(ptViewport);
        if (index.isValid())
            lvDocsDetails->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        index = m_lvDocs.indexAt(ptViewport);
        if (index.isValid())
            m_lvDocs.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    for (QAction* pAction : {mnuOpen, mnuDetails, mnuRemove}) pAction->setEnabled(index.isValid());
    auto* pView = static_cast<QAbstractItemView*>(&view);
    mnuDocs->popup(pView->viewport()->mapToGlobal(ptViewport));
}

void DocsActions::mnuDetails_Click() {
    const parvane::ListItem* pItem = SelectedItem();
    if (!pItem) return;
    const std::string strName = pItem->Key;
    const parvane::DocDetails* pDetails =
        IsIdle() ? m_cache.FetchNow(strName) : m_cache.Find(strName);
    frmDetails dialog(strName, pDetails, m_inbox.GetFullDocPath(strName), &m_window);
    dialog.exec();
}

void DocsActions::mnuRemove_Click() {
    const parvane::ListItem* pItem = SelectedItem();
    if (!pItem) return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    // Carried by name: the list may change while the question is open.
    const std::string strName = pItem->Key;
    const QString strShown = ShownText(strName);
    if (AskOrTell(m_window, QMessageBox::Question,
                  QStringLiteral(
                      "Remove \u201c%1\u201d from your box?\n\nThe document stays on the server.")
                      .arg(strShown),
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!IsIdle()) {
        QApplication::beep();
        return;
    }
    const parvane::UpdateResult result = parvane::RemoveFromMyBox(m_inbox, strName);
    if (!result.fDone) {
        AskOrTell(m_window, QMessageBox::Warning,
                  QStringLiteral("\u201c%1\u201d could not be removed from your box. %2")
                      .arg(strShown, ShownText(result.strWhy)),
                  QMessageBox::Ok, QMessageBox::Ok);
    }
    if (m_hooks.refreshAfterOwnOperation) m_hooks.refreshAfterOwnOperation();
}
