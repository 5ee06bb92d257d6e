// The notification-area icon of the main window: its picture and tip follow
// the window, a left double-click shows the hidden window, a right click
// opens the window's mnuTaskBar.
#pragma once

#include <QString>

class frmMain;

void AddTaskBarIcon(frmMain* form, const QString& strTip);
void UpdateTaskBarIcon(const QString& strTip);
void RemoveTaskBarIcon();
