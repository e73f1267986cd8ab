// The reference of the start-up benchmark: the least a Qt Widgets program
// does to put a window of the main window's size on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(660, 218);  // the main window's outer size
    window.show();
    return app.exec();
}
