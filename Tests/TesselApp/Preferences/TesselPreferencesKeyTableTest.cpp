// The key table as a whole: fallbacks of an empty store, the key each property writes, and every
// property surviving a restart with its kind.
#include "PreferencesTestFixture.h"

#include <QtCore/QMetaProperty>

#include <vector>

namespace {

using namespace PreferencesTesting;
using Behavior = TesselPreferences::PlaybackCursorBehavior;

// Runs the writable properties of TesselPreferences through one table that gives each its store
// key, its fallback and a different valid value. The tests reach properties by name through Qt's
// property system, so one loop serves all value types. The small helpers here wrap literals in a
// QVariant of the property's exact type, which matters because sameValue compares types as well as
// values. One test holds the table against the meta-object, another reads an empty store, and the
// last writes the alternative values and reads them back after a restart.
QVariant B(bool v)
{
    return QVariant::fromValue(v);
}
// The qint64 parameter fixes the variant's type. A bare literal such as 3 would make an int
// variant, which sameValue rejects against a 64-bit property.
QVariant I(qint64 v)
{
    return QVariant::fromValue(v);
}
// Whole literals become doubles here, so R(11) matches a real property where I(11) would not.
QVariant R(double v)
{
    return QVariant::fromValue(v);
}
// S("") is a valid variant holding an empty string, which is what an unset text property such as
// lilyPondPath returns, and not an invalid variant.
QVariant S(const char *v)
{
    return QVariant::fromValue(QString::fromUtf8(v));
}
// Components are fractions of one, so callers divide by 255.0; with the integer 255, 122 / 255
// would be 0.
QVariant C(double red, double green, double blue, double opacity = 1)
{
    return QVariant::fromValue(TesselColour{red, green, blue, opacity});
}
// Keeps the argument's own type, which suits enumerations, lists and optionals. An empty
// std::optional is wrapped as that optional type, so "no device chosen" stays distinct from an
// empty string or a zero.
template <typename T> QVariant V(T v)
{
    return QVariant::fromValue(v);
}

// Key and property are separate columns because one cannot be derived from the other:
// csoundPreferredVersion is stored under pref.csoundVersion.
struct Row
{
    const char *key;
    // Passed to QObject::property and setProperty, so it must match the declared property name
    // exactly.
    const char *property;
    // What the property returns while its key is absent from the store.
    QVariant fallback;
    QVariant other; ///< a valid value that is not the fallback
};

// Written as quotients because a rounded decimal such as 0.478 is a different double from 122 /
// 255.0.
const QVariant selection = C(1, 122 / 255.0, 26 / 255.0);
const QVariant envelope = C(191 / 255.0, 166 / 255.0, 53 / 255.0);
const QVariant yellow = C(1, 0.84, 0.04);
const QVariant panning = C(1, 154 / 255.0, 77 / 255.0);
const QVariant cream = C(0xf0 / 255.0, 0xea / 255.0, 0xd6 / 255.0);
const QVariant turquoise = C(0x40 / 255.0, 0xE0 / 255.0, 0xD0 / 255.0);
// Four different components, with an opacity other than 1, make a swapped or dropped component
// show up after the restart.
const QVariant someColour = C(0.1, 0.2, 0.3, 0.4);

const std::vector<Row> &rows()
{
    // Built on the first call and kept, so the random shortcut id in it is made once per process.
    // The zsh fallback in the shell row holds because the fixture's quiet services report zsh as
    // installed.
    static const std::vector<Row> table{
        {"pref.showTooltips", "showTooltips", B(true), B(false)},
        {"pref.useCustomSelectionColour", "useCustomSelectionColour", B(false), B(true)},
        {"pref.customSelectionColour", "customSelectionColour", selection, someColour},
        {"pref.playbackCursorColour", "playbackCursorColour", selection, someColour},
        {"pref.playbackCursorWidth", "playbackCursorWidth", R(1), R(2.5)},
        {"pref.localRulerColour", "localRulerColour", selection, someColour},
        {"pref.defaultEnvelopeColour", "defaultEnvelopeColour", envelope, someColour},
        {"pref.defaultPitchContourColour", "defaultPitchContourColour", yellow, someColour},
        {"pref.defaultFFTMidColour", "defaultFFTMidColour", selection, someColour},
        {"pref.defaultFFTHighColour", "defaultFFTHighColour", yellow, someColour},
        {"pref.defaultAutomationPointColour", "defaultAutomationPointColour", cream, someColour},
        {"pref.defaultAutomationSegmentColour", "defaultAutomationSegmentColour", yellow, someColour},
        {"pref.defaultPanningPointColour", "defaultPanningPointColour", cream, someColour},
        {"pref.defaultPanningSegmentColour", "defaultPanningSegmentColour", panning, someColour},
        {"pref.defaultLinkColour", "defaultLinkColour", turquoise, someColour},
        {"pref.inspectorDecimalPlaces", "inspectorDecimalPlaces", I(3), I(5)},
        {"pref.uiFontSizeAdjustment", "uiFontSizeAdjustment", I(0), I(-2)},
        {"pref.defaultFontName", "defaultFontName", S(""), S("DejaVu Sans")},
        {"pref.defaultFontSize", "defaultFontSize", R(11), R(12.5)},
        {"pref.defaultFontWeight", "defaultFontWeight", S("regular"), S("bold")},
        {"pref.defaultFontItalic", "defaultFontItalic", B(false), B(true)},
        {"pref.defaultFontColour", "defaultFontColour", S(""), S("C0392B")},
        {"pref.defaultPoolAuxiliaryKind", "defaultPoolAuxiliaryKind", V(AuxiliaryPanelKind::none),
            V(AuxiliaryPanelKind::meters)},
        {"pref.defaultInspectorAuxiliaryKind", "defaultInspectorAuxiliaryKind", V(AuxiliaryPanelKind::none),
            V(AuxiliaryPanelKind::videoPreview)},
        {"pref.dimInactiveLayers", "dimInactiveLayers", B(true), B(false)},
        {"pref.inactiveLayerDimPercent", "inactiveLayerDimPercent", R(20), R(35)},
        {"pref.defaultStripHeight", "defaultStripHeight", R(264), R(300)},
        {"pref.showStripReadiness", "showStripReadiness", B(true), B(false)},
        {"pref.showFoldAnimation", "showFoldAnimation", B(true), B(false)},
        {"pref.showGuides", "showGuides", B(true), B(false)},
        {"pref.stickyGuides", "stickyGuides", B(false), B(true)},
        {"pref.functionShortcuts", "functionShortcuts", V(TesselPreferences::defaultShortcuts()),
            V(QList<FunctionShortcut>{{QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("Cresc")}})},
        {"pref.muteShortcutKey", "muteShortcutKey", S("m"), S("n")},
        {"pref.jumpToStartShortcutKey", "jumpToStartShortcutKey", S("w"), S("q")},
        {"pref.defaultFFTSize", "defaultFFTSize", I(2048), I(4096)},
        {"pref.defaultFFTOverlap", "defaultFFTOverlap", I(4), I(8)},
        {"pref.defaultFFTWindow", "defaultFFTWindow", S("Hann"), S("Gauss")},
        {"pref.referenceTuningHz", "referenceTuningHz", R(440), R(442)},
        {"pref.defaultLilyPondTempo", "defaultLilyPondTempo", R(120), R(90)},
        {"pref.defaultLilyPondBeatsPerMeasure", "defaultLilyPondBeatsPerMeasure", I(1), I(3)},
        {"pref.defaultLilyPondBeatUnit", "defaultLilyPondBeatUnit", I(4), I(8)},
        {"pref.defaultLilyPondMaxDivider", "defaultLilyPondMaxDivider", I(7), I(5)},
        {"pref.defaultLilyPondClefRepeatBars", "defaultLilyPondClefRepeatBars", I(8), I(4)},
        {"pref.defaultLilyPondDynamicsThresholds", "defaultLilyPondDynamicsThresholds",
            S("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50"), S("f=-10 p=-30")},
        {"pref.defaultLilyPondDynamicsFallback", "defaultLilyPondDynamicsFallback", S("ppppp"), S("pp")},
        {"pref.defaultLilyPondUseExistingDynamics", "defaultLilyPondUseExistingDynamics", B(true), B(false)},
        {"pref.defaultLilyPondShortEventHandling", "defaultLilyPondShortEventHandling", S("keep"), S("drop")},
        {"pref.defaultLilyPondStaves", "defaultLilyPondStaves", S("by range (up to 4 staves)"), S("one staff")},
        {"pref.defaultLilyPondUseQuarterTones", "defaultLilyPondUseQuarterTones", B(true), B(false)},
        {"pref.defaultLilyPondShowCentDeviation", "defaultLilyPondShowCentDeviation", B(false), B(true)},
        {"pref.defaultLilyPondShowGlissando", "defaultLilyPondShowGlissando", B(false), B(true)},
        {"pref.defaultLilyPondShowDynamics", "defaultLilyPondShowDynamics", B(true), B(false)},
        {"pref.defaultLilyPondShowTuningReference", "defaultLilyPondShowTuningReference", B(false), B(true)},
        {"pref.defaultLilyPondAnnotationKey", "defaultLilyPondAnnotationKey", S("description"), S("name")},
        {"pref.playbackCursorBehavior", "playbackCursorBehavior", V(Behavior::returnToStart),
            V(Behavior::stayAtStopPosition)},
        {"pref.clearLogsBeforeEachRun", "clearLogsBeforeEachRun", B(true), B(false)},
        {"pref.outputDeviceUID", "outputDeviceUID", V(std::optional<QString>()),
            V(std::optional<QString>(QStringLiteral("system:playback")))},
        {"pref.outputDeviceName", "outputDeviceName", V(std::optional<QString>()),
            V(std::optional<QString>(QStringLiteral("System")))},
        {"pref.audioBufferSize", "audioBufferSize", V(std::optional<qint64>()), V(std::optional<qint64>(256))},
        {"pref.audioFileFadesEnabled", "audioFileFadesEnabled", B(true), B(false)},
        {"pref.audioFileFadeMilliseconds", "audioFileFadeMilliseconds", R(5), R(7.5)},
        {"pref.panLaw", "panLaw", S("-3 dB (equal power)"), S("-6 dB (linear)")},
        {"pref.autoLinkAudioFileStartToPosition", "autoLinkAudioFileStartToPosition", B(true), B(false)},
        {"pref.automationRateAudio", "automationRateAudio", R(50), R(25)},
        {"pref.outputTestLevelDB", "outputTestLevelDB", R(-30), R(-12.5)},
        {"pref.midiDestinationID", "midiDestinationID", V(std::optional<qint32>()), V(std::optional<qint32>(-7))},
        {"pref.defaultMIDIChannel", "defaultMIDIChannel", I(1), I(10)},
        {"pref.defaultMIDIMessage", "defaultMIDIMessage", S("noteOn"), S("controlChange")},
        {"pref.defaultMIDIControllerNumber", "defaultMIDIControllerNumber", I(1), I(7)},
        {"pref.defaultMIDIValueSource", "defaultMIDIValueSource", S(""), S("volume")},
        {"pref.midiVelocityFloorDB", "midiVelocityFloorDB", R(-80), R(-90)},
        {"pref.midiVelocityCeilingDB", "midiVelocityCeilingDB", R(0), R(-1)},
        {"pref.automationRateMIDI", "automationRateMIDI", R(50), R(20)},
        {"pref.defaultOSCIPAddress", "defaultOSCIPAddress", S("127.0.0.1"), S("10.0.0.2")},
        {"pref.defaultOSCPort", "defaultOSCPort", I(9000), I(57120)},
        {"pref.defaultOSCAddress", "defaultOSCAddress", S("/tessel/test"), S("/synth/freq")},
        {"pref.defaultOSCValueSource", "defaultOSCValueSource", S("volume"), S("pitch")},
        {"pref.automationRateOSC", "automationRateOSC", R(50), R(100)},
        {"pref.defaultShellKind", "defaultShellKind", S("zsh"), S("tcsh")},
        {"pref.videoPreviewMaxWidth", "videoPreviewMaxWidth", I(320), I(640)},
        {"pref.videoPreviewCacheFormat", "videoPreviewCacheFormat", S("raw"), S("jpeg")},
        {"pref.videoPreviewCacheLocation", "videoPreviewCacheLocation", S("localCacheDirectory"), S("beside")},
        {"pref.autoLinkVideoFileStartToPosition", "autoLinkVideoFileStartToPosition", B(true), B(false)},
        {"pref.automationRateVideo", "automationRateVideo", R(30), R(24)},
        {"pref.defaultVideoRenderWidth", "defaultVideoRenderWidth", I(1920), I(1280)},
        {"pref.defaultVideoRenderHeight", "defaultVideoRenderHeight", I(1080), I(720)},
        {"pref.defaultVideoRenderFrameRate", "defaultVideoRenderFrameRate", R(30), R(29.97)},
        {"pref.defaultVideoRenderFormat", "defaultVideoRenderFormat", S("h264"), S("prores")},
        {"pref.defaultVideoBackgroundColour", "defaultVideoBackgroundColour", C(0, 0, 0, 1), someColour},
        {"pref.lilyPondPath", "lilyPondPath", S(""), S("/usr/bin/lilypond")},
        {"pref.csoundVersion", "csoundPreferredVersion", I(6), I(7)},
        {"pref.updateCheck", "updateCheck", V(UpdateCheckSetting::notAsked), V(UpdateCheckSetting::on)},
        {"pref.defaultDMXTransport", "defaultDMXTransport", S("serial"), S("artnet")},
        {"pref.defaultDMXSerialDevice", "defaultDMXSerialDevice", S(""), S("/dev/ttyUSB0")},
        {"pref.defaultDMXIPAddress", "defaultDMXIPAddress", S("127.0.0.1"), S("2.0.0.1")},
        {"pref.defaultDMXPort", "defaultDMXPort", I(6454), I(6455)},
        {"pref.defaultDMXUniverse", "defaultDMXUniverse", I(0), I(2)},
        {"pref.defaultDMXChannel", "defaultDMXChannel", I(1), I(12)},
        {"pref.defaultDMXValueSource", "defaultDMXValueSource", S("volume"), S("pan")},
        {"pref.automationRateDMX", "automationRateDMX", R(40), R(44)},
    };
    return table;
}

// Shortcut lists compare without their ids: every load makes fresh ones.
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    if (expected.metaType() == QMetaType::fromType<QList<FunctionShortcut>>()) {
        // Reading a list from a variant of another type could yield an empty default list, which
        // would then equal an expected empty list.
        if (actual.metaType() != expected.metaType())
            return false;
        const auto a = actual.value<QList<FunctionShortcut>>();
        const auto e = expected.value<QList<FunctionShortcut>>();
        // The four-iterator form also compares lengths, so a list that is merely a prefix of the
        // other does not match.
        return std::equal(a.begin(), a.end(), e.begin(), e.end(),
            [](const auto &x, const auto &y) { return x.key == y.key && x.function == y.function; });
    }
    // The types are compared first because QVariant's == converts between numeric types: an int 3
    // equals a 64-bit 3 and would hide a property of the wrong kind.
    return actual.metaType() == expected.metaType() && actual == expected;
}

std::string describe(const QVariant &value)
{
    // Colours are spelled out by component so that a failure message shows which one differs.
    if (value.metaType() == QMetaType::fromType<TesselColour>()) {
        const auto c = value.value<TesselColour>();
        return QStringLiteral("colour(%1, %2, %3, %4)")
            .arg(c.red)
            .arg(c.green)
            .arg(c.blue)
            .arg(c.opacity)
            .toStdString();
    }
    // An invalid variant has a null type name, and building a std::string from a null pointer is
    // undefined. For a type with no string conversion the value part stays empty and just the type
    // name is shown.
    return std::string(value.typeName() ? value.typeName() : "invalid") + " " + value.toString().toStdString();
}

class KeyTable : public PreferencesTest
{ };

TEST_F(KeyTable, TheTableCoversEveryWritableProperty)
{
    QStringList declared;
    const QMetaObject &meta = TesselPreferences::staticMetaObject;
    // Starting at propertyOffset skips what is inherited, such as QObject's objectName, which has
    // no stored key.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        if (meta.property(i).isWritable())
            declared.append(QString::fromLatin1(meta.property(i).name()));
    }
    QStringList listed;
    for (const Row &row : rows())
        listed.append(QString::fromLatin1(row.property));
    // Sorting makes the order of rows irrelevant but keeps duplicates, so a property listed twice
    // fails just as a missing one does.
    declared.sort();
    listed.sort();
    EXPECT_EQ(declared, listed);
}

TEST_F(KeyTable, AnEmptyStoreGivesEveryFallbackAndWritesOnlyTheMarker)
{
    // The suite starts out empty, so each value read below comes from a fallback.
    TesselPreferences &preferences = create();
    for (const Row &row : rows()) {
        const QVariant actual = preferences.property(row.property);
        EXPECT_TRUE(sameValue(actual, row.fallback))
            << row.property << ": " << describe(actual) << " instead of " << describe(row.fallback);
    }
    // Checked after the reads: a fallback must not be written to the store when it is used. The
    // marker is the one key that appears without any property being set.
    EXPECT_EQ(store().keys(), QStringList{QStringLiteral("pref.seededShuffleReverseLegatoShortcuts_v1")});
    EXPECT_EQ(store().value(QStringLiteral("pref.seededShuffleReverseLegatoShortcuts_v1")), TCValue(true));

    // The table takes its shortcut fallback from defaultShortcuts() itself, so that row cannot
    // notice a changed default. This literal list pins the keys, functions and order.
    QStringList shortcuts;
    for (const FunctionShortcut &shortcut : preferences.functionShortcuts())
        shortcuts.append(shortcut.key + QLatin1Char(' ') + shortcut.function);
    EXPECT_EQ(shortcuts,
        (QStringList{"< Cresc", "> Decresc", "l Legato", "s Shuffle", "r ReverseLegato", "a AlignOnVolume",
            "p AlignOnFreq", "c SetCSInstr"}));
    // useCustomSelectionColour falls back to false, so the effective colour is the built-in one.
    EXPECT_EQ(preferences.selectionColour(), TesselPreferences::tesselDefaultSelectionColour());
    // The stored setting is a dim percentage and this is the remaining opacity: 20 percent gives 1
    // - 20 / 100 = 0.8. The comparison allows for rounding in that calculation.
    EXPECT_DOUBLE_EQ(preferences.inactiveLayerOpacity(), 0.8);
    // The background texture values have no row in the table, so they are checked here.
    EXPECT_TRUE(preferences.backgroundTextureEnabled());
    EXPECT_EQ(preferences.backgroundTextureOpacity(), 0.06);
}

TEST_F(KeyTable, TheShellKindFallsBackToBashWithoutZsh)
{
    // Both rounds use the same store. The second can see bash only because the first did not save
    // its zsh fallback.
    for (const bool zsh : {true, false}) {
        TesselPreferences::Services services = quietServices();
        // The capture is by value because the function is moved into the preferences and must not
        // depend on the loop variable.
        services.isZshInstalled = [zsh] { return zsh; };
        EXPECT_EQ(create(std::move(services)).defaultShellKind(), zsh ? u"zsh" : u"bash");
    }
    // Written straight to the store, before new preferences are created over it. A stored choice
    // wins over the fallback, whatever the zsh check answers.
    store().setString(QStringLiteral("pref.defaultShellKind"), QStringLiteral("tcsh"));
    TesselPreferences::Services services = quietServices();
    services.isZshInstalled = [] { return false; };
    EXPECT_EQ(create(std::move(services)).defaultShellKind(), u"tcsh");
}

TEST_F(KeyTable, EachPropertyWritesItsKeyAndSurvivesARestart)
{
    create();
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.property);
        // Taken before each change, so that the keys this one property adds can be told apart from
        // those of earlier rows.
        const QStringList before = store().keys();
        // setProperty returns false for an undeclared name or a value that cannot be converted,
        // and the test stops there since the later checks would mean nothing.
        ASSERT_TRUE(m_preferences->setProperty(row.property, row.other));
        EXPECT_TRUE(store().contains(QString::fromLatin1(row.key)));
        QStringList added = store().keys();
        for (const QString &key : before)
            added.removeAll(key);
        // A property may add its own key and no other: setting csoundPreferredVersion may add just
        // pref.csoundVersion. An empty difference is accepted for a key that was already stored,
        // which the contains check above confirms.
        EXPECT_TRUE(added.isEmpty() || added == QStringList{QString::fromLatin1(row.key)})
            << added.join(u' ').toStdString();
    }
    // One restart follows after all rows are set, so this also shows that no later property
    // disturbed an earlier one's value. The old preferences and store are released first, so the
    // values read below come from the file.
    TesselPreferences &again = restart();
    for (const Row &row : rows()) {
        const QVariant actual = again.property(row.property);
        // The expected value differs from the fallback, so a value lost on the way shows up as the
        // fallback and fails here.
        EXPECT_TRUE(sameValue(actual, row.other))
            << row.property << ": " << describe(actual) << " instead of " << describe(row.other);
    }
}

} // namespace
