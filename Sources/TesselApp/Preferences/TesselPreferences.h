/*
 * Keeps the application's options in one array of variants, m_values, and puts a typed getter and
 * setter on top of each slot. Setting serves as both the name of an option and its index, and the
 * static table behind entries() lets the private functions treat options of different types alike.
 * Values come in through read and runAfterReading, and go out through assign and writeBack, ending
 * in preferenceChanged. A new option therefore needs a Q_PROPERTY line, an accessor pair, a
 * Setting enumerator before Count and a table entry, plus an alternative in Value if its type is
 * new. The routing functions stand apart: they are static, so they use no slot and cannot emit the
 * signal.
 */
#pragma once

#include "TesselApp/Document/AuxiliaryPanelKind.h"
#include "TesselApp/Preferences/FunctionShortcut.h"
#include "TesselApp/Preferences/TesselColour.h"
#include "TesselApp/Preferences/UpdateCheckSetting.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The header uses this class only by reference, so the forward declaration is enough here. A
// source file that calls the store has to include the store's own header.
class TesselUserDefaults;

/// The application's settings: every "pref." setting of the settings store as one typed property.
///
/// Creation reads every key once from the store it is given, applying each key's fallback (nothing is
/// registered as a default in the store), the read-time limits and the one-time migrations. Each
/// assignment writes its key back to `TesselUserDefaults::standard()` as it is at that moment and then
/// emits `preferenceChanged` with the key, also when the value did not change. Of the outside changes
/// of the store only "pref.updateCheck" is followed while the application runs; every other key takes
/// effect at the next start.
///
/// The application state owns the one instance and creates it on the main thread, after the settings
/// store has been pointed at its suite (when scripting asks for one) and before the first window.
/// Everything here runs on the main thread.
class TesselPreferences : public QObject
{
    Q_OBJECT

    // One line per property; moc does not expand macros, so the list is written out.
    // clang-format off
    Q_PROPERTY(bool showTooltips READ showTooltips WRITE setShowTooltips NOTIFY preferenceChanged)
    Q_PROPERTY(bool useCustomSelectionColour READ useCustomSelectionColour WRITE setUseCustomSelectionColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour customSelectionColour READ customSelectionColour WRITE setCustomSelectionColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour playbackCursorColour READ playbackCursorColour WRITE setPlaybackCursorColour NOTIFY preferenceChanged)
    Q_PROPERTY(double playbackCursorWidth READ playbackCursorWidth WRITE setPlaybackCursorWidth NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour localRulerColour READ localRulerColour WRITE setLocalRulerColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultEnvelopeColour READ defaultEnvelopeColour WRITE setDefaultEnvelopeColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultPitchContourColour READ defaultPitchContourColour WRITE setDefaultPitchContourColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultFFTMidColour READ defaultFFTMidColour WRITE setDefaultFFTMidColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultFFTHighColour READ defaultFFTHighColour WRITE setDefaultFFTHighColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultAutomationPointColour READ defaultAutomationPointColour WRITE setDefaultAutomationPointColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultAutomationSegmentColour READ defaultAutomationSegmentColour WRITE setDefaultAutomationSegmentColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultPanningPointColour READ defaultPanningPointColour WRITE setDefaultPanningPointColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultPanningSegmentColour READ defaultPanningSegmentColour WRITE setDefaultPanningSegmentColour NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultLinkColour READ defaultLinkColour WRITE setDefaultLinkColour NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 inspectorDecimalPlaces READ inspectorDecimalPlaces WRITE setInspectorDecimalPlaces NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 uiFontSizeAdjustment READ uiFontSizeAdjustment WRITE setUiFontSizeAdjustment NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultFontName READ defaultFontName WRITE setDefaultFontName NOTIFY preferenceChanged)
    Q_PROPERTY(double defaultFontSize READ defaultFontSize WRITE setDefaultFontSize NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultFontWeight READ defaultFontWeight WRITE setDefaultFontWeight NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultFontItalic READ defaultFontItalic WRITE setDefaultFontItalic NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultFontColour READ defaultFontColour WRITE setDefaultFontColour NOTIFY preferenceChanged)
    Q_PROPERTY(AuxiliaryPanelKind defaultPoolAuxiliaryKind READ defaultPoolAuxiliaryKind WRITE setDefaultPoolAuxiliaryKind NOTIFY preferenceChanged)
    Q_PROPERTY(AuxiliaryPanelKind defaultInspectorAuxiliaryKind READ defaultInspectorAuxiliaryKind WRITE setDefaultInspectorAuxiliaryKind NOTIFY preferenceChanged)
    Q_PROPERTY(bool dimInactiveLayers READ dimInactiveLayers WRITE setDimInactiveLayers NOTIFY preferenceChanged)
    Q_PROPERTY(double inactiveLayerDimPercent READ inactiveLayerDimPercent WRITE setInactiveLayerDimPercent NOTIFY preferenceChanged)
    Q_PROPERTY(double defaultStripHeight READ defaultStripHeight WRITE setDefaultStripHeight NOTIFY preferenceChanged)
    Q_PROPERTY(bool showStripReadiness READ showStripReadiness WRITE setShowStripReadiness NOTIFY preferenceChanged)
    Q_PROPERTY(bool showFoldAnimation READ showFoldAnimation WRITE setShowFoldAnimation NOTIFY preferenceChanged)
    Q_PROPERTY(bool showGuides READ showGuides WRITE setShowGuides NOTIFY preferenceChanged)
    Q_PROPERTY(bool stickyGuides READ stickyGuides WRITE setStickyGuides NOTIFY preferenceChanged)
    Q_PROPERTY(QList<FunctionShortcut> functionShortcuts READ functionShortcuts WRITE setFunctionShortcuts NOTIFY preferenceChanged)
    Q_PROPERTY(QString muteShortcutKey READ muteShortcutKey WRITE setMuteShortcutKey NOTIFY preferenceChanged)
    Q_PROPERTY(QString jumpToStartShortcutKey READ jumpToStartShortcutKey WRITE setJumpToStartShortcutKey NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultFFTSize READ defaultFFTSize WRITE setDefaultFFTSize NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultFFTOverlap READ defaultFFTOverlap WRITE setDefaultFFTOverlap NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultFFTWindow READ defaultFFTWindow WRITE setDefaultFFTWindow NOTIFY preferenceChanged)
    Q_PROPERTY(double defaultLilyPondTempo READ defaultLilyPondTempo WRITE setDefaultLilyPondTempo NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultLilyPondBeatsPerMeasure READ defaultLilyPondBeatsPerMeasure WRITE setDefaultLilyPondBeatsPerMeasure NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultLilyPondBeatUnit READ defaultLilyPondBeatUnit WRITE setDefaultLilyPondBeatUnit NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultLilyPondMaxDivider READ defaultLilyPondMaxDivider WRITE setDefaultLilyPondMaxDivider NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultLilyPondClefRepeatBars READ defaultLilyPondClefRepeatBars WRITE setDefaultLilyPondClefRepeatBars NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultLilyPondDynamicsThresholds READ defaultLilyPondDynamicsThresholds WRITE setDefaultLilyPondDynamicsThresholds NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultLilyPondDynamicsFallback READ defaultLilyPondDynamicsFallback WRITE setDefaultLilyPondDynamicsFallback NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondUseExistingDynamics READ defaultLilyPondUseExistingDynamics WRITE setDefaultLilyPondUseExistingDynamics NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultLilyPondShortEventHandling READ defaultLilyPondShortEventHandling WRITE setDefaultLilyPondShortEventHandling NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultLilyPondStaves READ defaultLilyPondStaves WRITE setDefaultLilyPondStaves NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondUseQuarterTones READ defaultLilyPondUseQuarterTones WRITE setDefaultLilyPondUseQuarterTones NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondShowCentDeviation READ defaultLilyPondShowCentDeviation WRITE setDefaultLilyPondShowCentDeviation NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondShowGlissando READ defaultLilyPondShowGlissando WRITE setDefaultLilyPondShowGlissando NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondShowDynamics READ defaultLilyPondShowDynamics WRITE setDefaultLilyPondShowDynamics NOTIFY preferenceChanged)
    Q_PROPERTY(bool defaultLilyPondShowTuningReference READ defaultLilyPondShowTuningReference WRITE setDefaultLilyPondShowTuningReference NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultLilyPondAnnotationKey READ defaultLilyPondAnnotationKey WRITE setDefaultLilyPondAnnotationKey NOTIFY preferenceChanged)
    Q_PROPERTY(PlaybackCursorBehavior playbackCursorBehavior READ playbackCursorBehavior WRITE setPlaybackCursorBehavior NOTIFY preferenceChanged)
    Q_PROPERTY(bool clearLogsBeforeEachRun READ clearLogsBeforeEachRun WRITE setClearLogsBeforeEachRun NOTIFY preferenceChanged)
    Q_PROPERTY(std::optional<QString> outputDeviceUID READ outputDeviceUID WRITE setOutputDeviceUID NOTIFY preferenceChanged)
    Q_PROPERTY(std::optional<QString> outputDeviceName READ outputDeviceName WRITE setOutputDeviceName NOTIFY preferenceChanged)
    Q_PROPERTY(std::optional<qint64> audioBufferSize READ audioBufferSize WRITE setAudioBufferSize NOTIFY preferenceChanged)
    Q_PROPERTY(bool audioFileFadesEnabled READ audioFileFadesEnabled WRITE setAudioFileFadesEnabled NOTIFY preferenceChanged)
    Q_PROPERTY(double audioFileFadeMilliseconds READ audioFileFadeMilliseconds WRITE setAudioFileFadeMilliseconds NOTIFY preferenceChanged)
    Q_PROPERTY(QString panLaw READ panLaw WRITE setPanLaw NOTIFY preferenceChanged)
    Q_PROPERTY(bool autoLinkAudioFileStartToPosition READ autoLinkAudioFileStartToPosition WRITE setAutoLinkAudioFileStartToPosition NOTIFY preferenceChanged)
    Q_PROPERTY(double automationRateAudio READ automationRateAudio WRITE setAutomationRateAudio NOTIFY preferenceChanged)
    Q_PROPERTY(double outputTestLevelDB READ outputTestLevelDB WRITE setOutputTestLevelDB NOTIFY preferenceChanged)
    Q_PROPERTY(std::optional<qint32> midiDestinationID READ midiDestinationID WRITE setMidiDestinationID NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultMIDIChannel READ defaultMIDIChannel WRITE setDefaultMIDIChannel NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultMIDIMessage READ defaultMIDIMessage WRITE setDefaultMIDIMessage NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultMIDIControllerNumber READ defaultMIDIControllerNumber WRITE setDefaultMIDIControllerNumber NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultMIDIValueSource READ defaultMIDIValueSource WRITE setDefaultMIDIValueSource NOTIFY preferenceChanged)
    Q_PROPERTY(double midiVelocityFloorDB READ midiVelocityFloorDB WRITE setMidiVelocityFloorDB NOTIFY preferenceChanged)
    Q_PROPERTY(double midiVelocityCeilingDB READ midiVelocityCeilingDB WRITE setMidiVelocityCeilingDB NOTIFY preferenceChanged)
    Q_PROPERTY(double automationRateMIDI READ automationRateMIDI WRITE setAutomationRateMIDI NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultOSCIPAddress READ defaultOSCIPAddress WRITE setDefaultOSCIPAddress NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultOSCPort READ defaultOSCPort WRITE setDefaultOSCPort NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultOSCAddress READ defaultOSCAddress WRITE setDefaultOSCAddress NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultOSCValueSource READ defaultOSCValueSource WRITE setDefaultOSCValueSource NOTIFY preferenceChanged)
    Q_PROPERTY(double automationRateOSC READ automationRateOSC WRITE setAutomationRateOSC NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultShellKind READ defaultShellKind WRITE setDefaultShellKind NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 videoPreviewMaxWidth READ videoPreviewMaxWidth WRITE setVideoPreviewMaxWidth NOTIFY preferenceChanged)
    Q_PROPERTY(QString videoPreviewCacheFormat READ videoPreviewCacheFormat WRITE setVideoPreviewCacheFormat NOTIFY preferenceChanged)
    Q_PROPERTY(QString videoPreviewCacheLocation READ videoPreviewCacheLocation WRITE setVideoPreviewCacheLocation NOTIFY preferenceChanged)
    Q_PROPERTY(bool autoLinkVideoFileStartToPosition READ autoLinkVideoFileStartToPosition WRITE setAutoLinkVideoFileStartToPosition NOTIFY preferenceChanged)
    Q_PROPERTY(double automationRateVideo READ automationRateVideo WRITE setAutomationRateVideo NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultVideoRenderWidth READ defaultVideoRenderWidth WRITE setDefaultVideoRenderWidth NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultVideoRenderHeight READ defaultVideoRenderHeight WRITE setDefaultVideoRenderHeight NOTIFY preferenceChanged)
    Q_PROPERTY(double defaultVideoRenderFrameRate READ defaultVideoRenderFrameRate WRITE setDefaultVideoRenderFrameRate NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultVideoRenderFormat READ defaultVideoRenderFormat WRITE setDefaultVideoRenderFormat NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour defaultVideoBackgroundColour READ defaultVideoBackgroundColour WRITE setDefaultVideoBackgroundColour NOTIFY preferenceChanged)
    Q_PROPERTY(QString lilyPondPath READ lilyPondPath WRITE setLilyPondPath NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 csoundPreferredVersion READ csoundPreferredVersion WRITE setCsoundPreferredVersion NOTIFY preferenceChanged)
    Q_PROPERTY(UpdateCheckSetting updateCheck READ updateCheck WRITE setUpdateCheck NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultDMXTransport READ defaultDMXTransport WRITE setDefaultDMXTransport NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultDMXSerialDevice READ defaultDMXSerialDevice WRITE setDefaultDMXSerialDevice NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultDMXIPAddress READ defaultDMXIPAddress WRITE setDefaultDMXIPAddress NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultDMXPort READ defaultDMXPort WRITE setDefaultDMXPort NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultDMXUniverse READ defaultDMXUniverse WRITE setDefaultDMXUniverse NOTIFY preferenceChanged)
    Q_PROPERTY(qint64 defaultDMXChannel READ defaultDMXChannel WRITE setDefaultDMXChannel NOTIFY preferenceChanged)
    Q_PROPERTY(QString defaultDMXValueSource READ defaultDMXValueSource WRITE setDefaultDMXValueSource NOTIFY preferenceChanged)
    Q_PROPERTY(double automationRateDMX READ automationRateDMX WRITE setAutomationRateDMX NOTIFY preferenceChanged)
    Q_PROPERTY(double referenceTuningHz READ referenceTuningHz WRITE setReferenceTuningHz NOTIFY preferenceChanged)
    Q_PROPERTY(TesselColour selectionColour READ selectionColour NOTIFY preferenceChanged)
    Q_PROPERTY(double inactiveLayerOpacity READ inactiveLayerOpacity NOTIFY preferenceChanged)
    Q_PROPERTY(bool backgroundTextureEnabled READ backgroundTextureEnabled CONSTANT)
    Q_PROPERTY(double backgroundTextureOpacity READ backgroundTextureOpacity CONSTANT)
    // clang-format on

public:
    /// What the playback cursor does when playback stops. Stored by its raw string, the case name.
    enum class PlaybackCursorBehavior { stayAtStopPosition, returnToStart };
    // Registers the enumerators with the meta-object system, so that their names can be looked up
    // at run time. The macro has to follow the enum's definition in the same class. The names it
    // exposes are the C++ spellings, so renaming an enumerator changes them too.
    Q_ENUM(PlaybackCursorBehavior)

    /// An output device as the audio device list reports it.
    struct AudioOutput
    {
        // No property of the class keeps this number. The chosen output is remembered by
        // outputDeviceUID and outputDeviceName, which have the same text type as the two fields
        // below. An entry that nobody filled in has 0 here and two empty strings.
        quint32 id = 0;
        QString name;
        QString uid;
    };

    /// The audio host's output devices, as `Services::availableOutputs` takes them.
    static QList<AudioOutput> audioHostOutputs();

    /// What the preferences ask of other parts of the application. A member left empty gets a
    /// default: names unchanged, no devices, no-op hand-overs, and a PATH lookup for zsh.
    struct Services
    {
        /// The current name of a function given by a legacy name (the function registry's renames).
        std::function<QString(const QString &name)> currentFunctionName;
        /// The output-capable audio devices present now.
        std::function<QList<AudioOutput>()> availableOutputs;
        /// The global switch of the tool tips of all views.
        std::function<void(bool enabled)> setTooltipsEnabled;
        /// The shared appearance settings that the background texture of the views follows.
        std::function<void(bool enabled, double opacity)> setBackgroundTexture;
        /// The object model's process-wide reference frequency.
        std::function<void(double hertz)> setReferenceFrequency;
        /// Whether zsh is installed, which makes it the fallback shell kind ("bash" otherwise).
        std::function<bool()> isZshInstalled;
    };

    /// Reads every setting from `store`. Main thread only.
    TesselPreferences(TesselUserDefaults &store, Services services, QObject *parent = nullptr);
    // Overrides the virtual destructor of QObject, so deleting the object through a QObject
    // pointer still releases the services and the values. When a parent is given at construction,
    // that parent deletes this object, so nothing else may own it as well.
    ~TesselPreferences() override;

    // Appearance and colours
    bool showTooltips() const;
    // Setters announce an assignment even when it changes nothing, and a direct connection runs
    // its slot before the emit returns. A slot that assigns the same property again without
    // comparing first would therefore call itself without end. The rule holds for the other
    // setters of the class too.
    void setShowTooltips(bool value);
    bool useCustomSelectionColour() const;
    // Switching this changes the result of selectionColour as well, but the signal carries the key
    // of the switch, since the derived colour has no key. A listener that repaints selections has
    // to react to two keys: this one and that of customSelectionColour. The custom colour has its
    // own slot, so it survives while the switch is off.
    void setUseCustomSelectionColour(bool value);
    TesselColour customSelectionColour() const;
    void setCustomSelectionColour(const TesselColour &value);
    TesselColour playbackCursorColour() const;
    void setPlaybackCursorColour(const TesselColour &value);
    double playbackCursorWidth() const;
    void setPlaybackCursorWidth(double value);
    TesselColour localRulerColour() const;
    void setLocalRulerColour(const TesselColour &value);
    TesselColour defaultEnvelopeColour() const;
    void setDefaultEnvelopeColour(const TesselColour &value);
    TesselColour defaultPitchContourColour() const;
    void setDefaultPitchContourColour(const TesselColour &value);
    TesselColour defaultFFTMidColour() const;
    void setDefaultFFTMidColour(const TesselColour &value);
    TesselColour defaultFFTHighColour() const;
    void setDefaultFFTHighColour(const TesselColour &value);
    TesselColour defaultAutomationPointColour() const;
    void setDefaultAutomationPointColour(const TesselColour &value);
    TesselColour defaultAutomationSegmentColour() const;
    void setDefaultAutomationSegmentColour(const TesselColour &value);
    TesselColour defaultPanningPointColour() const;
    void setDefaultPanningPointColour(const TesselColour &value);
    TesselColour defaultPanningSegmentColour() const;
    void setDefaultPanningSegmentColour(const TesselColour &value);
    TesselColour defaultLinkColour() const;
    void setDefaultLinkColour(const TesselColour &value);
    qint64 inspectorDecimalPlaces() const;
    void setInspectorDecimalPlaces(qint64 value);
    /// Read clamped to −3…8; an assignment is written as it is.
    qint64 uiFontSizeAdjustment() const;
    // The limits apply when the store is read, not when a value is assigned. Assigning 12 writes
    // 12, and the next start reads it back as 8; in the same way −5 comes back as −3. A control
    // that offers this setting should keep to −3…8 itself, so that the size does not jump after a
    // restart.
    void setUiFontSizeAdjustment(qint64 value);
    QString defaultFontName() const;
    void setDefaultFontName(const QString &value);
    double defaultFontSize() const;
    void setDefaultFontSize(double value);
    QString defaultFontWeight() const;
    void setDefaultFontWeight(const QString &value);
    bool defaultFontItalic() const;
    void setDefaultFontItalic(bool value);
    QString defaultFontColour() const;
    void setDefaultFontColour(const QString &value);

    // Timeline and panels
    AuxiliaryPanelKind defaultPoolAuxiliaryKind() const;
    void setDefaultPoolAuxiliaryKind(AuxiliaryPanelKind value);
    AuxiliaryPanelKind defaultInspectorAuxiliaryKind() const;
    void setDefaultInspectorAuxiliaryKind(AuxiliaryPanelKind value);
    bool dimInactiveLayers() const;
    // Turning this off makes inactiveLayerOpacity return 1 whatever the percentage is. The
    // percentage has a slot of its own and keeps its value, so turning the switch on again
    // restores the earlier look.
    void setDimInactiveLayers(bool value);
    double inactiveLayerDimPercent() const;
    // The number says how much is taken away, not how much remains: 30 gives an opacity of 1 − 30
    // / 100 = 0.7, and 100 gives 0. The formula has no limits, so 150 gives −0.5 and −20 gives
    // 1.2. Callers that need an opacity within 0…1 have to pass a percentage within 0…100.
    void setInactiveLayerDimPercent(double value);
    double defaultStripHeight() const;
    void setDefaultStripHeight(double value);
    bool showStripReadiness() const;
    void setShowStripReadiness(bool value);
    bool showFoldAnimation() const;
    void setShowFoldAnimation(bool value);
    bool showGuides() const;
    void setShowGuides(bool value);
    bool stickyGuides() const;
    void setStickyGuides(bool value);

    // Shortcuts
    /// Loaded entries get fresh ids and the functions' current names.
    QList<FunctionShortcut> functionShortcuts() const;
    // Replaces the whole list. The getter returns a list by value, so editing that result changes
    // nothing until it is passed in here. Order matters, because functionForKey takes the first
    // match: with two entries on "a", the later one is never found, and a press of "A" finds
    // neither. Since ids are made anew on loading, they cannot serve as references that outlast a
    // run.
    void setFunctionShortcuts(const QList<FunctionShortcut> &value);
    QString muteShortcutKey() const;
    void setMuteShortcutKey(const QString &value);
    QString jumpToStartShortcutKey() const;
    // The mute key and this one are settings of their own, outside functionShortcuts.
    // functionForKey searches only that list, so code that handles key presses has to compare
    // these two keys separately, and a check for keys used twice has to cover all three places.
    void setJumpToStartShortcutKey(const QString &value);

    // Analysis
    qint64 defaultFFTSize() const;
    void setDefaultFFTSize(qint64 value);
    qint64 defaultFFTOverlap() const;
    void setDefaultFFTOverlap(qint64 value);
    QString defaultFFTWindow() const;
    void setDefaultFFTWindow(const QString &value);

    // Notation
    double defaultLilyPondTempo() const;
    void setDefaultLilyPondTempo(double value);
    qint64 defaultLilyPondBeatsPerMeasure() const;
    void setDefaultLilyPondBeatsPerMeasure(qint64 value);
    qint64 defaultLilyPondBeatUnit() const;
    void setDefaultLilyPondBeatUnit(qint64 value);
    qint64 defaultLilyPondMaxDivider() const;
    void setDefaultLilyPondMaxDivider(qint64 value);
    qint64 defaultLilyPondClefRepeatBars() const;
    void setDefaultLilyPondClefRepeatBars(qint64 value);
    QString defaultLilyPondDynamicsThresholds() const;
    void setDefaultLilyPondDynamicsThresholds(const QString &value);
    QString defaultLilyPondDynamicsFallback() const;
    void setDefaultLilyPondDynamicsFallback(const QString &value);
    bool defaultLilyPondUseExistingDynamics() const;
    void setDefaultLilyPondUseExistingDynamics(bool value);
    QString defaultLilyPondShortEventHandling() const;
    void setDefaultLilyPondShortEventHandling(const QString &value);
    QString defaultLilyPondStaves() const;
    void setDefaultLilyPondStaves(const QString &value);
    bool defaultLilyPondUseQuarterTones() const;
    void setDefaultLilyPondUseQuarterTones(bool value);
    bool defaultLilyPondShowCentDeviation() const;
    void setDefaultLilyPondShowCentDeviation(bool value);
    bool defaultLilyPondShowGlissando() const;
    void setDefaultLilyPondShowGlissando(bool value);
    bool defaultLilyPondShowDynamics() const;
    void setDefaultLilyPondShowDynamics(bool value);
    bool defaultLilyPondShowTuningReference() const;
    void setDefaultLilyPondShowTuningReference(bool value);
    QString defaultLilyPondAnnotationKey() const;
    void setDefaultLilyPondAnnotationKey(const QString &value);

    // Transport
    PlaybackCursorBehavior playbackCursorBehavior() const;
    void setPlaybackCursorBehavior(PlaybackCursorBehavior value);
    bool clearLogsBeforeEachRun() const;
    void setClearLogsBeforeEachRun(bool value);

    // Audio output and audio-file playback
    /// Optional values that are none remove their key.
    std::optional<QString> outputDeviceUID() const;
    // None and an empty text are different values here: none takes the key out of the store, while
    // an empty string is still a value. Code that clears the choice should pass std::nullopt, and
    // code that tests for a choice should use has_value rather than isEmpty.
    void setOutputDeviceUID(const std::optional<QString> &value);
    std::optional<QString> outputDeviceName() const;
    // Assigned apart from the UID, with a signal of its own. When a device change assigns both, a
    // listener that runs on the first signal can see the new UID next to the old name, so it
    // should not treat the two as a matching pair until the second signal has come.
    void setOutputDeviceName(const std::optional<QString> &value);
    std::optional<qint64> audioBufferSize() const;
    // An optional that holds 0 is not none, so it does not remove the key. Code that wants no
    // stored buffer size has to pass std::nullopt.
    void setAudioBufferSize(const std::optional<qint64> &value);
    bool audioFileFadesEnabled() const;
    void setAudioFileFadesEnabled(bool value);
    double audioFileFadeMilliseconds() const;
    // The length alone does not say whether fades are applied. audioFileFadesEnabled is a separate
    // setting, so a reader has to look at both, and the length is kept while the fades are
    // switched off.
    void setAudioFileFadeMilliseconds(double value);
    QString panLaw() const;
    // The parameter is plain text, so the type does not restrict it to the names in panLawChoices.
    // Callers should take the value from that list, and a renamed choice has to take into account
    // the texts that are already stored.
    void setPanLaw(const QString &value);
    bool autoLinkAudioFileStartToPosition() const;
    void setAutoLinkAudioFileStartToPosition(bool value);
    double automationRateAudio() const;
    // Audio, MIDI, OSC, video and DMX each have an automation rate with its own key. Assigning one
    // leaves the others as they were, so there is no common rate to change in a single step.
    void setAutomationRateAudio(double value);
    /// Read as the nearest single-precision value in −60…−6 (NaN or unreadable: −30).
    double outputTestLevelDB() const;
    // Reading rounds to single precision, so a value may come back slightly different after a
    // restart: −12.3 becomes about −12.30000019, while −12.5 is exact and stays the same. Compare
    // with a tolerance, not for equality. The limits then turn a stored −70 into −60 and a stored
    // 0 into −6.
    void setOutputTestLevelDB(double value);

    // MIDI
    /// The 32 bits of the device number, as a signed value.
    std::optional<qint32> midiDestinationID() const;
    // Device numbers are unsigned, so those from 2147483648 up appear here as negative values:
    // 4294967295 is kept as −1. A negative value is therefore a real choice and must not be taken
    // to mean that nothing is selected; only an empty optional means that. Casting the value to
    // quint32 gives the device number back.
    void setMidiDestinationID(const std::optional<qint32> &value);
    qint64 defaultMIDIChannel() const;
    void setDefaultMIDIChannel(qint64 value);
    QString defaultMIDIMessage() const;
    void setDefaultMIDIMessage(const QString &value);
    qint64 defaultMIDIControllerNumber() const;
    void setDefaultMIDIControllerNumber(qint64 value);
    QString defaultMIDIValueSource() const;
    void setDefaultMIDIValueSource(const QString &value);
    // Floor and ceiling limit each other, so that the range between them is never empty and a
    // level can be scaled by its width without dividing by zero. With a ceiling of 0, a floor of 5
    // becomes −1 and a floor of −300 becomes −200. With a floor of −60, a ceiling of −80 becomes
    // −59.
    double midiVelocityFloorDB() const;
    /// Kept at or above −200 and at or below the ceiling − 1; NaN is refused with a warning.
    void setMidiVelocityFloorDB(double value);
    double midiVelocityCeilingDB() const;
    /// Kept at or above the floor + 1 and at or below 0; NaN is refused with a warning.
    void setMidiVelocityCeilingDB(double value);
    double automationRateMIDI() const;
    void setAutomationRateMIDI(double value);

    // OSC and shell players
    QString defaultOSCIPAddress() const;
    void setDefaultOSCIPAddress(const QString &value);
    qint64 defaultOSCPort() const;
    // A 64-bit integer like the other whole-number settings, although a UDP or TCP port has 16
    // bits. Narrowing does not report a value that is too large: 70000 cast to quint16 gives 4464.
    // The range 0…65535 has to be checked before the number is narrowed.
    void setDefaultOSCPort(qint64 value);
    QString defaultOSCAddress() const;
    void setDefaultOSCAddress(const QString &value);
    QString defaultOSCValueSource() const;
    void setDefaultOSCValueSource(const QString &value);
    double automationRateOSC() const;
    void setAutomationRateOSC(double value);
    /// Without a stored text: "zsh" when zsh is installed, else "bash".
    QString defaultShellKind() const;
    // The fallback is worked out at creation and is not registered in the store. Until a kind is
    // assigned, installing or removing zsh can thus change the result at the next start; an
    // assignment fixes it.
    void setDefaultShellKind(const QString &value);

    // Video
    qint64 videoPreviewMaxWidth() const;
    void setVideoPreviewMaxWidth(qint64 value);
    QString videoPreviewCacheFormat() const;
    void setVideoPreviewCacheFormat(const QString &value);
    QString videoPreviewCacheLocation() const;
    void setVideoPreviewCacheLocation(const QString &value);
    bool autoLinkVideoFileStartToPosition() const;
    void setAutoLinkVideoFileStartToPosition(bool value);
    double automationRateVideo() const;
    void setAutomationRateVideo(double value);
    qint64 defaultVideoRenderWidth() const;
    void setDefaultVideoRenderWidth(qint64 value);
    qint64 defaultVideoRenderHeight() const;
    // Width and height are separate assignments with a signal each. Going from 1920 × 1080 to 1280
    // × 720 passes through 1280 × 1080 if the width is set first, so a listener should not start
    // costly work on the first of the two signals.
    void setDefaultVideoRenderHeight(qint64 value);
    double defaultVideoRenderFrameRate() const;
    void setDefaultVideoRenderFrameRate(double value);
    QString defaultVideoRenderFormat() const;
    void setDefaultVideoRenderFormat(const QString &value);
    TesselColour defaultVideoBackgroundColour() const;
    void setDefaultVideoBackgroundColour(const TesselColour &value);

    // External programs
    QString lilyPondPath() const;
    void setLilyPondPath(const QString &value);
    /// 7 only when 7 is stored, else 6.
    qint64 csoundPreferredVersion() const;
    // The read rule knows two results, so a stored 5 or 8 gives 6 just as a missing key does.
    // Offering a further version means extending that rule too, otherwise the new choice is lost
    // at the next start.
    void setCsoundPreferredVersion(qint64 value);

    // Updates
    UpdateCheckSetting updateCheck() const;
    /// Writes only when the store holds another text. Outside changes of the key reach this property.
    void setUpdateCheck(UpdateCheckSetting value);

    // DMX
    QString defaultDMXTransport() const;
    // The transport, the serial device and the network address with its port have separate slots.
    // Changing the transport leaves the details of the other kind in place, so they are still
    // there when the user switches back.
    void setDefaultDMXTransport(const QString &value);
    QString defaultDMXSerialDevice() const;
    void setDefaultDMXSerialDevice(const QString &value);
    QString defaultDMXIPAddress() const;
    void setDefaultDMXIPAddress(const QString &value);
    qint64 defaultDMXPort() const;
    void setDefaultDMXPort(qint64 value);
    qint64 defaultDMXUniverse() const;
    void setDefaultDMXUniverse(qint64 value);
    qint64 defaultDMXChannel() const;
    void setDefaultDMXChannel(qint64 value);
    QString defaultDMXValueSource() const;
    void setDefaultDMXValueSource(const QString &value);
    double automationRateDMX() const;
    void setAutomationRateDMX(double value);

    // Reference tuning (read last: it is handed to the object model)
    double referenceTuningHz() const;
    void setReferenceTuningHz(double value);

    /// `customSelectionColour` when `useCustomSelectionColour` is on, else `tesselDefaultSelectionColour`.
    TesselColour selectionColour() const;
    /// 1 − `inactiveLayerDimPercent` / 100 when `dimInactiveLayers` is on, else 1; not clamped.
    double inactiveLayerOpacity() const;
    /// Fixed at creation and handed to the shared appearance settings; no key of their own.
    bool backgroundTextureEnabled() const { return true; }
    // Both texture properties are declared CONSTANT, so a binding may read them once and never
    // again. Making either of them adjustable needs a NOTIFY signal in its Q_PROPERTY line as well
    // as a slot and a key.
    double backgroundTextureOpacity() const { return 0.06; }

    /// The function of the first shortcut in `functionShortcuts()` whose key is exactly `key`
    /// (case-sensitive); none when no shortcut has it.
    std::optional<QString> functionForKey(const QString &key) const;
    /// Remembers an output routing (1-based device outputs, one per channel) for its own channel
    /// count, in the standard store; the routings of other counts are kept. An empty routing is
    /// ignored.
    static void rememberRouting(const QList<qint64> &routing);
    /// The routing remembered for `channels` channels, when it has exactly that many outputs, all
    /// at least 1.
    static std::optional<QList<qint64>> rememberedRouting(qint64 channels);

    /// The shortcut list used when no stored list can be read, built once.
    static const QList<FunctionShortcut> &defaultShortcuts();
    /// The pan-law names of the audio-file player, in its order.
    static const QStringList &panLawChoices();
    // This is also what selectionColour returns while the custom colour is switched off. Changing
    // it therefore alters the selection of users who have no stored colour at all.
    static TesselColour tesselDefaultSelectionColour();
    static TesselColour tesselDefaultEnvelopeColour();
    static TesselColour tesselDefaultYellow();
    static TesselColour tesselDefaultPanningColour();

    /// The stored form of every case, in declared order.
    static QString rawString(PlaybackCursorBehavior behavior);
    // Gives an empty optional for text that names no case, which leaves the choice of a fallback
    // to the caller. It has to stay the inverse of rawString: if the two disagree on a spelling, a
    // value that was written can no longer be read back.
    static std::optional<PlaybackCursorBehavior> playbackCursorBehaviorFromRawString(QStringView text);
    static const QList<PlaybackCursorBehavior> &allPlaybackCursorBehaviors();

signals:
    /// After every assignment of a property, with its key; also when the value stayed the same, and
    /// when an outside change of "pref.updateCheck" reached `updateCheck`.
    void preferenceChanged(const QString &key);

private:
    // The numeric values are slot numbers in m_values: ShowTooltips is 0, CustomSelectionColour is
    // 2 and ReferenceTuningHz is 99. The enumerators therefore take no explicit values, which
    // could leave gaps or make two settings share a slot. The numbers may shift between builds,
    // since the store goes by text keys and not by these positions.
    enum class Setting : int {
        ShowTooltips,
        UseCustomSelectionColour,
        CustomSelectionColour,
        PlaybackCursorColour,
        PlaybackCursorWidth,
        LocalRulerColour,
        DefaultEnvelopeColour,
        DefaultPitchContourColour,
        DefaultFFTMidColour,
        DefaultFFTHighColour,
        DefaultAutomationPointColour,
        DefaultAutomationSegmentColour,
        DefaultPanningPointColour,
        DefaultPanningSegmentColour,
        DefaultLinkColour,
        InspectorDecimalPlaces,
        UiFontSizeAdjustment,
        DefaultFontName,
        DefaultFontSize,
        DefaultFontWeight,
        DefaultFontItalic,
        DefaultFontColour,
        DefaultPoolAuxiliaryKind,
        DefaultInspectorAuxiliaryKind,
        DimInactiveLayers,
        InactiveLayerDimPercent,
        DefaultStripHeight,
        ShowStripReadiness,
        ShowFoldAnimation,
        ShowGuides,
        StickyGuides,
        FunctionShortcuts,
        MuteShortcutKey,
        JumpToStartShortcutKey,
        DefaultFFTSize,
        DefaultFFTOverlap,
        DefaultFFTWindow,
        DefaultLilyPondTempo,
        DefaultLilyPondBeatsPerMeasure,
        DefaultLilyPondBeatUnit,
        DefaultLilyPondMaxDivider,
        DefaultLilyPondClefRepeatBars,
        DefaultLilyPondDynamicsThresholds,
        DefaultLilyPondDynamicsFallback,
        DefaultLilyPondUseExistingDynamics,
        DefaultLilyPondShortEventHandling,
        DefaultLilyPondStaves,
        DefaultLilyPondUseQuarterTones,
        DefaultLilyPondShowCentDeviation,
        DefaultLilyPondShowGlissando,
        DefaultLilyPondShowDynamics,
        DefaultLilyPondShowTuningReference,
        DefaultLilyPondAnnotationKey,
        // Has the same name as the public enum, which is allowed because the enumerators of an
        // enum class live in their own scope. Outside this list the plain name still means the
        // type, as it does in Value, and the slot is written Setting::PlaybackCursorBehavior.
        PlaybackCursorBehavior,
        ClearLogsBeforeEachRun,
        OutputDeviceUID,
        OutputDeviceName,
        AudioBufferSize,
        AudioFileFadesEnabled,
        AudioFileFadeMilliseconds,
        PanLaw,
        AutoLinkAudioFileStartToPosition,
        AutomationRateAudio,
        OutputTestLevelDB,
        MidiDestinationID,
        DefaultMIDIChannel,
        DefaultMIDIMessage,
        DefaultMIDIControllerNumber,
        DefaultMIDIValueSource,
        MidiVelocityFloorDB,
        MidiVelocityCeilingDB,
        AutomationRateMIDI,
        DefaultOSCIPAddress,
        DefaultOSCPort,
        DefaultOSCAddress,
        DefaultOSCValueSource,
        AutomationRateOSC,
        DefaultShellKind,
        VideoPreviewMaxWidth,
        VideoPreviewCacheFormat,
        VideoPreviewCacheLocation,
        AutoLinkVideoFileStartToPosition,
        AutomationRateVideo,
        DefaultVideoRenderWidth,
        DefaultVideoRenderHeight,
        DefaultVideoRenderFrameRate,
        DefaultVideoRenderFormat,
        DefaultVideoBackgroundColour,
        LilyPondPath,
        CsoundPreferredVersion,
        UpdateCheck,
        DefaultDMXTransport,
        DefaultDMXSerialDevice,
        DefaultDMXIPAddress,
        DefaultDMXPort,
        DefaultDMXUniverse,
        DefaultDMXChannel,
        DefaultDMXValueSource,
        AutomationRateDMX,
        // Kept as the last real setting, in line with the rule that the tuning is read after the
        // rest. New settings belong above it.
        ReferenceTuningHz,
        // Not a setting but the number of them, 100 at present, which follows by itself when an
        // enumerator is added above. It must stay last and must not be passed to stored, because
        // it is one past the highest valid index.
        Count
    };
    using Value = std::variant<bool, qint64, double, QString, TesselColour, AuxiliaryPanelKind, PlaybackCursorBehavior,
        UpdateCheckSetting, std::optional<QString>, std::optional<qint64>, std::optional<qint32>,
        QList<FunctionShortcut>>;
    // Declared only by name, which is enough for the references and the vector reference below.
    // Code that looks inside an entry or walks through the table needs the full definition first.
    struct Entry;

    // Static, so the table does not depend on an instance and holds descriptions of the settings,
    // not their current values. It is handed out as const, and a reference to one of its entries
    // stays valid as long as the table is not rebuilt.
    static const std::vector<Entry> &entries();
    static const Entry &entry(Setting setting);
    // Turns the setting into an index without a bounds check, so m_values must already have a slot
    // for it; Setting::PlaybackCursorWidth, for example, reads slot 4. The result is a reference
    // into the vector, not a copy. It shows the new value after an assignment to that slot, so
    // code that needs the old value has to copy it first.
    const Value &stored(Setting setting) const { return m_values[static_cast<size_t>(setting)]; }

    // Takes the store as const and returns the value instead of placing it, so reading a key is
    // kept apart from changing the store. Work that has to write, such as a migration, belongs in
    // runAfterReading, which gets the store as non-const. The returned alternative must be the one
    // that the setting's getter asks for.
    Value read(const TesselUserDefaults &store, const Entry &entry);
    void runAfterReading(TesselUserDefaults &store, const Entry &entry);
    // Gets the store passed in, as the migration below does, because both run during creation on
    // the store given to the constructor. That need not be the standard store, which later
    // assignments write to.
    void seedShortcuts(TesselUserDefaults &store);
    void migrateLegacyOutputDevice(TesselUserDefaults &store);

    // The value must hold exactly the alternative the setting uses. QString and
    // std::optional<QString> are different alternatives, as are qint64 and std::optional<qint64>,
    // and std::get throws std::bad_variant_access when the wrong one is held. Callers should build
    // the exact type first, because a plain int or a string literal may select another alternative
    // or fail to compile.
    void assign(Setting setting, Value value);
    // Shared by the two velocity setters, since each limit depends on the other bound's current
    // value. NaN needs its own test because it compares false with both limits and would slip
    // through a clamp. The order of two assignments matters: to move −60…−20 up to −15…−5, set the
    // ceiling first. With the floor first, −15 is cut to −21 and stays there after the ceiling has
    // moved.
    void assignVelocityBound(Setting setting, double value);
    // Has no store parameter, unlike the functions used during creation, because it looks up the
    // standard store at the time of the call. A reference kept from construction could point to a
    // store that is no longer the standard one.
    void writeBack(const Entry &entry);
    // Gets no key, so a call says only that something in the store changed and the value has to be
    // looked up again and compared. To make another setting follow outside changes, it would have
    // to be handled here too, together with its signal.
    void storeChanged();

    // Held by value, so the caller's struct may go away after construction, but whatever the
    // callables capture by reference or pointer has to live as long as this object. Calling an
    // empty std::function throws std::bad_function_call, which is why missing members must be
    // replaced by defaults before the first setting is read. Several of the callables change
    // process-wide state, so a second instance would overwrite what the first one set.
    Services m_services;
    // One slot per Setting, in enum order, and its size must not change once the getters are in
    // use. A slot that has only been default-constructed holds the bool false, the first
    // alternative of Value, so a typed getter for any other type works only after its setting has
    // been read.
    std::vector<Value> m_values;
};
