// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up time of a desktop program: from fork to the moment a mapped
// top-level window with the expected caption exists on the X display.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "BenchCommon.h"

namespace parvane::bench {

namespace {

xcb_atom_t Atom(xcb_connection_t* pConn, const char* pszName) {
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        pConn, xcb_intern_atom(pConn, 0, std::strlen(pszName), pszName), nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(pReply);
    return atom;
}

std::string Property(xcb_connection_t* pConn, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* pReply = xcb_get_property_reply(
        pConn, xcb_get_property(pConn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::string strValue;
    if (pReply) {
        strValue.assign(static_cast<const char*>(xcb_get_property_value(pReply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(pReply)));
        std::free(pReply);
    }
    return strValue;
}

// Whether a mapped child of the root carries that caption.
bool CaptionShown(xcb_connection_t* pConn, xcb_window_t root, xcb_atom_t netWmName,
                  const std::string& strCaption) {
    xcb_query_tree_reply_t* pTree =
        xcb_query_tree_reply(pConn, xcb_query_tree(pConn, root), nullptr);
    if (!pTree) return false;
    bool fFound = false;
    const xcb_window_t* pChildren = xcb_query_tree_children(pTree);
    const int n = xcb_query_tree_children_length(pTree);
    for (int i = 0; i < n && !fFound; ++i) {
        if (Property(pConn, pChildren[i], netWmName) != strCaption &&
            Property(pConn, pChildren[i], XCB_ATOM_WM_NAME) != strCaption) {
            continue;
        }
        xcb_get_window_attributes_reply_t* pAttr = xcb_get_window_attributes_reply(
            pConn, xcb_get_window_attributes(pConn, pChildren[i]), nullptr);
        fFound = pAttr && pAttr->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(pAttr);
    }
    std::free(pTree);
    return fFound;
}

void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// How long a start may take before it counts as failed: generous, and more
// on a machine whose every core is busy (a loaded machine only slows the
// figure down, it must not end the run). A program that exits is reported
// at once.
double StartBound() {
    double load[1] = {0};
    const long nCores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const double dPerCore =
        ::getloadavg(load, 1) == 1 && nCores > 0 ? load[0] / static_cast<double>(nCores) : 0;
    return 60.0 * std::max(1.0, 1.0 + dPerCore);
}

bool HasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

}  // namespace

// parvane-bench startup --programs "LABEL|CAPTION|PATH;LABEL|CAPTION|PATH..." --reps N
// The programs start in turn, round after round, so that a change in the
// machine's load touches all of them alike.
int RunCaptionWait(const Args& args) {
    struct Program {
        std::string strLabel, strCaption, strPath;
        std::vector<double> times;
    };
    std::vector<Program> programs;
    const std::string strList = args.Get("programs");
    for (std::size_t pos = 0; pos < strList.size();) {
        std::size_t end = strList.find(';', pos);
        if (end == std::string::npos) end = strList.size();
        const std::string strItem = strList.substr(pos, end - pos);
        const std::size_t a = strItem.find('|'), b = strItem.rfind('|');
        if (a == std::string::npos || a == b)
            throw std::runtime_error("bad --programs item " + strItem);
        programs.push_back(
            {strItem.substr(0, a), strItem.substr(a + 1, b - a - 1), strItem.substr(b + 1), {}});
        pos = end + 1;
    }
    const int iReps = static_cast<int>(args.GetInt("reps", 7));
    xcb_connection_t* pConn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(pConn)) {
        std::fprintf(stderr, "startup: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(pConn)).data->root;
    const xcb_atom_t netWmName = Atom(pConn, "_NET_WM_NAME");
    for (int iRep = 0; iRep < iReps; ++iRep) {
        for (Program& program : programs) {
            const auto start = Clock::now();
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::execl(program.strPath.c_str(), program.strPath.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const double dBound = StartBound();
            bool fShown = false, fExited = false;
            while (SecondsSince(start) < dBound) {
                if (CaptionShown(pConn, root, netWmName, program.strCaption)) {
                    fShown = true;
                    break;
                }
                if ((fExited = HasExited(pid))) break;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            const double elapsed = SecondsSince(start);
            Stop(pid);
            if (!fShown) {
                if (fExited)
                    std::fprintf(stderr, "startup: %s exited before \"%s\" appeared\n",
                                 program.strPath.c_str(), program.strCaption.c_str());
                else
                    std::fprintf(stderr, "startup: \"%s\" did not appear within %.0f s\n",
                                 program.strCaption.c_str(), dBound);
                xcb_disconnect(pConn);
                return 1;
            }
            program.times.push_back(elapsed);
            // Let the window go before the next start.
            for (int i = 0; i < 200 && CaptionShown(pConn, root, netWmName, program.strCaption);
                 ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    xcb_disconnect(pConn);
    for (const Program& program : programs) {
        PrintResult({{"bench", "startup"},
                     {"program", program.strLabel},
                     {"median_s", Fixed(Median(program.times))},
                     {"min_s", Fixed(Percentile(program.times, 0))},
                     {"max_s", Fixed(Percentile(program.times, 1))}});
    }
    return 0;
}

}  // namespace parvane::bench
