// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a document with the desktop's default application for its content
// type (GIO) and waits behind frmWaitForProcess until it ends or the user
// presses Done.
#pragma once

#include "Desktop.h"

class QWidget;

class GioLauncher : public parvane::DocumentLauncher {
public:
    explicit GioLauncher(QWidget* pOwner) : m_pOwner(pOwner) {}
    parvane::LaunchResult ShellOpenAndWait(const std::string& strFile) override;

private:
    QWidget* m_pOwner;
};
