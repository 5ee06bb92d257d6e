// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP side: GET, HEAD and PUT of the files under the root on
// 127.0.0.1, exclusive WebDAV write locks on them (OPTIONS, LOCK, UNLOCK),
// with an optional Basic login and the test faults.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Faults.h"
#include "FileStore.h"
#include "Htdigest.h"
#include "Htpasswd.h"
#include "Locks.h"

struct MHD_Daemon;

namespace parvane::devserver {

class HttpServer {
public:
    // pUsers and pFaults may be null (no login asked; no faults). Without
    // fLocks the server is one that offers no locks.
    HttpServer(FileStore& store, const Htpasswd* pUsers, Faults* pFaults, bool fLocks = true);
    ~HttpServer();

    // Asks for a Digest login checked against these instead (before Start).
    void UseDigest(const Htdigest* pDigestUsers) { m_pDigestUsers = pDigestUsers; }
    // iPort 0 picks a free port. False with strError on failure.
    bool Start(int iPort, std::string& strError);
    int Port() const { return m_iPort; }
    // Ends waits in progress, closes every connection and joins the threads.
    void Stop();

private:
    struct Request;
    friend struct Callbacks;

    // Each returns false to drop the connection.
    bool Begin(Request& req, MHD_Connection* pConnection);
    bool Body(Request& req, MHD_Connection* pConnection, const char* pData, size_t cb);
    bool Finish(Request& req, MHD_Connection* pConnection);
    bool FinishGet(Request& req, MHD_Connection* pConnection);
    bool FinishPut(Request& req, MHD_Connection* pConnection);
    bool FinishControl(Request& req, MHD_Connection* pConnection);
    bool FinishLocking(Request& req, MHD_Connection* pConnection);
    bool Queue(Request& req, MHD_Connection* pConnection, int iStatus, MHD_Response* pResponse);
    void Completed(Request& req);
    void Log(Request& req);
    // The PUTs in progress per file, for the faults that act while one is.
    void EndPut(Request& req);

    std::mutex m_putsMutex;
    std::map<std::string, int> m_putsInProgress;

    Locks m_locks;
    bool m_fLocks;
    FileStore& m_store;
    const Htpasswd* m_pUsers;
    const Htdigest* m_pDigestUsers = nullptr;
    std::string m_digestRandom;
    // Whether the request holds a good Digest login; fStale: its nonce
    // has run out (the client may answer again at once).
    bool DigestLoginHolds(MHD_Connection* pConnection, bool& fStale) const;
    bool QueueDigestChallenge(Request& req, MHD_Connection* pConnection);
    Faults* m_pFaults;
    StopSignal m_stop;
    MHD_Daemon* m_pDaemon = nullptr;
    int m_iPort = 0;
};

}  // namespace parvane::devserver
