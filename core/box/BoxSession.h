// SPDX-License-Identifier: GPL-3.0-or-later
// What the box-file store, its lock, the set-up's check and the details
// cache need of the client they work for: transfers with the login loop,
// the server's paths and policy, what the server said about locks, and the
// desktop. Inbox implements it; these parts never see the rest of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Desktop.h"
#include "net/Inet.h"

namespace parvane {

class ServerPolicy;

struct FetchOptions {
    std::string strIfNoneMatch;  // sent as If-None-Match when not empty
    std::string strOutputFile;   // the body streams into this file
    TransferProgress* pProgress = nullptr;
    std::string strProgressName;
    bool fMayAskLogin = true;    // false: a 401 is given back without a prompt
    std::int64_t iMaxBody = -1;  // a longer body is given up (fTooLarge)
    bool fHeadOnly = false;      // a HEAD: the headers alone
};

class BoxSession {
public:
    BoxSession() = default;
    virtual ~BoxSession() = default;
    BoxSession(const BoxSession&) = delete;
    BoxSession& operator=(const BoxSession&) = delete;

    // --- Transfers, each with the login prompt on 401
    // The whole response, for callers that must tell "absent" from "failed".
    virtual HttpResponse FetchDocument(const std::string& strPath, const FetchOptions& options) = 0;
    virtual HttpResponse PutDocument(HttpRequest request) = 0;
    // Any other request (OPTIONS, LOCK, UNLOCK).
    virtual HttpResponse SendRequest(HttpRequest request) = 0;
    // A box file under another server root; the own root and its login are
    // back when it returns.
    virtual HttpResponse FetchBoxOf(const std::string& strServerRoot,
                                    const std::string& strBoxName) = 0;

    // --- The server's paths
    virtual const std::string& strServerRoot() const = 0;
    // The region of an S3 root; empty for a web server.
    virtual const std::string& strS3Region() const = 0;
    virtual std::string GetFullBoxConfigPath(const std::string& strBoxName) const = 0;
    virtual std::string GetFullDocPath(const std::string& strLocalPath) const = 0;
    virtual std::string GetFullDocLogPath(const std::string& strLocalPath) const = 0;

    // --- What the server is like
    // The policy given for a server with quirks; nullptr: the usual one for
    // the kind of root (BoxFileStore::PolicyFor).
    virtual const ServerPolicy* pServerPolicy() const = 0;
    // Whether a server root offers WebDAV locks, once its answer said so;
    // nothing before.
    virtual std::optional<bool> LocksOffered(const std::string& strRoot) const = 0;
    virtual void NoteLocksOffered(const std::string& strRoot, bool fOffered) = 0;
    // That a server root took a conditional write it should have refused;
    // true the first time for that root, so that it is said once.
    virtual bool NoteIgnoredCondition(const std::string& strRoot) = 0;

    // --- The desktop
    // The prompts and the event pump that every wait goes through.
    virtual DesktopServices& Desktop() = 0;
    // An operation started by the user is under way: reads of the client's
    // own wait meanwhile.
    virtual bool IsBusy() const = 0;
};

}  // namespace parvane
