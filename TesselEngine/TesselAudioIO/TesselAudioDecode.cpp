#include "TesselAudioDecode.h"
#include "TesselAudioDecodeInternal.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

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
    const int code = sf_error(nullptr);
    *systemError = code == SF_ERR_SYSTEM;
    setReaderError(refusal, code, path, QString::fromLocal8Bit(sf_strerror(nullptr)));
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
    const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
    return std::make_shared<const TesselAudioFileHeader>(info.channels, bitDepthOfFormat(info.format),
        static_cast<double>(info.samplerate), lengthKnown ? static_cast<double>(info.frames) : 0.0);
}
