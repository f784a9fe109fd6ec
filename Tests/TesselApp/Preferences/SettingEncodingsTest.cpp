// The stored forms: hex colours, shortcut JSON, shortcut lookup, the routing memory, enumerations.
#include "PreferencesTestFixture.h"

namespace {

using namespace PreferencesTesting;

// Checks the conversions between typed settings and their stored forms, and what malformed input
// gives. Colours, shortcut lists and enumerations are tested as plain functions without a store,
// while the Encodings tests call create() first so that the static routing functions find the
// redirected standard store. Refusal appears as an empty optional, so tables of good and bad forms
// can be compared directly. The routing test also puts raw values under this key, bypassing
// rememberRouting, to see how damaged data is read.
const QString routingKey = QStringLiteral("pref.outputRoutingByChannels");

TEST(TesselColour, HexTextGivesTheColourOrNothing)
{
    struct Case
    {
        const char *text;
        std::optional<TesselColour> expected;
    };
    // Surrounding white space and one leading # are dropped; then exactly six or eight characters
    // must remain. Six give an opaque colour, and eight take the last pair as opacity, so C0392B80
    // has opacity 0x80 / 255, about 0.502. A leading sign is read as part of the number: +40E0D is
    // 0x040E0D, hence red 0x04, green 0x0e and blue 0x0d. -00000 is still zero and gives black,
    // whereas -00001 is negative and is refused.
    const std::vector<Case> cases{
        {"f0ead6", TesselColour{0xf0 / 255.0, 0xea / 255.0, 0xd6 / 255.0, 1}},
        {"#40E0D0", TesselColour{0x40 / 255.0, 0xe0 / 255.0, 0xd0 / 255.0, 1}},
        {" \n#C0392B80\t", TesselColour{0xc0 / 255.0, 0x39 / 255.0, 0x2b / 255.0, 0x80 / 255.0}},
        {"777773", TesselColour{0x77 / 255.0, 0x77 / 255.0, 0x73 / 255.0, 1}},
        {"fff", std::nullopt},
        {"#12345", std::nullopt},
        {"1234567", std::nullopt},
        {"##40E0D0", std::nullopt},
        {"40E0DG", std::nullopt},
        // The sign counts among the six characters, as in every hex colour reader.
        {"+40E0D", TesselColour{0x04 / 255.0, 0x0e / 255.0, 0x0d / 255.0, 1}},
        {"+FFFFF", TesselColour{0x0f / 255.0, 1, 1, 1}},
        {"-00000", TesselColour{0, 0, 0, 1}},
        {"-00001", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TesselColour::fromHex(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(FunctionShortcut, TheListIsCompactJsonWithUpperCaseIds)
{
    const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    const QByteArray json = FunctionShortcut::encodeList({{id, QStringLiteral("<"), QStringLiteral("Cresc")}});
    // The bytes are compared exactly: no spaces, members in alphabetical order, and the id in
    // upper case although it was parsed from lower case.
    EXPECT_EQ(json, QByteArray(R"([{"function":"Cresc","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","key":"<"}])"));
    const auto decoded = FunctionShortcut::decodeList(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (QList<FunctionShortcut>{{id, QStringLiteral("<"), QStringLiteral("Cresc")}}));
    // An empty list is a valid value, distinct from the empty optional that marks unreadable data.
    EXPECT_EQ(FunctionShortcut::decodeList("[]"), QList<FunctionShortcut>());
}

TEST(FunctionShortcut, OneBadElementRefusesTheWholeList)
{
    const char *good = R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","key":"s","function":"Shuffle"})";
    struct Case
    {
        const char *element;
        bool accepted;
    };
    // Unknown extra members are tolerated and the id may use either case. A missing member, a key
    // that is not a string, or an id with braces or without hyphens is refused, although QUuid's
    // own parser accepts braces.
    const std::vector<Case> cases{
        {good, true},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","key":"s","function":"Shuffle","extra":1})", true},
        {R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","key":"s"})", false},
        {R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","key":1,"function":"Shuffle"})", false},
        {R"({"id":"{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}","key":"s","function":"Shuffle"})", false},
        {R"({"id":"e621e1f8c36c495a93fc0c247a3e6e5f","key":"s","function":"Shuffle"})", false},
        {R"({"id":"not-a-uuid","key":"s","function":"Shuffle"})", false},
        {R"(["s","Shuffle"])", false},
    };
    for (const Case &c : cases) {
        // The tested element follows a good one, so a decoder that kept the readable part would
        // return a value here and fail the test.
        const QByteArray list = QByteArray("[") + good + "," + c.element + "]";
        EXPECT_EQ(FunctionShortcut::decodeList(list).has_value(), c.accepted) << c.element;
    }
    // A bare object is no list, and an array that is never closed is no JSON; both are refused
    // even though the element itself is good.
    EXPECT_FALSE(FunctionShortcut::decodeList(good));
    EXPECT_FALSE(FunctionShortcut::decodeList("[" + QByteArray(good)));
}

class Encodings : public PreferencesTest
{ };

TEST_F(Encodings, TheFirstShortcutOnAKeyWinsAndCaseMatters)
{
    TesselPreferences &p = create();
    p.setFunctionShortcuts({{QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("Legato")},
        {QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("Shuffle")},
        {QUuid::createUuid(), QStringLiteral("<"), QStringLiteral("Cresc")}});
    // Two entries share this key, and the earlier one in list order is returned.
    EXPECT_EQ(p.functionForKey(QStringLiteral("s")), QStringLiteral("Legato"));
    EXPECT_EQ(p.functionForKey(QStringLiteral("<")), QStringLiteral("Cresc"));
    EXPECT_EQ(p.functionForKey(QStringLiteral("S")), std::nullopt);
    EXPECT_EQ(p.functionForKey(QStringLiteral("x")), std::nullopt);
}

TEST_F(Encodings, RoutingsAreRememberedPerChannelCount)
{
    create();
    using Routing = QList<qint64>;
    TesselPreferences::rememberRouting({3, 4});
    TesselPreferences::rememberRouting({1, 2, 5, 6});
    // The length of the remembered list is its slot: {3, 4} is found under 2 and {1, 2, 5, 6}
    // under 4. A later list of the same length replaces just its own slot.
    EXPECT_EQ(TesselPreferences::rememberedRouting(2), Routing({3, 4}));
    EXPECT_EQ(TesselPreferences::rememberedRouting(4), Routing({1, 2, 5, 6}));
    TesselPreferences::rememberRouting({7, 8});
    EXPECT_EQ(TesselPreferences::rememberedRouting(2), Routing({7, 8}));
    EXPECT_EQ(TesselPreferences::rememberedRouting(4), Routing({1, 2, 5, 6}));
    EXPECT_EQ(TesselPreferences::rememberedRouting(3), std::nullopt);
    EXPECT_EQ(store().value(routingKey),
        TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(7), TCValue(8)})},
            {TCKey("4"), TCValue(TCArray{TCValue(1), TCValue(2), TCValue(5), TCValue(6)})}}));

    // An empty routing must leave the store as it was, with no entry for zero channels.
    const TCValue before = store().value(routingKey);
    TesselPreferences::rememberRouting({});
    EXPECT_EQ(store().value(routingKey), before);

    struct Case
    {
        TCValue stored;
        qint64 channels;
        std::optional<Routing> expected;
    };
    // An entry counts only if its length equals the channel count and its members are whole
    // numbers from 1 up. 2.0 passes as 2, while 0 and 2.5 do not. One malformed entry voids the
    // whole dictionary: the good list under 2 is refused because 4 holds a string.
    const std::vector<Case> cases{
        {TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(0), TCValue(2)})}}), 2, std::nullopt},
        {TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(1), TCValue(2), TCValue(3)})}}), 2, std::nullopt},
        {TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(1000), TCValue(2.0)})}}), 2, Routing({1000, 2})},
        {TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(1), TCValue(2.5)})}}), 2, std::nullopt},
        {TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(1), TCValue(2)})}, {TCKey("4"), TCValue("x")}}), 2,
            std::nullopt},
        {TCValue(TCArray{TCValue(1), TCValue(2)}), 2, std::nullopt},
    };
    for (const Case &c : cases) {
        store().setValue(routingKey, c.stored);
        EXPECT_EQ(TesselPreferences::rememberedRouting(c.channels), c.expected)
            << c.stored.debugDescription().toStdString();
    }

    // A damaged memory is replaced as a whole.
    store().setValue(routingKey,
        TCValue(TCDictionary{{TCKey("2"), TCValue(TCArray{TCValue(1), TCValue(2)})}, {TCKey("4"), TCValue("x")}}));
    // The well-formed entry under 2 goes as well, leaving just the new one under 3.
    TesselPreferences::rememberRouting({5, 6, 7});
    EXPECT_EQ(store().value(routingKey),
        TCValue(TCDictionary{{TCKey("3"), TCValue(TCArray{TCValue(5), TCValue(6), TCValue(7)})}}));
}

TEST(StoredEnumerations, RawStringsAreTheCaseNamesMatchedExactly)
{
    QStringList panels;
    for (AuxiliaryPanelKind kind : allAuxiliaryPanelKinds) {
        panels.append(rawString(kind));
        // The round trip alone would pass with any consistent spelling, so the literal list below
        // pins both the stored names and their order.
        EXPECT_EQ(auxiliaryPanelKindFromRawString(rawString(kind)), kind);
    }
    EXPECT_EQ(panels, (QStringList{"none", "meters", "videoPreview", "logs"}));
    EXPECT_EQ(auxiliaryPanelKindFromRawString(u"Meters"), std::nullopt);
    EXPECT_EQ(auxiliaryPanelKindFromRawString(u"videopreview"), std::nullopt);

    QStringList updates;
    for (UpdateCheckSetting setting : allUpdateCheckSettings) {
        updates.append(rawString(setting));
        EXPECT_EQ(updateCheckSettingFromRawString(rawString(setting)), setting);
    }
    EXPECT_EQ(updates, (QStringList{"notAsked", "on", "off"}));
    EXPECT_EQ(updateCheckSettingFromRawString(u"On"), std::nullopt);

    QStringList behaviors;
    for (auto behavior : TesselPreferences::allPlaybackCursorBehaviors())
        behaviors.append(TesselPreferences::rawString(behavior));
    EXPECT_EQ(behaviors, (QStringList{"stayAtStopPosition", "returnToStart"}));
    EXPECT_EQ(TesselPreferences::playbackCursorBehaviorFromRawString(u"returntostart"), std::nullopt);
    // These texts are also the values stored under pref.panLaw, so rewording one changes the
    // stored form.
    EXPECT_EQ(TesselPreferences::panLawChoices(), (QStringList{"-3 dB (equal power)", "-6 dB (linear)"}));
}

} // namespace
