// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's notification service (org.freedesktop.Notifications on the
// session bus), through Qt's D-Bus module: notices with the program's icon
// and desktop entry, urgency normal (a low one goes unseen into a drawer on
// some desktops), a default action, the body escaped where the server reads
// it as markup, a sound-theme event where the server plays sounds, and each
// notice in the place of the one before while that is still up.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

class NotificationService : public QObject {
    Q_OBJECT
public:
    // The name and object of the service on the bus.
    static const QString kService;
    static const QString kPath;

    struct Notice {
        QString strSummary;
        QString strBody;     // plain text; escaped here when the server reads markup
        QImage image;        // the picture beside the text
        QString strSound;    // a sound-theme event for the server to play, or ""
        std::string strKey;  // what the default action is about (Invoked)
    };

    // On the session bus.
    explicit NotificationService(QObject* pParent = nullptr);
    NotificationService(const QDBusConnection& bus, QObject* pParent = nullptr);

    // Whether the bus has a notification service now. The first call starts
    // following the name, so later calls ask nothing of the bus.
    bool IsAvailable();
    // What the server announces it does ("body-markup", "sound", "actions"),
    // asked once per server.
    QStringList Capabilities();
    bool PlaysSounds() { return Capabilities().contains(QStringLiteral("sound")); }

    // Sends notice, replacing the previous one while that is still shown.
    // False when there is no notification service.
    bool Show(const Notice& notice);

    // The id of the notice shown last while it is up, else 0.
    uint ShownId() const { return m_idShown; }

signals:
    // The user chose a notice's default action (clicked it). strToken: the
    // activation token the server sent with it (Wayland), or "".
    void Invoked(const std::string& strKey, const QString& strToken);

private slots:
    void OnActionInvoked(uint id, const QString& strAction);
    void OnActivationToken(uint id, const QString& strToken);
    void OnClosed(uint id, uint iReason);

private:
    void Follow();

    QDBusConnection m_bus;
    bool m_fFollowing = false;
    bool m_fOwned = false;
    std::optional<QStringList> m_capabilities;
    uint m_idShown = 0;
    std::map<uint, std::string> m_keys;  // notices up, and what each is about
    // Each Notify sent is numbered; a notice closed is kept with the number
    // of the last one sent then, so that an answer that comes in after its
    // notice was closed does not make it the one shown again.
    unsigned long long m_iNotifies = 0;
    std::map<uint, unsigned long long> m_closedAfter;
    QString m_strToken;  // from the server, for the action that follows
};
