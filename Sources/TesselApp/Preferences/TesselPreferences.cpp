/*
 * Holds the application's preferences as a vector of variants indexed by Setting, driven by one
 * table that gives each setting its key, kind, fallback and special rule. The constructor reads
 * the table from top to bottom, running migrations and hand-overs to the services on the way.
 * Later each setter goes through assign(), which replaces the value, writes it to the standard
 * store and emits preferenceChanged; the getters only look into the vector. Limits for most
 * settings apply when reading, while the two MIDI velocity bounds are corrected when assigned. The
 * remembered output routings bypass the table and go straight to the store.
 */
#include "TesselApp/Preferences/TesselPreferences.h"

#include "TesselPlayback/PanLaw.h"
#include "TesselPlayback/TesselAudioDevices.h"

#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Carries the two warnings of this class: a velocity bound that is not a number, and shortcuts
// that could not be encoded.
Q_LOGGING_CATEGORY(lcPreferences, "de.dravolt.tessel.preferences")

// Keys without a property of their own.
const QString seededShortcutsMarkerKey = QStringLiteral("pref.seededShuffleReverseLegatoShortcuts_v1");
// Read by the migration at creation and removed there once it held a number, so the migration does
// its work once per store.
const QString legacyOutputDeviceKey = QStringLiteral("pref.outputDeviceID");
// Not in the table: rememberRouting and rememberedRouting go to the store on each call, so no held
// value and no signal belongs to it.
const QString outputRoutingKey = QStringLiteral("pref.outputRoutingByChannels");

// The earlier default, compared as a whole text. A stored list that differs by a single character
// counts as the user's own and is kept.
const QString oldDynamicsThresholds
    = QStringLiteral("ffff=-3 fff=-6 ff=-9 f=-12 mf=-15 mp=-18 p=-21 pp=-24 ppp=-27 pppp=-30");

// Decides how a key is read, which alternative of Value holds it, and how it is written. A new
// kind needs a branch in both read() and writeBack(), and its entries need a fallback of the
// matching type.
enum class Kind : std::uint8_t {
    Boolean,
    Integer,
    Real,
    Text, // the store's string reading: a stored number counts as its text
    StrictText, // only a stored text counts
    Colour,
    PanelKind,
    CursorBehavior,
    UpdateCheck,
    OptionalText,
    OptionalInteger,
    OptionalDevice,
    Shortcuts,
};

// What happens beside the plain reading of a key: limits applied to the value read (nothing is
// written back), migrations, and the hand-overs that follow the key in the reading order.
enum class Rule : std::uint8_t {
    None,
    // The rules from here to ShellKind act inside read(), each in the branch of one kind only:
    // FFTOverlap on a Text entry, for example, would do nothing.
    CsoundVersion,
    FontSizeAdjustment,
    TestLevel,
    PanLaw,
    FFTOverlap,
    FFTWindow,
    OldOSCAddress,
    OldDynamicsThresholds,
    ShellKind,
    // The rules from here on act in runAfterReading(), once the value of their entry is already
    // held.
    SeedShortcuts,
    LegacyOutputDevice,
    AppearanceHandOver,
    TooltipHandOver,
    TuningHandOver,
};

TesselColour opaque(double red, double green, double blue)
{
    return TesselColour{red, green, blue, 1};
}

// The second colour is used only if the text cannot be read, so a mistyped constant still gives a
// similar colour.
TesselColour hexColour(QStringView hex, TesselColour ifUnreadable)
{
    return TesselColour::fromHex(hex).value_or(ifUnreadable);
}

// The fixed default, not selectionColour(): settings that fall back to it do not follow the user's
// custom selection colour.
TesselColour selectionOrange()
{
    return TesselPreferences::tesselDefaultSelectionColour();
}
TesselColour envelopeOchre()
{
    return TesselPreferences::tesselDefaultEnvelopeColour();
}
TesselColour yellow()
{
    return TesselPreferences::tesselDefaultYellow();
}
TesselColour panningOrange()
{
    return TesselPreferences::tesselDefaultPanningColour();
}
TesselColour pointCream()
{
    // The text gives 240, 234 and 214 over 255, about 0.941, 0.918 and 0.839; the decimals beside
    // it are the rounded stand-by.
    return hexColour(u"f0ead6", opaque(0.94, 0.92, 0.84));
}
TesselColour linkTurquoise()
{
    // 64, 224 and 208 over 255, about 0.251, 0.878 and 0.816.
    return hexColour(u"40E0D0", opaque(0.25, 0.88, 0.82));
}

// Colours are stored as [red, green, blue, opacity], written exactly as held.
TCValue colourValue(const TesselColour &colour)
{
    // colourFromValue accepts exactly this shape and order, so the two must change together.
    return TCValue(TCArray{TCValue(colour.red), TCValue(colour.green), TCValue(colour.blue), TCValue(colour.opacity)});
}

std::optional<TesselColour> colourFromValue(const TCValue &value)
{
    // A list of three without opacity is refused, not completed.
    if (!value.isArray() || value.array().size() != 4)
        return std::nullopt;
    double components[4];
    for (qsizetype i = 0; i < 4; ++i) {
        // One component that is no number spoils the whole colour, and the setting takes its
        // fallback. Components outside 0 to 1 are kept, as TesselColour does not clamp.
        const std::optional<double> component = TesselUserDefaults::exactReal(value.array().at(i));
        if (!component)
            return std::nullopt;
        components[i] = *component;
    }
    return TesselColour{components[0], components[1], components[2], components[3]};
}

// A device number keeps its low 32 bits, so that a 32-bit port-name hash above 2^31 comes back as
// the same bits.
std::optional<qint32> deviceNumberFromValue(const TCValue &value)
{
    // Absent values and values that are no exact integer both give none, which means that no
    // device is chosen.
    const std::optional<qint64> number = TesselUserDefaults::exactInteger(value);
    if (!number)
        return std::nullopt;
    // The steps through unsigned types keep the bit pattern: 2147483649 comes back as -2147483647,
    // and a stored -2147483647 gives the same number again.
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(*number) & 0xFFFFFFFFu));
}

bool isNumber(const TCValue &value)
{
    // Booleans count as numbers here, so a boolean under the legacy device key is also cleared
    // away by the migration.
    return value.isInteger() || value.isReal() || value.isBoolean();
}

// The routing memory: channel-count text to a list of 1-based outputs. Any other shape is damaged
// and answers none.
std::optional<std::vector<std::pair<QString, QList<qint64>>>> routingTable(const TCValue &stored)
{
    if (!stored.isDictionary())
        return std::nullopt;
    // A list of pairs keeps the order of the stored dictionary, so writing it back entry by entry
    // changes nothing but the routing being added.
    std::vector<std::pair<QString, QList<qint64>>> table;
    for (const TCDictionaryEntry &item : stored.dictionary()) {
        if (!item.value.isArray())
            return std::nullopt;
        QList<qint64> outputs;
        for (const TCValue &element : item.value.array()) {
            // One output that is no integer makes the whole table unreadable. Whether an output is
            // at least 1 is checked later, in rememberedRouting().
            const std::optional<qint64> output = TesselUserDefaults::exactInteger(element);
            if (!output)
                return std::nullopt;
            outputs.append(*output);
        }
        table.emplace_back(item.key.string(), outputs);
    }
    return table;
}

bool isMainThread()
{
    // Without an application object there is no main thread to compare with, and the answer is
    // yes, so preferences can be made before the application, as in a small test.
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

} // namespace

// One row of the table. The fallback must hold the alternative of Value that the kind reads and
// that the getter names, because std::get throws on any other: a Real row needs 264.0, an Integer
// row qint64(3).
struct TesselPreferences::Entry
{
    Setting setting;
    // A view without a copy, so the key must be text that lives as long as the program, such as a
    // literal.
    QLatin1StringView key;
    Kind kind;
    Value fallback;
    Rule rule;
};

// The key table, in reading order. Every key string of a property appears here and nowhere else.
// Order matters where one reading depends on another: the shortcut seeding follows the shortcut
// list, the legacy device follows UID and name, the appearance hand-over follows
// useCustomSelectionColour, the tool-tip hand-over follows "pref.updateCheck" (after showTooltips),
// and the reference tuning is read and applied last.
const std::vector<TesselPreferences::Entry> &TesselPreferences::entries()
{
    // Built and checked once, on the first call, then shared by all instances; the references
    // returned by entry() therefore stay valid.
    static const std::vector<Entry> table = [] {
        std::vector<Entry> list{
            // clang-format off
            {Setting::ShowTooltips, "pref.showTooltips"_L1, Kind::Boolean, true, Rule::None},
            {Setting::UseCustomSelectionColour, "pref.useCustomSelectionColour"_L1, Kind::Boolean, false, Rule::AppearanceHandOver},
            {Setting::CustomSelectionColour, "pref.customSelectionColour"_L1, Kind::Colour, selectionOrange(), Rule::None},
            {Setting::PlaybackCursorColour, "pref.playbackCursorColour"_L1, Kind::Colour, selectionOrange(), Rule::None},
            {Setting::PlaybackCursorWidth, "pref.playbackCursorWidth"_L1, Kind::Real, 1.0, Rule::None},
            {Setting::LocalRulerColour, "pref.localRulerColour"_L1, Kind::Colour, selectionOrange(), Rule::None},
            {Setting::DefaultEnvelopeColour, "pref.defaultEnvelopeColour"_L1, Kind::Colour, envelopeOchre(), Rule::None},
            {Setting::DefaultPitchContourColour, "pref.defaultPitchContourColour"_L1, Kind::Colour, yellow(), Rule::None},
            {Setting::DefaultFFTMidColour, "pref.defaultFFTMidColour"_L1, Kind::Colour, selectionOrange(), Rule::None},
            {Setting::DefaultFFTHighColour, "pref.defaultFFTHighColour"_L1, Kind::Colour, yellow(), Rule::None},
            {Setting::DefaultAutomationPointColour, "pref.defaultAutomationPointColour"_L1, Kind::Colour, pointCream(), Rule::None},
            {Setting::DefaultAutomationSegmentColour, "pref.defaultAutomationSegmentColour"_L1, Kind::Colour, yellow(), Rule::None},
            {Setting::DefaultPanningPointColour, "pref.defaultPanningPointColour"_L1, Kind::Colour, pointCream(), Rule::None},
            {Setting::DefaultPanningSegmentColour, "pref.defaultPanningSegmentColour"_L1, Kind::Colour, panningOrange(), Rule::None},
            {Setting::DefaultLinkColour, "pref.defaultLinkColour"_L1, Kind::Colour, linkTurquoise(), Rule::None},
            {Setting::InspectorDecimalPlaces, "pref.inspectorDecimalPlaces"_L1, Kind::Integer, qint64(3), Rule::None},
            {Setting::UiFontSizeAdjustment, "pref.uiFontSizeAdjustment"_L1, Kind::Integer, qint64(0), Rule::FontSizeAdjustment},
            {Setting::DefaultFontName, "pref.defaultFontName"_L1, Kind::Text, QStringLiteral(""), Rule::None},
            {Setting::DefaultFontSize, "pref.defaultFontSize"_L1, Kind::Real, 11.0, Rule::None},
            {Setting::DefaultFontWeight, "pref.defaultFontWeight"_L1, Kind::Text, QStringLiteral("regular"), Rule::None},
            {Setting::DefaultFontItalic, "pref.defaultFontItalic"_L1, Kind::Boolean, false, Rule::None},
            {Setting::DefaultFontColour, "pref.defaultFontColour"_L1, Kind::Text, QStringLiteral(""), Rule::None},
            {Setting::DefaultPoolAuxiliaryKind, "pref.defaultPoolAuxiliaryKind"_L1, Kind::PanelKind, AuxiliaryPanelKind::none, Rule::None},
            {Setting::DefaultInspectorAuxiliaryKind, "pref.defaultInspectorAuxiliaryKind"_L1, Kind::PanelKind, AuxiliaryPanelKind::none, Rule::None},
            {Setting::DimInactiveLayers, "pref.dimInactiveLayers"_L1, Kind::Boolean, true, Rule::None},
            {Setting::InactiveLayerDimPercent, "pref.inactiveLayerDimPercent"_L1, Kind::Real, 20.0, Rule::None},
            {Setting::DefaultStripHeight, "pref.defaultStripHeight"_L1, Kind::Real, 264.0, Rule::None},
            {Setting::ShowStripReadiness, "pref.showStripReadiness"_L1, Kind::Boolean, true, Rule::None},
            {Setting::ShowFoldAnimation, "pref.showFoldAnimation"_L1, Kind::Boolean, true, Rule::None},
            {Setting::ShowGuides, "pref.showGuides"_L1, Kind::Boolean, true, Rule::None},
            {Setting::StickyGuides, "pref.stickyGuides"_L1, Kind::Boolean, false, Rule::None},
            {Setting::FunctionShortcuts, "pref.functionShortcuts"_L1, Kind::Shortcuts, defaultShortcuts(), Rule::SeedShortcuts},
            {Setting::MuteShortcutKey, "pref.muteShortcutKey"_L1, Kind::Text, QStringLiteral("m"), Rule::None},
            {Setting::JumpToStartShortcutKey, "pref.jumpToStartShortcutKey"_L1, Kind::Text, QStringLiteral("w"), Rule::None},
            {Setting::DefaultFFTSize, "pref.defaultFFTSize"_L1, Kind::Integer, qint64(2048), Rule::None},
            {Setting::DefaultFFTOverlap, "pref.defaultFFTOverlap"_L1, Kind::Integer, qint64(4), Rule::FFTOverlap},
            {Setting::DefaultFFTWindow, "pref.defaultFFTWindow"_L1, Kind::Text, QStringLiteral("Hann"), Rule::FFTWindow},
            {Setting::DefaultLilyPondTempo, "pref.defaultLilyPondTempo"_L1, Kind::Real, 120.0, Rule::None},
            {Setting::DefaultLilyPondBeatsPerMeasure, "pref.defaultLilyPondBeatsPerMeasure"_L1, Kind::Integer, qint64(1), Rule::None},
            {Setting::DefaultLilyPondBeatUnit, "pref.defaultLilyPondBeatUnit"_L1, Kind::Integer, qint64(4), Rule::None},
            {Setting::DefaultLilyPondMaxDivider, "pref.defaultLilyPondMaxDivider"_L1, Kind::Integer, qint64(7), Rule::None},
            {Setting::DefaultLilyPondClefRepeatBars, "pref.defaultLilyPondClefRepeatBars"_L1, Kind::Integer, qint64(8), Rule::None},
            {Setting::DefaultLilyPondDynamicsThresholds, "pref.defaultLilyPondDynamicsThresholds"_L1, Kind::Text, QStringLiteral("ffff=-5 fff=-10 ff=-15 f=-20 mf=-25 mp=-30 p=-35 pp=-40 ppp=-45 pppp=-50"), Rule::OldDynamicsThresholds},
            {Setting::DefaultLilyPondDynamicsFallback, "pref.defaultLilyPondDynamicsFallback"_L1, Kind::Text, QStringLiteral("ppppp"), Rule::None},
            {Setting::DefaultLilyPondUseExistingDynamics, "pref.defaultLilyPondUseExistingDynamics"_L1, Kind::Boolean, true, Rule::None},
            {Setting::DefaultLilyPondShortEventHandling, "pref.defaultLilyPondShortEventHandling"_L1, Kind::Text, QStringLiteral("keep"), Rule::None},
            {Setting::DefaultLilyPondStaves, "pref.defaultLilyPondStaves"_L1, Kind::Text, QStringLiteral("by range (up to 4 staves)"), Rule::None},
            {Setting::DefaultLilyPondUseQuarterTones, "pref.defaultLilyPondUseQuarterTones"_L1, Kind::Boolean, true, Rule::None},
            {Setting::DefaultLilyPondShowCentDeviation, "pref.defaultLilyPondShowCentDeviation"_L1, Kind::Boolean, false, Rule::None},
            {Setting::DefaultLilyPondShowGlissando, "pref.defaultLilyPondShowGlissando"_L1, Kind::Boolean, false, Rule::None},
            {Setting::DefaultLilyPondShowDynamics, "pref.defaultLilyPondShowDynamics"_L1, Kind::Boolean, true, Rule::None},
            {Setting::DefaultLilyPondShowTuningReference, "pref.defaultLilyPondShowTuningReference"_L1, Kind::Boolean, false, Rule::None},
            {Setting::DefaultLilyPondAnnotationKey, "pref.defaultLilyPondAnnotationKey"_L1, Kind::Text, QStringLiteral("description"), Rule::None},
            {Setting::PlaybackCursorBehavior, "pref.playbackCursorBehavior"_L1, Kind::CursorBehavior, PlaybackCursorBehavior::returnToStart, Rule::None},
            {Setting::ClearLogsBeforeEachRun, "pref.clearLogsBeforeEachRun"_L1, Kind::Boolean, true, Rule::None},
            {Setting::OutputDeviceUID, "pref.outputDeviceUID"_L1, Kind::OptionalText, std::optional<QString>(), Rule::None},
            {Setting::OutputDeviceName, "pref.outputDeviceName"_L1, Kind::OptionalText, std::optional<QString>(), Rule::LegacyOutputDevice},
            {Setting::AudioBufferSize, "pref.audioBufferSize"_L1, Kind::OptionalInteger, std::optional<qint64>(), Rule::None},
            {Setting::AudioFileFadesEnabled, "pref.audioFileFadesEnabled"_L1, Kind::Boolean, true, Rule::None},
            {Setting::AudioFileFadeMilliseconds, "pref.audioFileFadeMilliseconds"_L1, Kind::Real, 5.0, Rule::None},
            {Setting::PanLaw, "pref.panLaw"_L1, Kind::Text, QStringLiteral("-3 dB (equal power)"), Rule::PanLaw},
            {Setting::AutoLinkAudioFileStartToPosition, "pref.autoLinkAudioFileStartToPosition"_L1, Kind::Boolean, true, Rule::None},
            {Setting::AutomationRateAudio, "pref.automationRateAudio"_L1, Kind::Real, 50.0, Rule::None},
            {Setting::OutputTestLevelDB, "pref.outputTestLevelDB"_L1, Kind::Real, -30.0, Rule::TestLevel},
            {Setting::MidiDestinationID, "pref.midiDestinationID"_L1, Kind::OptionalDevice, std::optional<qint32>(), Rule::None},
            {Setting::DefaultMIDIChannel, "pref.defaultMIDIChannel"_L1, Kind::Integer, qint64(1), Rule::None},
            {Setting::DefaultMIDIMessage, "pref.defaultMIDIMessage"_L1, Kind::Text, QStringLiteral("noteOn"), Rule::None},
            {Setting::DefaultMIDIControllerNumber, "pref.defaultMIDIControllerNumber"_L1, Kind::Integer, qint64(1), Rule::None},
            {Setting::DefaultMIDIValueSource, "pref.defaultMIDIValueSource"_L1, Kind::Text, QStringLiteral(""), Rule::None},
            {Setting::MidiVelocityFloorDB, TesselDefaultsKeys::midiVelocityFloorDB, Kind::Real, -80.0, Rule::None},
            {Setting::MidiVelocityCeilingDB, TesselDefaultsKeys::midiVelocityCeilingDB, Kind::Real, 0.0, Rule::None},
            {Setting::AutomationRateMIDI, "pref.automationRateMIDI"_L1, Kind::Real, 50.0, Rule::None},
            {Setting::DefaultOSCIPAddress, "pref.defaultOSCIPAddress"_L1, Kind::Text, QStringLiteral("127.0.0.1"), Rule::None},
            {Setting::DefaultOSCPort, "pref.defaultOSCPort"_L1, Kind::Integer, qint64(9000), Rule::None},
            {Setting::DefaultOSCAddress, "pref.defaultOSCAddress"_L1, Kind::Text, QStringLiteral("/tessel/test"), Rule::OldOSCAddress},
            {Setting::DefaultOSCValueSource, "pref.defaultOSCValueSource"_L1, Kind::Text, QStringLiteral("volume"), Rule::None},
            {Setting::AutomationRateOSC, "pref.automationRateOSC"_L1, Kind::Real, 50.0, Rule::None},
            {Setting::DefaultShellKind, "pref.defaultShellKind"_L1, Kind::Text, QStringLiteral("zsh"), Rule::ShellKind},
            {Setting::VideoPreviewMaxWidth, "pref.videoPreviewMaxWidth"_L1, Kind::Integer, qint64(320), Rule::None},
            {Setting::VideoPreviewCacheFormat, "pref.videoPreviewCacheFormat"_L1, Kind::StrictText, QStringLiteral("raw"), Rule::None},
            {Setting::VideoPreviewCacheLocation, "pref.videoPreviewCacheLocation"_L1, Kind::StrictText, QStringLiteral("localCacheDirectory"), Rule::None},
            {Setting::AutoLinkVideoFileStartToPosition, "pref.autoLinkVideoFileStartToPosition"_L1, Kind::Boolean, true, Rule::None},
            {Setting::AutomationRateVideo, "pref.automationRateVideo"_L1, Kind::Real, 30.0, Rule::None},
            {Setting::DefaultVideoRenderWidth, "pref.defaultVideoRenderWidth"_L1, Kind::Integer, qint64(1920), Rule::None},
            {Setting::DefaultVideoRenderHeight, "pref.defaultVideoRenderHeight"_L1, Kind::Integer, qint64(1080), Rule::None},
            {Setting::DefaultVideoRenderFrameRate, "pref.defaultVideoRenderFrameRate"_L1, Kind::Real, 30.0, Rule::None},
            {Setting::DefaultVideoRenderFormat, "pref.defaultVideoRenderFormat"_L1, Kind::StrictText, QStringLiteral("h264"), Rule::None},
            {Setting::DefaultVideoBackgroundColour, "pref.defaultVideoBackgroundColour"_L1, Kind::Colour, TesselColour{0, 0, 0, 1}, Rule::None},
            {Setting::LilyPondPath, "pref.lilyPondPath"_L1, Kind::Text, QStringLiteral(""), Rule::None},
            {Setting::CsoundPreferredVersion, TesselDefaultsKeys::csoundVersion, Kind::Integer, qint64(6), Rule::CsoundVersion},
            {Setting::UpdateCheck, "pref.updateCheck"_L1, Kind::UpdateCheck, UpdateCheckSetting::notAsked, Rule::TooltipHandOver},
            {Setting::DefaultDMXTransport, "pref.defaultDMXTransport"_L1, Kind::Text, QStringLiteral("serial"), Rule::None},
            {Setting::DefaultDMXSerialDevice, "pref.defaultDMXSerialDevice"_L1, Kind::Text, QStringLiteral(""), Rule::None},
            {Setting::DefaultDMXIPAddress, "pref.defaultDMXIPAddress"_L1, Kind::Text, QStringLiteral("127.0.0.1"), Rule::None},
            {Setting::DefaultDMXPort, "pref.defaultDMXPort"_L1, Kind::Integer, qint64(6454), Rule::None},
            {Setting::DefaultDMXUniverse, "pref.defaultDMXUniverse"_L1, Kind::Integer, qint64(0), Rule::None},
            {Setting::DefaultDMXChannel, "pref.defaultDMXChannel"_L1, Kind::Integer, qint64(1), Rule::None},
            {Setting::DefaultDMXValueSource, "pref.defaultDMXValueSource"_L1, Kind::Text, QStringLiteral("volume"), Rule::None},
            {Setting::AutomationRateDMX, "pref.automationRateDMX"_L1, Kind::Real, 40.0, Rule::None},
            {Setting::ReferenceTuningHz, "pref.referenceTuningHz"_L1, Kind::Real, 440.0, Rule::TuningHandOver},
            // clang-format on
        };
        // Values are stored by position: the table must list every setting in declaration order.
        bool inOrder = list.size() == static_cast<size_t>(Setting::Count);
        // Stops at the first row whose position differs from its Setting number; the loop is
        // skipped when the count is already wrong.
        for (size_t i = 0; inOrder && i < list.size(); ++i)
            inOrder = static_cast<size_t>(list[i].setting) == i;
        // A misplaced row would make getters read another setting's value, perhaps of another
        // type, so the program ends here at once instead.
        if (!inOrder)
            qFatal("The preference table does not follow the order of its settings");
        return list;
    }();
    return table;
}

const TesselPreferences::Entry &TesselPreferences::entry(Setting setting)
{
    // Direct indexing, which the order check in entries() makes correct. Setting::Count is no
    // setting and must not be passed.
    return entries()[static_cast<size_t>(setting)];
}

// ---------------------------------------------------------------------------------------------
// Creation

TesselPreferences::TesselPreferences(TesselUserDefaults &store, Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Checked in debug builds only, as with every Qt assertion.
    Q_ASSERT_X(isMainThread(), "TesselPreferences", "the preferences are created on the main thread");
    // Each service left empty gets a stand-by here, so the rest of the class can call them without
    // a test; calling an empty std::function would throw. This must happen before the reading
    // loop, which already uses them.
    if (!m_services.currentFunctionName)
        m_services.currentFunctionName = [](const QString &name) { return name; };
    // Without a source of devices the list is empty, and the migration of an old device number
    // finds no match.
    if (!m_services.availableOutputs)
        m_services.availableOutputs = [] { return QList<AudioOutput>(); };
    if (!m_services.setTooltipsEnabled)
        m_services.setTooltipsEnabled = [](bool) {};
    if (!m_services.setBackgroundTexture)
        m_services.setBackgroundTexture = [](bool, double) {};
    if (!m_services.setReferenceFrequency)
        m_services.setReferenceFrequency = [](double) {};
    // Looks up zsh on each call. During reading it is asked once, for the one row with the
    // ShellKind rule.
    if (!m_services.isZshInstalled)
        m_services.isZshInstalled = [] { return !QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty(); };

    const std::vector<Entry> &table = entries();
    // Reserving first means the vector does not move while it fills.
    m_values.reserve(table.size());
    for (const Entry &item : table) {
        // The value is held before its follow-up runs, since the follow-up reads it through the
        // getters or changes it in place. At that moment only the rows up to this one are held, so
        // a follow-up may use no later setting.
        m_values.push_back(read(store, item));
        runAfterReading(store, item);
    }

    // Only "pref.updateCheck" follows outside changes; the notifier covers whichever store is
    // standard when the change happens.
    connect(&TesselUserDefaults::notifier(), &TesselUserDefaultsNotifier::storeChanged, this,
        &TesselPreferences::storeChanged);
}

TesselPreferences::~TesselPreferences() = default;

// Converts one stored value by its kind, without changing the store. A missing or unusable value
// gives the fallback, or none for the optional kinds, so a damaged key costs only its own setting.
TesselPreferences::Value TesselPreferences::read(const TesselUserDefaults &store, const Entry &item)
{
    const QString key = item.key;
    const TCValue stored = store.value(key);
    switch (item.kind) {
    case Kind::Boolean:
        // The exact readings give none for a value that does not fit the type, and the fallback
        // then steps in.
        return TesselUserDefaults::exactBool(stored).value_or(std::get<bool>(item.fallback));
    case Kind::Integer: {
        qint64 value = TesselUserDefaults::exactInteger(stored).value_or(std::get<qint64>(item.fallback));
        switch (item.rule) {
        // Only a stored 7 selects 7. A missing value, 5 or 8 all read as 6.
        case Rule::CsoundVersion:
            value = TesselUserDefaults::exactInteger(stored) == 7 ? 7 : 6;
            break;
        // A stored 12 is held as 8 and a stored -10 as -3, while the store keeps its number.
        case Rule::FontSizeAdjustment:
            value = std::clamp<qint64>(value, -3, 8);
            break;
        case Rule::FFTOverlap: {
            // The accepted overlaps are the powers of two from 2 to 128. A stored 3 reads as 4,
            // the same as the default.
            static constexpr qint64 overlaps[] = {2, 4, 8, 16, 32, 64, 128};
            if (std::find(std::begin(overlaps), std::end(overlaps), value) == std::end(overlaps))
                value = 4;
            break;
        }
        default:
            break;
        }
        return value;
    }
    case Kind::Real: {
        const std::optional<double> value = TesselUserDefaults::exactReal(stored);
        if (item.rule == Rule::TestLevel) {
            // The output setup works in single precision: the level read is the nearest float.
            if (!value || std::isnan(*value))
                return -30.0;
            // -60 and everything below it, negative infinity included, read as -60. NaN was taken
            // out before, since it would pass both comparisons.
            if (*value <= -60.0)
                return -60.0;
            // The upper limit: -3 reads as -6, while -6 itself goes on to the rounding and comes
            // out unchanged.
            if (*value > -6.0)
                return -6.0;
            // A stored -20.1 is held as about -20.1000004, the nearest float widened again.
            return static_cast<double>(static_cast<float>(*value));
        }
        return value.value_or(std::get<double>(item.fallback));
    }
    case Kind::Text:
    case Kind::StrictText: {
        // The table names zsh as the default. Only when nothing is stored does the missing zsh
        // matter; a stored shell is taken as it is, with no look at what is installed.
        QString fallback = std::get<QString>(item.fallback);
        if (item.rule == Rule::ShellKind && !m_services.isZshInstalled())
            fallback = QStringLiteral("bash");
        // The strict reading is for texts where a stored number should count as absent; the other
        // reading turns the number into text.
        const std::optional<QString> text
            = item.kind == Kind::StrictText ? store.strictStringValue(key) : store.stringValue(key);
        if (!text)
            return fallback;
        // Only a text that was found reaches these rules; a missing one has already returned the
        // fallback.
        switch (item.rule) {
        case Rule::PanLaw:
            // A law that playback does not list is dropped, so the value held after reading is one
            // that playback knows.
            return panLawChoices().contains(*text) ? *text : fallback;
        case Rule::FFTWindow: {
            static const QStringList windows{
                QStringLiteral("Hann"), QStringLiteral("Hamming"), QStringLiteral("Blackman"), QStringLiteral("Gauss")};
            // The comparison is exact, so "hann" in lower case reads as the default "Hann".
            return windows.contains(*text) ? *text : fallback;
        }
        case Rule::OldOSCAddress:
            // The earlier default and an empty address both turn into today's default. The store
            // keeps the old text until the setting is assigned.
            return *text == u"/test" || text->isEmpty() ? fallback : *text;
        case Rule::OldDynamicsThresholds:
            // Someone who never changed the earlier default moves on to the new one; an edited
            // list stays.
            return *text == oldDynamicsThresholds ? fallback : *text;
        default:
            return *text;
        }
    }
    case Kind::Colour:
        // The fallback replaces the colour as a whole, never single components.
        return colourFromValue(stored).value_or(std::get<TesselColour>(item.fallback));
    case Kind::PanelKind: {
        // The enumerations are stored by name. A name that is not recognised, perhaps from another
        // release, reads as the fallback.
        const std::optional<QString> text = store.stringValue(key);
        return (text ? auxiliaryPanelKindFromRawString(*text) : std::nullopt)
            .value_or(std::get<AuxiliaryPanelKind>(item.fallback));
    }
    case Kind::CursorBehavior: {
        const std::optional<QString> text = store.stringValue(key);
        return (text ? playbackCursorBehaviorFromRawString(*text) : std::nullopt)
            .value_or(std::get<PlaybackCursorBehavior>(item.fallback));
    }
    case Kind::UpdateCheck: {
        // storeChanged() repeats this conversion with notAsked written out, so the two must keep
        // the same fallback.
        const std::optional<QString> text = store.stringValue(key);
        return (text ? updateCheckSettingFromRawString(*text) : std::nullopt)
            .value_or(std::get<UpdateCheckSetting>(item.fallback));
    }
    case Kind::OptionalText:
        // Absence is a value of its own here and not a failure, so no fallback is applied.
        return store.stringValue(key);
    case Kind::OptionalInteger:
        return TesselUserDefaults::exactInteger(stored);
    case Kind::OptionalDevice:
        // The number is cut to 32 bits and may come out negative; it is a bit pattern, not a
        // quantity.
        return deviceNumberFromValue(stored);
    case Kind::Shortcuts: {
        // Only stored data is decoded. A text that happens to contain the same JSON does not
        // count.
        const std::optional<QList<FunctionShortcut>> decoded
            = stored.isData() ? FunctionShortcut::decodeList(stored.data()) : std::nullopt;
        // The defaults step in for a missing or refused list only. A stored "[]" decodes to an
        // empty list, so a user who removed all shortcuts keeps none.
        if (!decoded)
            return defaultShortcuts();
        // Loaded entries are new entries: fresh ids, and the names functions carry today.
        QList<FunctionShortcut> shortcuts;
        shortcuts.reserve(decoded->size());
        // Translating the names here lets a list saved under a function's former name go on
        // working; the seeding that follows compares the translated names.
        for (const FunctionShortcut &shortcut : *decoded)
            shortcuts.append(
                FunctionShortcut{QUuid::createUuid(), shortcut.key, m_services.currentFunctionName(shortcut.function)});
        return shortcuts;
    }
    }
    // Reached by no kind, as each one returns above. The outer switch has no default label, so a
    // compiler can point out a kind without a branch.
    return item.fallback;
}

// Carries out what must follow one row at its place in the reading order. Rules that only shape a
// value were already applied in read() and fall to the default branch.
void TesselPreferences::runAfterReading(TesselUserDefaults &store, const Entry &item)
{
    switch (item.rule) {
    // Works on the list just read, so it sees either the user's entries or the defaults.
    case Rule::SeedShortcuts:
        seedShortcuts(store);
        break;
    // Sits on the device name row because it needs both the UID and the name to be held.
    case Rule::LegacyOutputDevice:
        migrateLegacyOutputDevice(store);
        break;
    case Rule::AppearanceHandOver:
        m_services.setBackgroundTexture(backgroundTextureEnabled(), backgroundTextureOpacity());
        break;
    // Runs long after ShowTooltips was read, at the update-check row, and hands over the value
    // held since then.
    case Rule::TooltipHandOver:
        m_services.setTooltipsEnabled(showTooltips());
        break;
    // Its row is the last of the table, so the tuning is handed over when all other settings are
    // in place.
    case Rule::TuningHandOver:
        m_services.setReferenceFrequency(referenceTuningHz());
        break;
    default:
        break;
    }
}

// Once per store: lists saved before "s" Shuffle and "r" ReverseLegato existed get them, unless
// the key or the function is already taken.
void TesselPreferences::seedShortcuts(TesselUserDefaults &store)
{
    // Once the marker is set, a user who deletes "s" or "r" does not get them back at the next
    // start.
    if (TesselUserDefaults::exactBool(store.value(seededShortcutsMarkerKey)).value_or(false))
        return;
    // A reference into m_values: entries appended below are part of the held list at once.
    auto &shortcuts = std::get<QList<FunctionShortcut>>(m_values[static_cast<size_t>(Setting::FunctionShortcuts)]);
    QSet<QString> keys;
    QSet<QString> functions;
    // as_const keeps the loop from detaching the shared list.
    for (const FunctionShortcut &shortcut : std::as_const(shortcuts)) {
        keys.insert(shortcut.key);
        functions.insert(shortcut.function);
    }
    bool appended = false;
    // Both tests matter. With "s" bound to another function, or Shuffle bound to "x", nothing is
    // added, so no key gets two functions and no function a second key. The default list already
    // has both pairs and stays as it is.
    if (!keys.contains(QStringLiteral("s")) && !functions.contains(QStringLiteral("Shuffle"))) {
        shortcuts.append(FunctionShortcut{QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("Shuffle")});
        appended = true;
    }
    // Judged apart from Shuffle: a list that has "s" but neither "r" nor ReverseLegato gets this
    // one entry.
    if (!keys.contains(QStringLiteral("r")) && !functions.contains(QStringLiteral("ReverseLegato"))) {
        shortcuts.append(FunctionShortcut{QUuid::createUuid(), QStringLiteral("r"), QStringLiteral("ReverseLegato")});
        appended = true;
    }
    // Set even when nothing was added, so that the question is settled for this store.
    store.setBool(seededShortcutsMarkerKey, true);
    // An unchanged list is not written, so a store without a list of its own does not receive the
    // defaults here.
    if (appended)
        store.setData(entry(Setting::FunctionShortcuts).key, FunctionShortcut::encodeList(shortcuts));
}

// Older versions remembered the output device by its number, which does not survive a restart of
// the audio system; the UID and name of the device with that number now replace it.
void TesselPreferences::migrateLegacyOutputDevice(TesselUserDefaults &store)
{
    const TCValue legacy = store.value(legacyOutputDeviceKey);
    // Nothing stored, or something that is no number, ends the migration and leaves the store as
    // it is.
    if (!isNumber(legacy))
        return;
    auto &uid = std::get<std::optional<QString>>(m_values[static_cast<size_t>(Setting::OutputDeviceUID)]);
    auto &name = std::get<std::optional<QString>>(m_values[static_cast<size_t>(Setting::OutputDeviceName)]);
    // A UID already held is the better record and wins; the old number is then only removed.
    if (!uid) {
        const std::optional<qint64> number = TesselUserDefaults::exactInteger(legacy);
        if (number) {
            // Compared as an unsigned 32-bit number, so a value stored as -1 matches device
            // 4294967295.
            const auto wanted = static_cast<quint32>(static_cast<quint64>(*number) & 0xFFFFFFFFu);
            for (const AudioOutput &device : m_services.availableOutputs()) {
                if (device.id != wanted)
                    continue;
                // Writes through to m_values and to the store given at creation, so this run and
                // the next one agree. The name is replaced together with the UID, even if one was
                // stored, since both must describe the same device.
                uid = device.uid;
                name = device.name;
                store.setString(entry(Setting::OutputDeviceUID).key, device.uid);
                store.setString(entry(Setting::OutputDeviceName).key, device.name);
                break;
            }
        }
    }
    // Removed also when no device matched: the number is tried once and not again when the device
    // returns.
    store.removeValue(legacyOutputDeviceKey);
}

// ---------------------------------------------------------------------------------------------
// Assignment and write-back

void TesselPreferences::assign(Setting setting, Value value)
{
    // The two bounds depend on each other and need a correction, so they take their own path;
    // every other setting is held exactly as given.
    if (setting == Setting::MidiVelocityFloorDB || setting == Setting::MidiVelocityCeilingDB) {
        assignVelocityBound(setting, std::get<double>(value));
        return;
    }
    const Entry &item = entry(setting);
    // Held before writing, because writeBack() takes the value from here. An equal value is not
    // filtered out: it is written and announced again.
    m_values[static_cast<size_t>(setting)] = std::move(value);
    // Written before the signal, so a listener finds the new value both in the getter and in the
    // store.
    writeBack(item);
    emit preferenceChanged(item.key);
}

// The floor stays at or above -200 and below the ceiling, the ceiling above the floor and at or
// below 0. NaN is refused: no clamp moves it and it never equals the value assigned, so correcting
// it would re-assign without end.
void TesselPreferences::assignVelocityBound(Setting setting, double value)
{
    const Entry &item = entry(setting);
    // The signal still goes out although nothing changed, so a field that shows the rejected entry
    // can return to the held value.
    if (std::isnan(value)) {
        qCWarning(lcPreferences).noquote() << QStringLiteral("%1: not a number was assigned; the value stays %2.")
                                                  .arg(QString(item.key))
                                                  .arg(std::get<double>(stored(setting)));
        emit preferenceChanged(item.key);
        return;
    }
    double corrected = value;
    if (setting == Setting::MidiVelocityFloorDB) {
        if (corrected <= -200)
            corrected = -200;
        // The bounds stay 1 dB apart. With the ceiling at 0, a floor of 5 becomes -1, -250 becomes
        // -200, and -40 passes unchanged.
        const double limit = midiVelocityCeilingDB() - 1;
        if (limit < corrected)
            corrected = limit;
    } else {
        // The same gap seen from above. With the floor at -80, a ceiling of -100 becomes -79,
        // while 3 becomes 0 through the next step.
        const double limit = midiVelocityFloorDB() + 1;
        if (corrected < limit)
            corrected = limit;
        if (corrected > 0)
            corrected = 0;
    }
    // The uncorrected value is held for a moment, so a listener to the first of the two signals
    // reads what was typed.
    m_values[static_cast<size_t>(setting)] = value;
    if (corrected != value) {
        // The assigned value is announced, then replaced by the corrected one, which is written.
        emit preferenceChanged(item.key);
        m_values[static_cast<size_t>(setting)] = corrected;
    }
    // Runs after the correction, so the store receives the corrected bound and not the typed one.
    writeBack(item);
    emit preferenceChanged(item.key);
}

void TesselPreferences::writeBack(const Entry &item)
{
    // Looked up on each call: the value goes to the store that is standard now, whichever store
    // the constructor was given.
    TesselUserDefaults &store = TesselUserDefaults::standard();
    const QString key = item.key;
    const Value &value = stored(item.setting);
    // Mirrors read(): what each branch writes must be a form that its counterpart there accepts.
    switch (item.kind) {
    case Kind::Boolean:
        store.setBool(key, std::get<bool>(value));
        break;
    case Kind::Integer:
        store.setInteger(key, std::get<qint64>(value));
        break;
    case Kind::Real:
        store.setReal(key, std::get<double>(value));
        break;
    case Kind::Text:
    case Kind::StrictText:
        store.setString(key, std::get<QString>(value));
        break;
    case Kind::Colour:
        // All four components go out as doubles without rounding, so the colour reads back equal.
        store.setValue(key, colourValue(std::get<TesselColour>(value)));
        break;
    case Kind::PanelKind:
        // The leading :: is needed, since the class has a rawString of its own that hides the
        // outer functions of that name.
        store.setString(key, ::rawString(std::get<AuxiliaryPanelKind>(value)));
        break;
    case Kind::CursorBehavior:
        // Here the class's own rawString is meant.
        store.setString(key, rawString(std::get<PlaybackCursorBehavior>(value)));
        break;
    case Kind::UpdateCheck: {
        // Written only when the store holds something else, so that following an outside change
        // writes nothing back.
        const QString text = ::rawString(std::get<UpdateCheckSetting>(value));
        if (store.strictStringValue(key) != text)
            store.setString(key, text);
        break;
    }
    case Kind::OptionalText:
        // None is stored as the absence of the key, which read() gives back as none.
        if (const auto &text = std::get<std::optional<QString>>(value))
            store.setString(key, *text);
        else
            store.removeValue(key);
        break;
    case Kind::OptionalInteger:
        // As with the texts, no number is written to stand for "none", so every stored integer is
        // a real choice.
        if (const auto &number = std::get<std::optional<qint64>>(value))
            store.setInteger(key, *number);
        else
            store.removeValue(key);
        break;
    case Kind::OptionalDevice:
        // The signed number is stored, negative if the top bit is set; the reading keeps the low
        // 32 bits and so restores it.
        if (const auto &number = std::get<std::optional<qint32>>(value))
            store.setInteger(key, *number);
        else
            store.removeValue(key);
        break;
    case Kind::Shortcuts: {
        // The ids are written too, but the next reading replaces them, so they must not be used to
        // recognise an entry across starts.
        const QByteArray data = FunctionShortcut::encodeList(std::get<QList<FunctionShortcut>>(value));
        if (data.isEmpty())
            qCWarning(lcPreferences) << "The function shortcuts could not be encoded; the stored list stays.";
        else
            store.setData(key, data);
        break;
    }
    }

    // The services hear of these two settings before preferenceChanged goes out. They are called
    // on every assignment, even with an equal value.
    if (item.setting == Setting::ShowTooltips)
        m_services.setTooltipsEnabled(showTooltips());
    else if (item.setting == Setting::ReferenceTuningHz)
        m_services.setReferenceFrequency(referenceTuningHz());
}

void TesselPreferences::storeChanged()
{
    // The notifier does not lead to a full reading: the other settings keep what they hold,
    // whatever changed in the store.
    const Entry &item = entry(Setting::UpdateCheck);
    const std::optional<QString> text = TesselUserDefaults::standard().stringValue(item.key);
    const UpdateCheckSetting setting
        = (text ? updateCheckSettingFromRawString(*text) : std::nullopt).value_or(UpdateCheckSetting::notAsked);
    // Ends the circle. An assignment made here holds its value before it writes, so a notice
    // caused by that write finds both sides equal and stops.
    if (setting == updateCheck())
        return;
    // Goes the same way as a setter call, so listeners cannot tell an outside change from one made
    // in the application.
    assign(Setting::UpdateCheck, setting);
}

// ---------------------------------------------------------------------------------------------
// Computed values, shortcuts, routings, constants

TesselColour TesselPreferences::selectionColour() const
{
    // The custom colour stays held while the switch is off and comes back when it is turned on. A
    // change of the result is announced only under the key of the setting behind it.
    return useCustomSelectionColour() ? customSelectionColour() : tesselDefaultSelectionColour();
}

double TesselPreferences::inactiveLayerOpacity() const
{
    // A dim of 20 percent gives an opacity of 0.8. With dimming off the percentage is kept but has
    // no effect.
    return dimInactiveLayers() ? 1.0 - inactiveLayerDimPercent() / 100.0 : 1.0;
}

std::optional<QString> TesselPreferences::functionForKey(const QString &key) const
{
    // The first match in list order wins, so a later entry with the same key is not reached. Case
    // counts: "S" does not find "s".
    for (const FunctionShortcut &shortcut : std::get<QList<FunctionShortcut>>(stored(Setting::FunctionShortcuts))) {
        if (shortcut.key == key)
            return shortcut.function;
    }
    return std::nullopt;
}

void TesselPreferences::rememberRouting(const QList<qint64> &routing)
{
    // An empty routing has nothing to remember and must not become an entry for zero channels.
    if (routing.isEmpty())
        return;
    TesselUserDefaults &store = TesselUserDefaults::standard();
    // The stored value is rebuilt in full, since one key holds the routings of all channel counts.
    TCDictionary dictionary;
    // A damaged memory is replaced as a whole.
    if (const auto table = routingTable(store.value(outputRoutingKey))) {
        for (const auto &[channels, outputs] : *table) {
            TCArray array;
            for (qint64 output : outputs)
                array.append(TCValue(static_cast<long long>(output)));
            dictionary.insert(TCKey(channels), TCValue(array));
        }
    }
    TCArray array;
    for (qint64 output : routing)
        array.append(TCValue(static_cast<long long>(output)));
    // The number of outputs is the key: the routing [3, 4] is kept under "2". It goes in after the
    // older entries were copied.
    dictionary.insert(TCKey(QString::number(routing.size())), TCValue(array));
    store.setValue(outputRoutingKey, TCValue(dictionary));
}

std::optional<QList<qint64>> TesselPreferences::rememberedRouting(qint64 channels)
{
    // Read afresh from the store on each call, so it reflects the latest rememberRouting().
    const auto table = routingTable(TesselUserDefaults::standard().value(outputRoutingKey));
    if (!table)
        return std::nullopt;
    const QString key = QString::number(channels);
    for (const auto &[count, outputs] : *table) {
        if (count != key)
            continue;
        // The stored entry must fit its own key. For two channels [3, 4] is returned, while [1] is
        // too short and [0, 4] has an output below 1; both give none.
        if (outputs.size() != channels
            || std::any_of(outputs.begin(), outputs.end(), [](qint64 output) { return output < 1; }))
            return std::nullopt;
        return outputs;
    }
    return std::nullopt;
}

// Made once per process, so everyone who gets this list sees the same ids. It serves as the
// fallback of the shortcuts row and also replaces a list that cannot be decoded.
const QList<FunctionShortcut> &TesselPreferences::defaultShortcuts()
{
    static const QList<FunctionShortcut> shortcuts = [] {
        // The order here is the order in which functionForKey() searches. "s" and "r" are
        // included, so the seeding leaves a fresh list alone.
        const std::pair<const char16_t *, const char16_t *> pairs[] = {
            {u"<", u"Cresc"},
            {u">", u"Decresc"},
            {u"l", u"Legato"},
            {u"s", u"Shuffle"},
            {u"r", u"ReverseLegato"},
            {u"a", u"AlignOnVolume"},
            {u"p", u"AlignOnFreq"},
            {u"c", u"SetCSInstr"},
        };
        QList<FunctionShortcut> list;
        for (const auto &[key, function] : pairs)
            list.append(FunctionShortcut{QUuid::createUuid(), QString::fromUtf16(key), QString::fromUtf16(function)});
        return list;
    }();
    return shortcuts;
}

// The names come from the playback side, so a law added there is accepted when reading without a
// change here. They are fetched on the first call and kept.
const QStringList &TesselPreferences::panLawChoices()
{
    static const QStringList choices = panLawRawValues();
    return choices;
}

// Copies the playback side's devices into the shape that the services use. The fields are filled
// by position, in the order id, name, UID, and name and UID are both texts, so a swap would go
// unnoticed by the compiler.
QList<TesselPreferences::AudioOutput> TesselPreferences::audioHostOutputs()
{
    QList<AudioOutput> outputs;
    for (const TesselAudioDevice &device : TesselAudioDevices::availableOutputs())
        outputs.append({device.id, device.name, device.uid});
    return outputs;
}

// The bytes are FF7A1A. It also serves as fallback for the cursor, the local ruler and the middle
// FFT colour, so a change here shifts all of those that were never set.
TesselColour TesselPreferences::tesselDefaultSelectionColour()
{
    return opaque(1, 122.0 / 255.0, 26.0 / 255.0);
}

// The bytes are BFA635.
TesselColour TesselPreferences::tesselDefaultEnvelopeColour()
{
    return opaque(191.0 / 255.0, 166.0 / 255.0, 53.0 / 255.0);
}

// Given in decimals and not bytes: 0.84 is 214.2 / 255, so no hexadecimal text gives exactly this
// colour.
TesselColour TesselPreferences::tesselDefaultYellow()
{
    return opaque(1, 0.84, 0.04);
}

// The bytes are FF9A4D, a lighter orange than the selection colour.
TesselColour TesselPreferences::tesselDefaultPanningColour()
{
    return opaque(1, 154.0 / 255.0, 77.0 / 255.0);
}

// These names are what the store holds. Renaming one would make saved choices unreadable, and they
// would fall back to the default.
QString TesselPreferences::rawString(PlaybackCursorBehavior behavior)
{
    switch (behavior) {
    case PlaybackCursorBehavior::stayAtStopPosition:
        return QStringLiteral("stayAtStopPosition");
    case PlaybackCursorBehavior::returnToStart:
        return QStringLiteral("returnToStart");
    }
    // Only a value outside the enumeration gets here; it is named like the default.
    return QStringLiteral("returnToStart");
}

std::optional<TesselPreferences::PlaybackCursorBehavior> TesselPreferences::playbackCursorBehaviorFromRawString(
    QStringView text)
{
    // Searches by the names that rawString() writes, so the two directions cannot drift apart. A
    // new behaviour must also join allPlaybackCursorBehaviors(), or it would be written but not
    // recognised.
    for (PlaybackCursorBehavior behavior : allPlaybackCursorBehaviors()) {
        if (text == rawString(behavior))
            return behavior;
    }
    return std::nullopt;
}

const QList<TesselPreferences::PlaybackCursorBehavior> &TesselPreferences::allPlaybackCursorBehaviors()
{
    // Built on first use and shared; the order is also the search order when reading.
    static const QList<PlaybackCursorBehavior> all{
        PlaybackCursorBehavior::stayAtStopPosition, PlaybackCursorBehavior::returnToStart};
    return all;
}

// ---------------------------------------------------------------------------------------------
// Properties

bool TesselPreferences::showTooltips() const
{
    // All getters follow this pattern. The type named in std::get must be the one in the setting's
    // table row, or the call throws.
    return std::get<bool>(stored(Setting::ShowTooltips));
}

// Besides storing the value, this reaches the tool-tip service at once, before the signal.
void TesselPreferences::setShowTooltips(bool value)
{
    assign(Setting::ShowTooltips, value);
}

bool TesselPreferences::useCustomSelectionColour() const
{
    return std::get<bool>(stored(Setting::UseCustomSelectionColour));
}

// The background texture service is tied to this row only while reading; an assignment does not
// call it.
void TesselPreferences::setUseCustomSelectionColour(bool value)
{
    assign(Setting::UseCustomSelectionColour, value);
}

TesselColour TesselPreferences::customSelectionColour() const
{
    return std::get<TesselColour>(stored(Setting::CustomSelectionColour));
}

// Takes effect in selectionColour() only while the custom colour is switched on, but is stored and
// announced either way.
void TesselPreferences::setCustomSelectionColour(const TesselColour &value)
{
    assign(Setting::CustomSelectionColour, value);
}

TesselColour TesselPreferences::playbackCursorColour() const
{
    return std::get<TesselColour>(stored(Setting::PlaybackCursorColour));
}

// An independent colour: it begins as the default orange and does not change with the custom
// selection colour.
void TesselPreferences::setPlaybackCursorColour(const TesselColour &value)
{
    assign(Setting::PlaybackCursorColour, value);
}

double TesselPreferences::playbackCursorWidth() const
{
    return std::get<double>(stored(Setting::PlaybackCursorWidth));
}

// No limit applies to the width, neither when reading nor here.
void TesselPreferences::setPlaybackCursorWidth(double value)
{
    assign(Setting::PlaybackCursorWidth, value);
}

TesselColour TesselPreferences::localRulerColour() const
{
    return std::get<TesselColour>(stored(Setting::LocalRulerColour));
}

// Also starts from the default orange and is set apart from the cursor's colour.
void TesselPreferences::setLocalRulerColour(const TesselColour &value)
{
    assign(Setting::LocalRulerColour, value);
}

TesselColour TesselPreferences::defaultEnvelopeColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultEnvelopeColour));
}

// The opacity is stored along with the colour, as in all colour settings of this kind.
void TesselPreferences::setDefaultEnvelopeColour(const TesselColour &value)
{
    assign(Setting::DefaultEnvelopeColour, value);
}

TesselColour TesselPreferences::defaultPitchContourColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultPitchContourColour));
}

// Shares its yellow fallback with the high FFT colour and the automation segments, but each is
// stored under its own key.
void TesselPreferences::setDefaultPitchContourColour(const TesselColour &value)
{
    assign(Setting::DefaultPitchContourColour, value);
}

TesselColour TesselPreferences::defaultFFTMidColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultFFTMidColour));
}

void TesselPreferences::setDefaultFFTMidColour(const TesselColour &value)
{
    assign(Setting::DefaultFFTMidColour, value);
}

TesselColour TesselPreferences::defaultFFTHighColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultFFTHighColour));
}

// Set separately from the middle colour; no order or contrast between the two is checked.
void TesselPreferences::setDefaultFFTHighColour(const TesselColour &value)
{
    assign(Setting::DefaultFFTHighColour, value);
}

TesselColour TesselPreferences::defaultAutomationPointColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultAutomationPointColour));
}

// Uses the same cream fallback as the panning points, so the two look alike until one is changed.
void TesselPreferences::setDefaultAutomationPointColour(const TesselColour &value)
{
    assign(Setting::DefaultAutomationPointColour, value);
}

TesselColour TesselPreferences::defaultAutomationSegmentColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultAutomationSegmentColour));
}

void TesselPreferences::setDefaultAutomationSegmentColour(const TesselColour &value)
{
    assign(Setting::DefaultAutomationSegmentColour, value);
}

TesselColour TesselPreferences::defaultPanningPointColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultPanningPointColour));
}

void TesselPreferences::setDefaultPanningPointColour(const TesselColour &value)
{
    assign(Setting::DefaultPanningPointColour, value);
}

TesselColour TesselPreferences::defaultPanningSegmentColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultPanningSegmentColour));
}

// The panning segments have an orange of their own as fallback, while the automation segments
// start yellow.
void TesselPreferences::setDefaultPanningSegmentColour(const TesselColour &value)
{
    assign(Setting::DefaultPanningSegmentColour, value);
}

TesselColour TesselPreferences::defaultLinkColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultLinkColour));
}

void TesselPreferences::setDefaultLinkColour(const TesselColour &value)
{
    assign(Setting::DefaultLinkColour, value);
}

qint64 TesselPreferences::inspectorDecimalPlaces() const
{
    return std::get<qint64>(stored(Setting::InspectorDecimalPlaces));
}

// The number is held as given. Documents work with their own copy in DocumentSettings, which this
// call does not touch.
void TesselPreferences::setInspectorDecimalPlaces(qint64 value)
{
    assign(Setting::InspectorDecimalPlaces, value);
}

qint64 TesselPreferences::uiFontSizeAdjustment() const
{
    return std::get<qint64>(stored(Setting::UiFontSizeAdjustment));
}

// The range -3 to 8 belongs to the reading. An assigned 12 is held and stored as 12, and reads as
// 8 at the next creation.
void TesselPreferences::setUiFontSizeAdjustment(qint64 value)
{
    assign(Setting::UiFontSizeAdjustment, value);
}

QString TesselPreferences::defaultFontName() const
{
    return std::get<QString>(stored(Setting::DefaultFontName));
}

// Any text is accepted; no check is made that such a font exists.
void TesselPreferences::setDefaultFontName(const QString &value)
{
    assign(Setting::DefaultFontName, value);
}

double TesselPreferences::defaultFontSize() const
{
    return std::get<double>(stored(Setting::DefaultFontSize));
}

void TesselPreferences::setDefaultFontSize(double value)
{
    assign(Setting::DefaultFontSize, value);
}

QString TesselPreferences::defaultFontWeight() const
{
    return std::get<QString>(stored(Setting::DefaultFontWeight));
}

void TesselPreferences::setDefaultFontWeight(const QString &value)
{
    assign(Setting::DefaultFontWeight, value);
}

bool TesselPreferences::defaultFontItalic() const
{
    return std::get<bool>(stored(Setting::DefaultFontItalic));
}

void TesselPreferences::setDefaultFontItalic(bool value)
{
    assign(Setting::DefaultFontItalic, value);
}

QString TesselPreferences::defaultFontColour() const
{
    return std::get<QString>(stored(Setting::DefaultFontColour));
}

// A text, unlike the other colour settings, so it is stored as a string and not as four numbers.
void TesselPreferences::setDefaultFontColour(const QString &value)
{
    assign(Setting::DefaultFontColour, value);
}

AuxiliaryPanelKind TesselPreferences::defaultPoolAuxiliaryKind() const
{
    return std::get<AuxiliaryPanelKind>(stored(Setting::DefaultPoolAuxiliaryKind));
}

// Stored by name. The pool and the inspector have separate keys, both starting with no panel.
void TesselPreferences::setDefaultPoolAuxiliaryKind(AuxiliaryPanelKind value)
{
    assign(Setting::DefaultPoolAuxiliaryKind, value);
}

AuxiliaryPanelKind TesselPreferences::defaultInspectorAuxiliaryKind() const
{
    return std::get<AuxiliaryPanelKind>(stored(Setting::DefaultInspectorAuxiliaryKind));
}

void TesselPreferences::setDefaultInspectorAuxiliaryKind(AuxiliaryPanelKind value)
{
    assign(Setting::DefaultInspectorAuxiliaryKind, value);
}

bool TesselPreferences::dimInactiveLayers() const
{
    return std::get<bool>(stored(Setting::DimInactiveLayers));
}

// Only switches the effect; inactiveLayerOpacity() returns 1 while this is off.
void TesselPreferences::setDimInactiveLayers(bool value)
{
    assign(Setting::DimInactiveLayers, value);
}

double TesselPreferences::inactiveLayerDimPercent() const
{
    return std::get<double>(stored(Setting::InactiveLayerDimPercent));
}

// A percentage, not a fraction: 20 means an opacity of 0.8 in inactiveLayerOpacity().
void TesselPreferences::setInactiveLayerDimPercent(double value)
{
    assign(Setting::InactiveLayerDimPercent, value);
}

double TesselPreferences::defaultStripHeight() const
{
    return std::get<double>(stored(Setting::DefaultStripHeight));
}

void TesselPreferences::setDefaultStripHeight(double value)
{
    assign(Setting::DefaultStripHeight, value);
}

bool TesselPreferences::showStripReadiness() const
{
    return std::get<bool>(stored(Setting::ShowStripReadiness));
}

void TesselPreferences::setShowStripReadiness(bool value)
{
    assign(Setting::ShowStripReadiness, value);
}

bool TesselPreferences::showFoldAnimation() const
{
    return std::get<bool>(stored(Setting::ShowFoldAnimation));
}

void TesselPreferences::setShowFoldAnimation(bool value)
{
    assign(Setting::ShowFoldAnimation, value);
}

bool TesselPreferences::showGuides() const
{
    return std::get<bool>(stored(Setting::ShowGuides));
}

void TesselPreferences::setShowGuides(bool value)
{
    assign(Setting::ShowGuides, value);
}

bool TesselPreferences::stickyGuides() const
{
    return std::get<bool>(stored(Setting::StickyGuides));
}

void TesselPreferences::setStickyGuides(bool value)
{
    assign(Setting::StickyGuides, value);
}

// Returns a copy. Changing it has no effect until the list is given back to
// setFunctionShortcuts().
QList<FunctionShortcut> TesselPreferences::functionShortcuts() const
{
    return std::get<QList<FunctionShortcut>>(stored(Setting::FunctionShortcuts));
}

// Replaces the whole list. Entries with the same key are accepted, and the first one then answers
// in functionForKey().
void TesselPreferences::setFunctionShortcuts(const QList<FunctionShortcut> &value)
{
    assign(Setting::FunctionShortcuts, value);
}

QString TesselPreferences::muteShortcutKey() const
{
    return std::get<QString>(stored(Setting::MuteShortcutKey));
}

// Kept outside the function shortcuts: functionForKey() does not know this key, and a clash
// between the two is not checked here.
void TesselPreferences::setMuteShortcutKey(const QString &value)
{
    assign(Setting::MuteShortcutKey, value);
}

QString TesselPreferences::jumpToStartShortcutKey() const
{
    return std::get<QString>(stored(Setting::JumpToStartShortcutKey));
}

// Likewise a key of its own, stored as a text and not part of the shortcut list.
void TesselPreferences::setJumpToStartShortcutKey(const QString &value)
{
    assign(Setting::JumpToStartShortcutKey, value);
}

qint64 TesselPreferences::defaultFFTSize() const
{
    return std::get<qint64>(stored(Setting::DefaultFFTSize));
}

// Held as given; unlike the overlap, the size is not compared with a list of accepted values when
// read.
void TesselPreferences::setDefaultFFTSize(qint64 value)
{
    assign(Setting::DefaultFFTSize, value);
}

qint64 TesselPreferences::defaultFFTOverlap() const
{
    return std::get<qint64>(stored(Setting::DefaultFFTOverlap));
}

// The list of overlaps is consulted only when reading: an assigned 3 stays 3 for this run and
// reads as 4 at the next creation.
void TesselPreferences::setDefaultFFTOverlap(qint64 value)
{
    assign(Setting::DefaultFFTOverlap, value);
}

QString TesselPreferences::defaultFFTWindow() const
{
    return std::get<QString>(stored(Setting::DefaultFFTWindow));
}

// A name outside the four known windows is held until the next reading, which replaces it with
// "Hann".
void TesselPreferences::setDefaultFFTWindow(const QString &value)
{
    assign(Setting::DefaultFFTWindow, value);
}

double TesselPreferences::defaultLilyPondTempo() const
{
    return std::get<double>(stored(Setting::DefaultLilyPondTempo));
}

// Like the LilyPond settings that follow, a starting value that is held and stored without limits.
void TesselPreferences::setDefaultLilyPondTempo(double value)
{
    assign(Setting::DefaultLilyPondTempo, value);
}

qint64 TesselPreferences::defaultLilyPondBeatsPerMeasure() const
{
    return std::get<qint64>(stored(Setting::DefaultLilyPondBeatsPerMeasure));
}

void TesselPreferences::setDefaultLilyPondBeatsPerMeasure(qint64 value)
{
    assign(Setting::DefaultLilyPondBeatsPerMeasure, value);
}

qint64 TesselPreferences::defaultLilyPondBeatUnit() const
{
    return std::get<qint64>(stored(Setting::DefaultLilyPondBeatUnit));
}

void TesselPreferences::setDefaultLilyPondBeatUnit(qint64 value)
{
    assign(Setting::DefaultLilyPondBeatUnit, value);
}

qint64 TesselPreferences::defaultLilyPondMaxDivider() const
{
    return std::get<qint64>(stored(Setting::DefaultLilyPondMaxDivider));
}

void TesselPreferences::setDefaultLilyPondMaxDivider(qint64 value)
{
    assign(Setting::DefaultLilyPondMaxDivider, value);
}

qint64 TesselPreferences::defaultLilyPondClefRepeatBars() const
{
    return std::get<qint64>(stored(Setting::DefaultLilyPondClefRepeatBars));
}

void TesselPreferences::setDefaultLilyPondClefRepeatBars(qint64 value)
{
    assign(Setting::DefaultLilyPondClefRepeatBars, value);
}

QString TesselPreferences::defaultLilyPondDynamicsThresholds() const
{
    return std::get<QString>(stored(Setting::DefaultLilyPondDynamicsThresholds));
}

// The text is stored without being parsed. If it equals the earlier default exactly, the next
// reading turns it into the present one.
void TesselPreferences::setDefaultLilyPondDynamicsThresholds(const QString &value)
{
    assign(Setting::DefaultLilyPondDynamicsThresholds, value);
}

QString TesselPreferences::defaultLilyPondDynamicsFallback() const
{
    return std::get<QString>(stored(Setting::DefaultLilyPondDynamicsFallback));
}

// The default "ppppp" lies one step below "pppp", the softest mark in the default threshold list.
void TesselPreferences::setDefaultLilyPondDynamicsFallback(const QString &value)
{
    assign(Setting::DefaultLilyPondDynamicsFallback, value);
}

bool TesselPreferences::defaultLilyPondUseExistingDynamics() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondUseExistingDynamics));
}

void TesselPreferences::setDefaultLilyPondUseExistingDynamics(bool value)
{
    assign(Setting::DefaultLilyPondUseExistingDynamics, value);
}

QString TesselPreferences::defaultLilyPondShortEventHandling() const
{
    return std::get<QString>(stored(Setting::DefaultLilyPondShortEventHandling));
}

void TesselPreferences::setDefaultLilyPondShortEventHandling(const QString &value)
{
    assign(Setting::DefaultLilyPondShortEventHandling, value);
}

QString TesselPreferences::defaultLilyPondStaves() const
{
    return std::get<QString>(stored(Setting::DefaultLilyPondStaves));
}

// Compared with nothing here, so a text that no reader knows is held all the same.
void TesselPreferences::setDefaultLilyPondStaves(const QString &value)
{
    assign(Setting::DefaultLilyPondStaves, value);
}

bool TesselPreferences::defaultLilyPondUseQuarterTones() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondUseQuarterTones));
}

void TesselPreferences::setDefaultLilyPondUseQuarterTones(bool value)
{
    assign(Setting::DefaultLilyPondUseQuarterTones, value);
}

bool TesselPreferences::defaultLilyPondShowCentDeviation() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondShowCentDeviation));
}

void TesselPreferences::setDefaultLilyPondShowCentDeviation(bool value)
{
    assign(Setting::DefaultLilyPondShowCentDeviation, value);
}

bool TesselPreferences::defaultLilyPondShowGlissando() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondShowGlissando));
}

void TesselPreferences::setDefaultLilyPondShowGlissando(bool value)
{
    assign(Setting::DefaultLilyPondShowGlissando, value);
}

bool TesselPreferences::defaultLilyPondShowDynamics() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondShowDynamics));
}

void TesselPreferences::setDefaultLilyPondShowDynamics(bool value)
{
    assign(Setting::DefaultLilyPondShowDynamics, value);
}

bool TesselPreferences::defaultLilyPondShowTuningReference() const
{
    return std::get<bool>(stored(Setting::DefaultLilyPondShowTuningReference));
}

void TesselPreferences::setDefaultLilyPondShowTuningReference(bool value)
{
    assign(Setting::DefaultLilyPondShowTuningReference, value);
}

QString TesselPreferences::defaultLilyPondAnnotationKey() const
{
    return std::get<QString>(stored(Setting::DefaultLilyPondAnnotationKey));
}

void TesselPreferences::setDefaultLilyPondAnnotationKey(const QString &value)
{
    assign(Setting::DefaultLilyPondAnnotationKey, value);
}

TesselPreferences::PlaybackCursorBehavior TesselPreferences::playbackCursorBehavior() const
{
    return std::get<PlaybackCursorBehavior>(stored(Setting::PlaybackCursorBehavior));
}

// Stored by the name that rawString() gives, so the order of the enumeration may change without
// harm to saved settings.
void TesselPreferences::setPlaybackCursorBehavior(TesselPreferences::PlaybackCursorBehavior value)
{
    assign(Setting::PlaybackCursorBehavior, value);
}

bool TesselPreferences::clearLogsBeforeEachRun() const
{
    return std::get<bool>(stored(Setting::ClearLogsBeforeEachRun));
}

void TesselPreferences::setClearLogsBeforeEachRun(bool value)
{
    assign(Setting::ClearLogsBeforeEachRun, value);
}

std::optional<QString> TesselPreferences::outputDeviceUID() const
{
    return std::get<std::optional<QString>>(stored(Setting::OutputDeviceUID));
}

// None removes the key. The name is a separate setting that this call leaves alone, so a change of
// device takes both setters and sends two signals.
void TesselPreferences::setOutputDeviceUID(const std::optional<QString> &value)
{
    assign(Setting::OutputDeviceUID, value);
}

std::optional<QString> TesselPreferences::outputDeviceName() const
{
    return std::get<std::optional<QString>>(stored(Setting::OutputDeviceName));
}

// Belongs to the UID set beside it; nothing here checks that the two describe the same device.
void TesselPreferences::setOutputDeviceName(const std::optional<QString> &value)
{
    assign(Setting::OutputDeviceName, value);
}

std::optional<qint64> TesselPreferences::audioBufferSize() const
{
    return std::get<std::optional<qint64>>(stored(Setting::AudioBufferSize));
}

// None removes the stored number; there is no default size in the table to return to.
void TesselPreferences::setAudioBufferSize(const std::optional<qint64> &value)
{
    assign(Setting::AudioBufferSize, value);
}

bool TesselPreferences::audioFileFadesEnabled() const
{
    return std::get<bool>(stored(Setting::AudioFileFadesEnabled));
}

// Documents hold their own copy of this value and announce it themselves; this call changes the
// preference only.
void TesselPreferences::setAudioFileFadesEnabled(bool value)
{
    assign(Setting::AudioFileFadesEnabled, value);
}

double TesselPreferences::audioFileFadeMilliseconds() const
{
    return std::get<double>(stored(Setting::AudioFileFadeMilliseconds));
}

void TesselPreferences::setAudioFileFadeMilliseconds(double value)
{
    assign(Setting::AudioFileFadeMilliseconds, value);
}

QString TesselPreferences::panLaw() const
{
    return std::get<QString>(stored(Setting::PanLaw));
}

// Not compared with panLawChoices() here. A text outside that list would be held now and dropped
// at the next reading.
void TesselPreferences::setPanLaw(const QString &value)
{
    assign(Setting::PanLaw, value);
}

bool TesselPreferences::autoLinkAudioFileStartToPosition() const
{
    return std::get<bool>(stored(Setting::AutoLinkAudioFileStartToPosition));
}

void TesselPreferences::setAutoLinkAudioFileStartToPosition(bool value)
{
    assign(Setting::AutoLinkAudioFileStartToPosition, value);
}

double TesselPreferences::automationRateAudio() const
{
    return std::get<double>(stored(Setting::AutomationRateAudio));
}

void TesselPreferences::setAutomationRateAudio(double value)
{
    assign(Setting::AutomationRateAudio, value);
}

double TesselPreferences::outputTestLevelDB() const
{
    return std::get<double>(stored(Setting::OutputTestLevelDB));
}

// The limits and the rounding to single precision belong to the reading: an assigned -3 is held as
// -3 and reads as -6 at the next creation.
void TesselPreferences::setOutputTestLevelDB(double value)
{
    assign(Setting::OutputTestLevelDB, value);
}

std::optional<qint32> TesselPreferences::midiDestinationID() const
{
    return std::get<std::optional<qint32>>(stored(Setting::MidiDestinationID));
}

// The number may be negative, since it carries 32 bits of an unsigned value; none removes the key
// and means no destination.
void TesselPreferences::setMidiDestinationID(const std::optional<qint32> &value)
{
    assign(Setting::MidiDestinationID, value);
}

qint64 TesselPreferences::defaultMIDIChannel() const
{
    return std::get<qint64>(stored(Setting::DefaultMIDIChannel));
}

// Held as given; no check against the range of MIDI channels is made here.
void TesselPreferences::setDefaultMIDIChannel(qint64 value)
{
    assign(Setting::DefaultMIDIChannel, value);
}

QString TesselPreferences::defaultMIDIMessage() const
{
    return std::get<QString>(stored(Setting::DefaultMIDIMessage));
}

void TesselPreferences::setDefaultMIDIMessage(const QString &value)
{
    assign(Setting::DefaultMIDIMessage, value);
}

qint64 TesselPreferences::defaultMIDIControllerNumber() const
{
    return std::get<qint64>(stored(Setting::DefaultMIDIControllerNumber));
}

void TesselPreferences::setDefaultMIDIControllerNumber(qint64 value)
{
    assign(Setting::DefaultMIDIControllerNumber, value);
}

QString TesselPreferences::defaultMIDIValueSource() const
{
    return std::get<QString>(stored(Setting::DefaultMIDIValueSource));
}

void TesselPreferences::setDefaultMIDIValueSource(const QString &value)
{
    assign(Setting::DefaultMIDIValueSource, value);
}

double TesselPreferences::midiVelocityFloorDB() const
{
    // Reading does not compare the floor with the ceiling; the gap between them is enforced only
    // when one of them is assigned.
    return std::get<double>(stored(Setting::MidiVelocityFloorDB));
}

// The value may come out changed, measured against the present ceiling, and listeners then get two
// signals. To move both bounds upwards, set the ceiling first, or the floor is held back by the
// old one.
void TesselPreferences::setMidiVelocityFloorDB(double value)
{
    assign(Setting::MidiVelocityFloorDB, value);
}

double TesselPreferences::midiVelocityCeilingDB() const
{
    return std::get<double>(stored(Setting::MidiVelocityCeilingDB));
}

// Measured against the present floor. To move both bounds downwards, set the floor first: with
// bounds at -80 and 0, a ceiling of -90 would otherwise become -79.
void TesselPreferences::setMidiVelocityCeilingDB(double value)
{
    assign(Setting::MidiVelocityCeilingDB, value);
}

double TesselPreferences::automationRateMIDI() const
{
    return std::get<double>(stored(Setting::AutomationRateMIDI));
}

void TesselPreferences::setAutomationRateMIDI(double value)
{
    assign(Setting::AutomationRateMIDI, value);
}

QString TesselPreferences::defaultOSCIPAddress() const
{
    return std::get<QString>(stored(Setting::DefaultOSCIPAddress));
}

void TesselPreferences::setDefaultOSCIPAddress(const QString &value)
{
    assign(Setting::DefaultOSCIPAddress, value);
}

qint64 TesselPreferences::defaultOSCPort() const
{
    return std::get<qint64>(stored(Setting::DefaultOSCPort));
}

// The port is kept in 64 bits and not checked against the range of port numbers.
void TesselPreferences::setDefaultOSCPort(qint64 value)
{
    assign(Setting::DefaultOSCPort, value);
}

QString TesselPreferences::defaultOSCAddress() const
{
    return std::get<QString>(stored(Setting::DefaultOSCAddress));
}

// "/test" or an empty text would be replaced by the default address at the next reading.
void TesselPreferences::setDefaultOSCAddress(const QString &value)
{
    assign(Setting::DefaultOSCAddress, value);
}

QString TesselPreferences::defaultOSCValueSource() const
{
    return std::get<QString>(stored(Setting::DefaultOSCValueSource));
}

void TesselPreferences::setDefaultOSCValueSource(const QString &value)
{
    assign(Setting::DefaultOSCValueSource, value);
}

double TesselPreferences::automationRateOSC() const
{
    return std::get<double>(stored(Setting::AutomationRateOSC));
}

void TesselPreferences::setAutomationRateOSC(double value)
{
    assign(Setting::AutomationRateOSC, value);
}

QString TesselPreferences::defaultShellKind() const
{
    return std::get<QString>(stored(Setting::DefaultShellKind));
}

// No check is made that the shell is installed; only the fallback for a missing value depends on
// that.
void TesselPreferences::setDefaultShellKind(const QString &value)
{
    assign(Setting::DefaultShellKind, value);
}

qint64 TesselPreferences::videoPreviewMaxWidth() const
{
    return std::get<qint64>(stored(Setting::VideoPreviewMaxWidth));
}

void TesselPreferences::setVideoPreviewMaxWidth(qint64 value)
{
    assign(Setting::VideoPreviewMaxWidth, value);
}

QString TesselPreferences::videoPreviewCacheFormat() const
{
    return std::get<QString>(stored(Setting::VideoPreviewCacheFormat));
}

// Read back strictly as text, so this setter's string form is the only one the reading accepts.
void TesselPreferences::setVideoPreviewCacheFormat(const QString &value)
{
    assign(Setting::VideoPreviewCacheFormat, value);
}

QString TesselPreferences::videoPreviewCacheLocation() const
{
    return std::get<QString>(stored(Setting::VideoPreviewCacheLocation));
}

void TesselPreferences::setVideoPreviewCacheLocation(const QString &value)
{
    assign(Setting::VideoPreviewCacheLocation, value);
}

bool TesselPreferences::autoLinkVideoFileStartToPosition() const
{
    return std::get<bool>(stored(Setting::AutoLinkVideoFileStartToPosition));
}

// Independent of the setting of the same kind for audio files.
void TesselPreferences::setAutoLinkVideoFileStartToPosition(bool value)
{
    assign(Setting::AutoLinkVideoFileStartToPosition, value);
}

double TesselPreferences::automationRateVideo() const
{
    return std::get<double>(stored(Setting::AutomationRateVideo));
}

void TesselPreferences::setAutomationRateVideo(double value)
{
    assign(Setting::AutomationRateVideo, value);
}

qint64 TesselPreferences::defaultVideoRenderWidth() const
{
    return std::get<qint64>(stored(Setting::DefaultVideoRenderWidth));
}

// Width and height are stored apart, each with its own signal, so a listener may see the new width
// with the old height.
void TesselPreferences::setDefaultVideoRenderWidth(qint64 value)
{
    assign(Setting::DefaultVideoRenderWidth, value);
}

qint64 TesselPreferences::defaultVideoRenderHeight() const
{
    return std::get<qint64>(stored(Setting::DefaultVideoRenderHeight));
}

void TesselPreferences::setDefaultVideoRenderHeight(qint64 value)
{
    assign(Setting::DefaultVideoRenderHeight, value);
}

double TesselPreferences::defaultVideoRenderFrameRate() const
{
    return std::get<double>(stored(Setting::DefaultVideoRenderFrameRate));
}

// Held as a real number, so rates such as 29.97 are possible.
void TesselPreferences::setDefaultVideoRenderFrameRate(double value)
{
    assign(Setting::DefaultVideoRenderFrameRate, value);
}

QString TesselPreferences::defaultVideoRenderFormat() const
{
    return std::get<QString>(stored(Setting::DefaultVideoRenderFormat));
}

void TesselPreferences::setDefaultVideoRenderFormat(const QString &value)
{
    assign(Setting::DefaultVideoRenderFormat, value);
}

TesselColour TesselPreferences::defaultVideoBackgroundColour() const
{
    return std::get<TesselColour>(stored(Setting::DefaultVideoBackgroundColour));
}

// Starts as opaque black; the opacity is kept as well.
void TesselPreferences::setDefaultVideoBackgroundColour(const TesselColour &value)
{
    assign(Setting::DefaultVideoBackgroundColour, value);
}

QString TesselPreferences::lilyPondPath() const
{
    return std::get<QString>(stored(Setting::LilyPondPath));
}

void TesselPreferences::setLilyPondPath(const QString &value)
{
    assign(Setting::LilyPondPath, value);
}

qint64 TesselPreferences::csoundPreferredVersion() const
{
    return std::get<qint64>(stored(Setting::CsoundPreferredVersion));
}

// Any number is held and stored, but the next reading knows only 6 and 7: an assigned 5 comes back
// as 6.
void TesselPreferences::setCsoundPreferredVersion(qint64 value)
{
    assign(Setting::CsoundPreferredVersion, value);
}

UpdateCheckSetting TesselPreferences::updateCheck() const
{
    // The one value that can change without a setter call, because storeChanged() follows the
    // store for it.
    return std::get<UpdateCheckSetting>(stored(Setting::UpdateCheck));
}

// The store is touched only if its text differs, yet the signal goes out on every call.
void TesselPreferences::setUpdateCheck(UpdateCheckSetting value)
{
    assign(Setting::UpdateCheck, value);
}

QString TesselPreferences::defaultDMXTransport() const
{
    return std::get<QString>(stored(Setting::DefaultDMXTransport));
}

// Stored as free text; the settings of the other transport keep their values when this one
// changes.
void TesselPreferences::setDefaultDMXTransport(const QString &value)
{
    assign(Setting::DefaultDMXTransport, value);
}

QString TesselPreferences::defaultDMXSerialDevice() const
{
    return std::get<QString>(stored(Setting::DefaultDMXSerialDevice));
}

void TesselPreferences::setDefaultDMXSerialDevice(const QString &value)
{
    assign(Setting::DefaultDMXSerialDevice, value);
}

QString TesselPreferences::defaultDMXIPAddress() const
{
    return std::get<QString>(stored(Setting::DefaultDMXIPAddress));
}

void TesselPreferences::setDefaultDMXIPAddress(const QString &value)
{
    assign(Setting::DefaultDMXIPAddress, value);
}

qint64 TesselPreferences::defaultDMXPort() const
{
    return std::get<qint64>(stored(Setting::DefaultDMXPort));
}

// Like the OSC port, not limited to the range of port numbers.
void TesselPreferences::setDefaultDMXPort(qint64 value)
{
    assign(Setting::DefaultDMXPort, value);
}

qint64 TesselPreferences::defaultDMXUniverse() const
{
    return std::get<qint64>(stored(Setting::DefaultDMXUniverse));
}

// Universes start at 0 by default, while the channel beside it starts at 1.
void TesselPreferences::setDefaultDMXUniverse(qint64 value)
{
    assign(Setting::DefaultDMXUniverse, value);
}

qint64 TesselPreferences::defaultDMXChannel() const
{
    return std::get<qint64>(stored(Setting::DefaultDMXChannel));
}

void TesselPreferences::setDefaultDMXChannel(qint64 value)
{
    assign(Setting::DefaultDMXChannel, value);
}

QString TesselPreferences::defaultDMXValueSource() const
{
    return std::get<QString>(stored(Setting::DefaultDMXValueSource));
}

void TesselPreferences::setDefaultDMXValueSource(const QString &value)
{
    assign(Setting::DefaultDMXValueSource, value);
}

double TesselPreferences::automationRateDMX() const
{
    return std::get<double>(stored(Setting::AutomationRateDMX));
}

// Each output kind has its own automation rate; changing this one leaves audio, video, MIDI and
// OSC alone.
void TesselPreferences::setAutomationRateDMX(double value)
{
    assign(Setting::AutomationRateDMX, value);
}

double TesselPreferences::referenceTuningHz() const
{
    return std::get<double>(stored(Setting::ReferenceTuningHz));
}

// The frequency service is called with the new value before the signal, so listeners already find
// the new tuning in force. No limit is applied to the number.
void TesselPreferences::setReferenceTuningHz(double value)
{
    assign(Setting::ReferenceTuningHz, value);
}
