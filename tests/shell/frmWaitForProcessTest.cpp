// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <cstdlib>
#include <filesystem>
#include <vector>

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

// The dialog's ticks that came once the process had ended (a zombie): the
// dialog goes on the tick after its watch saw the end, so at most two
// (the watch and a tick may be handled in either order), however slowly a
// busy machine runs them.
struct TicksAfterEnd {
    TicksAfterEnd(frmWaitForProcess& dlg, pid_t pid) {
        QObject::connect(&dlg.tmrWait, &QTimer::timeout, &dlg, [this, pid] {
            if (ProcessState(pid) == 'Z') ++iTicks;
        });
    }
    int iTicks = 0;
};

}  // namespace

TEST(frmWaitForProcess, IsLaidOutAsDesigned) {
    frmWaitForProcess dlg;
    EXPECT_EQ(dlg.size(), QSize(288, 144));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_TRUE(dlg.isModal());
    EXPECT_TRUE(dlg.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowTitleHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dlg.Frame1->geometry(), QRect(12, 4, 263, 125));
    EXPECT_EQ(dlg.lbl->parentWidget(), dlg.Frame1);
    EXPECT_EQ(dlg.lbl->text().toStdString(),
              "When you are done using the external tool, click the Done button below to close "
              "this window.");
    EXPECT_EQ(dlg.lbl->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(dlg.lbl->wordWrap());
    EXPECT_EQ(dlg.lbl->x(), 16);
    EXPECT_EQ(dlg.lbl->width(), 241);
    EXPECT_EQ(dlg.btnDone->parentWidget(), dlg.Frame1);
    EXPECT_EQ(dlg.btnDone->geometry(), QRect(96, 72, 81, 33));
    EXPECT_EQ(dlg.btnDone->text().toStdString(), "&Done");
    EXPECT_EQ(dlg.tmrWait.interval(), 250);
    EXPECT_FALSE(dlg.tmrWait.isActive());
    dlg.StartWait(0);
    EXPECT_TRUE(dlg.tmrWait.isActive());
}

namespace {

// Rows of a picture that hold ink: pixels clearly darker than its background
// (the top-left pixel).
std::vector<int> InkRows(const QImage& image) {
    const int iBackground = qGray(image.pixel(0, 0));
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (iBackground - qGray(image.pixel(x, y)) > 80) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// What the scaled runs check on the dialog as drawn: every line of the text
// whole inside its label, the label clear of the button, both inside the
// frame, the dialog at its design size unless the text needs more height.
void CheckTextShowsWhole(frmWaitForProcess& dlg, const std::string& strPicture) {
    dlg.StartWait(0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect rcLabel = dlg.lbl->geometry();
    EXPECT_GE(rcLabel.height(), dlg.lbl->heightForWidth(rcLabel.width()));
    const QRect rcNeeded = dlg.lbl->fontMetrics().boundingRect(
        QRect(0, 0, rcLabel.width(), 10000), Qt::AlignCenter | Qt::TextWordWrap, dlg.lbl->text());
    EXPECT_LE(rcNeeded.height(), rcLabel.height());
    EXPECT_LE(rcLabel.bottom(), dlg.btnDone->geometry().top());
    EXPECT_TRUE(QRect(QPoint(), dlg.Frame1->size()).contains(rcLabel));
    EXPECT_TRUE(QRect(QPoint(), dlg.Frame1->size()).contains(dlg.btnDone->geometry()));
    EXPECT_TRUE(QRect(QPoint(), dlg.size()).contains(dlg.Frame1->geometry()));
    EXPECT_EQ(dlg.width(), 288);
    if (dlg.lbl->heightForWidth(241) <= 48) {
        EXPECT_EQ(dlg.height(), 144);
    }

    // As drawn: ink in the label, none on its first or last row (a line cut
    // by the label's edge leaves some there).
    const QImage label = dlg.lbl->grab().toImage();
    const std::vector<int> rows = InkRows(label);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front(), 0);
    EXPECT_LT(rows.back(), label.height() - 1);
    const QImage shot = dlg.grab().toImage();
    if (!strPicture.empty()) {
        const auto artifacts =
            std::filesystem::path(PARVANE_BIN_DIR).parent_path() / "test-artifacts";
        std::filesystem::create_directories(artifacts);
        shot.save(QString::fromStdString((artifacts / strPicture).string()));
    }
    dlg.hide();
}

// The document waited for is named above the text: plainly, whole and
// wrapped, with the design's text, button and width kept below it.
TEST(frmWaitForProcess, NamesTheDocumentItWaitsFor) {
    for (const QString& strName :
         {QStringLiteral("Budget &Plan <b>2027</b>.odt"), QString(200, QLatin1Char('n'))}) {
        SCOPED_TRACE(strName.left(20).toStdString());
        frmWaitForProcess dlg;
        dlg.SetDocument(strName);
        ASSERT_NE(dlg.lblDocument, nullptr);
        EXPECT_EQ(dlg.lblDocument->textFormat(), Qt::PlainText);
        EXPECT_TRUE(dlg.lblDocument->text().remove(QChar(0x200B)).contains(strName));
        EXPECT_EQ(dlg.width(), 288);
        EXPECT_LE(dlg.lblDocument->geometry().bottom(), dlg.lbl->geometry().top());
        EXPECT_LE(dlg.lbl->geometry().bottom(), dlg.btnDone->geometry().top());
        EXPECT_GE(dlg.lblDocument->height(), dlg.lblDocument->heightForWidth(241));
        EXPECT_TRUE(dlg.lbl->text().startsWith("When you are done using the external tool"));
        EXPECT_LE(dlg.Frame1->geometry().bottom(), dlg.height());
    }
}

}  // namespace

// Run by WholeTextShowsAtEveryScale in a program of its own, since the scale
// is fixed when the application starts.
TEST(frmWaitForProcessAtScale, TextShowsWhole) {
    const char* pszScale = std::getenv("PARVANE_WAIT_DIALOG_SCALE");
    if (pszScale == nullptr) GTEST_SKIP() << "run by frmWaitForProcess.WholeTextShowsAtEveryScale";
    frmWaitForProcess dlg;
    CheckTextShowsWhole(dlg, std::string("wait-dialog-") + pszScale + ".png");
}

TEST(frmWaitForProcess, WholeTextShowsAtEveryScale) {
    for (const char* pszScale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(pszScale);
        const std::string strCommand =
            std::string("QT_SCALE_FACTOR=") + pszScale + " PARVANE_WAIT_DIALOG_SCALE=" + pszScale +
            " /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=frmWaitForProcessAtScale.TextShowsWhole "
            "--gtest_brief=1 2>&1";
        std::string strOutput;
        FILE* pPipe = popen(strCommand.c_str(), "r");
        ASSERT_NE(pPipe, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pPipe)) > 0;)
            strOutput.append(buffer, n);
        const int iStatus = pclose(pPipe);
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << strOutput;
        EXPECT_EQ(strOutput.find("SKIPPED"), std::string::npos) << strOutput;
    }
    // And with a larger font than the platform's, in this program.
    frmWaitForProcess dlg;
    QFont font = dlg.font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    dlg.setFont(font);
    CheckTextShowsWhole(dlg, "");
    EXPECT_GT(dlg.height(), 144);  // three lines of this font need more room
}

TEST(frmWaitForProcess, EventLoopRunsWhileTheDialogWaits) {
    const pid_t pid = SpawnSleep("60");  // outlives the dialog on any machine; killed below
    ASSERT_GT(pid, 0);
    frmWaitForProcess dlg;
    dlg.StartWait(pid);
    // A fast timer notes each gap between its turns while the dialog is up.
    QElapsedTimer sinceLast;
    qint64 iLongGaps = 0, iTurns = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        if (sinceLast.isValid() && sinceLast.elapsed() >= 55) ++iLongGaps;
        sinceLast.restart();
        ++iTurns;
    });
    beat.start();
    QTimer::singleShot(3000, &dlg, [&] { dlg.btnDone->click(); });
    RunModal(dlg);
    // A blocking wait of 62 ms at every 250 ms tick made one such gap per
    // tick, twelve in these 3 s; a busy machine's scheduling makes a few.
    EXPECT_LE(iLongGaps, 4);
    EXPECT_GT(iTurns, 100);
    EXPECT_FALSE(dlg.ProcessEnded());
    kill(pid, SIGTERM);
    // The end is seen by the watch, and the dialog is left to its caller's
    // reaping: the process stays a zombie until then.
    frmWaitForProcess dlg2;
    dlg2.StartWait(pid);
    const TicksAfterEnd ticks(dlg2, pid);
    RunModal(dlg2, 60000);
    EXPECT_LE(ticks.iTicks, 2);
    EXPECT_TRUE(dlg2.ProcessEnded());
    EXPECT_EQ(ProcessState(pid), 'Z');
    Reap(pid);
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
    bool fGoneAtClick = false;
    QTimer::singleShot(700, &dlg, [&] {
        fVisibleAfterTicks = dlg.isVisible();
        QTest::mouseClick(dlg.btnDone, Qt::LeftButton);
        fGoneAtClick = !dlg.isVisible();
    });
    const qint64 iMs = RunModal(dlg, 60000);
    EXPECT_TRUE(fVisibleAfterTicks);
    EXPECT_GE(iMs, 690);
    EXPECT_TRUE(fGoneAtClick) << "Done did not close the dialog at once";
    EXPECT_FALSE(dlg.isVisible());
}

TEST(frmWaitForProcess, ClosesWithinATickWhenTheProcessEnds) {
    QElapsedTimer sinceSpawn;
    sinceSpawn.start();
    const pid_t pid = SpawnSleep("0.3");
    ASSERT_GT(pid, 0);
    frmWaitForProcess dlg;
    dlg.StartWait(pid);
    const TicksAfterEnd ticks(dlg, pid);
    RunModal(dlg, 60000);
    // The process ends 300 ms after it was spawned: the dialog never
    // closes before that (however long the set-up before it took), and the
    // end is seen within a tick.
    EXPECT_GE(sinceSpawn.elapsed(), 300);
    EXPECT_LE(ticks.iTicks, 2);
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
    bool fGoneAtClick = false;
    QTimer::singleShot(300, &dlg, [&] {
        dlg.btnDone->click();
        fGoneAtClick = !dlg.isVisible();
    });
    RunModal(dlg, 60000);
    EXPECT_TRUE(fGoneAtClick) << "Done did not close the dialog at once";
    const char chState = ProcessState(pid);
    EXPECT_TRUE(chState != 0 && chState != 'Z') << chState;
    kill(pid, SIGTERM);
    Reap(pid);
}
