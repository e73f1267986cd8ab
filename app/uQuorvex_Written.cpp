// The line that tells, after a run, what was written and how large it is.
#include "app/uQuorvex.h"

#include "conversion/ConversionRun.h"
#include "platform/system/FileNames.h"

#include <QFileInfo>
#include <QFontMetrics>

namespace quorvex {

namespace {

// A byte of the name that is no text shows as the replacement character.
QString NameOf(const WrittenFile& file) { return ShownFileName(QFileInfo(PathText(file.path)).fileName()); }

// "9,843 bytes" in parentheses; nothing for a size that could not be measured.
QString SizeOf(const WrittenFile& file, const QLocale& locale) {
    if (file.size < 0) return {};
    return QStringLiteral(" (%1 %2)")
        .arg(SourceSizeText(file.size, locale), file.size == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
}

}  // namespace

QString WrittenText(const std::vector<WrittenFile>& files, const QLocale& locale) {
    if (files.empty()) return {};
    // One file reads best with its size after the verb.
    if (files.size() == 1) return NameOf(files.front()) + QStringLiteral(" written") + SizeOf(files.front(), locale);
    QStringList parts;
    for (const WrittenFile& file : files) parts << NameOf(file) + SizeOf(file, locale);
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last + QStringLiteral(" written");
}

ElidedLine::ElidedLine(QWidget* parent) : ShadowLabel(parent) {
    // As wide as the row leaves it, whatever the text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLine::setLine(const QString& text) {
    line_ = text;
    fit();
}

void ElidedLine::resizeEvent(QResizeEvent* event) {
    ShadowLabel::resizeEvent(event);
    fit();
}

void ElidedLine::fit() {
    // Room for the shadow, which is drawn beside the text.
    const int room = contentsRect().width() - shadowSize();
    const QString shown = fontMetrics().elidedText(line_, Qt::ElideMiddle, std::max(room, 0));
    setText(shown);
    setToolTip(shown == line_ ? QString() : QLatin1Char(' ') + line_ + QStringLiteral(" |"));
}

// Measured on disk after the run: what the user will find there.
void TfrmQuorvex::ShowWritten(const std::vector<std::string>& files) {
    std::vector<WrittenFile> written;
    QStringList paths;
    for (const std::string& file : files) {
        written.push_back({file, FileSize64(file)});
        paths << ShownFileName(PathText(file));
    }
    const QString text = WrittenText(written);
    lblWritten->setLine(text);
    // A screen reader hears the whole line, whatever the width cuts.
    lblWritten->setAccessibleName(text);
    lblWritten->setAccessibleDescription(
        paths.isEmpty() ? QString() : QStringLiteral("Written to ") + paths.join(QStringLiteral(" and ")));
}

}  // namespace quorvex
