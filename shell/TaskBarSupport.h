// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon of the main window: its picture and tip follow
// the window, a left double-click shows the hidden window, a right click
// opens the window's mnuTaskBar, a click on a message shows the window.
#pragma once

#include <QString>

class frmMain;
class TrayIcon;

void AddTaskBarIcon(frmMain* form, const QString& strTip);
void UpdateTaskBarIcon(const QString& strTip);
void RemoveTaskBarIcon();

// A passing message at the icon, e.g. for documents that just arrived.
void ShowTaskBarMessage(const QString& strMessage);
// The icon between Add and Remove, else nullptr; for tests.
TrayIcon* TaskBarTrayIcon();
