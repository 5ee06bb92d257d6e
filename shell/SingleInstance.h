// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy of the desktop program per configuration: two would poll
// and write one box. The first start of a configuration claims a name made
// from the configuration's path: a name on the session bus, or, without a
// bus, a local socket in the user's runtime folder (taken under a lock file,
// so that two starts at once cannot both listen). A later start asks the
// holder to show its window, and ends.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parvane.Parvane")
public:
    enum class Claim {
        First,        // this process holds the configuration now
        ShownThere,   // another holds it and was asked to show its window
        Unreachable,  // another holds it and did not answer
    };

    // strRuntimeFolder: where the socket goes without a bus (normally
    // $XDG_RUNTIME_DIR).
    SingleInstance(const QString& strConfigFile, QDBusConnection bus,
                   const QString& strRuntimeFolder, QObject* pParent = nullptr);
    ~SingleInstance() override;

    Claim Take();

    // The bus name for a configuration: the same for the same file however
    // it is named (the folder's real path), another for another file.
    static QString BusName(const QString& strConfigFile);
    // The socket's path in strRuntimeFolder.
    static QString SocketPath(const QString& strConfigFile, const QString& strRuntimeFolder);

public slots:
    // Asked by a later start, over the bus.
    Q_SCRIPTABLE void Show();

signals:
    void ShowRequested();

private:
    Claim TakeOnBus();
    Claim TakeSocket();
    void AnswerClient();

    QString m_strConfigFile;
    QDBusConnection m_bus;
    QString m_strRuntimeFolder;
    int m_fdListen = -1;
    QString m_strListening;
};
