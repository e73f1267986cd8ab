/*
 * Checks that SetSystemIcon fills a label with the style's standard icon for each SystemIconKind,
 * drawn at the label's size. The pixels are compared with the style's own pixmap of the same icon.
 * It also checks that ApplicationIcon provides each of six square sizes and renders every one of
 * them at exactly that size.
 */
#include "common/KavoUnit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace quorvex {
namespace {

TEST(SystemIconTest, EachKindShowsItsStandardIconAtTheImagesSize) {
    struct Case {
        SystemIconKind kind;
        QStyle::StandardPixmap icon;
    };
    const Case cases[] = {
        {SystemIconKind::Application, QStyle::SP_TitleBarMenuButton},
        {SystemIconKind::Hand, QStyle::SP_MessageBoxCritical},
        {SystemIconKind::Question, QStyle::SP_MessageBoxQuestion},
        {SystemIconKind::Exclamation, QStyle::SP_MessageBoxWarning},
        {SystemIconKind::Asterisk, QStyle::SP_MessageBoxInformation},
        {SystemIconKind::SystemLogo, QStyle::SP_ComputerIcon},
        {SystemIconKind::Warning, QStyle::SP_MessageBoxWarning},
        {SystemIconKind::Error, QStyle::SP_MessageBoxCritical},
        {SystemIconKind::Information, QStyle::SP_MessageBoxInformation},
    };
    for (const Case& c : cases) {
        QLabel image;
        image.resize(32, 32);
        SetSystemIcon(&image, c.kind);
        // The expected pixmap is made at 32 x 32 to match the label, so both the choice of icon
        // and its size are checked.
        const QImage expected = image.style()->standardIcon(c.icon).pixmap(32, 32).toImage();
        EXPECT_EQ(image.pixmap().toImage(), expected) << static_cast<int>(c.kind);
    }
    // The three aliases and their originals must look the same, and the others apart.
    auto shown = [](SystemIconKind kind) {
        QLabel image;
        image.resize(32, 32);
        SetSystemIcon(&image, kind);
        return image.pixmap().toImage();
    };
    // Warning and Exclamation both map to SP_MessageBoxWarning, so their images must match;
    // Question and Hand map to different icons.
    EXPECT_EQ(shown(SystemIconKind::Warning), shown(SystemIconKind::Exclamation));
    EXPECT_NE(shown(SystemIconKind::Question), shown(SystemIconKind::Hand));
}

TEST(SystemIconTest, TheApplicationIconIsDrawnInEverySize) {
    const QIcon icon = ApplicationIcon();
    QList<QSize> sizes;
    for (const int side : {16, 32, 48, 64, 128, 256}) sizes << QSize(side, side);
    // The comparison is made on the list, so the sizes must be reported in this ascending order.
    EXPECT_EQ(icon.availableSizes(), sizes);
    for (const QSize& size : sizes) EXPECT_EQ(icon.pixmap(size).size(), size) << size.width();
}

}  // namespace
}  // namespace quorvex
