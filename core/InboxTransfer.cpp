// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes of server files, with the login prompt on 401.
#include <utility>

#include "Inbox.h"
#include "Translation.h"
#include "Utils.h"
#include "box/BoxFileStore.h"

namespace parvane {

namespace {

constexpr int kStatusOK = 200;
constexpr int kStatusLogin = 401;
constexpr int kStatusForbidden = 403;
constexpr int kStatusNotFound = 404;
// At most this many requests, and so prompts, per read.
constexpr int kTries = 2;

std::string Why(const Inbox& inbox, const HttpResponse& response, const std::string& strPath) {
    if (response.fTransportError || response.fCancelled) return response.strError;
    const std::string strRefusal = BoxFileStore::PolicyFor(inbox).DescribeRefusal(response);
    // TRANSLATORS: %1 is why the object store refused the keys, %2 an address.
    if (!strRefusal.empty()) return Tr("%1 for %2", {strRefusal, strPath});
    return Tr("the server answered %1 for %2", {std::to_string(response.iStatus), strPath});
}

// Whether the answer asks for a login: a 401, or from an object store, which
// never sends one, a 403 (no, unknown or wrong keys all get it).
bool IsLoginChallenge(const Inbox& inbox, const HttpResponse& response) {
    return response.iStatus == kStatusLogin ||
           (response.iStatus == kStatusForbidden && !inbox.strS3Region().empty());
}

}  // namespace

// One request per turn; on 401 the user is asked to log in and the request
// is tried once more. Credentials are stored only after a confirmed prompt,
// and those typed at a second prompt stay stored for the next request even
// though this call gives up. A PUT answered 401 was not stored, so repeating
// it is safe; a streamed body is read again from its start. onOther may
// change the request for another turn after an answer other than 200 and 401.
HttpResponse Inbox::RunWithLogin(HttpRequest& request, bool fMayAsk,
                                 bool (*onOther)(HttpRequest&, const HttpResponse&)) {
    Activity::Scope transfer(m_activity, Activity::Kind::Transfer);
    // An object store sends no challenge: a request goes signed or is
    // refused. The keys the keyring keeps go with the first one.
    if (!m_strS3Region.empty() && m_inet.UserName.empty() && !fStoredLoginAsked && !fLoginShowing)
        TakeStoredLogin();
    int iTries = kTries;
    for (;;) {
        HttpResponse response = m_inet.Execute(request);
        if (response.fTransportError || response.fCancelled) return response;
        KeepAcceptedLogin(response);
        if (IsLoginChallenge(*this, response)) {
            // The first challenge, with no login given yet: the one the
            // keyring keeps for this server goes, before any prompt. Asked
            // here rather than at start, since libcurl sends a login only
            // after the server's challenge anyway.
            if (m_inet.UserName.empty() && !fStoredLoginAsked && !fLoginShowing &&
                TakeStoredLogin())
                continue;
            // One login dialog at a time: a transfer started while one is
            // open (from a handler run inside its event loop) does not ask.
            if (!fMayAsk || fLoginShowing) return response;
            LoginAnswer answer;
            {
                fLoginShowing = true;
                struct Reset {
                    bool& f;
                    ~Reset() { f = false; }
                } reset{fLoginShowing};
                // A login sent and answered with a challenge was not
                // accepted: the prompt says so and keeps the user name.
                LoginQuestion question;
                question.strUserName = m_inet.UserName;
                question.fRejected = !m_inet.UserName.empty();
                answer = m_desktop.prompts.ShowLogin(question);
            }
            // A cancel keeps the refresh from asking again at every tick.
            fLoginDeclined = !answer.fOK;
            m_pendingLogin.reset();
            if (!answer.fOK) return response;
            m_inet.UserName = answer.strUserName;
            m_inet.Password = answer.strPassword;
            if (answer.fRemember && m_pCredentials)
                m_pendingLogin = StoredLogin{answer.strUserName, answer.strPassword};
            if (--iTries <= 0) return response;
            continue;
        }
        if (onOther && onOther(request, response)) continue;
        return response;
    }
}

HttpResponse Inbox::FetchDocument(const std::string& strPath, const FetchOptions& options) {
    // Text and bytes alike come back unchanged; text is UTF-8.
    HttpRequest request;
    request.strMethod = options.fHeadOnly ? "HEAD" : "GET";
    request.strURL = strPath;
    request.strIfNoneMatch = options.strIfNoneMatch;
    request.strOutputFile = options.strOutputFile;
    request.pProgress = options.pProgress;
    request.strProgressName = options.strProgressName;
    request.iMaxBody = options.iMaxBody;
    return RunWithLogin(request, options.fMayAskLogin, nullptr);
}

// The type is the caller's word for what it expects: the body comes back
// unchanged either way.
std::string Inbox::GetDocument(const std::string& strPath, int /*iType*/) {
    HttpResponse response = FetchDocument(strPath);
    return response.IsOK() ? response.strBody : std::string();
}

DocPresence Inbox::CheckDocPresence(const std::string& strFName, std::string* pstrWhy) {
    const std::string strPath = GetFullDocPath(strFName);
    HttpRequest request;
    request.strMethod = "HEAD";
    request.strURL = strPath;
    // A server that refuses HEAD is asked with a GET whose body is dropped;
    // so is one that gives no length (Apache leaves out "Content-Length: 0"
    // when answering HEAD for an empty file).
    auto fallBack = [](HttpRequest& req, const HttpResponse& resp) {
        const bool fNoLength = resp.iStatus == kStatusOK && resp.iContentLength < 0;
        if (req.strMethod != "HEAD" || (resp.iStatus != 405 && resp.iStatus != 501 && !fNoLength))
            return false;
        req.strMethod = "GET";
        req.strOutputFile = "/dev/null";
        return true;
    };
    HttpResponse response = RunWithLogin(request, true, fallBack);
    if (response.Answered()) {
        // An empty document counts as absent, as an empty read would.
        if (response.iStatus == kStatusOK)
            return response.iContentLength == 0 ? DocPresence::Absent : DocPresence::Present;
        if (response.iStatus == kStatusNotFound) return DocPresence::Absent;
    }
    if (pstrWhy) *pstrWhy = Why(*this, response, strPath);
    return DocPresence::Failed;
}

bool Inbox::ServerDocExists(const std::string& strFName) {
    return CheckDocPresence(strFName) == DocPresence::Present;
}

HttpResponse Inbox::FetchBoxOf(const std::string& strServerRoot, const std::string& strBoxName) {
    struct RootBack {
        std::string& strRoot;
        std::string strOld;
        ~RootBack() { strRoot = std::move(strOld); }
    } back{m_strServerRoot, std::exchange(m_strServerRoot, strServerRoot)};
    // The login held for the inbox's own server is never offered to
    // another one: it is put aside for the read and back afterwards (a
    // login typed for the other server then goes with it).
    struct LoginBack {
        Inet& inet;
        bool fAside;
        std::string strUser, strPassword;
        ~LoginBack() {
            if (!fAside) return;
            inet.UserName = std::move(strUser);
            inet.Password = std::move(strPassword);
        }
    } login{m_inet, !back.strOld.empty() && back.strOld != strServerRoot, {}, {}};
    if (login.fAside) {
        login.strUser = std::exchange(m_inet.UserName, std::string());
        login.strPassword = std::exchange(m_inet.Password, std::string());
    }
    if (const std::string strProblem = BoxNameProblem(strBoxName); !strProblem.empty()) {
        HttpResponse refused;
        refused.fTransportError = true;
        refused.strError = strProblem;
        return refused;
    }
    return FetchDocument(GetFullBoxConfigPath(strBoxName));
}

void Inbox::UseLogin(const std::string& strUserName, const std::string& strPassword) {
    m_inet.UserName = strUserName;
    m_inet.Password = strPassword;
}

HttpResponse Inbox::PutDocument(HttpRequest request) {
    request.strMethod = "PUT";
    return RunWithLogin(request, true, nullptr);
}

HttpResponse Inbox::SendRequest(HttpRequest request) {
    return RunWithLogin(request, true, nullptr);
}

std::optional<bool> Inbox::LocksOffered(const std::string& strRoot) const {
    const auto it = m_locksOffered.find(strRoot);
    if (it == m_locksOffered.end()) return std::nullopt;
    return it->second;
}

void Inbox::AllowLoginPrompt() { fLoginDeclined = false; }

bool Inbox::CanRememberLogin() const { return m_pCredentials && m_pCredentials->IsAvailable(); }

bool Inbox::TakeStoredLogin() {
    if (!CanRememberLogin() || m_strServerRoot.empty()) return false;
    fStoredLoginAsked = true;
    std::optional<StoredLogin> login = m_pCredentials->Find(m_strServerRoot, m_strMyBox);
    if (!login) return false;
    m_inet.UserName = login->strUserName;
    m_inet.Password = login->strPassword;
    // One kept under the older key is kept under the box's key too once the
    // server takes it; the older entry stays for whoever else may use it.
    if (login->fUnderRootOnly) {
        m_pendingLogin = StoredLogin{login->strUserName, login->strPassword};
        m_strStoredUser.clear();
    } else {
        m_strStoredUser = login->strUserName;
    }
    return true;
}

void Inbox::KeepAcceptedLogin(const HttpResponse& response) {
    // Accepted: any answer but a refusal of the login. The keyring's entry
    // is replaced only now, so a wrong password never replaces a good one.
    if (!m_pendingLogin || response.iStatus == kStatusLogin || response.iStatus == 403) return;
    if (m_pCredentials->Store(m_strServerRoot, m_strMyBox, *m_pendingLogin, m_strStoredUser))
        m_strStoredUser = m_pendingLogin->strUserName;
    m_pendingLogin.reset();
}

}  // namespace parvane
