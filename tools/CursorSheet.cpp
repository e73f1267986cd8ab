// Installs the program's cursor set and shows every frame of cursors 1 to 6
// side by side, enlarged, with each hotspot marked in red:
//   quorvex-cursor-sheet [--screenshot FILE]
#include "platform/application/Application.h"
#include "platform/cursors/CursorTable.h"
#include "presentation/KavoCursor.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

using namespace quorvex;

int main(int argc, char** argv) {
    Application app(argc, argv);
    KavoCursor cursors;
    const CursorTable& table = CursorTable::instance();
    // Indexed by cursor number, so slot 0 stays empty and names[1] to names[6] label the six rows.
    const char* names[] = {"", "1 arrow", "2 hand", "3 wait", "4 size N-S", "5 size W-E", "6 move"};
    // A cell is the 32-pixel cursor doubled to 64 plus 4 pixels on each side, 72 pixels; the sheet
    // is 90 + 15 × 72 = 1170 wide, room for 15 frames a row, and 6 × 72 = 432 high.
    constexpr int kScale = 2, kCell = 32 * kScale + 8, kLabel = 90;
    QImage sheet(kLabel + 15 * kCell, 6 * kCell, QImage::Format_ARGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter p(&sheet);
    for (int number = 1; number <= 6; ++number) {
        const int top = (number - 1) * kCell;
        p.setPen(Qt::black);
        p.drawText(QRect(4, top, kLabel, kCell), Qt::AlignVCenter, names[number]);
        const CursorEntry* entry = table.entry(number);
        // A null entry means that cursor number has no loaded frames, so its row gets a note
        // instead.
        if (!entry) {
            p.drawText(QRect(kLabel, top, 400, kCell), Qt::AlignVCenter, "(default cursor: did not load)");
            continue;
        }
        for (qsizetype f = 0; f < entry->frames.size(); ++f) {
            const QCursor& frame = entry->frames[f];
            // Frame f = 2 of a row lands at x = 90 + 2 × 72 + 4 = 238.
            const QPoint at(kLabel + static_cast<int>(f) * kCell + 4, top + 4);
            p.fillRect(QRect(at, QSize(32, 32) * kScale), Qt::white);
            p.drawPixmap(QRect(at, QSize(32, 32) * kScale), frame.pixmap());
            // The hotspot is scaled like the pixmap, so a hotspot at (5, 3) is marked at the
            // cell's corner plus (10, 6).
            p.fillRect(QRect(at + frame.hotSpot() * kScale, QSize(2, 2)), Qt::red);
        }
    }
    p.end();
    QLabel window;
    window.setPixmap(QPixmap::fromImage(sheet));
    window.setFixedSize(sheet.size());
    window.setWindowTitle("Quorvex cursors");
    CursorTable::instance().applyTo(&window, 3);  // the live animated wait cursor over the window
    window.show();
    const QStringList args = app.arguments();
    const int shot = args.indexOf("--screenshot");
    // Index 0 is the program name and -1 means absent, so only a real option followed by a file
    // name counts.
    if (shot > 0 && shot + 1 < args.size()) {
        const QString file = args.at(shot + 1);
        QTimer::singleShot(400, &window, [&window, file] {
            const QRect g = window.frameGeometry();
            QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).save(file);
            QApplication::quit();
        });
    }
    return app.exec();
}
