/*
 * Checks how the inspector turns values into text and text into numbers, and which keys can be
 * linked, offer choices or have a document default. The number and text functions are static and
 * are tested with tables of inputs and expected results, without a document. The key rules also
 * need a document's settings, so they run on the pool fixture. Number reading comes first because
 * the later rules build on it: a text such as "440" counts as a linkable number, while "loud" does
 * not.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>
#include <TesselTestSupport.h>

#include <QtCore/QLocale>

#include <cmath>
#include <limits>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

TEST(InspectorNumberReadingTest, OnlyWholeFiniteTextReads)
{
    // Two readings are checked per text: the number coerceNumber returns, if any, and whether
    // isNumericValue accepts the text. They are separate columns because they disagree on some
    // inputs.
    struct Case
    {
        QString text;
        std::optional<double> coerced;
        bool numeric;
    };
    // A NUL character ends a C string, so a reader working on one would take "5" followed by NUL
    // for 5. The last cases make sure that the whole text is looked at.
    const QString nul(QChar(u'\0'));
    // Spaces and tabs around a number are accepted as numeric but not coerced, while a trailing
    // newline fails both. Hexadecimal reads as a number, 0x10 being 16. Infinity and NaN are
    // refused as words, and so is 1e999, which is too large for a double.
    const Case cases[] = {
        {QStringLiteral("440"), 440, true},
        {QStringLiteral("+5"), 5, true},
        {QStringLiteral("0x10"), 16, true},
        {QStringLiteral(" 5"), std::nullopt, true},
        {QStringLiteral("5 "), std::nullopt, true},
        {QStringLiteral("\t5"), std::nullopt, true},
        {QStringLiteral("5\n"), std::nullopt, false},
        {QStringLiteral("1,5"), std::nullopt, false},
        {QStringLiteral("1e3"), 1000, true},
        {QStringLiteral("nan"), std::nullopt, false},
        {QStringLiteral("inf"), std::nullopt, false},
        {QStringLiteral("-Infinity"), std::nullopt, false},
        {QStringLiteral("1e999"), std::nullopt, false},
        {nul, std::nullopt, false},
        {QStringLiteral("5") + nul, std::nullopt, false},
        {QString(), std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Adds the text to any failure message, as the loop otherwise gives no hint which case
        // failed.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(InspectorKeyTables::coerceNumber(TCValue(c.text)), c.coerced);
        EXPECT_EQ(DocumentInspector::isNumericValue(TCValue(c.text)), c.numeric);
    }
    EXPECT_EQ(InspectorKeyTables::coerceNumber(TCValue(qint64(3))), std::optional<double>(3));
    EXPECT_FALSE(InspectorKeyTables::coerceNumber(TCValue()));
    // An array is not a number, even when its single element is one.
    EXPECT_FALSE(InspectorKeyTables::coerceNumber(TCValue(TCArray{TCValue(1)})));
    EXPECT_FALSE(DocumentInspector::isNumericValue(TCValue()));
}

TEST(InspectorValueTextTest, RowTextFollowsTheDecimalPlaces)
{
    struct Case
    {
        TCValue value;
        qint64 places;
        const char *text;
    };
    // Whole numbers have no decimals whatever the setting. Others get exactly the given number of
    // places, so 2.5 with 3 reads 2.500, but zero places means the shortest text and leaves 2.5.
    // From 1e15 on, zero places gives exponent form, while three places writes all digits.
    // Elements of an array ignore the setting: 2.5 stays 2.5 with three places.
    const Case cases[] = {
        {TCValue(qint64(3)), 3, "3"},
        {TCValue(3.0), 0, "3"},
        {TCValue(2.5), 3, "2.500"},
        {TCValue(2.5), 0, "2.5"},
        {TCValue(-2.5), 1, "-2.5"},
        {TCValue(123456789012345.0), 0, "123456789012345"},
        {TCValue(1e15), 0, "1e+15"},
        {TCValue(1e15), 3, "1000000000000000"},
        {TCValue(QStringLiteral("440")), 3, "440"},
        {TCValue(TCArray{TCValue(1), TCValue(QStringLiteral("a")), TCValue(2.5)}), 3, "1, a, 2.5"},
        {TCValue(), 3, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentInspector::inspectorValueDisplayString(c.value, c.places), QString::fromUtf8(c.text))
            << c.text;
}

TEST(InspectorValueTextTest, ChannelTextAndReadout)
{
    // At most the needed decimals are shown. Zeros are cut only behind the decimal point, so 10
    // does not become 1.
    EXPECT_EQ(DocumentInspector::trimmedChannelText(2.5), QStringLiteral("2.5"));
    EXPECT_EQ(DocumentInspector::trimmedChannelText(3), QStringLiteral("3"));
    EXPECT_EQ(DocumentInspector::trimmedChannelText(1.25), QStringLiteral("1.25"));
    EXPECT_EQ(DocumentInspector::trimmedChannelText(10), QStringLiteral("10"));

    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    event->setValueForKey(TCValue(9.5), TCKey("pan"));
    // With eight channels in a ring, 9.5 goes once around: 9.5 - 8 = 1.5. Without the ring it
    // stops at the last channel, 8, and with a single channel the answer is 1.
    EXPECT_EQ(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(8, true)), QStringLiteral("1.5"));
    EXPECT_EQ(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(8, false)), QStringLiteral("8"));
    EXPECT_EQ(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(1, true)), QStringLiteral("1"));
    event->setValueForKey(TCValue(0.2), TCKey("pan"));
    // A position of 0.2 lies below the first channel and reads as 1; it does not wrap round to the
    // upper end.
    EXPECT_EQ(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(2, true)), QStringLiteral("1"));
    // 8.999 rounds to 9.00, which the ring maps to channel 1.
    event->setValueForKey(TCValue(8.999), TCKey("pan"));
    // Rounding has to come before wrapping. The other way round, 8.999 would pass as lying below 9
    // and then be printed as 9, a channel that a setup of eight does not have.
    EXPECT_EQ(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(8, true)), QStringLiteral("1"));
    // A pan that is text or not a number gives no readout at all, rather than a made-up channel.
    event->setValueForKey(TCValue(QStringLiteral("left")), TCKey("pan"));
    EXPECT_FALSE(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(8, true)));
    event->dictionary().insert(TCKey("pan"), TCValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(DocumentInspector::inspectorChannelReadout(*event, OutputSetup(8, true)));
}

// Adds nothing to the pool fixture, which supplies the document; the name merely groups the test.
class InspectorKeyRulesTest : public PoolTest
{ };

TEST_F(InspectorKeyRulesTest, LinkabilityChoicesDefaultsAndOrder)
{
    const TesselObjectPtr event = makeObject(QStringLiteral("E"));
    // What counts is whether the value reads as a number, not how it is stored: the text "440" is
    // linkable and "loud" is not. A key the object lacks is refused too.
    event->setValueForKey(TCValue(QStringLiteral("440")), TCKey("frequency"));
    event->setValueForKey(TCValue(QStringLiteral("loud")), TCKey("label"));
    event->setValueForKey(TCValue(1.0), TCKey("mixLink"));
    EXPECT_TRUE(DocumentInspector::isLinkableInspectorKey(QStringLiteral("frequency"), *event));
    EXPECT_FALSE(DocumentInspector::isLinkableInspectorKey(QStringLiteral("label"), *event));
    EXPECT_FALSE(DocumentInspector::isLinkableInspectorKey(QStringLiteral("absent"), *event));
    // These keys are refused by name. The value of mixLink is a number, so it would pass if the
    // value alone decided.
    for (const char *key : {"start", "duration", "compatible", "type", "mixLink"})
        EXPECT_FALSE(DocumentInspector::isLinkableInspectorKey(QString::fromLatin1(key), *event)) << key;
    // The kind of object matters as well: a numeric volume on an envelope cannot be linked.
    const TesselObjectPtr envelope = make<Envelope>(QStringLiteral("ENV"));
    envelope->setValueForKey(TCValue(1.0), TCKey("volume"));
    EXPECT_FALSE(DocumentInspector::isLinkableInspectorKey(QStringLiteral("volume"), *envelope));

    // Both registrations use the same key. The envelope gets the choices registered for its type
    // and the event gets the others, so the two lists are not merged. The registry is reached
    // through static calls and not through the document, hence key names that belong to this test
    // alone.
    TesselInspectorChoiceRegistry::registerChoices({"a", "b"}, QStringLiteral("testShape"), QString());
    TesselInspectorChoiceRegistry::registerChoices({"c"}, QStringLiteral("testShape"), QStringLiteral("Envelope"));
    EXPECT_EQ(DocumentInspector::inspectorChoices(QStringLiteral("testShape"), *event), (QStringList{"a", "b"}));
    EXPECT_EQ(DocumentInspector::inspectorChoices(QStringLiteral("testShape"), *envelope), (QStringList{"c"}));
    EXPECT_FALSE(DocumentInspector::inspectorChoices(QStringLiteral("testOther"), *event));

    // The port text must come from the document's current settings, so a value set just before is
    // expected back. A key without a document default, such as volume, gives an empty text.
    doc.settings().defaultOSCPort = 9123;
    EXPECT_EQ(doc.inspector().documentDefaultText(QStringLiteral("oscPort")), QStringLiteral("9123"));
    EXPECT_EQ(doc.inspector().documentDefaultText(QStringLiteral("oscAddress")), doc.settings().defaultOSCAddress);
    EXPECT_EQ(doc.inspector().documentDefaultText(QStringLiteral("volume")), QString());

    // This fixture does not pin a locale, so it is done here for the sorting check, whose result
    // depends on the language. Number parts are compared by value, which puts p2 before p10.
    TesselTest::PinnedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(
        DocumentInspector::alphabetical({"p10", "beta", "p2", "Alpha"}), (QStringList{"Alpha", "beta", "p2", "p10"}));
}

} // namespace
