// SPDX-License-Identifier: GPL-3.0-or-later
#include "CephCluster.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace parvane::test {

namespace fs = std::filesystem;

namespace {

const char* const kPackageBinaries[] = {"/usr/bin/ceph-mon", "/usr/bin/ceph-osd",
                                        "/usr/bin/radosgw", "/usr/bin/radosgw-admin",
                                        "/usr/bin/ceph"};

// Shared() calls this before it registers StopShared with atexit. Exit handlers and static
// destructors run in reverse order, so StopShared still finds a live pointer at exit.
std::unique_ptr<CephCluster>& SharedSlot() {
    static std::unique_ptr<CephCluster> pCluster;
    return pCluster;
}

// Serves libcurl for both body and headers. Returning less than size * n would make libcurl abort
// the transfer.
size_t Collect(char* data, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

struct Upload {
    const std::string* pBody;
    std::size_t iPos = 0;
};

// Hands out the next piece of the body and moves iPos on. With a 10-byte body and room for 8 it
// returns 8, then 2, then 0, which tells libcurl that the body is over.
size_t Feed(char* buffer, size_t size, size_t n, void* user) {
    auto* up = static_cast<Upload*>(user);
    const std::size_t iCount = std::min(size * n, up->pBody->size() - up->iPos);
    up->pBody->copy(buffer, iCount, up->iPos);
    up->iPos += iCount;
    return iCount;
}

}  // namespace

// A cluster that failed to start stays in the slot as well, so later callers get the same Why()
// instead of another long start. After StopShared() the next call builds a new one and registers
// the handler again; the extra call at exit finds an empty slot and does nothing.
CephCluster& CephCluster::Shared() {
    auto& pCluster = SharedSlot();
    if (!pCluster) {
        pCluster.reset(new CephCluster);
        std::atexit(&CephCluster::StopShared);
    }
    return *pCluster;
}

void CephCluster::StopShared() { SharedSlot().reset(); }

bool CephCluster::Installed(std::string* pstrWhy) {
    for (const char* szBinary : kPackageBinaries) {
        if (!fs::exists(szBinary)) {
            if (pstrWhy)
                *pstrWhy = std::string(szBinary) +
                           " is missing: the Ceph packages are not installed (scripts/install-deps "
                           "installs them)";
            return false;
        }
    }
    return true;
}

CephCluster::CephCluster() { Start(); }

CephCluster::~CephCluster() { Stop(); }

void CephCluster::Start() {
    if (!Installed(&m_strWhy)) return;
    const auto started = std::chrono::steady_clock::now();
    // Ports are picked free but taken only by the daemons' bind: another
    // program on a shared machine may take one in between. Once more then.
    for (int iAttempt = 1; iAttempt <= 2; ++iAttempt) {
        // Nothing of a failed first attempt may remain: gateways are appended, so old entries
        // would break the count of two that StartOnce() checks. The numbered folder and log keep
        // the files of the attempts apart.
        m_gateways.clear();
        m_strBucket.clear();
        m_strAccessKey.clear();
        m_strSecretKey.clear();
        const std::string strName = "cluster-" + std::to_string(iAttempt);
        m_strClusterDir = (m_dir.Path() / strName).string();
        if (StartOnce(m_strClusterDir, (m_dir.Path() / (strName + ".log")).string())) {
            // Counted from before the first attempt, so a failed one is included.
            m_dStartSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            return;
        }
    }
}

bool CephCluster::StartOnce(const std::string& strDir, const std::string& strLog) {
    const std::string strScript =
        std::string(PARVANE_SOURCE_DIR) + "/tests/support/ceph/ceph-cluster";
    int control[2], out[2];
    // Close-on-exec keeps other programs started by this process from inheriting control[1]. A
    // stray copy would hold the script's input open, and closing m_fdControl would no longer stop
    // the cluster.
    if (::pipe2(control, O_CLOEXEC) != 0) {
        m_strWhy = "pipe failed";
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(control[0]);
        ::close(control[1]);
        m_strWhy = "pipe failed";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {control[0], control[1], out[0], out[1]}) ::close(fd);
        m_strWhy = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::dup2(control[0], 0);
        ::dup2(out[1], 1);
        // A file rather than a pipe, since nothing here reads the script's messages while it runs;
        // they are quoted in m_strWhy when the start fails.
        const int fdLog = ::open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fdLog >= 0) ::dup2(fdLog, 2);
        ::execl("/bin/bash", "bash", strScript.c_str(), "run", strDir.c_str(), "--gateways", "2",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(control[0]);
    ::close(out[1]);
    // Stored before the output is read, because Stop() needs all three if the start turns out to
    // have failed.
    m_pid = pid;
    m_owner = ::getpid();
    m_fdControl = control[1];

    // The script prints its gateways and the bucket, then waits.
    std::string strOut;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        strOut.append(buf, static_cast<std::size_t>(n));
        // Waiting for end of file would hang, as the script lives on. The newline test makes sure
        // the bucket line is whole: after "bucket ab" without a newline the loop reads on. The
        // gateway lines must therefore come before it.
        if (strOut.find("bucket ") != std::string::npos && strOut.back() == '\n') break;
    }
    ::close(out[0]);
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);) {
        // 8 and 7 are the lengths of "gateway " and "bucket ", so what is stored is the rest of
        // the line.
        if (strLine.rfind("gateway ", 0) == 0) m_gateways.push_back(strLine.substr(8));
        if (strLine.rfind("bucket ", 0) == 0) m_strBucket = strLine.substr(7);
    }
    // White space separates names from values, and other names are skipped. The file is read once,
    // so the script must have written it before it prints the bucket line.
    std::istringstream keys(ReadFile(fs::path(strDir) / "s3-user"));
    for (std::string strName, strValue; keys >> strName >> strValue;) {
        if (strName == "access_key") m_strAccessKey = strValue;
        if (strName == "secret_key") m_strSecretKey = strValue;
    }
    if (m_gateways.size() != 2 || m_strBucket.empty() || m_strAccessKey.empty() ||
        m_strSecretKey.empty()) {
        // Called before the log is read, so that the script has ended and its last messages are in
        // the file. It also resets m_pid, which makes IsRunning() false.
        Stop();
        m_strWhy = "the cluster did not start: " + ReadFile(strLog);
        return false;
    }
    return true;
}

void CephCluster::Stop() {
    // Covers three cases: nothing was started, an earlier call already stopped it, or this is a
    // forked copy of the object, whose destructor must not signal or wait for a process that is
    // not its child.
    if (m_pid <= 0 || ::getpid() != m_owner) return;
    // End of input: the script stops the gateways, the OSD and the monitor.
    ::close(m_fdControl);
    m_fdControl = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        // An error other than EINTR, such as ECHILD when the child has already been reaped, also
        // counts as ended; otherwise the loop would run to its 30-second limit for nothing.
        if (done == m_pid || (done < 0 && errno != EINTR)) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // It stops the cluster on TERM as well.
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// An index outside the list gives an empty string instead of reading past the end. The slash is
// added here, so Root() and Request() append the bucket name directly.
std::string CephCluster::GatewayURL(int iGateway) const {
    if (iGateway < 0 || static_cast<std::size_t>(iGateway) >= m_gateways.size()) return {};
    return m_gateways[static_cast<std::size_t>(iGateway)] + "/";
}

std::string CephCluster::Root(const std::string& strPrefix, int iGateway) const {
    return GatewayURL(iGateway) + m_strBucket + "/" + strPrefix + "/";
}

CephCluster::Answer CephCluster::Put(const std::string& strKey, const std::string& strBytes,
                                     bool fWithLength) const {
    return Request("PUT", strKey, &strBytes, fWithLength);
}

// Picks the new keys out of radosgw-admin's JSON by text search. Once the command succeeds both
// pointers are written through, so they must not be null; a key that is not found is left empty
// and makes the result false.
bool CephCluster::AddUser(const std::string& strUid, std::string* pstrAccessKey,
                          std::string* pstrSecretKey) const {
    if (!IsRunning()) return false;
    // The uid is the test's own word: letters only, nothing for the shell.
    for (char ch : strUid)
        if (!std::isalpha(static_cast<unsigned char>(ch))) return false;
    // The time limit turns a hanging command into a non-zero exit status, which the pclose check
    // reports as failure.
    const std::string strCommand = "timeout 20 radosgw-admin -c " + m_strClusterDir +
                                   "/ceph.conf user create --uid " + strUid + " --display-name " +
                                   strUid + " 2>/dev/null";
    FILE* pipe = ::popen(strCommand.c_str(), "r");
    if (!pipe) return false;
    std::string strOut;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) strOut.append(buf, n);
    if (::pclose(pipe) != 0) return false;
    // Expects exactly one space after the colon and takes the first match: "access_key": "AB12"
    // gives AB12.
    auto value = [&](const std::string& strName) {
        const std::string strKey = "\"" + strName + "\": \"";
        const std::size_t iStart = strOut.find(strKey);
        if (iStart == std::string::npos) return std::string();
        const std::size_t iFrom = iStart + strKey.size();
        return strOut.substr(iFrom, strOut.find('"', iFrom) - iFrom);
    };
    *pstrAccessKey = value("access_key");
    *pstrSecretKey = value("secret_key");
    return !pstrAccessKey->empty() && !pstrSecretKey->empty();
}

// Request() puts the key after the bucket's slash, so the URL ends in BUCKET/?policy= and
// addresses the bucket, not an object. The result is 0 when no answer came.
long CephCluster::SetBucketPolicy(const std::string& strJson) const {
    // "policy=": libcurl 7.88 signs a bare "?policy" wrongly.
    return Request("PUT", "?policy=", &strJson).iStatus;
}

CephCluster::Answer CephCluster::Get(const std::string& strKey) const {
    return Request("GET", strKey, nullptr);
}

// Makes one blocking request on a handle of its own. The key enters the URL unescaped, so it must
// be fit for a URL already. The locals handed to libcurl by pointer, such as upload and strHeader,
// have to live until curl_easy_perform returns.
CephCluster::Answer CephCluster::Request(const std::string& strMethod, const std::string& strKey,
                                         const std::string* pBody, bool fWithLength) const {
    Answer answer;
    if (!IsRunning()) return answer;
    CURL* easy = curl_easy_init();
    if (!easy) return answer;
    const std::string strURL = GatewayURL(0) + m_strBucket + "/" + strKey;
    std::string strHeader;
    Upload upload{pBody};
    curl_easy_setopt(easy, CURLOPT_URL, strURL.c_str());
    // libcurl computes the AWS Signature Version 4 itself, with the access key and secret taken
    // from the user name and password options.
    curl_easy_setopt(easy, CURLOPT_AWS_SIGV4, "aws:amz:us-east-1:s3");
    curl_easy_setopt(easy, CURLOPT_USERNAME, m_strAccessKey.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, m_strSecretKey.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer.strBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &strHeader);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 30L);
    // Leaves the body out of the signature, so it need not be hashed before it is streamed. The
    // list is freed only after the transfer, since libcurl does not copy it.
    curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (strMethod == "PUT" && pBody) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, Feed);
        curl_easy_setopt(easy, CURLOPT_READDATA, &upload);
        // A size of -1 means unknown, which makes libcurl send the body chunked over HTTP/1.1.
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(fWithLength ? pBody->size() : -1));
    }
    // The status is set only after a complete transfer, so it stays 0 on a timeout even if part of
    // the body has arrived.
    if (curl_easy_perform(easy) == CURLE_OK)
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.iStatus);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    std::istringstream lines(strHeader);
    for (std::string strLine; std::getline(lines, strLine);) {
        // getline removes the "\n" but leaves the "\r", which is trimmed below along with spaces.
        // The quotes belong to the tag and stay: ETag: "ab" gives "ab" with its quotes.
        if (strLine.size() > 5 &&
            (strLine.rfind("ETag:", 0) == 0 || strLine.rfind("etag:", 0) == 0)) {
            answer.strETag = strLine.substr(5);
            while (!answer.strETag.empty() && (answer.strETag.front() == ' '))
                answer.strETag.erase(0, 1);
            while (!answer.strETag.empty() &&
                   (answer.strETag.back() == '\r' || answer.strETag.back() == ' '))
                answer.strETag.pop_back();
        }
    }
    return answer;
}

}  // namespace parvane::test
