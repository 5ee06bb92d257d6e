// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayIcon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QWidget>
#include <cstdio>

#include "PlainText.h"

namespace {

const QString kStatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

}  // namespace

TrayIcon::TrayIcon(QWidget* pOwner, QMenu* pMenu, QObject* pParent)
    : QObject(pParent), m_pOwner(pOwner), m_pMenu(pMenu) {
    m_tmrHide.setSingleShot(true);
    // What counts is what the user saw at the click: the owner in front.
    connect(&m_tmrHide, &QTimer::timeout, this, [this] {
        if (m_pOwner) m_pOwner->hide();
    });
}

TrayIcon::~TrayIcon() { Remove(); }

QString TrayIcon::CutTip(const QString& strTip) {
    if (strTip.size() <= kTipLength) return strTip;
    int iLength = kTipLength;
    // Never split a surrogate pair: the half would show as garbage.
    if (strTip.at(iLength - 1).isHighSurrogate()) --iLength;
    return strTip.left(iLength);
}

void TrayIcon::WatchStatusNotifierWatcher() {
    if (m_pWatcher) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The name's owner is followed from the bus's own signals: no question
    // on the bus per update.
    m_pWatcher = new QDBusServiceWatcher(kStatusNotifierWatcher, bus,
                                         QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_pWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& strNewOwner) {
                m_fWatcherOwned = !strNewOwner.isEmpty();
            });
    if (QDBusConnectionInterface* pBus = bus.interface())
        m_fWatcherOwned = pBus->isServiceRegistered(kStatusNotifierWatcher).value();
}

void TrayIcon::Add(const QString& strTip) {
    if (!m_pIcon) {
        WatchStatusNotifierWatcher();
        m_pIcon = new QSystemTrayIcon(this);
        connect(m_pIcon, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
        connect(m_pIcon, &QSystemTrayIcon::messageClicked, this, &TrayIcon::OnMessageClicked);
        // Qt opens the menu itself on the right button; nothing to do in
        // OnActivated for it.
        if (m_pMenu) m_pIcon->setContextMenu(m_pMenu);
    }
    SetFromOwner(strTip);
    m_pIcon->show();
    m_fTrayWasPresent = TrayPresent();
    m_fWatcherWasOwned = m_fWatcherOwned;
    WarnIfNoTray();
}

void TrayIcon::Update(const QString& strTip) {
    if (!m_pIcon) return;
    SetFromOwner(strTip);
    // Qt docks again by itself when a tray announces itself; a tray that
    // came while there was none, or an icon taken out, gets it anew here.
    // A StatusNotifierItem host that comes (back) is told of the item by
    // Qt's own item, on its connection; shown anew as well, a second item
    // raced the first one's going, and a host could keep both.
    const bool fPresent = TrayPresent();
    const bool fWatcherCame = m_fWatcherOwned && !m_fWatcherWasOwned;
    if (fPresent && (!m_pIcon->isVisible() || (!m_fTrayWasPresent && !fWatcherCame))) {
        m_pIcon->hide();
        m_pIcon->show();
    }
    m_fTrayWasPresent = fPresent;
    m_fWatcherWasOwned = m_fWatcherOwned;
    WarnIfNoTray();
}

void TrayIcon::Remove() {
    m_tmrHide.stop();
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

bool TrayIcon::TrayPresent() const {
    // Qt's own test opens a D-Bus connection of its own each time it asks
    // a StatusNotifierItem host; the watched name answers without one.
    return m_fWatcherOwned || QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::IsDocked() const {
    return m_pIcon && m_pIcon->isVisible() && !m_pIcon->geometry().isEmpty();
}

bool TrayIcon::IsOwnerInFront() const {
    return m_pOwner->isVisible() && !m_pOwner->isMinimized() && m_pOwner->isActiveWindow();
}

void TrayIcon::ShowOwner() {
    m_pOwner->show();
    if (m_pOwner->isMinimized())
        m_pOwner->setWindowState(m_pOwner->windowState() & ~Qt::WindowMinimized);
    m_pOwner->raise();
    m_pOwner->activateWindow();
    emit OwnerShown();
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button's menu is Qt's; the middle button does nothing.
    if (!m_pOwner) return;
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // A StatusNotifierItem host's Activate, or the first click of an
            // XEmbed double-click.
            if (IsOwnerInFront())
                m_tmrHide.start(QApplication::doubleClickInterval());
            else
                ShowOwner();
            return;
        case QSystemTrayIcon::DoubleClick:
            // Only ever shows: the click before it has shown a hidden owner, and
            // the hide it may have started is called off.
            m_tmrHide.stop();
            ShowOwner();
            return;
        default:
            return;
    }
}

void TrayIcon::OnMessageClicked() {
    if (!m_pOwner) return;
    ShowOwner();
}

void TrayIcon::SetFromOwner(const QString& strTip) {
    // Only what changed: a StatusNotifierItem host reads the picture again
    // on every change it is told of.
    if (m_pOwner && m_pOwner->windowIcon().cacheKey() != m_pIcon->icon().cacheKey())
        m_pIcon->setIcon(m_pOwner->windowIcon());
    // The tip holds the box's name and a server's words: never markup.
    const QString strCut = parvane::PlainToolTip(CutTip(parvane::ShownPlain(strTip)));
    if (strCut != m_pIcon->toolTip()) m_pIcon->setToolTip(strCut);
}

void TrayIcon::WarnIfNoTray() {
    if (m_fWarned || TrayPresent()) return;
    m_fWarned = true;
    std::fprintf(stderr, "%s\n",
                 tr("Parvane: there is no notification area on this desktop to put the icon in; "
                    "the window stays in use.")
                     .toLocal8Bit()
                     .constData());
}
