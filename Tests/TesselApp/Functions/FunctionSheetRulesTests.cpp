// The pure rules of the function sheet and menus: the catalog's groups, labels, window sizes, the
// grid coupling, the list, channel and transposition forms, and the coll column rows.
#include "TesselApp/Functions/ChannelSelection.h"
#include "TesselApp/Functions/CollColumnRows.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/FunctionGraphSheetText.h"
#include "TesselApp/Functions/FunctionSheetModel.h"
#include "TesselApp/Functions/FunctionSheetSizes.h"
#include "TesselApp/Functions/FunctionSheetTables.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Functions/SheetNumberField.h"
#include "TesselApp/Functions/TesselTypeNaming.h"
#include "TesselApp/Functions/Transposition.h"

#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace PB = ParameterBindings;
using Groups = QList<FunctionCatalog::Group>;

QStringList titles(const Groups &groups)
{
    QStringList list;
    for (const auto &group : groups)
        list.append(group.first);
    return list;
}

class NoInputFunction : public Function
{
    TESSEL_FUNCTION(NoInputFunction)
    bool needsInput() const override { return false; }
};

class TwoInputFunction : public Function
{
    TESSEL_FUNCTION(TwoInputFunction)
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("a"), QStringLiteral("TesselObject")),
            TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("b"), QStringLiteral("TesselObject"))};
    }
};

class NotOnSelectionFunction : public Function
{
    TESSEL_FUNCTION(NotOnSelectionFunction)
    bool worksOnSelection() const override { return false; }
};

TEST(FunctionCatalogTest, classifiesTheRegisteredFunctions)
{
    TesselPlugins::registerAll();
    for (const TesselFunctionClass &kind : {TesselFunctionClass::of<NoInputFunction>(),
             TesselFunctionClass::of<TwoInputFunction>(), TesselFunctionClass::of<NotOnSelectionFunction>()})
        TesselFunctionRegistry::registerFunctionClass(kind);
    const FunctionCatalog catalog = FunctionCatalog::computed();
    struct Case
    {
        const char *name;
        bool all, selection, batch, parameters;
    } cases[] = {
        {"CreateTimeGrid", true, false, false, true},
        {"Transpose", true, true, true, true},
        {"Legato", true, true, true, false},
        {"Coll2Seq", true, false, true, true},
        {"NoInputFunction", true, false, false, false},
        {"TwoInputFunction", true, false, true, false},
        {"NotOnSelectionFunction", true, false, true, false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(catalog.allFunctions.contains(name), c.all) << c.name;
        EXPECT_EQ(catalog.selectionFunctions.contains(name), c.selection) << c.name;
        EXPECT_EQ(catalog.inputFunctions.contains(name), c.batch) << c.name;
        EXPECT_EQ(catalog.functionsWithParameters.contains(name), c.parameters) << c.name;
    }
    EXPECT_TRUE(std::is_sorted(catalog.allFunctions.begin(), catalog.allFunctions.end()));
    // Every built-in is in a fixed group: only the three test functions land in "Other".
    const Groups groups = FunctionCatalog::groupedMenus(catalog.allFunctions);
    ASSERT_EQ(groups.last().first, QStringLiteral("Other"));
    EXPECT_EQ(groups.last().second, (QStringList{"NoInputFunction", "NotOnSelectionFunction", "TwoInputFunction"}));
    EXPECT_EQ(titles(groups),
        (QStringList{"Analysis", "Conversion", "Dynamics", "Export", "Mapping & Parameters", "Pitch & Frequency",
            "Set Operations", "Structure & Order", "Time & Rhythm", "Other"}));
    TesselFunctionRegistry::unregisterAll();
}

TEST(FunctionCatalogTest, groupsAnyListOfNames)
{
    EXPECT_TRUE(FunctionCatalog::groupedMenus({}).isEmpty());
    EXPECT_EQ(FunctionCatalog::groupedMenus({"Zeta", "Alpha", "Zeta"}), (Groups{{"Other", {"Alpha", "Zeta"}}}));
    EXPECT_EQ(FunctionCatalog::groupedMenus({"Sort", "Join", "ApplyFFT", "Mine"}),
        (Groups{{"Analysis", {"ApplyFFT"}}, {"Structure & Order", {"Join", "Sort"}}, {"Other", {"Mine"}}}));
    // Byte order inside a group: capitals before small letters.
    EXPECT_EQ(FunctionCatalog::groupedMenus({"EnvelopeGate", "EnvPow"}).first().second,
        (QStringList{"EnvPow", "EnvelopeGate"}));
    EXPECT_EQ(FunctionCatalog::groupedMenus({"EqlDstrbtn_Pitch", "EqlDstrbtn_Freq"}).first().second,
        (QStringList{"EqlDstrbtn_Freq", "EqlDstrbtn_Pitch"}));
    EXPECT_EQ(FunctionCatalog::groupedMenus({"ExportMusicXML", "ExportMIDIFile"}).first().second,
        (QStringList{"ExportMIDIFile", "ExportMusicXML"}));
    EXPECT_EQ(FunctionCatalog::categorized().size(), 78);
}

TEST(FunctionSheetTextTest, labelsInputRows)
{
    EXPECT_EQ(TesselTypeNaming::inputRowLabel("source", "TesselObject"), QStringLiteral("source (Sequence)"));
    EXPECT_EQ(TesselTypeNaming::inputRowLabel("source", "Event"), QStringLiteral("source (Event)"));

    const auto input = [](std::vector<TesselGraphInputDestination> destinations) {
        TesselExposedGraphInput exposed;
        exposed.destinations = std::move(destinations);
        return exposed;
    };
    EXPECT_EQ(FunctionGraphSheetText::rowLabel(input({{"n1", "Transpose", "source", "TesselObject"}})),
        QStringLiteral("Transpose \u00b7 source"));
    EXPECT_EQ(FunctionGraphSheetText::rowLabel(input(
                  {{"n1", "Transpose", "source", "TesselObject"}, {"n2", "Transpose", "source", "TesselObject"}})),
        QStringLiteral("n1 \u00b7 source, n2 \u00b7 source"));
    EXPECT_EQ(FunctionGraphSheetText::rowLabel(input({{"out", "Output", "result", "TesselObject"}})),
        QStringLiteral("Output"));
    EXPECT_EQ(FunctionGraphSheetText::rowLabel(input({})), QString());
}

TEST(FunctionSheetSizesTest, fitsTheRowsToTheScreen)
{
    struct Case
    {
        int rows;
        bool preview;
        double width, screen;
        QSizeF min, ideal, max;
    } cases[] = {
        {0, false, 400, 900, {360, 320}, {400, 320}, {560, 860}},
        {12, false, 400, 600, {360, 320}, {400, 520}, {560, 560}},
        {12, false, 400, 350, {360, 270}, {400, 270}, {560, 310}},
        {3, true, 400, 900, {360, 320}, {400, 633}, {560, 860}},
        {4, false, 400, 900, {360, 320}, {400, 397}, {560, 860}},
        {8, false, 520, 900, {360, 320}, {520, 557}, {560, 860}},
    };
    for (const Case &c : cases) {
        const FunctionSheetSizes sizes = FunctionSheetSizes::sizes(c.rows, c.preview, c.width, c.screen);
        EXPECT_EQ(sizes.min, c.min) << c.rows << " on " << c.screen;
        EXPECT_EQ(sizes.ideal, c.ideal) << c.rows << " on " << c.screen;
        EXPECT_EQ(sizes.max, c.max) << c.rows << " on " << c.screen;
    }
    EXPECT_EQ(FunctionSheetSizes::idealWidth("Coll2Seq"), 520);
    EXPECT_EQ(FunctionSheetSizes::idealWidth("Transpose"), 400);
}

TCDictionary grid(TCArray dividers, TCValue blocks, TCValue duration)
{
    return TCDictionary{{"dividers", TCValue(std::move(dividers))}, {"blocks", blocks}, {"duration", duration},
        {"maxDenominator", TCValue(32)}};
}

TEST(TimeGridSyncTest, keepsBlocksAndDurationOnTheGrid)
{
    using Edit = FunctionSheetModel::TimeGridEdit;
    TCDictionary values = grid({2, 3, 4}, TCValue(1), TCValue(0.0));
    const auto step = [&](const char *key, const TCValue &value, Edit edit, std::int64_t blocks, double duration) {
        if (key)
            values.insert(QString::fromLatin1(key), value);
        FunctionSheetModel::syncTimeGrid(values, edit);
        EXPECT_EQ(values.value(u"blocks"), TCValue(blocks)) << (key ? key : "open");
        EXPECT_EQ(values.value(u"duration"), TCValue(duration)) << (key ? key : "open");
        EXPECT_TRUE(values.value(u"duration").isReal());
    };
    step(nullptr, {}, Edit::gridEdited, 1, 1.0);
    step("duration", TCValue(2.5), Edit::durationEdited, 3, 3.0);
    step("blocks", TCValue(2), Edit::blocksEdited, 2, 2.0);
    step("dividers", TCValue(TCArray{2, 3, 4, 2.5}), Edit::gridEdited, 2, 4.0);
    step("duration", TCValue(8.0000000001), Edit::durationEdited, 4, 8.0);
    step("duration", TCValue(0.0), Edit::durationEdited, 1, 2.0);
    step("duration", TCValue(-3.0), Edit::durationEdited, 1, 2.0);

    TCDictionary once = grid({2, 3, 4}, TCValue(1), TCValue(4.0000000001));
    FunctionSheetModel::syncTimeGrid(once, Edit::durationEdited);
    EXPECT_EQ(once.value(u"blocks"), TCValue(4));

    // Nothing positive, or a duration no block count reaches: both values stay exactly as they are.
    for (const TCDictionary &before : {grid({0, -2}, TCValue(7), TCValue(1.25)),
             grid({2}, TCValue(7), TCValue(std::numeric_limits<double>::infinity())),
             grid({2}, TCValue(7), TCValue(1e300))}) {
        TCDictionary after = before;
        FunctionSheetModel::syncTimeGrid(after, Edit::durationEdited);
        EXPECT_EQ(after, before);
    }
    // Block counts beyond the stepper's range still follow the duration.
    TCDictionary large = grid({1}, TCValue(1), TCValue(5e6));
    FunctionSheetModel::syncTimeGrid(large, Edit::durationEdited);
    EXPECT_EQ(large.value(u"blocks"), TCValue(5000000));
}

TEST(ParameterBindingsTest, readsAndWritesListTexts)
{
    EXPECT_EQ(PB::parseNumberList("1;2,  3,,4"), (TCArray{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(PB::parseIntegerList("1, x, 3"), (TCArray{1, 3}));
    EXPECT_TRUE(PB::parseIntegerList("1.5").isEmpty());
    EXPECT_TRUE(PB::parseIntegerList("1").at(0).isInteger());
    const TCArray special = PB::parseNumberList("0x1p-2 inf 1e999 nan");
    ASSERT_EQ(special.size(), 3);
    EXPECT_EQ(special.at(0), TCValue(0.25));
    EXPECT_EQ(special.at(1), TCValue(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(std::isnan(special.at(2).realValue()));
    const TCArray hexAndSpecial = PB::parseNumberList("0x1p-2\tinf,nan");
    // A tab is no separator: "0x1p-2\tinf" is one piece that does not read.
    ASSERT_EQ(hexAndSpecial.size(), 1);
    EXPECT_TRUE(std::isnan(hexAndSpecial.at(0).realValue()));
    EXPECT_EQ(PB::parseNumberList("0x1p-2 -inf"), (TCArray{0.25, -std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(PB::numberListText(TCValue(TCArray{2.0, 2.5, 3.0})), QStringLiteral("2, 2.5, 3"));
    EXPECT_EQ(PB::numberListText(TCValue(TCArray{0.1, 1e300})), QStringLiteral("0.1, 1e+300"));
    EXPECT_EQ(PB::integerListText(TCValue(TCArray{1, 3})), QStringLiteral("1, 3"));
    EXPECT_EQ(PB::numberListText(TCValue(QStringLiteral("2, 3"))), QString());
}

TEST(SheetNumberFieldTest, RefusesWhatIsNoFiniteNumberAndSaysWhenItRounds)
{
    struct Case
    {
        const char *typed;
        bool whole;
        std::optional<double> value;
        const char *message;
    };
    const Case cases[] = {
        {"2.5", false, 2.5, nullptr},
        {" -3 ", false, -3.0, nullptr},
        {"nan", false, std::nullopt, "\u201Cnan\u201D is not a finite number"},
        {"inf", false, std::nullopt, "\u201Cinf\u201D is not a finite number"},
        {"-inf", true, std::nullopt, "\u201C-inf\u201D is not a finite number"},
        {"1e999", false, std::nullopt, "\u201C1e999\u201D is not a finite number"},
        {"abc", false, std::nullopt, "\u201Cabc\u201D is not a number"},
        {"", true, std::nullopt, "\u201C\u201D is not a number"},
        {"6", true, 6.0, nullptr},
        {"6.5", true, 7.0, "\u201C6.5\u201D was rounded to 7: this field takes whole numbers"},
        {"-2.25", true, -2.0, "\u201C-2.25\u201D was rounded to -2: this field takes whole numbers"},
        {"1e19", true, std::nullopt, "\u201C1e19\u201D is beyond the whole numbers this field holds"},
    };
    const QLocale c(QLocale::C);
    for (const Case &one : cases) {
        SCOPED_TRACE(one.typed);
        const SheetNumberField read = SheetNumberField::read(QString::fromUtf8(one.typed), one.whole, c);
        EXPECT_EQ(read.value, one.value);
        EXPECT_EQ(read.message, one.message ? std::optional<QString>(QString::fromUtf8(one.message)) : std::nullopt);
    }
    // The user's locale reads the number: a German comma is a decimal point.
    EXPECT_EQ(SheetNumberField::read(QStringLiteral("6,5"), true, QLocale(QLocale::German)).value, 7.0);
}

TEST(SheetNumberFieldTest, ListsRefuseAPieceThatIsNoFiniteNumberByTheSameRule)
{
    // One refused piece refuses the list, named as a number field names it.
    for (const char *piece : {"nan", "inf", "-inf", "1e999", "abc"})
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(piece);
            const QString text = QString::fromUtf8(piece);
            const SheetNumberListField read = SheetNumberListField::read(QStringLiteral("2, ") + text, whole);
            EXPECT_FALSE(read.values);
            EXPECT_EQ(read.message, SheetNumberField::read(text, whole, QLocale::c()).message);
        }
    // The stored lists' own forms still read; a rounded piece is taken and said.
    EXPECT_EQ(SheetNumberListField::read(QStringLiteral("0x1p-2;3 1e308"), false).values, (TCArray{0.25, 3.0, 1e308}));
    const SheetNumberListField rounded = SheetNumberListField::read(QStringLiteral("1, 6.5, -1"), true);
    EXPECT_EQ(rounded.values, (TCArray{1, 7, -1}));
    EXPECT_EQ(rounded.message, QStringLiteral("\u201C6.5\u201D was rounded to 7: this field takes whole numbers"));
    EXPECT_EQ(SheetNumberListField::read(QString(), false).values, TCArray{});
}

TEST(ParameterBindingsTest, storesTheChosenElement)
{
    const TCArray choices{256, 512};
    TCDictionary values;
    EXPECT_EQ(PB::choice(values, "size", choices), QStringLiteral("256"));
    EXPECT_TRUE(values.isEmpty());
    PB::setChoice(values, "size", choices, "512");
    EXPECT_EQ(values.value(u"size"), TCValue(512));
    EXPECT_TRUE(values.value(u"size").isInteger());
    PB::setChoice(values, "size", choices, "1024");
    EXPECT_EQ(values.value(u"size"), TCValue(QStringLiteral("1024")));

    TCDictionary wrong{{"n", TCValue(QStringLiteral("7"))}, {"flag", TCValue(QStringLiteral("yes"))}};
    EXPECT_EQ(PB::number(wrong, "n"), 0.0);
    EXPECT_EQ(PB::integer(TCDictionary{{"n", TCValue(2.75)}}, "n"), 2);
    EXPECT_FALSE(PB::flag(wrong, "flag"));
    EXPECT_EQ(PB::text(TCDictionary{{"t", TCValue(3)}}, "t"), QString());
}

TEST(TranspositionTest, showsTheFactorAsSemitonesAndCents)
{
    EXPECT_DOUBLE_EQ(Transposition::semitones(2), 12);
    EXPECT_DOUBLE_EQ(Transposition::cents(2), 1200);
    EXPECT_EQ(Transposition::semitones(0), 0);
    EXPECT_EQ(Transposition::cents(-1), 0);
    EXPECT_NEAR(Transposition::semitones(1.5), 7.0196, 5e-5);
    const double seven = *Transposition::factorForSemitones(7, 2);
    EXPECT_NEAR(seven, 1.498307, 5e-7);
    // The untouched field commits its rounded text: the exact factor stays.
    EXPECT_FALSE(Transposition::factorForCents(700, seven));
    EXPECT_FALSE(Transposition::factorForSemitones(7.0196, 1.5));
    EXPECT_FALSE(Transposition::factorForCents(701.96, 1.5));
    EXPECT_TRUE(Transposition::factorForCents(702, 1.5));
    EXPECT_NEAR(*Transposition::factorForSemitones(12, 0), 2, 1e-12);
}

TEST(ChannelSelectionTest, readsAndWritesTheChannelText)
{
    using Set = QSet<std::int64_t>;
    struct Case
    {
        const char *text;
        std::int64_t count;
        Set channels;
    } cases[] = {
        {"all", 6, {1, 2, 3, 4, 5, 6}},
        {" \tALL\t", 2, {1, 2}},
        {"1,3-4", 6, {1, 3, 4}},
        {"1-4", 2, {1, 2}},
        {"4-3", 6, {}},
        {"5-", 6, {}},
        {"-2", 6, {}},
        {"", 6, {}},
        {" +2 , 7, x, 3 - 3 ,", 6, {2, 3}},
        {"1-2-3", 6, {}},
        {"0,1", 0, {1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelSelection::channels(QString::fromLatin1(c.text), c.count), c.channels) << c.text;
    EXPECT_EQ(ChannelSelection::channelsInPiece("1-5000").size(), 1025);
    EXPECT_EQ(ChannelSelection::channelsInPiece("1-5000").last(), 1025);
    EXPECT_EQ(ChannelSelection::channelsInPiece("9223372036854775806-9223372036854775807").size(), 2);

    EXPECT_EQ(ChannelSelection::text({1, 4}, 6), QStringLiteral("1, 4"));
    EXPECT_EQ(ChannelSelection::text({1, 2, 3, 4, 5, 6}, 6), QStringLiteral("all"));
    EXPECT_EQ(ChannelSelection::text({}, 6), QString());
    EXPECT_EQ(ChannelSelection::text({1}, 0), QStringLiteral("all"));
}

TEST(CollColumnRowsTest, mapsColumnsToKeys)
{
    const QList<QStringList> preview{{"440", "660"}, {"0.5", "0.25"}};
    const std::optional<CollColumnRows> rows = CollColumnRows::make(preview, "1=frequency");
    ASSERT_TRUE(rows);
    EXPECT_EQ(
        rows->rows, (QList<CollColumnRows::Row>{{1, {"440", "660"}, "frequency"}, {2, {"0.5", "0.25"}, QString()}}));
    const QString withVolume = rows->columns(2, "volume");
    EXPECT_EQ(withVolume, QStringLiteral("1=frequency, 2=volume"));
    EXPECT_EQ(CollColumnRows::make(preview, withVolume)->columns(1, QString()), QStringLiteral("2=volume"));

    const std::optional<CollColumnRows> beyond = CollColumnRows::make(preview, "1=frequency, 5=start");
    ASSERT_EQ(beyond->rows.size(), 5);
    EXPECT_TRUE(beyond->rows.at(2).values.isEmpty());
    EXPECT_EQ(beyond->rows.at(4).key, QStringLiteral("start"));
    EXPECT_EQ(CollColumnRows::make(preview, "")->rows.size(), 2);
    EXPECT_TRUE(CollColumnRows::make({}, "")->rows.isEmpty());
    EXPECT_EQ(CollColumnRows::make(preview, "3=pitch")->columns(3, " a,b= "), QStringLiteral("3=ab"));
    for (const char *unreadable : {"1=frequency, 1=start", "1=", "0=start", "x=start", "1"})
        EXPECT_FALSE(CollColumnRows::make(preview, QString::fromLatin1(unreadable))) << unreadable;

    EXPECT_EQ(CollColumnRows::sheetFieldsTaken("1=frequency, 3=start"), (QSet<QString>{"frequency", "start"}));
    EXPECT_EQ(CollColumnRows::sheetFieldsTaken("2=duration"), QSet<QString>{"duration"});
    EXPECT_TRUE(CollColumnRows::sheetFieldsTaken("2=pitchF").isEmpty());
    EXPECT_TRUE(CollColumnRows::sheetFieldsTaken("1=frequency, 1=start").isEmpty());
}

TEST(FunctionSheetTablesTest, offersJoinSimilarKeys)
{
    EXPECT_EQ(FunctionSheetTables::joinSimilarKeys({"start", "duration"}),
        (QStringList{"duration", "pitchF", "start", QStringLiteral("\u2022 Gap")}));
    EXPECT_EQ(FunctionSheetTables::joinSimilarKeys({"pitch", "start"}),
        (QStringList{"cent", "frequency", "pitch", "pitchF", "start", QStringLiteral("\u2022 Gap")}));
}

} // namespace
