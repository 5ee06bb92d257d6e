// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <cstring>

#include "AppId.h"

namespace {

const QString kObjectPath = QStringLiteral("/org/parvane/Parvane");
const QString kInterface = QStringLiteral("org.parvane.Parvane");
constexpr int kAnswerMs = 5000;

// The configuration's path with its folder's links resolved: the file may
// not be there yet (the first run writes it).
QString RealPath(const QString& strConfigFile) {
    const QFileInfo info(strConfigFile);
    const QString strFolder = info.absoluteDir().canonicalPath();
    return strFolder.isEmpty() ? info.absoluteFilePath()
                               : QDir(strFolder).filePath(info.fileName());
}

QString Digest(const QString& strConfigFile) {
    return QString::fromLatin1(
        QCryptographicHash::hash(RealPath(strConfigFile).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

}  // namespace

SingleInstance::SingleInstance(const QString& strConfigFile, QDBusConnection bus,
                               const QString& strRuntimeFolder, QObject* pParent)
    : QObject(pParent),
      m_strConfigFile(strConfigFile),
      m_bus(std::move(bus)),
      m_strRuntimeFolder(strRuntimeFolder) {}

SingleInstance::~SingleInstance() {
    if (m_bus.isConnected()) m_bus.unregisterObject(kObjectPath);
    if (m_fdListen >= 0) {
        ::close(m_fdListen);
        ::unlink(QFile::encodeName(m_strListening).constData());
    }
}

QString SingleInstance::BusName(const QString& strConfigFile) {
    // Under the program's own name (its desktop entry's).
    return QString::fromLatin1(parvane::kAppId) + QStringLiteral(".Config_") +
           Digest(strConfigFile);
}

QString SingleInstance::SocketPath(const QString& strConfigFile, const QString& strRuntimeFolder) {
    return QDir(strRuntimeFolder).filePath(QStringLiteral("parvane-") + Digest(strConfigFile));
}

SingleInstance::Claim SingleInstance::Take() {
    return m_bus.isConnected() ? TakeOnBus() : TakeSocket();
}

void SingleInstance::Show() { emit ShowRequested(); }

SingleInstance::Claim SingleInstance::TakeOnBus() {
    const QString strName = BusName(m_strConfigFile);
    // The object first, so that a later start finds it as soon as the name
    // is ours.
    m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots);
    QDBusConnectionInterface* pBus = m_bus.interface();
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        pBus->registerService(strName, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::First;
    m_bus.unregisterObject(kObjectPath);
    if (!reply.isValid()) return TakeSocket();  // a bus that refuses names: the socket then
    QDBusMessage call =
        QDBusMessage::createMethodCall(strName, kObjectPath, kInterface, QStringLiteral("Show"));
    // Events are handled while it waits: the holder may be this very
    // process (in tests).
    const QDBusMessage answer = m_bus.call(call, QDBus::BlockWithGui, kAnswerMs);
    return answer.type() == QDBusMessage::ReplyMessage ? Claim::ShownThere : Claim::Unreachable;
}

SingleInstance::Claim SingleInstance::TakeSocket() {
    const QString strSocket = SocketPath(m_strConfigFile, m_strRuntimeFolder);
    QDir().mkpath(m_strRuntimeFolder);
    // Looking for a holder and listening are one step for all starts.
    QLockFile lock(strSocket + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // stale only when its holder is gone
    if (!lock.tryLock(kAnswerMs)) return Claim::Unreachable;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(strSocket);
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return Claim::First;  // no socket can be made there: unguarded
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const auto* pAddress = reinterpret_cast<const sockaddr*>(&address);

    const int fdClient = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fdClient >= 0 && ::connect(fdClient, pAddress, sizeof address) == 0) {
        const timeval wait{kAnswerMs / 1000, 0};
        ::setsockopt(fdClient, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char answer[3] = {};
        const bool fAnswered = ::send(fdClient, "show\n", 5, MSG_NOSIGNAL) == 5 &&
                               ::recv(fdClient, answer, sizeof answer, MSG_WAITALL) == 3 &&
                               std::memcmp(answer, "ok\n", 3) == 0;
        ::close(fdClient);
        return fAnswered ? Claim::ShownThere : Claim::Unreachable;
    }
    if (fdClient >= 0) ::close(fdClient);

    // Nobody listens: a socket left by a copy that ended without removing it.
    ::unlink(path.constData());
    m_fdListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const mode_t oldMask = ::umask(0077);  // the user's alone
    const bool fListening = m_fdListen >= 0 && ::bind(m_fdListen, pAddress, sizeof address) == 0 &&
                            ::listen(m_fdListen, 4) == 0;
    ::umask(oldMask);
    if (!fListening) {
        if (m_fdListen >= 0) ::close(m_fdListen);
        m_fdListen = -1;
        return Claim::First;  // keeps going, unguarded
    }
    m_strListening = strSocket;
    auto* pNotifier = new QSocketNotifier(m_fdListen, QSocketNotifier::Read, this);
    connect(pNotifier, &QSocketNotifier::activated, this, [this] { AnswerClient(); });
    return Claim::First;
}

void SingleInstance::AnswerClient() {
    const int fd = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A start sends its line right after connecting; one that does not is
    // not waited for long.
    const timeval wait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char line[5] = {};
    if (::recv(fd, line, sizeof line, MSG_WAITALL) == 5 && std::memcmp(line, "show\n", 5) == 0) {
        (void)::send(fd, "ok\n", 3, MSG_NOSIGNAL);
        emit ShowRequested();
    }
    ::close(fd);
}
