#include "TesselAudioDecode.h"
#include "TesselAudioDecodeInternal.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace TesselAudioDecodeInternal {

std::vector<int> chosenChannelIndices(const TesselChannelSelection &channels, int channelCount)
{
    std::vector<int> chosen;
    if (!channels || channels->empty()) {
        for (int c = 0; c < channelCount; ++c)
            chosen.push_back(c);
        return chosen;
    }
    for (std::uint32_t channel : *channels) {
        if (channel >= 1 && channel <= static_cast<std::uint32_t>(channelCount))
            chosen.push_back(static_cast<int>(channel) - 1);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

void setNoSuchChannel(TesselError *error, const TesselChannelSelection &channels, int channelCount)
{
    TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorNoSuchChannel,
        QStringLiteral("no such channel (asked for %1, the file has %2)")
            .arg(TesselAudioDecode::selectionStringFromChannels(channels))
            .arg(channelCount));
}

void setReadFailed(TesselError *error)
{
    TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorReadFailed,
        QStringLiteral("could not read audio frames"));
}

void setReaderError(TesselError *error, long long code, const QString &path, const QString &readerText)
{
    TesselError::set(error, QString::fromLatin1(TesselAudioReaderErrorDomain), code,
        QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), readerText.trimmed()));
}

bool sndfileDecodesExactly(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

namespace {

/// What a WAVE file's "fmt " chunk or an AIFF or AIFC file's COMM chunk declares (an AIFF rate is
/// an 80-bit extended float, which may be anything); nullopt for another kind of file or one whose
/// chunk is not found.
struct DeclaredFormat
{
    int channels = 0;
    double rate = 0;
    /// The frames the header promises: COMM's count, or the WAVE data chunk's size over the block
    /// alignment; none when the header leaves it open.
    std::optional<double> frames;
};

std::optional<DeclaredFormat> declaredFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray form = file.read(12);
    if (form.size() < 12)
        return std::nullopt;
    const bool aiff = form.startsWith("FORM") && (form.mid(8, 4) == "AIFF" || form.mid(8, 4) == "AIFC");
    const bool wave = form.startsWith("RIFF") && form.mid(8, 4) == "WAVE";
    if (!aiff && !wave)
        return std::nullopt;
    const auto number = [aiff](const QByteArray &bytes, int at, int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) {
            const int index = aiff ? at + i : at + count - 1 - i;
            value = (value << 8) | static_cast<std::uint8_t>(bytes[index]);
        }
        return value;
    };
    std::optional<DeclaredFormat> found;
    std::uint64_t blockAlign = 0;
    // A file whose format chunk lies past this many chunks is left to the readers' own checks.
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return found;
        const std::uint64_t size = number(head, 4, 4);
        if (aiff && head.startsWith("COMM")) {
            const QByteArray comm = file.read(18);
            if (comm.size() < 18)
                return std::nullopt;
            const std::uint64_t signAndExponent = number(comm, 8, 2);
            const std::uint64_t mantissa = number(comm, 10, 8);
            const int exponent = static_cast<int>(signAndExponent & 0x7fff);
            const double sign = (signAndExponent & 0x8000) ? -1.0 : 1.0;
            double rate = sign * std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
            if (exponent == 0x7fff)
                rate = (mantissa << 1) == 0 ? sign * std::numeric_limits<double>::infinity()
                                            : std::numeric_limits<double>::quiet_NaN();
            return DeclaredFormat{
                static_cast<std::int16_t>(number(comm, 0, 2)), rate, static_cast<double>(number(comm, 2, 4))};
        }
        const qint64 body = file.pos();
        if (wave && head.startsWith("fmt ")) {
            const QByteArray fmt = file.read(14);
            if (fmt.size() < 8)
                return found;
            found = DeclaredFormat{static_cast<int>(number(fmt, 2, 2)), static_cast<double>(number(fmt, 4, 4)), {}};
            blockAlign = fmt.size() == 14 ? number(fmt, 12, 2) : 0;
        } else if (wave && head.startsWith("data")) {
            // A writer that could not go back to fill the size in leaves it open (0 or all ones).
            if (found && blockAlign > 0 && size > 0 && size != 0xffffffffu)
                found->frames = static_cast<double>(size / blockAlign);
            return found;
        }
        if (!file.seek(body + static_cast<qint64>(size + (size & 1))))
            return found;
    }
    return found;
}

void setBadHeader(TesselError *error, const QString &path, const QString &fault)
{
    TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorBadHeader,
        QStringLiteral("%1: the header gives %2").arg(QFileInfo(path).fileName(), fault));
}

} // namespace

bool checkDeclaredFormat(const QString &path, int channels, double sampleRate, TesselError *error)
{
    // libsndfile opens at most this many channels, FFmpeg's decoders fewer.
    constexpr int mostChannels = 1024;
    if (channels < 1) {
        setBadHeader(error, path, QStringLiteral("no channels"));
        return false;
    }
    if (channels > mostChannels) {
        setBadHeader(error, path,
            QStringLiteral("%1 channels, more than the %2 a decoder opens").arg(channels).arg(mostChannels));
        return false;
    }
    const double rate = declaredFormat(path).value_or(DeclaredFormat{channels, sampleRate, {}}).rate;
    if (std::isnan(rate)) {
        setBadHeader(error, path, QStringLiteral("a sample rate that is not a number"));
        return false;
    }
    if (std::isinf(rate)) {
        setBadHeader(error, path, QStringLiteral("an infinite sample rate"));
        return false;
    }
    // FFmpeg's bounds: a whole number of frames per second that fits its integer rate.
    constexpr double highestRate = std::numeric_limits<std::int32_t>::max();
    if (!(rate >= 1.0 && rate <= highestRate)) {
        setBadHeader(error, path,
            QStringLiteral("a sample rate of %1 Hz, outside 1 Hz to %2 Hz")
                .arg(QString::number(rate, 'g', 6))
                .arg(static_cast<std::int64_t>(highestRate)));
        return false;
    }
    return true;
}

void setSndfileRefusal(TesselError *error, const QString &path)
{
    const int code = sf_error(nullptr);
    const QFileInfo file(path);
    QString text = QString::fromLocal8Bit(sf_strerror(nullptr));
    if (file.isFile() && file.size() == 0) {
        TesselError::set(error, QString::fromLatin1(TesselAudioIOErrorDomain), TesselAudioIOErrorBadHeader,
            QStringLiteral("%1: the file is empty").arg(file.fileName()));
        return;
    }
    // What the header declares names the fault better than libsndfile's words for it ("Internal
    // error : SF_INFO struct incomplete" for a rate of 0).
    if (const std::optional<DeclaredFormat> declared = declaredFormat(path);
        declared && !checkDeclaredFormat(path, declared->channels, declared->rate, error))
        return;
    // libsndfile's "does not exist or is not a regular file (possibly a pipe?)", which its MPEG
    // reader also gives for any data it cannot decode; the file is known to be there by now.
    constexpr int notARegularFile = 7;
    if (code == notARegularFile && file.isFile())
        text = QStringLiteral("its data is not audio in any format Tessel reads");
    setReaderError(error, code, path, text);
}

static bool fitsInByteArray(std::uint64_t frames)
{
    return frames <= static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max() / 4);
}

bool MonoOutput::reserveExactly(std::uint64_t frames)
{
    if (!fitsInByteArray(frames))
        return false;
    try {
        m_bytes.reserve(static_cast<qsizetype>(frames * 4));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

float *MonoOutput::append(std::uint64_t frames)
{
    const std::uint64_t total = m_frames + frames;
    if (total < m_frames || !fitsInByteArray(total))
        return nullptr;
    try {
        // QByteArray grows its capacity geometrically, so appending block after block stays linear.
        m_bytes.resize(static_cast<qsizetype>(total * 4));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    float *first = reinterpret_cast<float *>(m_bytes.data()) + m_frames;
    m_frames = total;
    return first;
}

TCByteBlock MonoOutput::finish()
{
    m_bytes.squeeze();
    return TCByteBlock::fromByteArray(std::move(m_bytes));
}

void mixInterleaved(
    const float *frames, std::size_t frameCount, int channelCount, const std::vector<int> &chosen, float *out)
{
    const std::size_t stride = static_cast<std::size_t>(channelCount);
    if (chosen.size() == 1) {
        const int c = chosen.front();
        for (std::size_t i = 0; i < frameCount; ++i)
            out[i] = frames[i * stride + c];
        return;
    }
    const float count = static_cast<float>(chosen.size());
    for (std::size_t i = 0; i < frameCount; ++i) {
        const float *frame = frames + i * stride;
        float sum = 0.0f;
        for (int c : chosen)
            sum += frame[c];
        out[i] = sum / count;
    }
}

void mixPlanar(const float *const *planes, std::size_t frameCount, const std::vector<int> &chosen, float *out)
{
    if (chosen.size() == 1) {
        std::copy(planes[chosen.front()], planes[chosen.front()] + frameCount, out);
        return;
    }
    const float count = static_cast<float>(chosen.size());
    std::fill(out, out + frameCount, 0.0f);
    for (int c : chosen) {
        const float *plane = planes[c];
        for (std::size_t i = 0; i < frameCount; ++i)
            out[i] += plane[i];
    }
    for (std::size_t i = 0; i < frameCount; ++i)
        out[i] /= count;
}

} // namespace TesselAudioDecodeInternal

using namespace TesselAudioDecodeInternal;

namespace {

struct SndfileCloser
{
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SndfilePointer = std::unique_ptr<SNDFILE, SndfileCloser>;

/// libsndfile's handle, or null with `refusal` set and `systemError` telling whether the refusal
/// was the operating system's (which no other reader would overcome).
SndfilePointer openWithSndfile(const QString &path, SF_INFO *info, TesselError *refusal, bool *systemError)
{
    *info = SF_INFO{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, info);
    if (file) {
        *systemError = false;
        return SndfilePointer(file);
    }
    *systemError = sf_error(nullptr) == SF_ERR_SYSTEM;
    setSndfileRefusal(refusal, path);
    return nullptr;
}

int bitDepthOfFormat(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 0;
    }
}

/// Whether the last frame the header gives can be read.
bool lastFrameReads(SNDFILE *file, const SF_INFO &info)
{
    std::vector<float> frame(static_cast<std::size_t>(info.channels));
    return sf_seek(file, info.frames - 1, SEEK_SET) >= 0 && sf_readf_float(file, frame.data(), 1) == 1;
}

/// The frames a decoder gets out of the file from its start, on a handle of its own (a failed
/// seek leaves libsndfile's FLAC decoder unable to read on).
sf_count_t decodedFrameCount(const QString &path)
{
    SF_INFO info;
    TesselError refusal;
    bool systemError = false;
    const SndfilePointer file = openWithSndfile(path, &info, &refusal, &systemError);
    if (!file)
        return 0;
    const sf_count_t block = std::max(1, 65536 / std::max(info.channels, 1));
    std::vector<float> buffer(static_cast<std::size_t>(block * info.channels));
    sf_count_t total = 0;
    for (sf_count_t got; (got = sf_readf_float(file.get(), buffer.data(), block)) > 0;)
        total += got;
    return total;
}

} // namespace

std::shared_ptr<const TesselDecodedAudio> TesselAudioDecode::decodeMonoFloat32(
    const QString &path, const TesselChannelSelection &channels, TesselError *error)
{
    if (!TesselAudioCheckReachable(path, error))
        return nullptr;

    SF_INFO info;
    TesselError refusal;
    bool systemError = false;
    SndfilePointer file = openWithSndfile(path, &info, &refusal, &systemError);
    if (!file) {
        if (systemError) {
            if (error)
                *error = refusal;
            return nullptr;
        }
        return decodeWithFFmpeg(path, channels, refusal, error);
    }
    if (!checkDeclaredFormat(path, info.channels, info.samplerate, error))
        return nullptr;
    if (!sndfileDecodesExactly(info.format)) {
        bool unopened = false;
        auto decoded = decodeWithFFmpeg(path, channels, TesselError(), error, &unopened);
        if (!unopened)
            return decoded;
        if (error)
            *error = TesselError();
    }

    const double sampleRate = info.samplerate;
    // libsndfile reports SF_COUNT_MAX for a length it cannot know; then the output grows as it reads.
    const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    if (lengthKnown && info.frames == 0)
        return std::make_shared<const TesselDecodedAudio>(TCByteBlock::fromByteArray(QByteArray()), sampleRate);

    const int channelCount = info.channels;
    const std::vector<int> chosen = chosenChannelIndices(channels, channelCount);
    if (chosen.empty()) {
        setNoSuchChannel(error, channels, channelCount);
        return nullptr;
    }

    MonoOutput output;
    if (lengthKnown && !output.reserveExactly(static_cast<std::uint64_t>(info.frames))) {
        setReadFailed(error);
        return nullptr;
    }

    // Blocks of about 256 KiB of interleaved samples, mixed as they arrive.
    const sf_count_t blockFrames = std::max<sf_count_t>(1, 65536 / std::max(channelCount, 1));
    std::unique_ptr<float[]> block(new (std::nothrow) float[static_cast<std::size_t>(blockFrames) * channelCount]);
    if (!block) {
        setReadFailed(error);
        return nullptr;
    }
    const std::uint64_t wanted = lengthKnown ? static_cast<std::uint64_t>(info.frames) : UINT64_MAX;
    while (output.frameCount() < wanted) {
        const sf_count_t ask
            = static_cast<sf_count_t>(std::min<std::uint64_t>(blockFrames, wanted - output.frameCount()));
        const sf_count_t got = sf_readf_float(file.get(), block.get(), ask);
        if (got < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) {
            setReaderError(error, sf_error(file.get()), path, QString::fromLocal8Bit(sf_strerror(file.get())));
            return nullptr;
        }
        if (got == 0)
            break;
        float *out = output.append(static_cast<std::uint64_t>(got));
        if (!out) {
            setReadFailed(error);
            return nullptr;
        }
        mixInterleaved(block.get(), static_cast<std::size_t>(got), channelCount, chosen, out);
        if (got < ask)
            break;
    }
    return std::make_shared<const TesselDecodedAudio>(output.finish(), sampleRate);
}

std::shared_ptr<const TesselDecodedAudio> TesselAudioDecode::decodeMonoFloat32(const QString &path, TesselError *error)
{
    return decodeMonoFloat32(path, std::nullopt, error);
}

std::shared_ptr<const TesselAudioFileHeader> TesselAudioDecode::readHeader(const QString &path, TesselError *error)
{
    if (!TesselAudioCheckReachable(path, error))
        return nullptr;
    SF_INFO info;
    TesselError refusal;
    bool systemError = false;
    SndfilePointer file = openWithSndfile(path, &info, &refusal, &systemError);
    if (!file) {
        if (systemError) {
            if (error)
                *error = refusal;
            return nullptr;
        }
        return readHeaderWithFFmpeg(path, refusal, error);
    }
    // For a compressed file too: libsndfile's length is the gapless one an MP3's encoder tag
    // gives, where FFmpeg's counts the encoder's delay and padding.
    if (!checkDeclaredFormat(path, info.channels, info.samplerate, error))
        return nullptr;
    const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    double frames = lengthKnown ? static_cast<double>(info.frames) : 0.0;
    std::optional<double> promised;
    if (const std::optional<DeclaredFormat> declared = declaredFormat(path); declared && declared->frames)
        promised = *declared->frames; // libsndfile counts a cut WAVE or AIFF file by what is there
    if (lengthKnown && info.frames > 0 && !lastFrameReads(file.get(), info)) {
        // A compressed file cut short still gives its whole length in its header (FLAC's
        // STREAMINFO, an MP3's Xing tag): the frames there are counted by decoding them.
        promised = frames;
        file.reset();
        frames = static_cast<double>(decodedFrameCount(path));
    }
    return std::make_shared<const TesselAudioFileHeader>(
        info.channels, bitDepthOfFormat(info.format), static_cast<double>(info.samplerate), frames, promised);
}
