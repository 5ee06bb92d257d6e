// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP transfer object: one per main window, over libcurl. It keeps the
// URL of the last request and the credentials, and waits for every transfer
// while letting the desktop handle its events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Desktop.h"

namespace parvane {

// How long a transfer may take and how much of an answer is kept in memory.
struct TransferLimits {
    long iConnectMs = 10000;  // connecting is given up after this
    long iStallSeconds = 30;  // a transfer that moves no byte this long is abandoned
    // A request that streams no file either way (box files, information
    // files, the lock and probe requests) is given up after this, however
    // steadily its answer drips in.
    long iDeadlineMs = 60000;
    // No body kept in memory grows past this (a box file of a million
    // entries is some 60 MB); bodies streamed to a file have no bound.
    std::int64_t iMaxMemoryBody = std::int64_t{64} * 1024 * 1024;
};

struct HttpRequest {
    std::string strMethod = "GET";  // GET, HEAD, PUT; OPTIONS, LOCK (with strBody) or UNLOCK
    std::string strURL;
    // PUT body: the text below, or the file named by strBodyFile, streamed.
    std::string strBody;
    std::string strBodyFile;
    // GET: when set, the body streams into this file instead of strBody.
    std::string strOutputFile;
    std::string strIfMatch;      // sent as If-Match when not empty
    std::string strIfNoneMatch;  // sent as If-None-Match when not empty
    // More header lines ("Name: value"), for the WebDAV lock requests.
    std::vector<std::string> vecHeaders;
    // A body kept in memory longer than this aborts the transfer
    // (fTooLarge); -1: the transfer object's bound (TransferLimits).
    std::int64_t iMaxBody = -1;
    // Shown for a long transfer; Cancel aborts it (fCancelled).
    TransferProgress* pProgress = nullptr;
    std::string strProgressName;
};

struct HttpResponse {
    long iStatus = 0;                  // 0 when no status line arrived
    std::string strHeader;             // the header block, status line first
    std::string strBody;               // unless streamed to a file
    std::string strETag;               // as sent, quotes and W/ included; empty when none
    std::int64_t iContentLength = -1;  // -1 when not given
    bool fTransportError = false;      // no complete response (refused, reset, timed out...)
    bool fTimedOut = false;
    bool fShortBody = false;  // the body ended before its Content-Length
    bool fCancelled = false;  // the user cancelled the progress
    bool fTooLarge = false;   // the body passed the request's iMaxBody or the bound
    std::string strError;     // why, for the user

    // A status line came, and the whole answer with it (not cut off, not
    // cancelled): the status says what the server did.
    bool Answered() const { return !fTransportError && !fCancelled; }
    bool AnsweredWith(long iWanted) const { return Answered() && iStatus == iWanted; }
    bool IsOK() const { return AnsweredWith(200); }
    // Any 2xx: what a PUT is answered with when it was stored.
    bool IsSuccess() const { return Answered() && iStatus >= 200 && iStatus < 300; }
};

class Inet {
public:
    explicit Inet(EventPump& pump);
    ~Inet();
    Inet(const Inet&) = delete;
    Inet& operator=(const Inet&) = delete;

    // Set to the target before every request.
    std::string URL;
    // Empty at start; set after a confirmed login; never cleared.
    std::string UserName;
    std::string Password;
    // Set when the root is an object store with the S3 API: requests are
    // then signed (AWS Signature Version 4 for this region) with the user
    // name as access key and the password as secret, instead of Basic or
    // Digest auth.
    std::string S3Region;
    // A certification authority's certificate (PEM) to trust for https
    // instead of the system's store: the configuration's ca_file. Empty:
    // CURL_CA_BUNDLE or SSL_CERT_FILE when set, with SSL_CERT_DIR, else the
    // system's store.
    std::string CAFile;

    // Runs one request to its end, handling the desktop's events while it
    // waits (through PumpEvents, so IsTransferBusy is true meanwhile).
    // Never follows a redirect. Bounded by the limits (TransferLimits); a
    // transfer given up over one comes back failed, its reason in
    // strError and its body dropped.
    HttpResponse Execute(const HttpRequest& request);

    // A request with no other to its server shortly before goes on a
    // connection that is closed once it is answered (a poll's: kept, it
    // would only hold a slot on the server). A process that makes a few
    // requests in a row and then ends, as the command line does, keeps that
    // connection for the ones that follow at once; its end closes it.
    void KeepFirstConnection(bool fKeep);

    // Tests lower the limits through these.
    void SetLimits(const TransferLimits& limits);
    void SetTimeouts(long iConnectMs, long iStallSeconds);
    long ConnectMs() const;
    long StallSeconds() const;

private:
    struct Impl;
    EventPump& m_pump;
    Impl* m_impl;
};

}  // namespace parvane
