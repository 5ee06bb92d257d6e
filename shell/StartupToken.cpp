// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupToken.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "net/LoadedLibrary.h"

namespace {

// libxcb's calls for the announcements, from the library Qt's X11 plugin has
// loaded already (opened here, so that a Wayland start never maps it).
struct Xcb {
    xcb_intern_atom_cookie_t (*intern_atom)(xcb_connection_t*, uint8_t, uint16_t,
                                            const char*) = nullptr;
    xcb_intern_atom_reply_t* (*intern_atom_reply)(xcb_connection_t*, xcb_intern_atom_cookie_t,
                                                  xcb_generic_error_t**) = nullptr;
    xcb_void_cookie_t (*send_event)(xcb_connection_t*, uint8_t, xcb_window_t, uint32_t,
                                    const char*) = nullptr;
    int (*flush)(xcb_connection_t*) = nullptr;
    const xcb_setup_t* (*get_setup)(xcb_connection_t*) = nullptr;
    xcb_screen_iterator_t (*setup_roots_iterator)(const xcb_setup_t*) = nullptr;
};

const Xcb* LoadXcb() {
    static const Xcb* pXcb = []() -> const Xcb* {
        static parvane::LoadedLibrary library("libxcb.so.1");
        static Xcb xcb;
        library.Bind("xcb_intern_atom", xcb.intern_atom);
        library.Bind("xcb_intern_atom_reply", xcb.intern_atom_reply);
        library.Bind("xcb_send_event", xcb.send_event);
        library.Bind("xcb_flush", xcb.flush);
        library.Bind("xcb_get_setup", xcb.get_setup);
        library.Bind("xcb_setup_roots_iterator", xcb.setup_roots_iterator);
        return library.IsUsable() ? &xcb : nullptr;
    }();
    return pXcb;
}

xcb_atom_t Atom(const Xcb& xcb, xcb_connection_t* pConn, const char* pszName) {
    xcb_intern_atom_reply_t* pReply = xcb.intern_atom_reply(
        pConn, xcb.intern_atom(pConn, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName),
        nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(pReply);
    return atom;
}

// A value of a message, quoted as the protocol has it.
std::string Quoted(const std::string& strValue) {
    std::string strOut = "\"";
    for (const char ch : strValue) {
        if (ch == '"' || ch == '\\') strOut += '\\';
        strOut += ch;
    }
    return strOut + "\"";
}

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

StartupToken::StartupToken(QWidget* pWindow, QObject* pParent)
    : QObject(pParent), m_pWindow(pWindow) {
    if (QCoreApplication* pApp = QCoreApplication::instance()) pApp->installEventFilter(this);
}

bool StartupToken::eventFilter(QObject*, QEvent* pEvent) {
    switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            m_ulTime = static_cast<QInputEvent*>(pEvent)->timestamp();
            break;
        default:
            break;
    }
    return false;
}

std::string StartupToken::ForLaunch() {
    // The X11 form only: an id of this program's, unique to the launch, its
    // last part the user's time.
    if (!OnX11() || m_ulTime == 0) return {};
    char szHost[256] = {};
    if (::gethostname(szHost, sizeof szHost - 1) != 0) szHost[0] = 0;
    return "parvane-" + std::to_string(::getpid()) + "-" + std::to_string(++m_iLaunches) + "-" +
           szHost + "_TIME" + std::to_string(m_ulTime);
}

void StartupToken::Announce(const std::string& strId, const std::string& strName,
                            const std::string& strProgram) {
    if (strId.empty()) return;
    Send("new: ID=" + Quoted(strId) + " NAME=" + Quoted(strName) + " BIN=" + Quoted(strProgram) +
         " SCREEN=0");
}

void StartupToken::Remove(const std::string& strId) {
    if (!strId.empty()) Send("remove: ID=" + Quoted(strId));
}

void StartupToken::Send(const std::string& strMessage) {
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    const Xcb* pXcb = OnX11() ? LoadXcb() : nullptr;
    if (!pX11 || !pXcb) return;
    xcb_connection_t* pConn = pX11->connection();
    QWidget* pWindow = m_pWindow ? m_pWindow->window() : nullptr;
    if (!pWindow && !QApplication::topLevelWidgets().isEmpty())
        pWindow = QApplication::topLevelWidgets().constFirst();
    if (!pWindow) return;
    const xcb_window_t root = pXcb->setup_roots_iterator(pXcb->get_setup(pConn)).data->root;
    const xcb_atom_t begin = Atom(*pXcb, pConn, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(*pXcb, pConn, "_NET_STARTUP_INFO");
    // The message with its nul, in pieces; the first says it begins.
    const std::string strBytes = strMessage + '\0';
    for (std::size_t iAt = 0; iAt < strBytes.size(); iAt += kPieceBytes) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 8;
        ev.window = static_cast<xcb_window_t>(pWindow->winId());
        ev.type = iAt == 0 ? begin : more;
        std::memcpy(ev.data.data8, strBytes.data() + iAt,
                    std::min<std::size_t>(kPieceBytes, strBytes.size() - iAt));
        pXcb->send_event(pConn, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                         reinterpret_cast<const char*>(&ev));
    }
    pXcb->flush(pConn);
}
