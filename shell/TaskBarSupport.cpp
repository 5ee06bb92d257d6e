// SPDX-License-Identifier: GPL-3.0-or-later
#include "TaskBarSupport.h"

#include <QPointer>

#include "TrayIcon.h"
#include "frmMain.h"

namespace {

// The module's state: one icon for the one main window, from Add to Remove.
// The icon is a child of the window, so a window destroyed without unloading
// (tests) takes it along rather than leaving it to outlive the application.
frmMain* frmIconOwner = nullptr;
QPointer<TrayIcon> g_pTrayIcon;

}  // namespace

void AddTaskBarIcon(frmMain* form, const QString& strTip) {
    frmIconOwner = form;
    delete g_pTrayIcon.data();
    g_pTrayIcon = new TrayIcon(form, form->mnuTaskBar, form);
    // The user turning to the program is the sign that a login may be asked
    // again after a cancelled one.
    QObject::connect(g_pTrayIcon, &TrayIcon::OwnerShown, form,
                     [form] { form->inbox().AllowLoginPrompt(); });
    g_pTrayIcon->Add(strTip);
}

void UpdateTaskBarIcon(const QString& strTip) {
    if (g_pTrayIcon) g_pTrayIcon->Update(strTip);
}

void RemoveTaskBarIcon() {
    delete g_pTrayIcon.data();  // takes the icon out of the notification area
}

void ShowTaskBarMessage(const QString& strMessage) {
    if (g_pTrayIcon) g_pTrayIcon->ShowMessage(strMessage);
}

TrayIcon* TaskBarTrayIcon() { return g_pTrayIcon.data(); }
