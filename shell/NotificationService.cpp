// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationService.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include "AppId.h"
#include "PlainText.h"

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The "image-data" hint: raw RGBA rows, as the notification protocol has it.
struct NoticeImage {
    int iWidth = 0;
    int iHeight = 0;
    int iRowStride = 0;
    bool fHasAlpha = true;
    int iBitsPerSample = 8;
    int iChannels = 4;
    QByteArray data;
};

}  // namespace

Q_DECLARE_METATYPE(NoticeImage)

namespace {

QDBusArgument& operator<<(QDBusArgument& arg, const NoticeImage& image) {
    arg.beginStructure();
    arg << image.iWidth << image.iHeight << image.iRowStride << image.fHasAlpha
        << image.iBitsPerSample << image.iChannels << image.data;
    arg.endStructure();
    return arg;
}

// Never read back; QtDBus wants both directions for a registered type.
const QDBusArgument& operator>>(const QDBusArgument& arg, NoticeImage& image) {
    arg.beginStructure();
    arg >> image.iWidth >> image.iHeight >> image.iRowStride >> image.fHasAlpha >>
        image.iBitsPerSample >> image.iChannels >> image.data;
    arg.endStructure();
    return arg;
}

NoticeImage ImageHint(const QImage& picture) {
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    NoticeImage image;
    image.iWidth = rgba.width();
    image.iHeight = rgba.height();
    image.iRowStride = static_cast<int>(rgba.bytesPerLine());
    image.data = QByteArray(reinterpret_cast<const char*>(rgba.constBits()),
                            static_cast<qsizetype>(rgba.sizeInBytes()));
    return image;
}

}  // namespace

const QString NotificationService::kService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationService::kPath = QStringLiteral("/org/freedesktop/Notifications");

NotificationService::NotificationService(QObject* pParent)
    : NotificationService(QDBusConnection::sessionBus(), pParent) {}

NotificationService::NotificationService(const QDBusConnection& bus, QObject* pParent)
    : QObject(pParent), m_bus(bus) {
    qDBusRegisterMetaType<NoticeImage>();
}

void NotificationService::Follow() {
    if (m_fFollowing || !m_bus.isConnected()) return;
    m_fFollowing = true;
    // The owner is followed from the bus's own signals; a new server has
    // capabilities of its own and knows nothing of the old one's notices.
    auto* pWatcher =
        new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(pWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& strNewOwner) {
                m_fOwned = !strNewOwner.isEmpty();
                m_capabilities.reset();
                m_keys.clear();
                m_idShown = 0;
            });
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(OnActivationToken(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
    if (QDBusConnectionInterface* pBus = m_bus.interface())
        m_fOwned = pBus->isServiceRegistered(kService).value();
}

bool NotificationService::IsAvailable() {
    Follow();
    return m_fOwned;
}

QStringList NotificationService::Capabilities() {
    if (m_capabilities) return *m_capabilities;
    if (!IsAvailable()) return {};
    // Asked once per server, at its first notice; a server answers at once,
    // and one that does not holds the window up for this long only.
    constexpr int kAnswerMs = 1000;
    const QDBusMessage reply =
        m_bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                  QStringLiteral("GetCapabilities")),
                   QDBus::Block, kAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    m_capabilities = reply.arguments().constFirst().toStringList();
    return *m_capabilities;
}

bool NotificationService::Show(const Notice& notice) {
    if (!IsAvailable()) return false;
    const QStringList capabilities = Capabilities();

    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));  // normal
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(parvane::kAppId));
    if (!notice.image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageHint(notice.image)));
    if (!notice.strSound.isEmpty()) hints.insert(QStringLiteral("sound-name"), notice.strSound);

    const QString strBody = capabilities.contains(QStringLiteral("body-markup"))
                                ? parvane::AsNoticeMarkup(notice.strBody)
                                : notice.strBody;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QStringLiteral("Parvane") << m_idShown << QString::fromLatin1(parvane::kAppId)
         << notice.strSummary << strBody << QStringList{QStringLiteral("default"), tr("Show")}
         << hints << int(-1);  // the server's own time

    // Not waited for: a slow server never holds the window up. Its id is
    // what the next notice replaces and what an action names.
    auto* pWatcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const unsigned long long iNotify = ++m_iNotifies;
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this,
            [this, iNotify, strKey = notice.strKey](QDBusPendingCallWatcher* pCall) {
                pCall->deleteLater();
                const QDBusPendingReply<uint> reply = *pCall;
                if (reply.isError()) return;
                const auto closed = m_closedAfter.find(reply.value());
                if (closed != m_closedAfter.end() && closed->second >= iNotify) return;
                m_idShown = reply.value();
                m_keys[m_idShown] = strKey;
            });
    return true;
}

void NotificationService::OnActivationToken(uint id, const QString& strToken) {
    if (m_keys.contains(id)) m_strToken = strToken;
}

void NotificationService::OnActionInvoked(uint id, const QString& strAction) {
    const auto it = m_keys.find(id);
    if (it == m_keys.end() || strAction != QStringLiteral("default")) return;
    const std::string strKey = it->second;
    const QString strToken = std::exchange(m_strToken, QString());
    emit Invoked(strKey, strToken);
}

void NotificationService::OnClosed(uint id, uint) {
    m_keys.erase(id);
    if (id == m_idShown) m_idShown = 0;
    // Only the answers to notices sent until now can still come in late.
    if (m_closedAfter.size() > 64) m_closedAfter.clear();
    m_closedAfter[id] = m_iNotifies;
}
