#pragma once

#include "TesselAudioFileHeader.h"
#include "TesselAudioIOError.h"
#include "TesselDecodedAudio.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// Channels chosen by a composer, counted from 1, sorted ascending without duplicates.
/// std::nullopt means all channels; an empty list means the typed text was malformed.
using TesselChannelSelection = std::optional<std::vector<std::uint32_t>>;

/// Reading audio files (WAV, AIFF, AIFC and whatever else libsndfile or, failing it, FFmpeg reads)
/// into one mono float stream, reading their headers, and the channel-selection text. Stateless;
/// every operation may run on any thread. Failures answer null and fill the optional error.
class TesselAudioDecode
{
public:
    /// The plain mean of the chosen channels (all when `channels` is nullopt or empty) at the
    /// file's own rate. Errors: code 2 when the file cannot be reached or none of the chosen
    /// channels exists (the others are dropped silently), code 1 when the output does not fit in
    /// memory or a read fails without a reason, and the reader's own error (domain
    /// TesselAudioReaderErrorDomain) when it refuses the file. A file of zero frames answers an
    /// empty buffer. Callers turn an empty (malformed) selection into their own error first.
    static std::shared_ptr<const TesselDecodedAudio> decodeMonoFloat32(
        const QString &path, const TesselChannelSelection &channels, TesselError *error = nullptr);
    static std::shared_ptr<const TesselDecodedAudio> decodeMonoFloat32(
        const QString &path, TesselError *error = nullptr);

    /// Channel count, bit depth, rate and duration without decoding; the same reachability and
    /// reader errors as decoding.
    static std::shared_ptr<const TesselAudioFileHeader> readHeader(const QString &path, TesselError *error = nullptr);

    /// Parses "all", "", "1, 3-4", "3-4, 1": nullopt for all channels (empty text, white space,
    /// "all" in any case), the channels for a well-formed text, an empty list when any part is
    /// malformed. A part is a number above 0, or a range a-b with a <= b <= 1024; white space
    /// inside a part is skipped ("1 - 3" is a range, "1 2" is malformed); empty parts are skipped.
    /// A single number has no upper bound (it saturates at UINT32_MAX).
    static TesselChannelSelection channelsFromSelectionString(QStringView text);
    /// The numbers in the list's own order joined by "," without blanks; "" for nullopt or empty.
    static QString selectionStringFromChannels(const TesselChannelSelection &channels);
};
