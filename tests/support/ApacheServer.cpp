// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApacheServer.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "LoopbackPort.h"

namespace parvane::test {

namespace fs = std::filesystem;

namespace {

const char* const kApache = "/usr/sbin/apache2";
const char* const kModules = "/usr/lib/apache2/modules";

// The search resumes after the inserted text, so a replacement that contains strFrom itself is not
// expanded again and the loop ends. strFrom has to be a real marker: an empty one would match at
// every position.
void ReplaceAll(std::string& str, const std::string& strFrom, const std::string& strTo) {
    for (std::size_t pos = 0; (pos = str.find(strFrom, pos)) != std::string::npos;
         pos += strTo.size())
        str.replace(pos, strFrom.size(), strTo);
}

}  // namespace

int RunWithInput(const std::vector<std::string>& argv, const std::string& strInput,
                 std::string* pstrOut) {
    int inPipe[2], outPipe[2];
    // Close-on-exec matters here: the child keeps only the copies that dup2 puts on descriptors 0
    // and 1. If it also held inPipe[1], its input would still have a writer and it would never see
    // the end of it.
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return -1;
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    // Built before the fork: the child of a threaded process may not allocate.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    if (::write(inPipe[1], strInput.data(), strInput.size()) < 0) {
    }
    ::close(inPipe[1]);
    std::string strOut;
    char buf[4096];
    ssize_t n;
    // Drained before waitpid: a child with more output than the pipe holds would block in its
    // write and never exit if the wait came first.
    while ((n = ::read(outPipe[0], buf, sizeof buf)) > 0)
        strOut.append(buf, static_cast<std::size_t>(n));
    ::close(outPipe[0]);
    int iStatus = 0;
    ::waitpid(pid, &iStatus, 0);
    if (pstrOut) *pstrOut = strOut;
    // A program that cannot be executed gives 127 from the child's _exit, and one ended by a
    // signal gives -1, so a caller comparing with 0 sees both as failures.
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

ApacheServer::ApacheServer() : ApacheServer(Options{}) {}

ApacheServer::ApacheServer(Options options) : m_options(std::move(options)) { Start(); }

std::string ApacheServer::URL(const std::string& strPath) const {
    return "http://127.0.0.1:" + std::to_string(m_iPort) + "/" + strPath;
}

// Has an effect only after Start() ran as root and stored a uid; -1 means the server keeps the
// test's own user. A directory is handed over with everything below it, and a chown that fails is
// passed over.
void ApacheServer::GiveToServer(const fs::path& path) const {
    if (m_uid == static_cast<uid_t>(-1)) return;
    if (::chown(path.c_str(), m_uid, m_gid) != 0) {
    }
    if (fs::is_directory(path))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            if (::chown(entry.path().c_str(), m_uid, m_gid) != 0) {
            }
}

void ApacheServer::WriteDoc(const std::string& strRelPath, const std::string& strBytes) const {
    fs::path path = m_docRoot / strRelPath;
    fs::create_directories(path.parent_path());
    WriteFile(path, strBytes);
    GiveToServer(path);
}

std::string ApacheServer::ReadDoc(const std::string& strRelPath) const {
    return ReadFile(m_docRoot / strRelPath);
}

std::string ApacheServer::ErrorLog() const { return ReadFile(m_dir.Path() / "error.log"); }

namespace {

// Apache's own time limit for a request ("Timeout" in the template), and a
// margin: the longest a worker can still be answering.
constexpr std::chrono::seconds kRequestBound{15};

}  // namespace

void FinishServing(pid_t server) {
    if (server <= 0) return;
    const std::vector<pid_t> before = ChildrenOf(server);
    // SIGUSR1: the workers finish what they serve, then give way to new ones.
    if (before.empty() || ::kill(server, SIGUSR1) != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kRequestBound;
    auto anyLeft = [&] {
        const std::vector<pid_t> now = ChildrenOf(server);
        return std::any_of(before.begin(), before.end(), [&](pid_t pid) {
            return std::find(now.begin(), now.end(), pid) != now.end();
        });
    };
    while (anyLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string ApacheServer::AccessLog() const {
    FinishServing(m_process.ServerPid());
    // In the order the requests began, each line without its start.
    std::istringstream lines(ReadFile(m_dir.Path() / "access.log"));
    std::vector<std::pair<long long, std::string>> started;
    for (std::string strLine; std::getline(lines, strLine);) {
        const std::size_t iSpace = strLine.find(' ');
        if (iSpace == std::string::npos) continue;
        started.emplace_back(std::atoll(strLine.substr(0, iSpace).c_str()),
                             strLine.substr(iSpace + 1));
    }
    std::stable_sort(started.begin(), started.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string strLog;
    for (const auto& [iStart, strLine] : started) strLog += strLine + "\n";
    return strLog;
}

// SIGWINCH: Apache's graceful stop.
void ApacheServer::Stop() { m_process.StopGracefully(SIGWINCH, kRequestBound); }

void ApacheServer::Start() {
    if (!fs::exists(kApache) || !fs::exists(fs::path(kModules) / "mod_dav.so")) {
        m_strWhy = "Apache httpd with mod_dav is not installed";
        return;
    }
    const fs::path dir = m_dir.Path();
    m_docRoot = dir / "www";
    for (const char* szSub : {"", "basic", "digest", "writelogin", "denied"}) {
        fs::create_directories(m_docRoot / szSub / "boxes");
        fs::create_directories(m_docRoot / szSub / "documents");
    }
    fs::create_directories(dir / "run");

    // The secrets go to the tools on their standard input, never as arguments.
    if (RunWithInput({"htpasswd", "-ciB", (dir / "htpasswd").string(), m_options.strUser},
                     m_options.strPassword + "\n") != 0) {
        m_strWhy = "htpasswd failed";
        return;
    }
    std::string strHash;
    const std::string strRealm = "Parvane";
    if (RunWithInput({"md5sum"}, m_options.strUser + ":" + strRealm + ":" + m_options.strPassword,
                     &strHash) != 0) {
        m_strWhy = "md5sum failed";
        return;
    }
    WriteFile(dir / "htdigest",
              m_options.strUser + ":" + strRealm + ":" + strHash.substr(0, 32) + "\n");

    // Started as root, Apache serves as an unprivileged user, which must
    // then own the files it reads and writes.
    std::string strUserLines;
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("www-data");
        if (!pw) pw = ::getpwnam("nobody");
        if (!pw) {
            m_strWhy = "no unprivileged user for Apache";
            return;
        }
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        strUserLines = "User #" + std::to_string(m_uid) + "\nGroup #" + std::to_string(m_gid);
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        GiveToServer(m_docRoot);
        GiveToServer(dir / "run");
        GiveToServer(dir / "htpasswd");
        GiveToServer(dir / "htdigest");
    }

    std::string strTemplate =
        ReadFile(fs::path(PARVANE_SOURCE_DIR) / "tests/support/apache/parvane-test.conf.in");
    if (strTemplate.empty()) {
        m_strWhy = "the Apache configuration template is missing";
        return;
    }
    strTemplate += m_options.strExtraConfig;
    // A free port may be taken between the look-up and the server's bind:
    // then once more on another.
    for (int iTry = 0; iTry < 3; ++iTry) {
        m_iPort = FreePort();
        std::string strPorted = strTemplate;
        ReplaceAll(strPorted, "@DIR@", dir.string());
        ReplaceAll(strPorted, "@DOCROOT@", m_docRoot.string());
        ReplaceAll(strPorted, "@PORT@", std::to_string(m_iPort));
        ReplaceAll(strPorted, "@MODDIR@", kModules);
        ReplaceAll(strPorted, "@USERLINES@", strUserLines);
        ReplaceAll(strPorted, "@REDIRECT@",
                   "http://127.0.0.1:" + std::to_string(m_iPort) + "/documents/");
        const fs::path conf = dir / "httpd.conf";
        // "FileETag Digest" is recent; older servers get the next best tags.
        std::string strConf = strPorted;
        ReplaceAll(strConf, "@FILEETAG@", "Digest");
        WriteFile(conf, strConf);
        if (RunWithInput({kApache, "-t", "-f", conf.string()}, "") != 0) {
            strConf = strPorted;
            ReplaceAll(strConf, "@FILEETAG@", "MTime Size");
            WriteFile(conf, strConf);
        }
        if (m_process.Start({kApache, "-f", conf.string(), "-DFOREGROUND"}, dir / "stderr.log",
                            m_iPort, &m_strWhy)) {
            m_strWhy.clear();
            return;
        }
        m_strWhy += ErrorLog();
        if (m_strWhy.find("in use") == std::string::npos) return;
    }
}

}  // namespace parvane::test
