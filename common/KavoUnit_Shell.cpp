// Shell and About helpers of the utility unit: opening addresses with the
// desktop, drawing an icon to scale, pausing.
#include "common/KavoUnit.h"

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <thread>

namespace quorvex {
namespace {

// The size the system draws a program's icon at.
constexpr int kSystemIconSize = 32;

// Empty until SetUrlOpener fills it; while it is empty, ShellOpen uses the desktop services
// instead.
UrlOpener& CurrentOpener() {
    static UrlOpener opener;
    return opener;
}

}  // namespace

// Swaps the new opener in and hands back the old one, so a caller can put it back later.
UrlOpener SetUrlOpener(UrlOpener opener) {
    UrlOpener previous = std::move(CurrentOpener());
    CurrentOpener() = std::move(opener);
    return previous;
}

// Text such as a bare host name is turned into a URL first. An invalid URL or a refused open shows
// the information box and returns false.
bool ShellOpen(const QString& target) {
    const QUrl url = QUrl::fromUserInput(target);
    const UrlOpener& opener = CurrentOpener();
    const bool opened = url.isValid() && (opener ? opener(url) : QDesktopServices::openUrl(url));
    if (!opened) {
        QMessageBox box(QMessageBox::Information, QStringLiteral(" "), BoxText(QString::fromUtf8(ShellOpenFailureText)),
                        QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        IgnoreKeysHeldInto(&box);
        box.exec();
    }
    return opened;
}

// An empty address is skipped here and in OpenMailTo, so no failure box appears for it.
void OpenHomePage(const QString& address) {
    if (!address.isEmpty()) ShellOpen(address);
}

void OpenMailTo(const QString& address) {
    if (!address.isEmpty()) ShellOpen(address);
}

// The icon, at most 32 pixels square, is painted on a white or clear bitmap. It is then stretched
// by the label's height over the icon's height and drawn at the canvas's top left, so a 32-pixel
// icon in a label 64 high is drawn 64 by 64 with its shape kept. An empty icon or a label with no
// height leaves the label as it was.
void DrawIconScaled(const QIcon& icon, QLabel* image, bool transparent) {
    const QSize size = icon.actualSize(QSize(kSystemIconSize, kSystemIconSize));
    if (size.isEmpty() || image->height() <= 0) return;
    const float scale = static_cast<float>(image->height()) / static_cast<float>(size.height());

    QPixmap bitmap(size);
    bitmap.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    {
        QPainter painter(&bitmap);
        icon.paint(&painter, QRect(QPoint(0, 0), size));
    }
    QPixmap canvas(image->size());
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // std::lrint rounds halves to even, as the stretch has always done.
        const QRect stretched(0, 0, static_cast<int>(std::lrint(bitmap.width() * scale)),
                              static_cast<int>(std::lrint(bitmap.height() * scale)));
        painter.drawPixmap(stretched, bitmap);
    }
    image->setPixmap(canvas);
}

// Blocks the calling thread; zero or a negative count returns at once.
void Pause(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace quorvex
