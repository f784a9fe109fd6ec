/*
 * Plays stretches of audio files at fixed engine samples, with the work split over three threads.
 * schedule(), on the main thread, checks an event, reads and shapes its beginning and hands a Job
 * to the Engine. A worker shapes the later windows as the render position nears them and posts
 * them as messages; render(), on the audio thread, mixes them into the bus and sends played
 * windows back to be freed. A generation number raised by clear() lets the worker and the audio
 * thread each drop older events. begin() has to come before schedule(), which refuses events while
 * nothing is attached.
 */
#include "TesselPlayback/AudioFilePlayer.h"

#include "TesselPlayback/FileRangeWording.h"
#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/SingleProducerQueue.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselAudioIO/TesselAudioFileReader.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <list>
#include <mutex>
#include <new>
#include <thread>

Q_LOGGING_CATEGORY(audioFilePlayerLog, "de.dravolt.tessel.playback")

namespace {

/// A stretch of one shaped segment, `offset` frames after the segment's first frame.
struct Window
{
    // Counted at the output rate, like frames, so startSample + offset is the engine sample where
    // the window begins.
    qint64 offset = 0;
    qint64 frames = 0;
    int channels = 0;
    int extraChannels = 0;
    // Planar: the frames of channel 0, then those of channel 1, and so on. With 480 frames,
    // channel 1 starts at index 480.
    std::vector<float> samples;
    std::vector<float> extra;

    // Copies the shaped planes into two flat heap buffers, so that the audio thread can take the
    // window over as a bare pointer without allocating. The caller owns the result. Once posted,
    // it passes to a slot and then through m_retired to the worker, which deletes it.
    static Window *from(const SegmentShaper::Output &out, qint64 offset)
    {
        auto *window = new Window;
        window->offset = offset;
        window->frames = out.play.frameCount();
        window->channels = out.play.channelCount();
        window->extraChannels = out.extra.channelCount();
        window->samples.reserve(static_cast<std::size_t>(window->frames * window->channels));
        for (const std::vector<float> &plane : out.play.planes)
            window->samples.insert(window->samples.end(), plane.begin(), plane.end());
        window->extra.reserve(static_cast<std::size_t>(window->frames * window->extraChannels));
        for (const std::vector<float> &plane : out.extra.planes)
            window->extra.insert(window->extra.end(), plane.begin(), plane.end());
        return window;
    }
    const float *channel(int c) const { return samples.data() + static_cast<std::size_t>(c) * frames; }
    // Steps by frames, the length of the play planes, so the extra planes must be just as long.
    const float *extraChannel(int e) const { return extra.data() + static_cast<std::size_t>(e) * frames; }
};

// What the worker tells the audio thread about one event, matched by serial. An event's messages
// come in the order NewEvent, its AddWindows, EndEvent. Which fields count depends on kind:
// generation, strip and startSample for NewEvent, window for AddWindow, totalFrames for EndEvent.
struct Message
{
    enum Kind { NewEvent, AddWindow, EndEvent } kind = NewEvent;
    quint64 serial = 0;
    quint64 generation = 0;
    int strip = 0;
    qint64 startSample = 0;
    qint64 totalFrames = 0;
    Window *window = nullptr;
};

// A slot holding this many windows makes accept() refuse the next one, which then waits at the
// head of m_messages, with everything behind it, until a window has played out.
constexpr int windowsPerEvent = 32;
// Extra channels numbered from here on are carried in the window but not metered.
constexpr int extraPeakChannels = 128;

// noquote keeps Qt from putting quotation marks round the line.
void log(const QString &line)
{
    qCInfo(audioFilePlayerLog).noquote() << line;
}

} // namespace

/// The audio-thread half of the player and its worker.
class AudioFilePlayer::Engine : public RenderSource
{
public:
    // One event on its way from schedule() to the worker. After enqueue() it belongs to m_jobs and
    // is touched only by the worker, under m_jobsLock. startSample and producedFrames count frames
    // at the output rate, nextSourceFrame and endSourceFrame count frames of the file; the two
    // kinds must not be mixed.
    struct Job
    {
        quint64 serial = 0;
        quint64 generation = 0;
        QString objectID;
        QString path;
        int strip = 0;
        qint64 startSample = 0;
        qint64 nextSourceFrame = 0;
        // Exclusive: reading stops once nextSourceFrame reaches it.
        qint64 endSourceFrame = 0;
        qint64 producedFrames = 0;
        // Has already taken the segment's first frames in schedule() and goes on from there, so
        // frames must reach it in file order: carried first, then what reader delivers.
        std::unique_ptr<SegmentShaper> shaper;
        std::unique_ptr<TesselAudioFileReader> reader;
        /// Source frames `schedule` read but left to the worker to shape.
        std::vector<std::vector<float>> carried;
        // Messages that m_messages has not taken yet, oldest first. A window in here still belongs
        // to the job and has to be deleted if the job is dropped.
        std::list<Message> outbox;
        // Set once EndEvent is in the outbox; the job itself stays until the outbox is empty.
        bool ended = false;
        bool announced = false;
    };

    explicit Engine(TesselAudioHost &host)
        : m_host(host)
    {
        for (std::atomic<bool> &muted : m_muted)
            muted.store(false);
        for (std::atomic<float> &peak : m_extraPeaks)
            peak.store(0);
        m_worker = std::thread([this] { work(); });
    }

    // Must not run while the audio thread can still call render(). The worker is joined first
    // because it also pops m_retired and pushes into m_messages; after that this thread has both
    // queues and the slots to itself.
    ~Engine() override
    {
        {
            std::lock_guard guard(m_jobsLock);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_worker.join();
        Window *window = nullptr;
        while (m_retired.pop(window))
            delete window;
        Message message;
        while (m_messages.pop(message))
            delete message.window;
        for (Slot &slot : m_slots)
            for (int i = 0; i < slot.windowCount; ++i)
                delete slot.windows[i];
    }

    // Main thread -----------------------------------------------------------------------------

    void setOutputRate(double rate) { m_outputRate.store(rate, std::memory_order_relaxed); }
    void setFadeMilliseconds(double ms) { m_fadeMilliseconds.store(ms, std::memory_order_relaxed); }
    // A strip numbered maximumStrips or higher has no flag: setting it does nothing and isMuted()
    // answers false, so it plays at full gain.
    void setMuted(int strip, bool muted)
    {
        if (strip >= 0 && strip < maximumStrips)
            m_muted[static_cast<std::size_t>(strip)].store(muted, std::memory_order_release);
    }
    bool isMuted(int strip) const
    {
        return strip >= 0 && strip < maximumStrips && m_muted[static_cast<std::size_t>(strip)].load();
    }
    void setCurrentSample(qint64 sample) { m_currentSample.store(sample, std::memory_order_release); }
    qint64 currentSample() const { return m_currentSample.load(std::memory_order_acquire); }
    qint64 lateWindows() const { return m_lateWindows.load(std::memory_order_relaxed); }
    /// It sounds only what a playback run queues, and a run keeps the stream awake itself.
    bool needsStreamWhileSilent() const override { return false; }

    /// Hands a segment with its first window to the worker; answers the queue depth.
    int enqueue(std::unique_ptr<Job> job, const SegmentShaper::Output &first)
    {
        // Events that have played out leave m_live first, so that the returned depth does not
        // count them.
        drainFinished();
        job->serial = ++m_lastSerial;
        // The stamp becomes old as soon as a later clear() raises m_generation.
        job->generation = m_generation;
        Window *window = Window::from(first, 0);
        // shapeNext() places the following window at this offset, right behind the first one.
        job->producedFrames = window->frames;
        Message added;
        added.kind = Message::AddWindow;
        added.serial = job->serial;
        added.window = window;
        job->outbox.push_back(added);
        // Keyed by serial and not by identifier, so one object queued twice counts as two events.
        m_live.insert(job->serial, job->objectID);
        {
            std::lock_guard guard(m_jobsLock);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
        return static_cast<int>(m_live.size());
    }

    /// Empties the queue at once; the identifiers of what was still queued.
    QStringList clear()
    {
        // Without this, identifiers of events that have already played out would be returned as
        // well.
        drainFinished();
        QStringList ids = m_live.values();
        m_live.clear();
        // If this makes 4 out of 3, jobs and messages stamped 3 are older than the clear and are
        // dropped, while whatever is enqueued afterwards is stamped 4 and passes the less-than
        // checks in work() and accept().
        ++m_generation;
        {
            std::lock_guard guard(m_jobsLock);
            m_clearGeneration = m_generation;
        }
        // render() takes no lock, so it gets the number through an atomic of its own and acts on
        // it at the start of a block.
        m_clearRequest.store(m_generation, std::memory_order_release);
        m_wake.notify_all();
        return ids;
    }

    // Answers the largest absolute sample of each extra channel since the last call and resets it.
    // The list reaches up to the highest channel metered in that time and is empty if there was
    // none.
    std::vector<float> takeExtraPeaks()
    {
        const int count = m_extraCount.exchange(0, std::memory_order_acq_rel);
        std::vector<float> peaks(static_cast<std::size_t>(count));
        for (int e = 0; e < count; ++e)
            peaks[static_cast<std::size_t>(e)] = m_extraPeaks[static_cast<std::size_t>(e)].exchange(0);
        return peaks;
    }

    // Blocks until the worker has nothing due. That means no job is short of the lookahead horizon
    // and each outbox is empty, not that whole files are shaped: a job that already reaches past
    // the horizon counts as done.
    void waitUntilShaped()
    {
        std::unique_lock lock(m_jobsLock);
        // Cleared under the lock, so an idle mark left by an earlier pass does not count and the
        // worker has to complete a new one.
        m_workerIdle = false;
        m_wake.notify_all();
        m_idle.wait(lock, [this] { return m_workerIdle; });
    }

    // Audio thread ----------------------------------------------------------------------------

    void render(qint64 b, int n, float *const *bus, int channels) override
    {
        // Handled before the messages, because accept() compares each NewEvent with
        // m_audioGeneration and would otherwise give slots to events that were just cleared.
        const quint64 clearTo = m_clearRequest.load(std::memory_order_acquire);
        if (clearTo != m_audioGeneration) {
            m_audioGeneration = clearTo;
            for (Slot &slot : m_slots)
                if (slot.active)
                    release(slot);
        }
        Message message;
        while (m_messages.front() != nullptr) {
            // Copied, not popped: a message that accept() refuses stays at the front and is tried
            // again in the next block, which keeps the order of the messages.
            message = *m_messages.front();
            if (!accept(message))
                break;
            m_messages.dropFront();
        }

        const qint64 c = b + n;
        const double rate = m_outputRate.load(std::memory_order_relaxed);
        const double fade = m_fadeMilliseconds.load(std::memory_order_relaxed);
        // Gain moves by one step per frame. The ramp takes at least 5 ms even if a shorter fade is
        // set: at 48000 Hz that is 240 frames, so step is 1/240.
        const double rampFrames = std::max(1.0, std::max(fade, 5.0) / 1000 * (rate > 0 ? rate : 48000));
        const float step = static_cast<float>(1 / rampFrames);

        for (Slot &slot : m_slots) {
            if (!slot.active)
                continue;
            const float target = isMuted(slot.strip) ? 0.0f : 1.0f;
            float g = slot.gain;
            // Fully muted already: mixing and metering are skipped, but the windows are still
            // retired below, so an event unmuted halfway goes on at the right place.
            const bool silent = g == target && target == 0.0f;
            if (!silent) {
                for (int w = 0; w < slot.windowCount; ++w) {
                    const Window &window = *slot.windows[w];
                    const qint64 d = slot.startSample + window.offset;
                    const qint64 e = window.frames;
                    if (!(b < d + e && d < c))
                        continue;
                    // Overlap of window and block. With b = 1000, n = 512 and a window at d =
                    // 1200, outOffset is 200, srcOffset 0 and count at most 312; in the next
                    // block, b = 1512, outOffset is 0 and srcOffset 312.
                    const qint64 outOffset = std::max<qint64>(0, d - b);
                    const qint64 srcOffset = std::max<qint64>(0, b - d);
                    const qint64 count = std::min<qint64>(n - outOffset, e - srcOffset);
                    if (count <= 0)
                        continue;
                    // Channels that only the bus or only the window has are left out.
                    const int shared = std::min(channels, window.channels);
                    if (g == target) {
                        for (int ch = 0; ch < shared; ++ch) {
                            const float *src = window.channel(ch) + srcOffset;
                            float *out = bus[ch] + outOffset;
                            for (qint64 i = 0; i < count; ++i)
                                out[i] += src[i];
                        }
                    } else {
                        for (qint64 i = 0; i < count; ++i) {
                            // Advanced once per frame and outside the channel loop, so all
                            // channels get the same gain. min and max stop it exactly at target,
                            // which the equality tests on g rely on.
                            g = g < target ? std::min(target, g + step) : std::max(target, g - step);
                            for (int ch = 0; ch < shared; ++ch)
                                bus[ch][outOffset + i] += g * window.channel(ch)[srcOffset + i];
                        }
                    }
                    // The peak is taken from the samples as shaped, without the gain; a ramp that
                    // has reached zero by the end of this stretch is not metered.
                    if (g > 0)
                        meter(window, srcOffset, count);
                }
                slot.gain = g;
            }
            // A window that has not arrived by the time its frames play is silence, counted once a block.
            if (!slot.ended && c > slot.startSample && slot.startSample + slot.receivedFrames < c)
                m_lateWindows.fetch_add(1, std::memory_order_relaxed);
            // Played windows go to the worker, since freeing memory on the audio thread could
            // block it. If m_retired is full, the window stays in the slot and is offered again in
            // the next block.
            while (slot.windowCount > 0) {
                const Window *first = slot.windows[0];
                if (slot.startSample + first->offset + first->frames > c || !m_retired.push(slot.windows[0]))
                    break;
                // Closing the gap keeps the windows in order of offset, so index 0 remains the
                // next one to play out.
                std::move(slot.windows + 1, slot.windows + slot.windowCount, slot.windows);
                --slot.windowCount;
            }
            // Waits for windowCount to reach 0 as well, because a slot given to a new event is
            // overwritten, pointers included.
            if (slot.ended && slot.startSample + slot.totalFrames <= c && slot.windowCount == 0)
                finish(slot);
        }
        // Stored after mixing: the sample that follows this block.
        m_currentSample.store(c, std::memory_order_release);
    }

private:
    // One sounding event, used only by the audio thread while it renders. Serial ties it to its
    // messages.
    struct Slot
    {
        bool active = false;
        quint64 serial = 0;
        int strip = 0;
        // Kept from block to block, so that a mute ramp longer than one block continues where it
        // stopped.
        float gain = 1;
        qint64 startSample = 0;
        // End of the last window received, relative to startSample; comparing it with the block's
        // end shows whether a window is late.
        qint64 receivedFrames = 0;
        qint64 totalFrames = 0;
        bool ended = false;
        Window *windows[windowsPerEvent] = {};
        int windowCount = 0;
    };

    /// Takes one message from the worker; false when it must wait for room.
    bool accept(const Message &message)
    {
        Slot *slot = nullptr;
        // The active test matters: a slot that was given up still holds its old serial.
        for (Slot &s : m_slots)
            if (s.active && s.serial == message.serial) {
                slot = &s;
                break;
            }
        switch (message.kind) {
        case Message::NewEvent:
            // Taking a stale announcement without giving it a slot is enough to drop the event:
            // its later windows find no slot and go straight back to the worker.
            if (message.generation < m_audioGeneration)
                return true;
            for (Slot &s : m_slots)
                if (!s.active) {
                    s = Slot{};
                    s.active = true;
                    s.serial = message.serial;
                    s.strip = message.strip;
                    s.startSample = message.startSample;
                    // Starts at the strip's current state, so an event does not ramp in at its
                    // beginning.
                    s.gain = isMuted(message.strip) ? 0.0f : 1.0f;
                    return true;
                }
            return true;
        case Message::AddWindow:
            // Two cases in one. Without a slot the window is returned through m_retired, and false
            // comes back only if that queue is full; with a full slot the answer is false, so the
            // message waits.
            if (slot == nullptr || slot->windowCount == windowsPerEvent)
                return slot != nullptr ? false : m_retired.push(message.window);
            slot->windows[slot->windowCount++] = message.window;
            slot->receivedFrames = message.window->offset + message.window->frames;
            return true;
        case Message::EndEvent:
            if (slot != nullptr) {
                slot->ended = true;
                slot->totalFrames = message.totalFrames;
            }
            return true;
        }
        return true;
    }

    // Raises the peak of each extra channel over the stretch just mixed. The caller has already
    // limited srcOffset and count to the window.
    void meter(const Window &window, qint64 srcOffset, qint64 count)
    {
        for (int e = 0; e < window.extraChannels && e < extraPeakChannels; ++e) {
            const float *samples = window.extraChannel(e) + srcOffset;
            float peak = 0;
            for (qint64 i = 0; i < count; ++i)
                peak = std::max(peak, std::abs(samples[i]));
            std::atomic<float> &slot = m_extraPeaks[static_cast<std::size_t>(e)];
            float seen = slot.load(std::memory_order_relaxed);
            // takeExtraPeaks() may set the value to 0 at the same moment. A failed exchange
            // reloads seen, so the comparison is repeated with the current value and a larger peak
            // is not overwritten by a smaller one.
            while (peak > seen && !slot.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) { }
            int known = m_extraCount.load(std::memory_order_relaxed);
            while (e + 1 > known && !m_extraCount.compare_exchange_weak(known, e + 1, std::memory_order_relaxed)) { }
        }
    }

    void release(Slot &slot)
    {
        // Windows that cannot go back yet stay and are released with a later block.
        while (slot.windowCount > 0 && m_retired.push(slot.windows[slot.windowCount - 1]))
            --slot.windowCount;
        if (slot.windowCount == 0)
            slot.active = false;
    }

    // Call only with windowCount at 0: the next NewEvent resets the slot, and a pointer still in
    // it would be lost.
    void finish(Slot &slot)
    {
        // A full queue only leaves the main side's count of queued events high until the next clear.
        (void)m_finished.push(slot.serial);
        slot.active = false;
    }

    // Main thread only, from enqueue() and clear(). Between those calls m_live may still list
    // events that are over.
    void drainFinished()
    {
        quint64 serial = 0;
        while (m_finished.pop(serial))
            m_live.remove(serial);
    }

    // Worker ------------------------------------------------------------------------------------

    void work()
    {
        // Held through each pass over m_jobs, shaping included; only the freeing of returned
        // windows runs without it.
        std::unique_lock lock(m_jobsLock);
        while (!m_stopping) {
            lock.unlock();
            Window *window = nullptr;
            while (m_retired.pop(window))
                delete window;
            lock.lock();
            bool busy = false;
            bool waiting = false;
            for (auto it = m_jobs.begin(); it != m_jobs.end();) {
                Job &job = **it;
                // Windows in the outbox have not been handed over, so nobody else will free them.
                if (job.generation < m_clearGeneration) {
                    for (Message &m : job.outbox)
                        delete m.window;
                    it = m_jobs.erase(it);
                    continue;
                }
                // advance() has to stay on the left: with busy first, the short circuit would skip
                // every job after the first busy one.
                busy = advance(job) || busy;
                waiting = waiting || !job.outbox.empty();
                // EndEvent may still be waiting for room in m_messages, so an ended job is kept
                // until its outbox has drained.
                if (job.ended && job.outbox.empty())
                    it = m_jobs.erase(it);
                else
                    ++it;
            }
            if (!busy && !waiting) {
                m_workerIdle = true;
                m_idle.notify_all();
            }
            // Timed, because nothing notifies the worker when the render position moves on or
            // m_messages gets room again. A pass with more to shape is followed by the next after
            // 1 ms, otherwise after 20 ms unless woken.
            m_wake.wait_for(lock, std::chrono::milliseconds(busy ? 1 : 20));
        }
    }

    /// Shapes the job's next window when the render position needs it and posts what is ready.
    /// True when there is more to do at once.
    bool advance(Job &job)
    {
        // enqueue() has already put the first window in the outbox. The announcement goes in front
        // of it, since the audio thread sends back a window whose event it does not know.
        if (!job.announced) {
            Message announce;
            announce.kind = Message::NewEvent;
            announce.serial = job.serial;
            announce.generation = job.generation;
            announce.strip = job.strip;
            announce.startSample = job.startSample;
            job.outbox.push_front(announce);
            job.announced = true;
        }
        const double rate = m_outputRate.load(std::memory_order_relaxed);
        // The engine sample up to which output should be ready. It moves with the render position,
        // so long files are shaped bit by bit and not in one go.
        const qint64 horizon = m_host.engineFrame() + static_cast<qint64>(lookaheadSeconds * rate);
        // The limit of 4 keeps shaped windows from piling up in memory while m_messages is full.
        if (!job.ended && job.startSample + job.producedFrames < horizon && job.outbox.size() < 4)
            shapeNext(job);
        while (!job.outbox.empty() && m_messages.push(job.outbox.front()))
            job.outbox.pop_front();
        return !job.ended && job.startSample + job.producedFrames < horizon;
    }

    void shapeNext(Job &job)
    {
        SegmentShaper::Output out;
        // The frames left over from schedule() come before anything read here; skipping or
        // reordering them would break the continuity of the sound.
        if (!job.carried.empty()) {
            const bool fed = job.shaper->feed(job.carried, out);
            job.carried.clear();
            // Makes last true below, so the segment closes with what it has and the file is not
            // read any further.
            if (!fed)
                job.nextSourceFrame = job.endSourceFrame;
        }
        bool last = job.nextSourceFrame >= job.endSourceFrame;
        if (!last) {
            if (!job.reader) {
                TesselError error;
                // Opened only when the segment needs frames beyond those schedule() read. The
                // worker uses a reader of its own and leaves those in m_openFiles to the main
                // thread.
                job.reader = TesselAudioFileReader::open(job.path, &error);
                if (!job.reader) {
                    log(TCFormat("AudioFilePlayer: %@ — %@", job.objectID,
                        QStringLiteral("reading its segment failed: ") + error.message()));
                    last = true;
                }
            }
            if (job.reader) {
                // At most one second of the file per call. With 100000 frames left at 44100 Hz the
                // calls read 44100, 44100 and 11800 frames.
                const qint64 count = std::min<qint64>(
                    job.endSourceFrame - job.nextSourceFrame, static_cast<qint64>(job.reader->sampleRate()));
                std::vector<std::vector<float>> planes;
                TesselError error;
                if (!job.reader->read(job.nextSourceFrame, count, planes, &error) || planes.empty()
                    || planes[0].empty()) {
                    // The segment ends early; what is shaped so far still plays.
                    log(TCFormat("AudioFilePlayer: %@ — %@", job.objectID,
                        QStringLiteral("reading its segment failed: ")
                            + (error.isSet() ? error.message() : QStringLiteral("the file ended early"))));
                    last = true;
                } else {
                    job.nextSourceFrame += static_cast<qint64>(planes[0].size());
                    if (!job.shaper->feed(planes, out))
                        last = true;
                    last = last || job.nextSourceFrame >= job.endSourceFrame;
                }
            }
        }
        // Runs after a read or conversion failure too, so whatever the shaper still holds is added
        // before the end is posted.
        if (last)
            job.shaper->finish(out);
        if (out.play.frameCount() > 0) {
            Message added;
            added.kind = Message::AddWindow;
            added.serial = job.serial;
            // The offset is the sum of the frames produced before, which leaves no gap between
            // windows; producedFrames may only be raised afterwards.
            added.window = Window::from(out, job.producedFrames);
            job.producedFrames += out.play.frameCount();
            job.outbox.push_back(added);
        }
        if (last) {
            Message end;
            end.kind = Message::EndEvent;
            end.serial = job.serial;
            // The length really produced, not the one the event asked for, so a segment cut short
            // frees its slot when its last window has played.
            end.totalFrames = job.producedFrames;
            job.outbox.push_back(end);
            job.ended = true;
        }
    }

    TesselAudioHost &m_host;
    std::atomic<double> m_outputRate{0};
    std::atomic<double> m_fadeMilliseconds{5};
    std::array<std::atomic<bool>, maximumStrips> m_muted;
    std::atomic<qint64> m_currentSample{0};
    std::atomic<qint64> m_lateWindows{0};
    std::array<std::atomic<float>, extraPeakChannels> m_extraPeaks;
    std::atomic<int> m_extraCount{0};

    // Hand-over.
    SingleProducerQueue<Message, 1024> m_messages;
    std::atomic<quint64> m_clearRequest{0};
    // Filled by the audio thread and emptied by the worker, the opposite direction to m_messages.
    // Like the other two queues it has one thread at each end, which a new caller must not change.
    SingleProducerQueue<Window *, 4096> m_retired;
    // Filled by the audio thread, emptied by the main thread in drainFinished().
    SingleProducerQueue<quint64, 1024> m_finished;

    // Audio thread.
    std::array<Slot, maximumEvents> m_slots;
    // Last clear that render() has carried out; it differs from m_clearRequest until the next
    // block.
    quint64 m_audioGeneration = 0;

    // Main thread.
    quint64 m_lastSerial = 0;
    quint64 m_generation = 0;
    QHash<quint64, QString> m_live;

    // Worker.
    std::mutex m_jobsLock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::list<std::unique_ptr<Job>> m_jobs;
    // The worker's copy of the clear number, guarded by m_jobsLock, because m_generation belongs
    // to the main thread alone.
    quint64 m_clearGeneration = 0;
    bool m_stopping = false;
    bool m_workerIdle = false;
    std::thread m_worker;
};

// -------------------------------------------------------------------------------------------------

AudioFilePlayer::AudioFilePlayer(TesselAudioHost &host)
    : m_host(host)
    , m_engine(std::make_shared<Engine>(host))
{ }

AudioFilePlayer::~AudioFilePlayer()
{
    stop();
}

void AudioFilePlayer::setFadeMilliseconds(double milliseconds)
{
    m_fadeMilliseconds = milliseconds;
    m_engine->setFadeMilliseconds(milliseconds);
}

// Connects the engine to the host; calling it again before stop() does nothing. Rate, fade and
// position are set before attach(), so the first block already finds them.
void AudioFilePlayer::begin()
{
    if (m_attached)
        return;
    m_outputRate = m_host.sampleRate();
    m_outputChannels = m_host.deviceOutputChannelCount();
    const double clockRate = m_host.clock().sampleRate();
    // Only reported: playback starts all the same, at the device's rate.
    if (clockRate != m_outputRate)
        log(TCFormat(
            "AudioFilePlayer: ⚠️ sample rate mismatch — this node is %.0fHz (the real output device's own "
            "rate) but TesselTransportClock is %.0fHz. This WILL drift: the player's sample count then "
            "advances at another rate than the clock's rendered sample count; the audio host's start must "
            "begin the clock with this same rate.",
            m_outputRate, clockRate));
    m_engine->setOutputRate(m_outputRate);
    m_engine->setFadeMilliseconds(m_fadeMilliseconds);
    m_engine->setCurrentSample(m_host.engineFrame());
    m_host.attach(m_engine);
    m_attached = true;
}

// Does nothing unless begin() has run. The engine object is kept: clear() leaves a request behind,
// and slots still active are released when render() next sees it. Emptying m_openFiles invalidates
// every pointer openFile() has returned.
void AudioFilePlayer::stop()
{
    if (!m_attached)
        return;
    m_host.detach(m_engine.get());
    m_engine->clear();
    m_attached = false;
    m_openFiles.clear();
}

QStringList AudioFilePlayer::missingEventRequirements(const PlayableEvent &event)
{
    QStringList lacks;
    const TCValue *path = event.values().find(u"filePath");
    if (path == nullptr || !path->isText() || path->textView().isEmpty())
        lacks.append(QStringLiteral("\"filePath\""));
    // Written as a negation so that a duration that is not a number is refused too.
    if (!(event.duration() > 0))
        lacks.append(QStringLiteral("a duration greater than 0"));
    return lacks;
}

// Adds the test that needs the disk: the file is really opened, and stays in m_openFiles for the
// schedule() that follows. The optional returned here always holds a list, which canPlay() and
// schedule() rely on when they dereference it.
std::optional<QStringList> AudioFilePlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList lacks = missingEventRequirements(event);
    const TCValue *path = event.values().find(u"filePath");
    if (path != nullptr && path->isText() && !path->textView().isEmpty() && openFile(path->text()) == nullptr)
        lacks.append(QStringLiteral("a readable audio file at ") + path->text());
    return lacks;
}

bool AudioFilePlayer::canPlay(const PlayableEvent &event)
{
    return missingRequirements(event)->isEmpty();
}

// The pointer belongs to m_openFiles and holds until stop(). A failed open is not remembered, so a
// file that turns up later is found by the next call.
TesselAudioFileReader *AudioFilePlayer::openFile(const QString &path)
{
    if (const auto found = m_openFiles.constFind(path); found != m_openFiles.cend())
        return found->get();
    std::shared_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
    if (!reader)
        return nullptr;
    m_openFiles.insert(path, reader);
    return reader.get();
}

// Numbers count up from 0 in the order in which strips are first named, by an event or by
// setStripAudible(), and index the engine's mute flags.
int AudioFilePlayer::stripNumber(const QString &stripID)
{
    const auto found = m_stripNumbers.constFind(stripID);
    if (found != m_stripNumbers.cend())
        return *found;
    const int number = static_cast<int>(m_stripNumbers.size());
    m_stripNumbers.insert(stripID, number);
    return number;
}

// May come before the strip has any event: the number is assigned here, and events scheduled later
// find the flag already set.
void AudioFilePlayer::setStripAudible(const QString &stripID, bool audible)
{
    const int number = stripNumber(stripID);
    m_engine->setMuted(number, !audible);
}

// Answers nothing on success and otherwise the reason, as text, why the event will not sound.
std::optional<QString> AudioFilePlayer::schedule(const PlayableEvent &e)
{
    const TCDictionary &values = e.values();
    const TCValue *pathValue = values.find(u"filePath");
    TesselAudioFileReader *file = nullptr;
    if (m_attached && m_outputRate > 0 && pathValue != nullptr && pathValue->isText())
        file = openFile(pathValue->text());
    if (file == nullptr) {
        const QStringList requirements = *missingRequirements(e);
        const QString reason = !requirements.isEmpty()
            ? QStringLiteral("missing ") + requirements.join(QStringLiteral(", "))
            : QStringLiteral("couldn't open ") + (pathValue != nullptr ? pathValue->text() : QString());
        log(TCFormat("AudioFilePlayer: can't schedule %@ — %@", e.objectID(), reason));
        return reason;
    }
    const QString path = pathValue->text();
    const TesselClockState clock = m_host.clock().state();
    const double playhead = clock.playheadTime();
    const double floor = std::isfinite(clock.startFloor) ? clock.startFloor : playhead;
    // Skips the part missed by starting in the middle of an event. With time 2, floor 5 and
    // playhead 5, elapsed is 3. An event at or after the floor keeps elapsed 0 even if the
    // playhead has just passed it: at time 5.0 and playhead 5.1 it plays from its beginning, a
    // little late.
    const double elapsed = e.time() < floor ? std::max(0.0, playhead - e.time()) : 0.0;
    const std::optional<double> offsetValue = [&]() -> std::optional<double> {
        const TCValue *v = values.find(u"audioFileOffset");
        if (v == nullptr || !v->isNumber())
            return std::nullopt;
        return v->realValue();
    }();
    const double offset = offsetValue && *offsetValue > 0 ? *offsetValue : 0.0;

    // Values that would give frame positions outside 64 bits have no frame to start at.
    const double fileRate = file->sampleRate();
    // The limit lies just below 2^63, about 9.22e18; beyond that llround has no valid result.
    // Infinite and undefined values fail as well.
    const auto fits = [](double frames) { return std::isfinite(frames) && std::abs(frames) < 9.0e18; };
    if (!fits((e.time() - clock.timeOffset) * clock.sampleRate) || !fits(e.duration() * fileRate)
        || !fits((elapsed + offset) * fileRate)) {
        const QString reason = QStringLiteral("its time, duration or file offset is out of range");
        log(TCFormat("AudioFilePlayer: can't schedule %@ — %@", e.objectID(), reason));
        return reason;
    }

    // With duration 10 and elapsed 3, 7 seconds are left to play.
    const double remaining = e.duration() - elapsed;
    if (remaining <= 0) {
        const QString reason
            = QStringLiteral("already over (now ") + TCFormatNumber("%.2f", playhead) + QStringLiteral("s)");
        log(TCFormat("AudioFilePlayer: skipping %@ — %@", e.objectID(), reason));
        return reason;
    }
    const double sourceStart = elapsed + offset;
    // With elapsed 3 and a file offset of 1, reading starts 4 seconds into the file: frame 176400
    // at 44100 Hz.
    const qint64 startFrame = std::llround(sourceStart * fileRate);
    const qint64 length = file->frames();
    if (startFrame >= length) {
        const TCValue *nameValue = values.find(u"audioFileName");
        const QString name
            = nameValue != nullptr && nameValue->isText() ? nameValue->text() : QFileInfo(path).fileName();
        const double fileDuration = static_cast<double>(length) / fileRate;
        const std::optional<FileRangeWording::Report> report
            = FileRangeWording::report(sourceStart, sourceStart + remaining, fileDuration, name, 0.001);
        const QString reason = report ? report->text
                                      : QStringLiteral("entirely past the end of \"") + name + QStringLiteral("\" (")
                + TCFormatNumber("%.2f", fileDuration) + QStringLiteral("s).");
        log(TCFormat("AudioFilePlayer: %@ — %@ — nothing to play.", e.objectID(), reason));
        return reason;
    }
    const qint64 frames = std::llround(remaining * fileRate);
    // The file's end wins over the event's duration: with 200000 frames in the file and startFrame
    // 176400, 23600 frames remain, however long the event is.
    const qint64 frameCount = std::min(length - startFrame, frames);
    if (frameCount <= 0)
        return QStringLiteral("no frames left to read for this segment");

    // Only the beginning is read here; the worker fetches the rest of a longer segment.
    const qint64 firstCount
        = std::min<qint64>(frameCount, static_cast<qint64>(std::ceil(firstWindowSeconds * fileRate)));
    std::vector<std::vector<float>> planes;
    TesselError readError;
    bool read = false;
    try {
        read = file->read(startFrame, firstCount, planes, &readError);
    } catch (const std::bad_alloc &) {
        const QString reason
            = QStringLiteral("couldn't allocate a ") + QString::number(firstCount) + QStringLiteral("-frame buffer");
        log(TCFormat("AudioFilePlayer: %@ — %@ for %@.", reason, e.objectID(), path));
        return reason;
    }
    if (!read) {
        const QString reason = QStringLiteral("reading its segment failed: ") + readError.message();
        log(TCFormat("AudioFilePlayer: %@ — %@", e.objectID(), reason));
        return reason;
    }

    // Needed only to word the failure message below.
    const bool pans = SegmentShaper::pans(values);
    std::unique_ptr<SegmentShaper> shaper = SegmentShaper::make(values, e.duration(), elapsed,
        m_fadeEnabled ? std::optional<double>(m_fadeMilliseconds) : std::nullopt, fileRate, file->channels(),
        frameCount, m_outputRate, m_outputChannels);
    // Of what was read, the first part is shaped here and the rest is left to the worker, which the
    // render position reaches long after it has shaped it.
    const std::size_t readFrames = planes.empty() ? 0 : planes[0].size();
    // Counted in file frames. If 1000 frames were read and this comes to 400, frames 400 to 999 of
    // each plane move to carried.
    const std::size_t shapedHere
        = std::min(readFrames, static_cast<std::size_t>(std::ceil(shapedHereSeconds * fileRate)));
    std::vector<std::vector<float>> carried;
    if (shapedHere < readFrames)
        for (std::vector<float> &plane : planes) {
            carried.emplace_back(plane.begin() + static_cast<std::ptrdiff_t>(shapedHere), plane.end());
            plane.resize(shapedHere);
        }
    SegmentShaper::Output first;
    // The first read already covers the whole segment, so the worker has nothing to read from the
    // file.
    const bool whole = firstCount >= frameCount;
    // The order counts: the shaper must exist before it is fed, and it may be finished here only
    // if no carried frames are still to follow.
    if (!shaper || !shaper->feed(planes, first) || (whole && carried.empty() && !shaper->finish(first))) {
        const QString reason = pans ? QStringLiteral("couldn't pan its segment to the output format")
                                    : QStringLiteral("couldn't convert its segment to the output format");
        log(TCFormat("AudioFilePlayer: %@ — %@.", e.objectID(), reason));
        return reason;
    }

    const qint64 requestedSample = clock.engineSampleTime(e.time());
    const qint64 nowSample = clock.engineSampleTime(playhead);
    // An event whose time has passed starts at the playhead's sample: requested 240000 with the
    // playhead at 245000 gives 245000.
    const qint64 startSample = std::max(requestedSample, nowSample);

    auto job = std::make_unique<Engine::Job>();
    job->objectID = e.objectID();
    job->path = path;
    job->strip = stripNumber(e.stripID());
    job->startSample = startSample;
    // Goes by the frames really read, carried ones included, since those reach the shaper without
    // another read.
    job->nextSourceFrame = startFrame + static_cast<qint64>(readFrames);
    // With whole set, the end equals the next frame even if the read came up short, so the worker
    // shapes what was carried and closes without opening the file.
    job->endSourceFrame = whole ? job->nextSourceFrame : startFrame + frameCount;
    job->shaper = std::move(shaper);
    job->carried = std::move(carried);
    const int depth = m_engine->enqueue(std::move(job), first);

    log(TCFormat("AudioFilePlayer: scheduled %@ — event.time=%.4f duration=%.4f elapsed=%.4f sourceStart=%.4f "
                 "frameCount=%u startFrame=%lld fileLength=%lld clock.currentTime=%.4f requestedSample=%lld "
                 "nowSample=%lld startSample=%lld queueDepth=%d",
        e.objectID(), e.time(), e.duration(), elapsed, sourceStart, frameCount, startFrame, length, clock.currentTime(),
        requestedSample, nowSample, startSample, depth));
    return std::nullopt;
}

void AudioFilePlayer::clearScheduledEvents()
{
    const QStringList ids = m_engine->clear();
    log(TCFormat("AudioFilePlayer: clearScheduledEvents — cleared %d still-queued event(s): %@", ids.size(),
        ids.join(QStringLiteral(", "))));
}

std::vector<float> AudioFilePlayer::takeExtraChannelPeaks()
{
    return m_engine->takeExtraPeaks();
}

// The end of the last rendered block, or the host's frame taken by begin() if no block has been
// rendered since.
qint64 AudioFilePlayer::debugCurrentSample() const
{
    return m_engine->currentSample();
}

// Grows by one for each late event in each block, so one event that is late for ten blocks adds
// ten. Neither clearing nor stopping resets it.
qint64 AudioFilePlayer::lateWindowCount() const
{
    return m_engine->lateWindows();
}

void AudioFilePlayer::waitUntilShaped()
{
    m_engine->waitUntilShaped();
}
