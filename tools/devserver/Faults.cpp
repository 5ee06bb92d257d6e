// SPDX-License-Identifier: GPL-3.0-or-later
#include "Faults.h"

#include <microhttpd.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <sstream>

namespace parvane::devserver {

// The predicate is checked before sleeping and after each wake-up, so a stop that came earlier
// returns true at once and a spurious wake-up does not shorten the wait.
bool StopSignal::WaitFor(int iMs) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(iMs), [this] { return m_fStopping; });
}

bool StopSignal::IsStopping() {
    std::lock_guard lock(m_mutex);
    return m_fStopping;
}

// The flag is set under the mutex so that a thread between its check and its sleep cannot miss the
// wake-up. It is never set back, so a stopped signal stays stopped.
void StopSignal::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_fStopping = true;
    }
    m_cv.notify_all();
}

namespace {

const char* KindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Status:
            return "status";
        case FaultKind::Reset:
            return "reset";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Stall:
            return "stall";
        case FaultKind::Delay:
            return "delay";
        case FaultKind::Locked:
            return "locked";
        case FaultKind::Torn:
            return "torn";
        case FaultKind::ReadBack:
            return "readback";
        case FaultKind::LockBare:
            return "lockbare";
        case FaultKind::LockNoToken:
            return "locknotoken";
        case FaultKind::LockOwner:
            return "lockowner";
        case FaultKind::NoConditional:
            return "noconditional";
        case FaultKind::BusyGet:
            return "busyget";
    }
    return "?";
}

bool ParseInt(const std::string& str, long iMin, long iMax, long& iValue) {
    // Nine digits at most always fit into a long, so std::stol cannot throw. Signs and spaces are
    // refused by the digit check.
    if (str.empty() || str.size() > 9) return false;
    for (char c : str)
        if (c < '0' || c > '9') return false;
    iValue = std::stol(str);
    // iValue is written even when the range check fails, so it may be used only after a true
    // result.
    return iValue >= iMin && iValue <= iMax;
}

bool ParseRule(const std::string& strLine, std::vector<FaultRule>& rules, bool& fClear,
               bool& fClearLog) {
    std::istringstream in(strLine);
    std::string strWord;
    if (!(in >> strWord)) return true;  // blank line
    if (strWord == "clear") {
        fClear = true;
        rules.clear();
        return true;
    }
    if (strWord == "clearlog") {
        fClearLog = true;
        return true;
    }
    FaultRule rule;
    long iValue = 0;
    std::string strArg;
    if (strWord == "status") {
        if (!(in >> strArg) || !ParseInt(strArg, 100, 599, iValue)) return false;
        rule.kind = FaultKind::Status;
        rule.iStatus = static_cast<int>(iValue);
    } else if (strWord == "delay") {
        if (!(in >> strArg) || !ParseInt(strArg, 0, 600000, iValue)) return false;
        rule.kind = FaultKind::Delay;
        rule.iDelayMs = static_cast<int>(iValue);
        rule.iRemaining = -1;
    } else if (strWord == "reset") {
        rule.kind = FaultKind::Reset;
    } else if (strWord == "truncate") {
        rule.kind = FaultKind::Truncate;
    } else if (strWord == "stall") {
        rule.kind = FaultKind::Stall;
    } else if (strWord == "locked") {
        rule.kind = FaultKind::Locked;
    } else if (strWord == "torn") {
        rule.kind = FaultKind::Torn;
    } else if (strWord == "readback") {
        rule.kind = FaultKind::ReadBack;
    } else if (strWord == "lockbare") {
        rule.kind = FaultKind::LockBare;
    } else if (strWord == "locknotoken") {
        rule.kind = FaultKind::LockNoToken;
    } else if (strWord == "lockowner") {
        rule.kind = FaultKind::LockOwner;
    } else if (strWord == "noconditional") {
        rule.kind = FaultKind::NoConditional;
    } else if (strWord == "busyget") {
        rule.kind = FaultKind::BusyGet;
    } else {
        return false;
    }
    while (in >> strArg) {
        size_t iEq = strArg.find('=');
        if (iEq == std::string::npos) return false;
        std::string strKey = strArg.substr(0, iEq), strValue = strArg.substr(iEq + 1);
        if (strKey == "count") {
            if (strValue == "all")
                rule.iRemaining = -1;
            else if (ParseInt(strValue, 1, 100000000, iValue))
                rule.iRemaining = iValue;
            else
                return false;
        } else if (strKey == "method" && !strValue.empty()) {
            rule.strMethod = strValue;
        } else if (strKey == "prefix" && !strValue.empty() && strValue[0] == '/') {
            rule.strPrefix = strValue;
        } else if (strKey == "apply" && (strValue == "0" || strValue == "1")) {
            rule.fApply = strValue == "1";
        } else if (strKey == "hold" && ParseInt(strValue, 0, 60000, iValue)) {
            rule.iHoldMs = static_cast<int>(iValue);
        } else if (strKey == "fails" && ParseInt(strValue, 1, 100000, iValue)) {
            rule.iFails = static_cast<int>(iValue);
        } else {
            return false;
        }
    }
    rules.push_back(rule);
    return true;
}

}  // namespace

bool Faults::Apply(const std::string& strBody, std::string& strError) {
    std::lock_guard lock(m_mutex);
    // The commands run on a copy, and the real rules, armed read-backs and log change only after
    // the last line has parsed. A bad third line therefore also undoes the first two.
    std::vector<FaultRule> rules = m_rules;
    bool fClear = false, fClearLog = false;
    std::istringstream in(strBody);
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (!ParseRule(strLine, rules, fClear, fClearLog)) {
            strError = "bad fault command: " + strLine;
            return false;
        }
    }
    m_rules = std::move(rules);
    if (fClear) m_readBackFails.clear();
    if (fClearLog) m_log.clear();
    return true;
}

Faults::Pick Faults::Take(const std::string& strMethod, const std::string& strRawPath) {
    std::lock_guard lock(m_mutex);
    Pick pick;
    for (FaultRule& rule : m_rules) {
        if (rule.iRemaining == 0) continue;
        // The rules that act only in their situation.
        if (rule.kind >= FaultKind::Locked) continue;
        if (!rule.strMethod.empty() && rule.strMethod != strMethod) continue;
        if (!rule.strPrefix.empty() && strRawPath.rfind(rule.strPrefix, 0) != 0) continue;
        if (rule.kind == FaultKind::Delay) {
            pick.iDelayMs += rule.iDelayMs;
        } else if (!pick.fault) {
            pick.fault = rule;
        } else {
            continue;
        }
        if (rule.iRemaining > 0) --rule.iRemaining;
    }
    return pick;
}

std::optional<FaultRule> Faults::TakeWhen(FaultKind kind, const std::string& strMethod,
                                          const std::string& strRawPath) {
    std::lock_guard lock(m_mutex);
    for (FaultRule& rule : m_rules) {
        if (rule.kind != kind || rule.iRemaining == 0) continue;
        if (!rule.strMethod.empty() && rule.strMethod != strMethod) continue;
        if (!rule.strPrefix.empty() && strRawPath.rfind(rule.strPrefix, 0) != 0) continue;
        // Lowered before the copy is returned, so the caller sees the count that is left after
        // this hit.
        if (rule.iRemaining > 0) --rule.iRemaining;
        return rule;
    }
    return std::nullopt;
}

// Leaves the counts as they are, so a later TakeWhen can still find the same rule.
std::optional<FaultRule> Faults::PeekWhen(FaultKind kind, const std::string& strMethod,
                                          const std::string& strRawPath) {
    std::lock_guard lock(m_mutex);
    for (const FaultRule& rule : m_rules) {
        if (rule.kind != kind || rule.iRemaining == 0) continue;
        if (!rule.strMethod.empty() && rule.strMethod != strMethod) continue;
        if (!rule.strPrefix.empty() && strRawPath.rfind(rule.strPrefix, 0) != 0) continue;
        return rule;
    }
    return std::nullopt;
}

void Faults::ArmReadBack(const std::string& strFile, int iFails) {
    std::lock_guard lock(m_mutex);
    // Replaces what was left from an earlier arming instead of adding to it, so each arming starts
    // a full series.
    m_readBackFails[strFile] = iFails;
}

bool Faults::TakeReadBack(const std::string& strFile) {
    std::lock_guard lock(m_mutex);
    auto it = m_readBackFails.find(strFile);
    if (it == m_readBackFails.end()) return false;
    // Armed with 3, the file gives true three times; the third call erases the entry and the
    // fourth finds nothing.
    if (--it->second <= 0) m_readBackFails.erase(it);
    return true;
}

// Options are written in the spelling ParseRule reads, and mostly only where they differ from the
// default.
std::string Faults::Describe() {
    std::lock_guard lock(m_mutex);
    std::string strText;
    for (const FaultRule& rule : m_rules) {
        strText += KindName(rule.kind);
        if (rule.kind == FaultKind::Status) strText += " " + std::to_string(rule.iStatus);
        if (rule.kind == FaultKind::Delay) strText += " " + std::to_string(rule.iDelayMs);
        strText += " count=" +
                   (rule.iRemaining < 0 ? std::string("all") : std::to_string(rule.iRemaining));
        if (!rule.strMethod.empty()) strText += " method=" + rule.strMethod;
        if (!rule.strPrefix.empty()) strText += " prefix=" + rule.strPrefix;
        if (rule.fApply) strText += " apply=1";
        if (rule.iHoldMs > 0) strText += " hold=" + std::to_string(rule.iHoldMs);
        if (rule.kind == FaultKind::ReadBack) strText += " fails=" + std::to_string(rule.iFails);
        strText += "\n";
    }
    return strText;
}

void Faults::Record(const std::string& strLine) {
    std::lock_guard lock(m_mutex);
    m_log.push_back(strLine);
    // The oldest line goes once there are more than 100000, which bounds the memory of a long run.
    if (m_log.size() > 100000) m_log.pop_front();
}

std::string Faults::LogText() {
    std::lock_guard lock(m_mutex);
    std::string strText;
    for (const std::string& strLine : m_log) strText += strLine + "\n";
    return strText;
}

static int ConnectionFd(MHD_Connection* pConnection) {
    const MHD_ConnectionInfo* pInfo =
        MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return pInfo ? pInfo->connect_fd : -1;
}

void ResetConnection(MHD_Connection* pConnection) {
    int fd = ConnectionFd(pConnection);
    if (fd < 0) return;
    // Linger switched on with a time of zero makes the kernel discard unsent data and abort the
    // connection instead of closing it in order.
    struct linger lingerZero {
        1, 0
    };
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerZero, sizeof lingerZero);
    // Dissolving the association sends the RST now; a plain close would
    // come after the library's own shutdown, which sends a FIN first. Its
    // result does not matter: a connection already gone needs no reset.
    struct sockaddr unspec {};
    unspec.sa_family = AF_UNSPEC;
    (void)connect(fd, &unspec, sizeof unspec);
}

void WaitForClientToLeave(MHD_Connection* pConnection, StopSignal& stop) {
    int fd = ConnectionFd(pConnection);
    // Bounded, so that a forgotten client cannot hold a thread for ever.
    for (int i = 0; i < 3000 && !stop.IsStopping(); ++i) {
        struct pollfd pfd {
            fd, POLLIN | POLLRDHUP, 0
        };
        if (fd >= 0 && poll(&pfd, 1, 100) > 0) {
            if (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) return;
            char c;
            // Peeking leaves the data in the socket. A result of 0 means the client has closed its
            // sending side.
            ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0) return;
            // The unread data would make poll return at once every time, so this pause keeps the
            // loop from spinning.
            if (n > 0) stop.WaitFor(100);  // a pipelined request: keep silent all the same
        } else if (fd < 0) {
            // Without a socket there is nothing to poll; the pause keeps the same time limit.
            stop.WaitFor(100);
        }
    }
}

namespace {

// What the body callback needs between calls. The response owns it through FreeSpoiled, while the
// connection and the stop signal are only borrowed and must outlive it.
struct SpoiledBody {
    FaultKind kind;
    std::string strBody;
    MHD_Connection* pConnection;
    StopSignal* pStop;
};

// Called by the library for the next piece of the body, with iPos counting the bytes delivered so
// far. A body of 1000 bytes is announced as 1000, but 500 are handed out and the call at position
// 500 ends with an error, which makes the library close the connection.
ssize_t ReadSpoiled(void* pCls, uint64_t iPos, char* pBuf, size_t cbMax) {
    auto* pBody = static_cast<SpoiledBody*>(pCls);
    if (pBody->kind == FaultKind::Stall) {
        // Blocks the calling thread before any body byte is given out, so the client has the
        // headers at most.
        WaitForClientToLeave(pBody->pConnection, *pBody->pStop);
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    size_t iHalf = pBody->strBody.size() / 2;
    if (iPos >= iHalf) {
        // The reset has to come before the error is returned, because afterwards the library
        // closes the connection itself.
        if (pBody->kind == FaultKind::Reset) ResetConnection(pBody->pConnection);
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    size_t cb = std::min(cbMax, iHalf - static_cast<size_t>(iPos));
    std::memcpy(pBuf, pBody->strBody.data() + iPos, cb);
    return static_cast<ssize_t>(cb);
}

void FreeSpoiled(void* pCls) { delete static_cast<SpoiledBody*>(pCls); }

}  // namespace

MHD_Response* MakeSpoiledResponse(FaultKind kind, std::string strBody, MHD_Connection* pConnection,
                                  StopSignal& stop) {
    // Half of a one-byte body would be nothing, so bodies under two bytes are replaced by filler;
    // then something is sent and something is missing.
    if (strBody.size() < 2) strBody.assign(1024, 'x');
    auto* pBody = new SpoiledBody{kind, std::move(strBody), pConnection, &stop};
    // The full size is announced here although ReadSpoiled stops at half, and that gap is what the
    // client notices.
    MHD_Response* pResponse = MHD_create_response_from_callback(pBody->strBody.size(), 4096,
                                                                &ReadSpoiled, pBody, &FreeSpoiled);
    // Without a response FreeSpoiled is never called, so the body is freed here. Otherwise the
    // caller holds a reference to the response and has to release it.
    if (!pResponse) delete pBody;
    return pResponse;
}

}  // namespace parvane::devserver
