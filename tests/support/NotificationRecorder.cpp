// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationRecorder.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include "ServerProcess.h"

extern char** environ;

namespace parvane::test {

namespace {
constexpr char kService[] = "org.freedesktop.Notifications";
}

NotificationRecorder::NotificationRecorder(const SessionBus& bus,
                                           std::vector<std::string> capabilities)
    : m_bus(bus), m_capabilities(std::move(capabilities)) {}

NotificationRecorder::~NotificationRecorder() { Stop(); }

bool NotificationRecorder::Start(std::string* pstrWhy) {
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp)
        if (std::string(*pp).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0) env.emplace_back(*pp);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address());
    std::vector<char*> envp;
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        std::string(PARVANE_SOURCE_DIR) + "/tests/support/notifications/recorder.py",
        (m_dir.Path() / "calls.jsonl").string()};
    argv.insert(argv.end(), m_capabilities.begin(), m_capabilities.end());
    m_pid = SpawnServer(
        argv, {.strStdoutPath = (m_dir.Path() / "recorder.log").string(), .envp = envp.data()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (m_bus.HasOwner(kService)) return true;
        int iStatus = 0;
        if (waitpid(m_pid, &iStatus, WNOHANG) == m_pid) m_pid = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pstrWhy)
        *pstrWhy = "the notification recorder did not take its name: " +
                   ReadFile(m_dir.Path() / "recorder.log");
    return false;
}

void NotificationRecorder::Stop() {
    if (m_pid > 0) StopServer(m_pid, SIGTERM, std::chrono::seconds(5));
    m_pid = -1;
}

std::vector<std::string> NotificationRecorder::Calls() const {
    std::vector<std::string> calls;
    std::istringstream in(ReadFile(m_dir.Path() / "calls.jsonl"));
    for (std::string strLine; std::getline(in, strLine);)
        if (!strLine.empty()) calls.push_back(strLine);
    return calls;
}

void NotificationRecorder::Invoke(unsigned int id, const std::string& strAction,
                                  const std::string& strToken) {
    m_bus.Send({"--print-reply", std::string("--dest=") + kService, "/Recorder",
                "org.parvane.test.NotificationRecorder.Invoke", "uint32:" + std::to_string(id),
                "string:" + strAction, "string:" + strToken});
}

void NotificationRecorder::Close(unsigned int id) {
    m_bus.Send({"--print-reply", std::string("--dest=") + kService, "/Recorder",
                "org.parvane.test.NotificationRecorder.Close", "uint32:" + std::to_string(id)});
}

}  // namespace parvane::test
