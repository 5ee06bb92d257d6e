#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "XdgSandbox.h"
#include "frmWaitForProcess.h"

extern char** environ;

namespace {

using parvane::test::ProcessState;

pid_t SpawnSleep(const char* pszSeconds) {
    pid_t pid = 0;
    char szSleep[] = "sleep";
    std::string strSeconds = pszSeconds;
    char* argv[] = {szSleep, strSeconds.data(), nullptr};
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 0;
    return pid;
}

void Reap(pid_t pid) {
    if (pid > 0) waitpid(pid, nullptr, 0);
}

// Runs the dialog modally; a guard ends it after iLimitMs should nothing else.
// Returns how long exec took.
qint64 RunModal(frmWaitForProcess& dlg, int iLimitMs = 5000) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dlg, &QDialog::hide);
    guard.start(iLimitMs);
    QElapsedTimer elapsed;
    elapsed.start();
    dlg.exec();
    return elapsed.elapsed();
}

}  // namespace

TEST(frmWaitForProcess, PollTimeoutIsAQuarterRoundedHalfToEven) {
    struct Case {
        int iInterval;
        int iTimeout;
    };
    const Case cases[] = {{250, 62}, {251, 63}, {249, 62}, {10, 2},     {14, 4},
                          {6, 2},    {2, 0},    {3, 1},    {1000, 250}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(PollTimeoutFor(c.iInterval), c.iTimeout) << c.iInterval;
}

TEST(frmWaitForProcess, IsLaidOutAsDesigned) {
    frmWaitForProcess dlg;
    EXPECT_EQ(dlg.size(), QSize(288, 144));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_TRUE(dlg.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dlg.Frame1->geometry(), QRect(12, 4, 263, 125));
    EXPECT_EQ(dlg.lbl->parentWidget(), dlg.Frame1);
    EXPECT_EQ(dlg.lbl->geometry(), QRect(16, 24, 241, 33));
    EXPECT_EQ(dlg.lbl->text().toStdString(),
              "When you are done using the external tool, click the Done button below to close "
              "this window.");
    EXPECT_EQ(dlg.lbl->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(dlg.lbl->wordWrap());
    EXPECT_EQ(dlg.btnDone->parentWidget(), dlg.Frame1);
    EXPECT_EQ(dlg.btnDone->geometry(), QRect(96, 72, 81, 33));
    EXPECT_EQ(dlg.btnDone->text().toStdString(), "&Done");
    EXPECT_EQ(dlg.tmrWait.interval(), 250);
    EXPECT_FALSE(dlg.tmrWait.isActive());
    dlg.StartWait(0);
    EXPECT_TRUE(dlg.tmrWait.isActive());
}

TEST(frmWaitForProcess, IsCentredOnItsOwner) {
    QWidget owner;
    owner.setGeometry(100, 80, 700, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    frmWaitForProcess dlg(&owner);
    dlg.StartWait(0);
    QPoint ptCentre;
    QTimer::singleShot(100, &dlg, [&] {
        ptCentre = dlg.geometry().center();
        dlg.btnDone->click();
    });
    RunModal(dlg);
    EXPECT_LE((ptCentre - owner.frameGeometry().center()).manhattanLength(), 4);
}

TEST(frmWaitForProcess, NullProcessEndsOnlyWithDone) {
    frmWaitForProcess dlg;
    dlg.StartWait(0);
    bool fVisibleAfterTicks = false;
    QTimer::singleShot(700, &dlg, [&] {
        fVisibleAfterTicks = dlg.isVisible();
        QTest::mouseClick(dlg.btnDone, Qt::LeftButton);
    });
    const qint64 iMs = RunModal(dlg);
    EXPECT_TRUE(fVisibleAfterTicks);
    EXPECT_GE(iMs, 690);
    EXPECT_LT(iMs, 2000);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(frmWaitForProcess, ClosesWithinATickWhenTheProcessEnds) {
    const pid_t pid = SpawnSleep("0.3");
    ASSERT_GT(pid, 0);
    frmWaitForProcess dlg;
    dlg.StartWait(pid);
    const qint64 iMs = RunModal(dlg);
    // Ends 300 ms after it was spawned (a little before the dialog ran);
    // no tick comes before 250 ms, and the one polling then or the next
    // sees the end.
    EXPECT_GE(iMs, 240);
    EXPECT_LT(iMs, 300 + 250 + 62 + 200);
    EXPECT_FALSE(dlg.tmrWait.isActive());
    // The dialog only watched: the process is still there to be reaped.
    EXPECT_EQ(ProcessState(pid), 'Z');
    Reap(pid);
}

TEST(frmWaitForProcess, DoneClosesAtOnceWhileTheProcessRuns) {
    const pid_t pid = SpawnSleep("5");
    ASSERT_GT(pid, 0);
    frmWaitForProcess dlg;
    dlg.StartWait(pid);
    QElapsedTimer sinceClick;
    QTimer::singleShot(300, &dlg, [&] {
        sinceClick.start();
        dlg.btnDone->click();
    });
    RunModal(dlg);
    EXPECT_LT(sinceClick.elapsed(), 100);
    const char chState = ProcessState(pid);
    EXPECT_TRUE(chState != 0 && chState != 'Z') << chState;
    kill(pid, SIGTERM);
    Reap(pid);
}

TEST(frmWaitForProcess, WaitForProcessEndBlocksAtMostTheTimeout) {
    EXPECT_EQ(WaitForProcessEnd(0, 62), ProcessWait::Failed);
    EXPECT_EQ(WaitForProcessEnd(-1, 62), ProcessWait::Failed);

    const pid_t pid = SpawnSleep("5");
    ASSERT_GT(pid, 0);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(WaitForProcessEnd(pid, 62), ProcessWait::TimedOut);
    EXPECT_GE(elapsed.elapsed(), 60);
    EXPECT_LT(elapsed.elapsed(), 200);
    kill(pid, SIGTERM);
    elapsed.restart();
    EXPECT_EQ(WaitForProcessEnd(pid, 1000), ProcessWait::Ended);
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_EQ(ProcessState(pid), 'Z');
    Reap(pid);
    // Reaped: nothing left to wait on.
    EXPECT_EQ(WaitForProcessEnd(pid, 62), ProcessWait::Failed);
}
