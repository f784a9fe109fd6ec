/*
 * Plays a Csound orchestra as a sound source of the audio host. A start checks the patch, compiles
 * and starts an engine, accepts or refuses it, reads the clock, primes the ring, and last attaches
 * the node. `begin` does all this on the calling thread; `beginInBackground` moves the two slow
 * steps to threads of their own and posts back between them, with a shared `Start` carrying inputs
 * and results. Once attached, the audio thread pulls frames through `Source` while `schedule` and
 * `setStripAudible` send events. `stop` undoes it in a strict order: node out, audio thread gone,
 * engine dropped.
 */
#include "TesselPlayback/CsoundPlayer.h"

#include "TesselPlayback/CsoundAutomation.h"
#include "TesselPlayback/CsoundExport.h"
#include "TesselPlayback/CsoundHeaderRate.h"
#include "TesselPlayback/CsoundIncludeSafety.h"
#include "TesselPlayback/CsoundInstrumentID.h"
#include "TesselPlayback/CsoundLogLines.h"
#include "TesselPlayback/CsoundOrchestraParser.h"
#include "TesselPlayback/CsoundPreparer.h"
#include "TesselPlayback/OfflineBackend.h"
#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselCore/TCNumberFormatting.h>
#include <TesselCsound/TesselCsoundEngine.h>
#include <TesselCsound/TesselCsoundLoader.h>
#include <TesselCsound/TesselCsoundLog.h>

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

void log(const QString &line)
{
    qCInfo(tesselCsoundLog).noquote() << line;
}

// One entry that is not a number discards the whole list, because leaving it out would shift the
// later fields: [0.5, "a", 3] sent as [0.5, 3] would put 3 in p5 instead of p6.
std::vector<double> pFieldsOf(const PlayableEvent &event)
{
    const TCValue *value = event.values().find(u"csoundPFields");
    if (value == nullptr || !value->isArray())
        return {};
    std::vector<double> fields;
    for (const TCValue &field : value->array()) {
        if (!field.isNumber())
            return {};
        fields.push_back(field.realValue());
    }
    return fields;
}

QString fieldsText(const std::vector<double> &fields)
{
    QStringList parts;
    for (const double field : fields)
        parts << TCFormatDouble(field);
    return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Gives nothing both when the event has no such value and when the value doesn't describe an
// instrument.
std::optional<CsoundInstrumentID> instrumentOf(const PlayableEvent &event)
{
    const TCValue *value = event.values().find(u"csoundInstrument");
    return value != nullptr ? CsoundInstrumentID::fromParameterValue(*value) : std::nullopt;
}

} // namespace

/// Forwards the engine's messages to the player's handler for as long as the player lives.
class CsoundPlayer::MessageRelay
{
public:
    void setTarget(MessageHandler target)
    {
        std::lock_guard lock(m_lock);
        m_target = std::move(target);
    }
    void send(const QString &text)
    {
        // The handler is copied under the lock and called outside it, so a handler that itself
        // calls `setTarget` doesn't deadlock.
        MessageHandler target;
        {
            std::lock_guard lock(m_lock);
            target = m_target;
        }
        if (target)
            target(text);
    }

private:
    std::mutex m_lock;
    MessageHandler m_target;
};

/// The node the host pulls: reads the player's ring into its own planar scratch and adds it into the
/// bus. `disconnect` returns once the audio thread can no longer reach the player.
class CsoundPlayer::Source : public RenderSource
{
public:
    // All memory `render` writes to is allocated here, one full block per channel in a single
    // buffer. The scratch pointers aim into `m_storage`, which must therefore not be resized
    // afterwards.
    Source(CsoundPlayer *player, int channels)
        : m_channels(channels)
        , m_storage(std::size_t(channels) * TesselAudioHost::maximumBlockFrames, 0.0f)
        , m_scratch(std::size_t(channels))
        , m_player(player)
    {
        for (int c = 0; c < channels; ++c)
            m_scratch[std::size_t(c)] = m_storage.data() + std::size_t(c) * TesselAudioHost::maximumBlockFrames;
    }

    // Adds to the bus instead of overwriting it, so what is already mixed there stays.
    void render(qint64 firstFrame, int frames, float *const *bus, int channels) override
    {
        // Raised before the player is loaded. With this order either this call sees the null that
        // `disconnect` stored, or `disconnect` sees the flag and waits; loading first would leave
        // a gap between the two.
        m_busy.store(true);
        if (CsoundPlayer *player = m_player.load()) {
            if (player->m_awaitingFirstRender) {
                // Whatever the clock moved since `begin` read it has played already: Csound's first
                // frame belongs to the frame `begin` saw, so the frames before this one are dropped.
                player->m_awaitingFirstRender = false;
                // If `begin` read frame 48000 and the first render is for frame 52800, the engine
                // owes 4800 frames. The count is capped because the engine takes an unsigned.
                if (player->m_csound && firstFrame > player->m_beginFrame)
                    player->m_csound->oweFrames(static_cast<unsigned>(
                        std::min<qint64>(firstFrame - player->m_beginFrame, std::numeric_limits<unsigned>::max())));
            }
            // Channels that only one side has are left alone: a one-channel source on a stereo bus
            // adds to the first channel and doesn't touch the second.
            const int shared = std::min(channels, m_channels);
            for (int done = 0; done < frames;) {
                // The scratch holds one maximum block, so a longer request is read in pieces: two
                // and a half blocks take three passes, the last one half full.
                const int n = std::min(frames - done, TesselAudioHost::maximumBlockFrames);
                player->render(n, m_scratch.data(), m_channels);
                for (int c = 0; c < shared; ++c) {
                    const float *from = m_scratch[std::size_t(c)];
                    float *to = bus[c] + done;
                    for (int i = 0; i < n; ++i)
                        to[i] += from[i];
                }
                done += n;
            }
        }
        m_busy.store(false);
    }

    // Must be called before anything `render` reads in the player is freed. It spins until a
    // render in progress has ended, so calling it from inside `render` would never return.
    void disconnect()
    {
        m_player.store(nullptr);
        while (m_busy.load())
            std::this_thread::yield();
    }

private:
    int m_channels;
    std::vector<float> m_storage;
    std::vector<float *> m_scratch;
    std::atomic<CsoundPlayer *> m_player;
    std::atomic<bool> m_busy{false};
};

CsoundPlayer::CsoundPlayer(TesselAudioHost &engine, TesselTransportClock &clock)
    : m_engine(engine)
    , m_clock(clock)
    , m_relay(std::make_shared<MessageRelay>())
{ }

CsoundPlayer::~CsoundPlayer()
{
    stop();
    // The engine's message callback holds the relay, not the player, and may outlive both this
    // object and the handler. With the target cleared, a late message goes nowhere.
    m_relay->setTarget(nullptr);
}

bool CsoundPlayer::isAvailable()
{
    return TesselCsoundEngine::isAvailable();
}

int CsoundPlayer::installedVersion()
{
    return TesselCsoundEngine::installedVersion();
}

bool CsoundPlayer::isInstalled(qint64 major)
{
    // The range is checked before narrowing; otherwise 4294967302 would wrap to 6 and be taken for
    // an installed major version 6.
    if (major < std::numeric_limits<int>::min() || major > std::numeric_limits<int>::max())
        return false;
    return TesselCsoundLoader::isMajorVersionInstalled(static_cast<int>(major));
}

// Goes straight to the handler on the calling thread, unlike the engine's own messages, which pass
// through the relay.
void CsoundPlayer::sendNote(const QString &text) const
{
    if (onMessage)
        onMessage(text);
}

void CsoundPlayer::dropEngine()
{
    // A pending start may hold the same engine as `m_csound`. `cancelBegin` then sees to its
    // retirement and clears `m_csound`, so the line below has no engine left to retire a second
    // time.
    cancelBegin();
    TesselCsoundEngine::retire(std::move(m_csound));
    m_csound.reset();
}

// Prepare -----------------------------------------------------------------------------------------

/// One start of an engine, done off the main thread in two steps: the inputs the main thread gives
/// each step, and what the step leaves for it. A step that never returns keeps the only references to
/// its engine, which is then never touched again.
struct CsoundPlayer::Start
{
    // The source, its location and the include folders; a prepared engine is asked for by these
    // three together.
    CsoundPreparer::Key key;
    std::shared_ptr<CsoundPreparer> preparer;
    QStringList instrumentNames;
    std::shared_ptr<MessageRelay> relay;
    // Set by `cancelBegin`. The first step reads it after compiling, and the end of each step
    // reads it once more before the player goes on.
    std::atomic<bool> cancelled{false};
    std::atomic<int> workerTid{0};
    /// The engine the steps work on, for `cancelBegin` to end while a step waits on it.
    std::mutex liveLock;
    std::shared_ptr<TesselCsoundEngine> live;

    // The first step: the engine compiled or taken, started, and read.
    std::shared_ptr<CsoundPreparer::Prepared> result;
    // Whether the engine came from the preparer and not from a compile made for this start.
    bool usedPrepared = false;
    QStringList messages;
    /// What Csound said while starting.
    QStringList startMessages;
    // This and the values below are filled in only once the engine has started; after a refused
    // start they keep these defaults.
    double sampleRate = 0;
    unsigned channels = 0;
    double zeroDBFS = 0;
    std::optional<QString> assignedZeroDBFS;
    QHash<QString, double> namedNumbers;
    QStringList missingNames;
    // Zero when the patch offers no such instrument. `schedule` then leaves p1 whole and
    // `setStripAudible` does nothing.
    double turnOffInstrument = 0;

    // The second step: the ring, the automations and the score.
    std::vector<CsoundAutomationTable> tables;
    // The score to read before playback, when there is one.
    std::optional<QString> score;
    // Silence put in the ring ahead of Csound's first frame when the transport starts before zero.
    unsigned silenceFrames = 0;
    // The transport time in seconds that priming starts from, raised to 0 when it was negative.
    double now = 0;
    QStringList notes;

    void startEngine();
    void primeEngine();
    // Null until the first step has a result.
    std::shared_ptr<TesselCsoundEngine> engine() const { return result ? result->engine : nullptr; }
};

// Runs on a worker thread or on the caller's, and reads nothing of the player itself: inputs and
// results live in this object. It returns early on cancellation, a refused start or too many
// channels, and leaves it to `acceptStartedEngine` to judge what it finds.
void CsoundPlayer::Start::startEngine()
{
    workerTid.store(static_cast<int>(gettid()));
    result = preparer ? preparer->take(key) : nullptr;
    usedPrepared = result != nullptr;
    if (!result)
        result = CsoundPreparer::compile(key);
    {
        // Published before `cancelled` is read, while `cancelBegin` sets the flag before it takes
        // this lock. So whichever comes first, either the canceller finds the engine here and ends
        // it, or the check below sees the flag.
        std::lock_guard guard(liveLock);
        live = result->engine;
    }
    if (cancelled.load()) {
        result->engine->stop();
        return;
    }
    messages = result->messages;
    const std::shared_ptr<TesselCsoundEngine> csound = result->engine;
    if (result->compiled) {
        // Csound's own words on a refused start (a table too large, an init error) go to the alert.
        auto lock = std::make_shared<std::mutex>();
        // The list and its lock are shared with the callback, so a message that is still being
        // delivered when this function returns writes to memory that still exists.
        auto said = std::make_shared<QStringList>();
        csound->setOnMessage([lock, said](const QString &text) {
            std::lock_guard guard(*lock);
            *said << text;
        });
        result->started = csound->start();
        csound->setOnMessage(nullptr);
        // Removing the callback doesn't prove that no call is still inside it, so the list is read
        // under the same lock.
        std::lock_guard guard(*lock);
        startMessages = *said;
        messages << *said;
    }
    // Captures the relay by value and not this object, so the engine's callback keeps neither the
    // start nor the player alive.
    csound->setOnMessage([relay = relay](const QString &text) { relay->send(text); });
    if (!result->started)
        return;
    sampleRate = csound->sampleRate();
    channels = csound->outputChannelCount();
    zeroDBFS = csound->zeroDBFS();
    // 32768 is Csound's own default, so the number can't show whether the patch asked for it. The
    // source, with includes resolved and comments removed, is searched for an assignment instead.
    // The second test also catches a value that is not a number.
    if (zeroDBFS == 32768 || !(zeroDBFS > 0)) {
        const CsoundOrchestraParser::ResolvedSource resolved
            = CsoundOrchestraParser::resolveIncludes(key.source, key.fileURL.value_or(QString()), key.includeDirs);
        assignedZeroDBFS = CsoundHeaderRate::assignedZeroDBFS(CsoundOrchestraParser::stripComments(resolved.source));
    }
    // The names stay unresolved here; the channel count is still passed on to `headerProblems`.
    if (channels > TesselCsoundEngine::maximumChannels)
        return;
    std::set<QString> seen;
    for (const QString &name : instrumentNames) {
        // Repeated names are looked up once, so a missing instrument used by many events is
        // reported once.
        if (!CsoundInstrumentID::isValidName(name) || !seen.insert(name).second)
            continue;
        const double number = csound->instrumentNumberForName(name);
        // A number of zero or less means the patch has no instrument of that name.
        if (number > 0)
            namedNumbers.insert(name, number);
        else
            missingNames << name;
    }
    const double turnOff = csound->instrumentNumberForName(QLatin1StringView(CsoundPreparer::turnOffInstrumentName));
    turnOffInstrument = turnOff > 0 ? turnOff : 0;
}

// Runs after the engine is accepted and before the node is attached, so nothing pulls from the
// ring yet. The order of the writes is the order of playback.
void CsoundPlayer::Start::primeEngine()
{
    workerTid.store(static_cast<int>(gettid()));
    const std::shared_ptr<TesselCsoundEngine> csound = engine();
    // Must come first: the silence and the first performed block below are written into this ring.
    csound->prepareRing(renderAheadFrames);
    if (!tables.empty()) {
        // The automation instruments are added to the engine already running. If they don't
        // compile, only the automation is lost: the emptied list makes the rest of this step skip
        // it, and the patch plays on.
        if (!csound->compileOrchestra(CsoundAutomation::orchestra(tables))) {
            tables.clear();
            notes << QStringLiteral(
                "Tessel: the automation instruments did not compile, so no automation reaches Csound.");
        }
    }
    // Written ahead of the score's first block, so that block is heard when the transport reaches
    // zero.
    if (silenceFrames > 0)
        csound->writeSilenceFrames(silenceFrames);
    if (score) {
        csound->readScore(*score);
        csound->performBlockIntoRing();
    }
    const unsigned ksmps = csound->ksmps();
    // Also the way out after a failed automation compile; the test on `ksmps` guards the division
    // below.
    if (tables.empty() || ksmps == 0)
        return;
    // Control blocks per second: a rate of 48000 with a `ksmps` of 64 gives 750.
    const double controlRate = csound->sampleRate() / ksmps;
    QStringList sent;
    for (const CsoundAutomationTable &table : tables) {
        const std::optional<CsoundAutomation::Start> start = CsoundAutomation::start(table, now, controlRate);
        // A table with nothing to start from this time is skipped without a note.
        if (!start)
            continue;
        const int number = csound->createTable(table.values);
        const double instrument = csound->instrumentNumberForName(table.instrument());
        if (number > 0 && instrument > 0) {
            // The fields are p1 the instrument, p2 the delay, p3 the duration, p4 the number of
            // the table just created and p5 the index to begin at.
            csound->fireInstrumentEvent(
                {instrument, start->delay, start->duration, double(number), double(start->index)});
            sent << table.variable();
        } else {
            notes << QStringLiteral("Tessel: couldn't send the automation ") + table.variable()
                    + QStringLiteral(" to Csound.");
        }
    }
    if (!sent.isEmpty())
        notes << QStringLiteral("Tessel: automation sent to Csound as ") + sent.join(QStringLiteral(", "))
                + QStringLiteral(".");
}

namespace {

/// A refused start's reason: Csound words it as an init error ("INIT ERROR in instr 0 … : ftgen error")
/// after the line that says why ("ftable 1: illegal table length").
std::optional<QString> startError(const QStringList &messages)
{
    if (std::optional<QString> error = CsoundHeaderProblem::firstError(messages))
        return error;
    // Joined without a separator before splitting, so a line that arrived in several pieces is
    // whole again.
    const QStringList lines = CsoundLogLines::lines(messages.join(QString()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1StringView("error"), Qt::CaseInsensitive))
            return lines.mid(std::max<qsizetype>(0, i - 1), i > 0 ? 2 : 1).join(u'\n');
    return std::nullopt;
}

/// `exitnow` outside an instrument jumps out of Csound's start into a frame that has returned.
bool headerCallsExitNow(const QString &source, const QString &fileLocation, const QStringList &includeDirs)
{
    const CsoundOrchestraParser::ResolvedSource resolved
        = CsoundOrchestraParser::resolveIncludes(source, fileLocation, includeDirs);
    // Comments go first, so the word in a comment doesn't count, and macros are expanded, so a
    // call hidden in one does.
    QString text = CsoundOrchestraParser::stripComments(resolved.source);
    const QHash<QString, CsoundOrchestraParser::MacroDefinition> macros
        = CsoundOrchestraParser::extractMacroDefinitions(text);
    bool limitReached = false;
    text = CsoundOrchestraParser::expand(text, macros, &limitReached);
    // The match is lazy and stops at the first `endin`. A greedy one would run from the first
    // `instr` to the last `endin` and swallow the global code between instruments, where a call
    // matters.
    static const QRegularExpression instruments(QStringLiteral(R"(^\s*instr\b.*?^\s*endin\b)"),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression exitNow(QStringLiteral(R"(\bexitnow\b)"));
    text.remove(instruments);
    return exitNow.match(text).hasMatch();
}

} // namespace

// The checks that need no running engine. On success it leaves a filled `m_start`; on failure the
// problem is reported and `m_start` stays null, which is how `begin` knows to give up.
bool CsoundPlayer::checkBeforeStart()
{
    // Set before the checks, so a refused patch is not checked and reported again by each further
    // `prepare` until `stop` clears it.
    m_prepared = true;
    m_patchStopsPlayback = false;
    const auto problem = [this](HeaderProblem found) {
        // Recorded even when no handler is set to hear of the problem.
        m_patchStopsPlayback = true;
        if (onHeaderProblems)
            onHeaderProblems({std::move(found)});
    };
    if (!isAvailable()) {
        problem(HeaderProblem::notInstalled(installedVersion()));
        return false;
    }
    if (!patchSource) {
        problem(HeaderProblem::noInstruments());
        return false;
    }
    const QString location = patchFileURL.value_or(QString());
    const CsoundOrchestraParser::IncludingResult parsed
        = CsoundOrchestraParser::parseInstruments(*patchSource, location, includeDirs);
    // A patch past the size limit is refused by the compile below, which says why.
    if (!parsed.limitReached && parsed.instruments.empty()) {
        problem(HeaderProblem::noInstruments());
        return false;
    }
    if (!parsed.limitReached && headerCallsExitNow(*patchSource, location, includeDirs)) {
        problem(HeaderProblem::doesNotCompile(QStringLiteral(
            "error: the patch's header calls exitnow, which would end Csound while it starts; call it in an "
            "instrument instead")));
        return false;
    }
    m_start = std::make_shared<Start>();
    // Everything the first step needs is copied into the start, so changing the player's
    // properties meanwhile doesn't reach a worker thread.
    m_start->key = {*patchSource, patchFileURL, includeDirs};
    m_start->preparer = preparer;
    m_start->instrumentNames = instrumentNames;
    m_start->relay = m_relay;
    // The handler is taken as it is now; a new `onMessage` reaches the engine's messages at the
    // next start.
    m_relay->setTarget(onMessage);
    return true;
}

// Judges what the first step left. On success the engine becomes the player's and `m_start` is
// kept, because priming still needs it; on refusal the engine is retired and `m_start` cleared.
bool CsoundPlayer::acceptStartedEngine()
{
    // Keeps the start alive through the resets of `m_start` below.
    const std::shared_ptr<Start> start = m_start;
    m_usedPreparedCsound = start->usedPrepared;
    m_engineSerial = start->result->serial;
    for (const QString &message : start->messages)
        sendNote(message);
    const auto problem = [this](std::vector<HeaderProblem> found) {
        m_patchStopsPlayback = true;
        if (onHeaderProblems)
            onHeaderProblems(found);
    };
    if (!start->result->started) {
        if (start->result->compiled)
            log(QStringLiteral("CsoundPlayer: engine failed to start — see the Csound Log for Csound's own errors."));
        // A patch that compiled but didn't start is explained by what Csound said while starting;
        // one that didn't compile, by the messages of the compile.
        problem({HeaderProblem::doesNotCompile(
            start->result->compiled ? startError(start->startMessages) : firstError(start->messages))});
        TesselCsoundEngine::retire(start->engine());
        m_start.reset();
        return false;
    }
    // An output count below 1 is treated as one channel.
    const std::vector<HeaderProblem> problems = headerProblems(start->sampleRate, m_engine.sampleRate(),
        start->channels, std::max<qint64>(1, outputChannelCount), start->zeroDBFS, start->assignedZeroDBFS);
    if (!problems.empty()) {
        problem(problems);
        TesselCsoundEngine::retire(start->engine());
        m_start.reset();
        return false;
    }
    m_csound = start->engine();
    m_namedInstrumentNumbers = start->namedNumbers;
    m_turnOffInstrument = start->turnOffInstrument;
    if (!start->missingNames.isEmpty() && onMessage) {
        QStringList missing = start->missingNames;
        // Sorted so the text doesn't depend on the order of the events. Missing "b" and "a" reads:
        // no instrument named "a", "b"; events for them are skipped.
        missing.sort();
        QStringList quoted;
        for (const QString &name : missing)
            quoted << u'"' + name + u'"';
        sendNote(QStringLiteral("Tessel: the patch has no instrument named ") + quoted.join(QStringLiteral(", "))
            + QStringLiteral("; events for ") + (missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))
            + QStringLiteral(" are skipped."));
    }
    return true;
}

// Does the first step on the calling thread and leaves `m_start` for a later `begin`. Calling it
// again, or while attached, has no effect.
void CsoundPlayer::prepare()
{
    if (m_attached || m_prepared || m_start)
        return;
    if (!checkBeforeStart())
        return;
    m_start->startEngine();
    acceptStartedEngine();
}

// Drops a start that has not been attached yet. Who retires the engine depends on whether a step
// is running, because a worker may still be using it.
void CsoundPlayer::cancelBegin()
{
    if (!m_start)
        return;
    m_start->cancelled.store(true);
    // A step still waiting on Csound gets its answer at once: the engine's host is ended.
    if (m_startRunning) {
        std::lock_guard guard(m_start->liveLock);
        // Ends the engine under the lock through which the worker publishes it; the worker's own
        // check of `cancelled` covers the case where it has published none yet.
        if (m_start->live)
            m_start->live->end(QString());
    }
    // With no step running, nobody else will retire the engine. With one running, the posted end
    // of that step does it, once the worker has let go.
    if (!m_startRunning)
        TesselCsoundEngine::retire(m_start->engine());
    m_start.reset();
    m_startRunning = false;
    // Only the reference is released; an accepted engine is the same one the start holds, and its
    // retirement is settled above.
    m_csound.reset();
    m_prepared = false;
}

// Begin -------------------------------------------------------------------------------------------

void CsoundPlayer::readPrimingInputs()
{
    m_instanceCount = 0;
    m_stripInstances.clear();
    m_automationTables.clear();
    const double rate = m_csound->sampleRate();
    const unsigned ksmps = m_csound->ksmps();
    // Left empty without a provider, or when the engine reports no usable rate or block size.
    m_start->tables = automationTables && ksmps > 0 && rate > 0 ? automationTables(rate, static_cast<int>(ksmps))
                                                                : std::vector<CsoundAutomationTable>();
    // Csound's first frame is the transport time read here; the frame is kept so that the first render
    // can make up for the time the rest of the start takes.
    const TesselClockState clock = m_clock.state();
    // Time and frame come from one snapshot, so they name the same instant; two separate reads
    // could fall on either side of a render.
    const double now = clock.currentTime();
    m_beginFrame = clock.renderedSampleCount;
    // At -0.5 seconds and a rate of 48000, 24000 silent frames come first and the score starts at
    // 0. At 12.5 seconds there is no silence and the score starts at 12.5.
    m_start->silenceFrames = now < 0 ? static_cast<unsigned>(std::llround(-now * rate)) : 0;
    m_start->score = CsoundExport::playbackScore(scorePreamble, std::max(0.0, now));
    m_start->now = std::max(0.0, now);
}

// The last step of a start. All that `render` reads is set before the node is attached, because
// the audio thread may call it from then on.
void CsoundPlayer::attachPrimedEngine()
{
    // Moving the start out leaves `m_csound` as the player's own hold on the engine, so a later
    // `dropEngine` finds no pending start and retires it once.
    const std::shared_ptr<Start> start = std::move(m_start);
    m_automationTables = std::move(start->tables);
    for (const QString &note : start->notes)
        sendNote(note);
    if (m_debugBeginDelayMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_debugBeginDelayMilliseconds));

    const double rate = m_csound->sampleRate();
    const int channels = std::max(1, m_engine.deviceOutputChannelCount());
    // The second test refuses an infinite rate, which passes the first.
    if (!(rate > 0) || !std::isfinite(rate)) {
        log(QStringLiteral("CsoundPlayer: couldn't build an AVAudioFormat for ") + QString::number(channels)
            + QStringLiteral("ch @ ") + TCFormatNumber("%.1f", rate) + QStringLiteral("Hz."));
        dropEngine();
        return;
    }
    // Allocated here so that `render` doesn't allocate on the audio thread.
    m_channelPointers = std::make_unique<float *[]>(std::size_t(channels));
    m_channelPointerCount = channels;

    // The thread starts before the node is attached, so that what the audio thread reads is settled.
    const bool offline = dynamic_cast<OfflineBackend *>(&m_engine.backend()) != nullptr;
    m_aheadThreadRunning = false;
    // An explicit setting wins; otherwise the thread is used except when rendering offline.
    if (rendersAhead.value_or(!offline)) {
        m_csound->startRenderingAhead();
        // Asked of the engine, not assumed: if the thread is not running, `render` must tell
        // `readFrames` so.
        m_aheadThreadRunning = m_csound->isRenderingAhead();
    }
    if (pieceSeconds)
        m_csound->setCPUBudget(*pieceSeconds);
    // Set before the node is attached, since the first render reads and clears it.
    m_awaitingFirstRender = true;
    m_sourceNode = std::make_shared<Source>(this, channels);
    m_engine.attach(m_sourceNode);
    m_attached = true;
}

// Completes an earlier `prepare` or does it now. A refused patch returns quietly here, as its
// problem has already been reported.
void CsoundPlayer::begin()
{
    if (m_attached || m_startRunning)
        return;
    prepare();
    if (!m_csound || !m_start)
        return;
    readPrimingInputs();
    m_start->primeEngine();
    attachPrimedEngine();
}

// `started` is called once the engine is accepted, before priming; `done` comes at the end, also
// after a refusal. After a cancellation neither is called any more.
void CsoundPlayer::beginInBackground(const Poster &post, std::function<void()> started, std::function<void()> done)
{
    // The check runs last, so it neither replaces a start under way nor repeats one already
    // prepared.
    if (m_attached || m_start || m_prepared || !checkBeforeStart()) {
        done();
        return;
    }
    m_startRunning = true;
    const std::shared_ptr<Start> start = m_start;
    // Each step posts its end to the main thread, where only a start not cancelled goes on.
    const auto finished = [this, start, post](auto next) {
        post([this, start, next] {
            // Tested before the player is touched: its destructor cancels a running start, so an
            // uncancelled one means `this` still exists.
            if (start->cancelled.load()) {
                // The worker has finished with the engine by now, so this is where a start
                // cancelled in mid-step gives it up.
                TesselCsoundEngine::retire(start->engine());
                return;
            }
            m_startRunning = false;
            next();
        });
    };
    const auto run = [](std::function<void()> step) {
        try {
            // A copy: the step runs here when no thread can be made.
            std::thread([step] {
                pthread_setname_np(pthread_self(), "Tessel Csound start");
                step();
            }).detach();
        } catch (const std::system_error &) {
            // Without a thread the step blocks the caller but still ends through `post`, so what
            // follows is the same.
            step();
        }
    };
    run([start, finished, run, this, started, done] {
        start->startEngine();
        finished([this, start, run, finished, started, done] {
            if (!acceptStartedEngine()) {
                done();
                return;
            }
            if (started)
                started();
            readPrimingInputs();
            // The end of the first step cleared this. It must be true again before the second
            // thread runs, or `cancelBegin` would retire an engine that is being primed.
            m_startRunning = true;
            run([start, finished, this, done] {
                start->primeEngine();
                finished([this, done] {
                    attachPrimedEngine();
                    done();
                });
            });
        });
    });
}

// Has a value only while attached; an engine still starting reports its failure through
// `acceptStartedEngine`.
std::optional<QString> CsoundPlayer::csoundEnded() const
{
    return m_csound && m_attached ? m_csound->endReport() : std::nullopt;
}

void CsoundPlayer::endCsound(const QString &reason)
{
    if (m_csound)
        m_csound->end(reason);
}

std::optional<std::chrono::milliseconds> CsoundPlayer::csoundCallDuration() const
{
    return m_csound && m_attached ? m_csound->currentCallDuration() : std::nullopt;
}

// Render ------------------------------------------------------------------------------------------

void CsoundPlayer::render(int frames, float *const *buffers, int bufferCount)
{
    if (m_csound && m_channelPointers) {
        // Null buffers are left out and the rest move up: {a, null, b} becomes {a, b} with a count
        // of 2, so b takes the engine's second channel.
        int count = 0;
        for (int i = 0; i < bufferCount && count < m_channelPointerCount; ++i)
            if (buffers[i] != nullptr)
                m_channelPointers[std::size_t(count++)] = buffers[i];
        // The last argument tells the engine whether the ring is being filled by its own thread.
        m_csound->readFrames(static_cast<unsigned>(frames), m_channelPointers.get(), static_cast<unsigned>(count),
            !m_aheadThreadRunning);
        return;
    }
    // The caller adds these buffers to the bus, so without an engine they must be cleared, or the
    // previous block would be heard again.
    for (int i = 0; i < bufferCount; ++i)
        if (buffers[i] != nullptr)
            std::fill(buffers[i], buffers[i] + frames, 0.0f);
}

// Events ------------------------------------------------------------------------------------------

std::optional<double> CsoundPlayer::baseNumber(const PlayableEvent &event) const
{
    const std::optional<CsoundInstrumentID> instrument = instrumentOf(event);
    if (!instrument)
        return std::nullopt;
    // A number is used as it stands, without asking whether the patch defines it; only names go
    // through the table built at the start.
    if (instrument->isNumber())
        return double(instrument->numberValue());
    const auto found = m_namedInstrumentNumbers.constFind(instrument->nameValue());
    if (found == m_namedInstrumentNumbers.cend())
        return std::nullopt;
    return *found;
}

// Returns the reason an event was not sent, or nothing once it was.
std::optional<QString> CsoundPlayer::schedule(const PlayableEvent &event)
{
    const std::optional<double> base = m_attached && m_csound ? baseNumber(event) : std::nullopt;
    if (!base) {
        const std::optional<CsoundInstrumentID> instrument = instrumentOf(event);
        const QString reason = instrument && !instrument->isNumber()
            ? QStringLiteral("the patch has no instrument named \"") + instrument->nameValue() + u'"'
            : QStringLiteral("missing ") + missingRequirements(event)->join(QStringLiteral(", "));
        log(TCFormat("CsoundPlayer: can't schedule %@ — %@.", event.objectID(), reason));
        return reason;
    }
    const double now = m_clock.currentTime();
    // One millisecond of lateness is allowed: at 10.0 an event for 9.9995 still plays, and one for
    // 9.99 is skipped.
    if (event.time() < now - 0.001) {
        const QString reason = QStringLiteral("too late (now ") + TCFormatNumber("%.2f", now) + QStringLiteral("s)");
        log(TCFormat("CsoundPlayer: skipping %@ — %@.", event.objectID(), reason));
        return reason;
    }
    const std::vector<double> extra = pFieldsOf(event);
    // Runs from 1 to 999999 and then back to 1. Zero is left out because it would give an instance
    // no fraction of its own.
    m_instanceCount = (m_instanceCount % 999999) + 1;
    const double at = std::max(0.0, event.time());
    double p1 = *base;
    if (m_turnOffInstrument > 0) {
        // The fraction tells instances of one instrument apart: the third event, on instrument 5,
        // plays as 5.000003, which is what `setStripAudible` later turns off.
        p1 = *base + m_instanceCount / 1000000.0;
        std::vector<Instance> &instances = m_stripInstances[event.stripID()];
        const double floor = std::max(0.0, now);
        // Instances that have ended are dropped at each new event, so the list of a long-playing
        // strip doesn't keep growing.
        std::erase_if(instances, [floor](const Instance &instance) { return !(instance.end > floor); });
        instances.push_back({p1, event.time(), event.time() + event.duration()});
    }
    // p2 is 0 because the start time is passed separately as `at`; the event's own fields follow
    // from p4.
    std::vector<double> fields{p1, 0, event.duration()};
    fields.insert(fields.end(), extra.begin(), extra.end());
    const double late = m_csound->fireInstrumentEvent(fields, at);
    const std::optional<CsoundInstrumentID> instrument = instrumentOf(event);
    log(TCFormat("CsoundPlayer: scheduled %@ — instr %@ (%.0f), at %.3fs (late %.3fs) for %.3fs, fields %@.",
        event.objectID(), instrument->description(), *base, at, late, event.duration(), fieldsText(extra)));
    return std::nullopt;
}

bool CsoundPlayer::canPlay(const PlayableEvent &event)
{
    return missingRequirements(event)->isEmpty();
}

// Needs no engine, so it can be asked before a start. The test on the duration also refuses zero,
// negative values and values that are not numbers.
QStringList CsoundPlayer::missingEventRequirements(const PlayableEvent &event)
{
    QStringList lacks;
    if (!(event.duration() > 0))
        lacks << QStringLiteral("a duration greater than 0");
    if (!instrumentOf(event)) {
        const TCValue *requested = event.values().find(u"csoundInstrumentRequested");
        // When the event names an instrument it asked for but didn't get, the message can say
        // which one.
        if (requested != nullptr && requested->isText())
            lacks << QStringLiteral("instrument ") + requested->text()
                    + QStringLiteral(" in the patch's p-field matrix");
        else
            lacks << QStringLiteral("\"csoundInstrument\"");
    }
    return lacks;
}

std::optional<QStringList> CsoundPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList lacks;
    if (!m_attached)
        lacks << QStringLiteral("a running Csound engine");
    lacks << missingEventRequirements(event);
    // Names can be checked only while attached, because the start fills the table they are looked
    // up in.
    if (m_attached)
        if (const std::optional<CsoundInstrumentID> instrument = instrumentOf(event);
            instrument && !instrument->isNumber() && !m_namedInstrumentNumbers.contains(instrument->nameValue()))
            lacks << QStringLiteral("an instrument named \"") + instrument->nameValue()
                    + QStringLiteral("\" in the compiled patch");
    return lacks;
}

// Only muting acts here; making a strip audible again doesn't bring back the instances already
// turned off.
void CsoundPlayer::setStripAudible(const QString &stripID, bool audible)
{
    if (audible || !m_attached || !m_csound || !(m_turnOffInstrument > 0))
        return;
    const auto found = m_stripInstances.find(stripID);
    if (found == m_stripInstances.end())
        return;
    const std::vector<Instance> instances = std::move(found->second);
    // The list is removed as a whole, so a second mute doesn't turn the same instances off twice;
    // events scheduled later start a new list.
    m_stripInstances.erase(found);
    const double t = m_csound->scoreTime();
    const double rate = m_csound->sampleRate();
    // One control period in seconds, about 0.0013 for a `ksmps` of 64 at 48000; a millisecond
    // stands in when the rate is unknown.
    const double k = rate > 0 ? m_csound->ksmps() / rate : 0.001;
    for (const Instance &instance : instances) {
        if (!(instance.end > t))
            continue;
        // An instance that has not begun is turned off one control period after it begins.
        const double at = t < instance.start ? instance.start + k : t;
        // p4 carries the exact fractional p1 of the instance to end, and p5 the key passed along
        // with it; the event itself lasts one control period.
        m_csound->fireInstrumentEvent({m_turnOffInstrument, 0, k, instance.p1, double(CsoundPreparer::turnOffKey)}, at);
    }
}

// Stop --------------------------------------------------------------------------------------------

void CsoundPlayer::stop()
{
    // First, so no worker is left to hand over an engine while the rest is taken down.
    cancelBegin();
    if (m_attached) {
        m_engine.detach(m_sourceNode.get());
        // After this the audio thread can't reach the player, so the engine and the channel
        // pointers may go; freeing either earlier could pull it from under a render.
        m_sourceNode->disconnect();
        m_sourceNode.reset();
        m_csound->stopRenderingAhead();
        // Asked while the engine is still held, since `dropEngine` gives it up.
        if (m_csound->isAbandoned())
            sendNote(QStringLiteral("Tessel: Csound was still inside a block when playback stopped, so Tessel "
                                    "ended it."));
        dropEngine();
        m_prepared = false;
        m_channelPointers.reset();
        m_channelPointerCount = 0;
        m_aheadThreadRunning = false;
        m_attached = false;
        return;
    }
    dropEngine();
    m_prepared = false;
}

// Diagnosis ---------------------------------------------------------------------------------------

std::uint64_t CsoundPlayer::underrunFrames() const
{
    return m_csound ? m_csound->underrunFrameCount() : 0;
}

void CsoundPlayer::stallRenderingAhead(int milliseconds)
{
    if (m_csound)
        m_csound->setDebugStallMilliseconds(milliseconds);
}

// Header probe ------------------------------------------------------------------------------------

std::optional<CsoundPlayer::Rate> CsoundPlayer::probeRate(
    const QString &source, const std::optional<QString> &fileURL, const QStringList &includeDirs)
{
    // Runs the patch in an engine of its own, so the one that is playing is not disturbed. Gives
    // nothing when Csound is missing, the patch passes the size limits, or it doesn't compile and
    // start.
    if (!isAvailable())
        return std::nullopt;
    const QString location = fileURL.value_or(QString());
    if (CsoundOrchestraParser::parseInstruments(source, location, includeDirs).limitReached)
        return std::nullopt;
    const std::shared_ptr<TesselCsoundEngine> engine = TesselCsoundEngine::create();
    for (const QString &folder : includeDirs)
        if (!folder.isEmpty())
            engine->setOption(QStringLiteral("--env:INCDIR+=") + folder);
    const CsoundIncludeSafety::Prepared safe = CsoundIncludeSafety::prepare(source, location, includeDirs);
    if (!engine->compileOrchestra(safe.source) || !engine->start())
        return std::nullopt;
    // Read before the engine is stopped.
    const Rate rate{engine->sampleRate(), static_cast<int>(engine->ksmps())};
    engine->stop();
    // Both values must be positive, since callers would otherwise divide by zero when working out
    // a control rate.
    if (rate.sampleRate > 0 && rate.ksmps > 0)
        return rate;
    return std::nullopt;
}
