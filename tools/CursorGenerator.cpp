// Draws the program's six 3-D cursors and writes them as cursor files
// (arrow, hand) and animated-cursor files (wait, move, size north-south,
// size west-east):  quorvex-make-cursors OUTPUT_DIR
#include "CursorWriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <cstdio>

using quorvex::tools::Bytes;

namespace {

// Every cursor is 32 by 32; the point (16,16) used as centre by the drawings and transforms is its
// middle.
constexpr int kSide = 32;

// Relief runs the body gradient light, mid, dark from top-left to bottom-right and strokes the
// edge in outline.
struct Palette3D {
    QColor light, mid, dark, outline;
};
// kSteel serves the arrow, size and move cursors, kSkin the hand, kWood the hourglass posts and
// caps.
const Palette3D kSteel{QColor(255, 255, 255), QColor(170, 196, 228), QColor(46, 84, 138), QColor(14, 30, 58)};
const Palette3D kSkin{QColor(255, 246, 230), QColor(240, 196, 146), QColor(178, 112, 58), QColor(72, 40, 14)};
const Palette3D kWood{QColor(236, 176, 110), QColor(176, 104, 46), QColor(96, 50, 18), QColor(48, 24, 6)};

QImage Blank() {
    // A fully transparent start, so only painted pixels show in the cursor.
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// A shape in relief: a soft drop shadow, a diagonal light-to-dark body, a
// thin highlight along the lit edge and a dark outline.
void Relief(QPainter& p, const QPainterPath& shape, const Palette3D& c) {
    // save and restore keep pen, brush and clip from leaking into later drawing, such as the
    // hand's creases.
    p.save();
    p.setPen(Qt::NoPen);
    // Two translucent copies offset by 2 and 1 pixels overlap, so the shadow is darkest nearest
    // the shape.
    p.fillPath(shape.translated(2.0, 2.0), QColor(0, 0, 0, 70));
    p.fillPath(shape.translated(1.0, 1.0), QColor(0, 0, 0, 60));
    const QRectF box = shape.boundingRect();
    QLinearGradient body(box.topLeft(), box.bottomRight());
    body.setColorAt(0.0, c.light);
    body.setColorAt(0.45, c.mid);
    body.setColorAt(1.0, c.dark);
    p.fillPath(shape, body);
    // With the clip on the shape, the outline shifted 0.9 down-right shows only inside, along the
    // top and left edges.
    p.setClipPath(shape);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1.2));
    p.drawPath(shape.translated(0.9, 0.9));
    p.setClipping(false);
    // The outline goes last, over body and highlight.
    p.setPen(QPen(c.outline, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

QPainterPath Polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // Joins the last point back to the first.
    path.closeSubpath();
    return path;
}

QImage Arrow() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The tip at (1,1) is the hotspot main gives this cursor.
    Relief(p, Polygon({{1, 1}, {1, 23}, {6.5, 18}, {10.5, 27}, {14.5, 25.2}, {10.6, 16.6}, {17.5, 16.6}}), kSteel);
    return image;
}

QImage Hand() {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // The hotspot (11,1) lies at the top of this finger.
    hand.addRoundedRect(QRectF(9, 1, 5.5, 17), 2.7, 2.7);  // index finger
    QPainterPath part;
    for (double x : {14.0, 18.0, 22.0}) {  // folded fingers
        part = QPainterPath();
        // With x = 14, 18, 22 the tops fall at 10, 11 and 12, stepping down one pixel per finger.
        part.addRoundedRect(QRectF(x, 10 + (x - 14) * 0.25, 4.6, 9), 2.2, 2.2);
        hand = hand.united(part);
    }
    part = QPainterPath();
    part.addRoundedRect(QRectF(8.5, 15, 18.5, 13), 5, 5);  // palm
    hand = hand.united(part);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-3, -2.4, 9.5, 4.8), 2.4, 2.4);
    // The thumb, built around the origin, is rotated by -35 degrees first and then moved to
    // (8,19).
    hand = hand.united(QTransform().translate(8, 19).rotate(-35).map(thumb));
    // simplified merges the overlapping parts into one outline, so no inner edges are stroked.
    Relief(p, hand.simplified(), kSkin);
    p.setPen(QPen(QColor(120, 70, 30, 200), 0.8));
    // Creases start two pixels below each folded finger's top, at 13 and 14.
    for (double x : {18.0, 22.0}) p.drawLine(QPointF(x, 12 + (x - 14) * 0.25), QPointF(x, 18));
    p.drawLine(QPointF(14.5, 11), QPointF(14.5, 17));
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    // Qt arc angles are in sixteenths of a degree: start at 20, span 140.
    p.drawArc(QRectF(10, 2.3, 3.5, 3), 20 * 16, 140 * 16);  // nail
    return image;
}

// The hourglass with `top` of the sand still above the neck, turned by `angle`.
QImage Hourglass(double top, double angle) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotating about the middle keeps the turned glass in place within the image.
    p.translate(16, 16);
    p.rotate(angle);
    p.translate(-16, -16);

    QPainterPath glass;
    glass.moveTo(9, 7);
    glass.cubicTo(9, 13, 15, 14, 15.2, 16);
    glass.cubicTo(15, 18, 9, 19, 9, 25);
    glass.lineTo(23, 25);
    glass.cubicTo(23, 19, 17, 18, 16.8, 16);
    glass.cubicTo(17, 14, 23, 13, 23, 7);
    glass.closeSubpath();

    p.fillPath(glass.translated(1.5, 1.5), QColor(0, 0, 0, 60));
    QLinearGradient glassShade(9, 0, 23, 0);
    glassShade.setColorAt(0, QColor(235, 248, 255, 230));
    glassShade.setColorAt(0.5, QColor(170, 215, 240, 170));
    glassShade.setColorAt(1, QColor(90, 140, 180, 220));
    p.fillPath(glass, glassShade);

    QLinearGradient sand(9, 0, 23, 0);
    sand.setColorAt(0, QColor(255, 226, 140));
    sand.setColorAt(1, QColor(190, 130, 40));
    p.save();
    p.setClipPath(glass);
    // The top sand fills upward from the neck at y=16, clipped to the glass: top 1 reaches y=7.5,
    // top 0.5 reaches 11.75.
    if (top > 0) p.fillRect(QRectF(8, 16 - 8.5 * top, 16, 8.5 * top), sand);
    const double bottom = 1.0 - top;
    if (bottom > 0) {
        QPainterPath pile;
        pile.moveTo(8, 25.5);
        pile.lineTo(8, 25.5 - 5 * bottom);
        // Sides stand 5*bottom high and the crest's control point 9.5*bottom: a full pile has its
        // sides at y=20.5.
        pile.quadTo(16, 25.5 - 9.5 * bottom, 24, 25.5 - 5 * bottom);
        pile.lineTo(24, 25.5);
        pile.closeSubpath();
        p.fillPath(pile, sand);
    }
    // The falling stream shows only while both bulbs hold sand.
    if (top > 0 && bottom > 0) p.fillRect(QRectF(15.5, 16, 1, 9), QColor(200, 140, 50));
    // The clip is lifted before the glass outline is stroked.
    p.restore();
    p.setPen(QPen(QColor(30, 50, 70), 0.9));
    p.drawPath(glass);
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.8));
    p.drawLine(QPointF(10.5, 8.5), QPointF(12, 12.5));

    // Posts stand just outside the glass, whose sides run from x=9 to 23.
    for (double x : {7.6, 24.4}) {  // posts
        QPainterPath post;
        post.addRoundedRect(QRectF(x - 0.9, 6, 1.8, 20), 0.9, 0.9);
        Relief(p, post, kWood);
    }
    for (double y : {2.5, 25.5}) {  // caps
        QPainterPath cap;
        cap.addRoundedRect(QRectF(5, y, 22, 4), 1.5, 1.5);
        Relief(p, cap, kWood);
    }
    return image;
}

// A double-headed arrow along y through the centre, heads `reach` from it.
QPainterPath DoubleArrow(double reach) {
    // Heads 6.5 long, shaft 4.4 wide, heads 12.4 wide; with reach 14 the tips sit at y=2 and y=30.
    const double c = 16, head = 6.5, shaft = 2.2, wing = 6.2;
    return Polygon({{c, c - reach},
                    {c + wing, c - reach + head},
                    {c + shaft, c - reach + head},
                    {c + shaft, c + reach - head},
                    {c + wing, c + reach - head},
                    {c, c + reach},
                    {c - wing, c + reach - head},
                    {c - shaft, c + reach - head},
                    {c - shaft, c - reach + head},
                    {c - wing, c - reach + head}});
}

// Four arms from the centre: up and down `vertical`, left and right `horizontal`.
QPainterPath FourWayArrow(double vertical, double horizontal) {
    const double c = 16, h = 6.5, s = 2.2, w = 6.2, v = vertical, r = horizontal;
    // The same measures as DoubleArrow, with each pair of arms its own length, traced clockwise
    // from the top tip.
    return Polygon({{c, c - v},         {c + w, c - v + h}, {c + s, c - v + h}, {c + s, c - s},     {c + r - h, c - s},
                    {c + r - h, c - w}, {c + r, c},         {c + r - h, c + w}, {c + r - h, c + s}, {c + s, c + s},
                    {c + s, c + v - h}, {c + w, c + v - h}, {c, c + v},         {c - w, c + v - h}, {c - s, c + v - h},
                    {c - s, c + s},     {c - r + h, c + s}, {c - r + h, c + w}, {c - r, c},         {c - r + h, c - w},
                    {c - r + h, c - s}, {c - s, c - s},     {c - s, c - v + h}, {c - w, c - v + h}});
}

QPainterPath Turned(const QPainterPath& path) {
    // A quarter turn about the centre makes a vertical arrow horizontal.
    return QTransform().translate(16, 16).rotate(90).translate(-16, -16).map(path);
}

QImage Draw(const QPainterPath& shape) {
    QImage image = Blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Relief(p, shape, kSteel);
    return image;
}

bool Save(const QString& path, const Bytes& bytes) {
    QFile file(path);
    // Success needs the whole buffer written; otherwise QFile's error text is printed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
        std::fprintf(stderr, "quorvex-make-cursors: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    std::printf("%s: %zu bytes\n", qPrintable(path), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must be set before QGuiApplication is built so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-make-cursors OUTPUT_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]) + "/";
    using quorvex::tools::WriteAnimatedCursor;
    using quorvex::tools::WriteCursorFile;
    const QPoint centre(16, 16);
    // Save comes before && ok, so every file is still attempted after one fails.
    bool ok = Save(dir + "arrow.cur", WriteCursorFile(Arrow(), QPoint(1, 1)));
    ok = Save(dir + "hand.cur", WriteCursorFile(Hand(), QPoint(11, 1))) && ok;

    // Wait: the sand runs down in twelve frames, rests, and the glass turns over in three.
    std::vector<Bytes> wait;
    // top runs 1.0 down to 0.0: i=0 gives a full top bulb, i=11 an empty one.
    for (int i = 0; i < 12; ++i) wait.push_back(WriteCursorFile(Hourglass(1.0 - i / 11.0, 0), centre));
    for (double angle : {60.0, 120.0, 180.0}) wait.push_back(WriteCursorFile(Hourglass(0, angle), centre));
    // Frames 0 to 10 take 14 each, the empty frame 11 rests at 40, and the three turning frames
    // take 5 each: fifteen rates for fifteen frames.
    std::vector<int> waitRates(11, 14);
    waitRates.insert(waitRates.end(), {40, 5, 5, 5});
    ok = Save(dir + "wait.ani", WriteAnimatedCursor(wait, {}, waitRates, "3-D wait")) && ok;

    std::vector<Bytes> ns, we;
    for (double reach : {11.0, 12.5, 14.0}) {
        ns.push_back(WriteCursorFile(Draw(DoubleArrow(reach)), centre));
        we.push_back(WriteCursorFile(Draw(Turned(DoubleArrow(reach))), centre));
    }
    // Frames 0, 1, 2, 1: the arrow grows and shrinks back before repeating.
    const std::vector<int> pulse{0, 1, 2, 1};
    ok = Save(dir + "sizens.ani", WriteAnimatedCursor(ns, pulse, {5, 5, 5, 5}, "3-D size north-south")) && ok;
    ok = Save(dir + "sizewe.ani", WriteAnimatedCursor(we, pulse, {5, 5, 5, 5}, "3-D size west-east")) && ok;

    std::vector<Bytes> move;
    // A rest frame, two with longer vertical arms and two with longer horizontal ones; the
    // sequence pulses the vertical arms, then the horizontal.
    const std::pair<double, double> reaches[] = {{11, 11}, {12.5, 11}, {14, 11}, {11, 12.5}, {11, 14}};
    for (auto [vertical, horizontal] : reaches)
        move.push_back(WriteCursorFile(Draw(FourWayArrow(vertical, horizontal)), centre));
    ok = Save(dir + "move.ani",
              WriteAnimatedCursor(move, {0, 1, 2, 1, 0, 3, 4, 3}, std::vector<int>(8, 3), "3-D move")) &&
         ok;
    // 1 when any file failed; 2 is kept for a wrong argument count.
    return ok ? 0 : 1;
}
