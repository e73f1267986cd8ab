// The standard system icons and the program's own icon.
#include "common/KavoUnit.h"

#include "platform/system/Resources.h"

#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace quorvex {
namespace {

QStyle::StandardPixmap StandardPixmapFor(SystemIconKind kind) {
    switch (kind) {
        // What the style shows for a window that has no icon of its own.
        case SystemIconKind::Application: return QStyle::SP_TitleBarMenuButton;
        case SystemIconKind::Hand:
        case SystemIconKind::Error: return QStyle::SP_MessageBoxCritical;
        case SystemIconKind::Question: return QStyle::SP_MessageBoxQuestion;
        case SystemIconKind::Exclamation:
        case SystemIconKind::Warning: return QStyle::SP_MessageBoxWarning;
        case SystemIconKind::Asterisk:
        case SystemIconKind::Information: return QStyle::SP_MessageBoxInformation;
        // The desktop has no logo of its own to show: the computer stands for the system.
        case SystemIconKind::SystemLogo: return QStyle::SP_ComputerIcon;
    }
    return QStyle::SP_TitleBarMenuButton;
}

}  // namespace

void SetSystemIcon(QLabel* image, SystemIconKind kind) {
    const QIcon icon = image->style()->standardIcon(StandardPixmapFor(kind), nullptr, image);
    const QSize size = image->size().isEmpty() ? QSize(32, 32) : image->size();
    image->setAlignment(Qt::AlignCenter);  // an icon drawn only smaller than the image sits in its middle
    image->setPixmap(icon.pixmap(size, image->devicePixelRatioF()));
}

QIcon ApplicationIcon() {
    InitResources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quorvex-%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace quorvex
