// SPDX-License-Identifier: GPL-3.0-or-later
// The load many clients put on one server: N inboxes, each refreshing its
// own box every 5 s, their first polls spread evenly over the period. The
// inboxes are shared among several processes polling at once, so that the
// server meets concurrent requests as from many machines; optionally
// through a relay that counts the bytes, and with the server's CPU time
// taken from /proc over the window.
#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "BenchCommon.h"
#include "ByteCountingProxy.h"
#include "TempDir.h"
#include "net/inetUtils.h"

namespace parvane::bench {

namespace fs = std::filesystem;

namespace {

struct Share {
    long iPolls = 0, iFull = 0, iNotModified = 0, iOther = 0, iSkipped = 0;
    double maxLate = 0, cpu = 0;
    std::vector<double> latencies;
};

struct Plan {
    std::string strURL;
    fs::path root, temp;
    long iPollers = 0, iEntries = 0;
    double period = 5, window = 10;
    bool fChanged = false;
};

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The pollers i = iFirst, iFirst + iStep, ...: set up, then told when to
// begin (the warm-up reads start then, the window a period later).
Share RunShare(const Plan& plan, long iFirst, long iStep,
               const std::function<Clock::time_point()>& ready) {
    const std::vector<std::string> boxes = {"alice", "bob", "carol"};
    std::vector<std::string> docs;
    for (long i = 0; i < plan.iEntries; ++i) docs.push_back("scan-" + std::to_string(i) + ".pdf");
    struct Poller {
        long i;
        fs::path boxFile;
        std::unique_ptr<BenchInbox> bench;
    };
    std::vector<Poller> pollers;
    for (long i = iFirst; i < plan.iPollers; i += iStep) {
        const std::string strBox = "poll" + std::to_string(i);
        const fs::path boxFile = plan.root / "boxes" / (strBox + ".box");
        ReplaceFile(boxFile, BoxFileText(boxes, docs));
        pollers.push_back(
            {i, boxFile, std::make_unique<BenchInbox>(plan.temp / strBox, plan.strURL, strBox)});
    }
    const Clock::time_point begin = ready();
    auto sleepUntil = [&](double at) {
        const double now = SecondsSince(begin);
        if (at > now) std::this_thread::sleep_for(std::chrono::duration<double>(at - now));
    };
    // Every client reads its box once, as after its start, one after the
    // other over the period before the window, so that each one's first poll
    // comes a period after its first read, as the refresh timer has it.
    for (Poller& poller : pollers) {
        sleepUntil(plan.period * double(poller.i) / double(plan.iPollers));
        Inbox& inbox = *poller.bench->inbox;
        inbox.RefreshBox(inbox.strMyBoxPath());
    }
    struct Due {
        double at;
        std::size_t iPoller;
    };
    std::vector<Due> schedule;
    for (std::size_t k = 0; k < pollers.size(); ++k) {
        for (double at = plan.period * (1 + double(pollers[k].i) / double(plan.iPollers));
             at < plan.period + plan.window; at += plan.period)
            schedule.push_back({at, k});
    }
    std::sort(schedule.begin(), schedule.end(),
              [](const Due& a, const Due& b) { return a.at < b.at; });
    Share share;
    long iRevision = 0;
    // A server that falls behind makes the polls late; the run still ends
    // this long after the window.
    const double giveUpAfter = plan.period + plan.window + 20.0;
    const double cpuStart = ThreadCpu();
    for (const Due& due : schedule) {
        if (SecondsSince(begin) > giveUpAfter) {
            ++share.iSkipped;
            continue;
        }
        sleepUntil(due.at);
        share.maxLate = std::max(share.maxLate, SecondsSince(begin) - due.at);
        Poller& poller = pollers[due.iPoller];
        if (plan.fChanged) {
            // Another client wrote into this box since the last poll.
            std::vector<std::string> changed = docs;
            changed[0] = "scan-rev-" + std::to_string(++iRevision) + ".pdf";
            ReplaceFile(poller.boxFile, BoxFileText(boxes, changed));
        }
        Inbox& inbox = *poller.bench->inbox;
        const auto t = Clock::now();
        const RefreshResult result = inbox.RefreshBox(inbox.strMyBoxPath());
        share.latencies.push_back(SecondsSince(t));
        ++share.iPolls;
        if (result.status == RefreshStatus::Changed)
            ++share.iFull;
        else if (result.status == RefreshStatus::Unchanged)
            ++share.iNotModified;
        else
            ++share.iOther;
    }
    share.cpu = ThreadCpu() - cpuStart;
    return share;
}

bool WriteAll(int fd, const void* p, std::size_t n) {
    const char* pc = static_cast<const char*>(p);
    while (n > 0) {
        const ssize_t w = ::write(fd, pc, n);
        if (w <= 0) return false;
        pc += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, void* p, std::size_t n) {
    char* pc = static_cast<char*>(p);
    while (n > 0) {
        const ssize_t r = ::read(fd, pc, n);
        if (r <= 0) return false;
        pc += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// CPU ticks (user + system) of the processes of a process group, or of one
// process with its threads.
long long ServerTicks(long iGroup, long iPid) {
    auto ticksOf = [](const std::string& strStat) {
        // Past the command's closing parenthesis: state is field 3.
        const std::size_t close = strStat.rfind(')');
        if (close == std::string::npos) return std::pair<long long, long long>{-1, 0};
        std::istringstream in(strStat.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string strField; in >> strField;) fields.push_back(strField);
        if (fields.size() < 13) return std::pair<long long, long long>{-1, 0};
        // fields[0] is field 3; pgrp is field 5, utime 14, stime 15.
        return std::pair<long long, long long>{std::stoll(fields[2]),
                                               std::stoll(fields[11]) + std::stoll(fields[12])};
    };
    auto read = [](const std::string& strPath) {
        std::ifstream in(strPath);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    if (iPid > 0) return ticksOf(read("/proc/" + std::to_string(iPid) + "/stat")).second;
    long long iTicks = 0;
    DIR* pDir = ::opendir("/proc");
    if (!pDir) return 0;
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (pEntry->d_name[0] < '0' || pEntry->d_name[0] > '9') continue;
        const auto [iGroupOf, iT] = ticksOf(read(std::string("/proc/") + pEntry->d_name + "/stat"));
        if (iGroupOf == iGroup) iTicks += iT;
    }
    ::closedir(pDir);
    return iTicks;
}

}  // namespace

// parvane-bench pollers --url URL --root ROOT --label L --pollers N --mode unchanged|changed
//   [--processes P] [--direct] [--server-pgid G | --server-pid P] [--window-ms W]
int RunPollerBench(const Args& args) {
    Plan plan;
    const std::string strURL = args.Get("url");
    plan.root = args.Get("root");
    const std::string strLabel = args.Get("label", "server");
    plan.iPollers = args.GetInt("pollers", 100);
    plan.period = double(args.GetInt("period-ms", 5000)) / 1000.0;
    plan.window = double(args.GetInt("window-ms", 10000)) / 1000.0;
    plan.iEntries = args.GetInt("entries", 100);
    plan.fChanged = args.Get("mode", "unchanged") == "changed";
    const long iProcesses =
        std::max(1L, args.GetInt("processes", std::clamp(plan.iPollers / 250, 2L, 8L)));
    const long iServerGroup = args.GetInt("server-pgid", 0),
               iServerPid = args.GetInt("server-pid", 0);

    test::TempDir temp;
    plan.temp = temp.Path();
    // --direct: no relay (no byte counts), for rates one relay thread would
    // hold back.
    std::unique_ptr<ByteCountingProxy> proxy;
    if (!args.Has("direct")) proxy = std::make_unique<ByteCountingProxy>(PortOfURL(strURL));
    plan.strURL = proxy ? proxy->URL() : strURL;

    // Each process: set up its share, say so, wait for the common start,
    // poll, send its figures back. The relay stays in this process.
    int readyPipe[2];
    if (::pipe(readyPipe) != 0) throw std::runtime_error("pipe");
    struct Child {
        pid_t pid;
        int goFd, resultFd;
    };
    std::vector<Child> children;
    for (long c = 0; c < iProcesses; ++c) {
        int go[2], result[2];
        if (::pipe(go) != 0 || ::pipe(result) != 0) throw std::runtime_error("pipe");
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork");
        if (pid == 0) {
            ::close(readyPipe[0]);
            ::close(go[1]);
            ::close(result[0]);
            int iCode = 0;
            try {
                const Share share = RunShare(plan, c, iProcesses, [&] {
                    const char cReady = 'r';
                    WriteAll(readyPipe[1], &cReady, 1);
                    std::int64_t iBegin = 0;
                    if (!ReadAll(go[0], &iBegin, sizeof iBegin)) ::_exit(3);
                    return Clock::time_point(Clock::duration(iBegin));
                });
                const long counts[] = {share.iPolls, share.iFull, share.iNotModified, share.iOther,
                                       share.iSkipped};
                const double values[] = {share.maxLate, share.cpu};
                const std::uint64_t nLatencies = share.latencies.size();
                if (!WriteAll(result[1], counts, sizeof counts) ||
                    !WriteAll(result[1], values, sizeof values) ||
                    !WriteAll(result[1], &nLatencies, sizeof nLatencies) ||
                    !WriteAll(result[1], share.latencies.data(), nLatencies * sizeof(double)))
                    iCode = 2;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "pollers: %s\n", e.what());
                iCode = 1;
            }
            // No destructors: the relay and the temporary folder are the
            // parent's.
            std::fflush(nullptr);
            ::_exit(iCode);
        }
        ::close(go[0]);
        ::close(result[1]);
        children.push_back({pid, go[1], result[0]});
    }
    ::close(readyPipe[1]);
    for (long c = 0; c < iProcesses; ++c) {
        char cReady = 0;
        if (!ReadAll(readyPipe[0], &cReady, 1))
            throw std::runtime_error("a poller process ended early");
    }
    ::close(readyPipe[0]);
    const Clock::time_point begin = Clock::now();
    const std::int64_t iBegin = begin.time_since_epoch().count();
    for (const Child& child : children) WriteAll(child.goFd, &iBegin, sizeof iBegin);

    // The window: a period after the start, when the warm-up reads are done.
    std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(plan.period)));
    if (proxy) proxy->ResetCounters();
    const long long iTicksStart =
        iServerGroup || iServerPid ? ServerTicks(iServerGroup, iServerPid) : 0;
    std::this_thread::sleep_until(begin +
                                  std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(plan.period + plan.window)));
    const long long iTicksEnd =
        iServerGroup || iServerPid ? ServerTicks(iServerGroup, iServerPid) : 0;
    const std::int64_t iDown = proxy ? proxy->BytesDown() : 0, iUp = proxy ? proxy->BytesUp() : 0;
    const std::int64_t iConnections = proxy ? proxy->Connections() : 0;

    Share all;
    bool fFailed = false;
    for (const Child& child : children) {
        long counts[5] = {};
        double values[2] = {};
        std::uint64_t nLatencies = 0;
        if (ReadAll(child.resultFd, counts, sizeof counts) &&
            ReadAll(child.resultFd, values, sizeof values) &&
            ReadAll(child.resultFd, &nLatencies, sizeof nLatencies)) {
            std::vector<double> latencies(nLatencies);
            if (ReadAll(child.resultFd, latencies.data(), nLatencies * sizeof(double))) {
                all.iPolls += counts[0];
                all.iFull += counts[1];
                all.iNotModified += counts[2];
                all.iOther += counts[3];
                all.iSkipped += counts[4];
                all.maxLate = std::max(all.maxLate, values[0]);
                all.cpu += values[1];
                all.latencies.insert(all.latencies.end(), latencies.begin(), latencies.end());
            } else {
                fFailed = true;
            }
        } else {
            fFailed = true;
        }
        ::close(child.resultFd);
        ::close(child.goFd);
        int iStatus = 0;
        ::waitpid(child.pid, &iStatus, 0);
        if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) fFailed = true;
    }
    if (fFailed) {
        std::fprintf(stderr, "pollers: a poller process failed\n");
        return 1;
    }
    // The polls counted are those due within the window.
    const double elapsed = plan.window;
    const double dServerCpu = double(iTicksEnd - iTicksStart) / double(::sysconf(_SC_CLK_TCK));
    PrintResult({{"bench", "pollers"},
                 {"server", strLabel},
                 {"pollers", std::to_string(plan.iPollers)},
                 {"processes", std::to_string(iProcesses)},
                 {"mode", plan.fChanged ? "changed" : "unchanged"},
                 {"entries", std::to_string(plan.iEntries)},
                 {"box_bytes", std::to_string(fs::file_size(plan.root / "boxes/poll0.box"))},
                 {"window_s", Fixed(elapsed, 3)},
                 {"requests", std::to_string(all.iPolls)},
                 {"skipped", std::to_string(all.iSkipped)},
                 {"status_200", std::to_string(all.iFull)},
                 {"status_304", std::to_string(all.iNotModified)},
                 {"status_other", std::to_string(all.iOther)},
                 {"req_per_s", Fixed(double(all.iPolls) / elapsed, 2)},
                 {"relay", proxy ? "yes" : "no"},
                 {"down_bytes_per_s", proxy ? Fixed(double(iDown) / plan.window, 0) : "nan"},
                 {"up_bytes_per_s", proxy ? Fixed(double(iUp) / plan.window, 0) : "nan"},
                 {"new_connections", proxy ? std::to_string(iConnections) : "nan"},
                 {"server_cpu_s", iServerGroup || iServerPid ? Fixed(dServerCpu, 3) : "nan"},
                 {"latency_median_s", Fixed(Median(all.latencies))},
                 {"latency_p99_s", Fixed(Percentile(all.latencies, 0.99))},
                 {"latency_max_s", Fixed(Percentile(all.latencies, 1.0))},
                 {"max_late_s", Fixed(all.maxLate, 3)},
                 {"client_cpu_per_poll_s", Fixed(all.cpu / double(std::max(1L, all.iPolls)))}});
    return 0;
}

}  // namespace parvane::bench
