// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a document with the desktop's default application for its content
// type (GIO) and waits behind frmWaitForProcess until it ends or the user
// presses Done. The launch goes with a launch context that carries the
// startup id (StartupToken), so that the desktop may bring the
// application's window to the front.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Desktop.h"

class QWidget;
class StartupToken;

class GioLauncher : public parvane::DocumentLauncher {
public:
    explicit GioLauncher(QWidget* pOwner);
    ~GioLauncher() override;
    parvane::LaunchResult ShellOpenAndWait(const std::string& strFile) override;

    struct App {
        std::string strId;  // the desktop entry's id, "viewer.desktop"
        std::string strName;
    };
    // The applications the desktop has for the type of a file of that name
    // (g_app_info_get_all_for_type), the default one first; the reason in
    // *pstrWhy when GIO cannot be used.
    std::vector<App> AppsFor(const std::string& strFileName, std::string* pstrWhy = nullptr);
    // The next ShellOpenAndWait opens with that application instead of
    // the default one ("" for the default again).
    void UseForNextOpen(const std::string& strAppId) { m_strNextApp = strAppId; }

private:
    QWidget* m_pOwner;
    std::string m_strNextApp;
    std::unique_ptr<StartupToken> m_pToken;
};
