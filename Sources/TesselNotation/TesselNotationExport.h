#pragma once

// The way into the notation module: timed events and the export settings in, LilyPond or MusicXML text out, or
// no text and a TesselError in the "TesselNotationErrorDomain" (code 1: a length no note values
// write; 2: every event too short for the handling; 3: a refused tempo, reference, position,
// length, or a pitch MusicXML has no octave for).

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

#include <optional>
#include <vector>

/// One timed event to notate.
class TesselNotationEvent
{
public:
    TesselNotationEvent(double onsetSeconds, double durationSeconds, double frequencyHz, double volumeDB,
        std::optional<QString> text, std::optional<QString> dynamicOverride, double glissandoTargetFrequencyHz);

    double onsetSeconds() const { return m_onsetSeconds; }
    double durationSeconds() const { return m_durationSeconds; }
    double frequencyHz() const { return m_frequencyHz; }
    double volumeDB() const { return m_volumeDB; }
    const std::optional<QString> &text() const { return m_text; }
    const std::optional<QString> &dynamicOverride() const { return m_dynamicOverride; }
    /// 0 or less: no glissando.
    double glissandoTargetFrequencyHz() const { return m_glissandoTargetFrequencyHz; }

private:
    double m_onsetSeconds;
    double m_durationSeconds;
    double m_frequencyHz;
    double m_volumeDB;
    std::optional<QString> m_text;
    std::optional<QString> m_dynamicOverride;
    double m_glissandoTargetFrequencyHz;
};

namespace TesselNotationLimits {
/// The longest piece the exporters write; a longer one is refused (code 3) before it is built.
constexpr qint64 maximumMeasures = 10000;
} // namespace TesselNotationLimits

/// The parameters after the events, in the exporters' order.
struct NotationExportSettings
{
    /// Beats of the beat unit per minute.
    double tempoBPM = 120;
    qint64 beatsPerMeasure = 4;
    /// A positive power of two.
    qint64 beatUnit = 4;
    qint64 maxDivider = 4;
    QString dynamicsThresholds;
    /// Empty: no marking below the lowest threshold.
    QString dynamicsFallback;
    std::optional<QString> title;
    bool useQuarterTones = false;
    bool showCentDeviation = false;
    bool isPercussion = false;
    /// A4.
    double referenceHz = 440;
    /// "keep", "omit" or "grace"; anything else keeps.
    QString shortEventHandling;
    bool showGlissando = false;
    bool showDynamics = true;
    /// LilyPond only; negative counts as 0.
    qint64 clefRepeatAfterHiddenBars = 8;
    /// "by range (up to 4 staves)" or one staff.
    QString staffLayout;
    /// LilyPond only.
    bool showTuningReference = false;
};

class TesselLilyPondExporter
{
public:
    TesselLilyPondExporter() = delete;

    /// LilyPond 2.24 text, or none with the error stored in `error` (when given).
    static std::optional<QString> exportWithEvents(
        const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, TesselError *error);
};

class TesselMusicXMLExporter
{
public:
    TesselMusicXMLExporter() = delete;

    /// A MusicXML 3.1 partwise document, or none with the error stored in `error` (when given).
    /// showTuningReference and clefRepeatAfterHiddenBars are ignored.
    static std::optional<QString> exportWithEvents(
        const std::vector<TesselNotationEvent> &events, const NotationExportSettings &settings, TesselError *error);
};
