/*
 * Checks the canvas's small value types: hex colours, event fonts, cards, edit requests, fold
 * pulses and layer rows, plus the conversion of a plug-in's drawing descriptor. Several tests run
 * a local table of cases through one function and print the input of a failing case. The equality
 * tests start from a base value, alter one field of a copy and expect a difference, so a field
 * left out of a comparison shows up on its own. The tests share no state and can run in any order.
 */
#include "TesselApp/Canvas/ChildDrawDescriptorConversion.h"
#include "Values/ContainerColours.h"

#include "Values/ContainerEvent.h"
#include "Values/ContainerTextEditRequest.h"
#include "Values/FoldPulse.h"
#include "Values/HexColour.h"
#include "Values/LayerRow.h"
#include "Values/TesselEventFont.h"
#include "Values/TreeStructureBox.h"
#include <TesselPluginAPI/Plugins/TesselChildDrawDescriptor.h>

#include <gtest/gtest.h>

#include <limits>

#include <functional>

namespace {

// A colour as four integer channels, so that a case table can spell out what it expects. Comparing
// QColor values directly would also compare the colour spec they are stored in.
struct Rgba
{
    int red, green, blue, alpha;
    friend bool operator==(const Rgba &, const Rgba &) = default;
};

// Passes the text through HexColour::fromHex. A refused text stays nullopt, which keeps it apart
// from a transparent black that was really read, as "#00000000" is.
std::optional<Rgba> read(const char *text)
{
    const std::optional<QColor> colour = HexColour::fromHex(QString::fromUtf8(text));
    if (!colour)
        return std::nullopt;
    return Rgba{colour->red(), colour->green(), colour->blue(), colour->alpha()};
}

// Accepted texts have six or eight characters once outer white space and one leading hash are
// gone. With eight, the last two are the opacity: "FF800080" gives 255, 128, 0 and alpha 128. With
// six, alpha is 255.
TEST(CanvasValues, HexTextIsReadWithTheIntegerReadersLeniency)
{
    struct Case
    {
        const char *text;
        std::optional<Rgba> colour;
    };
    // The refused rows cover different rules: "12345" and "1234567" have the wrong length,
    // "##FF8000" still holds a hash after the first is dropped, "FF 800" has a space inside, and
    // "0xFF80" fails although it has six characters. "-00000" passes because it is zero, while
    // "-00001" is negative.
    const Case cases[] = {
        {"#FF8000", Rgba{255, 128, 0, 255}},
        {"FF800080", Rgba{255, 128, 0, 128}},
        {"  ff8000\n", Rgba{255, 128, 0, 255}},
        {"#FF000080", Rgba{255, 0, 0, 128}},
        {"\t#00000000 ", Rgba{0, 0, 0, 0}},
        // A sign counts toward the six characters and is read as the number's sign.
        {"+0FFFF", Rgba{0, 255, 255, 255}},
        {"-00000", Rgba{0, 0, 0, 255}},
        {"-00001", std::nullopt},
        {"12345", std::nullopt},
        {"1234567", std::nullopt},
        {"#GG0000", std::nullopt},
        {"zzzzzz", std::nullopt},
        {"##FF8000", std::nullopt},
        {"FF 800", std::nullopt},
        {"", std::nullopt},
        {"0xFF80", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read(c.text), c.colour) << c.text;
}

TEST(CanvasValues, HexTextIsWrittenUpperCaseWithoutHashAndAlphaLast)
{
    struct Case
    {
        QColor colour;
        const char *text;
    };
    // Opacity 255 is left out, so the fourth row has six digits, while alpha 254 adds FE. The HSV
    // row shows that the RGB channels are written whatever the spec. In the last row 1.5 becomes
    // FF, -0.25 becomes 00 and 0.5 rounds to 128, which is 80.
    const Case cases[] = {
        {QColor(255, 128, 0), "FF8000"},
        {QColor(255, 128, 0, 128), "FF800080"},
        {QColor(1, 2, 3, 254), "010203FE"},
        {QColor(171, 205, 239, 255), "ABCDEF"},
        {QColor(0, 0, 0, 0), "00000000"},
        {QColor::fromHsv(0, 255, 255), "FF0000"},
        // Extended-range channels (wide-gamut pickers) are clamped to two digits each.
        {QColor::fromRgbF(1.5f, -0.25f, 0.5f).toExtendedRgb(), "FF0080"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HexColour::hexString(c.colour), QString::fromLatin1(c.text)) << c.text;
    // Qt's own form puts the opacity first and the hash in front; stored texts must not.
    EXPECT_EQ(QColor(255, 128, 0, 128).name(QColor::HexArgb), QStringLiteral("#80ff8000"));

    // Write and read must be inverse at the edges of one and two digits. Channel 15 with alpha 1
    // makes the colour (15, 240, 7, 1) and the text "0FF00701"; losing a leading zero would change
    // the length and the text would be refused.
    for (int alpha : {0, 1, 127, 128, 254, 255})
        for (int channel : {0, 1, 15, 16, 128, 254, 255}) {
            const QColor colour(channel, 255 - channel, channel / 2, alpha);
            const std::optional<QColor> back = HexColour::fromHex(HexColour::hexString(colour));
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->rgba(), colour.rgba()) << alpha << " " << channel;
        }
}

// A line is 1.3 times the size, rounded, and a box is its lines plus 6. Size 11 gives 14.3, so 14,
// and three lines give 3 * 14 + 6 = 48. Line counts below one are taken as one.
TEST(CanvasValues, EventFontHeightsAreArithmetic)
{
    const TesselEventFont standard = TesselEventFont::defaultFont();
    EXPECT_FALSE(standard.name.has_value());
    EXPECT_EQ(standard.size, 11);
    EXPECT_EQ(standard.weight, QStringLiteral("regular"));
    EXPECT_FALSE(standard.italic);
    EXPECT_FALSE(standard.colorHex.has_value());

    struct Case
    {
        double size;
        qint64 lines;
        double lineHeight;
        double boxHeight;
    };
    const Case cases[] = {
        {11, 1, 14, 20},
        {11, 3, 14, 48},
        {11, 0, 14, 20},
        {11, -2, 14, 20},
        {10, 1, 13, 19},
        {15, 1, 20, 26}, // 19.5 rounds away from zero
        {15, 2, 20, 46},
        // A document's size may read as infinite or absurd: it counts as 11, or as 1,000.
        {std::numeric_limits<double>::infinity(), 1, 14, 20},
        {-std::numeric_limits<double>::infinity(), 2, 14, 34},
        {std::numeric_limits<double>::quiet_NaN(), 1, 14, 20},
        {2000, 1, 1300, 1306},
    };
    for (const Case &c : cases) {
        TesselEventFont font;
        font.size = c.size;
        EXPECT_EQ(font.lineHeight(), c.lineHeight) << c.size;
        EXPECT_EQ(font.boxHeight(c.lines), c.boxHeight) << c.size << " " << c.lines;
    }

    // The fonts are bold and italic, yet the expected heights follow the same arithmetic as for a
    // regular one.
    const auto sized = [](QList<double> sizes) {
        QList<TesselEventFont> fonts;
        for (double size : sizes)
            fonts.append(TesselEventFont{std::nullopt, size, QStringLiteral("bold"), true, std::nullopt});
        return fonts;
    };
    struct Uniform
    {
        QList<double> sizes;
        qint64 lines;
        double fallbackSize;
        double height;
    };
    // The largest size in the list decides: {9, 14, 11} gives 18.2, so 18 + 6 = 24. Tiny or
    // negative sizes still get a line of 1, hence 3 * 1 + 6 = 9. An infinite size counts as 11
    // before the largest is taken, so it beats 9 and gives 20.
    const Uniform uniform[] = {
        {{9, 14, 11}, 1, 11, 24},
        {{}, 1, 11, 20},
        {{}, 2, 20, 58},
        {{0.5}, 1, 11, 7},
        {{-3, 0.2}, 3, 11, 9},
        {{9}, 1, 30, 18}, // the fallback only stands in for an empty list
        {{9, std::numeric_limits<double>::infinity()}, 1, 11, 20},
        {{9, 1e300}, 1, 11, 1306},
        {{}, 1, std::numeric_limits<double>::infinity(), 20},
    };
    for (const Uniform &u : uniform) {
        TesselEventFont fallback;
        fallback.size = u.fallbackSize;
        EXPECT_EQ(TesselEventFont::uniformBoxHeight(sized(u.sizes), u.lines, fallback), u.height)
            << u.sizes.size() << " " << u.lines;
    }
}

// Equality compares the stored texts as they are, so "Semibold" differs from "semibold" although
// both name a weight. The colour is parsed from colorHex on request, and an unreadable text yields
// no colour.
TEST(CanvasValues, EventFontEqualityIsExactAndItsColourComesFromHexText)
{
    const TesselEventFont base{
        QStringLiteral("DejaVu Sans"), 12, QStringLiteral("semibold"), false, QStringLiteral("#FF000080")};
    const std::function<void(TesselEventFont &)> changes[] = {
        [](TesselEventFont &f) { f.name.reset(); },
        [](TesselEventFont &f) { f.name = QString(); },
        [](TesselEventFont &f) { f.size = 12.5; },
        [](TesselEventFont &f) { f.weight = QStringLiteral("Semibold"); },
        [](TesselEventFont &f) { f.italic = true; },
        [](TesselEventFont &f) { f.colorHex.reset(); },
    };
    for (const auto &change : changes) {
        TesselEventFont other = base;
        change(other);
        EXPECT_NE(other, base);
    }
    EXPECT_EQ(TesselEventFont(base), base);

    ASSERT_TRUE(base.color().has_value());
    EXPECT_EQ(base.color()->rgba(), QColor(255, 0, 0, 128).rgba());
    TesselEventFont invalid = base;
    invalid.colorHex = QStringLiteral("zzzzzz");
    EXPECT_FALSE(invalid.color().has_value());
    EXPECT_FALSE(TesselEventFont::defaultFont().color().has_value());
}

TEST(CanvasValues, CardsDifferInEveryOneOfTheirEighteenFields)
{
    // Most optional fields change from absent to an empty or zero value, such as secondValue 0.0
    // or an empty text, so a comparison that took absent for zero would fail here.
    const ContainerEvent base{QStringLiteral("A"), 1, 2, 3, false, 0, std::nullopt, false, false, std::nullopt, true,
        false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const std::function<void(ContainerEvent &)> changes[] = {
        [](ContainerEvent &e) { e.id = QStringLiteral("B"); },
        [](ContainerEvent &e) { e.start = 1.5; },
        [](ContainerEvent &e) { e.duration = 0; },
        [](ContainerEvent &e) { e.value = -3; },
        [](ContainerEvent &e) { e.isFolded = true; },
        [](ContainerEvent &e) { e.childCount = 1; },
        [](ContainerEvent &e) { e.tint = QColor(255, 128, 0); },
        [](ContainerEvent &e) { e.muted = true; },
        [](ContainerEvent &e) { e.isAlias = true; },
        [](ContainerEvent &e) { e.secondValue = 0.0; },
        [](ContainerEvent &e) { e.risesOverTime = false; },
        [](ContainerEvent &e) { e.locked = true; },
        [](ContainerEvent &e) { e.autoShape = QString(); },
        [](ContainerEvent &e) { e.autoExp = 1.0; },
        [](ContainerEvent &e) { e.autoTurns = 0; },
        [](ContainerEvent &e) { e.text = QString(); },
        [](ContainerEvent &e) { e.font = TesselEventFont::defaultFont(); },
        [](ContainerEvent &e) { e.boxHeight = 20.0; },
    };
    int field = 0;
    for (const auto &change : changes) {
        ContainerEvent other = base;
        change(other);
        EXPECT_NE(other, base) << "field " << ++field;
    }
    // Both sides hold a value here, so comparing mere presence would not be enough.
    ContainerEvent turns = base;
    turns.autoTurns = 2;
    ContainerEvent otherTurns = base;
    otherTurns.autoTurns = 3;
    EXPECT_NE(turns, otherTurns);

    ContainerEvent tinted = base;
    tinted.tint = QColor(255, 128, 0, 128);
    ContainerEvent sameTint = base;
    sameTint.tint = HexColour::fromHex(u"FF800080");
    EXPECT_EQ(tinted, sameTint);

    EXPECT_EQ(ContainerEvent::missingValueDefault(u"opacity"), 100);
    EXPECT_EQ(ContainerEvent::missingValueDefault(u"Opacity"), 0);
    EXPECT_EQ(ContainerEvent::missingValueDefault(u"volume"), 0);
}

// A request is fresh while its age is below 1000 ms: 999 passes and 1000 does not. A time before
// the request, as with -3000, also counts as fresh. The time is passed in, so the test needs no
// waiting.
TEST(CanvasValues, TextEditRequestsCompareTheirTimeAndAreFreshForOneSecond)
{
    using Clock = ContainerTextEditRequest::Clock;
    const Clock::time_point now = Clock::now();
    const ContainerTextEditRequest request{QStringLiteral("E"), now};
    EXPECT_EQ(request, (ContainerTextEditRequest{QStringLiteral("E"), now}));
    EXPECT_NE(request, (ContainerTextEditRequest{QStringLiteral("E"), now + std::chrono::milliseconds(1)}));
    EXPECT_NE(request, (ContainerTextEditRequest{QStringLiteral("F"), now}));

    struct Case
    {
        std::chrono::milliseconds age;
        bool fresh;
    };
    const Case cases[] = {{std::chrono::milliseconds(0), true}, {std::chrono::milliseconds(999), true},
        {std::chrono::milliseconds(1000), false}, {std::chrono::milliseconds(5000), false},
        {std::chrono::milliseconds(-3000), true}};
    for (const Case &c : cases)
        EXPECT_EQ(request.isFresh(now + c.age), c.fresh) << c.age.count();

    const QColor muted = ContainerColours::mutedFill();
    EXPECT_FLOAT_EQ(muted.alphaF(), 0.4f);
    EXPECT_EQ(muted.red(), muted.green());
}

TEST(CanvasValues, StructureBoxesPulsesAndRows)
{
    // An index n maps to -(n + 1), so that index 0 also lands below zero.
    EXPECT_EQ(treeStructureValue(0), -1);
    EXPECT_EQ(treeStructureValue(3), -4);
    EXPECT_NE((TreeStructureBox{0, 1, 0}), (TreeStructureBox{0, 1, 1}));

    const FoldPulseAnchor hub{1, 2, 60, true, std::nullopt};
    const QList<FoldPulseAnchor> leaves{{1, 1, 60, false, QColor(255, 0, 0)}, {2, 1, 62, false, std::nullopt}};
    // Each construction draws a new id, so two pulses built from the same anchors differ. A copy
    // keeps the id and stays equal to its source.
    const FoldPulse first(hub, leaves, true, {QStringLiteral("H")});
    const FoldPulse second(hub, leaves, true, {QStringLiteral("H")});
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    EXPECT_EQ(FoldPulse(first), first);
    EXPECT_DOUBLE_EQ(FoldPulse::animationDuration * FoldPulse::fadeOutFraction, 0.28);
    FoldPulseAnchor changed = hub;
    changed.fill = QColor(0, 0, 0);
    EXPECT_NE(changed, hub);

    const LayerRow row{QStringLiteral("L"), QStringLiteral("Name"), QStringLiteral("Volume"), false, true, 100, false,
        1, QStringLiteral("dB")};
    LayerRow other = row;
    EXPECT_EQ(other, row);
    other.snapYUnit = QStringLiteral("cent");
    EXPECT_NE(other, row);
}

} // namespace

TEST(CanvasValues, PlugInDrawingDescriptorsReachTheKitWithNullLabelsAbsent)
{
    TesselChildDrawDescriptor plugin;
    plugin.shape = 3;
    plugin.pulseStyle = 1;
    plugin.pulseCount = 4;
    plugin.fillGreen = 0.25;
    plugin.label = QStringLiteral("");
    plugin.pulseLabel = QStringLiteral("4 Hz");
    const ChildDrawDescriptor kit = kitChildDrawDescriptor(plugin);
    EXPECT_EQ(kit.shape, 3);
    EXPECT_EQ(kit.pulseCount, 4);
    EXPECT_EQ(kit.fillGreen, 0.25);
    EXPECT_EQ(kit.label, QString("")) << "an empty label is still a label";
    EXPECT_EQ(kit.pulseLabel, QStringLiteral("4 Hz"));
    // The plug-in descriptor was given no modulation label, and the converted one must hold none
    // rather than an empty text.
    EXPECT_FALSE(kit.modulationLabel);
}
