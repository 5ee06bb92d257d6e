// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShellTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The first of LC_ALL, LC_MESSAGES and LANG that is set, as setlocale reads
// the messages category.
QString MessagesVariable() {
    for (const char* pszName : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString strValue = qEnvironmentVariable(pszName);
        if (!strValue.isEmpty()) return strValue;
    }
    return {};
}

}  // namespace

QLocale ShellTranslations::MessagesLocale() {
    const QString strVariable = MessagesVariable();
    if (strVariable.isEmpty() || strVariable == QLatin1String("C") ||
        strVariable == QLatin1String("POSIX") || strVariable.startsWith(QLatin1String("C.")))
        return QLocale::c();
    return QLocale::system();
}

ShellTranslations::ShellTranslations(const QLocale& locale) {
    if (locale.language() == QLocale::C) return;
    auto install = [this](std::unique_ptr<QTranslator> pTranslator) {
        if (!QCoreApplication::installTranslator(pTranslator.get())) return false;
        m_translators.push_back(std::move(pTranslator));
        return true;
    };
    auto pOwn = std::make_unique<QTranslator>();
    if (pOwn->load(locale, QStringLiteral("parvane"), QStringLiteral("_"),
                   QStringLiteral(":/i18n")))
        m_fOwn = install(std::move(pOwn));
    // Qt's own texts: the standard buttons, the file dialog, the command
    // line's usage lines.
    auto pQt = std::make_unique<QTranslator>();
    if (pQt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        install(std::move(pQt));
}

ShellTranslations::~ShellTranslations() {
    for (const std::unique_ptr<QTranslator>& pTranslator : m_translators)
        QCoreApplication::removeTranslator(pTranslator.get());
}
