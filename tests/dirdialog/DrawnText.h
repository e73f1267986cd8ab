// The text a widget draws, read from its painting: what a popup shows when
// nothing else tells its text.
#pragma once

#include <QMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace quorvex::test {

// A paint device that keeps the text drawn on it, line by line (by baseline).
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList lines() const { return engine_.lines.values(); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override { lines[at.y()] += item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QMap<qreal, QString> lines;
    };
    QSize size_;
    mutable Engine engine_;
};

// The paragraphs of a text, its blanks simplified: "\r" and a line break both end one.
inline QStringList Paragraphs(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList paragraphs;
    for (const QString& paragraph : text.split(QLatin1Char('\n')))
        if (!paragraph.simplified().isEmpty()) paragraphs << paragraph.simplified();
    return paragraphs;
}

// The lines a popup draws, their blanks simplified.
inline QStringList LinesDrawnBy(QWidget& popup) {
    TextRecorder recorder(popup.size());
    popup.render(&recorder);
    QStringList lines;
    for (const QString& line : recorder.lines())
        if (!line.simplified().isEmpty()) lines << line.simplified();
    return lines;
}

// Drawn lines joined back into the paragraphs they wrap; a line that
// continues none of them is kept as it is.
inline QStringList JoinWrapped(const QStringList& lines, const QStringList& paragraphs) {
    QStringList joined;
    qsizetype next = 0;
    for (const QString& paragraph : paragraphs) {
        if (next >= lines.size()) break;
        QString text = lines[next++];
        while (next < lines.size() && paragraph.startsWith(text + QLatin1Char(' ')))
            text += QLatin1Char(' ') + lines[next++];
        joined << text;
    }
    while (next < lines.size()) joined << lines[next++];
    return joined;
}

}  // namespace quorvex::test
