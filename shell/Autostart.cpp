// SPDX-License-Identifier: GPL-3.0-or-later
#include "Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "AppId.h"
#include "config/ConfigLocation.h"

// The built-in desktop entry lives in the shell's static library, whose
// resources must be registered by hand.
static void InitDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace Autostart {

namespace {

// The file name of the desktop entry, installed and autostarted alike.
QString EntryFileName() {
    return QString::fromLatin1(parvane::kAppId) + QStringLiteral(".desktop");
}

QString ReadAll(const QString& strPath) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The value of a key in the [Desktop Entry] group, or a null string.
QString EntryValue(const QString& strEntry, const QString& strKey) {
    bool fInGroup = false;
    for (const QString& strLine : strEntry.split(QLatin1Char('\n'))) {
        const QString strTrimmed = strLine.trimmed();
        if (strTrimmed.startsWith(QLatin1Char('['))) {
            fInGroup = strTrimmed == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype iEq = strTrimmed.indexOf(QLatin1Char('='));
        if (fInGroup && iEq > 0 && strTrimmed.left(iEq).trimmed() == strKey)
            return strTrimmed.mid(iEq + 1).trimmed();
    }
    return {};
}

}  // namespace

QString EntryPath() {
    return QDir(QString::fromStdString(parvane::UserConfigHome()))
        .filePath(QStringLiteral("autostart/") + EntryFileName());
}

bool IsEnabled() {
    const QString strPath = EntryPath();
    if (!QFileInfo(strPath).isFile()) return false;
    // Without a Hidden key the value is a null string, which differs from "true", so the entry
    // counts as on.
    return EntryValue(ReadAll(strPath), QStringLiteral("Hidden")) != QStringLiteral("true");
}

QString ExecArgument(const QString& strPath) {
    // Inside double quotes: " ` $ \ are escaped with a backslash; then the
    // string rules of the file double every backslash, and "%" is "%%".
    QString strQuoted;
    for (const QChar ch : strPath) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\') strQuoted += u'\\';
        strQuoted += ch;
    }
    strQuoted.replace(u'\\', QStringLiteral("\\\\"));
    strQuoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + strQuoted + u'"';
}

bool Enable(const QString& strSourceEntry, const QString& strExecutable, QString* pstrWhy) {
    const QString strSource = ReadAll(strSourceEntry);
    if (strSource.isEmpty()) {
        if (pstrWhy)
            *pstrWhy =
                QCoreApplication::translate("Autostart", "the desktop entry %1 cannot be read")
                    .arg(strSourceEntry);
        return false;
    }
    QStringList lines;
    bool fInGroup = false;
    for (const QString& strLine : strSource.split(QLatin1Char('\n'))) {
        const QString strTrimmed = strLine.trimmed();
        if (strTrimmed.startsWith(QLatin1Char('[')))
            fInGroup = strTrimmed == QStringLiteral("[Desktop Entry]");
        const QString strKey = strTrimmed.section(QLatin1Char('='), 0, 0).trimmed();
        // This executable; whatever turned the entry off or named another
        // program to test for goes.
        if (fInGroup &&
            (strKey == QStringLiteral("Hidden") || strKey == QStringLiteral("TryExec") ||
             strKey == QStringLiteral("X-GNOME-Autostart-enabled")))
            continue;
        if (fInGroup && strKey == QStringLiteral("Exec")) {
            // In the tray: a login shows the icon, not the window.
            lines << QStringLiteral("Exec=") + ExecArgument(strExecutable) +
                         QStringLiteral(" --hidden");
            continue;
        }
        lines << strLine;
    }
    const QString strPath = EntryPath();
    if (!QDir().mkpath(QFileInfo(strPath).path())) {
        if (pstrWhy)
            *pstrWhy = QCoreApplication::translate("Autostart", "the folder %1 cannot be made")
                           .arg(QFileInfo(strPath).path());
        return false;
    }
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(lines.join(QLatin1Char('\n')).toUtf8()) < 0 || !file.commit()) {
        if (pstrWhy)
            *pstrWhy = QCoreApplication::translate("Autostart", "%1 cannot be written (%2)")
                           .arg(strPath, file.errorString());
        return false;
    }
    return true;
}

bool Disable(QString* pstrWhy) {
    QFile file(EntryPath());
    if (!file.exists() || file.remove()) return true;
    if (pstrWhy)
        *pstrWhy = QCoreApplication::translate("Autostart", "%1 cannot be removed (%2)")
                       .arg(file.fileName(), file.errorString());
    return false;
}

QString SourceEntryFor(const QString& strExecutable) {
    const QString strInstalled =
        QFileInfo(strExecutable)
            .dir()
            .filePath(QStringLiteral("../share/applications/") + EntryFileName());
    if (QFileInfo(strInstalled).isFile()) return QFileInfo(strInstalled).canonicalFilePath();
    InitDesktopResources();
    return QStringLiteral(":/desktop/") + EntryFileName();
}

}  // namespace Autostart
