// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusTrayHost.h"

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "ServerProcess.h"
#include "TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace parvane::test {

namespace {

// One panel at the top of the screen holding the Status Tray (plugin
// "systray", which hosts both XEmbed icons and StatusNotifierItems).
const char kPanelChannel[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

const char kXfconfService[] = "/usr/share/dbus-1/services/org.xfce.Xfconf.service";

std::vector<std::string> HostEnvironment(const fs::path& root, const std::string& strDisplay) {
    return {"DISPLAY=" + strDisplay, "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            // GTK's accessibility bridge would ask the bus for a service it
            // does not have.
            "NO_AT_BRIDGE=1"};
}

pid_t SpawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                const fs::path& log) {
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp) {
        const std::string strEntry = *pp;
        const std::string strName = strEntry.substr(0, strEntry.find('=') + 1);
        bool fReplaced = false;
        for (const std::string& strExtra : extraEnv)
            fReplaced = fReplaced || strExtra.rfind(strName, 0) == 0;
        if (!fReplaced) env.push_back(strEntry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    return SpawnServer(argv, {.strStdoutPath = log.string(), .envp = envp.data()});
}

std::size_t Count(const std::string& strText, const std::string& strWord) {
    std::size_t n = 0;
    for (std::size_t i = strText.find(strWord); i != std::string::npos;
         i = strText.find(strWord, i + strWord.size()))
        ++n;
    return n;
}

}  // namespace

StatusTrayHost::StatusTrayHost(std::string strDisplay) : m_strDisplay(std::move(strDisplay)) {
    m_bus.SetEnvironment(HostEnvironment(m_bus.Folder(), m_strDisplay));
}

StatusTrayHost::~StatusTrayHost() { Stop(); }

bool StatusTrayHost::Start(std::string* pstrWhy) {
    auto fail = [&](const std::string& strWhy) {
        if (pstrWhy) *pstrWhy = strWhy + "\n" + Log();
        Stop();
        return false;
    };
    const fs::path root = m_bus.Folder();
    fs::create_directories(root / "config/xfce4/xfconf/xfce-perchannel-xml");
    WriteFile(root / "config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", kPanelChannel);
    if (!m_bus.AddService(kXfconfService)) return fail(std::string("no ") + kXfconfService);
    if (!m_bus.Start()) return fail("dbus-daemon did not start");

    std::vector<std::string> env = HostEnvironment(root, m_strDisplay);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address());
    m_monitorPid =
        SpawnWith({"dbus-monitor", "--address", m_bus.Address(),
                   "type='method_call',interface='org.kde.StatusNotifierWatcher',member='"
                   "RegisterStatusNotifierItem'",
                   "type='method_call',interface='com.canonical.dbusmenu'"},
                  env, root / "monitor.log");
    // The monitor counts from the moment the bus has made it one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(root / "monitor.log").find("NameLost") == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return fail("dbus-monitor did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!StartPanel(pstrWhy)) {
        Stop();
        return false;
    }
    return true;
}

bool StatusTrayHost::StartPanel(std::string* pstrWhy) {
    auto fail = [&](const std::string& strWhy) {
        if (pstrWhy) *pstrWhy = strWhy + "\n" + Log();
        return false;
    };
    std::vector<std::string> env = HostEnvironment(m_bus.Folder(), m_strDisplay);
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_bus.Address());
    m_panelPid = SpawnWith({"xfce4-panel"}, env, m_bus.Folder() / "panel.log");
    if (m_panelPid < 0) return fail("xfce4-panel did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (
        m_bus
            .Send({"--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                   "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                   "string:org.kde.StatusNotifierWatcher", "string:IsStatusNotifierHostRegistered"})
            .find("boolean true") == std::string::npos) {
        int iStatus = 0;
        if (waitpid(m_panelPid, &iStatus, WNOHANG) == m_panelPid) {
            m_panelPid = -1;
            return fail("xfce4-panel ended");
        }
        if (std::chrono::steady_clock::now() > deadline)
            return fail("xfce4-panel's Status Tray did not register as a host");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void StatusTrayHost::StopPanel() {
    if (m_panelPid > 0) StopServer(m_panelPid, SIGTERM, std::chrono::seconds(5));
    m_panelPid = -1;
    // Its connection gone, the bus frees the watcher's name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_bus.HasOwner("org.kde.StatusNotifierWatcher") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void StatusTrayHost::Stop() {
    if (m_panelPid > 0) StopServer(m_panelPid, SIGTERM, std::chrono::seconds(5));
    m_panelPid = -1;
    if (m_monitorPid > 0) StopServer(m_monitorPid, SIGTERM, std::chrono::seconds(5));
    m_monitorPid = -1;
    m_bus.Stop();
}

int StatusTrayHost::Registrations() const {
    return static_cast<int>(
        Count(ReadFile(m_bus.Folder() / "monitor.log"), "member=RegisterStatusNotifierItem"));
}

int StatusTrayHost::MenuCalls(const std::string& strMethod) const {
    return static_cast<int>(Count(ReadFile(m_bus.Folder() / "monitor.log"),
                                  "interface=com.canonical.dbusmenu; member=" + strMethod + "\n"));
}

std::string StatusTrayHost::MonitorLog() const { return ReadFile(m_bus.Folder() / "monitor.log"); }

std::vector<std::string> StatusTrayHost::RegisteredItems() const {
    const std::string strReply = m_bus.Send(
        {"--print-reply", "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
         "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
         "string:RegisteredStatusNotifierItems"});
    // Lines of the form:   string ":1.5/StatusNotifierItem"
    std::vector<std::string> items;
    for (std::size_t i = strReply.find("string \""); i != std::string::npos;
         i = strReply.find("string \"", i + 1)) {
        const std::size_t iStart = i + 8;
        const std::size_t iEnd = strReply.find('"', iStart);
        if (iEnd == std::string::npos) break;
        items.push_back(strReply.substr(iStart, iEnd - iStart));
    }
    return items;
}

std::string StatusTrayHost::Log() const {
    return "-- panel:\n" + ReadFile(m_bus.Folder() / "panel.log") + "-- monitor:\n" +
           ReadFile(m_bus.Folder() / "monitor.log");
}

}  // namespace parvane::test
