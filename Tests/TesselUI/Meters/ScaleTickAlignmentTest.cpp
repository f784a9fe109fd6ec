// The dashes of the dB scales sit level with a minus sign in the labels' font.
#include "Meters/ScaleTickAlignment.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// The middle of the inked rows in the image, in its logical pixels.
double inkCentre(const QImage &image, double devicePixelRatio)
{
    // The result is a mean of row centres weighted by alpha, so antialiased edge rows pull it only
    // by their coverage. Row y spans y to y + 1, hence the 0.5: a dash filling device rows 16 and
    // 17 gives 17, or 8.5 logical pixels at ratio 2.
    double weighted = 0, total = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double ink = qAlpha(image.pixel(x, y)) / 255.0;
            weighted += ink * (y + 0.5);
            total += ink;
        }
    // A blank image has no centre and gives -1, which the caller's check for a value above 0 turns
    // into a failure.
    return total > 0 ? weighted / total / devicePixelRatio : -1;
}

QImage canvas(double devicePixelRatio)
{
    // The buffer is sized in device pixels (80 × 60 at ratio 2) while painters on it keep to the
    // 40 × 30 logical grid. The fill is needed because a new QImage holds uninitialised memory,
    // which would count as ink.
    QImage image(int(40 * devicePixelRatio), int(30 * devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

TEST(ScaleTickAlignment, TheDashCentreIsLevelWithTheMinusSign)
{
    for (const double ratio : {1.0, 2.0}) {
        for (const double dashHeight : {1.0, 3.0}) {
            const double baseline = 20;
            QImage minus = canvas(ratio);
            {
                // The inner block ends the painter before the image's pixels are read.
                QPainter painter(&minus);
                painter.setFont(ScaleTickAlignment::scaleFont(8));
                painter.setPen(Qt::black);
                painter.drawText(QPointF(4, baseline), QStringLiteral("\u2212"));
            }
            QImage dash = canvas(ratio);
            {
                QPainter painter(&dash);
                painter.fillRect(
                    QRectF(4, ScaleTickAlignment::dashTop(baseline, dashHeight, 8), 3, dashHeight), Qt::black);
            }
            const double glyph = inkCentre(minus, ratio);
            ASSERT_GT(glyph, 0);
            // The tolerance is one device pixel: 1 logical pixel at ratio 1, half of one at ratio
            // 2.
            EXPECT_NEAR(inkCentre(dash, ratio), glyph, 1 / ratio) << "at " << ratio << "x, dash " << dashHeight;
        }
    }
}

TEST(ScaleTickAlignment, WithoutAnInkedGlyphItFallsBackToHalfTheCapHeight)
{
    const double half = QFontMetricsF(ScaleTickAlignment::scaleFont(8)).capHeight() / 2;
    ASSERT_GT(half, 1);
    // A null string, a blank, a Han character and a private-use code point must all give exactly
    // half the cap height.
    for (const QString &sample : {QString(), QStringLiteral(" "), QStringLiteral("\u6F22"), QStringLiteral("\uE000")})
        EXPECT_DOUBLE_EQ(ScaleTickAlignment::glyphCenterAboveBaseline(8, sample), half) << sample.toStdString();
    EXPECT_GT(ScaleTickAlignment::glyphCenterAboveBaseline(8, QStringLiteral("\u2212")), 1);
    // The real minus sign must differ from the fallback, or a measurement that always fell back
    // would pass the loop above.
    EXPECT_NE(ScaleTickAlignment::glyphCenterAboveBaseline(8, QStringLiteral("\u2212")), half);
}

TEST(ScaleTickAlignment, OnlyTheEightPixelMeasurementIsKept)
{
    // Both sizes are read under the original application font, before the loop replaces it.
    const double cached = ScaleTickAlignment::dashCenterAboveBaseline(8);
    const double atTwenty = ScaleTickAlignment::dashCenterAboveBaseline(20);
    EXPECT_GT(atTwenty, cached);
    const QFont original = QGuiApplication::font();
    bool remeasured = false;
    for (const char *family : {"Z003", "URW Bookman", "Nimbus Mono PS", "DejaVu Sans Mono"}) {
        QGuiApplication::setFont(QFont(QString::fromLatin1(family)));
        // Once one family has given another value the flag stays set and size 20 is not measured
        // again. A single differing family is enough, so the test does not need all of them
        // installed.
        remeasured = remeasured || ScaleTickAlignment::dashCenterAboveBaseline(20) != atTwenty;
        EXPECT_EQ(ScaleTickAlignment::dashCenterAboveBaseline(8), cached) << family;
    }
    // The application font is shared by the whole process, so it goes back before the test ends.
    QGuiApplication::setFont(original);
    EXPECT_TRUE(remeasured) << "other sizes are measured on every use";
}

} // namespace
