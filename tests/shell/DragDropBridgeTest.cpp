// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "DevServer.h"
#include "DragDropBridge.h"
#include "DropQueue.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "TempDir.h"
#include "frmDescription.h"
#include "frmMain.h"

namespace {

using parvane::test::DevServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

struct UrlCase {
    const char* pszName;
    QList<QUrl> urls;
    bool fHasFiles;
    std::vector<std::string> files;
};

class DragDataFromUrls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(DragDataFromUrls, KeepsLocalFilesInOrder) {
    const UrlCase& c = GetParam();
    QMimeData data;
    if (!c.urls.isEmpty()) data.setUrls(c.urls);
    const parvane::DragData drag = DragDataFrom(&data);
    EXPECT_EQ(drag.fHasFiles, c.fHasFiles);
    EXPECT_EQ(drag.files, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Bridge, DragDataFromUrls,
    ::testing::Values(
        UrlCase{"NoUrls", {}, false, {}},
        UrlCase{"LocalFilesInListOrder",
                {QUrl::fromLocalFile("/tmp/b.txt"), QUrl::fromLocalFile("/tmp/a b.doc")},
                true,
                {"/tmp/b.txt", "/tmp/a b.doc"}},
        UrlCase{"RemoteOnly", {QUrl("https://example.org/x.pdf")}, false, {}},
        // Whatever cannot be sent refuses the whole drag while it hovers.
        UrlCase{"RemoteRefusesTheDrag",
                {QUrl("https://example.org/x.pdf"), QUrl::fromLocalFile("/home/u/plan.doc")},
                false,
                {}},
        UrlCase{"FolderRefusesTheDrag",
                {QUrl::fromLocalFile("/home/u/plan.doc"), QUrl::fromLocalFile("/tmp")},
                false,
                {}},
        UrlCase{"FolderOnly", {QUrl::fromLocalFile("/tmp/")}, false, {}}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.pszName); });

TEST(DragDropBridge, TextAndOwnDocumentsAreNoFiles) {
    QMimeData text;
    text.setText("/tmp/a.txt");
    EXPECT_FALSE(DragDataFrom(&text).fHasFiles);
    std::unique_ptr<QMimeData> own(DocumentMimeData("plan.doc"));
    EXPECT_FALSE(DragDataFrom(own.get()).fHasFiles);
    EXPECT_EQ(own->data(kDocumentMimeType), QByteArray("plan.doc"));
    EXPECT_FALSE(DragDataFrom(nullptr).fHasFiles);
}

TEST(DragDropBridge, EffectsBecomeActions) {
    EXPECT_EQ(ToDropAction(parvane::DROPEFFECT_NONE), Qt::IgnoreAction);
    EXPECT_EQ(ToDropAction(parvane::DROPEFFECT_COPY), Qt::CopyAction);
    EXPECT_EQ(ToDropAction(parvane::DROPEFFECT_MOVE), Qt::MoveAction);
    EXPECT_EQ(ToDropActions(parvane::DROPEFFECT_NONE), Qt::DropActions());
    EXPECT_EQ(ToDropActions(parvane::DROPEFFECT_MOVE), Qt::DropActions(Qt::MoveAction));
    EXPECT_EQ(ToDropActions(parvane::DROPEFFECT_COPY | parvane::DROPEFFECT_MOVE),
              Qt::DropActions(Qt::CopyAction | Qt::MoveAction));
}

// Drags arriving from another program over the window's lists.
class ListDrops : public ::testing::Test {
protected:
    ListDrops() : server({.fFaults = true}) {
        std::filesystem::create_directories(server.Root() / "boxes");
        std::filesystem::create_directories(server.Root() / "documents");
        WriteFile(server.Root() / "boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname></box_list><documents/></box>");
        WriteFile(server.Root() / "boxes/bob.box", "<box><documents/></box>");
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        WriteFile(dir.Path() / "report.txt", "quarterly figures");
        files.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "report.txt").string()))});
        w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    // Sends a drag event to a list's viewport; returns the action it took,
    // IgnoreAction when refused.
    static Qt::DropAction Send(KeyedListView* pView, QEvent::Type type, const QPoint& pt,
                               const QMimeData* pData) {
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(pView->viewport(), &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent* pEvent = nullptr;
        QDragEnterEvent enter(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton,
                              Qt::NoModifier);
        QDragMoveEvent move(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton,
                            Qt::NoModifier);
        QDropEvent drop(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
        pEvent = type == QEvent::DragEnter  ? &enter
                 : type == QEvent::DragMove ? static_cast<QDropEvent*>(&move)
                                            : &drop;
        QApplication::sendEvent(pView->viewport(), pEvent);
        return pEvent->isAccepted() ? pEvent->dropAction() : Qt::IgnoreAction;
    }

    // Stored PUTs of a path, from the server's request log.
    std::size_t Puts(const std::string& strPath) {
        std::size_t n = 0;
        std::istringstream log(server.RequestLog());
        for (std::string strLine; std::getline(log, strLine);)
            if (strLine.rfind("PUT " + strPath + " 2", 0) == 0) ++n;
        return n;
    }

    // The requests served, one "METHOD PATH OUTCOME" a line.
    std::vector<std::string> Requests() {
        std::vector<std::string> lines;
        std::istringstream log(server.RequestLog());
        for (std::string strLine; std::getline(log, strLine);) lines.push_back(strLine);
        return lines;
    }
    // The position of the first request starting with strStart, or -1.
    int RequestAt(const std::string& strStart) {
        const auto lines = Requests();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(strStart, 0) == 0) return static_cast<int>(i);
        return -1;
    }
    QPoint BoxPoint(int iRow) {
        return w->lvBoxes->visualRect(w->lvBoxes->model()->index(iRow, 0)).center();
    }
    QStringList Docs() {
        QStringList names;
        for (int i = 0; i < w->lvDocs->model()->rowCount(); ++i)
            names << w->lvDocs->model()->index(i, 0).data().toString();
        return names;
    }

    DevServer server;
    TempDir dir;
    QMimeData files;
    std::unique_ptr<frmMain> w;
};

// Answers every prompt with Enter and keeps the message texts.
struct PromptAnswerer {
    QStringList messages;
    guitest::ModalDriver driver{
        [this](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) messages << pBox->text();
            QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal, Qt::Key_Return);
        },
        5000, true};
};

TEST_F(ListDrops, TheCoreDecidesWhatIsTaken) {
    ASSERT_EQ(w->lvBoxes->model()->rowCount(), 1);
    const QPoint ptBob = w->lvBoxes->visualRect(w->lvBoxes->model()->index(0, 0)).center();
    const QPoint ptEmpty(w->lvBoxes->viewport()->width() - 3, w->lvBoxes->viewport()->height() - 3);
    QMimeData text;
    text.setText("hello");

    // Qt delivers moves and the drop to the list that took the enter, so
    // every sequence starts with one, as a real drag does.
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptEmpty, &files), Qt::IgnoreAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, ptEmpty, &files), Qt::IgnoreAction);

    // Entering over no box, then moving onto one.
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptEmpty, &files), Qt::IgnoreAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, &text), Qt::IgnoreAction);
    Send(w->lvBoxes, QEvent::DragLeave, ptBob, &files);

    EXPECT_EQ(Send(w->lvDocs, QEvent::DragEnter, QPoint(5, 5), &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvDocs, QEvent::DragMove, QPoint(5, 5), &text), Qt::IgnoreAction);
    Send(w->lvDocs, QEvent::DragLeave, QPoint(5, 5), &files);
}

TEST_F(ListDrops, DropFromAnotherProgramSendsAfterTheDragEnds) {
    const QPoint ptBob = w->lvBoxes->visualRect(w->lvBoxes->model()->index(0, 0)).center();
    // Every prompt of the send is answered with OK.
    guitest::ModalDriver driver(
        [](QWidget* pModal) {
            QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal, Qt::Key_Return);
        },
        3000, true);

    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, ptBob, &files), Qt::CopyAction);
    // The other program has its answer before any prompt or transfer.
    EXPECT_EQ(driver.Runs(), 0);
    EXPECT_EQ(Puts("/documents/report.txt"), 0u);

    EXPECT_TRUE(guitest::WaitFor([&] { return Puts("/boxes/bob.box") > 0; }, 5000));
    EXPECT_EQ(Puts("/documents/report.txt"), 1u);
    EXPECT_EQ(parvane::test::ReadFile(server.Root() / "documents/report.txt"), "quarterly figures");
    EXPECT_NE(
        parvane::test::ReadFile(server.Root() / "boxes/bob.box").find(">report.txt</document>"),
        std::string::npos);
    EXPECT_FALSE(driver.TimedOut());
}

// A file dropped on the wrong box can be backed out of at its description:
// "Don't send" leaves nothing on the server, and the prompt comes before
// any upload.
TEST_F(ListDrops, DontSendAtTheDescriptionLeavesNothingOnTheServer) {
    const QPoint ptBob = BoxPoint(0);
    QString strTitle;
    int iPutsWhileAsked = -1;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pDialog = qobject_cast<frmDescription*>(pModal);
        ASSERT_NE(pDialog, nullptr);
        strTitle = pDialog->windowTitle();
        iPutsWhileAsked = 0;
        for (const std::string& strLine : Requests())
            if (strLine.rfind("PUT ", 0) == 0) ++iPutsWhileAsked;
        QTest::keyClicks(pDialog->txtDescription, "wrong box");
        QTest::mouseClick(pDialog->cmdDontSend, Qt::LeftButton);
    });
    server.ClearRequestLog();
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, ptBob, &files), Qt::CopyAction);
    ASSERT_TRUE(guitest::WaitFor([&] { return driver.Ran(); }, 5000));
    // The window is free again once the sending gave up.
    EXPECT_TRUE(guitest::WaitFor([&] { return !w->inbox().IsBusy(); }, 5000));
    EXPECT_EQ(strTitle, "File Description");
    EXPECT_EQ(iPutsWhileAsked, 0);
    for (const std::string& strLine : Requests())
        EXPECT_NE(strLine.rfind("PUT ", 0), 0u) << strLine;
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "documents/report.txt"));
    EXPECT_FALSE(std::filesystem::exists(server.Root() / "documents/report_txt.log"));
    EXPECT_EQ(parvane::test::ReadFile(server.Root() / "boxes/bob.box"), "<box><documents/></box>");
}

TEST_F(ListDrops, FoldersAndOtherThingsAreRefusedWhileHovering) {
    const QPoint ptBob = BoxPoint(0);
    std::filesystem::create_directories(dir.Path() / "Photos");
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "Photos").string()))});
    QMimeData mixed;
    mixed.setUrls(files.urls() + folder.urls());
    QMimeData remote;
    remote.setUrls({QUrl("https://example.org/report.pdf")});
    for (const QMimeData* pData : {&folder, &mixed, &remote}) {
        SCOPED_TRACE(pData->urls().constLast().toString().toStdString());
        EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptBob, pData), Qt::IgnoreAction);
        EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, pData), Qt::IgnoreAction);
        EXPECT_FALSE(w->lvBoxes->DropTargetIndex().isValid());
        EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, ptBob, pData), Qt::IgnoreAction);
        EXPECT_EQ(Send(w->lvDocs, QEvent::DragEnter, QPoint(5, 5), pData), Qt::IgnoreAction);
        EXPECT_FALSE(w->lvDocs->IsListDropTarget());
        EXPECT_EQ(Send(w->lvDocs, QEvent::Drop, QPoint(5, 5), pData), Qt::IgnoreAction);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Drops().Pending(), 0);
    EXPECT_EQ(RequestAt("PUT"), -1);
}

TEST_F(ListDrops, TheBoxADropWouldGoToIsHighlighted) {
    const QPoint ptBob = BoxPoint(0);
    const QPoint ptEmpty(w->lvBoxes->viewport()->width() - 3, w->lvBoxes->viewport()->height() - 3);
    const QImage plain = w->lvBoxes->viewport()->grab().toImage();

    Send(w->lvBoxes, QEvent::DragEnter, ptEmpty, &files);
    EXPECT_FALSE(w->lvBoxes->DropTargetIndex().isValid());
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(w->lvBoxes->DropTargetIndex(), w->lvBoxes->model()->index(0, 0));
    // Drawn so: bob's cell differs from how it looks without a drag.
    const QRect rcBob = w->lvBoxes->visualRect(w->lvBoxes->model()->index(0, 0));
    EXPECT_NE(w->lvBoxes->viewport()->grab(rcBob).toImage(), plain.copy(rcBob));
    EXPECT_FALSE(w->lvBoxes->IsListDropTarget());
    // Off the box, or with something it does not take: no highlight.
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptEmpty, &files), Qt::IgnoreAction);
    EXPECT_FALSE(w->lvBoxes->DropTargetIndex().isValid());
    Send(w->lvBoxes, QEvent::DragMove, ptBob, &files);
    QMimeData text;
    text.setText("hello");
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragMove, ptBob, &text), Qt::IgnoreAction);
    EXPECT_FALSE(w->lvBoxes->DropTargetIndex().isValid());
    Send(w->lvBoxes, QEvent::DragMove, ptBob, &files);
    Send(w->lvBoxes, QEvent::DragLeave, ptBob, &files);
    EXPECT_FALSE(w->lvBoxes->DropTargetIndex().isValid());
    EXPECT_EQ(w->lvBoxes->viewport()->grab(rcBob).toImage(), plain.copy(rcBob));

    // lvDocs takes a drop as a whole: the whole list is marked.
    EXPECT_EQ(Send(w->lvDocs, QEvent::DragEnter, QPoint(5, 5), &files), Qt::CopyAction);
    EXPECT_TRUE(w->lvDocs->IsListDropTarget());
    EXPECT_EQ(Send(w->lvDocs, QEvent::DragMove, QPoint(5, 5), &text), Qt::IgnoreAction);
    EXPECT_FALSE(w->lvDocs->IsListDropTarget());
    Send(w->lvDocs, QEvent::DragLeave, QPoint(5, 5), &files);
}

TEST_F(ListDrops, AnOwnSendIsListedAtOnceAndNotAnnounced) {
    w->tmrRefresh->stop();  // what shows, shows without a tick
    QSignalSpy notices(w.get(), &frmMain::NoticeShown);
    PromptAnswerer prompts;
    EXPECT_EQ(Send(w->lvDocs, QEvent::DragEnter, QPoint(5, 5), &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvDocs, QEvent::Drop, QPoint(5, 5), &files), Qt::CopyAction);
    ASSERT_TRUE(guitest::WaitFor([&] { return Docs() == QStringList{"report.txt"}; }, 5000))
        << Docs().join(",").toStdString();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_EQ(w->inbox().lvDocs().Item(std::string("report.txt"))->Icon, 2);
    EXPECT_EQ(w->Icon(), parvane::WindowIcon::FullFolder);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count(), 0);

    // Someone else's document is announced as ever.
    WriteFile(
        server.Root() / "boxes/alice.box",
        "<box><box_list><boxname>bob</boxname></box_list><documents>"
        "<document new=\"yes\">report.txt</document><document new=\"yes\">other.txt</document>"
        "</documents></box>");
    w->tmrRefresh_Timer();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), "New document: other.txt");
}

TEST_F(ListDrops, AMovedDocumentLeavesTheListAtOnceAndNothingIsChosen) {
    WriteFile(server.Root() / "documents/minutes.txt", "minutes");
    WriteFile(server.Root() / "documents/plan.doc", "plan");
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>bob</boxname></box_list><documents>"
              "<document new=\"no\">minutes.txt</document><document new=\"no\">plan.doc</document>"
              "</documents></box>");
    w->tmrRefresh_Timer();
    ASSERT_EQ(Docs(), (QStringList{"minutes.txt", "plan.doc"}));
    w->tmrRefresh->stop();
    PromptAnswerer prompts;

    w->lvDocs->setFocus();
    w->lvDocs->selectionModel()->setCurrentIndex(w->lvDocs->model()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect);
    // The drag as the list starts and ends it; the drop as Qt delivers it.
    ASSERT_EQ(w->lvDocs->onStartDrag(), Qt::DropActions(Qt::MoveAction));
    std::unique_ptr<QMimeData> doc(DocumentMimeData("minutes.txt"));
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, BoxPoint(0), doc.get()), Qt::MoveAction);
    EXPECT_EQ(w->lvBoxes->DropTargetIndex(), w->lvBoxes->model()->index(0, 0));
    EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, BoxPoint(0), doc.get()), Qt::MoveAction);
    w->lvDocs->onCompleteDrag();

    ASSERT_TRUE(guitest::WaitFor([&] { return Docs() == QStringList{"plan.doc"}; }, 5000))
        << Docs().join(",").toStdString();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_NE(
        parvane::test::ReadFile(server.Root() / "boxes/bob.box").find(">minutes.txt</document>"),
        std::string::npos);
    // The neighbour did not become the chosen one.
    EXPECT_EQ(w->lvDocs->SelectedItem(), nullptr);
    EXPECT_TRUE(w->lvDocs->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(ListDrops, ADropThatLandsInARefreshRunsWhenTheRefreshIsDone) {
    w->tmrRefresh->stop();
    PromptAnswerer prompts;
    // The drag came over bob before the refresh began.
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, BoxPoint(0), &files), Qt::CopyAction);
    server.ClearRequestLog();
    server.InjectFault("delay 600 method=GET prefix=/boxes/alice.box");
    // alice's box changed, so the refresh reads it whole.
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>bob</boxname><boxname>carol</boxname></box_list><documents/"
              "></box>");
    Qt::DropAction dropped = Qt::IgnoreAction, moved = Qt::IgnoreAction;
    bool fBusyAtDrop = false;
    QTimer::singleShot(150, w.get(), [&] {
        fBusyAtDrop = w->inbox().IsBusy();
        moved = Send(w->lvBoxes, QEvent::DragMove, BoxPoint(0), &files);
        dropped = Send(w->lvBoxes, QEvent::Drop, BoxPoint(0), &files);
    });
    w->tmrRefresh_Timer();
    server.ClearFaults();
    EXPECT_TRUE(fBusyAtDrop);
    EXPECT_EQ(moved, Qt::CopyAction);
    EXPECT_EQ(dropped, Qt::CopyAction);

    ASSERT_TRUE(guitest::WaitFor([&] { return Puts("/boxes/bob.box") > 0; }, 8000));
    EXPECT_EQ(Puts("/documents/report.txt"), 1u);
    EXPECT_NE(
        parvane::test::ReadFile(server.Root() / "boxes/bob.box").find(">report.txt</document>"),
        std::string::npos);
    // After the refresh had its answer, never inside it.
    const int iRefresh = RequestAt("GET /boxes/alice.box 200");
    ASSERT_GE(iRefresh, 0);
    EXPECT_LT(iRefresh, RequestAt("HEAD /documents/report.txt") >= 0
                            ? RequestAt("HEAD /documents/report.txt")
                            : RequestAt("PUT /documents/report.txt"));
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join("|").toStdString();
    EXPECT_EQ(w->Drops().Pending(), 0);
}

TEST_F(ListDrops, ALateDropWhoseBoxWentIsRefusedWithAMessage) {
    w->tmrRefresh->stop();
    PromptAnswerer prompts;
    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, BoxPoint(0), &files), Qt::CopyAction);
    server.InjectFault("delay 600 method=GET prefix=/boxes/alice.box");
    // The refresh under way takes bob out of the box list.
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>carol</boxname></box_list><documents/></box>");
    Qt::DropAction dropped = Qt::IgnoreAction;
    QTimer::singleShot(150, w.get(),
                       [&] { dropped = Send(w->lvBoxes, QEvent::Drop, BoxPoint(0), &files); });
    w->tmrRefresh_Timer();
    server.ClearFaults();
    EXPECT_EQ(dropped, Qt::CopyAction);
    ASSERT_TRUE(guitest::WaitFor([&] { return !prompts.messages.isEmpty(); }, 5000));
    EXPECT_EQ(prompts.messages[0].toStdString(),
              "Nothing was given to the box 'bob': it is no longer in your box list.");
    EXPECT_EQ(Puts("/documents/report.txt"), 0u);
    EXPECT_EQ(w->Drops().Pending(), 0);
}

TEST_F(ListDrops, AFileThatBecameAFolderIsCalledAFolder) {
    w->tmrRefresh->stop();
    PromptAnswerer prompts;
    const std::string strPath = (dir.Path() / "report.txt").string();
    EXPECT_EQ(Send(w->lvDocs, QEvent::DragEnter, QPoint(5, 5), &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvDocs, QEvent::Drop, QPoint(5, 5), &files), Qt::CopyAction);
    // Between the drop and its turn the file is replaced by a folder.
    std::filesystem::remove(strPath);
    std::filesystem::create_directories(strPath);
    ASSERT_TRUE(guitest::WaitFor([&] { return !prompts.messages.isEmpty(); }, 5000));
    EXPECT_EQ(prompts.messages[0].toStdString(),
              "'" + strPath + "' is a folder: only files can be sent.");
}

}  // namespace
