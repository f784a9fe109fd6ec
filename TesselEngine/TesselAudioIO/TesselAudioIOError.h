#pragma once

#include <TesselCore/TesselError.h>

#include <QtCore/QString>

/// "TesselAudioIOErrorDomain": the errors of decoding an audio file and of reading its header.
extern const char TesselAudioIOErrorDomain[];

enum TesselAudioIOErrorCode : long long {
    /// "could not read audio frames": the output does not fit in memory, or reading failed without
    /// an error of the reader's own.
    TesselAudioIOErrorReadFailed = 1,
    /// "no such channel (asked for …, the file has …)", and the unreachable file:
    /// "file not reachable (is the volume it's on connected?) — <reason>".
    TesselAudioIOErrorNoSuchChannel = 2,
    TesselAudioIOErrorNotReachable = 2,
    /// "<file>: the header gives …": a sample rate or channel count no decoder plays (a rate that
    /// is not finite, below 1 Hz or beyond 2^31 - 1 Hz, no channels, more than 1024), an empty file,
    /// or data no reader recognises.
    TesselAudioIOErrorBadHeader = 3,
};

/// "TesselAudioReaderErrorDomain": what libsndfile or FFmpeg said when it refused a file. The code
/// is the reader's own (a libsndfile error number, or an FFmpeg AVERROR value); the message names
/// the file and carries the reader's text.
extern const char TesselAudioReaderErrorDomain[];

/// Whether the file at `path` can be reached (a stat() succeeds); on failure fills `error` with the
/// code-2 reachability error whose reason is strerror's text.
bool TesselAudioCheckReachable(const QString &path, TesselError *error);
