// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the start-up time: a Qt Widgets program that shows one
// empty captioned window the size of Parvane's, and nothing else. Built a
// second time with one label inside (PARVANE_MINIMAL_WITH_CHILD): a window
// with any child shows its child before it is mapped, and Qt's
// accessibility bridge looks for the session bus at that first show, so
// that window pays before its map what the empty one pays after it.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
#ifdef PARVANE_MINIMAL_WITH_CHILD
    window.setWindowTitle(QStringLiteral("Minimal Qt window with a label"));
    new QLabel(&window);
#else
    window.setWindowTitle(QStringLiteral("Minimal Qt window"));
#endif
    window.resize(441, 301);
    window.show();
    return app.exec();
}
