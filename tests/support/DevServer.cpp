// SPDX-License-Identifier: GPL-3.0-or-later
#include "DevServer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ServerProcess.h"
namespace parvane::test {

// Builds the rule's text form, leaving out filters that are not set. Kind Status with iStatus 503
// and iCount 2 gives "status 503 count=2"; an iCount of 0 gives "count=all".
std::string Fault::ToLine() const {
    // Indexed by Kind, so the order must match the enum's.
    static const char* const kNames[] = {"status", "reset", "truncate", "stall", "delay"};
    std::string strLine = kNames[kind];
    if (kind == Status) strLine += " " + std::to_string(iStatus);
    if (kind == Delay) strLine += " " + std::to_string(iDelayMs);
    if (kind != Delay)
        strLine += " count=" + (iCount > 0 ? std::to_string(iCount) : std::string("all"));
    if (!strMethod.empty()) strLine += " method=" + strMethod;
    if (!strPrefix.empty()) strLine += " prefix=" + strPrefix;
    if (fApply) strLine += " apply=1";
    return strLine;
}

DevServer::DevServer(DevServerOptions options) : m_options(std::move(options)) {
    // Made even when the caller names a root, because the log is kept here.
    m_pTempDir = std::make_unique<TempDir>();
    m_root = m_options.root.empty() ? m_pTempDir->Path() / "root" : m_options.root;
    std::filesystem::create_directories(m_root);
    m_logPath = m_pTempDir->Path() / "devserver.log";
    m_iPort = m_options.iPort;
    Launch();
}

DevServer::~DevServer() { Stop(); }

// The base URL ends in "/", so one leading slash is cut: "/boxes/" and "boxes/" give the same
// address.
std::string DevServer::URL(const std::string& strPath) const {
    return m_strBaseURL + (!strPath.empty() && strPath[0] == '/' ? strPath.substr(1) : strPath);
}

void DevServer::Launch() {
    std::vector<std::string> args = {m_options.program.empty()
                                         ? std::string(PARVANE_BIN_DIR) + "/parvane-devserver"
                                         : m_options.program.string(),
                                     "--root", m_root.string(), "--port", std::to_string(m_iPort)};
    if (!m_options.usersFile.empty())
        args.insert(args.end(), {"--users", m_options.usersFile.string()});
    if (!m_options.digestUsersFile.empty())
        args.insert(args.end(), {"--digest-users", m_options.digestUsersFile.string()});
    if (m_options.fSeed && !m_fLaunched) args.push_back("--seed");
    if (m_options.fFaults) args.push_back("--faults");
    if (!m_options.fLocks) args.push_back("--no-locks");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = SpawnServer(args, {.iStdoutFd = fds[1], .strStderrPath = m_logPath.string()});
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    m_pid = pid;
    m_fLaunched = true;

    // The first line tells the port: "listening on http://127.0.0.1:PORT/".
    std::string strLine;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (strLine.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        struct pollfd pfd {
            fds[0], POLLIN, 0
        };
        if (poll(&pfd, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        strLine.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    const std::string strPrefix = "listening on http://127.0.0.1:";
    if (strLine.rfind(strPrefix, 0) != 0) {
        Stop();
        throw std::runtime_error("parvane-devserver did not start: " + Log());
    }
    m_iPort = std::stoi(strLine.substr(strPrefix.size()));
    m_strBaseURL = "http://127.0.0.1:" + std::to_string(m_iPort) + "/";
}

void DevServer::Start() {
    if (m_pid > 0) return;
    Launch();  // without --seed: a restart keeps the root as it is
}

// Resetting m_pid makes a second call return -1 without signalling anything, so the destructor may
// follow an explicit Stop.
int DevServer::Stop(int iSignal) {
    if (m_pid <= 0) return -1;
    const int iExit = StopServer(m_pid, iSignal, std::chrono::seconds(5));
    m_pid = -1;
    return iExit;
}

std::string DevServer::Log() const { return ReadFile(m_logPath); }

namespace {

// libcurl calls this for each piece of the body; returning fewer bytes than it was given would
// abort the transfer.
size_t AppendBody(char* pData, size_t cb, size_t n, void* pOut) {
    static_cast<std::string*>(pOut)->append(pData, cb * n);
    return cb * n;
}

}  // namespace

// Sends one request and returns the body of a 200 answer; any other outcome throws.
std::string DevServer::Control(const std::string& strMethod, const std::string& strPath,
                               const std::string& strBody) {
    if (!m_options.fFaults) throw std::logic_error("DevServer: fault control needs fFaults");
    CURL* pCurl = curl_easy_init();
    std::string strResponse;
    curl_easy_setopt(pCurl, CURLOPT_URL, URL(strPath).c_str());
    curl_easy_setopt(pCurl, CURLOPT_CUSTOMREQUEST, strMethod.c_str());
    if (strMethod != "GET") {
        // libcurl keeps this pointer and does not copy the bytes, so strBody must live until the
        // transfer is over.
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDS, strBody.c_str());
        curl_easy_setopt(pCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(strBody.size()));
    }
    curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &strResponse);
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, 5000L);
    CURLcode iCode = curl_easy_perform(pCurl);
    // Stays 0 when no answer came at all, which tells a failed connection from a refusal in the
    // message below.
    long iStatus = 0;
    curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &iStatus);
    curl_easy_cleanup(pCurl);
    if (iCode != CURLE_OK || iStatus != 200)
        throw std::runtime_error("fault control refused (" + std::to_string(iStatus) +
                                 "): " + strResponse);
    return strResponse;
}

void DevServer::InjectFault(const Fault& fault) {
    Control("POST", "__faults", fault.ToLine() + "\n");
}
// strLines may hold several rules, one a line; the last newline is added here.
void DevServer::InjectFault(const std::string& strLines) {
    Control("POST", "__faults", strLines + "\n");
}
void DevServer::ClearFaults() { Control("POST", "__faults", "clear\n"); }
std::string DevServer::FaultRules() { return Control("GET", "__faults", ""); }
std::string DevServer::RequestLog() { return Control("GET", "__faults/log", ""); }
void DevServer::ClearRequestLog() { Control("POST", "__faults", "clearlog\n"); }

}  // namespace parvane::test
