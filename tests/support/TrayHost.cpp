// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ServerProcess.h"

extern char** environ;

namespace parvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// One connection per question: these are rare, and a fresh connection sees
// the server's present state without any event handling.
class XConnection {
public:
    explicit XConnection(const std::string& strDisplay) {
        m_pConn = xcb_connect(strDisplay.c_str(), &m_iScreen);
        if (xcb_connection_has_error(m_pConn)) {
            xcb_disconnect(m_pConn);
            m_pConn = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_pConn));
        for (int i = 0; i < m_iScreen && it.rem; ++i) xcb_screen_next(&it);
        m_root = it.data ? it.data->root : 0;
    }
    ~XConnection() {
        if (m_pConn) xcb_disconnect(m_pConn);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    xcb_connection_t* Get() const { return m_pConn; }
    int Screen() const { return m_iScreen; }
    xcb_window_t Root() const { return m_root; }

    xcb_atom_t Atom(const std::string& strName) const {
        xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
            m_pConn, xcb_intern_atom(m_pConn, 0, strName.size(), strName.c_str()), nullptr);
        xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(pReply);
        return atom;
    }

private:
    xcb_connection_t* m_pConn = nullptr;
    int m_iScreen = 0;
    xcb_window_t m_root = 0;
};

std::vector<xcb_window_t> Children(xcb_connection_t* pConn, xcb_window_t window,
                                   xcb_window_t* pParent = nullptr) {
    std::vector<xcb_window_t> children;
    xcb_query_tree_reply_t* pReply =
        xcb_query_tree_reply(pConn, xcb_query_tree(pConn, window), nullptr);
    if (!pReply) return children;
    xcb_window_t* pChildren = xcb_query_tree_children(pReply);
    children.assign(pChildren, pChildren + xcb_query_tree_children_length(pReply));
    if (pParent) *pParent = pReply->parent;
    std::free(pReply);
    return children;
}

// WM_CLASS holds "instance\0class\0".
bool HasWmClass(xcb_connection_t* pConn, xcb_window_t window, const std::string& strWmClass) {
    xcb_get_property_reply_t* pReply = xcb_get_property_reply(
        pConn, xcb_get_property(pConn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr);
    if (!pReply) return false;
    const char* p = static_cast<const char*>(xcb_get_property_value(pReply));
    const std::string strValue(p, xcb_get_property_value_length(pReply));
    std::free(pReply);
    size_t iStart = 0;
    while (iStart < strValue.size()) {
        size_t iEnd = strValue.find('\0', iStart);
        if (iEnd == std::string::npos) iEnd = strValue.size();
        if (strValue.compare(iStart, iEnd - iStart, strWmClass) == 0) return true;
        iStart = iEnd + 1;
    }
    return false;
}

bool IsViewable(xcb_connection_t* pConn, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* pReply =
        xcb_get_window_attributes_reply(pConn, xcb_get_window_attributes(pConn, window), nullptr);
    const bool fViewable = pReply && pReply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(pReply);
    return fViewable;
}

std::optional<xcb_window_t> FindBelow(xcb_connection_t* pConn, xcb_window_t root,
                                      xcb_window_t window, const std::string& strWmClass) {
    for (xcb_window_t child : Children(pConn, window)) {
        if (window != root && HasWmClass(pConn, child, strWmClass) && IsViewable(pConn, child))
            return child;
        if (auto found = FindBelow(pConn, root, child, strWmClass)) return found;
    }
    return std::nullopt;
}

}  // namespace

TrayHost::TrayHost(std::string strDisplay) : m_strDisplay(std::move(strDisplay)) {
    if (m_strDisplay.empty()) {
        const char* pszDisplay = std::getenv("DISPLAY");
        m_strDisplay = pszDisplay ? pszDisplay : "";
    }
}

TrayHost::~TrayHost() {
    Stop();
    if (m_lockFd >= 0) close(m_lockFd);  // also gives up the turn
}

bool TrayHost::Reserve() {
    if (m_lockFd >= 0) return true;
    std::string strName = m_strDisplay;
    for (char& c : strName)
        if (c == '/' || c == ':') c = '_';
    const std::string strLock = "/tmp/parvane-trayhost-" + strName + ".lock";
    m_lockFd = open(strLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_lockFd >= 0 && flock(m_lockFd, LOCK_EX) != 0) {
        close(m_lockFd);
        m_lockFd = -1;
    }
    return m_lockFd >= 0;
}

bool TrayHost::Start(int iTimeoutMs) {
    if (Running()) return TrayOwned();
    Reserve();

    std::vector<std::string> args = {
        "trayer",   "--edge", "bottom",        "--align", "right",         "--widthtype", "request",
        "--height", "32",     "--transparent", "false",   "--SetDockType", "true"};
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp)
        if (std::strncmp(*pp, "DISPLAY=", 8) != 0) env.emplace_back(*pp);
    env.push_back("DISPLAY=" + m_strDisplay);
    std::vector<char*> envp;
    for (std::string& strVar : env) envp.push_back(strVar.data());
    envp.push_back(nullptr);

    // trayer talks a lot on GTK's warnings; keep the test output clean.
    m_pid = SpawnServer(args, {.envp = envp.data()});
    if (m_pid < 0) return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
    while (Clock::now() < deadline) {
        if (TrayOwned()) return true;
        int iStatus = 0;
        if (waitpid(m_pid, &iStatus, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void TrayHost::Stop(int iTimeoutMs) {
    if (Running()) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
        StopServer(m_pid, SIGTERM, std::chrono::milliseconds(iTimeoutMs));
        m_pid = -1;
        // The server frees the selection when the owner's connection goes.
        while (TrayOwned() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool TrayHost::TrayOwned() const {
    XConnection x(m_strDisplay);
    if (!x.Get()) return false;
    const xcb_atom_t atom = x.Atom("_NET_SYSTEM_TRAY_S" + std::to_string(x.Screen()));
    xcb_get_selection_owner_reply_t* pReply =
        xcb_get_selection_owner_reply(x.Get(), xcb_get_selection_owner(x.Get(), atom), nullptr);
    const bool fOwned = pReply && pReply->owner != XCB_WINDOW_NONE;
    std::free(pReply);
    return fOwned;
}

std::optional<std::uint32_t> TrayHost::FindDockedIcon(const std::string& strWmClass) const {
    XConnection x(m_strDisplay);
    if (!x.Get()) return std::nullopt;
    if (auto found = FindBelow(x.Get(), x.Root(), x.Root(), strWmClass)) return *found;
    return std::nullopt;
}

bool TrayHost::IsDockedWindow(std::uint32_t window) const {
    XConnection x(m_strDisplay);
    if (!x.Get()) return false;
    xcb_window_t parent = XCB_WINDOW_NONE;
    Children(x.Get(), window, &parent);
    return parent != XCB_WINDOW_NONE && parent != x.Root() && IsViewable(x.Get(), window);
}

bool TrayHost::WaitForDockedIcon(const std::string& strWmClass, bool fWanted,
                                 int iTimeoutMs) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
    for (;;) {
        if (FindDockedIcon(strWmClass).has_value() == fWanted) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace parvane::test
