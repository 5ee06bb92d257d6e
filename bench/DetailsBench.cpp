// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of the documents' details in the real window: an idle poll with
// the details on (bytes on the wire, requests besides the box file's), and a
// refresh that adds 100 documents (the list shown before any detail is
// asked for, then at most two small requests per new document).
#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "DocsActions.h"
#include "KeyedListView.h"
#include "TempDir.h"
#include "frmMain.h"

namespace parvane::bench {

namespace fs = std::filesystem;

namespace {

void PumpUntil(const std::function<bool()>& done, double dLimitSeconds) {
    const auto start = Clock::now();
    while (!done() && SecondsSince(start) < dLimitSeconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int RunDetailsBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const fs::path root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    const int iIdlePolls = static_cast<int>(args.GetInt("polls", 20));
    ByteCountingProxy proxy(PortOfURL(strURL));
    test::TempDir app;
    test::WriteFile(app.Path() / "ParvaneConfig.xml",
                    "<config><server_root>" + proxy.URL() +
                        "</server_root><boxname>details</boxname></config>");

    std::vector<std::string> docs = {"welcome.txt", "minutes.txt", "plan.doc"};
    for (const std::string& strDoc : docs) {
        ReplaceFile(root / "documents" / strDoc, "body of " + strDoc);
        ReplaceFile(root / "documents" / InfoFileName(strDoc), InfoText(strDoc));
    }
    ReplaceFile(root / "boxes/details.box", BoxFileText({"alice", "bob"}, docs));

    frmMain w(QString::fromStdString(app.Str()));
    w.Load();
    w.show();
    DocDetailsCache& cache = w.Docs().Cache();
    // The rows in view read (all three), nothing else to read.
    PumpUntil([&] { return !w.Docs().tmrDetails->isActive(); }, 30);

    // Idle: the details are known; each tick is the box file's 304 alone.
    int iTicks = 0;
    QObject::connect(w.tmrRefresh, &QTimer::timeout, [&] { ++iTicks; });
    w.tmrRefresh->setInterval(100);
    PumpUntil([] { return false; }, 0.3);
    proxy.ResetCounters();
    const int iIdleRequests = cache.RequestCount();
    iTicks = 0;
    PumpUntil([&] { return iTicks >= iIdlePolls; }, 60);
    w.tmrRefresh->stop();
    PumpUntil([] { return false; }, 0.2);
    PrintResult(
        {{"bench", "details-idle"},
         {"server", strLabel},
         {"polls", std::to_string(iTicks)},
         {"detail_requests", std::to_string(cache.RequestCount() - iIdleRequests)},
         {"up_bytes_per_poll", Fixed(static_cast<double>(proxy.BytesUp()) / iTicks, 1)},
         {"down_bytes_per_poll", Fixed(static_cast<double>(proxy.BytesDown()) / iTicks, 1)}});

    // 100 documents arrive at once.
    const int iAdded = static_cast<int>(args.GetInt("added", 100));
    for (int i = 0; i < iAdded; ++i) {
        const std::string strDoc = "added" + std::to_string(i) + ".txt";
        ReplaceFile(root / "documents" / strDoc, std::string(1000, 'x'));
        ReplaceFile(root / "documents" / InfoFileName(strDoc), InfoText(strDoc));
        docs.push_back(strDoc);
    }
    ReplaceFile(root / "boxes/details.box", BoxFileText({"alice", "bob"}, docs));
    proxy.ResetCounters();
    const int iBefore = cache.RequestCount();
    const auto start = Clock::now();
    w.tmrRefresh_Timer();
    // The tick returns once the list holds them; it is painted before any
    // detail is asked for.
    w.lvDocs->repaint();
    const double dShown = SecondsSince(start);
    const int iAtShown = cache.RequestCount() - iBefore;
    const std::int64_t iBoxBytes = proxy.BytesDown();
    PumpUntil([&] { return !w.Docs().tmrDetails->isActive(); }, 120);
    const double dAll = SecondsSince(start);
    PrintResult({{"bench", "details-added"},
                 {"server", strLabel},
                 {"added", std::to_string(iAdded)},
                 {"listed", std::to_string(w.inbox().lvDocs().Count())},
                 {"shown_ms", Fixed(dShown * 1000, 1)},
                 {"requests_before_shown", std::to_string(iAtShown)},
                 {"requests", std::to_string(cache.RequestCount() - iBefore)},
                 {"all_read_s", Fixed(dAll, 2)},
                 {"detail_down_bytes", std::to_string(proxy.BytesDown() - iBoxBytes)},
                 {"detail_up_bytes", std::to_string(proxy.BytesUp())}});
    fs::remove(root / "boxes/details.box");
    return 0;
}

}  // namespace parvane::bench
