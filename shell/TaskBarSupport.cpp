#include "TaskBarSupport.h"

#include <memory>

#include "TrayIcon.h"
#include "frmMain.h"

namespace {

// The module's state: one icon for the one main window, from Add to Remove.
frmMain* frmIconOwner = nullptr;
std::unique_ptr<TrayIcon> g_pTrayIcon;

}  // namespace

void AddTaskBarIcon(frmMain* form, const QString& strTip) {
    frmIconOwner = form;
    g_pTrayIcon = std::make_unique<TrayIcon>(form, form->mnuTaskBar);
    g_pTrayIcon->Add(strTip);
}

void UpdateTaskBarIcon(const QString& strTip) {
    if (g_pTrayIcon)
        g_pTrayIcon->Update(strTip);
}

void RemoveTaskBarIcon() {
    if (g_pTrayIcon)
        g_pTrayIcon->Remove();
    g_pTrayIcon.reset();
}

void ShowTaskBarMessage(const QString& strMessage) {
    if (g_pTrayIcon)
        g_pTrayIcon->ShowMessage(strMessage);
}

TrayIcon* TaskBarTrayIcon() { return g_pTrayIcon.get(); }
