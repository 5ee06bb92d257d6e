// SPDX-License-Identifier: GPL-3.0-or-later
// The details of the documents in the real window on the test display,
// against the development server: tooltips, the context menu, the details
// dialog, the report view and its sorting, the view kept across a restart,
// removal from the own box, the sender in the notice, and the background
// reading that never delays the list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <set>
#include <sstream>

#include "DevServer.h"
#include "DocDetailsModel.h"
#include "DocsActions.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "TempDir.h"
#include "XdgSandbox.h"
#include "frmDetails.h"
#include "frmMain.h"
#include "frmOpenWith.h"

namespace {

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

std::string Info(const std::string& strName, const std::string& strSender,
                 const std::string& strDescription) {
    return "<document_info><file_name>" + strName + "</file_name><description>" + strDescription +
           "</description><owner>alice</owner><sender>" + strSender + "</sender></document_info>";
}

class DocsActionsTest : public ::testing::Test {
protected:
    DocsActionsTest() {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
    }

    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Until the window has read the details of every document in view.
    static bool AllRead(frmMain& w) {
        return guitest::WaitFor(
            [&] {
                if (w.Docs().tmrDetails->isActive()) return false;
                for (const std::string& strName : w.Docs().VisibleNames())
                    if (w.Docs().Cache().IsPending(strName)) return false;
                return true;
            },
            20000);
    }
    void WriteBox(const std::string& strDocs) {
        WriteFile(server.Root() / "boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname></box_list><documents>" + strDocs +
                      "</documents></box>");
    }
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        std::istringstream in(server.RequestLog());
        for (std::string strLine; std::getline(in, strLine);)
            if (!strLine.empty()) lines.push_back(strLine);
        return lines;
    }
    static QModelIndex IconOf(frmMain& w, const std::string& strKey) {
        int iPos = 0;
        w.inbox().lvDocs().Item(strKey, &iPos);
        return w.lvDocs->model()->index(iPos - 1, 0);
    }
    // The context menu as a right click at that item of the shown view opens it.
    static void OpenMenuAt(frmMain& w, QAbstractItemView& view, const QModelIndex& index) {
        emit view.customContextMenuRequested(view.visualRect(index).center());
        ASSERT_TRUE(guitest::WaitFor([&] { return w.Docs().mnuDocs->isVisible(); }));
    }

    DevServer server{{.fSeed = true, .fFaults = true}};
    TempDir dir;
};

// The details show the address as a person reads it, whole and wrapped,
// and every row's label whole, however long the name.
TEST(frmDetails, TheAddressIsReadableWrappedAndTheLabelsWhole) {
    const std::string strLong(200, 'n');
    const struct {
        std::string strPath;
        QString strShown;
    } cases[] = {
        {"http://files.example.org/inbox/documents/Budget%20Plan%202027.pdf",
         "http://files.example.org/inbox/documents/Budget Plan 2027.pdf"},
        {"http://files.example.org/inbox/documents/" + strLong + ".txt",
         QString::fromStdString("http://files.example.org/inbox/documents/" + strLong + ".txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strPath.substr(0, 60));
        frmDetails dialog("x", nullptr, c.strPath);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(QString(dialog.lblPath->text()).remove(QChar(0x200B)), c.strShown);
        EXPECT_LE(dialog.width(), 640);
        for (QLabel* pLabel : dialog.findChildren<QLabel*>()) {
            if (pLabel->objectName().startsWith("lbl")) continue;  // the values
            EXPECT_GE(pLabel->width(), pLabel->sizeHint().width()) << pLabel->text().toStdString();
        }
        // Wrapped, not cut: the whole text fits the label's lines.
        EXPECT_GE(dialog.lblPath->height(),
                  dialog.lblPath->heightForWidth(dialog.lblPath->width()));
        EXPECT_GE(dialog.lblPath->width() + dialog.lblPath->x(), 0);
    }
}

TEST_F(DocsActionsTest, TooltipsShowTheDetailsAsPlainText) {
    WriteBox("<document new=\"no\">evil.txt</document><document new=\"no\">bare.txt</document>");
    WriteFile(server.Root() / "documents/evil.txt", "12345");
    WriteFile(server.Root() / "documents/bare.txt", "1");
    WriteFile(server.Root() / "documents/evil_txt.log",
              Info("evil.txt", "bob&lt;i&gt;\x07",
                   "&lt;b&gt;bold&lt;/b&gt; &lt;a href='http://x'&gt;link&lt;/a&gt;\x1b[2J"));
    auto w = Start();
    ASSERT_TRUE(AllRead(*w));

    const QModelIndex evil = IconOf(*w, "evil.txt");
    QHelpEvent help(QEvent::ToolTip, w->lvDocs->visualRect(evil).center(),
                    w->lvDocs->viewport()->mapToGlobal(w->lvDocs->visualRect(evil).center()));
    QApplication::sendEvent(w->lvDocs->viewport(), &help);
    ASSERT_TRUE(guitest::WaitFor([] { return QToolTip::isVisible(); }));
    // What a person reads: the characters as typed, no tag taken as markup,
    // no control character.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    const QString strShown = shown.toPlainText();
    EXPECT_TRUE(strShown.contains("evil.txt")) << strShown.toStdString();
    EXPECT_TRUE(strShown.contains("From: bob<i>")) << strShown.toStdString();
    EXPECT_TRUE(strShown.contains("Description: <b>bold</b> <a href='http://x'>link</a>[2J"))
        << strShown.toStdString();
    EXPECT_TRUE(strShown.contains("Size: 5 bytes")) << strShown.toStdString();
    EXPECT_TRUE(strShown.contains("Received: ")) << strShown.toStdString();
    EXPECT_FALSE(strShown.contains(QChar(0x1b)));
    EXPECT_FALSE(strShown.contains(QChar(0x07)));
    QToolTip::hideText();

    // Without an information file: the name, and the size the server gives.
    QTextDocument bare;
    bare.setHtml(DocToolTip("bare.txt", w->Docs().Cache().Find("bare.txt")));
    EXPECT_EQ(bare.toPlainText().toStdString(),
              "bare.txt\nSize: 1 bytes\nReceived: " +
                  ShownTime(w->Docs().Cache().Find("bare.txt")->iReceived).toStdString());
    // The report shows the same tip.
    const QString strReportTip =
        w->Docs().DetailsProxy()->index(0, 2).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(strReportTip, DocToolTip("evil.txt", w->Docs().Cache().Find("evil.txt")));
}

TEST_F(DocsActionsTest, ContextMenuOpensDetailsAndChangesTheView) {
    auto w = Start();
    ASSERT_TRUE(AllRead(*w));
    DocsActions& docs = w->Docs();
    OpenMenuAt(*w, *w->lvDocs, IconOf(*w, "welcome.txt"));
    QStringList captions;
    for (QAction* pAction : docs.mnuDocs->actions())
        if (!pAction->isSeparator()) captions << pAction->text();
    EXPECT_EQ(captions,
              (QStringList{"&Open", "Open &with\u2026", "Save a &copy\u2026", "&Details\u2026",
                           "&Move to", "Mark as r&ead", "Mark as &new", "Mark &all as read",
                           "&Remove from my box\u2026", "Send a &file\u2026", "&View"}));
    // Every entry has an access key of its own.
    std::set<QChar> keys;
    for (const QString& strCaption : captions) {
        const qsizetype i = strCaption.indexOf('&');
        ASSERT_GE(i, 0) << strCaption.toStdString();
        EXPECT_TRUE(keys.insert(strCaption.at(i + 1).toLower()).second) << strCaption.toStdString();
    }
    EXPECT_EQ(docs.mnuView->actions().size(), 2);
    EXPECT_EQ(docs.mnuViewIcons->text(), "&Icons");
    EXPECT_EQ(docs.mnuViewDetails->text(), "&Details");
    // The boxes to move to, as the box list has them.
    QStringList boxes;
    for (QAction* pAction : docs.mnuMoveTo->actions()) boxes << pAction->text();
    EXPECT_EQ(boxes, (QStringList{"bob", "carol"}));
    EXPECT_TRUE(docs.mnuViewIcons->isChecked());
    EXPECT_TRUE(docs.mnuDetails->isEnabled());
    ASSERT_NE(w->Docs().SelectedItem(), nullptr);
    EXPECT_EQ(w->Docs().SelectedItem()->Key, "welcome.txt");

    std::map<std::string, std::string> fields;
    bool fPlain = true;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        if (auto* pDialog = qobject_cast<frmDetails*>(pModal)) {
            EXPECT_FALSE(pDialog->windowFlags() &
                         (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
            for (QLabel* pLabel :
                 {pDialog->lblFileName, pDialog->lblDescription, pDialog->lblOwner,
                  pDialog->lblSender, pDialog->lblSize, pDialog->lblReceived, pDialog->lblPath}) {
                fields[pLabel->objectName().toStdString()] = pLabel->text().toStdString();
                fPlain = fPlain && pLabel->textFormat() == Qt::PlainText;
            }
        }
        QTest::keyClick(pModal, Qt::Key_Escape);
    });
    docs.mnuDocs->hide();
    docs.mnuDetails->trigger();
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(fPlain);
    EXPECT_EQ(fields["lblFileName"], "welcome.txt");
    EXPECT_EQ(fields["lblDescription"], "Welcome to Parvane");
    EXPECT_EQ(fields["lblOwner"], "alice");
    EXPECT_EQ(fields["lblSender"], "carol");
    EXPECT_EQ(fields["lblPath"], server.URL("documents/welcome.txt"));
    // Size and time as the server gives them, in the words of the report view.
    const parvane::DocDetails* pWelcome = docs.Cache().Find("welcome.txt");
    ASSERT_NE(pWelcome, nullptr);
    ASSERT_GT(pWelcome->iSize, 0);
    ASSERT_GT(pWelcome->iReceived, 0);
    EXPECT_EQ(fields["lblSize"], ShownSize(pWelcome->iSize).toStdString());
    EXPECT_EQ(fields["lblReceived"], ShownTime(pWelcome->iReceived).toStdString());

    // Over no item: only the view can be chosen.
    emit w->lvDocs->customContextMenuRequested(
        QPoint(w->lvDocs->viewport()->width() - 2, w->lvDocs->viewport()->height() - 2));
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuDocs->isVisible(); }));
    EXPECT_FALSE(docs.mnuOpen->isEnabled());
    EXPECT_FALSE(docs.mnuDetails->isEnabled());
    EXPECT_FALSE(docs.mnuRemove->isEnabled());
    EXPECT_TRUE(docs.mnuView->menuAction()->isEnabled());
    docs.mnuDocs->hide();

    docs.mnuViewDetails->trigger();
    EXPECT_TRUE(docs.lvDocsDetails->isVisible());
    EXPECT_FALSE(w->lvDocs->isVisible());
    EXPECT_EQ(docs.lvDocsDetails->geometry(), w->lvDocs->geometry());
    docs.mnuViewIcons->trigger();
    EXPECT_FALSE(docs.lvDocsDetails->isVisible());
    EXPECT_TRUE(w->lvDocs->isVisible());
}

TEST_F(DocsActionsTest, TheReportHasItsColumnsAndSortsByAHeaderClick) {
    WriteBox(
        "<document new=\"no\">b.txt</document><document new=\"yes\">a.txt</document>"
        "<document new=\"no\">c.txt</document>");
    struct Doc {
        const char* szName;
        const char* szSender;
        std::size_t iSize;
    };
    for (const Doc& doc :
         {Doc{"a.txt", "zoe", 300}, Doc{"b.txt", "adam", 20}, Doc{"c.txt", "mia", 1000}}) {
        WriteFile(server.Root() / "documents" / doc.szName, std::string(doc.iSize, 'x'));
        std::string strLog = doc.szName;
        strLog[1] = '_';
        WriteFile(server.Root() / "documents" / (strLog + ".log"),
                  Info(doc.szName, doc.szSender, "about it"));
    }
    auto w = Start();
    DocsActions& docs = w->Docs();
    docs.SetView(DocsView::Details);
    ASSERT_TRUE(AllRead(*w));
    QTreeView& view = *docs.lvDocsDetails;
    QStringList headers;
    for (int i = 0; i < view.model()->columnCount(); ++i)
        headers << view.model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Name", "From", "Description", "Size", "Received", "State"}));
    auto column = [&](int iColumn) {
        QStringList values;
        for (int iRow = 0; iRow < view.model()->rowCount(); ++iRow)
            values << view.model()->index(iRow, iColumn).data().toString();
        return values;
    };
    // In the box's order at first.
    EXPECT_EQ(column(0), (QStringList{"b.txt", "a.txt", "c.txt"}));
    EXPECT_EQ(column(1), (QStringList{"adam", "zoe", "mia"}));
    EXPECT_EQ(column(3)[0], "20 bytes");
    // At the window's own width, size and time are read whole, not "…".
    for (int iColumn : {int(DocDetailsModel::ColSize), int(DocDetailsModel::ColReceived)}) {
        for (const QString& strValue : column(iColumn)) {
            EXPECT_GE(view.header()->sectionSize(iColumn),
                      view.fontMetrics().horizontalAdvance(strValue))
                << strValue.toStdString();
        }
    }
    EXPECT_LE(view.header()->length(), view.viewport()->width());

    auto clickHeader = [&](int iSection) {
        QHeaderView* pHeader = view.header();
        const QPoint pt(
            pHeader->sectionViewportPosition(iSection) + pHeader->sectionSize(iSection) / 2,
            pHeader->height() / 2);
        QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    };
    clickHeader(DocDetailsModel::ColSize);
    EXPECT_EQ(column(0),
              (QStringList{"b.txt", "a.txt", "c.txt"}));  // 20, 300, 1000: by number, not by text
    clickHeader(DocDetailsModel::ColSize);
    EXPECT_EQ(column(0), (QStringList{"c.txt", "a.txt", "b.txt"}));
    clickHeader(DocDetailsModel::ColFrom);
    EXPECT_EQ(column(1), (QStringList{"adam", "mia", "zoe"}));
    clickHeader(DocDetailsModel::ColName);
    EXPECT_EQ(column(0), (QStringList{"a.txt", "b.txt", "c.txt"}));

    // A double-click opens the row's document; a right click selects it.
    OpenMenuAt(*w, view, view.model()->index(2, 0));
    EXPECT_EQ(w->Docs().SelectedItem()->Key, "c.txt");
    docs.mnuDocs->hide();
}

TEST_F(DocsActionsTest, TheViewIsKeptForTheNextStartBesideTheConfiguration) {
    const std::string strConfig = ReadFile(dir.Path() / "ParvaneConfig.xml");
    {
        auto w = Start();
        EXPECT_EQ(w->Docs().View(), DocsView::Icons);
        EXPECT_TRUE(w->lvDocs->isVisible());
        w->Docs().mnuViewDetails->trigger();
    }
    EXPECT_TRUE(fs::exists(dir.Path() / "ParvaneView.ini"));
    EXPECT_EQ(ReadFile(dir.Path() / "ParvaneConfig.xml"), strConfig);
    {
        auto w = Start();
        EXPECT_EQ(w->Docs().View(), DocsView::Details);
        EXPECT_TRUE(w->Docs().lvDocsDetails->isVisible());
        EXPECT_FALSE(w->lvDocs->isVisible());
        EXPECT_TRUE(w->Docs().mnuViewDetails->isChecked());
        w->Docs().mnuViewIcons->trigger();
    }
    {
        auto w = Start();
        EXPECT_EQ(w->Docs().View(), DocsView::Icons);
    }
    // A file that says something else: the icons.
    WriteFile(dir.Path() / "ParvaneView.ini", "[lvDocs]\nView=<b>odd</b>\n");
    auto w = Start();
    EXPECT_EQ(w->Docs().View(), DocsView::Icons);
}

TEST_F(DocsActionsTest, RemoveAsksThenTakesTheEntryOutAndAFailureKeepsIt) {
    auto w = Start();
    DocsActions& docs = w->Docs();
    auto listed = [&](const std::string& strKey) {
        return w->inbox().lvDocs().Item(strKey) != nullptr;
    };

    // Asked first; No changes nothing.
    QString strQuestion;
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
                strQuestion = pBox->text();
                pBox->button(QMessageBox::No)->click();
            }
        });
        OpenMenuAt(*w, *w->lvDocs, IconOf(*w, "welcome.txt"));
        docs.mnuDocs->hide();
        docs.mnuRemove->trigger();
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_TRUE(strQuestion.contains("welcome.txt")) << strQuestion.toStdString();
    // What becomes of the name is said before it is too late.
    EXPECT_TRUE(strQuestion.contains("its name stays taken there")) << strQuestion.toStdString();
    EXPECT_TRUE(listed("welcome.txt"));
    EXPECT_NE(ReadFile(server.Root() / "boxes/alice.box").find("welcome.txt"), std::string::npos);

    // Yes, by the Delete key on the selection: gone from the box file and at
    // once from the list; the document stays on the server.
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal))
                pBox->button(QMessageBox::Yes)->click();
        });
        w->lvDocs->setFocus();
        QTest::keyClick(w->lvDocs, Qt::Key_Delete);
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_FALSE(listed("welcome.txt"));
    EXPECT_EQ(ReadFile(server.Root() / "boxes/alice.box").find("welcome.txt"), std::string::npos);
    EXPECT_TRUE(fs::exists(server.Root() / "documents/welcome.txt"));

    // The server refuses the write: said so, and the entry stays.
    server.InjectFault("status 500 count=all method=PUT prefix=/boxes/");
    QStringList messages;
    {
        guitest::ModalDriver driver(
            [&](QWidget* pModal) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                if (!pBox) return;
                messages << pBox->text();
                (pBox->button(QMessageBox::Yes) ? pBox->button(QMessageBox::Yes)
                                                : pBox->button(QMessageBox::Ok))
                    ->click();
            },
            10000, true);
        docs.SetView(DocsView::Details);
        QTreeView& view = *docs.lvDocsDetails;
        view.setCurrentIndex(view.model()->index(0, 0));
        ASSERT_EQ(w->Docs().SelectedItem()->Key, "minutes.2024-05.txt");
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Delete);
    }
    ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[1].contains("could not be removed from your box"))
        << messages[1].toStdString();
    EXPECT_TRUE(listed("minutes.2024-05.txt"));
    EXPECT_NE(ReadFile(server.Root() / "boxes/alice.box").find("minutes.2024-05.txt"),
              std::string::npos);
}

TEST_F(DocsActionsTest, TheNoticeNamesTheSenderAndTheListComesBeforeAnyDetail) {
    auto w = Start();
    ASSERT_TRUE(AllRead(*w));
    QSignalSpy notices(w.get(), &frmMain::NoticeShown);

    // One document arrives: named with its sender.
    WriteFile(server.Root() / "documents/plan.doc", "the plan");
    WriteFile(server.Root() / "documents/plan_doc.log", Info("plan.doc", "bob", "the plan"));
    WriteBox(
        "<document new=\"yes\">welcome.txt</document><document "
        "new=\"no\">minutes.2024-05.txt</document>"
        "<document new=\"yes\">plan.doc</document>");
    w->tmrRefresh->setInterval(20);
    ASSERT_TRUE(guitest::WaitFor([&] { return notices.count() > 0; }, 5000));
    EXPECT_EQ(notices.takeFirst().at(0).toString(), "New document from bob: plan.doc");

    // A hundred at once: the list first, their details afterwards, two
    // small requests each at most, and the idle polls after them alone.
    std::string strDocs =
        "<document new=\"yes\">welcome.txt</document><document "
        "new=\"no\">minutes.2024-05.txt</document>"
        "<document new=\"yes\">plan.doc</document>";
    for (int i = 0; i < 100; ++i) {
        const std::string strName = "n" + std::to_string(i) + ".txt";
        strDocs += "<document new=\"yes\">" + strName + "</document>";
        WriteFile(server.Root() / "documents" / strName, "x");
        WriteFile(server.Root() / "documents" / ("n" + std::to_string(i) + "_txt.log"),
                  Info(strName, "carol", "one"));
    }
    server.ClearRequestLog();
    // One document a slice still, the slices shorter than a person's.
    w->Docs().tmrDetails->setInterval(5);
    WriteBox(strDocs);
    ASSERT_TRUE(guitest::WaitFor([&] { return w->inbox().lvDocs().Count() == 103; }, 5000));
    ASSERT_TRUE(AllRead(*w));
    w->tmrRefresh->stop();
    const std::vector<std::string> requests = Requests();
    int nInfo = 0, nHead = 0;
    std::size_t iFirstDetail = requests.size(), iListRead = requests.size();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::string& strLine = requests[i];
        if (strLine.rfind("GET /boxes/alice.box 200", 0) == 0 && iListRead == requests.size())
            iListRead = i;
        if (strLine.rfind("GET /documents/", 0) == 0) ++nInfo;
        if (strLine.rfind("HEAD /documents/", 0) == 0) ++nHead;
        if (strLine.rfind("GET /documents/", 0) == 0 || strLine.rfind("HEAD ", 0) == 0)
            iFirstDetail = std::min(iFirstDetail, i);
    }
    // Those in view, and no other.
    int nShown = 0;
    for (const std::string& strName : w->Docs().VisibleNames()) {
        if (strName.rfind("n", 0) != 0) continue;
        ++nShown;
        ASSERT_NE(w->Docs().Cache().Find(strName), nullptr) << strName;
        EXPECT_EQ(w->Docs().Cache().Find(strName)->strSender, "carol");
    }
    EXPECT_GT(nShown, 0);
    EXPECT_EQ(nInfo, nShown);
    EXPECT_EQ(nHead, nShown);
    EXPECT_LT(iListRead, iFirstDetail);
    ASSERT_GE(notices.count(), 1);
    EXPECT_EQ(notices.last().at(0).toString(), "100 new documents");

    // Idle: the box's 304 and nothing else.
    server.ClearRequestLog();
    w->tmrRefresh->start();
    ASSERT_TRUE(guitest::WaitFor([&] { return Requests().size() >= 3; }, 5000));
    w->tmrRefresh->stop();
    for (const std::string& strLine : Requests()) EXPECT_EQ(strLine, "GET /boxes/alice.box 304");
}

}  // namespace

namespace {

// Both views as a person meets them, grabbed from the window; written as
// the README's pictures when PARVANE_SCREENSHOTS names a folder
// (scripts/screenshots-views).
TEST_F(DocsActionsTest, BothViewsAsPictures) {
    WriteFile(server.Root() / "documents/plan.doc", std::string(48 * 1024, 'p'));
    WriteFile(server.Root() / "documents/plan_doc.log",
              Info("plan.doc", "bob", "The plan for the spring fair"));
    WriteFile(server.Root() / "documents/budget.xlsx", std::string(12 * 1024, 'b'));
    WriteFile(server.Root() / "documents/budget_xlsx.log",
              Info("budget.xlsx", "carol", "Budget, second draft"));
    WriteBox(
        "<document new=\"yes\">welcome.txt</document><document "
        "new=\"no\">minutes.2024-05.txt</document>"
        "<document new=\"yes\">plan.doc</document><document new=\"no\">budget.xlsx</document>");
    auto w = Start();
    w->resize(560, 360);
    ASSERT_TRUE(AllRead(*w));
    QTest::qWait(50);
    const QImage icons = w->grab().toImage();
    w->Docs().SetView(DocsView::Details);
    w->Docs().lvDocsDetails->resizeColumnToContents(DocDetailsModel::ColName);
    QTest::qWait(50);
    const QImage details = w->grab().toImage();
    ASSERT_FALSE(icons.isNull());
    ASSERT_FALSE(details.isNull());
    EXPECT_EQ(icons.size(), details.size());
    EXPECT_NE(icons, details);
    const QByteArray folder = qgetenv("PARVANE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(icons.save(QString::fromLocal8Bit(folder) + "/view-icons.png"));
        EXPECT_TRUE(details.save(QString::fromLocal8Bit(folder) + "/view-details.png"));
    }
}

}  // namespace

namespace {

TEST_F(DocsActionsTest, TheReportTakesDroppedFilesAsTheIconsDo) {
    TempDir local;
    WriteFile(local.Path() / "report.txt", "the report");
    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(QString::fromStdString((local.Path() / "report.txt").string()))});
    QMimeData text;
    text.setText("not a file");
    auto w = Start();
    w->Docs().SetView(DocsView::Details);
    QWidget* pViewport = w->Docs().lvDocsDetails->viewport();
    auto send = [&](QEvent::Type type, const QMimeData* pData) {
        const QPoint pt(5, 5);
        QDragEnterEvent enter(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton,
                              Qt::NoModifier);
        QDropEvent drop(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
        QDropEvent* pEvent = type == QEvent::DragEnter ? &enter : &drop;
        QApplication::sendEvent(pViewport, pEvent);
        return pEvent->isAccepted() ? pEvent->dropAction() : Qt::IgnoreAction;
    };
    EXPECT_EQ(send(QEvent::DragEnter, &text), Qt::IgnoreAction);
    EXPECT_EQ(send(QEvent::Drop, &text), Qt::IgnoreAction);
    // Every prompt of the send is answered with OK.
    guitest::ModalDriver driver(
        [](QWidget* pModal) {
            QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal, Qt::Key_Return);
        },
        5000, true);
    EXPECT_EQ(send(QEvent::DragEnter, &files), Qt::CopyAction);
    EXPECT_EQ(send(QEvent::Drop, &files), Qt::CopyAction);
    ASSERT_TRUE(
        guitest::WaitFor([&] { return w->inbox().lvDocs().Item("report.txt") != nullptr; }, 10000));
    EXPECT_EQ(ReadFile(server.Root() / "documents/report.txt"), "the report");
    EXPECT_NE(ReadFile(server.Root() / "boxes/alice.box").find("report.txt"), std::string::npos);
}

}  // namespace

namespace {

// A large box: the first screenful's details, then the polls alone; a
// scroll or a hover reads what comes into view; a restart reads nothing
// that did not change.
TEST_F(DocsActionsTest, OnlyWhatIsShownIsReadAndKeptForTheNextStart) {
    std::string strDocs;
    for (int i = 0; i < 3000; ++i)
        strDocs += "<document new=\"no\">d" + std::to_string(i) + ".txt</document>";
    WriteBox(strDocs);
    WriteFile(server.Root() / "documents/d2999_txt.log", Info("d2999.txt", "dora", "last"));
    auto detailRequests = [&] {
        int n = 0;
        for (const std::string& strLine : Requests())
            if (strLine.rfind("GET /documents/", 0) == 0 || strLine.rfind("HEAD ", 0) == 0) ++n;
        server.ClearRequestLog();
        return n;
    };
    server.ClearRequestLog();
    {
        auto w = Start();
        DocsActions& docs = w->Docs();
        w->tmrRefresh->setInterval(20);
        ASSERT_TRUE(AllRead(*w));
        const std::vector<std::string> first = docs.VisibleNames();
        ASSERT_FALSE(first.empty());
        ASSERT_LT(first.size(), 3000u);
        EXPECT_EQ(detailRequests(), 2 * static_cast<int>(first.size()));
        EXPECT_EQ(docs.Cache().Find("d2999.txt"), nullptr);

        // Idle: polls alone.
        QTest::qWait(300);
        EXPECT_EQ(detailRequests(), 0);

        // Scrolled to the end: what is now in view.
        w->lvDocs->scrollToBottom();
        ASSERT_TRUE(guitest::WaitFor([&] { return docs.Cache().Find("d2999.txt") != nullptr; }));
        ASSERT_TRUE(AllRead(*w));
        EXPECT_EQ(docs.Cache().Find("d2999.txt")->strSender, "dora");
        const int nScrolled = detailRequests();
        EXPECT_GT(nScrolled, 0);
        EXPECT_LE(nScrolled, 2 * static_cast<int>(docs.VisibleNames().size()));

        // Hovering over one not read yet (brought into view, and the
        // reading not started) reads it at once.
        ASSERT_TRUE(docs.MakeCurrent("d1500.txt"));
        docs.tmrDetails->stop();
        ASSERT_TRUE(docs.Cache().IsPending("d1500.txt"));
        const QRect rc = w->lvDocs->visualRect(IconOf(*w, "d1500.txt"));
        ASSERT_TRUE(w->lvDocs->viewport()->rect().intersects(rc));
        QHelpEvent hover(QEvent::ToolTip, rc.center(),
                         w->lvDocs->viewport()->mapToGlobal(rc.center()));
        QApplication::sendEvent(w->lvDocs->viewport(), &hover);
        EXPECT_FALSE(docs.Cache().IsPending("d1500.txt"));
        EXPECT_NE(docs.Cache().Find("d1500.txt"), nullptr);
        EXPECT_EQ(detailRequests(), 2);
        QToolTip::hideText();
        docs.tmrDetails->start();
        ASSERT_TRUE(AllRead(*w));
        w->tmrRefresh->stop();
    }
    // Started again: the box file read, and no details request for what
    // did not change.
    server.ClearRequestLog();
    {
        auto w = Start();
        w->tmrRefresh->stop();
        ASSERT_TRUE(guitest::WaitFor([&] { return w->inbox().lvDocs().Count() == 3000; }));
        ASSERT_TRUE(AllRead(*w));
        QTest::qWait(200);
        EXPECT_EQ(detailRequests(), 0);
        ASSERT_NE(w->Docs().Cache().Find("d0.txt"), nullptr);
        w->lvDocs->scrollToBottom();
        ASSERT_TRUE(AllRead(*w));
        EXPECT_EQ(detailRequests(), 0);
        EXPECT_EQ(w->Docs().Cache().Find("d2999.txt")->strSender, "dora");
    }
}

// The details are written for the next start once they are first read,
// then not again at every changed refresh (each write walks every
// document) but at most once a while, and always at the end.
TEST_F(DocsActionsTest, TheKeptDetailsAreWrittenNotAtEveryChangedRefreshButAtTheEnd) {
    WriteBox("<document new=\"no\">first.txt</document><document new=\"no\">gone.txt</document>");
    std::filesystem::path kept;
    {
        auto w = Start();
        w->tmrRefresh->stop();
        ASSERT_TRUE(AllRead(*w));
        QElapsedTimer sinceKept;
        sinceKept.start();
        kept = w->inbox().strCachePath() + "/.parvane-details";
        const std::string strFirst = ReadFile(kept);
        EXPECT_NE(strFirst.find("gone.txt"), std::string::npos);

        WriteBox(
            "<document new=\"no\">first.txt</document><document new=\"yes\">came.txt</document>");
        w->tmrRefresh_Timer();
        ASSERT_TRUE(guitest::WaitFor([&] { return w->inbox().lvDocs().Item("came.txt"); }));
        ASSERT_TRUE(AllRead(*w));
        ASSERT_NE(w->Docs().Cache().Find("came.txt"), nullptr);
        if (sinceKept.elapsed() < DocsActions::kKeepEveryMs) {
            EXPECT_EQ(ReadFile(kept), strFirst);
        }
    }
    const std::string strLast = ReadFile(kept);
    EXPECT_EQ(strLast.find("gone.txt"), std::string::npos);
    EXPECT_NE(strLast.find("came.txt"), std::string::npos);
    EXPECT_NE(strLast.find("first.txt"), std::string::npos);
}

// A report sorted by sender, size or time needs every document's details:
// they are all read then, and only then.
TEST_F(DocsActionsTest, AReportSortedByWhatTheDetailsSayReadsThemAll) {
    std::string strDocs;
    for (int i = 0; i < 200; ++i)
        strDocs += "<document new=\"no\">s" + std::to_string(i) + ".txt</document>";
    WriteBox(strDocs);
    WriteFile(server.Root() / "documents/s199_txt.log", Info("s199.txt", "aaron", "first"));
    auto w = Start();
    w->tmrRefresh->stop();
    DocsActions& docs = w->Docs();
    // One document a slice still, the slices shorter than a person's.
    docs.tmrDetails->setInterval(5);
    docs.SetView(DocsView::Details);
    docs.lvDocsDetails->sortByColumn(DocDetailsModel::ColName, Qt::AscendingOrder);
    ASSERT_TRUE(AllRead(*w));
    EXPECT_GT(docs.Cache().PendingCount(), 0u);
    docs.lvDocsDetails->sortByColumn(DocDetailsModel::ColFrom, Qt::DescendingOrder);
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.Cache().PendingCount() == 0; }, 60000));
    EXPECT_EQ(docs.Cache().Find("s199.txt")->strSender, "aaron");
    // The one sender known sorts first in descending order.
    EXPECT_EQ(docs.DetailsProxy()->index(0, 0).data(DocDetailsModel::KeyRole).toString(),
              QStringLiteral("s199.txt"));
}

TEST_F(DocsActionsTest, WhatTheViewShowsIsReadFirst) {
    std::string strDocs;
    for (int i = 0; i < 2000; ++i)
        strDocs += "<document new=\"no\">d" + std::to_string(i) + ".txt</document>";
    WriteBox(strDocs);
    auto w = Start();
    DocsActions& docs = w->Docs();
    docs.tmrDetails->stop();
    auto known = [&] {
        std::set<std::string> names;
        for (int i = 0; i < 2000; ++i)
            if (docs.Cache().Find("d" + std::to_string(i) + ".txt"))
                names.insert("d" + std::to_string(i) + ".txt");
        return names;
    };
    for (DocsView view : {DocsView::Icons, DocsView::Details}) {
        docs.SetView(view);
        docs.tmrDetails->stop();
        QAbstractItemView* pView = view == DocsView::Icons
                                       ? static_cast<QAbstractItemView*>(w->lvDocs)
                                       : static_cast<QAbstractItemView*>(docs.lvDocsDetails);
        pView->scrollToBottom();
        QTest::qWait(20);
        const std::vector<std::string> visible = docs.VisibleNames();
        ASSERT_FALSE(visible.empty());
        EXPECT_LT(visible.size(), 2000u);
        EXPECT_NE(std::find(visible.begin(), visible.end(), "d1999.txt"), visible.end());
        EXPECT_EQ(std::find(visible.begin(), visible.end(), "d0.txt"), visible.end());
        for (const std::string& strName : visible) {
            const QModelIndex index = view == DocsView::Icons ? IconOf(*w, strName) : QModelIndex();
            if (index.isValid()) {
                EXPECT_TRUE(w->lvDocs->viewport()->rect().intersects(w->lvDocs->visualRect(index)));
            }
        }
        const std::set<std::string> before = known();
        ASSERT_TRUE(docs.Cache().FetchNext(visible));
        std::vector<std::string> added;
        for (const std::string& strName : known())
            if (!before.count(strName)) added.push_back(strName);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_NE(std::find(visible.begin(), visible.end(), added[0]), visible.end()) << added[0];
    }
}

}  // namespace

namespace {

// Everything the mouse does to a document, by the keyboard alone.
TEST_F(DocsActionsTest, TheKeyboardOpensAndMovesAsTheMouseDoes) {
    parvane::test::XdgSandbox::Get().Reset(false);  // the viewer ends at once
    auto w = Start();
    w->tmrRefresh->stop();
    ASSERT_TRUE(guitest::Activate(w.get()));
    DocsActions& docs = w->Docs();
    auto box = [&](const std::string& strBox) {
        return ReadFile(server.Root() / ("boxes/" + strBox + ".box"));
    };
    auto goTo = [&](const std::string& strKey) {
        w->lvDocs->setFocus();
        QTest::keyClick(w->lvDocs, Qt::Key_Home);
        if (!w->lvDocs->SelectedItem()) QTest::keyClick(w->lvDocs, Qt::Key_Space);
        for (int i = 0; i < 10 && w->lvDocs->SelectedItem()->Key != strKey; ++i)
            QTest::keyClick(w->lvDocs, Qt::Key_Right);
        ASSERT_EQ(w->lvDocs->SelectedItem()->Key, strKey);
    };

    // Shift+F10 and the Menu key: the menu at the chosen document.
    goTo("minutes.2024-05.txt");
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(w->lvDocs, key, modifiers);
        ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuDocs->isVisible(); }));
        const QRect rcItem = w->lvDocs->visualRect(w->lvDocs->currentIndex());
        EXPECT_EQ(docs.mnuDocs->pos(), w->lvDocs->viewport()->mapToGlobal(rcItem.center()));
        EXPECT_TRUE(docs.mnuOpen->isEnabled());
        QTest::keyClick(docs.mnuDocs, Qt::Key_Escape);
        ASSERT_TRUE(guitest::WaitFor([&] { return !docs.mnuDocs->isVisible(); }));
    }

    // Enter opens the chosen document as a double-click does: downloaded,
    // handed to its application, marked read.
    goTo("welcome.txt");
    QTest::keyClick(w->lvDocs, Qt::Key_Return);
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return parvane::test::XdgSandbox::Get().Launches().size() == 1; }, 10000));
    EXPECT_TRUE(parvane::test::XdgSandbox::Get().Launches()[0].strFile.ends_with("/welcome.txt"));
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return box("alice").find("new=\"no\">welcome.txt") != std::string::npos; }, 10000))
        << box("alice");
    const QPoint pt = w->lvDocs->visualRect(IconOf(*w, "minutes.2024-05.txt")).center();
    QTest::mouseClick(w->lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    QTest::mouseDClick(w->lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return parvane::test::XdgSandbox::Get().Launches().size() == 2; }, 10000));
    EXPECT_TRUE(
        parvane::test::XdgSandbox::Get().Launches()[1].strFile.ends_with("/minutes.2024-05.txt"));

    // Move to, by the menu's access keys: into bob's box, out of the own.
    ASSERT_TRUE(guitest::Activate(w.get()));
    goTo("welcome.txt");
    QTest::keyClick(w->lvDocs, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuDocs->isVisible(); }));
    QTest::keyClick(docs.mnuDocs, Qt::Key_M);
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuMoveTo->isVisible(); }));
    ASSERT_NE(docs.mnuMoveTo->activeAction(), nullptr);
    EXPECT_EQ(docs.mnuMoveTo->activeAction()->text(), "bob");
    QTest::keyClick(docs.mnuMoveTo, Qt::Key_Return);
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return box("bob").find("new=\"yes\">welcome.txt") != std::string::npos; }, 10000))
        << box("bob");
    EXPECT_EQ(box("alice").find("welcome.txt"), std::string::npos);
    EXPECT_TRUE(guitest::WaitFor([&] { return !w->inbox().lvDocs().Item("welcome.txt"); }));
}

}  // namespace

namespace {

// Several documents chosen at once: marked, moved and removed with one
// question and one box-file write each, and the next one at hand after a removal.
TEST_F(DocsActionsTest, SeveralAtOnceWithOneQuestionAndOneWrite) {
    std::string strDocs;
    for (const char* pszName : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
        WriteFile(server.Root() / "documents" / pszName, pszName);
        strDocs += std::string("<document new=\"") +
                   (std::string(pszName) == "c.txt" ? "no" : "yes") + "\">" + pszName +
                   "</document>";
    }
    WriteBox(strDocs);
    auto w = Start();
    w->tmrRefresh->stop();
    ASSERT_TRUE(guitest::Activate(w.get()));
    DocsActions& docs = w->Docs();
    auto box = [&](const std::string& strBox) {
        return ReadFile(server.Root() / ("boxes/" + strBox + ".box"));
    };
    auto marks = [&] {
        std::string strMarks;
        const std::string strBox = box("alice");
        for (std::size_t i = 0; (i = strBox.find("new=\"", i)) != std::string::npos; ++i)
            strMarks += strBox.substr(i + 5, 1) + strBox.substr(strBox.find('>', i) + 1, 1);
        return strMarks;  // "ya" for a new a.txt, and so on
    };
    auto boxWrites = [&] {
        int n = 0;
        for (const std::string& strLine : Requests())
            n += strLine.rfind("PUT /boxes/alice.box", 0) == 0;
        return n;
    };
    // The keyboard's way: to the first, then Shift+Right to widen.
    auto choose = [&](const std::string& strFirst, int nMore) {
        w->lvDocs->setFocus();
        QTest::keyClick(w->lvDocs, Qt::Key_Home);
        if (!w->lvDocs->SelectedItem()) QTest::keyClick(w->lvDocs, Qt::Key_Space);
        for (int i = 0; i < 10 && w->lvDocs->SelectedItem()->Key != strFirst; ++i)
            QTest::keyClick(w->lvDocs, Qt::Key_Right);
        for (int i = 0; i < nMore; ++i)
            QTest::keyClick(w->lvDocs, Qt::Key_Right, Qt::ShiftModifier);
    };
    // Every question and message answered Yes or OK; their texts kept.
    QStringList messages;
    auto answerAll = [&] {
        return std::make_unique<guitest::ModalDriver>(
            [&](QWidget* pModal) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                if (!pBox) return;
                messages << pBox->text();
                (pBox->button(QMessageBox::Yes) ? pBox->button(QMessageBox::Yes)
                                                : pBox->button(QMessageBox::Ok))
                    ->click();
            },
            5000, true);
    };

    choose("b.txt", 2);
    EXPECT_EQ(docs.SelectedNames(), (std::vector<std::string>{"b.txt", "c.txt", "d.txt"}));
    Requests();
    server.ClearRequestLog();
    docs.mnuMarkRead->trigger();
    EXPECT_EQ(marks(), "yanbncndye");
    EXPECT_EQ(boxWrites(), 1);
    EXPECT_EQ(w->inbox().lvDocs().Item("d.txt")->Icon, parvane::kIconOpened);
    server.ClearRequestLog();
    docs.mnuMarkNew->trigger();
    EXPECT_EQ(marks(), "yaybycydye");
    EXPECT_EQ(boxWrites(), 1);
    server.ClearRequestLog();
    docs.mnuMarkAllRead->trigger();
    EXPECT_EQ(marks(), "nanbncndne");
    EXPECT_EQ(boxWrites(), 1);
    EXPECT_EQ(w->Icon(), parvane::WindowIcon::EmptyFolder);

    // Moved by the menu: one question for both, into bob's box.
    choose("d.txt", 1);
    {
        auto driver = answerAll();
        docs.FillMoveTo();
        QAction* pBob = docs.mnuMoveTo->actions().value(0);
        ASSERT_NE(pBob, nullptr);
        ASSERT_EQ(pBob->text(), "bob");
        pBob->trigger();
        ASSERT_TRUE(guitest::WaitFor([&] { return !w->inbox().lvDocs().Item("e.txt"); }, 10000));
    }
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].contains("2 documents")) << messages[0].toStdString();
    EXPECT_NE(box("bob").find("new=\"yes\">d.txt"), std::string::npos) << box("bob");
    EXPECT_NE(box("bob").find("new=\"yes\">e.txt"), std::string::npos) << box("bob");
    EXPECT_EQ(marks(), "nanbnc");

    // Removed by Delete: one question; b.txt went meanwhile (another
    // client), which the one summary says; the next document is current.
    messages.clear();
    choose("a.txt", 1);
    std::string strBox = box("alice");
    strBox.erase(strBox.find("<document new=\"no\">b.txt</document>"),
                 std::string("<document new=\"no\">b.txt</document>").size());
    WriteFile(server.Root() / "boxes/alice.box", strBox);
    {
        auto driver = answerAll();
        QTest::keyClick(w->lvDocs, Qt::Key_Delete);
    }
    ASSERT_EQ(messages.size(), 2) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].contains("these 2 documents")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("b.txt")) << messages[1].toStdString();
    EXPECT_EQ(marks(), "nc");
    ASSERT_NE(w->lvDocs->SelectedItem(), nullptr);
    EXPECT_EQ(w->lvDocs->SelectedItem()->Key, "c.txt");
    EXPECT_EQ(docs.SelectedNames(), std::vector<std::string>{"c.txt"});
    // So the next Delete takes it.
    messages.clear();
    {
        auto driver = answerAll();
        QTest::keyClick(w->lvDocs, Qt::Key_Delete);
    }
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_TRUE(messages[0].contains("c.txt")) << messages[0].toStdString();
    EXPECT_EQ(marks(), "");
}

}  // namespace

namespace {

// Getting a document out: a copy saved where the person says (one, or
// several into a folder), not marked read; "Open with…" offers the
// applications for the type and opens with the one chosen.
TEST_F(DocsActionsTest, ACopySavedAndOpenedWithAnotherApplication) {
    parvane::test::XdgSandbox::Get().Reset(false);
    TempDir out;
    auto w = Start();
    w->tmrRefresh->stop();
    DocsActions& docs = w->Docs();
    const std::string strBefore = ReadFile(server.Root() / "boxes/alice.box");

    // One: the save dialog, its name typed.
    OpenMenuAt(*w, *w->lvDocs, IconOf(*w, "welcome.txt"));
    EXPECT_TRUE(docs.mnuSaveCopy->isEnabled());
    EXPECT_TRUE(docs.mnuOpenWith->isEnabled());
    docs.mnuDocs->hide();
    QString strCaption;
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            strCaption = pModal->windowTitle();
            auto* pDialog = qobject_cast<QFileDialog*>(pModal);
            ASSERT_NE(pDialog, nullptr);
            pDialog->setDirectory(QString::fromStdString(out.Str()));
            // The name set and the dialog accepted as its button does: keys
            // typed into the name would reach the completer's popup, which
            // takes the Return on a busy machine.
            auto* pEdit = pDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(pEdit, nullptr);
            pEdit->setText(QStringLiteral("kept.txt"));
            static_cast<QDialog*>(pDialog)->accept();
        });
        docs.mnuSaveCopy->trigger();
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_EQ(strCaption, "Save a Copy of \u201cwelcome.txt\u201d");
    EXPECT_EQ(ReadFile(out.Path() / "kept.txt"), ReadFile(server.Root() / "documents/welcome.txt"));
    // Saving is not reading.
    EXPECT_EQ(ReadFile(server.Root() / "boxes/alice.box"), strBefore);

    // Several: into a folder, one summary for the one already there.
    WriteFile(out.Path() / "welcome.txt", "mine");
    w->lvDocs->selectAll();
    ASSERT_EQ(docs.SelectedNames().size(), 2u);
    QStringList messages;
    {
        guitest::ModalDriver driver(
            [&](QWidget* pModal) {
                if (auto* pDialog = qobject_cast<QFileDialog*>(pModal)) {
                    // The folder shown, taken by its button.
                    pDialog->setDirectory(QString::fromStdString(out.Str()));
                    auto* pButtons =
                        pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                    ASSERT_NE(pButtons, nullptr);
                    pButtons->button(QDialogButtonBox::Open)->click();
                } else if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
                    messages << pBox->text();
                    pBox->accept();
                }
            },
            5000, true);
        docs.mnuSaveCopy->trigger();
    }
    EXPECT_EQ(ReadFile(out.Path() / "minutes.2024-05.txt"),
              ReadFile(server.Root() / "documents/minutes.2024-05.txt"));
    EXPECT_EQ(ReadFile(out.Path() / "welcome.txt"), "mine");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("welcome.txt")) << messages[0].toStdString();

    // Open with: both applications for text, the default first; the other
    // one chosen by the keyboard opens it, and it is marked read.
    ASSERT_TRUE(guitest::Activate(w.get()));
    w->lvDocs->clearSelection();
    OpenMenuAt(*w, *w->lvDocs, IconOf(*w, "welcome.txt"));
    docs.mnuDocs->hide();
    QStringList apps;
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<frmOpenWith*>(pModal);
            ASSERT_NE(pDialog, nullptr)
                << (qobject_cast<QMessageBox*>(pModal)
                        ? qobject_cast<QMessageBox*>(pModal)->text().toStdString()
                        : std::string());
            for (int i = 0; i < pDialog->lstApps->count(); ++i)
                apps << pDialog->lstApps->item(i)->text();
            QTest::keyClick(pDialog->lstApps, Qt::Key_Down);
            QTest::keyClick(pDialog->lstApps, Qt::Key_Return);
        });
        docs.mnuOpenWith->trigger();
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_EQ(apps, (QStringList{"Test viewer", "Other test viewer"}));
    ASSERT_TRUE(guitest::WaitFor(
        [&] { return parvane::test::XdgSandbox::Get().Launches().size() == 1; }, 10000));
    EXPECT_EQ(parvane::test::XdgSandbox::Get().Apps(), std::vector<std::string>{"second"});
    EXPECT_NE(ReadFile(server.Root() / "boxes/alice.box").find("new=\"no\">welcome.txt"),
              std::string::npos);
    // The next plain opening uses the default again.
    w->inbox().DocsDblClick(w->inbox().lvDocs().Item(std::string("minutes.2024-05.txt")));
    EXPECT_EQ(parvane::test::XdgSandbox::Get().Apps(),
              (std::vector<std::string>{"second", "first"}));

    // Escape in the chooser opens nothing.
    {
        guitest::ModalDriver driver(
            [](QWidget* pModal) { QTest::keyClick(pModal, Qt::Key_Escape); });
        docs.mnuOpenWith->trigger();
        EXPECT_TRUE(driver.Ran());
    }
    EXPECT_EQ(parvane::test::XdgSandbox::Get().Launches().size(), 2u);
}

}  // namespace

namespace {

// The documents' menu as a person opens it by the keyboard, "Move to" open.
TEST_F(DocsActionsTest, TheMenuAsAPicture) {
    auto w = Start();
    w->tmrRefresh->stop();
    w->resize(520, 460);
    ASSERT_TRUE(AllRead(*w));
    ASSERT_TRUE(guitest::Activate(w.get()));
    DocsActions& docs = w->Docs();
    w->lvDocs->setFocus();
    w->lvDocs->setCurrentIndex(IconOf(*w, "welcome.txt"));
    QTest::keyClick(w->lvDocs, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuDocs->isVisible(); }));
    QTest::keyClick(docs.mnuDocs, Qt::Key_M);
    ASSERT_TRUE(guitest::WaitFor([&] { return docs.mnuMoveTo->isVisible(); }));
    const QRect rcShown =
        w->frameGeometry().united(docs.mnuDocs->geometry()).united(docs.mnuMoveTo->geometry());
    const QPoint ptMenu = docs.mnuDocs->geometry().topLeft() - rcShown.topLeft();
    // The access key went to "Move to", whose submenu offers the boxes.
    ASSERT_NE(docs.mnuDocs->activeAction(), nullptr);
    EXPECT_EQ(docs.mnuDocs->activeAction()->menu(), docs.mnuMoveTo);
    QStringList boxes;
    for (const QAction* pAction : docs.mnuMoveTo->actions()) boxes << pAction->text();
    EXPECT_TRUE(boxes.join('|').contains(QStringLiteral("bob"))) << boxes.join('|').toStdString();
    // The picture for the documentation, taken on a display of its own
    // (scripts/screenshots-views): in the suite, other tests' windows share
    // the display and may lie over the menu.
    const QByteArray folder = qgetenv("PARVANE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        const QImage menu = docs.mnuDocs->grab().toImage();
        const QImage menuPart =
            menu.copy(QRect(QPoint(10, 10), QSize(20, 20))).convertToFormat(QImage::Format_RGB32);
        // The screen's pixels, once the display server has drawn the menu
        // (a busy machine paints it later than it maps it).
        QImage shot;
        auto shotPart = [&] {
            return shot.copy(QRect(ptMenu + QPoint(10, 10), QSize(20, 20)))
                .convertToFormat(QImage::Format_RGB32);
        };
        guitest::WaitFor(
            [&] {
                shot =
                    w->screen()
                        ->grabWindow(0, rcShown.x(), rcShown.y(), rcShown.width(), rcShown.height())
                        .toImage();
                return !shot.isNull() && shotPart() == menuPart;
            },
            20000);
        ASSERT_FALSE(shot.isNull());
        // The menu is in the picture: its own pixels where it lies.
        EXPECT_EQ(shotPart(), menuPart);
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(folder) + "/context-menu.png"));
    }
    QTest::keyClick(docs.mnuMoveTo, Qt::Key_Escape);
    QTest::keyClick(docs.mnuDocs, Qt::Key_Escape);
}

}  // namespace
