// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "AppId.h"
#include "CommandLine.h"
#include "Icons.h"
#include "ParvaneVersion.h"
#include "StartAhead.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    if (std::optional<int> iExit = CommandLine::AnswerWithoutDisplay(argc, argv)) return *iExit;
    QApplication app(argc, argv);
    {
        QCommandLineParser parser;
        CommandLine::Describe(parser);
        parser.process(app);  // an unknown option ends the program here
    }
    StartAhead();
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QApplication::setApplicationVersion(QString::fromLatin1(parvane::kVersion));
    // Names the desktop entry: the window system and the notices find the
    // program's name and icon there.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(parvane::kAppId));
    QApplication::setWindowIcon(Icons::DesignFolder());
    // The program lives on in the notification area while its window is
    // hidden; it ends when the window unloads.
    QApplication::setQuitOnLastWindowClosed(false);

    frmMain w(QApplication::applicationDirPath());
    QObject::connect(&w, &frmMain::Unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    w.Load();
    w.show();
    return app.exec();
}
