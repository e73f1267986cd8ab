// Saves a picture of the whole screen, or of a rectangle of it, as another
// program shows it: for looking at the windows under Xvfb.
//   quorvex-screenshot FILE [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 6) {
        std::fprintf(stderr, "usage: quorvex-screenshot FILE [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = args.size() == 6
                             ? screen->grabWindow(0, args[2].toInt(), args[3].toInt(), args[4].toInt(), args[5].toInt())
                             : screen->grabWindow(0);
    if (!shot.save(args[1])) {
        std::fprintf(stderr, "quorvex-screenshot: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
