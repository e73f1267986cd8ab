// Draws the program's icon, a source page of "$0F," byte items with an arrow
// badge (a file going into Pascal source), in every size the desktop asks for:
//   quorvex-make-icon OUTPUT_DIR      writes OUTPUT_DIR/quorvex-<size>.png
//   quorvex-make-icon --sheet FILE    all sizes side by side, for looking at them
// Small sizes are drawn, not scaled down: the items become bars and the
// outlines stay one whole pixel wide, so the icon still reads at 16 pixels.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

const QColor kInk(22, 36, 71);  // outlines
const QColor kPaper(255, 255, 255);
const QColor kPaperShade(214, 226, 242);
const QColor kFold(176, 194, 220);
const QColor kItemColours[] = {QColor(0, 0, 128), QColor(0, 128, 128)};  // navy and teal items
const QColor kBadgeLight(255, 176, 64);
const QColor kBadgeDark(214, 92, 0);

// Every length below is in units of a 256-unit square.
struct Geometry {
    double scale;     // pixels per unit
    double hairline;  // one device pixel, in units

    explicit Geometry(int size) : scale(size / 256.0), hairline(256.0 / size) {}
    // A stroke of `units`, never thinner than one pixel.
    double stroke(double units) const { return std::max(units, hairline); }
    // Snaps a coordinate to the middle of a device pixel, for crisp one-pixel lines.
    double snap(double units) const { return (std::floor(units * scale) + 0.5) / scale; }
};

QPainterPath PageOutline(const Geometry& g) {
    const double left = g.snap(28), right = g.snap(204), top = g.snap(10), bottom = g.snap(246), fold = 52;
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    return page;
}

void DrawPage(QPainter& p, const Geometry& g) {
    const QPainterPath page = PageOutline(g);
    const QRectF box = page.boundingRect();
    if (g.scale >= 0.25) p.fillPath(page.translated(6, 6), QColor(0, 0, 0, 50));  // a soft shadow where there is room
    QLinearGradient paper(box.topLeft(), box.bottomRight());
    paper.setColorAt(0.0, kPaper);
    paper.setColorAt(1.0, kPaperShade);
    p.fillPath(page, paper);
    p.setPen(QPen(kInk, g.stroke(7), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(page);

    // The turned-down corner.
    const double fold = 52;
    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    p.fillPath(corner, kFold);
    p.setPen(QPen(kInk, g.stroke(5), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(corner);
}

// The page's text: "$0F," items in rows where the font is large enough to
// read, coloured bars where it is not. Rows that reach the badge are short,
// as the last rows of a unit are.
void DrawItems(QPainter& p, const Geometry& g, int size) {
    const QRectF page = PageOutline(g).boundingRect();
    const double left = page.left() + 20;
    if (size >= 64) {
        static const char* const rows[] = {"$0F,$A3,", "$7C,$00,", "$E2,$5B,", "$19,", "$C4,"};
        const bool large = size >= 128;
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setBold(true);
        font.setPixelSize(static_cast<int>(std::lround((large ? 22 : 36) * g.scale)));
        p.save();
        p.scale(1 / g.scale, 1 / g.scale);  // text at whole device pixels
        p.setFont(font);
        const int rowCount = large ? 5 : 3;
        for (int row = 0; row < rowCount; ++row) {
            p.setPen(kItemColours[row % 2]);
            const double y = (large ? 80 + row * 30 : 88 + row * 44) * g.scale;
            const QString text = QString::fromLatin1(rows[row]).left(large ? 8 : 4);
            p.drawText(QPointF(std::round(left * g.scale), std::round(y)), text);
        }
        p.restore();
        return;
    }
    // Up to 48 pixels: one bar per row, with a gap of at least a pixel between.
    const int rowCount = size >= 32 ? 5 : 3;
    const double pitch = size >= 32 ? 30 : 48;
    auto pixels = [&](double units) { return std::round(units * g.scale) / g.scale; };
    for (int row = 0; row < rowCount; ++row) {
        const double top = pixels(64 + row * pitch);
        const double width = pixels(row < 3 ? (row == 0 ? 84 : 116) : 52);
        p.fillRect(QRectF(pixels(left), top, width, std::max(pixels(16), g.hairline)), kItemColours[row % 2]);
    }
}

// The badge in the lower right: an orange disc with a white arrow, the file
// going into the unit.
void DrawBadge(QPainter& p, const Geometry& g) {
    const QPointF centre(194, 194);
    const double radius = 58;
    QRadialGradient disc(centre - QPointF(24, 24), radius * 1.6);
    disc.setColorAt(0.0, kBadgeLight);
    disc.setColorAt(1.0, kBadgeDark);
    p.setBrush(disc);
    p.setPen(QPen(kInk, g.stroke(7)));
    p.drawEllipse(centre, radius, radius);

    QPainterPath arrow;
    const double shaft = 14, head = 34, back = 38, tip = 40, neck = 4;
    arrow.moveTo(centre + QPointF(-back, -shaft));
    arrow.lineTo(centre + QPointF(neck, -shaft));
    arrow.lineTo(centre + QPointF(neck, -head));
    arrow.lineTo(centre + QPointF(tip, 0));
    arrow.lineTo(centre + QPointF(neck, head));
    arrow.lineTo(centre + QPointF(neck, shaft));
    arrow.lineTo(centre + QPointF(-back, shaft));
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    if (g.scale >= 0.25) {
        p.setPen(QPen(kInk, g.stroke(3), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow);
    }
}

// At 16 pixels every pixel is placed by hand: an outline, three bars and an
// arrow on a disc that antialiasing alone would blur into a smudge.
QImage DrawIcon16() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QLinearGradient paper(0, 0, 12, 16);
    paper.setColorAt(0.0, kPaper);
    paper.setColorAt(1.0, kPaperShade);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawPolygon(QPolygon({{1, 0}, {9, 0}, {12, 3}, {12, 15}, {1, 15}}));
    p.setPen(kInk);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygon({{9, 0}, {1, 0}, {1, 15}, {12, 15}, {12, 3}, {9, 0}}));
    p.fillRect(QRect(9, 1, 1, 3), kFold);
    p.fillRect(QRect(10, 2, 1, 2), kFold);
    p.fillRect(QRect(11, 3, 1, 1), kFold);
    p.fillRect(QRect(3, 4, 6, 1), kItemColours[0]);
    p.fillRect(QRect(3, 7, 7, 1), kItemColours[1]);
    p.fillRect(QRect(3, 10, 4, 1), kItemColours[0]);

    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient disc(QPointF(10, 10), 7);
    disc.setColorAt(0.0, kBadgeLight);
    disc.setColorAt(1.0, kBadgeDark);
    p.setBrush(disc);
    p.setPen(QPen(kInk, 1));
    p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.fillRect(QRect(9, 11, 3, 2), Qt::white);   // shaft
    p.fillRect(QRect(12, 10, 1, 4), Qt::white);  // head
    p.fillRect(QRect(13, 11, 1, 2), Qt::white);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage DrawIcon(int size) {
    if (size == 16) return DrawIcon16();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Geometry g(size);
    p.scale(g.scale, g.scale);
    DrawPage(p, g);
    DrawItems(p, g, size);
    DrawBadge(p, g);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--sheet")) {
        // Each size at its own size, then enlarged 4 times without smoothing, on white and on dark.
        QImage sheet(1500, 640, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.fillRect(0, 320, sheet.width(), 320, QColor(48, 48, 56));
        int x = 8;
        for (const int size : kSizes) {
            const QImage icon = DrawIcon(size);
            for (const int band : {0, 320}) {
                p.drawImage(x, band + 8, icon);
                if (size <= 64) p.drawImage(QRect(x, band + 8 + size + 8, size * 4, size * 4), icon);
            }
            x += (size <= 64 ? size * 4 : size) + 16;
        }
        p.end();
        return sheet.save(args.at(2)) ? 0 : 1;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvex-make-icon OUTPUT_DIR | --sheet FILE\n");
        return 2;
    }
    const QDir out(args.at(1));
    for (const int size : kSizes) {
        const QString file = out.filePath(QStringLiteral("quorvex-%1.png").arg(size));
        if (!DrawIcon(size).save(file)) {
            std::fprintf(stderr, "quorvex-make-icon: %s: cannot write\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
