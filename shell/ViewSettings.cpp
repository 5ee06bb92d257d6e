// SPDX-License-Identifier: GPL-3.0-or-later
#include "ViewSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString kDocsViewKey = QStringLiteral("lvDocs/View");
}

QString ViewSettings::PathBeside(const QString& strConfigFile) {
    return QFileInfo(strConfigFile).absoluteDir().filePath(QStringLiteral("ParvaneView.ini"));
}

ViewSettings::ViewSettings(const QString& strConfigFile) : m_strPath(PathBeside(strConfigFile)) {}

DocsView ViewSettings::DocsViewKept() const {
    // Only a regular file is read: opening a FIFO would wait for a writer.
    const QFileInfo info(m_strPath);
    if (info.exists() && !info.isFile()) return DocsView::Icons;
    const QSettings settings(m_strPath, QSettings::IniFormat);
    return settings.value(kDocsViewKey).toString() == QLatin1String("Details") ? DocsView::Details
                                                                               : DocsView::Icons;
}

bool ViewSettings::KeepDocsView(DocsView view) {
    const QFileInfo info(m_strPath);
    if (info.exists() && !info.isFile()) return false;
    QSettings settings(m_strPath, QSettings::IniFormat);
    settings.setValue(kDocsViewKey, view == DocsView::Details ? QStringLiteral("Details")
                                                              : QStringLiteral("Icons"));
    settings.sync();
    return settings.status() == QSettings::NoError;
}
