// Colour components and brightening; the annotation font's weight words and its font.
#include "Values/HexColour.h"
#include "Values/TesselEventFont.h"

#include <QtGui/QFontDatabase>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks colour values and the annotation font through tables of inputs and expected results. The
// colour half reads hex text, splits it into components, brightens it and writes it back as hex.
// The font half maps weight words to Qt weights, then builds fonts from known, unknown and extreme
// descriptions to see which fallback or limit applies.
TEST(HexColour, ComponentsAndBrighteningStayInSrgb)
{
    struct Case
    {
        const char *hex;
        HexColour::Components rgb;
        // All parts run from 0 to 1, the hue as a fraction of the circle: green at 120 degrees is
        // 1/3.
        HexColour::Components hsb;
    };
    const Case cases[] = {
        {"FF0000", {1, 0, 0}, {0, 1, 1}},
        {"808080", {128 / 255.0, 128 / 255.0, 128 / 255.0}, {0, 0, 128 / 255.0}}, // a grey's hue reads 0
        {"000000", {0, 0, 0}, {0, 0, 0}},
        {"00FF0080", {0, 1, 0}, {1 / 3.0, 1, 1}},
    };
    for (const Case &c : cases) {
        // In eight digits the last pair is the alpha; it does not enter the components. The result
        // is dereferenced unchecked, so every row must be valid hex.
        const QColor colour = *HexColour::fromHex(QString::fromLatin1(c.hex));
        const HexColour::Components rgb = HexColour::rgbComponents(colour);
        const HexColour::Components hsb = HexColour::hsbComponents(colour);
        EXPECT_NEAR(rgb.first, c.rgb.first, 1e-6) << c.hex;
        EXPECT_NEAR(rgb.second, c.rgb.second, 1e-6) << c.hex;
        EXPECT_NEAR(rgb.third, c.rgb.third, 1e-6) << c.hex;
        EXPECT_NEAR(hsb.first, c.hsb.first, 1e-4) << c.hex;
        EXPECT_NEAR(hsb.second, c.hsb.second, 1e-4) << c.hex;
        EXPECT_NEAR(hsb.third, c.hsb.third, 1e-4) << c.hex;
    }

    const QColor halfRed = *HexColour::fromHex(u"80000080");
    struct Brighten
    {
        double fraction;
        const char *hex;
    };
    // Each channel moves the given fraction of its way to white: at 0.25, 0x80 goes from 128 to
    // 159.75, rounded to 160 (A0), and 0 goes to 63.75, rounded to 64 (40). Alpha stays 80.
    // Fractions outside 0 to 1 are clamped, so -3 acts as 0 and 7 as 1.
    const Brighten brighten[] = {
        {0.25, "A0404080"},
        {0, "80000080"},
        {-3, "80000080"},
        {1, "FFFFFF80"},
        {7, "FFFFFF80"},
    };
    for (const Brighten &b : brighten)
        EXPECT_EQ(HexColour::hexString(HexColour::brightened(halfRed, b.fraction)), QString::fromLatin1(b.hex))
            << b.fraction;

    // A leading plus is accepted, and the five digits after it are padded to six when written
    // back.
    ASSERT_TRUE(HexColour::readHexNumber(u"+FFFFF"));
    EXPECT_EQ(HexColour::readHexNumber(u"+FFFFF")->value, 0x0FFFFFu);
    EXPECT_EQ(HexColour::hexString(*HexColour::fromHex(u"+FFFFF")), QStringLiteral("0FFFFF"));
}

TEST(TesselEventFont, WeightWordsMatchInLowerCaseAndTheFontFallsBackToTheSystemFont)
{
    struct Case
    {
        const char *word;
        QFont::Weight weight;
    };
    // Whole words are matched, whatever their case: "ultralight" and "extrabold" contain known
    // words but still give the normal weight.
    const Case cases[] = {
        {"bold", QFont::Bold},
        {"Heavy", QFont::Bold},
        {"BLACK", QFont::Bold},
        {"SemiBold", QFont::DemiBold},
        {"medium", QFont::Medium},
        {"light", QFont::Light},
        {"Thin", QFont::Light},
        {"regular", QFont::Normal},
        {"", QFont::Normal},
        {"ultralight", QFont::Normal},
        {"extrabold", QFont::Normal},
    };
    for (const Case &c : cases) {
        TesselEventFont font;
        font.weight = QString::fromLatin1(c.word);
        EXPECT_EQ(font.viewWeight(), c.weight) << c.word;
    }

    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The size 14.6 rounds to 15 pixels; weight and slant are kept although the family falls back.
    TesselEventFont unknown{QStringLiteral("No Such Font Family"), 14.6, QStringLiteral("bold"), true, std::nullopt};
    QFont font = unknown.font();
    EXPECT_EQ(font.family(), system);
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());

    const QStringList families = QFontDatabase::families();
    // A machine without font families skips this part, as last() needs a non-empty list.
    if (!families.isEmpty()) {
        const TesselEventFont named{families.last(), 11, QStringLiteral("regular"), false, std::nullopt};
        EXPECT_EQ(named.font().family(), families.last());
        // Only the exact name counts.
        const TesselEventFont lower{families.last().toLower() + u'x', 11, {}, false, std::nullopt};
        EXPECT_EQ(lower.font().family(), system);
    }

    // A document's infinite or absurd size never reaches the font.
    TesselEventFont huge;
    // Infinity gives 11, not the upper limit; finite sizes are held between 1 and 1000.
    huge.size = std::numeric_limits<double>::infinity();
    EXPECT_EQ(huge.font().pixelSize(), 11);
    huge.size = 1e12;
    EXPECT_EQ(huge.font().pixelSize(), 1000);
    // Would round to 0, which QFont rejects as a pixel size, so it is raised to 1.
    huge.size = 0.2;
    EXPECT_EQ(huge.font().pixelSize(), 1);
}

} // namespace
