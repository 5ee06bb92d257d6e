// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDBusConnection>
#include <QStandardPaths>
#include <cstdio>

#include "AppId.h"
#include "CommandLine.h"
#include "Icons.h"
#include "ParvaneVersion.h"
#include "ShellTranslations.h"
#include "SingleInstance.h"
#include "Translation.h"
#include "config/ConfigLocation.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    if (std::optional<int> iExit = CommandLine::AnswerWithoutDisplay(argc, argv)) return *iExit;
    QApplication app(argc, argv);  // sets the locale from the environment
    parvane::UseTranslations(
        parvane::LocaleFolderFor(QApplication::applicationDirPath().toStdString()));
    const ShellTranslations translations(ShellTranslations::MessagesLocale());
    QCommandLineParser parser;
    CommandLine::Describe(parser);
    parser.process(app);  // an unknown option ends the program here

    // One copy per configuration: a second start shows the first one's
    // window and ends.
    const QString strConfigFile = QString::fromStdString(
        parvane::LocateConfig(QApplication::applicationDirPath().toStdString()).strConfigFile);
    SingleInstance instance(strConfigFile, QDBusConnection::sessionBus(),
                            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    switch (instance.Take()) {
        case SingleInstance::Claim::First:
            break;
        case SingleInstance::Claim::ShownThere:
            return 0;
        case SingleInstance::Claim::Unreachable:
            std::fprintf(stderr, "%s\n",
                         QCoreApplication::translate(
                             "main", "Parvane already runs for %1 but does not answer.")
                             .arg(strConfigFile)
                             .toLocal8Bit()
                             .constData());
            return 1;
    }

    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setApplicationVersion(QString::fromLatin1(parvane::kVersion));
    // Names the desktop entry (org.parvane.Parvane.desktop): a Wayland
    // compositor finds the program's name and icon there by the window's
    // application id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(parvane::kAppId));

    QApplication::setWindowIcon(Icons::DesignFolder());
    // The program lives on in the notification area while its window is
    // hidden; it ends when the window unloads.
    QApplication::setQuitOnLastWindowClosed(false);

    frmMain w(QApplication::applicationDirPath());
    QObject::connect(&w, &frmMain::Unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::ShowRequested, &w, &frmMain::BringToFront);
    // The person may choose to quit at the first-run set-up.
    if (!w.Load()) return 0;
    if (!parser.isSet(QString::fromLatin1(CommandLine::kHidden)))
        w.show();
    else
        w.StartHidden();
    return app.exec();
}
