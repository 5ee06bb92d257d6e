// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary desktop set-up for opening documents with a real default
// application: XDG data and config folders in which a small viewer script is
// the default application for text/plain and application/octet-stream.
//
// The viewer records "<pid> <file>" and the file's mode for every launch;
// told to, it saves text over the file as an editor does when told to save a
// read-only file all the same; then it exits at once, or, while the sandbox
// holds, waits until it is released.
//
// GLib reads the XDG folders once per process, so there is one sandbox per
// process, put into the environment at the first call of Get(), which must
// come before anything asks GIO about applications or content types. No
// system application is visible inside it: a type without our viewer (for
// example image/png) has no application at all.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace parvane::test {

class XdgSandbox {
public:
    static XdgSandbox& Get();

    const std::filesystem::path& Path() const { return m_dir.Path(); }

    struct Launch {
        pid_t pid = 0;
        std::string strFile;
    };
    // Which viewer each launch ran, in order: "first" (the default one for
    // text/plain and application/octet-stream) or "second" (another one for
    // text/plain).
    std::vector<std::string> Apps() const;
    // Every launch recorded since the last Reset, in order.
    std::vector<Launch> Launches() const;

    // The mode of the file at each launch ("444"), in order.
    std::vector<std::string> Modes() const;
    // Every later viewer saves strText over its file (until Reset).
    void EditOnOpen(const std::string& strText);

    // What each launch had for the desktop to raise its window, in order:
    // "DESKTOP_STARTUP_ID=... XDG_ACTIVATION_TOKEN=..." (empty values when
    // unset).
    std::vector<std::string> StartupEnvironments() const;

    // Forgets the launches and edits; fHold: later viewers wait until Release().
    void Reset(bool fHold);
    // Lets every waiting viewer end.
    void Release();

private:
    XdgSandbox();
    TempDir m_dir;
};

// The state of a process as /proc tells it: 'R', 'S', 'Z' (a zombie)...,
// or 0 when there is no such process (it has been reaped).
char ProcessState(pid_t pid);
// Waits until the process is gone (reaped); false on time-out.
bool WaitUntilGone(pid_t pid, int iTimeoutMs);

}  // namespace parvane::test
