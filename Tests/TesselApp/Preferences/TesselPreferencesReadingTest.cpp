// Reading at creation: values of the wrong kind, the read-time limits and the one-time migrations.
#include "PreferencesTestFixture.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>
#include <limits>

namespace {

using namespace PreferencesTesting;

// Creation sets this flag once the one-time shortcut additions have been considered. A test that
// needs its stored shortcut list left as it is must set the flag first.
const QString markerKey = QStringLiteral("pref.seededShuffleReverseLegatoShortcuts_v1");
const QString shortcutsKey = QStringLiteral("pref.functionShortcuts");

// Gives one "key function" text per shortcut, such as "s Legato". The id is left out because
// loading gives shortcuts fresh ids, so a comparison that included it would fail for equal lists.
QStringList describe(const QList<FunctionShortcut> &shortcuts)
{
    QStringList out;
    for (const FunctionShortcut &shortcut : shortcuts)
        out.append(shortcut.key + QLatin1Char(' ') + shortcut.function);
    return out;
}

class Reading : public PreferencesTest
{ };

// The fixture store comes from python's plistlib, binary, as another program would leave it.
TEST_F(Reading, ValuesOfTheWrongKindReadAsTheirFallbacks)
{
    // The store has to be filled before create(), since the preferences take their values from it
    // at creation.
    writeStoreWithPython(suitePath(), QStringLiteral(R"({
        'pref.defaultOSCPort': '1234',
        'pref.defaultDMXPort': 'abc',
        'pref.videoPreviewCacheFormat': 5,
        'pref.defaultVideoRenderFormat': 2.5,
        'pref.defaultShellKind': 5,
        'pref.defaultMIDIMessage': 5.5,
        'pref.defaultFontWeight': True,
        'pref.defaultFFTSize': 3.5,
        'pref.defaultVideoRenderWidth': 1280.0,
        'pref.showGuides': 2,
        'pref.stickyGuides': 1,
        'pref.defaultStripHeight': 'tall',
        'pref.customSelectionColour': [1.0, 0.5, 0.25],
        'pref.localRulerColour': [1.0, 'red', 0.0, 1.0],
        'pref.playbackCursorColour': [1, 0, 0, 1],
        'pref.defaultPoolAuxiliaryKind': 'Meters',
        'pref.defaultInspectorAuxiliaryKind': 'logs',
        'pref.playbackCursorBehavior': 'ReturnToStart',
        'pref.updateCheck': 'yes',
        'pref.midiDestinationID': 3000000000,
        'pref.audioBufferSize': 'big',
        'pref.outputDeviceUID': 12,
    })"));
    TesselPreferences &p = create();
    EXPECT_EQ(p.defaultOSCPort(), 9000) << "a numeric text is still text";
    EXPECT_EQ(p.defaultDMXPort(), 6454);
    EXPECT_EQ(p.videoPreviewCacheFormat(), u"raw");
    EXPECT_EQ(p.defaultVideoRenderFormat(), u"h264");
    // A number stored for a free text is turned into its text, so 5 reads as "5", 5.5 as "5.5" and
    // True as "1". The two format preferences above do not accept such a text and end at their
    // fallbacks.
    EXPECT_EQ(p.defaultShellKind(), u"5");
    EXPECT_EQ(p.defaultMIDIMessage(), u"5.5");
    EXPECT_EQ(p.defaultFontWeight(), u"1");
    // 3.5 is not a whole number and gives way to the fallback 2048, while 1280.0 on the next line
    // is whole and is taken as 1280.
    EXPECT_EQ(p.defaultFFTSize(), 2048);
    EXPECT_EQ(p.defaultVideoRenderWidth(), 1280);
    EXPECT_TRUE(p.showGuides()) << "2 is no Boolean";
    EXPECT_TRUE(p.stickyGuides());
    EXPECT_EQ(p.defaultStripHeight(), 264);
    // A colour needs four numbers. This one has three and the next has a text among its four, and
    // both are refused as a whole: no component is carried over into the result. Whole numbers are
    // fine as components, as the cursor colour shows.
    EXPECT_EQ(p.customSelectionColour(), TesselPreferences::tesselDefaultSelectionColour());
    EXPECT_EQ(p.localRulerColour(), TesselPreferences::tesselDefaultSelectionColour());
    EXPECT_EQ(p.playbackCursorColour(), (TesselColour{1, 0, 0, 1}));
    // "Meters" is not recognised in this spelling and gives none, whereas "logs" matches.
    EXPECT_EQ(p.defaultPoolAuxiliaryKind(), AuxiliaryPanelKind::none);
    EXPECT_EQ(p.defaultInspectorAuxiliaryKind(), AuxiliaryPanelKind::logs);
    EXPECT_EQ(p.playbackCursorBehavior(), TesselPreferences::PlaybackCursorBehavior::returnToStart);
    EXPECT_EQ(p.updateCheck(), UpdateCheckSetting::notAsked);
    // A 32-bit port hash above 2^31 keeps its bits.
    EXPECT_EQ(p.midiDestinationID(), std::optional<qint32>(static_cast<qint32>(3000000000u)));
    // An optional has no fallback to offer, so an unusable text leaves it empty. The device UID
    // below is an optional text, and there the number 12 is still usable as "12".
    EXPECT_EQ(p.audioBufferSize(), std::nullopt);
    EXPECT_EQ(p.outputDeviceUID(), std::optional<QString>(QStringLiteral("12")));
}

// Each row stores one raw value, creates the preferences anew and compares a single property. The
// end of the test shows the other half of the rule: assignment writes the value without limiting
// it.
TEST_F(Reading, LimitsApplyWhenReadAndNotWhenAssigned)
{
    // The level passes through single precision when read, so a stored -30.1 comes back as about
    // -30.1000004. The expected value is built the same way, because a plain -30.1 would not
    // compare equal.
    const float nearest = -30.1f;
    struct Case
    {
        const char *key;
        TCValue stored;
        const char *property;
        // Must have the exact type of the property, qint64 for whole numbers and double for
        // levels, since the type is compared too.
        QVariant expected;
    };
    // The size adjustment is held within -3 to 8, so 12 gives 8 and -5 gives -3. The test level is
    // held within -60 to -6, but a text or NaN gives the fallback -30 and not a limit. An overlap
    // of 3 is raised to 4. Unknown choices, such as version 8 or the window "hann", give the
    // fallback. The last two rows show preferences without a limit: 3 and -1 are read as stored.
    const std::vector<Case> cases{
        {"pref.uiFontSizeAdjustment", TCValue(12), "uiFontSizeAdjustment", QVariant::fromValue<qint64>(8)},
        {"pref.uiFontSizeAdjustment", TCValue(-5), "uiFontSizeAdjustment", QVariant::fromValue<qint64>(-3)},
        {"pref.outputTestLevelDB", TCValue(-80.0), "outputTestLevelDB", QVariant::fromValue(-60.0)},
        {"pref.outputTestLevelDB", TCValue(0), "outputTestLevelDB", QVariant::fromValue(-6.0)},
        {"pref.outputTestLevelDB", TCValue(QStringLiteral("-20")), "outputTestLevelDB", QVariant::fromValue(-30.0)},
        {"pref.outputTestLevelDB", TCValue(std::numeric_limits<double>::quiet_NaN()), "outputTestLevelDB",
            QVariant::fromValue(-30.0)},
        {"pref.outputTestLevelDB", TCValue(-30.1), "outputTestLevelDB",
            QVariant::fromValue(static_cast<double>(nearest))},
        {"pref.defaultFFTOverlap", TCValue(3), "defaultFFTOverlap", QVariant::fromValue<qint64>(4)},
        {"pref.defaultFFTOverlap", TCValue(128), "defaultFFTOverlap", QVariant::fromValue<qint64>(128)},
        {"pref.defaultFFTWindow", TCValue(QStringLiteral("hann")), "defaultFFTWindow",
            QVariant::fromValue(QStringLiteral("Hann"))},
        {"pref.defaultFFTWindow", TCValue(QStringLiteral("Blackman")), "defaultFFTWindow",
            QVariant::fromValue(QStringLiteral("Blackman"))},
        {"pref.panLaw", TCValue(QStringLiteral("-6 dB")), "panLaw",
            QVariant::fromValue(QStringLiteral("-3 dB (equal power)"))},
        {"pref.csoundVersion", TCValue(8), "csoundPreferredVersion", QVariant::fromValue<qint64>(6)},
        {"pref.csoundVersion", TCValue(7), "csoundPreferredVersion", QVariant::fromValue<qint64>(7)},
        {"pref.csoundVersion", TCValue(QStringLiteral("7")), "csoundPreferredVersion", QVariant::fromValue<qint64>(6)},
        {"pref.defaultFFTSize", TCValue(3), "defaultFFTSize", QVariant::fromValue<qint64>(3)},
        {"pref.defaultOSCPort", TCValue(-1), "defaultOSCPort", QVariant::fromValue<qint64>(-1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.debugDescription().toStdString());
        // Values from earlier rows stay in the store. That does no harm, because only the property
        // of the current row is compared and its key has just been overwritten.
        store().setValue(QString::fromLatin1(c.key), c.stored);
        // The property is looked up by name at run time. A misspelt name in the table gives an
        // invalid QVariant, which the type comparison below catches.
        const QVariant actual = create().property(c.property);
        // QVariant converts between numeric types when it compares, so an int 8 would equal a
        // qint64 8. Only this separate check notices a property that changed its type.
        EXPECT_EQ(actual.metaType(), c.expected.metaType());
        EXPECT_EQ(actual, c.expected);
    }
    // Makes sure the -30.1 row proves something: if the float equalled the double, that row would
    // pass without any rounding on reading.
    EXPECT_NE(static_cast<double>(nearest), -30.1);

    // The assigned 12 reaches the store untouched, and the limit of 8 takes effect only when the
    // next object reads it.
    create().setUiFontSizeAdjustment(12);
    EXPECT_EQ(store().value(QStringLiteral("pref.uiFontSizeAdjustment")), TCValue(12));
    EXPECT_EQ(restart().uiFontSizeAdjustment(), 8);
}

TEST_F(Reading, OldDefaultTextsAreReplacedInMemoryOnly)
{
    // The stored text stays as it was, so the replacement is made again at each creation for as
    // long as the old text is there.
    for (const QString &old : {QStringLiteral("/test"), QString()}) {
        store().setString(QStringLiteral("pref.defaultOSCAddress"), old);
        EXPECT_EQ(create().defaultOSCAddress(), u"/tessel/test");
        EXPECT_EQ(store().stringValue(QStringLiteral("pref.defaultOSCAddress")), old);
    }
    // Only the exact old text counts as the old default. One more slash makes it the user's own
    // address, which is kept.
    store().setString(QStringLiteral("pref.defaultOSCAddress"), QStringLiteral("/test/"));
    EXPECT_EQ(create().defaultOSCAddress(), u"/test/");

    // The old default falls in steps of 3 dB and its replacement in steps of 5 dB. The whole text
    // is compared, so a user's "f=-1" further down is kept even though it names a single level.
    const QString oldThresholds
        = QStringLiteral("ffff=-3 fff=-6 ff=-9 f=-12 mf=-15 mp=-18 p=-21 pp=-24 ppp=-27 pppp=-30");
    store().setString(QStringLiteral("pref.defaultLilyPondDynamicsThresholds"), oldThresholds);
    EXPECT_EQ(create().defaultLilyPondDynamicsThresholds(),
        u"ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50");
    EXPECT_EQ(store().stringValue(QStringLiteral("pref.defaultLilyPondDynamicsThresholds")), oldThresholds);
    store().setString(QStringLiteral("pref.defaultLilyPondDynamicsThresholds"), QStringLiteral("f=-1"));
    EXPECT_EQ(create().defaultLilyPondDynamicsThresholds(), u"f=-1");
}

// Builds a stored shortcut list as compact JSON. A null function leaves that member out, which is
// how a damaged element is made. Each call creates new ids, so two calls with the same entries
// give different bytes.
QByteArray shortcutData(const QList<std::pair<const char *, const char *>> &entries)
{
    QJsonArray array;
    for (const auto &[key, function] : entries) {
        QJsonObject object{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"key", key}};
        if (function)
            object.insert(QStringLiteral("function"), QString::fromLatin1(function));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

TEST_F(Reading, SeedingAddsShuffleAndReverseLegatoOnceWhereTheyAreFree)
{
    store().setData(shortcutsKey, shortcutData({{"s", "Legato"}, {"<", "Cresc"}}));
    TesselPreferences &p = create();
    // Shuffle is not added because its key is already taken by another function. "r" is free and
    // ReverseLegato is not yet in the list, so that one is appended after the user's own entries.
    EXPECT_EQ(describe(p.functionShortcuts()), (QStringList{"s Legato", "< Cresc", "r ReverseLegato"}));
    EXPECT_EQ(store().value(markerKey), TCValue(true));
    const auto stored = FunctionShortcut::decodeList(store().dataValue(shortcutsKey).value_or(QByteArray()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(describe(*stored), describe(p.functionShortcuts()));
    // decodeList keeps the ids it finds, so equal ids show that the list written back is the very
    // one held in memory, not a second copy with ids of its own.
    EXPECT_EQ(stored->at(2).id, p.functionShortcuts().at(2).id);

    // With the marker set, a list without them stays as it is.
    store().setData(shortcutsKey, shortcutData({{"l", "Legato"}}));
    // "r" is free and ReverseLegato is absent, so nothing but the marker holds the addition back
    // here.
    EXPECT_EQ(describe(create().functionShortcuts()), QStringList{"l Legato"});

    // Both tests look at the list as read: "Shuffle" bound to "r" blocks both additions.
    store().removeValue(markerKey);
    store().setData(shortcutsKey, shortcutData({{"r", "Shuffle"}}));
    // Shuffle is already in the list under another key and is not added twice, and ReverseLegato
    // finds its key "r" occupied.
    EXPECT_EQ(describe(create().functionShortcuts()), QStringList{"r Shuffle"});
}

TEST_F(Reading, ShortcutsLoadWithFreshIdsAndCurrentFunctionNames)
{
    // Kept in a variable because the checks below need these very bytes and ids, and a second call
    // would create others.
    const QByteArray data = shortcutData({{"o", "OldCrescendo"}, {"d", "Decresc"}});
    store().setData(shortcutsKey, data);
    // Without the marker, creation would append ReverseLegato to the free key "r" and write the
    // list back, and the check for unchanged data below would fail.
    store().setBool(markerKey, true);
    TesselPreferences::Services services = quietServices();
    // The service translates outdated function names and has to return any other name unchanged,
    // as "Decresc" shows.
    services.currentFunctionName
        = [](const QString &name) { return name == u"OldCrescendo" ? QStringLiteral("Cresc") : name; };
    TesselPreferences &p = create(std::move(services));
    EXPECT_EQ(describe(p.functionShortcuts()), (QStringList{"o Cresc", "d Decresc"}));
    const auto stored = FunctionShortcut::decodeList(data);
    ASSERT_TRUE(stored);
    EXPECT_NE(p.functionShortcuts().at(0).id, stored->at(0).id);
    EXPECT_EQ(store().dataValue(shortcutsKey), data) << "reading renames nothing in the store";

    // One element without "function" spoils the whole list.
    store().setData(shortcutsKey, shortcutData({{"o", "Cresc"}, {"x", nullptr}}));
    // The intact "o Cresc" is not rescued: the list is decoded as a whole or replaced by the
    // defaults.
    EXPECT_EQ(describe(create().functionShortcuts()), describe(TesselPreferences::defaultShortcuts()));
    // The same JSON stored as a text instead of as data is a value of the wrong kind, so it gives
    // the defaults too.
    store().setString(shortcutsKey, QString::fromUtf8(data));
    EXPECT_EQ(describe(create().functionShortcuts()), describe(TesselPreferences::defaultShortcuts()));
}

// The old number is looked up among the present devices. A match yields UID and name, which are
// written to the store, and the number is removed whether or not a device was found.
TEST_F(Reading, TheLegacyDeviceNumberBecomesUidAndName)
{
    const QString legacyKey = QStringLiteral("pref.outputDeviceID");
    int listed = 0;
    auto servicesWith = [&listed](QList<TesselPreferences::AudioOutput> devices) {
        TesselPreferences::Services services = quietServices();
        // The device list is captured by value because this function is called after servicesWith
        // has returned. The counter is captured by reference so that the test can see each
        // enumeration.
        services.availableOutputs = [&listed, devices] {
            ++listed;
            return devices;
        };
        return services;
    };

    store().setInteger(legacyKey, 73);
    TesselPreferences &found = create(servicesWith({{12, QStringLiteral("Other"), QStringLiteral("other")},
        {73, QStringLiteral("Studio"), QStringLiteral("alsa:studio")}}));
    EXPECT_EQ(found.outputDeviceUID(), std::optional<QString>(QStringLiteral("alsa:studio")));
    EXPECT_EQ(found.outputDeviceName(), std::optional<QString>(QStringLiteral("Studio")));
    EXPECT_EQ(store().stringValue(QStringLiteral("pref.outputDeviceUID")), QStringLiteral("alsa:studio"));
    EXPECT_EQ(store().stringValue(QStringLiteral("pref.outputDeviceName")), QStringLiteral("Studio"));
    EXPECT_FALSE(store().contains(legacyKey));
    EXPECT_EQ(listed, 1);

    // Both results of the first migration have to go, because a stored UID would keep the number
    // from being looked up again.
    store().removeValue(QStringLiteral("pref.outputDeviceUID"));
    store().removeValue(QStringLiteral("pref.outputDeviceName"));
    store().setInteger(legacyKey, 73);
    TesselPreferences &missing = create(servicesWith({{12, QStringLiteral("Other"), QStringLiteral("other")}}));
    EXPECT_EQ(missing.outputDeviceUID(), std::nullopt);
    EXPECT_EQ(missing.outputDeviceName(), std::nullopt);
    // Device 73 is not in the list, so neither UID nor name is written. The marker remains from
    // the shortcut additions at creation.
    EXPECT_EQ(store().keys(), QStringList{markerKey}) << "only the removal happens";

    // The two creations above have already raised the counter.
    listed = 0;
    store().setString(QStringLiteral("pref.outputDeviceUID"), QStringLiteral("kept"));
    store().setInteger(legacyKey, 73);
    EXPECT_EQ(create(servicesWith({{73, QStringLiteral("Studio"), QStringLiteral("alsa:studio")}})).outputDeviceUID(),
        std::optional<QString>(QStringLiteral("kept")));
    EXPECT_EQ(listed, 0) << "a stored UID makes the device list unnecessary";
    EXPECT_FALSE(store().contains(legacyKey));

    // The number is matched as an unsigned 32-bit value; a legacy text is not a number and stays.
    store().removeValue(QStringLiteral("pref.outputDeviceUID"));
    store().setInteger(legacyKey, -1);
    // As an unsigned 32-bit value, -1 is 4294967295, or 0xFFFFFFFF, which is the number of this
    // device.
    EXPECT_EQ(create(servicesWith({{0xFFFFFFFFu, QStringLiteral("Last"), QStringLiteral("last")}})).outputDeviceUID(),
        std::optional<QString>(QStringLiteral("last")));
    // The previous migration has stored "last". Left in place, it would hide whether the text
    // below is looked up.
    store().removeValue(QStringLiteral("pref.outputDeviceUID"));
    store().setString(legacyKey, QStringLiteral("73"));
    // Device 73 is offered on purpose: had the text "73" been converted to a number, it would be
    // found and a UID would appear in the store.
    create(servicesWith({{73, QStringLiteral("Studio"), QStringLiteral("alsa:studio")}}));
    EXPECT_EQ(store().stringValue(legacyKey), QStringLiteral("73"));
    EXPECT_FALSE(store().contains(QStringLiteral("pref.outputDeviceUID")));
}

} // namespace
