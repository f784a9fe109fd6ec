/*
 * Plays a file by handing the audio host a `Source`, whose worker thread reads, resamples and
 * queues samples in a ring that `render` drains. A file without sound runs on a steady clock
 * instead. `play` builds a new `Source` at `m_start`; `pause` folds the progress back into
 * `m_start` and drops it, and `seek` is a pause, a new start and perhaps a play. Between worker
 * and audio thread the state is shared through atomics, while the player's own fields have no
 * lock.
 */
#include "TesselApp/Shell/MediaPreviewPlayer.h"

#include "TesselPlayback/RenderSource.h"
#include "TesselPlayback/StreamResampler.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <TesselAudioIO/TesselAudioFileReader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

/// The ring between the worker (the only writer) and the audio thread (the only reader).
class MediaPreviewPlayer::Source : public RenderSource
{
public:
    Source(std::shared_ptr<TesselAudioFileReader> reader, double outputRate, int channels, std::int64_t startFrame)
        : m_reader(std::move(reader))
        , m_outputRate(outputRate)
        , m_channels(channels)
        , m_ring(std::size_t(channels), std::vector<float>(std::size_t(ringFrames)))
        , m_nextFileFrame(startFrame)
    {
        // Started in the body, when the members that `fill` uses are initialised.
        m_worker = std::thread([this] { fill(); });
    }

    ~Source() override
    {
        m_stop.store(true);
        // The worker uses this object's members, so it must end before they are destroyed. The
        // wait lasts at most for its current read, conversion or sleep.
        m_worker.join();
    }

    // Adds to the bus, so other sources in the mix survive. With 300 frames queued and 512 wanted,
    // 300 are added, the rest of the bus stays as it was, and the position advances by 300. It
    // takes no lock and allocates nothing, as the audio thread must not stall.
    void render(qint64, int frames, float *const *bus, int channels) override
    {
        const qint64 read = m_read.load(std::memory_order_relaxed);
        const qint64 available = m_written.load(std::memory_order_acquire) - read;
        const int count = int(std::min<qint64>(available, frames));
        const int shared = std::min(channels, m_channels);
        for (int c = 0; c < shared; ++c) {
            const std::vector<float> &ring = m_ring[std::size_t(c)];
            for (int i = 0; i < count; ++i)
                bus[c][i] += ring[std::size_t((read + i) % ringFrames)];
        }
        // Released after the samples are read, so the worker cannot overwrite slots still in use.
        m_read.store(read + count, std::memory_order_release);
    }

    qint64 playedFrames() const { return m_read.load(std::memory_order_acquire); }
    double outputRate() const { return m_outputRate; }
    bool isFinished() const
    {
        // The flag is read before the count: `push` publishes its last frames before it sets the
        // flag, so seeing the flag guarantees seeing those frames.
        return m_finished.load(std::memory_order_acquire)
            && playedFrames() == m_written.load(std::memory_order_acquire);
    }
    bool isFilled() const
    {
        // Counts as filled from 32768 - 4 * 2048 = 24576 queued frames, or at the end of the file.
        return m_finished.load(std::memory_order_acquire)
            || m_written.load(std::memory_order_acquire) - playedFrames() >= ringFrames - chunkFrames * 4;
    }

private:
    static constexpr std::int64_t chunkFrames = 2048;

    void fill()
    {
        const int fileChannels = std::max(1, m_reader->channels());
        StreamResampler resampler(fileChannels, m_reader->sampleRate(), m_outputRate);
        std::vector<std::vector<float>> planes;
        std::vector<std::vector<float>> converted(static_cast<std::size_t>(fileChannels));
        std::vector<const float *> inputs(static_cast<std::size_t>(fileChannels));
        while (!m_stop.load(std::memory_order_relaxed)) {
            // Converted samples left from the last round go first. Reading on before they are
            // queued would let the next conversion overwrite them.
            if (!converted[0].empty()) {
                if (!push(converted, fileChannels))
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            // After the end the thread idles until the destructor stops it.
            if (m_finished.load(std::memory_order_relaxed)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            // A read error ends the sound like the end of the file; what is already queued still
            // plays.
            if (!m_reader->read(m_nextFileFrame, chunkFrames, planes) || planes.empty()) {
                m_finished.store(true, std::memory_order_release);
                continue;
            }
            const int frames = int(planes[0].size());
            m_nextFileFrame += frames;
            // The second test catches a file ending on a chunk boundary: with 4096 frames the
            // second chunk is full, yet 4096 >= 4096 marks it as last.
            const bool last = frames < chunkFrames || m_nextFileFrame >= m_reader->frames();
            for (int c = 0; c < fileChannels; ++c)
                inputs[std::size_t(c)]
                    = planes[std::size_t(std::min<std::size_t>(std::size_t(c), planes.size() - 1))].data();
            // If the last chunk produced samples, finishing is left to `push`; setting the flag
            // here would announce the end before they are in the ring.
            if (!resampler.convert(inputs.data(), frames, converted, last) || (last && converted[0].empty()))
                m_finished.store(true, std::memory_order_release);
            else if (last)
                m_lastChunk = true;
        }
    }

    /// Moves what fits of `converted` into the ring; false when none fitted.
    bool push(std::vector<std::vector<float>> &converted, int fileChannels)
    {
        const qint64 written = m_written.load(std::memory_order_relaxed);
        // With 40000 frames written and 10000 read, 30000 are queued and 2768 fit.
        const qint64 room = ringFrames - (written - m_read.load(std::memory_order_acquire));
        const qint64 count = std::min<qint64>(room, qint64(converted[0].size()));
        if (count <= 0)
            return false;
        for (int c = 0; c < m_channels; ++c) {
            std::vector<float> &ring = m_ring[std::size_t(c)];
            // A mono file sounds on every output; wider files fill the outputs they have.
            const std::vector<float> *from = fileChannels == 1 ? &converted[0]
                : c < fileChannels                             ? &converted[std::size_t(c)]
                                                               : nullptr;
            for (qint64 i = 0; i < count; ++i)
                ring[std::size_t((written + i) % ringFrames)] = from ? (*from)[std::size_t(i)] : 0.0f;
        }
        // Planes without an output are shortened as well, so the channels stay aligned.
        for (std::vector<float> &plane : converted)
            plane.erase(plane.begin(), plane.begin() + count);
        // Published after the samples are stored; `render` would otherwise play stale slots.
        m_written.store(written + count, std::memory_order_release);
        if (converted[0].empty() && m_lastChunk)
            m_finished.store(true, std::memory_order_release);
        return true;
    }

    std::shared_ptr<TesselAudioFileReader> m_reader;
    double m_outputRate;
    int m_channels;
    std::vector<std::vector<float>> m_ring;
    std::int64_t m_nextFileFrame;
    bool m_lastChunk = false;
    // Running totals that do not wrap at the ring's size; the remainder is taken when indexing, so
    // frame 40000 lies in slot 7232. Equal totals mean an empty ring.
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

MediaPreviewPlayer::MediaPreviewPlayer(TesselAudioHost *host, const QString &path, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
    // Files with no frames or no sample rate are treated as having no sound, which also keeps
    // `duration` from dividing by zero.
    if (std::unique_ptr<TesselAudioFileReader> reader = TesselAudioFileReader::open(path);
        reader && reader->frames() > 0 && reader->sampleRate() > 0)
        m_reader = std::move(reader);
}

MediaPreviewPlayer::~MediaPreviewPlayer()
{
    pause();
}

void MediaPreviewPlayer::setSilentDuration(double seconds)
{
    m_silentDuration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
}

double MediaPreviewPlayer::duration() const
{
    return m_reader ? double(m_reader->frames()) / m_reader->sampleRate() : m_silentDuration;
}

double MediaPreviewPlayer::position() const
{
    if (!m_reader && m_playing)
        return std::min(duration(),
            m_start + std::chrono::duration<double>(std::chrono::steady_clock::now() - m_silentSince).count());
    if (!m_source)
        return m_start;
    // Played frames are at the host's rate, not the file's: a start of 2 s plus 24000 frames at
    // 48000 Hz gives 2.5 s.
    return std::min(duration(), m_start + double(m_source->playedFrames()) / m_source->outputRate());
}

bool MediaPreviewPlayer::play(QString *error)
{
    if (m_playing)
        return true;
    if (!m_reader && m_silentDuration > 0) {
        if (position() >= duration())
            m_start = 0;
        m_silentSince = std::chrono::steady_clock::now();
        m_playing = true;
        emit playingChanged();
        return true;
    }
    if (!m_reader || !m_host) {
        if (error)
            *error = QStringLiteral("This file has no sound to play.");
        return false;
    }
    TesselError failure;
    if (!m_host->isRunning() && !m_host->start(&failure)) {
        if (error)
            *error = failure.description();
        return false;
    }
    // Must come before the start frame is computed, or a finished file would begin at its end.
    if (position() >= duration())
        m_start = 0;
    // In the file's own rate, since the reader counts its frames: 1.5 s at 44100 Hz is frame
    // 66150.
    const auto startFrame = std::int64_t(std::llround(m_start * m_reader->sampleRate()));
    m_source = std::make_shared<Source>(m_reader, m_host->sampleRate(), m_host->deviceOutputChannelCount(), startFrame);
    m_host->attach(m_source);
    m_playing = true;
    emit playingChanged();
    return true;
}

void MediaPreviewPlayer::pause()
{
    if (!m_reader && m_playing) {
        // Taken while `m_playing` is still true, because `position` ignores the clock otherwise.
        m_start = position();
        m_playing = false;
        emit playingChanged();
        return;
    }
    if (!m_source)
        return;
    // Read before the source is dropped, as its frame count goes with it.
    m_start = position();
    if (m_host)
        m_host->detach(m_source.get());
    m_source.reset();
    if (m_playing) {
        m_playing = false;
        emit playingChanged();
    }
}

void MediaPreviewPlayer::seek(double seconds)
{
    // Remembered first, because `pause` clears the flag.
    const bool playing = m_playing;
    pause();
    m_start = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, duration());
    if (playing)
        play();
}

void MediaPreviewPlayer::poll()
{
    // The source may have finished, or the silent clock may have reached the duration.
    if ((m_source && m_source->isFinished()) || (m_playing && !m_reader && position() >= duration()))
        pause();
}

void MediaPreviewPlayer::waitUntilFilled()
{
    while (m_source && !m_source->isFilled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
