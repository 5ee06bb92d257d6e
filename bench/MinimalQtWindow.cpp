// The reference for the start-up time: a Qt Widgets program that shows one
// empty captioned window the size of Parvane's, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal Qt window"));
    window.resize(441, 301);
    window.show();
    return app.exec();
}
