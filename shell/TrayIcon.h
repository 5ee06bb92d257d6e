// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon of one owner window, on QSystemTrayIcon: it
// shows the owner's current icon and a tip; a click shows the owner (and
// hides it when it is in front), as does a double-click or a click on a
// message; the right button opens the owner's menu.
//
// Qt puts the icon on either kind of notification area: an XEmbed tray (a
// window docked into the tray's) or a StatusNotifierItem host over D-Bus,
// where the icon has no geometry of its own. Whether a tray is there is
// judged the same way for both: the D-Bus watcher's name having an owner, or
// else Qt's own test.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class QDBusServiceWatcher;
class QMenu;
class QWidget;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    // The notification area keeps tips of this many characters.
    static constexpr int kTipLength = 63;

    TrayIcon(QWidget* pOwner, QMenu* pMenu, QObject* pParent = nullptr);
    ~TrayIcon() override;

    // The tip cut to its first kTipLength characters.
    static QString CutTip(const QString& strTip);

    // Puts the icon into the notification area with the owner's icon and the
    // tip. Without a notification area it says so once on stderr; the icon
    // then docks by itself when one appears.
    void Add(const QString& strTip);
    // Sets picture and tip again. The icon is shown anew only when a
    // notification area appeared after there was none, or when the icon was
    // taken out: never on every call (a StatusNotifierItem host would see a
    // new item each time, and drop an open menu).
    void Update(const QString& strTip);
    // Takes the icon out of the notification area and deletes it.
    void Remove();
    // A passing message at the icon (new documents).
    void ShowMessage(const QString& strMessage);

    // Whether some notification area is there to hold the icon.
    bool TrayPresent() const;
    // Whether the icon is shown and an XEmbed tray holds it (on a D-Bus host
    // the icon has no geometry, so this stays false there).
    bool IsDocked() const;
    QSystemTrayIcon* Icon() const { return m_pIcon; }

signals:
    // A click or double-click on the icon brought the owner to the front.
    void OwnerShown();

public slots:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void OnMessageClicked();

private:
    void SetFromOwner(const QString& strTip);
    void WarnIfNoTray();
    void WatchStatusNotifierWatcher();
    bool IsOwnerInFront() const;
    void ShowOwner();

    QPointer<QWidget> m_pOwner;
    QPointer<QMenu> m_pMenu;
    QPointer<QSystemTrayIcon> m_pIcon;
    QDBusServiceWatcher* m_pWatcher = nullptr;
    // A click on the owner in front hides it once a double-click can no
    // longer follow (an XEmbed tray reports a click before its double-click).
    QTimer m_tmrHide;
    bool m_fWatcherOwned = false;
    bool m_fTrayWasPresent = false;
    bool m_fWatcherWasOwned = false;
    bool m_fWarned = false;
};
