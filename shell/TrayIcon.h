// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon of one owner window, on QSystemTrayIcon: it
// shows the owner's current icon and a tip, shows the hidden owner on a
// double-click or a click on a message, and opens the owner's menu on a
// right click.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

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
    // Sets picture and tip again; brings the icon back when the notification
    // area has lost it.
    void Update(const QString& strTip);
    // Takes the icon out of the notification area and deletes it.
    void Remove();
    // A passing message at the icon (new documents).
    void ShowMessage(const QString& strMessage);

    // Whether the notification area currently holds the icon.
    bool IsDocked() const;
    QSystemTrayIcon* Icon() const { return m_pIcon; }

signals:
    // A left double-click on the icon, whether or not it showed the owner.
    void DoubleClicked();

public slots:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void OnMessageClicked();

private:
    void SetFromOwner(const QString& strTip);
    void WarnIfNoTray();

    QPointer<QWidget> m_pOwner;
    QPointer<QMenu> m_pMenu;
    QPointer<QSystemTrayIcon> m_pIcon;
    bool fWarned = false;
};
