#include "DragDropBridge.h"

#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QInputDialog>
#include <QUrl>
#include <filesystem>
#include <sstream>

#include "GuiTest.h"
#include "KeyedListView.h"
#include "DevServer.h"
#include "TaskBarSupport.h"
#include "TempDir.h"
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
        UrlCase{"FolderRefusesTheDrag", {QUrl::fromLocalFile("/home/u/plan.doc"), QUrl::fromLocalFile("/tmp")}, false, {}},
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
                  "<config><server_root>" + server.BaseURL() + "</server_root><boxname>alice</boxname></config>");
        WriteFile(dir.Path() / "report.txt", "quarterly figures");
        files.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir.Path() / "report.txt").string()))});
        w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    ~ListDrops() override { RemoveTaskBarIcon(); }

    // Sends a drag event to a list's viewport; returns the action it took,
    // IgnoreAction when refused.
    static Qt::DropAction Send(KeyedListView* pView, QEvent::Type type, const QPoint& pt, const QMimeData* pData) {
        if (type == QEvent::DragLeave) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(pView->viewport(), &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent* pEvent = nullptr;
        QDragEnterEvent enter(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(pt, Qt::CopyAction | Qt::MoveAction, pData, Qt::LeftButton, Qt::NoModifier);
        pEvent = type == QEvent::DragEnter ? &enter : type == QEvent::DragMove ? static_cast<QDropEvent*>(&move) : &drop;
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

    DevServer server;
    TempDir dir;
    QMimeData files;
    std::unique_ptr<frmMain> w;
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
    guitest::ModalDriver driver([](QWidget* pModal) { QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal, Qt::Key_Return); },
                                3000, true);

    EXPECT_EQ(Send(w->lvBoxes, QEvent::DragEnter, ptBob, &files), Qt::CopyAction);
    EXPECT_EQ(Send(w->lvBoxes, QEvent::Drop, ptBob, &files), Qt::CopyAction);
    // The other program has its answer before any prompt or transfer.
    EXPECT_EQ(driver.Runs(), 0);
    EXPECT_EQ(Puts("/documents/report.txt"), 0u);

    EXPECT_TRUE(guitest::WaitFor([&] { return Puts("/boxes/bob.box") > 0; }, 5000));
    EXPECT_EQ(Puts("/documents/report.txt"), 1u);
    EXPECT_EQ(parvane::test::ReadFile(server.Root() / "documents/report.txt"), "quarterly figures");
    EXPECT_NE(parvane::test::ReadFile(server.Root() / "boxes/bob.box").find(">report.txt</document>"),
              std::string::npos);
    EXPECT_FALSE(driver.TimedOut());
}

}  // namespace
