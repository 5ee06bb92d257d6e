// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop of the command line: no window, no events to handle and no
// application to open documents with.
#pragma once

#include "Desktop.h"
#include "Translation.h"

namespace parvane::cli {

// Keeps the icon the core sets and shows nothing: no caption, no beep.
class CliWindowFace : public WindowFace {
public:
    WindowIcon Icon() const override { return m_icon; }
    void SetIcon(WindowIcon icon) override { m_icon = icon; }
    void SetCaption(const std::string&) override {}
    void Beep() override {}

private:
    WindowIcon m_icon = WindowIcon::Design;
};

// There is no event loop to serve while a transfer waits.
class CliEventPump : public EventPump {
public:
    void ProcessPendingEvents() override {}
};

// Documents are only downloaded here, never opened.
class RefusingLauncher : public DocumentLauncher {
public:
    LaunchResult ShellOpenAndWait(const std::string&) override {
        return {false, Tr("parvane-cli does not open documents with an application")};
    }
};

}  // namespace parvane::cli
