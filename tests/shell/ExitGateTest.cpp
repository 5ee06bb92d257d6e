// SPDX-License-Identifier: GPL-3.0-or-later
// Exit while the inbox works: three files dropped on the own list, Exit
// chosen during the first upload. The program runs in its own event loop,
// as it does for real (exec, and a quit queued when the window unloads), so
// a quit let through inside the upload would close every later question at
// once and send the rest with empty descriptions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DevServer.h"
#include "ExitGate.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "TempDir.h"
#include "TrayIcon.h"
#include "frmDescription.h"
#include "frmMain.h"
#include "net/inetUtils.h"

namespace {

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

const char* const kFiles[] = {"first.txt", "second.txt", "third.txt"};

std::string DescriptionFor(const std::string& strName) { return "about " + strName; }

class ExitDuringWork : public ::testing::TestWithParam<const char*> {
protected:
    ExitDuringWork() : server({.fFaults = true}) {
        fs::create_directories(server.Root() / "boxes");
        fs::create_directories(server.Root() / "documents");
        WriteFile(server.Root() / "boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname></box_list><documents/></box>");
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
        QList<QUrl> urls;
        for (const char* szName : kFiles) {
            WriteFile(dir.Path() / szName, std::string("the text of ") + szName);
            urls << QUrl::fromLocalFile(QString::fromStdString((dir.Path() / szName).string()));
        }
        files.setUrls(urls);
        w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->tmrRefresh->stop();
    }

    void DropOnOwnList() {
        const QPoint pt(5, 5);
        QDragEnterEvent enter(pt, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->lvDocs->viewport(), &enter);
        QDropEvent drop(pt, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->lvDocs->viewport(), &drop);
        ASSERT_TRUE(drop.isAccepted());
    }

    // The documents PUT and answered as stored, from the server's log.
    int StoredDocuments() {
        int n = 0;
        std::istringstream log(server.RequestLog());
        for (std::string strLine; std::getline(log, strLine);)
            for (const char* szName : kFiles)
                if (strLine.rfind("PUT /documents/" + std::string(szName) + " 2", 0) == 0) ++n;
        return n;
    }

    DevServer server;
    TempDir dir;
    QMimeData files;
    std::unique_ptr<frmMain> w;
};

TEST_P(ExitDuringWork, WaitsForTheOperationAndAsksEveryQuestion) {
    const std::string strHow = GetParam();
    // Each upload waits on the server long enough to choose Exit during it.
    server.InjectFault("delay 700 method=PUT prefix=/documents/");

    // The user answers each description, with words of their own.
    std::vector<std::string> asked;
    guitest::ModalDriver answers(
        [&](QWidget* pModal) {
            auto* pDialog = qobject_cast<frmDescription*>(pModal);
            if (!pDialog) {
                asked.push_back("(unexpected) " + pModal->windowTitle().toStdString());
                QTest::keyClick(pModal, Qt::Key_Escape);
                return;
            }
            const std::string strFor = pDialog->lblFor->text().toStdString();
            std::string strName = "?";
            for (const char* szName : kFiles)
                if (strFor.find(szName) != std::string::npos) strName = szName;
            asked.push_back(strName);
            pDialog->txtDescription->setText(QString::fromStdString(DescriptionFor(strName)));
            pDialog->cmdOK->click();
        },
        60000, true);

    // Exit during the first upload: one question answered, the transfer waiting.
    bool fExitChosen = false, fWaitingAfter = false;
    int iStoredAtExit = -1, iStoredAtUnload = -1, iUnloads = 0;
    QString strTipAfter;
    QTimer chooser;
    chooser.setInterval(5);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (fExitChosen || asked.size() != 1 || !parvane::IsTransferBusy()) return;
        fExitChosen = true;
        iStoredAtExit = StoredDocuments();
        if (strHow == "tray menu")
            w->mnuTBExit->trigger();
        else if (strHow == "close")
            w->close();  // from code, as at the session's end
        else
            QCoreApplication::quit();  // as the session's end asks
        fWaitingAfter = w->Exit().IsWaiting();
        if (TrayIcon* pTray = w->TaskBarIcon(); pTray && pTray->Icon())
            strTipAfter = pTray->Icon()->toolTip();
    });
    chooser.start();
    QObject::connect(w.get(), &frmMain::Unloaded, [&] {
        ++iUnloads;
        iStoredAtUnload = StoredDocuments();
    });
    // As the program does: the window's unload ends the event loop.
    QObject::connect(w.get(), &frmMain::Unloaded, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QTimer::singleShot(0, w.get(), [&] { DropOnOwnList(); });
    const int iExit = QApplication::exec();
    chooser.stop();
    server.ClearFaults();

    EXPECT_EQ(iExit, 0);
    ASSERT_TRUE(fExitChosen) << "Exit was never chosen during an upload";
    EXPECT_EQ(iStoredAtExit, 0) << "Exit came after the first upload";
    EXPECT_TRUE(fWaitingAfter);
    EXPECT_TRUE(strTipAfter.startsWith(kExitWaitingTip)) << strTipAfter.toStdString();
    // Every question was asked and answered by the user, none by itself.
    EXPECT_EQ(asked, (std::vector<std::string>{"first.txt", "second.txt", "third.txt"}));
    EXPECT_FALSE(answers.TimedOut());
    // The program ended once, after the last one was stored.
    EXPECT_EQ(iUnloads, 1);
    EXPECT_EQ(iStoredAtUnload, 3);
    EXPECT_FALSE(w->isVisible());

    // Listed, each with the description the user gave it.
    const std::string strBox = ReadFile(server.Root() / "boxes/alice.box");
    for (const char* szName : kFiles) {
        EXPECT_NE(strBox.find(std::string(">") + szName + "</document>"), std::string::npos)
            << strBox;
        std::string strInfo = szName;
        for (char& ch : strInfo)
            if (ch == '.') ch = '_';
        const std::string strLog = ReadFile(server.Root() / "documents" / (strInfo + ".log"));
        EXPECT_NE(strLog.find("<description>" + DescriptionFor(szName) + "</description>"),
                  std::string::npos)
            << szName << ": " << strLog;
    }
}

// A question of the window's own (no work of the inbox) holds the exit
// back too, until the user has answered it.
TEST_F(ExitDuringWork, AQuestionOfTheWindowIsAnsweredFirst) {
    int iUnloads = 0;
    bool fWaiting = false;
    QObject::connect(w.get(), &frmMain::Unloaded, [&] { ++iUnloads; });
    QObject::connect(w.get(), &frmMain::Unloaded, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    guitest::ModalDriver answers(
        [&](QWidget* pModal) {
            w->mnuTBExit->trigger();
            fWaiting = w->Exit().IsWaiting() && iUnloads == 0;
            QTest::keyClick(pModal, Qt::Key_N, Qt::AltModifier);
        },
        60000);
    int iAnswer = -1, iUnloadsAtAnswer = -1;
    QTimer::singleShot(0, w.get(), [&] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Parvane"),
                        QStringLiteral("Remove it from your box?"),
                        QMessageBox::Yes | QMessageBox::No, w.get());
        iAnswer = box.exec();
        iUnloadsAtAnswer = iUnloads;
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(answers.Ran());
    EXPECT_TRUE(fWaiting);
    EXPECT_EQ(iAnswer, QMessageBox::No);  // the user's answer, not one by itself
    EXPECT_EQ(iUnloadsAtAnswer, 0);
    EXPECT_EQ(iUnloads, 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitDuringWork, ::testing::Values("tray menu", "quit", "close"),
                         [](const auto& info) {
                             const std::string str = info.param;
                             return str == "quit"    ? std::string("Quit")
                                    : str == "close" ? std::string("CloseFromCode")
                                                     : std::string("TrayMenu");
                         });

}  // namespace
