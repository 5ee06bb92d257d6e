// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopSound.h"

#include "AppId.h"
#include "DesktopPlatform.h"
#include "net/LoadedLibrary.h"

namespace {

// libcanberra's calls, as its documentation gives them; properties are
// pairs of names and strings ended by nullptr.
struct Canberra {
    int (*create)(void** ppContext) = nullptr;
    int (*destroy)(void* pContext) = nullptr;
    int (*changeProps)(void* pContext, ...) = nullptr;
    int (*play)(void* pContext, unsigned int id, ...) = nullptr;
};

// Opened once per process, at the first sound.
const Canberra* Library() {
    static const Canberra* pCanberra = []() -> const Canberra* {
        static parvane::LoadedLibrary library("libcanberra.so.0");
        static Canberra canberra;
        library.Bind("ca_context_create", canberra.create);
        library.Bind("ca_context_destroy", canberra.destroy);
        library.Bind("ca_context_change_props", canberra.changeProps);
        library.Bind("ca_context_play", canberra.play);
        return library.IsUsable() ? &canberra : nullptr;
    }();
    return pCanberra;
}

}  // namespace

DesktopSound::~DesktopSound() {
    if (m_pContext) Library()->destroy(m_pContext);
}

bool DesktopSound::PlatformBeepIsSilent() { return parvane::OnWayland(); }

bool DesktopSound::Open() {
    if (m_fTried) return m_pContext != nullptr;
    m_fTried = true;
    const Canberra* pCanberra = Library();
    if (!pCanberra || pCanberra->create(&m_pContext) != 0) {
        m_pContext = nullptr;
        return false;
    }
    // The desktop's sound settings name the program by these.
    pCanberra->changeProps(m_pContext, "application.name", "Parvane", "application.id",
                           parvane::kAppId, static_cast<const char*>(nullptr));
    return true;
}

bool DesktopSound::Play(const char* pszEvent, const QString& strDescription) {
    if (!Open()) return false;
    const QByteArray description = strDescription.toUtf8();
    return Library()->play(m_pContext, 0u, "event.id", pszEvent, "event.description",
                           description.constData(), static_cast<const char*>(nullptr)) == 0;
}
