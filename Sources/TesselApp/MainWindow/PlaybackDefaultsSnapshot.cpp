/*
 * Gathers the preferences a document copies into one comparable value, so that a single == tells
 * whether a change concerns them.
 */
#include "TesselApp/MainWindow/PlaybackDefaultsSnapshot.h"

#include "TesselApp/Preferences/TesselPreferences.h"

// Designated initialisers have to follow the order in which the struct declares its fields. A
// field left out here would keep its default and never differ, so a change of its preference would
// go unnoticed. A new playback default therefore needs a field in the struct, a line here and a
// copy in `MainWindowPreferenceSync::syncPlaybackDefaults`.
PlaybackDefaultsSnapshot PlaybackDefaultsSnapshot::from(const TesselPreferences &p)
{
    // The defaulted == compares doubles exactly: a velocity floor going from -60 to -59.5 makes a
    // different snapshot, storing -60 again does not.
    return {
        .midiChannel = p.defaultMIDIChannel(),
        .midiMessage = p.defaultMIDIMessage(),
        .midiControllerNumber = p.defaultMIDIControllerNumber(),
        .midiValueSource = p.defaultMIDIValueSource(),
        .midiVelocityFloorDB = p.midiVelocityFloorDB(),
        .midiVelocityCeilingDB = p.midiVelocityCeilingDB(),
        .oscIPAddress = p.defaultOSCIPAddress(),
        .oscPort = p.defaultOSCPort(),
        .oscAddress = p.defaultOSCAddress(),
        .oscValueSource = p.defaultOSCValueSource(),
        .dmxTransport = p.defaultDMXTransport(),
        .dmxSerialDevice = p.defaultDMXSerialDevice(),
        .dmxIPAddress = p.defaultDMXIPAddress(),
        .dmxPort = p.defaultDMXPort(),
        .dmxUniverse = p.defaultDMXUniverse(),
        .dmxChannel = p.defaultDMXChannel(),
        .dmxValueSource = p.defaultDMXValueSource(),
        .shellKind = p.defaultShellKind(),
        .showStripReadiness = p.showStripReadiness(),
        .audioFileFadesEnabled = p.audioFileFadesEnabled(),
        .panLaw = p.panLaw(),
        .audioFileFadeMilliseconds = p.audioFileFadeMilliseconds(),
        .autoLinkAudioFileStartToPosition = p.autoLinkAudioFileStartToPosition(),
        .autoLinkVideoFileStartToPosition = p.autoLinkVideoFileStartToPosition(),
        .clearLogsBeforeEachRun = p.clearLogsBeforeEachRun(),
        .videoPreviewMaxWidth = p.videoPreviewMaxWidth(),
        .videoPreviewCacheFormat = p.videoPreviewCacheFormat(),
        .videoPreviewCacheLocation = p.videoPreviewCacheLocation(),
        .defaultFontName = p.defaultFontName(),
        .defaultFontSize = p.defaultFontSize(),
        .defaultFontWeight = p.defaultFontWeight(),
        .defaultFontItalic = p.defaultFontItalic(),
        .defaultFontColour = p.defaultFontColour(),
        .automationRateAudio = p.automationRateAudio(),
        .automationRateVideo = p.automationRateVideo(),
        .automationRateMIDI = p.automationRateMIDI(),
        .automationRateOSC = p.automationRateOSC(),
        .automationRateDMX = p.automationRateDMX(),
    };
}
