// SPDX-License-Identifier: GPL-3.0-or-later
// An exclusive WebDAV write lock on one box file, held across the read, the
// write and the read-back of one change. Servers that check If-Match without
// a lock (Apache), or not at all (nginx), let two writers holding the same
// tag both succeed, and the later one silently drops the other's entry; a
// PUT without the lock's token on a locked file is refused with 423 by
// every server that offers locks, so the lock closes that window.
#pragma once

#include <chrono>
#include <string>

#include "box/BoxSession.h"
#include "net/Inet.h"
#include "net/ServerPolicy.h"

namespace parvane {

class BoxFileLock {
public:
    // How long the server keeps a lock that is never released (a client
    // that went away): what another client then waits. A change that takes
    // longer keeps its lock fresh (KeepFresh); one that loses it all the
    // same has its write refused (412, the If header no longer holds) and
    // starts again.
    static constexpr int kTimeoutSeconds = kLockTimeoutSeconds;
    // A lock held this long is refreshed before the next request under it.
    static constexpr int kFreshSeconds = 3;

    // strBoxName goes into the lock's owner, for whoever looks at the lock.
    BoxFileLock(BoxSession& session, std::string strURL, const std::string& strBoxName);
    ~BoxFileLock();  // releases
    BoxFileLock(const BoxFileLock&) = delete;
    BoxFileLock& operator=(const BoxFileLock&) = delete;

    // Whether the session's server offers locks (class 2 in the DAV header
    // of the OPTIONS answer for strURL). Asked once per server root and kept
    // by the session; never on an S3 root; a server that could not be asked is
    // taken as one without, and asked again next time.
    static bool IsOffered(BoxSession& session, const std::string& strURL);

    // Asks for the lock; the server's answer. Held() tells whether it was
    // granted (a 2xx with a usable token, from the Lock-Token header, with
    // or without its angle brackets, or else from the body's lockdiscovery).
    // A 2xx without one: GrantedWithoutToken(), and the lock is given back
    // where its token can at least be named in an UNLOCK.
    HttpResponse Take();
    bool Held() const { return !m_strToken.empty(); }
    bool GrantedWithoutToken() const { return m_fTokenless; }
    // The header line that lets a write through the lock.
    std::string IfHeader() const { return "If: (<" + m_strToken + ">)"; }
    // Refreshes a lock held for kFreshSeconds or more; a refresh that fails
    // leaves things as they are (the If header of the write settles them).
    void KeepFresh();
    // UNLOCK when held; its answer is not waited on beyond the request: a
    // lock that stays behind expires by its timeout.
    void Release();

    // For tests: the token of a Lock-Token header in a header block, "" when
    // there is none or it cannot be sent back safely.
    static std::string TokenOf(const std::string& strHeader);
    // The token of a LOCK answer's body (lockdiscovery/activelock/locktoken/
    // href), "" when there is none or it cannot be sent back safely.
    static std::string TokenInBody(const std::string& strBody);
    // The lockinfo of our LOCK: exclusive, write, and an owner that names
    // the program and the box.
    static std::string LockInfo(const std::string& strBoxName);
    // Whether a header block's DAV header lists compliance class 2.
    static bool OffersLocks(const std::string& strHeader);

private:
    BoxSession& m_session;
    std::string m_strURL;
    std::string m_strLockInfo;
    std::string m_strToken;
    bool m_fTokenless = false;
    std::chrono::steady_clock::time_point m_taken;
};

}  // namespace parvane
