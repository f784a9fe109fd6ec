#pragma once

// Pieces shared by the libsndfile reader and the FFmpeg fallback; not for use outside this library.

#include "TesselAudioDecode.h"

#include <QtCore/QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct SwrContext;

namespace TesselAudioDecodeInternal {

/// A converter from the decoder's samples to `outputFormat` (an AVSampleFormat) at the decoder's own
/// rate and channel layout (the default layout when the file names none), initialised. FFmpeg's
/// status: negative on failure, when `*converter` may still need freeing.
int makeSampleConverter(const AVCodecContext *codec, int outputFormat, SwrContext **converter);

/// 0-based indices of the chosen channels that exist, ascending; all of them for nullopt or an
/// empty list.
std::vector<int> chosenChannelIndices(const TesselChannelSelection &channels, int channelCount);

void setNoSuchChannel(TesselError *error, const TesselChannelSelection &channels, int channelCount);
void setReadFailed(TesselError *error);
/// A reader's refusal: the file's name and the reader's text.
void setReaderError(TesselError *error, long long code, const QString &path, const QString &readerText);
/// libsndfile's refusal of a file it could not open, in words that name the fault where its own
/// text would mislead (its MPEG reader calls data it cannot decode "not a regular file").
void setSndfileRefusal(TesselError *error, const QString &path);

/// Whether libsndfile decodes an encoding (SF_INFO::format) sample for sample as FFmpeg does:
/// linear PCM, float, µ-law and A-law, in whatever container (FLAC among them). Every other
/// encoding is compressed, and FFmpeg, the reference decoder for it, decodes it with its own
/// handling of encoder delay and padding.
bool sndfileDecodesExactly(int format);

/// Refuses (code 3, naming the file and the fault) a rate or a channel count no decoder plays.
/// For AIFF and AIFC the rate is the one the file declares, which libsndfile narrows to an
/// integer of its own (a rate that is not a number reads as 67108864 Hz).
bool checkDeclaredFormat(const QString &path, int channels, double sampleRate, TesselError *error);

/// The mono output, the only buffer that grows with the file. Every allocation failure is reported
/// by a false result, never by an exception.
class MonoOutput
{
public:
    /// Room for exactly `frames` samples up front (when the reader knows the length).
    bool reserveExactly(std::uint64_t frames);
    /// Room for `frames` more samples; answers their first address, null when memory is short.
    float *append(std::uint64_t frames);
    std::uint64_t frameCount() const { return m_frames; }
    TCByteBlock finish();

private:
    QByteArray m_bytes;
    std::uint64_t m_frames = 0;
};

/// out[i] = mean of the chosen channels of frame i: a float sum in ascending channel order from
/// 0, divided by the count as a float; one chosen channel is copied unchanged.
void mixInterleaved(
    const float *frames, std::size_t frameCount, int channelCount, const std::vector<int> &chosen, float *out);
void mixPlanar(const float *const *planes, std::size_t frameCount, const std::vector<int> &chosen, float *out);

/// FFmpeg's decoding, for compressed files and for files libsndfile refuses. `refusal` is
/// libsndfile's error, reported when FFmpeg finds no audio stream either; then `unopened`, when
/// given, is set (so a caller can still read the file with libsndfile).
std::shared_ptr<const TesselDecodedAudio> decodeWithFFmpeg(const QString &path, const TesselChannelSelection &channels,
    const TesselError &refusal, TesselError *error, bool *unopened = nullptr);
/// The header as FFmpeg reads it, refused unless its decoder opens (what the header accepts,
/// decoding then reads).
std::shared_ptr<const TesselAudioFileHeader> readHeaderWithFFmpeg(
    const QString &path, const TesselError &refusal, TesselError *error);

} // namespace TesselAudioDecodeInternal
