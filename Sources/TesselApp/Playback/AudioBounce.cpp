#include "TesselApp/Playback/AudioBounce.h"

#include "TesselPlayback/AudioFilePlayer.h"
#include "TesselPlayback/PartialFile.h"
#include "TesselPlayback/SegmentShaper.h"

#include <TesselAudioIO/TesselAudioFileReader.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace {

constexpr std::int64_t blockFrames = 65536;

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString defaultScratchFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tessel");
}

// libsndfile writes speaker masks for 4, 6 and 8 channels, and no command asks for none; the mix's
// channels are discrete, so the mask of an extensible fmt chunk is set to 0 afterwards.
bool clearChannelMask(const QString &path, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *reason = file.errorString();
        return false;
    }
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return true;
    qint64 position = 12;
    while (position + 8 <= file.size()) {
        file.seek(position);
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const quint32 size = quint32(std::uint8_t(chunk[4])) | quint32(std::uint8_t(chunk[5])) << 8
            | quint32(std::uint8_t(chunk[6])) << 16 | quint32(std::uint8_t(chunk[7])) << 24;
        if (chunk.startsWith("fmt ")) {
            const QByteArray body = file.read(std::min<quint32>(size, 40));
            if (body.size() >= 24 && std::uint8_t(body[0]) == 0xFE && std::uint8_t(body[1]) == 0xFF) {
                file.seek(position + 8 + 20);
                if (file.write(QByteArray(4, '\0')) != 4 || !file.flush()) {
                    *reason = file.errorString();
                    return false;
                }
            }
            return true;
        }
        position += 8 + qint64(size) + (size & 1);
    }
    return true;
}

} // namespace

QString audioBounceFormatRawValue(AudioBounceFormat format)
{
    return format == AudioBounceFormat::aiff ? QStringLiteral("aiff") : QStringLiteral("wav");
}

AudioBounceError::AudioBounceError(Kind kind, QString reason)
    : m_kind(kind)
    , m_reason(std::move(reason))
    , m_utf8(message().toStdString())
{ }

QString AudioBounceError::message() const
{
    if (m_kind == Kind::nothingToRender)
        return QStringLiteral(
            "Nothing to bounce \u2014 no audio-file events found (check a strip is assigned to the AudioFile player).");
    return QStringLiteral("Couldn't write the bounced file \u2014 ") + m_reason;
}

QString AudioBounceReport::notice(const QString &fileName) const
{
    if (unreadableCount == 0)
        return QStringLiteral("Bounced to ") + fileName + QStringLiteral(".");
    return QStringLiteral("Bounced to %1 \u2014 %2 of %3 audio-file events skipped (can't read: %4).")
        .arg(fileName, QString::number(unreadableCount), QString::number(itemCount),
            unreadableFiles.join(QStringLiteral(", ")));
}

AudioBounceMix::AudioBounceMix(int width, std::int64_t frames, const QString &scratchFolder)
    : m_width(std::max(1, width))
    , m_frames(std::max<std::int64_t>(0, frames))
{
    const std::uint64_t samples = std::uint64_t(m_width) * std::uint64_t(m_frames);
    const std::uint64_t bytes = samples * sizeof(float);
    if (bytes <= inMemoryLimitBytes) {
        m_memory.assign(std::size_t(samples), 0.0f);
        m_data = m_memory.data();
        return;
    }
    const QString folder = scratchFolder.isEmpty() ? defaultScratchFolder() : scratchFolder;
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/tessel-bounce-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mix");
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw AudioBounceError::fileWriteFailed(
            QStringLiteral("couldn't make the scratch file %1: %2").arg(path, systemText(errno)));
    // The name goes at once: the mapping keeps the space, and nothing is left if the bounce dies.
    ::unlink(name.constData());
    const auto fail = [&](int code) {
        ::close(descriptor);
        throw AudioBounceError::fileWriteFailed(
            QStringLiteral("couldn't make the scratch file %1: %2").arg(path, systemText(code)));
    };
    if (::posix_fallocate(descriptor, 0, off_t(bytes)) != 0 && ::ftruncate(descriptor, off_t(bytes)) != 0)
        fail(errno);
    void *mapped = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED)
        fail(errno);
    ::close(descriptor);
    m_mapped = mapped;
    m_mappedBytes = std::size_t(bytes);
    m_data = static_cast<float *>(mapped);
}

AudioBounceMix::~AudioBounceMix()
{
    if (m_mapped)
        ::munmap(m_mapped, m_mappedBytes);
}

namespace {

/// One item's shaped blocks, made on a worker and taken by the mix in order; the worker waits
/// while a few are queued.
struct ItemStream
{
    struct Block
    {
        std::int64_t position = 0;
        std::vector<std::vector<float>> planes;
        std::int64_t end() const { return position + (planes.empty() ? 0 : std::int64_t(planes.front().size())); }
    };
    static constexpr std::size_t queued = 4;

    std::deque<Block> blocks;
    /// Where the next block will start: nothing of this item lands below it any more.
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    bool finished = false;
    bool counted = false;
    bool unreadable = false;
    std::exception_ptr failure;

    std::int64_t floor() const
    {
        if (!blocks.empty())
            return blocks.front().position;
        return finished ? std::numeric_limits<std::int64_t>::max() : next;
    }
};

/// Reads and shapes one item with a reader of its own, handing each block to the stream.
void shapeItem(const AudioBouncePlan &plan, double sr, const AudioBouncePlan::Item &item, ItemStream &stream,
    std::mutex &mutex, std::condition_variable &changed, const bool &stopping)
{
    const std::int64_t place = std::llround(sr * item.time);
    {
        const std::lock_guard lock(mutex);
        stream.next = place >= 0 ? place : std::numeric_limits<std::int64_t>::max();
    }
    const auto finish = [&](bool unreadable, std::exception_ptr failure = nullptr) {
        const std::lock_guard lock(mutex);
        stream.finished = true;
        stream.unreadable = unreadable;
        stream.failure = failure;
        changed.notify_all();
    };
    try {
        const std::unique_ptr<TesselAudioFileReader> file = TesselAudioFileReader::open(item.path);
        if (!file)
            return finish(true);
        double offset = 0;
        if (const TCValue *value = item.values.find(u"audioFileOffset"); value && value->isNumber())
            offset = std::max(0.0, value->realValue());
        const double fileRate = file->sampleRate();
        const std::int64_t startFrame = std::llround(offset * fileRate);
        const std::int64_t count = std::min(
            file->frames() - startFrame, std::int64_t(std::llround(std::max(item.duration, 0.0) * fileRate)));
        std::unique_ptr<SegmentShaper> shaper;
        if (startFrame < file->frames() && count > 0)
            shaper = SegmentShaper::make(item.values, item.duration, 0, plan.fadeMilliseconds, fileRate,
                file->channels(), count, sr, plan.width);
        if (!shaper)
            return finish(false);
        std::int64_t placed = 0;
        SegmentShaper::Output shaped;
        const auto take = [&] {
            const std::int64_t length = shaped.play.frameCount();
            if (place >= 0 && length > 0) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stream.blocks.size() < ItemStream::queued || stopping; });
                if (stopping)
                    return;
                stream.blocks.push_back({place + placed, std::move(shaped.play.planes)});
                stream.next = place + placed + length;
                changed.notify_all();
            }
            placed += length;
            shaped = {};
        };
        std::vector<std::vector<float>> planes;
        bool readable = true;
        for (std::int64_t read = 0; read < count;) {
            {
                const std::lock_guard lock(mutex);
                if (stopping)
                    return finish(false);
            }
            const std::int64_t window = std::min(blockFrames, count - read);
            if (!file->read(startFrame + read, window, planes) || planes.empty() || planes[0].empty()) {
                readable = false;
                break;
            }
            read += std::int64_t(planes[0].size());
            if (!shaper->feed(planes, shaped))
                break;
            take();
        }
        if (readable && shaper->finish(shaped))
            take();
        finish(!readable);
    } catch (...) {
        finish(false, std::current_exception());
    }
}

} // namespace

namespace AudioBounce {

void mix(const std::vector<std::vector<float>> &source, AudioBounceMix &mix, std::int64_t start)
{
    if (start < 0 || start > mix.frames())
        return;
    const int pairs = std::min<int>(int(source.size()), mix.width());
    for (int c = 0; c < pairs; ++c) {
        const std::int64_t count = std::min<std::int64_t>(std::int64_t(source[c].size()), mix.frames() - start);
        float *out = mix.channel(c) + start;
        const float *in = source[c].data();
        for (std::int64_t i = 0; i < count; ++i)
            out[i] += in[i];
    }
}

float peak(const AudioBounceMix &mix)
{
    float most = 0;
    for (int c = 0; c < mix.width(); ++c) {
        const float *samples = mix.channel(c);
        for (std::int64_t i = 0; i < mix.frames(); ++i)
            most = std::max(most, std::fabs(samples[i]));
    }
    return most;
}

void normalize(AudioBounceMix &mix, double dB)
{
    const float most = peak(mix);
    if (!(most > 0))
        return;
    const float gain = static_cast<float>(std::pow(10.0, dB / 20)) / most;
    if (gain == 1.0f)
        return;
    for (int c = 0; c < mix.width(); ++c) {
        float *samples = mix.channel(c);
        for (std::int64_t i = 0; i < mix.frames(); ++i)
            samples[i] *= gain;
    }
}

void write(const AudioBounceMix &mix, double sampleRate, AudioBounceBitDepth bitDepth, const QString &path)
{
    const int channels = mix.width();
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool aiff = extension == u"aif" || extension == u"aiff" || extension == u"aifc";
    int format = aiff ? SF_FORMAT_AIFF : (channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV);
    switch (bitDepth) {
    case AudioBounceBitDepth::sixteen:
        format |= SF_FORMAT_PCM_16;
        break;
    case AudioBounceBitDepth::twentyFour:
        format |= SF_FORMAT_PCM_24;
        break;
    case AudioBounceBitDepth::thirtyTwoFloat:
        format |= SF_FORMAT_FLOAT;
        break;
    }
    // Names other than ".aiff" ask for little-endian samples. AIFC's 'sowt' holds them, but only its
    // 16-bit form is read by sox, FFmpeg and libsndfile alike; deeper samples keep AIFF's own big-endian
    // order (plain AIFF for 24 bits, AIFC 'fl32' for floats), which every reader takes.
    if (aiff && extension != u"aiff" && bitDepth == AudioBounceBitDepth::sixteen)
        format |= SF_ENDIAN_LITTLE;
    SF_INFO info{};
    info.samplerate = int(std::lround(sampleRate));
    info.channels = channels;
    info.format = format;
    PartialFile partial(path);
    SNDFILE *file = sf_open(QFile::encodeName(partial.path()).constData(), SFM_WRITE, &info);
    if (!file)
        throw AudioBounceError::fileWriteFailed(QString::fromLocal8Bit(sf_strerror(nullptr)));
    if (bitDepth != AudioBounceBitDepth::thirtyTwoFloat)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> block(std::size_t(blockFrames) * std::size_t(channels));
    for (std::int64_t done = 0; done < mix.frames();) {
        const std::int64_t count = std::min(blockFrames, mix.frames() - done);
        for (int c = 0; c < channels; ++c) {
            const float *samples = mix.channel(c) + done;
            for (std::int64_t i = 0; i < count; ++i)
                block[std::size_t(i) * channels + c] = samples[i];
        }
        if (sf_writef_float(file, block.data(), count) != count) {
            const QString reason = QString::fromLocal8Bit(sf_strerror(file));
            sf_close(file);
            throw AudioBounceError::fileWriteFailed(reason);
        }
        done += count;
    }
    if (const int rc = sf_close(file); rc != 0)
        throw AudioBounceError::fileWriteFailed(QString::fromLocal8Bit(sf_error_number(rc)));
    QString reason;
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX && !clearChannelMask(partial.path(), &reason))
        throw AudioBounceError::fileWriteFailed(reason);
    if (!partial.commit(&reason))
        throw AudioBounceError::fileWriteFailed(reason);
}

AudioBounceReport render(const AudioBouncePlan &plan, const QString &path, const std::function<void(double)> &progress,
    const QString &scratchFolder)
{
    const auto report = [&](double fraction) {
        if (progress)
            progress(fraction);
    };
    const double sr = plan.options.sampleRate;
    const std::int64_t frames = std::max<std::int64_t>(std::int64_t(std::ceil(sr * plan.totalDuration)) + 1, 1);
    if (!AudioFilePlayer::discreteFormat(sr, plan.width))
        throw AudioBounceError::fileWriteFailed(
            QStringLiteral("no %1-channel format at %2 Hz")
                .arg(QString::number(plan.width), QString::number(std::llround(sr))));
    AudioBounceMix mix(plan.width, frames, scratchFolder);

    // Each item is read and shaped on a worker, the items side by side; the mix adds their blocks on
    // this thread so that at every frame the items come in their order, as one after the other would.
    const std::size_t n = plan.items.size();
    std::vector<ItemStream> streams(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> nextItem = 0;
    bool stopping = false;
    const auto work = [&] {
        for (std::size_t k = nextItem++; k < n; k = nextItem++)
            shapeItem(plan, sr, plan.items[k], streams[k], mutex, changed, stopping);
    };
    std::vector<std::thread> workers;
    const std::size_t threads = std::min<std::size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back(work);

    // A progress report may throw to cancel: the workers stop before it goes on.
    const auto stopWorkers = [&] {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread &worker : workers)
            if (worker.joinable())
                worker.join();
    };
    std::size_t drained = 0;
    try {
        std::unique_lock lock(mutex);
        while (drained < n) {
            bool progressed = false;
            // No frame below `bound` gets anything more from the items before the one looked at.
            std::int64_t bound = std::numeric_limits<std::int64_t>::max();
            for (std::size_t k = 0; k < n; ++k) {
                ItemStream &stream = streams[k];
                while (!stream.blocks.empty() && stream.blocks.front().end() <= bound) {
                    ItemStream::Block block = std::move(stream.blocks.front());
                    stream.blocks.pop_front();
                    changed.notify_all();
                    lock.unlock();
                    AudioBounce::mix(block.planes, mix, block.position);
                    lock.lock();
                    progressed = true;
                }
                if (stream.finished && stream.blocks.empty() && !stream.counted) {
                    stream.counted = true;
                    progressed = true;
                    // Items finish here in their order.
                    if (k == drained)
                        while (drained < n && streams[drained].counted)
                            report(0.9 * double(++drained) / double(n));
                }
                bound = std::min(bound, stream.floor());
            }
            if (!progressed)
                changed.wait(lock);
        }
    } catch (...) {
        stopWorkers();
        throw;
    }
    stopWorkers();

    AudioBounceReport result;
    result.itemCount = qsizetype(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (streams[k].failure)
            std::rethrow_exception(streams[k].failure);
        if (!streams[k].unreadable)
            continue;
        ++result.unreadableCount;
        const QString name = QFileInfo(plan.items[k].path).fileName();
        if (!result.unreadableFiles.contains(name))
            result.unreadableFiles.append(name);
    }
    if (result.itemCount > 0 && result.unreadableCount == result.itemCount)
        throw AudioBounceError::fileWriteFailed(QStringLiteral("none of the audio files could be read: ")
            + result.unreadableFiles.join(QStringLiteral(", ")));
    if (plan.options.normalizeEnabled)
        normalize(mix, plan.options.normalizeToDB);
    report(0.95);
    write(mix, sr, plan.options.bitDepth, path);
    report(1);
    return result;
}

} // namespace AudioBounce
