// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "Icons.h"
#include "StartAhead.h"
#include "frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    StartAhead();
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("parvane"));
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
