// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include <QMenu>
#include <QWidget>
#include <cstdio>

TrayIcon::TrayIcon(QWidget* pOwner, QMenu* pMenu, QObject* pParent)
    : QObject(pParent), m_pOwner(pOwner), m_pMenu(pMenu) {}

TrayIcon::~TrayIcon() { Remove(); }

QString TrayIcon::CutTip(const QString& strTip) {
    if (strTip.size() <= kTipLength) return strTip;
    int iLength = kTipLength;
    // Never split a surrogate pair: the half would show as garbage.
    if (strTip.at(iLength - 1).isHighSurrogate()) --iLength;
    return strTip.left(iLength);
}

void TrayIcon::Add(const QString& strTip) {
    if (!m_pIcon) {
        m_pIcon = new QSystemTrayIcon(this);
        connect(m_pIcon, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
        connect(m_pIcon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::OnMessageClicked);
        // Qt opens the menu itself on the right button; nothing to do in
        // OnActivated for it.
        if (m_pMenu) m_pIcon->setContextMenu(m_pMenu);
    }
    SetFromOwner(strTip);
    m_pIcon->show();
    WarnIfNoTray();
}

void TrayIcon::Update(const QString& strTip) {
    if (!m_pIcon) return;
    SetFromOwner(strTip);
    // Qt docks again when a tray host announces itself; a host that lost
    // the icon without that announcement gets it anew here.
    if (QSystemTrayIcon::isSystemTrayAvailable() && !IsDocked()) {
        m_pIcon->hide();
        m_pIcon->show();
    }
    WarnIfNoTray();
}

void TrayIcon::Remove() {
    if (!m_pIcon) return;
    m_pIcon->hide();
    delete m_pIcon.data();
}

void TrayIcon::ShowMessage(const QString& strMessage) {
    // The owner's icon already shows what the message is about; the tray's
    // own picture follows only at the next update.
    if (m_pIcon && !strMessage.isEmpty())
        m_pIcon->showMessage(QStringLiteral("Parvane"), strMessage,
                             m_pOwner ? m_pOwner->windowIcon() : m_pIcon->icon());
}

bool TrayIcon::IsDocked() const {
    return m_pIcon && m_pIcon->isVisible() && !m_pIcon->geometry().isEmpty();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // A single click does nothing, the right button's menu is Qt's; only a
    // double-click brings a hidden window back.
    if (reason != QSystemTrayIcon::DoubleClick || !m_pOwner) return;
    if (!m_pOwner->isVisible()) m_pOwner->show();
    emit DoubleClicked();
}

void TrayIcon::OnMessageClicked() {
    if (!m_pOwner) return;
    m_pOwner->show();
    m_pOwner->raise();
    m_pOwner->activateWindow();
}

void TrayIcon::SetFromOwner(const QString& strTip) {
    if (m_pOwner) m_pIcon->setIcon(m_pOwner->windowIcon());
    m_pIcon->setToolTip(CutTip(strTip));
}

void TrayIcon::WarnIfNoTray() {
    if (fWarned || QSystemTrayIcon::isSystemTrayAvailable()) return;
    fWarned = true;
    std::fputs(
        "Parvane: there is no notification area on this desktop to put the icon in; "
        "the window stays in use.\n",
        stderr);
}
