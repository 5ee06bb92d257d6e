// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/Inet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Translation.h"
#include "Utils.h"
#include "net/inetUtils.h"

namespace parvane {

namespace {

using Clock = std::chrono::steady_clock;

// The authorities trusted beside (or instead of) the system's store.
struct TrustedAuthorities {
    std::string strFile;  // CURLOPT_CAINFO; empty: libcurl's own
    std::string strDir;   // CURLOPT_CAPATH; empty: libcurl's own
};

std::string Environment(const char* szName) {
    const char* sz = std::getenv(szName);  // NOLINT(concurrency-mt-unsafe)
    return sz ? sz : "";
}

// libcurl's own store, as a fresh handle has it (a handle once set
// reports what was set).
const TrustedAuthorities& BuiltInAuthorities() {
    static const TrustedAuthorities builtIn = [] {
        TrustedAuthorities found;
        if (CURL* easy = curl_easy_init()) {
            char* szFile = nullptr;
            char* szDir = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &szFile) == CURLE_OK && szFile)
                found.strFile = szFile;
            if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &szDir) == CURLE_OK && szDir)
                found.strDir = szDir;
            curl_easy_cleanup(easy);
        }
        return found;
    }();
    return builtIn;
}

// The configuration's ca_file first; else the variables people set for
// curl and OpenSSL (libcurl itself reads none of them: it is built with
// the system's store compiled in).
TrustedAuthorities TrustedAuthoritiesFor(const std::string& strCAFile) {
    TrustedAuthorities trusted;
    if (!strCAFile.empty()) {
        trusted.strFile = strCAFile;
        return trusted;
    }
    trusted.strFile = Environment("CURL_CA_BUNDLE");
    if (trusted.strFile.empty()) trusted.strFile = Environment("SSL_CERT_FILE");
    trusted.strDir = Environment("SSL_CERT_DIR");
    return trusted;
}

// How long one wait on the sockets lasts, and how often the desktop gets
// its events handled while a transfer waits.
constexpr int kPollMs = 10;
constexpr auto kPumpEvery = std::chrono::milliseconds(10);
// Below this size a PUT body goes without "Expect: 100-continue": the extra
// round trip costs more than sending a small body that may be refused.
constexpr std::int64_t kExpectThreshold = std::int64_t{1024} * 1024;
// A server keeps an idle connection open for a few seconds (5 s in the
// default configurations of Apache and lighttpd) and holds a slot for it
// all that time. A request this long after the last one to the same server,
// such as a poll of the refresh timer, goes on a connection of its own that
// is closed as soon as it is answered: kept, it would only hold a slot there
// until the server drops it, and a reuse near that moment races the drop.
// An operation's requests, which follow each other closely, share one.
constexpr auto kLoneAfter = std::chrono::seconds(4);

// scheme://host:port of a URL, for the remembered auth schemes; the host
// alone for messages. Never the user part.
std::string UrlPart(const std::string& strURL, CURLUPart part) {
    std::string strResult;
    CURLU* h = curl_url();
    if (!h) return strResult;
    if (curl_url_set(h, CURLUPART_URL, strURL.c_str(), 0) == CURLUE_OK) {
        char* sz = nullptr;
        if (curl_url_get(h, part, &sz, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) ==
                CURLUE_OK &&
            sz) {
            strResult = sz;
            curl_free(sz);
        }
    }
    curl_url_cleanup(h);
    return strResult;
}

// A size in words: "64 MiB", "64 KiB" or "1000 bytes".
std::string SizeText(std::int64_t iBytes) {
    constexpr std::int64_t kKiB = 1024;
    if (iBytes >= kKiB * kKiB && iBytes % (kKiB * kKiB) == 0)
        return std::to_string(iBytes / (kKiB * kKiB)) + " MiB";
    if (iBytes >= kKiB && iBytes % kKiB == 0) return std::to_string(iBytes / kKiB) + " KiB";
    return std::to_string(iBytes) + " bytes";
}

// A duration in words, in seconds when whole.
std::string DurationText(long iMs) {
    if (iMs % 1000 == 0) return std::to_string(iMs / 1000) + " s";
    return std::to_string(iMs) + " ms";
}

std::string Origin(const std::string& strURL) {
    return UrlPart(strURL, CURLUPART_SCHEME) + "://" + UrlPart(strURL, CURLUPART_HOST) + ":" +
           UrlPart(strURL, CURLUPART_PORT);
}

}  // namespace

// One request in flight. It lives on the stack of the Execute that runs it;
// a nested Execute that drives the shared multi handle marks it done.
struct Transfer {
    const std::vector<curl_socket_t>* pSockets = nullptr;  // the Inet's open connections
    const HttpRequest* pRequest = nullptr;
    HttpResponse* pResponse = nullptr;
    std::string strBlock;       // header lines of the response being read
    bool fFinalStatus = false;  // the response being read is not a 1xx
    bool f2xx = false;
    FILE* pOut = nullptr;  // the GET body's file
    bool fOutWritten = false;
    bool fWriteFailed = false;
    bool fTooLarge = false;
    std::int64_t iMaxMemory = -1;  // the bound of a body kept in memory; -1: none
    FILE* pIn = nullptr;           // the PUT body's file
    std::size_t iBodyPos = 0;      // read position in strBody
    std::int64_t iBodyBytes = 0;   // of the response's body, kept or streamed
    bool fDone = false;
    CURLcode result = CURLE_OK;
    bool fCancelRequested = false;
    std::int64_t iNow = 0, iTotal = 0;
    std::int64_t iMovedTotal = 0;  // bytes both ways, for the stall check
    char szError[CURL_ERROR_SIZE] = {};
};

struct Inet::Impl {
    CURLM* multi = nullptr;
    TransferLimits limits;
    // The auth schemes each server offered in its last 401, so that a
    // server that only speaks Basic gets the credentials at once instead
    // of after a probe without them.
    std::map<std::string, long> authAvail;
    // When the last request to each server ended.
    std::map<std::string, Clock::time_point> lastEnd;
    bool fKeepFirst = false;  // KeepFirstConnection
    // Handles of finished transfers, kept for the next ones (one each for
    // a transfer started inside another's wait): a fresh handle per request
    // costs more than a poll's own work, and a kept one resumes its TLS
    // session on a new connection instead of a full handshake.
    std::vector<CURL*> idle;

    // Every connection's socket, for the quick ACK of each response (libcurl
    // names a transfer's own socket only once the transfer is over).
    std::vector<curl_socket_t> sockets;

    // The origin each kept handle last served.
    std::map<CURL*, std::string> servedBy;

    // A handle for the next transfer. fKeepAuth: the origin is known to
    // want Digest alone; a handle that served it keeps the server's nonce
    // (curl_easy_reset would drop it and cost a 401 per request), so it is
    // taken first and only set back option by option.
    CURL* TakeHandle(const std::string& strOrigin, bool fKeepAuth) {
        if (idle.empty()) return curl_easy_init();
        auto it = idle.end() - 1;
        if (fKeepAuth) {
            const auto itSame = std::find_if(idle.begin(), idle.end(), [&](CURL* easy) {
                const auto itServed = servedBy.find(easy);
                return itServed != servedBy.end() && itServed->second == strOrigin;
            });
            if (itSame != idle.end()) it = itSame;
        }
        CURL* easy = *it;
        idle.erase(it);
        const auto itServed = servedBy.find(easy);
        if (fKeepAuth && itServed != servedBy.end() && itServed->second == strOrigin)
            SetBack(easy);
        else
            curl_easy_reset(easy);
        return easy;
    }
    void GiveBack(CURL* easy, const std::string& strOrigin) {
        servedBy[easy] = strOrigin;
        idle.push_back(easy);
    }
    // Every option Execute sets only sometimes, back to libcurl's default;
    // the ones it always sets need nothing. An option Execute comes to set
    // only sometimes goes here too.
    static void SetBack(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);  // also ends NOBODY and UPLOAD
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
        curl_easy_setopt(easy, CURLOPT_READDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, static_cast<curl_seek_callback>(nullptr));
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, static_cast<void*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L);
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(CURL_MAX_WRITE_SIZE));
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 0L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L);
        curl_easy_setopt(easy, CURLOPT_AWS_SIGV4, static_cast<char*>(nullptr));
    }

    void DrainMessages() {
        int iLeft = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &iLeft)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            if (t) {
                t->fDone = true;
                t->result = msg->data.result;
            }
        }
    }
};

namespace {

// Acknowledges what has arrived at once instead of after the delayed-ACK
// timeout. A server with Nagle's algorithm on (Ceph's gateway by default)
// writes a response's header and body apart and holds the body until the
// header is acknowledged: without this every small response waits ~40 ms.
// Linux leaves quick-ACK mode again as traffic goes both ways, so it is
// set anew for each response; setting it also sends an ACK that is due.
void AckAtOnce(curl_socket_t hSocket) {
#ifdef TCP_QUICKACK
    if (hSocket == CURL_SOCKET_BAD) return;
    const int iOn = 1;
    (void)setsockopt(hSocket, IPPROTO_TCP, TCP_QUICKACK, &iOn, sizeof iOn);
#else
    (void)hSocket;
#endif
}

int SocketOptions(void* user, curl_socket_t hSocket, curlsocktype purpose) {
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
    static_cast<std::vector<curl_socket_t>*>(user)->push_back(hSocket);
    AckAtOnce(hSocket);
    return CURL_SOCKOPT_OK;
}

int CloseSocket(void* user, curl_socket_t hSocket) {
    auto& sockets = *static_cast<std::vector<curl_socket_t>*>(user);
    sockets.erase(std::remove(sockets.begin(), sockets.end(), hSocket), sockets.end());
    return ::close(hSocket);
}

size_t HeaderCallback(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string strLine(data, size * n);
    if (strLine.compare(0, 5, "HTTP/") == 0) {
        // Also acknowledges a 100 Continue at once: the final answer that
        // follows it would wait for that ACK too.
        for (curl_socket_t hSocket : *t->pSockets) AckAtOnce(hSocket);
        // A new response begins (after a 100 Continue or an auth round):
        // only the last one counts.
        t->strBlock.clear();
        t->pResponse->strBody.clear();
        t->iBodyBytes = 0;
        if (t->pOut && t->fOutWritten) {
            std::rewind(t->pOut);
            if (ftruncate(fileno(t->pOut), 0) != 0) t->fWriteFailed = true;
            t->fOutWritten = false;
        }
        int iCode = GetStatusCode(strLine);
        t->fFinalStatus = iCode < 100 || iCode >= 200;
        t->f2xx = iCode >= 200 && iCode < 300;
    }
    // A body kept in memory gets its room at once: appending a box file of
    // some megabytes piece by piece copies it over and over as it grows.
    // A length beyond the cap is left to grow as it comes.
    constexpr std::int64_t kReserveCap = std::int64_t{64} * 1024 * 1024;
    if (t->f2xx && !t->pOut && t->pRequest->strMethod == "GET" &&
        StartsWithNoCase(strLine, "content-length:")) {
        const std::string strValue = Trim(strLine.substr(15));
        if (!strValue.empty() && strValue.size() < 12 &&
            strValue.find_first_not_of("0123456789") == std::string::npos) {
            const std::int64_t iLength = std::stoll(strValue);
            // Never more than the request takes: a longer body is given up.
            const std::int64_t iMax = t->iMaxMemory;
            // With room for a few entries more: a box file's change is made
            // in the text as read, which then needs no copy of its own.
            constexpr std::int64_t kRoom = 4096;
            if (iLength <= kReserveCap && (iMax < 0 || iLength <= iMax))
                t->pResponse->strBody.reserve(static_cast<std::size_t>(
                    iMax < 0 ? iLength + kRoom : std::min(iLength + kRoom, iMax)));
        }
    }
    t->strBlock += strLine;
    return size * n;
}

// Opens a file for a download, emptied. An empty file (the usual case: a
// temporary file made for it) is not truncated again: ext4 writes back a
// file that was truncated and rewritten when it is closed, which made the
// close of a 1 GiB download take a third of a second or more.
std::FILE* OpenForWriting(const std::string& strPath) {
    const int hFile = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (hFile < 0) return nullptr;
    struct stat st {};
    if (::fstat(hFile, &st) != 0 || (st.st_size != 0 && ::ftruncate(hFile, 0) != 0)) {
        ::close(hFile);
        return nullptr;
    }
    std::FILE* pFile = ::fdopen(hFile, "wb");
    if (!pFile) ::close(hFile);
    return pFile;
}

size_t WriteCallback(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t iBytes = size * n;
    t->iBodyBytes += static_cast<std::int64_t>(iBytes);
    if (t->pOut && t->f2xx) {
        if (std::fwrite(data, 1, iBytes, t->pOut) != iBytes) {
            t->fWriteFailed = true;
            return 0;  // aborts the transfer
        }
        t->fOutWritten = true;
        return iBytes;
    }
    // Counted here, since only a length given in advance stops libcurl
    // itself (CURLOPT_MAXFILESIZE_LARGE): a chunked answer never ends there.
    const std::int64_t iMax = t->iMaxMemory;
    if (iMax >= 0 && t->pResponse->strBody.size() + iBytes > static_cast<std::size_t>(iMax)) {
        t->fTooLarge = true;
        return 0;  // aborts the transfer
    }
    std::string& strBody = t->pResponse->strBody;
    // Grown by doubling as append would, but in steps that end on the
    // bound (the bound halved so many times): the string never doubles past
    // it, so an answer that keeps coming costs the bound and half of it.
    if (iMax >= 0 && strBody.size() + iBytes > strBody.capacity()) {
        const std::size_t iWant = strBody.size() + iBytes;
        std::size_t iStep = static_cast<std::size_t>(iMax);
        while (iStep / 2 >= iWant) iStep /= 2;
        strBody.reserve(iStep);
    }
    strBody.append(data, iBytes);
    return iBytes;
}

size_t ReadCallback(char* buffer, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t iMax = size * n;
    if (t->pIn) {
        size_t iRead = std::fread(buffer, 1, iMax, t->pIn);
        if (iRead == 0 && std::ferror(t->pIn)) return CURL_READFUNC_ABORT;
        return iRead;
    }
    const std::string& strBody = t->pRequest->strBody;
    size_t iCount = std::min(iMax, strBody.size() - t->iBodyPos);
    std::memcpy(buffer, strBody.data() + t->iBodyPos, iCount);
    t->iBodyPos += iCount;
    return iCount;
}

// libcurl rewinds the body when it must send it again (an auth round).
int SeekCallback(void* user, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    if (t->pIn)
        return fseeko(t->pIn, offset, SEEK_SET) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    if (offset < 0 || static_cast<std::size_t>(offset) > t->pRequest->strBody.size())
        return CURL_SEEKFUNC_FAIL;
    t->iBodyPos = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Only records: the desktop's progress is told from the wait loop, outside
// libcurl, because it may handle events and so start another transfer.
int XferInfoCallback(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                     curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    t->iMovedTotal = dlnow + ulnow;
    if (t->pRequest->strMethod == "PUT") {
        t->iNow = ulnow;
        t->iTotal = ultotal;
    } else {
        t->iNow = dlnow;
        t->iTotal = dltotal;
    }
    return t->fCancelRequested ? 1 : 0;
}

// One turn of the wait: the progress, then the desktop's events, both with
// the pump depth raised.
class TurnPump : public EventPump {
public:
    TurnPump(EventPump& pump, Transfer& t) : m_pump(pump), m_t(t) {}
    void ProcessPendingEvents() override {
        if (m_t.pRequest->pProgress && !m_t.pRequest->pProgress->Update(m_t.iNow, m_t.iTotal) &&
            !m_t.fDone)
            m_t.fCancelRequested = true;
        if (fEvents) m_pump.ProcessPendingEvents();
    }
    bool fEvents = true;

private:
    EventPump& m_pump;
    Transfer& m_t;
};

}  // namespace

Inet::Inet(EventPump& pump) : m_pump(pump), m_impl(new Impl) {}

Inet::~Inet() {
    for (CURL* easy : m_impl->idle) curl_easy_cleanup(easy);
    if (m_impl->multi) curl_multi_cleanup(m_impl->multi);
    delete m_impl;
}

void Inet::SetLimits(const TransferLimits& limits) { m_impl->limits = limits; }

void Inet::KeepFirstConnection(bool fKeep) { m_impl->fKeepFirst = fKeep; }

void Inet::SetTimeouts(long iConnectMs, long iStallSeconds) {
    m_impl->limits.iConnectMs = iConnectMs;
    m_impl->limits.iStallSeconds = iStallSeconds;
}

long Inet::ConnectMs() const { return m_impl->limits.iConnectMs; }
long Inet::StallSeconds() const { return m_impl->limits.iStallSeconds; }

HttpResponse Inet::Execute(const HttpRequest& request) {
    URL = request.strURL;
    HttpResponse response;
    // Once per process, before the first handle; a function-local static,
    // since transfers may start on several threads at once.
    static const bool fCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!fCurlReady) {
        response.fTransportError = true;
        response.strError = Tr("libcurl could not be initialised");
        return response;
    }
    if (!m_impl->multi) m_impl->multi = curl_multi_init();
    if (!m_impl->multi) {
        response.fTransportError = true;
        response.strError = Tr("cannot start a transfer");
        return response;
    }
    const std::string strHost = UrlPart(request.strURL, CURLUPART_HOST);
    auto fail = [&](const std::string& strWhy) {
        response.fTransportError = true;
        response.strError = strWhy;
        return response;
    };

    const TransferLimits& limits = m_impl->limits;
    Transfer t;
    t.pRequest = &request;
    t.pResponse = &response;
    t.iMaxMemory = limits.iMaxMemoryBody;
    if (request.iMaxBody >= 0 && (t.iMaxMemory < 0 || request.iMaxBody < t.iMaxMemory))
        t.iMaxMemory = request.iMaxBody;
    // A LOCK carries its body as a PUT does; OPTIONS and UNLOCK carry none.
    const bool fPut = request.strMethod == "PUT" || request.strMethod == "LOCK";
    const bool fHead = request.strMethod == "HEAD";
    const bool fCustom = request.strMethod == "LOCK" || request.strMethod == "UNLOCK" ||
                         request.strMethod == "OPTIONS";
    if (!fPut && !fHead && !fCustom && request.strMethod != "GET")
        return fail(Tr("unsupported method %1", {request.strMethod}));
    for (const std::string& strLine : request.vecHeaders) {
        if (strLine.find_first_of("\r\n") != std::string::npos)
            return fail(Tr("a header line holds a line break"));
    }
    // libcurl would guess http for an address without a scheme, and names
    // are encoded as one segment only under a web root: such a path could
    // reach another resource once libcurl resolves its dot segments.
    if (!IsWebRoot(request.strURL))
        return fail(Tr("the server root is not an http:// or https:// address"));

    // The region goes into the signature's scope: a character that would
    // end a field of libcurl's provider string there is refused.
    const bool fS3 = !S3Region.empty();
    if (fS3 &&
        S3Region.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos)
        return fail(Tr("the S3 region \"%1\" is not a region name", {S3Region}));

    std::int64_t iBodySize = static_cast<std::int64_t>(request.strBody.size());
    if (fPut && !request.strBodyFile.empty()) {
        t.pIn = std::fopen(request.strBodyFile.c_str(), "rb");
        struct stat st {};
        if (!t.pIn || fstat(fileno(t.pIn), &st) != 0) {
            if (t.pIn) std::fclose(t.pIn);
            return fail(Tr("cannot read %1", {request.strBodyFile}));
        }
        iBodySize = st.st_size;
    }
    if (!fPut && !fHead && !request.strOutputFile.empty()) {
        t.pOut = OpenForWriting(request.strOutputFile);
        if (!t.pOut) return fail(Tr("cannot write %1", {request.strOutputFile}));
    }

    const std::string strOrigin = Origin(request.strURL);
    // A server that wants Digest alone is answered ahead of its challenge,
    // with the nonce of its last one, kept on the handle that met it.
    const auto itAvail = m_impl->authAvail.find(strOrigin);
    const bool fDigestOnly =
        !fS3 && !UserName.empty() && itAvail != m_impl->authAvail.end() &&
        (itAvail->second & (CURLAUTH_BASIC | CURLAUTH_DIGEST)) == CURLAUTH_DIGEST;
    CURL* easy = m_impl->TakeHandle(strOrigin, fDigestOnly);
    if (!easy) {
        if (t.pIn) std::fclose(t.pIn);
        if (t.pOut) std::fclose(t.pOut);
        return fail(Tr("cannot start a transfer"));
    }
    t.pSockets = &m_impl->sockets;
    curl_easy_setopt(easy, CURLOPT_URL, request.strURL.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, SocketOptions);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, &m_impl->sockets);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, CloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &m_impl->sockets);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.szError);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Where a private authority is trusted. A kept handle carries what the
    // last request set, so the built-in store is set back when none is
    // named (NULL would disable it).
    const TrustedAuthorities trusted = TrustedAuthoritiesFor(CAFile);
    const TrustedAuthorities& builtIn = BuiltInAuthorities();
    const std::string& strCAInfo = trusted.strFile.empty() ? builtIn.strFile : trusted.strFile;
    const std::string& strCAPath = trusted.strDir.empty() ? builtIn.strDir : trusted.strDir;
    if (!strCAInfo.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, strCAInfo.c_str());
    if (!strCAPath.empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, strCAPath.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.iConnectMs);
    // A read whose answer stays in memory has a deadline, so that a server
    // dripping a byte now and then cannot hold it (nor the refresh) for
    // ever; a document streamed either way has only the stall check.
    const bool fDeadline =
        limits.iDeadlineMs > 0 && request.strOutputFile.empty() && request.strBodyFile.empty();
    // The wait below keeps it; libcurl's own timer, a second later, only
    // backs it up (its clock is not this one).
    if (fDeadline) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.iDeadlineMs + 1000L);
    // A length announced past the bound ends the read before its body. A
    // HEAD has none: its length is the size asked for, of any document.
    if (t.iMaxMemory >= 0 && !t.pOut && !fHead)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.iMaxMemory));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.iStallSeconds);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    // A download into a file reads in large pieces: at libcurl's default of
    // 16 KiB a 1 GiB document costs 65,000 wake-ups and reads.
    if (!request.strOutputFile.empty()) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, XferInfoCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    const auto itLastEnd = m_impl->lastEnd.find(strOrigin);
    const bool fFirst = itLastEnd == m_impl->lastEnd.end();
    if ((fFirst && !m_impl->fKeepFirst) ||
        (!fFirst && Clock::now() - itLastEnd->second >= kLoneAfter)) {
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(
        easy, CURLOPT_MAXAGE_CONN,
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(kLoneAfter).count()));
    const std::string strSigV4 = "aws:amz:" + S3Region + ":s3";
    if (fS3 && !UserName.empty()) {
        curl_easy_setopt(easy, CURLOPT_AWS_SIGV4, strSigV4.c_str());
        curl_easy_setopt(easy, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
    } else if (!UserName.empty()) {
        long iAuth = CURLAUTH_BASIC | CURLAUTH_DIGEST;
        auto it = m_impl->authAvail.find(strOrigin);
        if (it != m_impl->authAvail.end() && (it->second & iAuth) != 0) iAuth = it->second & iAuth;
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, iAuth);
        curl_easy_setopt(easy, CURLOPT_USERNAME, UserName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Password.c_str());
    }

    struct curl_slist* headers = nullptr;
    // The body is not hashed into the signature (a document may be large and
    // is streamed); a store refuses every signed request without this.
    if (fS3) headers = curl_slist_append(headers, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
    if (!request.strIfMatch.empty())
        headers = curl_slist_append(headers, ("If-Match: " + request.strIfMatch).c_str());
    if (!request.strIfNoneMatch.empty())
        headers = curl_slist_append(headers, ("If-None-Match: " + request.strIfNoneMatch).c_str());
    for (const std::string& strLine : request.vecHeaders)
        headers = curl_slist_append(headers, strLine.c_str());
    if (fCustom) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.strMethod.c_str());
    if (fHead) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (fPut) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, &t);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekCallback);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(iBodySize));
        // Not emptied to an object store: libcurl 7.88 signs the emptied
        // header as if it were sent, and every signature would be refused.
        // There the header stays and the body goes without waiting for the
        // 100, which would cost a round trip (or the full second libcurl
        // waits for a store that does not send one).
        if (iBodySize < kExpectThreshold) {
            if (fS3)
                curl_easy_setopt(easy, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
            else
                headers = curl_slist_append(headers, "Expect:");
        }
        // A document body goes on a connection of its own: libcurl sends a
        // request again by itself when a reused connection dies before any
        // answer, and a second upload of a body whose first may have been
        // stored would find the name taken by itself. Box and information
        // files are small and safe to repeat (conditional or idempotent).
        if (!request.strBodyFile.empty()) curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.iDeadlineMs);
    bool fStarted = curl_multi_add_handle(m_impl->multi, easy) == CURLM_OK;
    if (request.pProgress) request.pProgress->Begin(request.strProgressName, fPut);
    TurnPump turn(m_pump, t);
    auto lastPump = Clock::now() - kPumpEvery;
    // libcurl's low-speed check averages over a few seconds; a transfer is
    // abandoned here once no byte at all has moved for the stall time.
    auto lastMove = Clock::now();
    std::int64_t iMoved = -1;
    const auto stallTime = std::chrono::seconds(limits.iStallSeconds);
    bool fStalled = false;
    bool fOverDeadline = false;
    while (fStarted && !t.fDone) {
        int iRunning = 0;
        CURLMcode mc = curl_multi_perform(m_impl->multi, &iRunning);
        m_impl->DrainMessages();
        if (t.fDone) break;
        if (mc != CURLM_OK) {
            t.fDone = true;
            t.result = CURLE_FAILED_INIT;
            std::snprintf(t.szError, sizeof t.szError, "%s", curl_multi_strerror(mc));
            break;
        }
        curl_multi_poll(m_impl->multi, nullptr, 0, kPollMs, nullptr);
        auto now = Clock::now();
        if (now - lastPump >= kPumpEvery) {
            PumpEvents(turn);
            lastPump = Clock::now();
        }
        if (t.fCancelRequested && !t.fDone) {
            t.fDone = true;
            t.result = CURLE_ABORTED_BY_CALLBACK;
        }
        if (t.iMovedTotal != iMoved) {
            iMoved = t.iMovedTotal;
            lastMove = Clock::now();
        } else if (!t.fDone && Clock::now() - lastMove >= stallTime) {
            t.fDone = true;
            t.result = CURLE_OPERATION_TIMEDOUT;
            fStalled = true;
        } else if (!t.fDone && fDeadline && Clock::now() >= deadline) {
            t.fDone = true;
            t.result = CURLE_OPERATION_TIMEDOUT;
        }
    }
    // libcurl's own timer (CURLOPT_TIMEOUT_MS) may have been first.
    if (fDeadline && t.result == CURLE_OPERATION_TIMEDOUT && !fStalled && Clock::now() >= deadline)
        fOverDeadline = true;
    if (t.result == CURLE_FILESIZE_EXCEEDED) t.fTooLarge = true;
    if (request.pProgress) {
        // The last figures, then the end.
        if (t.result == CURLE_OK) {
            turn.fEvents = false;
            PumpEvents(turn);
        }
        request.pProgress->End();
    }

    if (fStarted) curl_multi_remove_handle(m_impl->multi, easy);
    m_impl->lastEnd[strOrigin] = Clock::now();
    long iAvail = 0;
    if (curl_easy_getinfo(easy, CURLINFO_HTTPAUTH_AVAIL, &iAvail) == CURLE_OK && iAvail != 0)
        m_impl->authAvail[strOrigin] = iAvail;
    m_impl->GiveBack(easy, strOrigin);
    curl_slist_free_all(headers);
    if (t.pIn) std::fclose(t.pIn);
    if (t.pOut) {
        if (std::fflush(t.pOut) != 0) t.fWriteFailed = true;
        if (std::fclose(t.pOut) != 0) t.fWriteFailed = true;
    }

    response.strHeader = t.strBlock;
    response.iStatus = GetStatusCode(t.strBlock);
    FindHeader(t.strBlock, "ETag", &response.strETag);
    std::string strLength;
    if (FindHeader(t.strBlock, "Content-Length", &strLength) && !strLength.empty() &&
        strLength.find_first_not_of("0123456789") == std::string::npos) {
        try {
            response.iContentLength = std::stoll(strLength);
        } catch (...) {
            response.iContentLength = -1;
        }
    }

    if (!fStarted) {
        response.fTransportError = true;
        response.strError = Tr("cannot start a transfer to %1", {strHost});
    } else if (t.result == CURLE_ABORTED_BY_CALLBACK && t.fCancelRequested) {
        response.fCancelled = true;
        response.strError = Tr("cancelled");
    } else if (t.fTooLarge) {
        response.fTransportError = true;
        response.fTooLarge = true;
        response.strError =
            strHost.empty()
                ? Tr("the answer is larger than %1, more than is read of any answer",
                     {SizeText(t.iMaxMemory)})
                : Tr("the answer is larger than %1, more than is read of any answer (%2)",
                     {SizeText(t.iMaxMemory), strHost});
    } else if (t.fWriteFailed) {
        response.fTransportError = true;
        response.strError = Tr("cannot write %1", {request.strOutputFile});
    } else if (t.result != CURLE_OK) {
        response.fTransportError = true;
        response.fTimedOut = t.result == CURLE_OPERATION_TIMEDOUT;
        // Closed early (a partial file to libcurl) or reset in the middle
        // (a receive error): either way less than the length it announced.
        response.fShortBody =
            t.result == CURLE_PARTIAL_FILE ||
            (!fHead && response.iContentLength >= 0 && t.iBodyBytes < response.iContentLength);
        std::string strWhy =
            fStalled        ? Tr("no data moved for %1 s", {std::to_string(limits.iStallSeconds)})
            : fOverDeadline ? Tr("the answer took longer than %1, the most a read may take",
                                 {DurationText(limits.iDeadlineMs)})
            : t.szError[0]  ? t.szError
                            : curl_easy_strerror(t.result);
        response.strError = strWhy + (strHost.empty() ? "" : " (" + strHost + ")");
        if (t.result == CURLE_PEER_FAILED_VERIFICATION || t.result == CURLE_SSL_CACERT_BADFILE ||
            t.result == CURLE_SSL_ISSUER_ERROR) {
            response.strError =
                Tr("%1. The server's certificate is not trusted here (it is refused, nothing was "
                   "sent): if the server uses a private certification authority, add that "
                   "authority to the system's store (on Debian: copy it to "
                   "/usr/local/share/ca-certificates/ and run update-ca-certificates) or name its "
                   "certificate in ca_file in the configuration (parvane-cli: --cacert FILE); if "
                   "the certificate is meant for another name, use the name it is for in "
                   "server_root",
                   {response.strError});
        }
    }
    // What came of an answer given up over a bound goes at once.
    if (t.fTooLarge || fOverDeadline) std::string().swap(response.strBody);
    return response;
}

}  // namespace parvane
