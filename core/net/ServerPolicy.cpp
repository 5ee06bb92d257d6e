// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ServerPolicy.h"

#include <algorithm>

#include "net/inetUtils.h"

namespace parvane {

namespace {

using std::chrono::milliseconds;

// Lost races (and writes found overwritten at read-back) one update takes
// before it gives up, by default.
constexpr int kMaxWrites = 8;
constexpr milliseconds kRetryAfterCap(2000);
// All the waiting for another client's lock on the box file: as long as a
// lock of a client that went away can last (our clients ask for
// kLockTimeoutSeconds and keep it fresh while they work), and a
// little more for the LOCK that then gets it. Eight clients on one box file
// of a server with slow locks (lighttpd keeps them in SQLite) also wait
// their turn for a few seconds now and then.
constexpr milliseconds kLockWaitBudget(kLockTimeoutSeconds * 1000 + 3000);

}  // namespace

// --- The usual server

bool ServerPolicy::IsTransient(const HttpResponse& response, bool fWrite) const {
    if (response.fCancelled) return false;
    if (!response.fTransportError) {
        switch (response.iStatus) {
            case 423:  // Locked: another write of the file is in progress
            case 429:  // Too Many Requests
            case 503:  // Service Unavailable
                return true;
            case 409:  // a concurrent write, as some servers report it; a GET has no such conflict
                return fWrite;
            case 500:  // some object stores answer a read during a write so; a read can be repeated
                return !fWrite;
            default:
                return false;
        }
    }
    // A body cut short after a good status line (a read racing a write, or
    // a connection closed early). A transfer that stalled is not repeated:
    // it has already used up its time.
    if (fWrite || response.fTimedOut) return false;
    return response.fShortBody;
}

bool ServerPolicy::IsLostRace(const HttpResponse& written) const {
    return written.AnsweredWith(412);
}

bool ServerPolicy::IsWeakTag(const std::string& strETag) const { return IsWeakETag(strETag); }

std::string ServerPolicy::IfMatchFor(const std::string& strETag) const {
    if (strETag.empty() || IsWeakTag(strETag)) return {};
    return strETag;
}

milliseconds ServerPolicy::RetryAfter(const HttpResponse& response) const {
    std::string strValue;
    if (!FindHeader(response.strHeader, "Retry-After", &strValue)) return milliseconds(0);
    long iSeconds = 0;
    bool fDigits = false;
    // Seconds only; a date is taken as "as long as allowed".
    for (std::size_t i = 0; i < strValue.size() && strValue[i] >= '0' && strValue[i] <= '9'; ++i) {
        fDigits = true;
        iSeconds = std::min(iSeconds * 10 + (strValue[i] - '0'), 3600L);
    }
    if (!fDigits) return kRetryAfterCap;
    return std::min(milliseconds(iSeconds * 1000), kRetryAfterCap);
}

std::string ServerPolicy::DescribeRefusal(const HttpResponse&) const { return {}; }

int ServerPolicy::MaxConflicts() const { return kMaxWrites; }

bool ServerPolicy::MayLock() const { return true; }

milliseconds ServerPolicy::LockWaitBudget() const { return kLockWaitBudget; }

}  // namespace parvane
