#pragma once

// The engraving service the notation exports hand their events to. By default the engraver over the
// notation module answers (TesselNotationEngraver); tests set the recording stand-in through
// setShared to check what the exports hand over.

#include <QtCore/QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// One event handed to an exporter.
struct TesselNotationExportEvent
{
    double onsetSeconds = 0;
    double durationSeconds = 0;
    double frequencyHz = 0;
    double volumeDB = 0;
    std::optional<QString> text;
    std::optional<QString> dynamicOverride;
    /// 0 for none.
    double glissandoTargetFrequencyHz = 0;

    friend bool operator==(const TesselNotationExportEvent &, const TesselNotationExportEvent &) = default;
};

/// The exporter arguments after the events, in the exporters' order.
struct TesselNotationExportSettings
{
    double tempoBPM = 120;
    qint64 beatsPerMeasure = 1;
    qint64 beatUnit = 4;
    qint64 maxDivider = 7;
    QString dynamicsThresholds;
    QString dynamicsFallback;
    std::optional<QString> title;
    bool useQuarterTones = true;
    bool showCentDeviation = false;
    bool isPercussion = false;
    double referenceHz = 440;
    QString shortEventHandling;
    bool showGlissando = false;
    bool showDynamics = true;
    qint64 clefRepeatAfterHiddenBars = 8;
    QString staffLayout;
    /// LilyPond only.
    bool showTuningReference = false;

    friend bool operator==(const TesselNotationExportSettings &, const TesselNotationExportSettings &) = default;
};

/// The text, or no text and what cannot be notated (possibly empty).
struct TesselNotationExportResult
{
    std::optional<QString> text;
    QString errorDescription;
};

class TesselNotationExporting
{
public:
    virtual ~TesselNotationExporting();

    virtual TesselNotationExportResult exportLilyPond(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
        = 0;
    /// `settings.showTuningReference` is not used.
    virtual TesselNotationExportResult exportMusicXML(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings)
        = 0;
    /// False for the stand-in, whose text is no notation.
    virtual bool engraves() const = 0;

    /// The exporter in use (the engraver unless one was set).
    static std::shared_ptr<TesselNotationExporting> shared();
    /// Null restores the engraver.
    static void setShared(std::shared_ptr<TesselNotationExporting> exporter);
};

/// Records every call and answers "% stand-in LilyPond" / a minimal MusicXML comment.
class TesselNotationStandIn : public TesselNotationExporting
{
public:
    struct Call
    {
        bool lilyPond = true;
        std::vector<TesselNotationExportEvent> events;
        TesselNotationExportSettings settings;
    };

    TesselNotationExportResult exportLilyPond(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings) override;
    TesselNotationExportResult exportMusicXML(
        const std::vector<TesselNotationExportEvent> &events, const TesselNotationExportSettings &settings) override;
    bool engraves() const override { return false; }

    std::vector<Call> calls() const;
    /// The next call answers no text with this description (empty: without a description).
    void failNextCall(const QString &description);

    static QString lilyPondText();
    static QString musicXMLText();

private:
    TesselNotationExportResult answer(bool lilyPond, const std::vector<TesselNotationExportEvent> &events,
        const TesselNotationExportSettings &settings);

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::optional<QString> m_failure;
};
