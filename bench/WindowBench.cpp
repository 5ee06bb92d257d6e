// SPDX-License-Identifier: GPL-3.0-or-later
// A changed refresh of a large box in the real window, everything included:
// the tick, the list, the view's layout and painting, and the details the
// view then shows, against the minimal list client doing its own whole
// refresh of the same file beside it. Two figures: CPU from the tick until
// nothing waits any more, and the wall time from the tick to the list's
// pixels.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "BenchCommon.h"
#include "DocsActions.h"
#include "KeyedListView.h"
#include "MinimalListClient.h"
#include "TempDir.h"
#include "frmMain.h"

namespace parvane::bench {

namespace fs = std::filesystem;

namespace {

// Handles events until done() holds, sleeping between them (a spinning
// wait would count as the program's CPU). A slow tick keeps the wait awake
// when nothing else comes.
bool WaitUntil(const std::function<bool()>& done, double dLimitSeconds) {
    QTimer wake;
    wake.start(10);
    const auto start = Clock::now();
    while (!done()) {
        if (SecondsSince(start) > dLimitSeconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs what the views have queued (their layout), without waiting.
void Flush() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

// parvane-bench window --url URL --root ROOT --label L --entries N --reps R
int RunWindowBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const fs::path root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    const long iSize = args.GetInt("entries", 100000);
    const int iReps = static_cast<int>(args.GetInt("reps", 11));
    const std::string strBox = "window";
    const fs::path boxFile = root / "boxes" / (strBox + ".box");
    const std::vector<std::string> boxes = {"alice", "bob"};

    std::vector<std::string> docs;
    for (long i = 0; i < iSize; ++i) {
        docs.push_back(LargeDocName(i));
        WriteDocument(root, docs.back());
    }
    ReplaceFile(boxFile, BoxFileText(boxes, docs));
    std::vector<std::string> written = docs;

    test::TempDir app;
    test::WriteFile(app.Path() / "ParvaneConfig.xml", "<config><server_root>" + strURL +
                                                          "</server_root><boxname>" + strBox +
                                                          "</boxname></config>");
    frmMain w(QString::fromStdString(app.Str()));
    w.move(0, 0);
    if (!w.Load()) {
        std::fprintf(stderr, "window: %s: the window did not load\n", strLabel.c_str());
        return 1;
    }
    w.show();
    // The bench makes the ticks itself.
    w.tmrRefresh->stop();
    const auto detailsWait = [&] { return !w.Docs().tmrDetails->isActive(); };
    if (!WaitUntil(detailsWait, 300)) throw std::runtime_error("the first details never ended");

    MinimalListClient ref(strURL + "boxes/" + strBox + ".box",
                          QStringLiteral("Minimal list client"));
    ref.move(600, 0);
    if (!ref.Refresh()) throw std::runtime_error("the minimal client cannot read the box");
    ref.show();
    Flush();
    if (w.inbox().lvDocs().Count() != iSize || ref.Count() != iSize) {
        std::fprintf(stderr, "window: %s lists %d and %d of %ld documents\n", strLabel.c_str(),
                     w.inbox().lvDocs().Count(), ref.Count(), iSize);
        return 1;
    }

    // Changed: 1 % of the names leave, as many arrive (each with its
    // document and information file).
    const long iChange = std::max<long>(1, iSize / 100);
    long iNext = iSize;
    std::vector<double> cpu, refCpu, pixels, refPixels;
    int iDetailRequests = 0;
    for (int iRep = 0; iRep < iReps; ++iRep) {
        for (long k = 0; k < iChange; ++k) {
            std::string& strDoc = docs[static_cast<std::size_t>((iRep * 7919 + k * 97) % iSize)];
            strDoc = LargeDocName(iNext++);
            WriteDocument(root, strDoc);
            written.push_back(strDoc);
        }
        ReplaceFile(boxFile, BoxFileText(boxes, docs));

        const int iRequestsBefore = w.Docs().Cache().RequestCount();
        double dCpu = ProcessCpuSeconds();
        auto start = Clock::now();
        w.tmrRefresh_Timer();
        Flush();
        w.lvDocs->repaint();
        pixels.push_back(SecondsSince(start));
        if (!WaitUntil(detailsWait, 300)) throw std::runtime_error("the details never ended");
        cpu.push_back(ProcessCpuSeconds() - dCpu);
        iDetailRequests += w.Docs().Cache().RequestCount() - iRequestsBefore;

        dCpu = ProcessCpuSeconds();
        start = Clock::now();
        const bool fRead = ref.Refresh();
        Flush();
        ref.View()->repaint();
        refPixels.push_back(SecondsSince(start));
        refCpu.push_back(ProcessCpuSeconds() - dCpu);
        if (!fRead) throw std::runtime_error("the minimal client cannot read the box");

        if (w.inbox().lvDocs().Count() != iSize || !w.inbox().lvDocs().Item(docs[0]) ||
            ref.Count() != iSize) {
            std::fprintf(stderr, "window: %s: a list does not follow the box file\n",
                         strLabel.c_str());
            return 1;
        }
    }
    PrintResult({{"bench", "window"},
                 {"server", strLabel},
                 {"entries", std::to_string(iSize)},
                 {"changed", std::to_string(iChange)},
                 {"reps", std::to_string(iReps)},
                 {"cpu_s", Fixed(Median(cpu))},
                 {"ref_cpu_s", Fixed(Median(refCpu))},
                 {"pixels_s", Fixed(Median(pixels))},
                 {"ref_pixels_s", Fixed(Median(refPixels))},
                 {"detail_requests", std::to_string(iDetailRequests)}});
    w.close();
    fs::remove(boxFile);
    for (const std::string& strDoc : written) {
        fs::remove(root / "documents" / strDoc);
        fs::remove(root / "documents" / InfoFileName(strDoc));
    }
    return 0;
}

}  // namespace parvane::bench
