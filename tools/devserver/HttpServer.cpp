// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

namespace parvane::devserver {

namespace {

const char kControlPath[] = "/__faults";
const char kRealm[] = "Basic realm=\"Parvane\"";
const size_t kMaxControlBody = size_t{64} * 1024;

// The comparison is case-sensitive, so "a.PNG" falls through to application/octet-stream.
const char* ContentTypeOf(const std::filesystem::path& path) {
    std::string strExt = path.extension().string();
    if (strExt == ".box" || strExt == ".log" || strExt == ".xml") return "application/xml";
    if (strExt == ".txt" || strExt == ".csv") return "text/plain";
    if (strExt == ".html" || strExt == ".htm") return "text/html";
    if (strExt == ".pdf") return "application/pdf";
    if (strExt == ".png") return "image/png";
    if (strExt == ".jpg" || strExt == ".jpeg") return "image/jpeg";
    return "application/octet-stream";
}

// The text is copied into the response because callers pass temporaries, while the library sends
// the answer after the handler has returned.
MHD_Response* TextResponse(const std::string& strText) {
    MHD_Response* pResponse = MHD_create_response_from_buffer(
        strText.size(), const_cast<char*>(strText.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    return pResponse;
}

// Injected faults can ask for a status that is not listed: 503 gives "server error", 429 just an
// empty line.
const char* ReasonText(int iStatus) {
    switch (iStatus) {
        case 400:
            return "bad request\n";
        case 401:
            return "login required\n";
        case 403:
            return "forbidden\n";
        case 404:
            return "not found\n";
        case 405:
            return "method not allowed\n";
        case 409:
            return "parent folder missing\n";
        case 412:
            return "precondition failed\n";
        case 423:
            return "locked\n";
        case 507:
            return "insufficient storage\n";
        default:
            return iStatus >= 500 ? "server error\n" : "\n";
    }
}

MHD_Response* StatusResponse(int iStatus) {
    MHD_Response* pResponse = TextResponse(ReasonText(iStatus));
    if (iStatus == 401)
        MHD_add_response_header(pResponse, MHD_HTTP_HEADER_WWW_AUTHENTICATE, kRealm);
    if (iStatus == 405)
        MHD_add_response_header(pResponse, MHD_HTTP_HEADER_ALLOW,
                                "GET, HEAD, PUT, OPTIONS, LOCK, UNLOCK");
    return pResponse;
}

// A missing header and an empty one both come back as "", which the callers treat as "not sent".
std::string Header(MHD_Connection* pConnection, const char* pszName) {
    const char* psz = MHD_lookup_connection_value(pConnection, MHD_HEADER_KIND, pszName);
    return psz ? psz : "";
}

// Keeps the request path as sent: FileStore decodes it segment by segment.
size_t KeepEscaped(void*, MHD_Connection*, char* psz) { return std::strlen(psz); }

// A file that cannot be opened reads as empty, and a read error ends the loop with what was read
// so far. It is used for fault answers, where the body is spoiled anyway.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::string strBody;
    int hFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) return strBody;
    char buf[65536];
    ssize_t n;
    while ((n = read(hFile, buf, sizeof buf)) > 0) strBody.append(buf, static_cast<size_t>(n));
    close(hFile);
    return strBody;
}

}  // namespace

struct HttpServer::Request {
    std::string strMethod;
    std::string strRawPath;
    bool fControl = false;
    std::string strControlBody;
    int iPendingStatus = 0;  // answer this once the body has been read
    std::optional<FaultRule> fault;
    ResolvedPath resolved;
    Upload upload;
    std::string strOutcome;  // for the log
    bool fLogged = false;
    bool fPutCounted = false;  // counted in m_putsInProgress
    int iHoldMs = 0;           // a slow disk: the wait before storing
    bool fStaleNonce = false;  // a Digest login with a nonce run out
    std::string strLockBody;   // a LOCK's lockinfo, for the faults that look at it
};

// Bridges the library's C callbacks to the server's methods. A false from Begin, Body or Finish
// becomes MHD_NO, which makes the library close the connection without an answer.
struct Callbacks {
    static MHD_Result Access(void* pCls, MHD_Connection* pConnection, const char* pszUrl,
                             const char* pszMethod, const char*, const char* pUpload,
                             size_t* pcbUpload, void** ppState) {
        auto* pServer = static_cast<HttpServer*>(pCls);
        auto* pReq = static_cast<HttpServer::Request*>(*ppState);
        // The state pointer is null on the first call only, when the headers are in but no body
        // has been handed over. No answer is queued here, even when the status is already known,
        // so that the library goes on to read the body.
        if (!pReq) {
            pReq = new HttpServer::Request;
            *ppState = pReq;
            pReq->strMethod = pszMethod;
            pReq->strRawPath = pszUrl;
            return pServer->Begin(*pReq, pConnection) ? MHD_YES : MHD_NO;
        }
        // Setting the size to 0 tells the library that the whole piece was consumed; otherwise it
        // would offer the rest again. A call with size 0 after the first one means the body is
        // complete.
        if (*pcbUpload > 0) {
            size_t cb = *pcbUpload;
            *pcbUpload = 0;
            return pServer->Body(*pReq, pConnection, pUpload, cb) ? MHD_YES : MHD_NO;
        }
        return pServer->Finish(*pReq, pConnection) ? MHD_YES : MHD_NO;
    }

    static void Completed(void* pCls, MHD_Connection*, void** ppState,
                          MHD_RequestTerminationCode iCode) {
        auto* pReq = static_cast<HttpServer::Request*>(*ppState);
        if (!pReq) return;
        // No outcome means that no answer was queued and no fault was noted, so the log tells a
        // client that left from a connection dropped for another reason.
        if (pReq->strOutcome.empty())
            pReq->strOutcome =
                iCode == MHD_REQUEST_TERMINATED_CLIENT_ABORT ? "client-abort" : "dropped";
        static_cast<HttpServer*>(pCls)->Completed(*pReq);
        delete pReq;  // an unfinished upload removes its temporary file
        *ppState = nullptr;
    }
};

HttpServer::HttpServer(FileStore& store, const Htpasswd* pUsers, Faults* pFaults, bool fLocks)
    : m_fLocks(fLocks), m_store(store), m_pUsers(pUsers), m_pFaults(pFaults) {
    std::random_device device;
    for (int i = 0; i < 32; ++i) m_digestRandom.push_back(static_cast<char>(device() & 0xff));
}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::DigestLoginHolds(MHD_Connection* pConnection, bool& fStale) const {
    fStale = false;
    char* pszUser = MHD_digest_auth_get_username(pConnection);
    if (!pszUser) return false;
    const std::string strUser = pszUser;
    MHD_free(pszUser);
    const std::optional<Htdigest::Digest> digest = m_pDigestUsers->Find(strUser);
    if (!digest) return false;
    const int iResult =
        MHD_digest_auth_check_digest2(pConnection, m_pDigestUsers->Realm().c_str(), strUser.c_str(),
                                      digest->data(), digest->size(), 300, MHD_DIGEST_ALG_MD5);
    fStale = iResult == MHD_INVALID_NONCE;
    return iResult == MHD_YES;
}

bool HttpServer::QueueDigestChallenge(Request& req, MHD_Connection* pConnection) {
    req.strOutcome = "401";
    Log(req);
    MHD_Response* pResponse = TextResponse(ReasonText(401));
    if (!pResponse) return false;
    const MHD_Result iResult = MHD_queue_auth_fail_response2(
        pConnection, m_pDigestUsers->Realm().c_str(), "parvane", pResponse,
        req.fStaleNonce ? MHD_YES : MHD_NO, MHD_DIGEST_ALG_MD5);
    MHD_destroy_response(pResponse);
    return iResult == MHD_YES;
}

bool HttpServer::Start(int iPort, std::string& strError) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(iPort));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // One thread per connection: delays and stalls block only their own
    // client, as a real slow server would.
    m_pDaemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO |
            MHD_USE_ERROR_LOG,
        static_cast<uint16_t>(iPort), nullptr, nullptr, &Callbacks::Access, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_NOTIFY_COMPLETED,
        &Callbacks::Completed, this, MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscaped, nullptr,
        MHD_OPTION_CONNECTION_TIMEOUT, 60u,
        // Digest nonces: signed with this, and their counts kept.
        MHD_OPTION_DIGEST_AUTH_RANDOM, m_digestRandom.size(), m_digestRandom.data(),
        MHD_OPTION_NONCE_NC_SIZE, 1000u, MHD_OPTION_END);
    if (!m_pDaemon) {
        strError = "cannot listen on 127.0.0.1:" + std::to_string(iPort);
        return false;
    }
    const MHD_DaemonInfo* pInfo = MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_BIND_PORT);
    m_iPort = pInfo ? pInfo->port : iPort;
    return true;
}

// The stop signal comes first because MHD_stop_daemon waits for the connection threads, and one of
// them may be sleeping in a delay or a hold. A second call finds no daemon and does nothing more,
// so the destructor can follow an explicit Stop.
void HttpServer::Stop() {
    m_stop.Stop();
    if (m_pDaemon) {
        MHD_stop_daemon(m_pDaemon);
        m_pDaemon = nullptr;
    }
}

bool HttpServer::Begin(Request& req, MHD_Connection* pConnection) {
    if (m_pFaults && (req.strRawPath == kControlPath ||
                      req.strRawPath.rfind(std::string(kControlPath) + "/", 0) == 0)) {
        req.fControl = true;
        return true;
    }
    if (m_pFaults) {
        Faults::Pick pick = m_pFaults->Take(req.strMethod, req.strRawPath);
        if (pick.iDelayMs > 0 && m_stop.WaitFor(pick.iDelayMs)) {
            req.strOutcome = "stopping";
            return false;
        }
        req.fault = pick.fault;
        bool fHead = req.strMethod == MHD_HTTP_METHOD_HEAD;
        if (fHead && req.fault && req.fault->kind != FaultKind::Status) {
            req.strOutcome = req.fault->kind == FaultKind::Reset   ? "fault-reset"
                             : req.fault->kind == FaultKind::Stall ? "fault-stall"
                                                                   : "fault-truncate";
            if (req.fault->kind == FaultKind::Reset) ResetConnection(pConnection);
            if (req.fault->kind == FaultKind::Stall) WaitForClientToLeave(pConnection, m_stop);
            return false;
        }
    }

    if (m_pDigestUsers) {
        if (!DigestLoginHolds(pConnection, req.fStaleNonce)) {
            req.iPendingStatus = 401;
            return true;
        }
    } else if (m_pUsers &&
               !m_pUsers->CheckAuthorization(Header(pConnection, MHD_HTTP_HEADER_AUTHORIZATION))) {
        req.iPendingStatus = 401;
        return true;
    }
    bool fGet = req.strMethod == MHD_HTTP_METHOD_GET || req.strMethod == MHD_HTTP_METHOD_HEAD;
    bool fPut = req.strMethod == MHD_HTTP_METHOD_PUT;
    const bool fOptions = req.strMethod == MHD_HTTP_METHOD_OPTIONS;
    const bool fLocking = m_fLocks && (req.strMethod == "LOCK" || req.strMethod == "UNLOCK");
    if (!fGet && !fPut && !fOptions && !fLocking) {
        req.iPendingStatus = 405;
        return true;
    }
    req.resolved = m_store.Resolve(req.strRawPath);
    if (req.resolved.iStatus != 0) {
        req.iPendingStatus = req.resolved.iStatus;
        return true;
    }
    if (fOptions) return true;
    if (req.resolved.fFolder) {
        req.iPendingStatus = 405;
        return true;
    }
    if (fPut && m_pFaults) {
        const std::string strFile = req.resolved.path.string();
        std::lock_guard lock(m_putsMutex);
        if (m_putsInProgress[strFile] > 0 &&
            m_pFaults->TakeWhen(FaultKind::Locked, req.strMethod, req.strRawPath)) {
            req.strOutcome = "fault-423";
            req.iPendingStatus = 423;
            return true;
        }
        ++m_putsInProgress[strFile];
        req.fPutCounted = true;
        for (FaultKind kind : {FaultKind::Locked, FaultKind::Torn, FaultKind::BusyGet}) {
            if (auto rule = m_pFaults->PeekWhen(kind, req.strMethod, req.strRawPath))
                req.iHoldMs = std::max(req.iHoldMs, rule->iHoldMs);
        }
    }
    if (fPut && (!req.fault || req.fault->fApply)) {
        int iStatus = m_store.BeginPut(req.resolved.path, req.upload);
        if (iStatus != 0) req.iPendingStatus = iStatus;
    }
    return true;
}

// Takes the PUT out of the count. fPutCounted makes this happen once, although FinishPut and
// Completed both call it; without it, a second call could end another client's PUT on the same
// file.
void HttpServer::EndPut(Request& req) {
    if (!req.fPutCounted) return;
    req.fPutCounted = false;
    std::lock_guard lock(m_putsMutex);
    auto it = m_putsInProgress.find(req.resolved.path.string());
    if (it != m_putsInProgress.end() && --it->second <= 0) m_putsInProgress.erase(it);
}

bool HttpServer::Body(Request& req, MHD_Connection* pConnection, const char* pData, size_t cb) {
    if (req.fControl) {
        if (req.strControlBody.size() + cb > kMaxControlBody) return false;
        req.strControlBody.append(pData, cb);
        return true;
    }
    if (req.fault && req.fault->kind == FaultKind::Reset && !req.fault->fApply) {
        req.strOutcome = "fault-reset";
        ResetConnection(pConnection);
        return false;
    }
    if (req.strMethod == "LOCK" && req.strLockBody.size() + cb <= kMaxControlBody)
        req.strLockBody.append(pData, cb);
    // A body that has no place to go is read and dropped, so that the answer
    // reaches a client that is still sending.
    if (req.upload.IsOpen()) req.upload.Write(pData, cb);
    return true;
}

// Takes over pResponse, which callers must not use afterwards: the library holds its own reference
// once it is queued, and the one from creation is released here. An outcome set earlier, such as
// "fault-503", is kept; otherwise the status number is logged.
bool HttpServer::Queue(Request& req, MHD_Connection* pConnection, int iStatus,
                       MHD_Response* pResponse) {
    if (!pResponse) return false;
    if (req.strOutcome.empty()) req.strOutcome = std::to_string(iStatus);
    // Logged before the answer leaves, so a client that has its answer can
    // count on finding its request in the log.
    Log(req);
    MHD_Result iResult = MHD_queue_response(pConnection, static_cast<unsigned>(iStatus), pResponse);
    MHD_destroy_response(pResponse);
    return iResult == MHD_YES;
}

bool HttpServer::Finish(Request& req, MHD_Connection* pConnection) {
    if (req.fControl) return FinishControl(req, pConnection);
    if (req.fault && req.fault->kind == FaultKind::Status && !req.fault->fApply) {
        req.strOutcome = "fault-" + std::to_string(req.fault->iStatus);
        req.upload.Abort();
        return Queue(req, pConnection, req.fault->iStatus, StatusResponse(req.fault->iStatus));
    }
    if (req.iPendingStatus == 401 && m_pDigestUsers) {
        req.upload.Abort();
        return QueueDigestChallenge(req, pConnection);
    }
    if (req.iPendingStatus != 0) {
        req.upload.Abort();
        return Queue(req, pConnection, req.iPendingStatus, StatusResponse(req.iPendingStatus));
    }
    if (req.strMethod == MHD_HTTP_METHOD_PUT) return FinishPut(req, pConnection);
    if (req.strMethod == MHD_HTTP_METHOD_OPTIONS || req.strMethod == "LOCK" ||
        req.strMethod == "UNLOCK")
        return FinishLocking(req, pConnection);
    return FinishGet(req, pConnection);
}

bool HttpServer::FinishGet(Request& req, MHD_Connection* pConnection) {
    const std::filesystem::path& path = req.resolved.path;
    if (m_pFaults && !req.fault && req.strMethod == MHD_HTTP_METHOD_GET) {
        bool fTorn = false, fReadBack = false, fBusy = false;
        {
            std::lock_guard lock(m_putsMutex);
            if (m_pFaults->TakeReadBack(path.string())) {
                fReadBack = true;
            } else if (m_putsInProgress.count(path.string()) &&
                       m_pFaults->TakeWhen(FaultKind::Torn, req.strMethod, req.strRawPath)) {
                fTorn = true;
            } else if (m_putsInProgress.count(path.string()) &&
                       m_pFaults->TakeWhen(FaultKind::BusyGet, req.strMethod, req.strRawPath)) {
                fBusy = true;
            }
        }
        if (fBusy) {
            req.strOutcome = "fault-busy-500";
            return Queue(req, pConnection, 500, StatusResponse(500));
        }
        if (fReadBack) {
            req.strOutcome = "fault-readback";
            ResetConnection(pConnection);
            return false;
        }
        if (fTorn) {
            req.strOutcome = "fault-torn";
            return Queue(
                req, pConnection, 200,
                MakeSpoiledResponse(FaultKind::Truncate, ReadWholeFile(path), pConnection, m_stop));
        }
    }
    if (req.fault) {
        if (req.fault->kind == FaultKind::Status) {
            req.strOutcome = "fault-" + std::to_string(req.fault->iStatus);
            return Queue(req, pConnection, req.fault->iStatus, StatusResponse(req.fault->iStatus));
        }
        req.strOutcome = req.fault->kind == FaultKind::Reset   ? "fault-reset"
                         : req.fault->kind == FaultKind::Stall ? "fault-stall"
                                                               : "fault-truncate";
        return Queue(
            req, pConnection, 200,
            MakeSpoiledResponse(req.fault->kind, ReadWholeFile(path), pConnection, m_stop));
    }

    int hFile = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (hFile < 0) {
        int iStatus = errno == ENOENT || errno == ENOTDIR ? 404 : 403;
        return Queue(req, pConnection, iStatus, StatusResponse(iStatus));
    }
    struct stat st {};
    if (fstat(hFile, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool fFolder = S_ISDIR(st.st_mode);
        close(hFile);
        return Queue(req, pConnection, fFolder ? 405 : 403, StatusResponse(fFolder ? 405 : 403));
    }
    std::string strETag = FileStore::ETagOf(st);
    std::string strIfMatch = Header(pConnection, MHD_HTTP_HEADER_IF_MATCH);
    std::string strIfNoneMatch = Header(pConnection, MHD_HTTP_HEADER_IF_NONE_MATCH);
    if (!strIfMatch.empty() && !ETagListMatches(strIfMatch, strETag, false)) {
        close(hFile);
        return Queue(req, pConnection, 412, StatusResponse(412));
    }
    if (!strIfNoneMatch.empty() && ETagListMatches(strIfNoneMatch, strETag, true)) {
        close(hFile);
        MHD_Response* pResponse =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(pResponse, MHD_HTTP_HEADER_ETAG, strETag.c_str());
        return Queue(req, pConnection, 304, pResponse);
    }
    MHD_Response* pResponse;
    if (st.st_size == 0) {
        close(hFile);
        pResponse = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else {
        pResponse = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size),
                                                  hFile);  // takes the file
    }
    if (!pResponse) return false;
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_ETAG, strETag.c_str());
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE, ContentTypeOf(path));
    // As a web server dates a file: when it was last written.
    std::tm tmModified{};
    char szModified[64];
    if (gmtime_r(&st.st_mtime, &tmModified) &&
        std::strftime(szModified, sizeof szModified, "%a, %d %b %Y %H:%M:%S GMT", &tmModified) > 0)
        MHD_add_response_header(pResponse, MHD_HTTP_HEADER_LAST_MODIFIED, szModified);
    return Queue(req, pConnection, 200, pResponse);
}

bool HttpServer::FinishPut(Request& req, MHD_Connection* pConnection) {
    PutResult result;
    if (req.iHoldMs > 0 && m_stop.WaitFor(req.iHoldMs)) {
        EndPut(req);
        return false;
    }
    if (req.upload.IsOpen() && !m_locks.MayWrite(req.resolved.path, Header(pConnection, "If"))) {
        // Locked by another client (or by this one, without its token).
        req.upload.Abort();
        EndPut(req);
        return Queue(req, pConnection, 423, StatusResponse(423));
    }
    if (req.upload.IsOpen()) {
        const bool fIgnore = m_pFaults && m_pFaults->TakeWhen(FaultKind::NoConditional,
                                                              req.strMethod, req.strRawPath);
        result =
            req.upload.Commit(fIgnore ? "" : Header(pConnection, MHD_HTTP_HEADER_IF_MATCH),
                              fIgnore ? "" : Header(pConnection, MHD_HTTP_HEADER_IF_NONE_MATCH));
    }
    EndPut(req);
    if (m_pFaults && !req.fault && (result.iStatus == 201 || result.iStatus == 204)) {
        if (auto rule = m_pFaults->TakeWhen(FaultKind::ReadBack, req.strMethod, req.strRawPath))
            m_pFaults->ArmReadBack(req.resolved.path.string(), rule->iFails);
    }
    if (req.fault) {
        // Stored (with apply=1) or not, the client sees only the fault.
        switch (req.fault->kind) {
            case FaultKind::Status:
                req.strOutcome = "fault-" + std::to_string(req.fault->iStatus);
                return Queue(req, pConnection, req.fault->iStatus,
                             StatusResponse(req.fault->iStatus));
            case FaultKind::Reset:
                req.strOutcome = "fault-reset";
                ResetConnection(pConnection);
                return false;
            default:
                req.strOutcome =
                    req.fault->kind == FaultKind::Stall ? "fault-stall" : "fault-truncate";
                return Queue(req, pConnection, 200,
                             MakeSpoiledResponse(req.fault->kind, "", pConnection, m_stop));
        }
    }
    if (result.iStatus != 201 && result.iStatus != 204)
        return Queue(req, pConnection, result.iStatus, StatusResponse(result.iStatus));
    MHD_Response* pResponse = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_ETAG, result.strETag.c_str());
    return Queue(req, pConnection, result.iStatus, pResponse);
}

bool HttpServer::FinishLocking(Request& req, MHD_Connection* pConnection) {
    if (req.strMethod == MHD_HTTP_METHOD_OPTIONS) {
        MHD_Response* pResponse =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(pResponse, "DAV", m_fLocks ? "1,2" : "1");
        MHD_add_response_header(
            pResponse, MHD_HTTP_HEADER_ALLOW,
            m_fLocks ? "GET, HEAD, PUT, OPTIONS, LOCK, UNLOCK" : "GET, HEAD, PUT, OPTIONS");
        return Queue(req, pConnection, 200, pResponse);
    }
    const std::filesystem::path& path = req.resolved.path;
    if (req.strMethod == "UNLOCK") {
        const bool fDone = m_locks.Unlock(path, Locks::TokenOf(Header(pConnection, "Lock-Token")));
        // 409: the file holds no lock of that token (an expired one included).
        if (!fDone) return Queue(req, pConnection, 409, TextResponse("no such lock\n"));
        return Queue(req, pConnection, 204,
                     MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT));
    }
    // The body (the lock's kind) is not read: every lock is an exclusive
    // write lock. A LOCK that names a lock in its If header refreshes it.
    const std::chrono::seconds timeout = Locks::TimeoutOf(Header(pConnection, "Timeout"));
    const std::string strIf = Header(pConnection, "If");
    const bool fRefresh = !strIf.empty();
    if (!fRefresh && m_pFaults && req.strLockBody.find("owner") == std::string::npos &&
        m_pFaults->TakeWhen(FaultKind::LockOwner, req.strMethod, req.strRawPath)) {
        req.strOutcome = "fault-owner-400";
        return Queue(req, pConnection, 400, TextResponse("a lock needs an owner\n"));
    }
    const std::string strToken =
        fRefresh ? m_locks.Refresh(path, strIf, timeout) : m_locks.Lock(path, timeout);
    if (strToken.empty())
        return Queue(req, pConnection, fRefresh ? 412 : 423, StatusResponse(fRefresh ? 412 : 423));
    const bool fNoToken =
        !fRefresh && m_pFaults &&
        m_pFaults->TakeWhen(FaultKind::LockNoToken, req.strMethod, req.strRawPath);
    const bool fBare = !fRefresh && !fNoToken && m_pFaults &&
                       m_pFaults->TakeWhen(FaultKind::LockBare, req.strMethod, req.strRawPath);
    if (fNoToken) req.strOutcome = "fault-notoken-200";
    if (fBare) req.strOutcome = "fault-bare-200";
    const std::string strBody =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery><D:activelock>"
        "<D:locktype><D:write/></D:locktype><D:lockscope><D:exclusive/></D:lockscope><D:depth>0</"
        "D:depth>"
        "<D:timeout>Second-" +
        std::to_string(timeout.count()) + "</D:timeout>" +
        (fNoToken ? std::string()
                  : "<D:locktoken><D:href>" + strToken + "</D:href></D:locktoken>") +
        "</D:activelock></D:lockdiscovery></D:prop>\n";
    MHD_Response* pResponse = MHD_create_response_from_buffer(
        strBody.size(), const_cast<char*>(strBody.data()), MHD_RESPMEM_MUST_COPY);
    if (!pResponse) return false;
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "application/xml; charset=utf-8");
    if (!fRefresh && !fNoToken)
        MHD_add_response_header(pResponse, "Lock-Token",
                                (fBare ? strToken : "<" + strToken + ">").c_str());
    return Queue(req, pConnection, 200, pResponse);
}

// Reached only when m_pFaults is set, as Begin marks control requests under that condition. Rules
// are applied here and not in Body, because the text may arrive in several pieces.
bool HttpServer::FinishControl(Request& req, MHD_Connection* pConnection) {
    req.strOutcome = "control";
    bool fWrite = req.strMethod == MHD_HTTP_METHOD_PUT || req.strMethod == MHD_HTTP_METHOD_POST;
    if (req.strRawPath == kControlPath && fWrite) {
        std::string strError;
        if (!m_pFaults->Apply(req.strControlBody, strError))
            return Queue(req, pConnection, 400, TextResponse(strError + "\n"));
        return Queue(req, pConnection, 200, TextResponse("ok\n"));
    }
    if (req.strMethod == MHD_HTTP_METHOD_GET && req.strRawPath == kControlPath)
        return Queue(req, pConnection, 200, TextResponse(m_pFaults->Describe()));
    if (req.strMethod == MHD_HTTP_METHOD_GET &&
        req.strRawPath == std::string(kControlPath) + "/log")
        return Queue(req, pConnection, 200, TextResponse(m_pFaults->LogText()));
    return Queue(req, pConnection, 404, StatusResponse(404));
}

// Runs at the end of every request that got a Request object, and covers those that ended before
// FinishPut or Queue. For the others both calls find their flag settled and do nothing.
void HttpServer::Completed(Request& req) {
    EndPut(req);
    Log(req);
}

void HttpServer::Log(Request& req) {
    if (req.fControl || req.fLogged) return;
    req.fLogged = true;
    // Method, path and outcome only: never a header, so no credentials.
    std::string strLine = req.strMethod + " " + req.strRawPath + " " + req.strOutcome;
    std::fprintf(stderr, "%s\n", strLine.c_str());
    if (m_pFaults) m_pFaults->Record(strLine);
}

}  // namespace parvane::devserver
