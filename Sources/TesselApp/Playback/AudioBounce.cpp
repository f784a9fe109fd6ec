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
#include <QtCore/QtEndian>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace {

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

/// The frames of the mix each step adds up and writes, all channels together: the window, and each
/// sounding item's shaped frames ahead of it, stay this small however long the piece.
constexpr std::int64_t windowBytes = std::int64_t(512) << 10;

/// The frames of a piece `seconds` long at `rate`: its end, not one frame past it, even where the
/// seconds came from a frame count at another rate and lost a little in the division.
std::int64_t framesOf(double seconds, double rate)
{
    const double exact = seconds * rate;
    const double nearest = std::round(exact);
    return std::int64_t(exact - nearest > 1e-6 * std::max(1.0, nearest) ? nearest + 1 : nearest);
}

void putLE16(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void putLE32(QByteArray &bytes, quint32 value)
{
    putLE16(bytes, quint16(value & 0xFFFF));
    putLE16(bytes, quint16(value >> 16));
}

/// Writes a bounce as it is mixed, block after block, through "<path>.partial". libsndfile writes
/// every form but float WAV, whose 16-byte fmt chunk readers such as sox warn about: that one is
/// written here as sox writes it (an 18-byte IEEE float fmt chunk and a fact chunk).
class BounceFileWriter
{
public:
    BounceFileWriter(const QString &path, int channels, double sampleRate, AudioBounceBitDepth bitDepth)
        : m_partial(path)
        , m_channels(channels)
    {
        const QString extension = QFileInfo(path).suffix().toLower();
        const bool aiff = extension == u"aif" || extension == u"aiff" || extension == u"aifc";
        if (!aiff && bitDepth == AudioBounceBitDepth::thirtyTwoFloat) {
            openFloatWav(sampleRate);
            return;
        }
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
        m_wavex = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX;
        SF_INFO info{};
        info.samplerate = int(std::lround(sampleRate));
        info.channels = channels;
        info.format = format;
        m_file = sf_open(QFile::encodeName(m_partial.path()).constData(), SFM_WRITE, &info);
        if (!m_file)
            throw AudioBounceError::fileWriteFailed(QString::fromLocal8Bit(sf_strerror(nullptr)));
        if (bitDepth != AudioBounceBitDepth::thirtyTwoFloat)
            sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
    ~BounceFileWriter()
    {
        if (m_file)
            sf_close(m_file);
    }
    BounceFileWriter(const BounceFileWriter &) = delete;
    BounceFileWriter &operator=(const BounceFileWriter &) = delete;

    /// `count` frames of each channel, `gain` times.
    void write(const float *const *channels, std::int64_t count, float gain = 1.0f)
    {
        m_interleaved.resize(std::size_t(count) * std::size_t(m_channels));
        for (int c = 0; c < m_channels; ++c) {
            const float *samples = channels[c];
            float *out = m_interleaved.data() + c;
            if (gain == 1.0f)
                for (std::int64_t i = 0; i < count; ++i)
                    out[std::size_t(i) * std::size_t(m_channels)] = samples[i];
            else
                for (std::int64_t i = 0; i < count; ++i)
                    out[std::size_t(i) * std::size_t(m_channels)] = samples[i] * gain;
        }
        if (m_file) {
            if (sf_writef_float(m_file, m_interleaved.data(), count) != count)
                throw AudioBounceError::fileWriteFailed(QString::fromLocal8Bit(sf_strerror(m_file)));
            return;
        }
        const std::uint64_t bytes = std::uint64_t(m_interleaved.size()) * 4;
        if (m_dataBytes + bytes > std::uint64_t(0xFFFFFFFFu) - 64)
            throw AudioBounceError::fileWriteFailed(QStringLiteral("the mix is too long for a WAV file"));
        if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
            for (float &sample : m_interleaved)
                sample = qToLittleEndian(sample);
        if (m_raw.write(reinterpret_cast<const char *>(m_interleaved.data()), qint64(bytes)) != qint64(bytes))
            throw AudioBounceError::fileWriteFailed(m_raw.errorString());
        m_dataBytes += bytes;
    }

    void commit()
    {
        if (m_file) {
            const int rc = sf_close(m_file);
            m_file = nullptr;
            if (rc != 0)
                throw AudioBounceError::fileWriteFailed(QString::fromLocal8Bit(sf_error_number(rc)));
        } else {
            if (!m_raw.seek(0) || m_raw.write(floatWavHeader()) != headerBytes || !m_raw.flush())
                throw AudioBounceError::fileWriteFailed(m_raw.errorString());
            m_raw.close();
        }
        QString reason;
        if (m_wavex && !clearChannelMask(m_partial.path(), &reason))
            throw AudioBounceError::fileWriteFailed(reason);
        if (!m_partial.commit(&reason))
            throw AudioBounceError::fileWriteFailed(reason);
    }

private:
    static constexpr qint64 headerBytes = 12 + 8 + 18 + 8 + 4 + 8;

    void openFloatWav(double sampleRate)
    {
        m_rate = quint32(std::lround(sampleRate));
        m_raw.setFileName(m_partial.path());
        if (!m_raw.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_raw.write(floatWavHeader()) != headerBytes)
            throw AudioBounceError::fileWriteFailed(m_raw.errorString());
    }

    QByteArray floatWavHeader() const
    {
        const quint16 blockAlign = quint16(4 * m_channels);
        QByteArray header;
        header.append("RIFF");
        putLE32(header, quint32(headerBytes - 8 + m_dataBytes));
        header.append("WAVEfmt ");
        putLE32(header, 18);
        putLE16(header, 3); // IEEE float
        putLE16(header, quint16(m_channels));
        putLE32(header, m_rate);
        putLE32(header, m_rate * blockAlign);
        putLE16(header, blockAlign);
        putLE16(header, 32);
        putLE16(header, 0);
        header.append("fact");
        putLE32(header, 4);
        putLE32(header, quint32(m_dataBytes / blockAlign));
        header.append("data");
        putLE32(header, quint32(m_dataBytes));
        return header;
    }

    PartialFile m_partial;
    int m_channels = 1;
    SNDFILE *m_file = nullptr;
    bool m_wavex = false;
    QFile m_raw;
    quint32 m_rate = 0;
    std::uint64_t m_dataBytes = 0;
    std::vector<float> m_interleaved;
};

/// One item of the plan while the mix passes over it: its reader, its shaper, and what the shaper
/// made that the mix has not taken yet. Items that start together with as many frames of one rate,
/// each mixed by fixed gains, are mixed before the conversion and converted once, one output
/// channel at a time: the first of them carries the others as members, which give nothing of their own.
struct ItemRun
{
    /// One item mixed into a shared run before the conversion.
    struct Member
    {
        ItemRun *run = nullptr;
        std::unique_ptr<TesselAudioFileReader> file;
        std::unique_ptr<SegmentShaper> shaper;
        std::int64_t startFrame = 0;
        /// Output channel (outer) by source channel.
        std::vector<std::vector<float>> gains;
        /// The frames read in this step and those the step converts, shaped at the source rate,
        /// each with whether it holds them (not when the file failed). The buffers stay for the
        /// next reads.
        std::vector<std::vector<float>> reading, ready;
        bool hasReading = false, hasReady = false;
    };
    /// At most this many members share one run, which bounds the frames read ahead.
    static constexpr std::size_t largestShare = 16;
    /// What the members' reads of one step may take, all together.
    static constexpr std::int64_t sharedReadBytes = std::int64_t(16) << 20;

    std::size_t index = 0;
    std::int64_t place = 0;
    /// Nothing of it lands in the mix: it is only opened, so an unreadable file is still reported.
    bool outside = false;
    bool opened = false;
    /// Nothing more comes from the shaper.
    bool done = false;
    bool unreadable = false;
    std::exception_ptr failure;
    std::unique_ptr<TesselAudioFileReader> file;
    std::unique_ptr<SegmentShaper> shaper;
    double fileRate = 0;
    std::int64_t startFrame = 0;
    std::int64_t count = 0;
    std::int64_t read = 0;
    std::int64_t readFrames = 0;
    std::int64_t windowReadFrames = 0;
    std::vector<std::vector<float>> planes;
    /// With two or more, this run mixes them at the source rate and converts each output channel
    /// on its own.
    std::vector<Member> members;
    std::vector<std::unique_ptr<SegmentShaper>> converters;
    std::vector<std::vector<std::vector<float>>> mixed;
    std::vector<SegmentShaper::Output> converted;
    std::vector<char> converterFailed;
    /// The source frames a shared run's step reads, and those it converts.
    std::int64_t readingFrames = 0;
    std::int64_t readyFrames = 0;
    /// The run this one's sound is mixed in, when it is a member of another.
    const ItemRun *leader = nullptr;
    /// Shaped frames from `at` on: those from `taken` on in the planes.
    SegmentShaper::Output shaped;
    std::size_t taken = 0;
    std::int64_t at = 0;

    std::int64_t pending() const
    {
        return shaped.play.planes.empty() ? 0 : std::int64_t(shaped.play.planes.front().size() - taken);
    }
    bool finished() const { return leader ? leader->finished() : done && pending() == 0; }
    bool isShared() const { return !members.empty(); }
    bool needs(std::int64_t until) const { return !done && at + pending() < until; }

    void close()
    {
        done = true;
        shaper.reset();
        file.reset();
        members.clear();
        converters.clear();
        mixed.clear();
        converted.clear();
        planes = {};
    }

    /// Opens the file and makes the shaper; an item that gives nothing is closed.
    void open(const AudioBouncePlan &plan, const AudioBouncePlan::Item &item, double sr, std::int64_t window)
    {
        try {
            opened = true;
            file = TesselAudioFileReader::open(item.path);
            if (!file) {
                unreadable = true;
                return close();
            }
            double offset = 0;
            if (const TCValue *value = item.values.find(u"audioFileOffset"); value && value->isNumber())
                offset = std::max(0.0, value->realValue());
            fileRate = file->sampleRate();
            startFrame = std::llround(offset * fileRate);
            count = std::min(
                file->frames() - startFrame, std::int64_t(std::llround(std::max(item.duration, 0.0) * fileRate)));
            if (outside || startFrame >= file->frames() || count <= 0)
                return close();
            shaper = SegmentShaper::make(item.values, item.duration, 0, plan.fadeMilliseconds, fileRate,
                file->channels(), count, sr, plan.width);
            if (!shaper)
                return close();
            // A window's worth at a time.
            readFrames = std::max<std::int64_t>(4096, std::int64_t(std::ceil(double(window) * fileRate / sr)));
        } catch (...) {
            failure = std::current_exception();
            close();
        }
    }

    /// Whether `other` can be mixed into this run before the conversion.
    bool sharesWith(const ItemRun &other) const
    {
        const bool ready
            = !done && !other.done && other.shaper && (isShared() ? members.size() < largestShare : bool(shaper));
        return ready && place == other.place && fileRate == other.fileRate && count == other.count
            && (isShared() || shaper->mixesFixed()) && other.shaper->mixesFixed();
    }

    /// Takes `other` in as a member; the first call makes this run a shared one. False when a
    /// converter cannot be made: nothing is changed.
    bool share(ItemRun &other, double sr, int width)
    {
        if (!isShared()) {
            std::vector<std::unique_ptr<SegmentShaper>> made;
            for (int q = 0; q < width; ++q) {
                made.push_back(SegmentShaper::make({}, 0, 0, std::nullopt, fileRate, 1, count, sr, 1));
                if (!made.back())
                    return false;
            }
            converters = std::move(made);
            mixed.assign(std::size_t(width), std::vector<std::vector<float>>(1));
            converted.resize(std::size_t(width));
            converterFailed.assign(std::size_t(width), 0);
            shaped.play.planes.resize(std::size_t(width));
            adopt(*this);
        }
        adopt(other);
        other.close();
        other.leader = this;
        // Each step holds two reads of every member: longer ones, within a budget, let the mix of
        // the next window or two go on without waiting for a step.
        if (windowReadFrames == 0)
            windowReadFrames = readFrames;
        std::int64_t channels = 0;
        for (const Member &member : members)
            channels += member.file->channels();
        readFrames = std::clamp<std::int64_t>(
            sharedReadBytes / (2 * channels * std::int64_t(sizeof(float))), windowReadFrames, 4 * windowReadFrames);
        return true;
    }

    /// Reads and shapes until the shaped frames reach `until` or the item ends (unshared runs).
    void advance(std::int64_t until)
    {
        try {
            dropTaken();
            while (needs(until)) {
                if (read < count) {
                    const std::int64_t frames = std::min(readFrames, count - read);
                    if (!file->read(startFrame + read, frames, planes) || planes.empty() || planes[0].empty()) {
                        unreadable = true;
                        return close();
                    }
                    read += std::int64_t(planes[0].size());
                    // A converter that fails ends the item with what it still gives.
                    if (!shaper->feed(planes, shaped))
                        read = count;
                } else {
                    shaper->finish(shaped);
                    close();
                }
                shaped.extra.planes.clear();
            }
        } catch (...) {
            failure = std::current_exception();
            close();
        }
    }

    /// A shared run's step: `beginStep`, then `readMember` for every member and `convert` for
    /// every output channel, all side by side, then `endStep`. A step reads the members' next
    /// frames while it converts those the step before read.
    void beginStep()
    {
        dropTaken();
        readingFrames = std::min(readFrames, count - read);
    }
    bool convertsInStep() const { return readyFrames > 0 || read == count; }
    void readMember(std::size_t m)
    {
        Member &member = members[m];
        member.hasReading = false;
        if (readingFrames <= 0 || !member.file)
            return;
        try {
            if (!member.file->read(member.startFrame + read, readingFrames, member.reading) || member.reading.empty()
                || std::int64_t(member.reading[0].size()) != readingFrames) {
                member.run->unreadable = true;
                member.file.reset();
                return;
            }
            member.shaper->shapeSource(member.reading, read);
            member.hasReading = true;
        } catch (...) {
            member.run->failure = std::current_exception();
            member.file.reset();
        }
    }
    void convert(std::size_t q)
    {
        SegmentShaper::Output &out = converted[q];
        bool fine = true;
        if (readyFrames > 0) {
            std::vector<float> &sum = mixed[q][0];
            sum.assign(std::size_t(readyFrames), 0.0f);
            for (const Member &member : members) {
                if (!member.hasReady)
                    continue;
                for (std::size_t j = 0; j < member.gains[q].size(); ++j) {
                    const float gain = member.gains[q][j];
                    if (gain == 0.0f)
                        continue;
                    const float *in = member.ready[j].data();
                    float *to = sum.data();
                    for (std::int64_t i = 0; i < readyFrames; ++i)
                        to[i] += gain * in[i];
                }
            }
            fine = converters[q]->feed(mixed[q], out);
        } else if (read == count) {
            fine = converters[q]->finish(out);
        }
        converterFailed[q] = !fine;
        if (!out.play.planes.empty()) {
            std::vector<float> &made = out.play.planes[0];
            shaped.play.planes[q].insert(shaped.play.planes[q].end(), made.begin(), made.end());
            made.clear();
        }
    }
    void endStep(bool converted)
    {
        if (converted && readyFrames == 0)
            return close();
        // A converter that fails ends the run with what it still gives.
        if (std::any_of(converterFailed.begin(), converterFailed.end(), [](char failed) { return failed; }))
            return close();
        bool anyRead = false;
        for (Member &member : members) {
            std::swap(member.ready, member.reading);
            member.hasReady = member.hasReading && readingFrames > 0;
            member.hasReading = false;
            anyRead = anyRead || member.hasReady;
        }
        read += readingFrames;
        readyFrames = anyRead ? readingFrames : 0;
        if (!anyRead)
            read = count;
        readingFrames = 0;
    }

    /// Adds the frames from `begin` to `end` of the mix (whose frame 0 is `from`) that this run
    /// holds; `take` afterwards lets what lands before `to` go.
    void mixRange(AudioBounceMix &mix, std::int64_t from, std::int64_t begin, std::int64_t end) const
    {
        const std::int64_t first = std::max(begin, at), last = std::min(end, at + pending());
        if (last <= first)
            return;
        const int pairs = std::min<int>(int(shaped.play.planes.size()), mix.width());
        for (int c = 0; c < pairs; ++c) {
            const float *in = shaped.play.planes[std::size_t(c)].data() + taken + (first - at);
            float *out = mix.channel(c) + (first - from);
            for (std::int64_t i = 0; i < last - first; ++i)
                out[i] += in[i];
        }
    }
    void take(std::int64_t to)
    {
        const std::int64_t frames = std::clamp<std::int64_t>(to - at, 0, pending());
        taken += std::size_t(frames);
        at += frames;
    }

private:
    void adopt(ItemRun &run)
    {
        Member member;
        member.run = &run;
        member.file = std::move(run.file);
        member.shaper = std::move(run.shaper);
        member.startFrame = run.startFrame;
        member.gains = member.shaper->fixedGains();
        members.push_back(std::move(member));
    }
    void dropTaken()
    {
        if (done || taken == 0)
            return;
        for (std::vector<float> &plane : shaped.play.planes)
            plane.erase(plane.begin(), plane.begin() + std::ptrdiff_t(std::min(taken, plane.size())));
        taken = 0;
    }
};

/// Runs one call per job on a few threads and the caller's, and returns when all are done.
class JobPool
{
public:
    explicit JobPool(std::size_t threads)
    {
        for (std::size_t t = 0; t < threads; ++t)
            m_threads.emplace_back([this] { serve(); });
    }
    ~JobPool()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_start.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    JobPool(const JobPool &) = delete;
    JobPool &operator=(const JobPool &) = delete;

    void run(std::size_t count, const std::function<void(std::size_t)> &job)
    {
        if (count == 0)
            return;
        if (count == 1 || m_threads.empty()) {
            for (std::size_t k = 0; k < count; ++k)
                job(k);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next = 0;
            m_remaining = count;
            ++m_generation;
        }
        m_start.notify_all();
        work();
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [this] { return m_remaining == 0; });
        m_job = nullptr;
    }

private:
    void work()
    {
        for (;;) {
            std::size_t k = 0;
            const std::function<void(std::size_t)> *job = nullptr;
            {
                const std::lock_guard lock(m_mutex);
                if (!m_job || m_next >= m_count)
                    return;
                k = m_next++;
                job = m_job;
            }
            (*job)(k);
            const std::lock_guard lock(m_mutex);
            if (--m_remaining == 0)
                m_finished.notify_all();
        }
    }
    void serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_start.wait(lock, [&] { return m_quit || m_generation != seen; });
                if (m_quit)
                    return;
                seen = m_generation;
            }
            work();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_finished;
    const std::function<void(std::size_t)> *m_job = nullptr;
    std::size_t m_count = 0;
    std::size_t m_next = 0;
    std::size_t m_remaining = 0;
    std::uint64_t m_generation = 0;
    bool m_quit = false;
};

/// Writes the mix's windows in order on a thread of its own while the next ones are mixed; a
/// window comes back cleared.
class WindowWriter
{
public:
    using Write = std::function<void(AudioBounceMix &, std::int64_t from, std::int64_t count)>;

    WindowWriter(int width, std::int64_t frames, Write write)
        : m_write(std::move(write))
    {
        for (std::unique_ptr<AudioBounceMix> &mix : m_mixes) {
            mix = std::make_unique<AudioBounceMix>(width, frames);
            m_free.push_back(mix.get());
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~WindowWriter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    WindowWriter(const WindowWriter &) = delete;
    WindowWriter &operator=(const WindowWriter &) = delete;

    /// A cleared window; rethrows what a write threw.
    AudioBounceMix &acquire()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty() || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        AudioBounceMix *mix = m_free.back();
        m_free.pop_back();
        return *mix;
    }
    void submit(AudioBounceMix &mix, std::int64_t from, std::int64_t count)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back({&mix, from, count});
        }
        m_changed.notify_all();
    }
    /// Returns when everything submitted is written; rethrows what a write threw.
    void finish()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    struct Job
    {
        AudioBounceMix *mix = nullptr;
        std::int64_t from = 0;
        std::int64_t count = 0;
    };
    void serve()
    {
        for (;;) {
            Job job;
            bool failed = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_ending; });
                if (m_queue.empty())
                    return;
                job = m_queue.front();
                m_queue.pop_front();
                m_busy = true;
                failed = bool(m_failure);
            }
            std::exception_ptr failure;
            if (!failed) {
                try {
                    m_write(*job.mix, job.from, job.count);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            for (int c = 0; c < job.mix->width(); ++c)
                std::fill_n(job.mix->channel(c), job.count, 0.0f);
            {
                const std::lock_guard lock(m_mutex);
                if (failure && !m_failure)
                    m_failure = failure;
                m_busy = false;
                m_free.push_back(job.mix);
            }
            m_changed.notify_all();
        }
    }

    Write m_write;
    std::array<std::unique_ptr<AudioBounceMix>, 3> m_mixes;
    std::vector<AudioBounceMix *> m_free;
    std::deque<Job> m_queue;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::exception_ptr m_failure;
    bool m_busy = false;
    bool m_ending = false;
    std::thread m_thread;
};

/// A scratch file of raw floats in the cache folder, unlinked at once, for a mix that must be seen
/// whole (its peak) before it is written.
class ScratchFile
{
public:
    explicit ScratchFile(const QString &scratchFolder)
    {
        const QString folder = scratchFolder.isEmpty() ? defaultScratchFolder() : scratchFolder;
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/tessel-bounce-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mix");
        const QByteArray name = QFile::encodeName(path);
        m_descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_descriptor < 0)
            throw AudioBounceError::fileWriteFailed(
                QStringLiteral("couldn't make the scratch file %1: %2").arg(path, systemText(errno)));
        ::unlink(name.constData());
        m_path = path;
    }
    ~ScratchFile() { ::close(m_descriptor); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    void transfer(bool writing, float *samples, std::size_t count, std::uint64_t at)
    {
        auto *bytes = reinterpret_cast<char *>(samples);
        std::size_t left = count * sizeof(float);
        off_t offset = off_t(at * sizeof(float));
        while (left > 0) {
            const ssize_t done
                = writing ? ::pwrite(m_descriptor, bytes, left, offset) : ::pread(m_descriptor, bytes, left, offset);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                throw AudioBounceError::fileWriteFailed(
                    QStringLiteral("couldn't %1 the scratch file %2: %3")
                        .arg(writing ? QStringLiteral("write") : QStringLiteral("read"), m_path,
                            systemText(done < 0 ? errno : ENOSPC)));
            bytes += done;
            left -= std::size_t(done);
            offset += done;
        }
    }

private:
    int m_descriptor = -1;
    QString m_path;
};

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
    BounceFileWriter writer(path, mix.width(), sampleRate, bitDepth);
    constexpr std::int64_t block = 65536;
    std::vector<const float *> channels(std::size_t(mix.width()));
    for (std::int64_t done = 0; done < mix.frames(); done += block) {
        for (int c = 0; c < mix.width(); ++c)
            channels[std::size_t(c)] = mix.channel(c) + done;
        writer.write(channels.data(), std::min(block, mix.frames() - done));
    }
    writer.commit();
}

AudioBounceReport render(const AudioBouncePlan &plan, const QString &path, const std::function<void(double)> &progress,
    const QString &scratchFolder)
{
    const auto report = [&](double fraction) {
        if (progress)
            progress(fraction);
    };
    const double sr = plan.options.sampleRate;
    const std::int64_t frames = std::max<std::int64_t>(framesOf(plan.totalDuration, sr), 1);
    if (!AudioFilePlayer::discreteFormat(sr, plan.width))
        throw AudioBounceError::fileWriteFailed(
            QStringLiteral("no %1-channel format at %2 Hz")
                .arg(QString::number(plan.width), QString::number(std::llround(sr))));
    const int width = std::max(1, plan.width);
    const std::int64_t window = std::max<std::int64_t>(4096, windowBytes / (4 * width));
    // The mix passes over the piece a window at a time. The items sounding in a window are read and
    // shaped up to its end side by side, then added in their order, which gives the bits one item
    // after the other would; the window is written (or kept aside to be normalised) and cleared.
    const std::size_t n = plan.items.size();
    std::vector<ItemRun> runs(n);
    std::vector<std::size_t> byPlace(n);
    for (std::size_t k = 0; k < n; ++k) {
        runs[k].index = k;
        runs[k].place = std::llround(sr * plan.items[k].time);
        runs[k].at = runs[k].place;
        runs[k].outside = runs[k].place < 0 || runs[k].place >= frames;
        byPlace[k] = k;
    }
    // Items that land nowhere come first, only to be opened.
    const auto startOf = [&](std::size_t k) { return runs[k].outside ? std::int64_t(-1) : runs[k].place; };
    std::stable_sort(
        byPlace.begin(), byPlace.end(), [&](std::size_t a, std::size_t b) { return startOf(a) < startOf(b); });
    JobPool pool(std::min<std::size_t>(n + 1, std::max(1u, std::thread::hardware_concurrency())) - 1);

    std::optional<BounceFileWriter> writer;
    std::optional<ScratchFile> scratch;
    if (plan.options.normalizeEnabled)
        scratch.emplace(scratchFolder);
    else
        writer.emplace(path, width, sr, plan.options.bitDepth);
    float peak = 0;
    std::vector<const float *> channels(static_cast<std::size_t>(width));
    WindowWriter windows(
        width, std::min(window, frames), [&](AudioBounceMix &mix, std::int64_t from, std::int64_t count) {
            for (int c = 0; c < width; ++c) {
                if (scratch) {
                    const float *samples = mix.channel(c);
                    for (std::int64_t i = 0; i < count; ++i)
                        peak = std::max(peak, std::fabs(samples[i]));
                    scratch->transfer(true, mix.channel(c), std::size_t(count),
                        std::uint64_t(from) * std::uint64_t(width) + std::uint64_t(c) * std::uint64_t(count));
                }
                channels[std::size_t(c)] = mix.channel(c);
            }
            if (!scratch)
                writer->write(channels.data(), count);
        });

    std::vector<std::size_t> active;
    std::vector<bool> counted(n, false);
    std::size_t opened = 0;
    std::size_t drained = 0;
    // The unshared items' jobs beside the shared runs' reading, then the shared runs' conversions,
    // round after round until each reaches the window's end.
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    std::vector<std::size_t> stepping;
    std::vector<char> converting;
    constexpr std::size_t advancing = SIZE_MAX, reading = SIZE_MAX - 1;
    const auto advanceAll = [&](std::int64_t until) {
        bool first = true;
        do {
            jobs.clear();
            stepping.clear();
            converting.assign(n, 0);
            for (const std::size_t k : active) {
                ItemRun &run = runs[k];
                if (run.isShared()) {
                    if (!run.needs(until))
                        continue;
                    run.beginStep();
                    stepping.push_back(k);
                    for (std::size_t m = 0; m < run.members.size(); ++m)
                        jobs.emplace_back(k, reading - m);
                    converting[k] = run.convertsInStep();
                    for (std::size_t q = 0; converting[k] && q < run.converters.size(); ++q)
                        jobs.emplace_back(k, q);
                } else if (first) {
                    jobs.emplace_back(k, advancing);
                }
            }
            pool.run(jobs.size(), [&](std::size_t j) {
                ItemRun &run = runs[jobs[j].first];
                const std::size_t what = jobs[j].second;
                if (what == advancing)
                    run.advance(until);
                else if (what < run.converters.size())
                    run.convert(what);
                else
                    run.readMember(reading - what);
            });
            first = false;
            for (const std::size_t k : stepping)
                runs[k].endStep(converting[k]);
        } while (!stepping.empty());
    };
    // Items that start in the window are opened side by side; those that can are then mixed
    // before their conversion, into the first of them.
    std::vector<std::size_t> starting;
    const auto openStarting = [&] {
        if (starting.empty())
            return;
        pool.run(starting.size(), [&](std::size_t j) {
            ItemRun &run = runs[starting[j]];
            run.open(plan, plan.items[run.index], sr, window);
        });
        std::sort(starting.begin(), starting.end());
        for (std::size_t a = 0; a < starting.size(); ++a)
            for (std::size_t b = a + 1; b < starting.size(); ++b)
                if (runs[starting[a]].sharesWith(runs[starting[b]])
                    && !runs[starting[a]].share(runs[starting[b]], sr, width))
                    break;
        starting.clear();
    };
    // The window's frames in slices, each adding every item in its order; a few items are added
    // here at once.
    const auto mixAll = [&](AudioBounceMix &mix, std::int64_t from, std::int64_t to) {
        const std::int64_t slice = active.size() > 4 ? 8192 : to - from;
        const std::size_t slices = std::size_t((to - from + slice - 1) / slice);
        pool.run(slices, [&](std::size_t j) {
            const std::int64_t begin = from + std::int64_t(j) * slice, end = std::min(to, begin + slice);
            for (const std::size_t k : active)
                runs[k].mixRange(mix, from, begin, end);
        });
        for (const std::size_t k : active)
            runs[k].take(to);
    };
    const auto countFinished = [&] {
        std::erase_if(active, [&](std::size_t k) {
            if (!runs[k].finished())
                return false;
            counted[k] = true;
            return true;
        });
        while (drained < n && counted[drained])
            report(0.9 * double(++drained) / double(n));
    };
    for (std::int64_t from = 0; from < frames; from += window) {
        const std::int64_t to = std::min(frames, from + window);
        while (opened < n && startOf(byPlace[opened]) < to) {
            starting.push_back(byPlace[opened]);
            active.push_back(byPlace[opened++]);
        }
        std::sort(active.begin(), active.end());
        openStarting();
        advanceAll(to);
        AudioBounceMix &mix = windows.acquire();
        mixAll(mix, from, to);
        countFinished();
        windows.submit(mix, from, to - from);
    }
    windows.finish();
    // What the items would still give lies past the end.
    for (const std::size_t k : active) {
        runs[k].close();
        runs[k].shaped = {};
    }
    countFinished();

    AudioBounceReport result;
    result.itemCount = qsizetype(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (runs[k].failure)
            std::rethrow_exception(runs[k].failure);
        if (!runs[k].unreadable)
            continue;
        ++result.unreadableCount;
        const QString name = QFileInfo(plan.items[k].path).fileName();
        if (!result.unreadableFiles.contains(name))
            result.unreadableFiles.append(name);
    }
    if (result.itemCount > 0 && result.unreadableCount == result.itemCount)
        throw AudioBounceError::fileWriteFailed(QStringLiteral("none of the audio files could be read: ")
            + result.unreadableFiles.join(QStringLiteral(", ")));
    if (scratch) {
        // The same gain normalise() gives a mix held whole.
        float gain = 1;
        if (peak > 0)
            gain = static_cast<float>(std::pow(10.0, plan.options.normalizeToDB / 20)) / peak;
        writer.emplace(path, width, sr, plan.options.bitDepth);
        AudioBounceMix &buffer = windows.acquire();
        for (std::int64_t from = 0; from < frames; from += window) {
            const std::int64_t count = std::min(frames, from + window) - from;
            for (int c = 0; c < width; ++c) {
                scratch->transfer(false, buffer.channel(c), std::size_t(count),
                    std::uint64_t(from) * std::uint64_t(width) + std::uint64_t(c) * std::uint64_t(count));
                channels[std::size_t(c)] = buffer.channel(c);
            }
            writer->write(channels.data(), count, gain);
        }
    }
    report(0.95);
    writer->commit();
    report(1);
    return result;
}

} // namespace AudioBounce
