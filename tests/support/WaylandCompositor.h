// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland compositor of the test's own: weston on its headless backend,
// with a runtime folder (XDG_RUNTIME_DIR) of its own that holds its socket,
// so that a program started with Environment() shows its windows there and
// nowhere else.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace parvane::test {

class WaylandCompositor {
public:
    WaylandCompositor();
    ~WaylandCompositor();
    WaylandCompositor(const WaylandCompositor&) = delete;
    WaylandCompositor& operator=(const WaylandCompositor&) = delete;

    // Starts weston and waits for its socket; false, with *pstrWhy, when
    // it does not come.
    bool Start(std::string* pstrWhy);
    void Stop();

    // The runtime folder (mode 0700, as the protocol wants).
    const std::filesystem::path& RuntimeDir() const { return m_runtime; }
    // XDG_RUNTIME_DIR, WAYLAND_DISPLAY and QT_QPA_PLATFORM=wayland.
    std::vector<std::string> Environment() const;
    std::string Log() const;

private:
    TempDir m_dir;
    std::filesystem::path m_runtime;
    pid_t m_pid = -1;
};

}  // namespace parvane::test
