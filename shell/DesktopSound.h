// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's own sounds, for where the platform's beep is silent (Qt's
// Wayland plugin has none): an event of the freedesktop sound theme played
// through libcanberra, opened at its first use (core/net/LoadedLibrary), so that
// a desktop without it only stays quiet.
#pragma once

#include <QString>

class DesktopSound {
public:
    // The event for documents that came in, and for the plain beep.
    static constexpr const char* kNewDocuments = "message-new-instant";
    static constexpr const char* kBell = "bell";

    DesktopSound() = default;
    ~DesktopSound();
    DesktopSound(const DesktopSound&) = delete;
    DesktopSound& operator=(const DesktopSound&) = delete;

    // Whether QApplication::beep() makes no sound on this platform.
    static bool PlatformBeepIsSilent();

    // Plays the event (strDescription says what it is about, for the
    // desktop's sound settings); false when it could not be asked for.
    bool Play(const char* pszEvent, const QString& strDescription);

private:
    bool Open();

    void* m_pContext = nullptr;
    bool m_fTried = false;
};
