// The values of the Csound patch: instrument numbering, names, the KLV look, file references and
// the side-file JSON, checked against python3's json where another program reads the files.

#include "TesselApp/Csound/CsoundInstrumentComposition.h"
#include "TesselApp/Csound/CsoundInstrumentMapping.h"
#include "TesselApp/Csound/CsoundInstrumentNames.h"
#include "TesselApp/Csound/CsoundPatchSettings.h"
#include "TesselApp/Csound/CsoundSideFileJSON.h"
#include "TesselApp/Csound/KLVLook.h"

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Category = CsoundInstrumentCategory;
using Class = CsoundInstrumentClass;
namespace Composition = CsoundInstrumentComposition;

// A file that cannot be opened reads as an empty array, so a missing file shows up as a failed
// comparison in the tests rather than as an error of its own.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// python3's json output for the file: {"ok": ..., "dumped": ...} with the names file form.
QString pythonDump(const QString &path)
{
    QProcess python;
    // The path travels as sys.argv[1], so it needs no quoting inside the script. The script parses
    // the file and dumps it again with sorted keys, a two-space indent, " : " between key and
    // value, plain non-ASCII letters and each slash escaped as "\/". Text equal to this dump
    // therefore proves both that python can parse the file and that the file already has this
    // layout.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import json,sys\n"
                           "v=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                           "sys.stdout.write(json.dumps(v,indent=2,sort_keys=True,separators=(',',' : '),"
                           "ensure_ascii=False).replace('/','\\\\/'))\n"),
            path});
    python.waitForFinished(10000);
    // "<failed>" is not valid JSON, so it cannot match the text of a well-formed side file.
    return python.exitCode() == 0 ? QString::fromUtf8(python.readAllStandardOutput()) : QStringLiteral("<failed>");
}

TEST(CsoundInstrumentComposition, ComposingAnswersNoneWhereTheNumberWouldNotFit)
{
    // The number is group * 100 + category * 10 + class, so 49 is category 4 with class 9. With
    // the 64-bit maximum 9223372036854775807, lastGroup is 92233720368547757 and its number ends
    // in 5749, which still fits.
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // The largest group that still fits with every category and class, then the first that does not.
    const std::int64_t lastGroup = (largest - 49) / 100;
    EXPECT_EQ(Composition::compose(lastGroup, Category::frequencyUnfitted, Class::reserved9), lastGroup * 100 + 49);
    // Here the product alone fits, ending in 5800, but adding 49 gives an end of 5849, beyond the
    // maximum's 5807. A check on the multiplication by itself would let this through.
    EXPECT_EQ(Composition::compose(largest / 100, Category::frequencyUnfitted, Class::reserved9), std::nullopt);
    // One group higher the product ends in 5900, so it overflows even with no category and no
    // class to add.
    EXPECT_EQ(Composition::compose(largest / 100 + 1, Category::none, Class::rest), std::nullopt);
    EXPECT_EQ(Composition::compose(largest, Category::none, Class::rest), std::nullopt);
    // The lowest 64-bit group is taken as group 0 and not refused: only the class digit 1 is left.
    EXPECT_EQ(Composition::compose(std::numeric_limits<std::int64_t>::min(), Category::none, Class::staticShape), 1);
}

TEST(CsoundInstrumentNames, FittingTrimsCompletesAndCuts)
{
    // Expected lists are built from the defaults with single entries changed, so the test shows
    // that places without a usable name keep their default.
    const CsoundInstrumentNames &d = CsoundInstrumentNames::defaults();
    QStringList twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(QStringLiteral("C%1").arg(i));
    QStringList one = d.classes;
    one[0] = QStringLiteral("Silence");
    QStringList blanks = d.classes;
    blanks[0] = QStringLiteral("Held");
    // "Crescendo + Tremolo" at index 1 has to read as "Static", and "Static + Tremolo" at index 4
    // as that place's default.
    QStringList retired = d.classes;
    retired[1] = QStringLiteral("Static");
    struct Case
    {
        const char *what;
        QStringList read;
        QStringList expected;
    };
    // Fitting keeps the length of the defaults. Twelve names lose C10 and C11, one name is
    // completed with nine defaults, "  Held\n" is trimmed to "Held", and a name of spaces or none
    // counts as not given.
    const Case cases[] = {
        {"nothing", {}, d.classes},
        {"one name", {QStringLiteral("Silence")}, one},
        {"twelve names", twelve, twelve.mid(0, 10)},
        {"blanks", {QStringLiteral("  Held\n"), QStringLiteral("   "), QString()}, blanks},
        {"retired names",
            {QString(), QStringLiteral("Crescendo + Tremolo"), QString(), QString(),
                QStringLiteral("Static + Tremolo")},
            retired},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsoundInstrumentNames::fitted(c.read, d.classes), c.expected) << c.what;

    // Reading fits; a wrong type fails the whole; encoding does not fit.
    EXPECT_EQ(CsoundInstrumentNames::fromJSON("{}"), d);
    // An empty list and a null both mean that nothing was given, and an unknown key is passed
    // over, so the result equals the defaults.
    EXPECT_EQ(CsoundInstrumentNames::fromJSON(R"({"classes": [], "categories": null, "other": 1})"), d);
    // Six categories are cut to five, by the same fitting that gives ten classes.
    EXPECT_EQ(CsoundInstrumentNames::fromJSON(R"({"categories": ["a","b","c","d","e","f"]})")->categories,
        (QStringList{"a", "b", "c", "d", "e"}));
    // One entry of the wrong type, a list at the top level or text that isn't JSON refuses the
    // whole read; no half-filled names come back.
    for (const char *bad : {R"({"classes": "x"})", R"({"classes": [1]})", "[]", "not json"})
        EXPECT_FALSE(CsoundInstrumentNames::fromJSON(bad)) << bad;
    // The retired name survives encoding as typed. Replacing it belongs to reading, so a value
    // holding it does not come back equal after a round trip.
    CsoundInstrumentNames typed = d;
    typed.classes[4] = QStringLiteral("Static + Tremolo");
    EXPECT_EQ(typed.toValue().value(u"classes").array().at(4).text(), u"Static + Tremolo");
}

TEST(CsoundSideFiles, PythonReadsTheNamesMatrixAndLookFilesAsWritten)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "python3 is not installed";
    TesselTest::TemporaryFolder folder;
    const QString names = folder.filePath(QStringLiteral("names.tesselklvnames"));
    CsoundInstrumentNames renamed = CsoundInstrumentNames::defaults();
    // The name mixes what a JSON writer may get wrong: accented letters, quotes, a tab and a
    // slash. The tab sits inside the name because reading trims the ends, which would break the
    // round trip below.
    renamed.categories[2] = QStringLiteral("Fréquence \"fittée\"\t/");
    ASSERT_TRUE(renamed.write(names));
    const QByteArray written = readAll(names);
    EXPECT_TRUE(written.contains(R"("Rest \/ Mute")"));
    // The keys are written in sorted order, whatever order the names were built in.
    EXPECT_TRUE(written.indexOf("\"categories\"") < written.indexOf("\"classes\""));
    // The script adds no newline at its end, so equality also means that the file has none.
    EXPECT_EQ(QString::fromUtf8(written), pythonDump(names));
    EXPECT_EQ(CsoundInstrumentNames::fromJSON(written), renamed);

    const QString matrix = folder.filePath(QStringLiteral("p-fields.tesselpfields"));
    // One row is addressed by number and one by name, and the second has an empty field map, so
    // both forms of the instrument and an empty list go through the file.
    const QList<CsoundInstrumentMapping> rows{
        {QStringLiteral("A0C1B7E2-0000-4000-8000-000000000001"), CsoundInstrumentID::number(101),
            {QStringLiteral("freq"), QStringLiteral("amp")}},
        {CsoundInstrumentMapping::newID(), CsoundInstrumentID::name(QStringLiteral("bass")), {}}};
    ASSERT_TRUE(CsoundMatrixFile::write(rows, matrix));
    EXPECT_EQ(QString::fromUtf8(readAll(matrix)), pythonDump(matrix));
    EXPECT_EQ(CsoundMatrixFile::mappings(readAll(matrix)), rows);

    const QString lookPath = folder.filePath(QStringLiteral("look.tesselklvlook"));
    KLVLook look;
    // The tables cover the four kinds of value: a list of numbers, a flag, a text with a slash
    // and, in the categories, a single number. Python keeps 1 and 1.0 apart when it dumps again,
    // so this comparison accepts either spelling of a whole number.
    look.setTable(KLVLook::List::classes, 2,
        {{QStringLiteral("colour"), KLVLookValue::numbers({0.25, 0.5, 1})},
            {QStringLiteral("modulation"), KLVLookValue::flag(true)},
            {QStringLiteral("label"), KLVLookValue::text(QStringLiteral("a/b"))}});
    look.setTable(KLVLook::List::categories, 4, {{QStringLiteral("width"), KLVLookValue::number(2.5)}});
    ASSERT_TRUE(look.write(lookPath));
    EXPECT_EQ(QString::fromUtf8(readAll(lookPath)), pythonDump(lookPath));
    EXPECT_EQ(KLVLook::fromJSON(readAll(lookPath)), look);
}

TEST(CsoundMatrixFile, ReadsNumbersNamesAndFailsTheWholeFile)
{
    struct Case
    {
        // A case without an expected instrument means that the whole file is refused, not just the
        // row.
        const char *json;
        std::optional<CsoundInstrumentID> first;
    };
    // Text and number follow different rules. "12" in quotes becomes the number 12 and " bass " is
    // trimmed to a name, but "-3" and "2.5" in quotes are refused, although a bare -3 is accepted.
    // A row needs both its number and its field map, and a field map may hold text only.
    const Case cases[] = {
        {R"({"instruments": [{"number": 12, "fieldMap": []}]})", CsoundInstrumentID::number(12)},
        {R"({"instruments": [{"number": "12", "fieldMap": []}]})", CsoundInstrumentID::number(12)},
        {R"({"instruments": [{"number": " bass ", "fieldMap": []}]})", CsoundInstrumentID::name("bass")},
        {R"({"instruments": [{"number": -3, "fieldMap": []}]})", CsoundInstrumentID::number(-3)},
        {R"({"instruments": [{"number": "2.5", "fieldMap": []}]})", std::nullopt},
        {R"({"instruments": [{"number": "-3", "fieldMap": []}]})", std::nullopt},
        {R"({"instruments": [{"number": 2.5, "fieldMap": []}]})", std::nullopt},
        {R"({"instruments": [{"number": 2, "fieldMap": [1]}]})", std::nullopt},
        {R"({"instruments": [{"fieldMap": []}]})", std::nullopt},
        {R"({"instruments": [{"number": 2}]})", std::nullopt},
        {R"({"rows": []})", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto read = CsoundMatrixFile::mappings(QByteArray(c.json));
        // This has to stop the test on a mismatch, because the lines below dereference both
        // optionals.
        ASSERT_EQ(read.has_value(), c.first.has_value()) << c.json;
        if (read) {
            EXPECT_EQ(read->at(0).instrument, *c.first) << c.json;
        }
    }
    // The row has no id, so reading gives it a fresh one: an uppercase UUID with hyphens and
    // without braces.
    const auto fresh = CsoundMatrixFile::mappings(QByteArray(R"({"instruments": [{"number": 1, "fieldMap": []}]})"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(fresh->at(0).id)
                    .hasMatch())
        << fresh->at(0).id.toStdString();
    // An empty list is a valid file with no rows, unlike a missing "instruments" key, which fails.
    EXPECT_EQ(CsoundMatrixFile::mappings(QByteArray(R"({"instruments": []})")), QList<CsoundInstrumentMapping>());
}

TEST(CsoundSideFileJSON, KeepsIntegersApartAndRefusesWhatJSONCannotHold)
{
    const auto value = CsoundSideFileJSON::read(R"({"a": 1, "b": 1.0, "c": [true, null, "x\/y"]})");
    ASSERT_TRUE(value);
    // 1 and 1.0 have the same value but keep different types after reading, since the text decides
    // and not the size of the fraction.
    EXPECT_TRUE(value->value(u"a").isInteger());
    EXPECT_TRUE(value->value(u"b").isReal());
    EXPECT_EQ(value->value(u"c").array().at(2).text(), u"x/y");
    // The string is 65 opening brackets and 65 closing ones, one level deeper than the limit of 64
    // that the message has to mention.
    QByteArray deep;
    for (int i = 0; i < 65; ++i)
        deep.append('[');
    for (int i = 0; i < 65; ++i)
        deep.append(']');
    QString error;
    EXPECT_FALSE(CsoundSideFileJSON::read(deep, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("64"))) << error.toStdString();
    // Taking 128 of the 130 characters from the second one drops a bracket at each end, which
    // leaves exactly 64 levels, still accepted.
    EXPECT_TRUE(CsoundSideFileJSON::read(deep.mid(1, 128)));
    // JSON has no spelling for NaN or infinity, so writing answers nothing instead of producing
    // text that other readers would refuse.
    EXPECT_FALSE(CsoundSideFileJSON::write(TCValue(TCArray{TCValue(std::nan(""))})));
    EXPECT_FALSE(CsoundSideFileJSON::write(TCValue(std::numeric_limits<double>::infinity())));
}

TEST(KLVLook, DecodesEachKindAndFailsAsAWhole)
{
    EXPECT_EQ(KLVLook::fromJSON("{}"), KLVLook::unchanged());
    // Short or absent lists are filled up with empty tables to ten classes and five categories, so
    // an index is valid whatever the file held.
    const auto three = KLVLook::fromJSON(R"({"classes": [{}, {"a": true}, {"b": 1}], "other": 5})");
    ASSERT_TRUE(three);
    EXPECT_EQ(three->classes().size(), 10);
    EXPECT_EQ(three->categories().size(), 5);
    EXPECT_EQ(three->classes()[1].value(QStringLiteral("a")), KLVLookValue::flag(true));
    EXPECT_EQ(three->classes()[2].value(QStringLiteral("b")), KLVLookValue::number(1));
    // The kind takes part in equality. Without that, the flag checks in this test would also pass
    // for a flag decoded as the number 1.
    EXPECT_NE(KLVLookValue::flag(true), KLVLookValue::number(1));
    // Builds twelve tables {"i":0} to {"i":11}, with a comma before each but the first. Reading
    // keeps the first ten, so the last one left holds 9.
    QByteArray twelve = "{\"classes\": [";
    for (int i = 0; i < 12; ++i)
        twelve += (i ? ",{\"i\":" : "{\"i\":") + QByteArray::number(i) + "}";
    twelve += "]}";
    const auto cut = KLVLook::fromJSON(twelve);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->classes().size(), 10);
    EXPECT_EQ(cut->classes()[9].value(QStringLiteral("i")), KLVLookValue::number(9));

    struct Case
    {
        const char *setting;
        std::optional<KLVLookValue> read;
    };
    // The JSON type alone decides the kind: "1" in quotes stays text and an empty list counts as a
    // list of numbers. Null, a nested object or a list that mixes kinds has no matching kind and
    // fails the whole look.
    const Case cases[] = {
        {"true", KLVLookValue::flag(true)},
        {"1", KLVLookValue::number(1)},
        {"0.5", KLVLookValue::number(0.5)},
        {R"("1")", KLVLookValue::text(QStringLiteral("1"))},
        {"[]", KLVLookValue::numbers({})},
        {"[1, 2.5]", KLVLookValue::numbers({1, 2.5})},
        {"null", std::nullopt},
        {"{}", std::nullopt},
        {R"([1, "x"])", std::nullopt},
    };
    for (const Case &c : cases) {
        // The setting is spliced in as raw JSON, which is why the text case carries its own
        // quotes.
        const auto look = KLVLook::fromJSON(QByteArray(R"({"categories": [{"k": )") + c.setting + "}]}");
        ASSERT_EQ(look.has_value(), c.read.has_value()) << c.setting;
        if (look) {
            EXPECT_EQ(look->categories()[0].value(QStringLiteral("k")), *c.read) << c.setting;
        }
    }
    for (const char *bad : {"[]", R"({"classes": {}})", R"({"classes": [1]})", "nope"})
        EXPECT_FALSE(KLVLook::fromJSON(bad)) << bad;

    // A look with a non-finite number cannot be written, and the old file stays.
    TesselTest::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("look.tesselklvlook"));
    ASSERT_TRUE(KLVLook::unchanged().write(path));
    const QByteArray before = readAll(path);
    EXPECT_TRUE(before.indexOf("\"categories\"") < before.indexOf("\"classes\""));
    EXPECT_EQ(KLVLook::fromJSON(before), KLVLook::unchanged());
    KLVLook broken;
    // The look itself takes the infinite number; the refusal comes when it is written.
    broken.setTable(KLVLook::List::classes, 0, {{QStringLiteral("w"), KLVLookValue::number(INFINITY)}});
    TesselError error;
    EXPECT_FALSE(broken.write(path, &error));
    EXPECT_FALSE(error.message().isEmpty());
    // Comparing the bytes shows that the failed write neither emptied nor replaced the file.
    EXPECT_EQ(readAll(path), before);
}

TEST(KLVLook, ConfigurationAndThePluginsOwnLook)
{
    const TCDictionary &changes = KLVLook::unchanged().configurationChanges();
    // The dictionary lists the classes first, unlike the file, where sorting puts the categories
    // first.
    EXPECT_EQ(changes.keys(), (QStringList{"classes", "categories"}));
    ASSERT_EQ(changes.value(u"classes").array().size(), 10);
    ASSERT_EQ(changes.value(u"categories").array().size(), 5);
    // Named before the loop, because a temporary inside a range expression may be gone before the
    // body runs.
    const TCValue classes = changes.value(u"classes");
    // An untouched table goes out as an empty dictionary and not as a gap, so the position in the
    // list still identifies the class.
    for (const TCValue &table : classes.array())
        EXPECT_EQ(table, TCValue(TCDictionary{}));
    KLVLook look;
    look.setTable(KLVLook::List::classes, 3,
        {{QStringLiteral("f"), KLVLookValue::flag(false)}, {QStringLiteral("n"), KLVLookValue::number(1)},
            {QStringLiteral("c"), KLVLookValue::numbers({0.5})}});
    const TCValue table = look.configurationChanges().value(u"classes").array().at(3);
    // The flag must stay a boolean and the number must go out as a real, even where its value is
    // whole.
    EXPECT_TRUE(table.value(u"f").isBoolean());
    EXPECT_TRUE(table.value(u"n").isReal());
    EXPECT_EQ(table.value(u"c"), TCValue(TCArray{TCValue(0.5)}));
    // Copies share the one built dictionary.
    const KLVLook copy = look;
    // The addresses are compared, since equal contents would not show that the dictionary was
    // built once.
    EXPECT_EQ(&copy.configurationChanges(), &look.configurationChanges());

    const KLVLookDefaults none;
    EXPECT_TRUE(none.classes().isEmpty());
    EXPECT_TRUE(none.entry(KLVLook::List::classes, 0).isEmpty());
    // A plug-in's own dictionary is read leniently, unlike a look file. The mixed list and the
    // date are left out while the rest of their table stays, the 3 in place of a table becomes an
    // empty table so that the next one keeps index 2, and text in place of the categories gives an
    // empty list.
    const KLVLookDefaults defaults(TCDictionary{
        {TCKey("classes"),
            TCValue(
                TCArray{TCValue(TCDictionary{{TCKey("on"), TCValue(true)}, {TCKey("w"), TCValue(2LL)},
                            {TCKey("s"), TCValue("band")}, {TCKey("rgb"), TCValue(TCArray{TCValue(1LL), TCValue(0.5)})},
                            {TCKey("mixed"), TCValue(TCArray{TCValue(1LL), TCValue("x")})},
                            {TCKey("date"), TCValue(TCDate{0})}}),
                    TCValue(3LL), TCValue(TCDictionary{{TCKey("k"), TCValue("v")}})})},
        {TCKey("categories"), TCValue("not a list")}});
    ASSERT_EQ(defaults.classes().size(), 3);
    EXPECT_EQ(defaults.classes()[0],
        (KLVLookTable{{QStringLiteral("on"), KLVLookValue::flag(true)}, {QStringLiteral("w"), KLVLookValue::number(2)},
            {QStringLiteral("s"), KLVLookValue::text(QStringLiteral("band"))},
            {QStringLiteral("rgb"), KLVLookValue::numbers({1, 0.5})}}));
    EXPECT_TRUE(defaults.classes()[1].isEmpty());
    EXPECT_EQ(defaults.entry(KLVLook::List::classes, 2).value(QStringLiteral("k")), KLVLookValue::text("v"));
    // An index just past the end or below zero answers an empty table, so callers need no range
    // check of their own.
    EXPECT_TRUE(defaults.entry(KLVLook::List::classes, 3).isEmpty());
    EXPECT_TRUE(defaults.entry(KLVLook::List::classes, -1).isEmpty());
    EXPECT_TRUE(defaults.categories().isEmpty());
}

TEST(CsoundFileReference, RelativePathsAndBothMoves)
{
    struct Case
    {
        const char *target;
        const char *folder;
        const char *relative;
    };
    // Shared leading folders are dropped and each remaining folder of the base becomes "..". From
    // /Users/a/Songs to /Volumes/X nothing is shared, so there are three. Names are compared with
    // case: A and a differ, so only /Users is shared and two steps up are needed.
    const Case cases[] = {
        {"/Users/a/Songs/p.orc", "/Users/a/Songs", "p.orc"},
        {"/Users/a/Patches/p.orc", "/Users/a/Songs", "../Patches/p.orc"},
        {"/Volumes/X/p.orc", "/Users/a/Songs", "../../../Volumes/X/p.orc"},
        {"/Users/A/Songs/p.orc", "/Users/a/Songs", "../../A/Songs/p.orc"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsoundFileReference::relativePathFrom(QString::fromLatin1(c.target), QString::fromLatin1(c.folder)),
            QString::fromLatin1(c.relative))
            << c.target;

    TesselTest::TemporaryFolder root;
    const QString x = root.filePath(QStringLiteral("x"));
    QDir().mkpath(x);
    // Opening for writing creates an empty file, which resolving can then find on disk; the
    // temporary closes it at the end of the statement.
    QFile(x + QStringLiteral("/p.orc")).open(QIODevice::WriteOnly);
    // The "/./" must be cleaned away before the paths are stored, or neither stored path would
    // match below.
    const CsoundFileReference reference(x + QStringLiteral("/./p.orc"), x + QStringLiteral("/doc.tessel"));
    EXPECT_EQ(reference.relativePath, QStringLiteral("p.orc"));
    EXPECT_EQ(reference.absolutePath, x + QStringLiteral("/p.orc"));
    // Without a document there is no folder to be relative to, so only the absolute path is kept.
    EXPECT_FALSE(CsoundFileReference(x + QStringLiteral("/p.orc"), std::nullopt).relativePath);

    // The document alone moves: nothing at the relative place, so the absolute path.
    const QString y = root.filePath(QStringLiteral("y"));
    QDir().mkpath(y);
    EXPECT_EQ(reference.resolve(y + QStringLiteral("/doc.tessel")), x + QStringLiteral("/p.orc"));
    // Both move: the relative place wins.
    ASSERT_TRUE(QDir().rename(x, root.filePath(QStringLiteral("z"))));
    EXPECT_EQ(
        reference.resolve(root.filePath(QStringLiteral("z/doc.tessel"))), root.filePath(QStringLiteral("z/p.orc")));
    // Without a document the absolute path is the answer, even though the rename above has left
    // nothing there.
    EXPECT_EQ(reference.resolve(std::nullopt), x + QStringLiteral("/p.orc"));

    // The absolute path is the required key: alone it makes a reference without a relative path,
    // while a relative path alone is refused.
    EXPECT_EQ(
        CsoundFileReference::fromValue(TCValue(TCDictionary{{TCKey("absolutePath"), TCValue("/a")}}))->relativePath,
        std::nullopt);
    EXPECT_FALSE(CsoundFileReference::fromValue(TCValue(TCDictionary{{TCKey("relativePath"), TCValue("a")}})));
}

} // namespace
