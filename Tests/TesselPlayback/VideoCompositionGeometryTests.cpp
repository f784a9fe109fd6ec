/*
 * Compares the formulas that fit, crop and place a picture with rectangles worked out by hand,
 * including zero, negative and NaN sizes that must give an empty rectangle.
 */
#include "TesselPlayback/VideoCompositionGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace VideoCompositionGeometry;

struct RectCase
{
    const char *name;
    QRectF got;
    QRectF expected;
};

TEST(VideoCompositionGeometry, FormulasGiveTheExactRectangles)
{
    const double nan = std::nan("");
    const QSizeF hd(1920, 1080);
    // Fitting uses the smaller ratio: 400 / 1920 gives 400 x 225, centred at y (300 - 225) / 2 =
    // 37.5. A crop's y is flipped, 1080 - 108 - 540 = 432, and not clamped to the picture. A
    // target's y is not flipped: 20 % of 1080 is 216, and the zoom of 80 shrinks the fitted 960 x
    // 540 to 768 x 432.
    const RectCase cases[] = {
        {"contain 1080p in 400 x 300", containRect(hd, {400, 300}), {0, 37.5, 400, 225}},
        {"contain tall in wide", containRect({100, 200}, {400, 100}), {175, 0, 50, 100}},
        {"contain empty source", containRect({0, 1080}, {400, 300}), {}},
        {"contain empty canvas", containRect(hd, {400, -1}), {}},
        {"crop 25/10/50/50", cropRect(hd, 25, 10, 50, 50), {480, 432, 960, 540}},
        {"crop defaults", cropRect(hd, 0, 0, 100, 100), {0, 0, 1920, 1080}},
        {"crop beyond the picture", cropRect({100, 100}, -50, 80, 100, 50), {-50, -30, 100, 50}},
        {"crop sizeX 0", cropRect(hd, 0, 0, 0, 100), {}},
        {"crop sizeY NaN", cropRect(hd, 0, 0, 100, nan), {}},
        {"target 10/20/50/50/80", targetRect(hd, {960, 540}, 10, 20, 50, 50, 80), {192, 216, 768, 432}},
        {"target 4:3 crop defaults", targetRect(hd, {640, 480}, 0, 0, 100, 100, 100), {0, 0, 1440, 1080}},
        {"target zoom 0", targetRect(hd, {640, 480}, 0, 0, 100, 100, 0), {}},
        {"target negative zoom", targetRect(hd, {640, 480}, 0, 0, 100, 100, -5), {}},
        {"target sizeY 0", targetRect(hd, {640, 480}, 0, 0, 100, 0, 100), {}},
        {"target empty crop", targetRect(hd, {0, 480}, 0, 0, 100, 100, 100), {}},
    };
    for (const RectCase &c : cases) {
        // Field by field, because QRectF's own == compares approximately.
        EXPECT_EQ(c.got.x(), c.expected.x()) << c.name;
        EXPECT_EQ(c.got.y(), c.expected.y()) << c.name;
        EXPECT_EQ(c.got.width(), c.expected.width()) << c.name;
        EXPECT_EQ(c.got.height(), c.expected.height()) << c.name;
    }
}

} // namespace
