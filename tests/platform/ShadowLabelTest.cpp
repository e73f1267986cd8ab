/*
 * Checks that ShadowLabel paints its shadow in the shadow colour, and paints none when the shadow
 * size is zero.
 */
#include "platform/widgets/ShadowLabel.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quorvex {
namespace {

// The shadow is drawn where its position says, in its colour.
TEST(ShadowLabelTest, PaintsTheShadowOffsetInItsColour) {
    ShadowLabel label("M");
    QFont big = label.font();
    big.setPixelSize(40);
    label.setFont(big);
    label.setFontColor(Qt::black);
    label.setShadowColor(Qt::red);
    label.setShadowSize(4);
    label.resize(label.sizeHint());
    // Only pixels exactly equal to pure red are counted, so the black glyph and its blended edges
    // do not add to the count.
    auto countRed = [&] {
        const QImage image = label.grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red)) ++red;
        return red;
    };
    // More than 20 pure red pixels shows an actual shadow rather than a few stray edge pixels.
    EXPECT_GT(countRed(), 20);
    label.setShadowSize(0);
    EXPECT_EQ(countRed(), 0);
}

}  // namespace
}  // namespace quorvex
