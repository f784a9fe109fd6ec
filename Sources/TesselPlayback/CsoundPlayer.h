#pragma once

#include "TesselPlayback/CsoundAutomationTable.h"
#include "TesselPlayback/CsoundHeaderProblem.h"

#include <TesselCsound/TesselCsoundLoader.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CsoundPreparer;
class TesselAudioHost;
class TesselCsoundEngine;
class TesselTransportClock;

/// Plays the events of "csound" strips: each event is one Csound instrument event fired at its exact
/// transport time into an engine compiled ahead by the document's preparer (or on the spot). Csound's
/// output reaches the host through a source that reads the engine's render-ahead ring; a muted strip's
/// instances are turned off through the turn-off instrument every prepared patch carries.
///
/// Everything but the source's render runs on the main thread.
class CsoundPlayer : public TesselPlayer
{
public:
    using HeaderProblem = CsoundHeaderProblem;
    using MessageHandler = std::function<void(const QString &)>;
    using HeaderProblemsHandler = std::function<void(const std::vector<HeaderProblem> &)>;
    using AutomationTablesMaker = std::function<std::vector<CsoundAutomationTable>(double sampleRate, int ksmps)>;

    /// The lead of the ring: frames Csound renders ahead of what plays.
    static constexpr unsigned renderAheadFrames = 2048;
    static constexpr const char *preferredVersionKey = "pref.csoundVersion";
    static constexpr const char *downloadPage = TesselCsoundLoader::downloadPage;

    struct Rate
    {
        double sampleRate = 0;
        int ksmps = 0;
        friend bool operator==(const Rate &, const Rate &) = default;
    };

    CsoundPlayer(TesselAudioHost &engine, TesselTransportClock &clock);
    ~CsoundPlayer() override;
    CsoundPlayer(const CsoundPlayer &) = delete;
    CsoundPlayer &operator=(const CsoundPlayer &) = delete;

    // Set by the document before `prepare` or `begin`.

    /// The orchestra; none when the patch is empty.
    std::optional<QString> patchSource;
    /// The patch file; none when the orchestra is held in the document.
    std::optional<QString> patchFileURL;
    /// The #include folders, the patch file's folder first (the preparer's key uses the same list).
    QStringList includeDirs;
    /// Makes the automation tables at Csound's control rate.
    AutomationTablesMaker automationTables;
    /// Score text read before the events.
    QString scorePreamble;
    /// Named instruments the events may use.
    QStringList instrumentNames;
    /// Receives Csound's messages and the player's notes, on any thread.
    MessageHandler onMessage;
    /// Channels the patch must have.
    qint64 outputChannelCount = 2;
    /// Force (true) or forbid (false) the render-ahead thread; none decides from the host.
    std::optional<bool> rendersAhead;
    HeaderProblemsHandler onHeaderProblems;
    /// The background compiler to take a ready engine from.
    std::shared_ptr<CsoundPreparer> preparer;
    /// How long the run may play, in seconds: Csound's host gets that much CPU time and its margin.
    std::optional<double> pieceSeconds;

    /// Takes or compiles the engine, starts it and checks its header, on the calling thread; once until
    /// `stop`.
    void prepare();

    /// Runs a function on the main thread later; dropping it is allowed.
    using Poster = std::function<void(std::function<void()>)>;
    /// Csound answering longer than this is taken as a patch that never returns.
    static constexpr std::chrono::seconds unresponsiveLimit{10};
    /// `prepare` then `begin` with every Csound call on threads of their own: the caller goes on at
    /// once; `started` runs through `post` once the engine has started and fits, just before the clock
    /// is read for Csound's first frame, and `done` when the player is attached or has given up. A
    /// start that never returns is left to `cancelBegin`.
    void beginInBackground(const Poster &post, std::function<void()> started, std::function<void()> done);
    bool isBeginning() const { return m_start != nullptr; }
    /// Gives up a start in progress; an engine still inside Csound is left to its thread.
    void cancelBegin();
    /// How long Csound has been inside its current block while playing; none when idle.
    std::optional<std::chrono::milliseconds> csoundCallDuration() const;
    /// A problem was found that must stop playback.
    bool patchStopsPlayback() const { return m_patchStopsPlayback; }
    /// How Csound's host ended while playing, when it ended by itself (a crash, a limit): the sentence
    /// the Csound Log got. The player goes on in silence.
    std::optional<QString> csoundEnded() const;
    /// Ends Csound's host now, saying why in the Csound Log; the player goes on in silence.
    void endCsound(const QString &reason);

    void begin() override;
    bool canPlay(const PlayableEvent &event) override;
    std::optional<QString> schedule(const PlayableEvent &event) override;
    void stop() override;
    bool isPlaying() const override { return m_attached; }
    std::optional<QStringList> missingRequirements(const PlayableEvent &event) override;
    /// Muting turns off the strip's sounding and future instances; unmuting does nothing.
    void setStripAudible(const QString &stripID, bool audible) override;

    /// Audio thread: `frames` frames of Csound's output into `buffers` (overwritten; empty entries
    /// skipped). Silence without an engine.
    void render(int frames, float *const *buffers, int bufferCount);

    // Class operations, any thread.

    static bool isAvailable();
    static int installedVersion();
    static bool isInstalled(qint64 major);
    /// What the event itself lacks, in user wording.
    static QStringList missingEventRequirements(const PlayableEvent &event);
    /// Compiles the patch alone and answers its rate; none when Csound is missing or it does not run.
    static std::optional<Rate> probeRate(
        const QString &source, const std::optional<QString> &fileURL, const QStringList &includeDirs);

    static std::vector<HeaderProblem> headerProblems(double sampleRate, double deviceSampleRate, qint64 channels,
        qint64 setupChannels, double zeroDBFS, const std::optional<QString> &assignedZeroDBFS = std::nullopt)
    {
        return CsoundHeaderProblem::headerProblems(
            sampleRate, deviceSampleRate, channels, setupChannels, zeroDBFS, assignedZeroDBFS);
    }
    static QString readableError(const QString &text) { return CsoundHeaderProblem::readableError(text); }
    static std::optional<QString> firstError(const QStringList &messages)
    {
        return CsoundHeaderProblem::firstError(messages);
    }

    // Read-outs for diagnosis and tests.

    std::uint64_t underrunFrames() const;
    void stallRenderingAhead(int milliseconds);
    bool renderAheadIsRunning() const { return m_aheadThreadRunning; }
    bool usedPreparedCsound() const { return m_usedPreparedCsound; }
    std::optional<qint64> engineSerial() const { return m_engineSerial; }
    double turnOffInstrument() const { return m_turnOffInstrument; }
    const QHash<QString, double> &namedInstrumentNumbers() const { return m_namedInstrumentNumbers; }
    std::shared_ptr<TesselCsoundEngine> csound() const { return m_csound; }
    /// Tests: `begin` waits this long after reading the clock, as a slow start would.
    void setDebugBeginDelayMilliseconds(int milliseconds) { m_debugBeginDelayMilliseconds = milliseconds; }
    /// Tests: the instance counter, so that its wrap can be reached.
    void setDebugInstanceCount(int count) { m_instanceCount = count; }

    class Source;

private:
    struct Instance
    {
        double p1 = 0;
        double start = 0;
        double end = 0;
    };

    std::optional<double> baseNumber(const PlayableEvent &event) const;
    struct Start;
    /// The checks that need no Csound; makes the start when they pass.
    bool checkBeforeStart();
    bool acceptStartedEngine();
    void readPrimingInputs();
    void attachPrimedEngine();
    void sendNote(const QString &text) const;
    void dropEngine();

    TesselAudioHost &m_engine;
    TesselTransportClock &m_clock;
    std::shared_ptr<TesselCsoundEngine> m_csound;
    std::shared_ptr<Source> m_sourceNode;
    bool m_attached = false;
    QHash<QString, double> m_namedInstrumentNumbers;
    int m_instanceCount = 0;
    std::map<QString, std::vector<Instance>> m_stripInstances;
    double m_turnOffInstrument = 0;
    std::vector<CsoundAutomationTable> m_automationTables;
    std::unique_ptr<float *[]> m_channelPointers;
    int m_channelPointerCount = 0;
    bool m_aheadThreadRunning = false;
    bool m_patchStopsPlayback = false;
    bool m_usedPreparedCsound = false;
    bool m_prepared = false;
    std::optional<qint64> m_engineSerial;
    std::shared_ptr<Start> m_start;
    /// A step of `m_start` is on its thread.
    bool m_startRunning = false;
    /// The engine frame at which `begin` read the clock: Csound's first frame belongs there.
    qint64 m_beginFrame = 0;
    /// Audio thread: the first render still has to owe the frames the clock moved since `begin`.
    bool m_awaitingFirstRender = false;
    int m_debugBeginDelayMilliseconds = 0;

    class MessageRelay;
    std::shared_ptr<MessageRelay> m_relay;
};
