// SPDX-License-Identifier: GPL-3.0-or-later
// How a server answers: what is worth asking again, what says a
// conditional write lost its race, how a tag goes into If-Match, how long to
// wait. Every box-file change asks it; a server with quirks gets a subclass.
#pragma once

#include <chrono>
#include <string>

#include "net/Inet.h"

namespace parvane {

// How long a server keeps a WebDAV lock of ours that is never released (a
// client that went away): what another client then waits for it.
constexpr int kLockTimeoutSeconds = 10;

// How a server says things; the one place for what differs between servers.
// A server with quirks gets a subclass, set as the session's pServerPolicy.
class ServerPolicy {
public:
    virtual ~ServerPolicy() = default;
    // An answer that says the request was not carried out for now and may
    // be made again as it is: 423, 429, 503, a 409 on a write (some servers
    // report a concurrent write so), a 500 on a GET (some object stores
    // answer a read during a write so), and a GET whose body ended short of
    // its Content-Length.
    virtual bool IsTransient(const HttpResponse& response, bool fWrite) const;
    // A conditional write refused because the file changed since our read.
    virtual bool IsLostRace(const HttpResponse& written) const;
    // The tag as the If-Match of a write sends it; "" when the tag cannot
    // be used for one (none, or weak: a weak tag never matches If-Match).
    virtual std::string IfMatchFor(const std::string& strETag) const;
    virtual bool IsWeakTag(const std::string& strETag) const;
    // How long the server asked us to wait (Retry-After in seconds), capped;
    // zero when it did not say.
    virtual std::chrono::milliseconds RetryAfter(const HttpResponse& response) const;
    // Words for a refusal of the login after the prompt's bounds, for a
    // server whose refusals say more than their status; "" otherwise.
    virtual std::string DescribeRefusal(const HttpResponse& response) const;
    // How many lost races (and writes found overwritten at read-back) one
    // update takes before it gives up.
    virtual int MaxConflicts() const;
    // Whether a change is made under a WebDAV write lock on the box file
    // when the server offers locks (see BoxFileLock).
    virtual bool MayLock() const;
    // How long one change waits in all for a lock another client holds
    // (423 to its LOCK) before it gives up.
    virtual std::chrono::milliseconds LockWaitBudget() const;
    // Whether the server tests a write's If-Match together with the write,
    // so that two writers holding one tag cannot both pass (a web server
    // may test it before it takes the body).
    virtual bool IsConditionAtomic() const { return false; }
    // Whether the tag a write is answered with is the MD5 digest of the
    // bytes stored (an object stored in one piece), so that it tells that
    // the store holds exactly what was sent.
    virtual bool TagIsDigest() const { return false; }
};

}  // namespace parvane
