// SPDX-License-Identifier: GPL-3.0-or-later
// A slow server (a second per request) never freezes the main window: a
// heartbeat timer on the real event loop keeps beating and the window keeps
// repainting while start-up, a refresh tick and a box update wait.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <mutex>

#include "GuiTest.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "frmMain.h"

namespace {

using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

constexpr int kServerDelayMs = 1000;
constexpr int kBeatMs = 10;
// A wait that blocked the event loop would stop the beat for the server's
// whole delay; half of it lies far beyond what a busy machine's scheduling
// (or a sanitizer build) adds to one gap.
constexpr qint64 kMaxGapMs = kServerDelayMs / 2;

// Beats every 10 ms on the GUI thread and records the longest gap between
// two beats, and how often the window was painted meanwhile.
class Heartbeat : public QObject {
public:
    explicit Heartbeat(QWidget* pWindow) : m_pWindow(pWindow) {
        m_timer.setInterval(kBeatMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
        pWindow->installEventFilter(this);
        m_since.start();
        m_timer.start();
    }
    qint64 LongestGapMs() const { return m_iLongest; }
    int Beats() const { return m_nBeats; }
    int Paints() const { return m_nPaints; }

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pObject == m_pWindow && pEvent->type() == QEvent::Paint) ++m_nPaints;
        return false;
    }

private:
    void Beat() {
        m_iLongest = std::max(m_iLongest, m_since.restart());
        ++m_nBeats;
        if (m_nBeats % 5 == 0) m_pWindow->update();  // asks for a repaint
    }
    QWidget* m_pWindow;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_iLongest = 0;
    int m_nBeats = 0;
    int m_nPaints = 0;
};

TEST(Responsiveness, SlowServerNeverBlocksTheEventLoop) {
    std::mutex mutex;
    std::string strBox =
        "<box><box_list><boxname>bob</boxname></box_list><documents>"
        "<document new=\"no\">minutes.txt</document><document "
        "new=\"yes\">plan.doc</document></documents></box>";
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        std::string strBytes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (request.strPath != "/boxes/alice.box") {
                strBytes = ScriptedServer::AnswerBytes("HTTP/1.1 404 Not Found");
            } else if (request.strMethod == "PUT") {
                strBox = request.strBody;
                strBytes = ScriptedServer::AnswerBytes("HTTP/1.1 204 No Content");
            } else {
                strBytes = ScriptedServer::AnswerBytes("HTTP/1.1 200 OK", strBox);
            }
        }
        ScriptedServer::Reply reply;
        reply.pieces.push_back({strBytes, kServerDelayMs});
        return reply;
    });
    TempDir dir;
    WriteFile(dir.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.URL("/") +
                  "</server_root><boxname>alice</boxname></config>");

    frmMain w(QString::fromStdString(dir.Str()));
    Heartbeat beat(&w);
    QElapsedTimer total;
    total.start();

    // Start-up reads the box file: a second's wait.
    w.Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.inbox().lvDocs().Count(), 2);

    // A refresh tick of the real timer, then an update of the box file
    // (read, write, read back), each request a second.
    w.tmrRefresh->setInterval(20);
    const std::size_t nBefore = server.RequestCount();
    EXPECT_TRUE(guitest::WaitFor([&] { return server.RequestCount() > nBefore; }, 3000));
    w.tmrRefresh->stop();
    const int nPaintsBefore = beat.Paints();
    const parvane::UpdateResult result = w.UpdateDocStatus("alice", "plan.doc", false, false);
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_GT(beat.Paints(), nPaintsBefore) << "no repaint during the update";

    const qint64 iTotal = total.elapsed();
    RecordProperty("longest_gap_ms", static_cast<int>(beat.LongestGapMs()));
    RecordProperty("beats", beat.Beats());
    // At least four slow requests went by, and the beat never stopped.
    EXPECT_GE(iTotal, 4 * kServerDelayMs);
    EXPECT_GE(server.RequestCount(), 5u);
    EXPECT_GT(beat.Beats(), iTotal / kBeatMs / 2);
    EXPECT_LT(beat.LongestGapMs(), kMaxGapMs) << "the event loop was blocked";
    std::printf("responsiveness: %lld ms, %d beats, longest gap %lld ms, %d paints\n",
                static_cast<long long>(iTotal), beat.Beats(),
                static_cast<long long>(beat.LongestGapMs()), beat.Paints());
}

// With the server away the window keeps ticking and says nothing: no
// message box at start nor at any of the refreshes.
TEST(Responsiveness, ServerAwayNeverPutsUpAMessage) {
    int iPort = 0;
    {
        ScriptedServer gone([](const ScriptedServer::Request&) {
            return ScriptedServer::Answer("HTTP/1.1 200 OK");
        });
        iPort = gone.Port();
    }
    TempDir dir;
    WriteFile(dir.Path() / "ParvaneConfig.xml",
              "<config><server_root>http://127.0.0.1:" + std::to_string(iPort) +
                  "/</server_root><boxname>alice</boxname></config>");
    frmMain w(QString::fromStdString(dir.Str()));
    Heartbeat beat(&w);
    int nModals = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* pModal = QApplication::activeModalWidget()) {
            ++nModals;
            if (auto* pDialog = qobject_cast<QDialog*>(pModal)) pDialog->reject();
        }
    });
    watch.start(5);
    w.Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QSignalSpy ticks(w.tmrRefresh, &QTimer::timeout);
    w.tmrRefresh->setInterval(20);
    QTest::qWait(600);
    EXPECT_GE(ticks.count(), 10);
    EXPECT_EQ(nModals, 0);
    EXPECT_EQ(w.inbox().lvDocs().Count(), 0);
    EXPECT_LT(beat.LongestGapMs(), kMaxGapMs);
}

}  // namespace
