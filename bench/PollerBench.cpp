// SPDX-License-Identifier: GPL-3.0-or-later
// The load many clients put on one server: N inboxes in one process, each
// refreshing its own box every 5 s, their first polls spread evenly over the
// period, through a relay that counts the bytes.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "TempDir.h"
#include "net/inetUtils.h"

namespace parvane::bench {

namespace fs = std::filesystem;

int RunPollerBench(const Args& args) {
    const std::string strURL = args.Get("url");
    const fs::path root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    const long iPollers = args.GetInt("pollers", 100);
    const double period = double(args.GetInt("period-ms", 5000)) / 1000.0;
    const double window = double(args.GetInt("window-ms", 10000)) / 1000.0;
    const long iEntries = args.GetInt("entries", 100);
    const bool fChanged = args.Get("mode", "unchanged") == "changed";

    test::TempDir temp;
    ByteCountingProxy proxy(PortOfURL(strURL));
    const std::vector<std::string> boxes = {"alice", "bob", "carol"};
    std::vector<std::string> docs;
    for (long i = 0; i < iEntries; ++i) docs.push_back("scan-" + std::to_string(i) + ".pdf");

    std::vector<std::unique_ptr<BenchInbox>> pollers;
    std::vector<fs::path> boxFiles;
    for (long i = 0; i < iPollers; ++i) {
        const std::string strBox = "poll" + std::to_string(i);
        boxFiles.push_back(root / "boxes" / (strBox + ".box"));
        ReplaceFile(boxFiles.back(), BoxFileText(boxes, docs));
        // --direct: no relay (no byte counts), to see what the relay costs.
        pollers.push_back(std::make_unique<BenchInbox>(
            temp.Path() / strBox, args.Has("direct") ? strURL : proxy.URL(), strBox));
    }
    // Every client has read its box once, as after its start: the clients
    // start one after the other over the period before the window, so that
    // each one's first poll comes a period after its first read, as the
    // refresh timer has it.
    {
        const auto warmStart = Clock::now();
        for (long i = 0; i < iPollers; ++i) {
            const double at = period * double(i) / double(iPollers);
            const double now = SecondsSince(warmStart);
            if (at > now) std::this_thread::sleep_for(std::chrono::duration<double>(at - now));
            Inbox& inbox = *pollers[static_cast<std::size_t>(i)]->inbox;
            inbox.RefreshBox(inbox.strMyBoxPath());
        }
        const double now = SecondsSince(warmStart);
        if (now < period) std::this_thread::sleep_for(std::chrono::duration<double>(period - now));
    }

    proxy.ResetCounters();
    long iRevision = 0;
    long iPolls = 0, iFull = 0, iNotModified = 0, iOther = 0;
    std::vector<double> latencies;
    double maxLate = 0;
    // This thread's CPU only: the relay's thread is not the clients' work.
    auto threadCpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    };
    const double cpuStart = threadCpu();
    // A server that falls behind makes the polls late; the run still ends
    // this long after the window.
    const double giveUpAfter = window + 20.0;
    long iSkipped = 0;
    const auto start = Clock::now();
    // Poll k of poller i is due at (i / N + k) * period; all due within the
    // window are made, in order of their due time.
    struct Due {
        double at;
        long iPoller;
    };
    std::vector<Due> schedule;
    for (long i = 0; i < iPollers; ++i) {
        for (double at = period * double(i) / double(iPollers); at < window; at += period)
            schedule.push_back({at, i});
    }
    std::sort(schedule.begin(), schedule.end(),
              [](const Due& a, const Due& b) { return a.at < b.at; });
    for (const Due& due : schedule) {
        const double now = SecondsSince(start);
        if (now > giveUpAfter) {
            ++iSkipped;
            continue;
        }
        if (due.at > now) std::this_thread::sleep_for(std::chrono::duration<double>(due.at - now));
        maxLate = std::max(maxLate, SecondsSince(start) - due.at);
        if (fChanged) {
            // Another client wrote into this box since the last poll.
            docs[0] = "scan-rev-" + std::to_string(++iRevision) + ".pdf";
            ReplaceFile(boxFiles[static_cast<std::size_t>(due.iPoller)], BoxFileText(boxes, docs));
        }
        Inbox& inbox = *pollers[static_cast<std::size_t>(due.iPoller)]->inbox;
        const auto t = Clock::now();
        const RefreshResult result = inbox.RefreshBox(inbox.strMyBoxPath());
        latencies.push_back(SecondsSince(t));
        ++iPolls;
        if (result.status == RefreshStatus::Changed) {
            ++iFull;
        } else if (result.status == RefreshStatus::Unchanged) {
            ++iNotModified;
        } else {
            ++iOther;
        }
    }
    const double elapsed = std::max(window, SecondsSince(start));
    const double cpu = threadCpu() - cpuStart;

    PrintResult({{"bench", "pollers"},
                 {"server", strLabel},
                 {"pollers", std::to_string(iPollers)},
                 {"mode", fChanged ? "changed" : "unchanged"},
                 {"entries", std::to_string(iEntries)},
                 {"box_bytes", std::to_string(fs::file_size(boxFiles[0]))},
                 {"window_s", Fixed(elapsed, 3)},
                 {"requests", std::to_string(iPolls)},
                 {"skipped", std::to_string(iSkipped)},
                 {"status_200", std::to_string(iFull)},
                 {"status_304", std::to_string(iNotModified)},
                 {"status_other", std::to_string(iOther)},
                 {"req_per_s", Fixed(double(iPolls) / elapsed, 2)},
                 {"down_bytes_per_s", Fixed(double(proxy.BytesDown()) / elapsed, 0)},
                 {"up_bytes_per_s", Fixed(double(proxy.BytesUp()) / elapsed, 0)},
                 {"new_connections", std::to_string(proxy.Connections())},
                 {"latency_median_s", Fixed(Median(latencies))},
                 {"latency_p99_s", Fixed(Percentile(latencies, 0.99))},
                 {"latency_max_s", Fixed(Percentile(latencies, 1.0))},
                 {"max_late_s", Fixed(maxLate, 3)},
                 {"client_cpu_per_poll_s", Fixed(cpu / double(std::max(1L, iPolls)))}});
    return 0;
}

}  // namespace parvane::bench
