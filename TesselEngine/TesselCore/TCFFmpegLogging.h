#pragma once

// The one process-wide sink for FFmpeg's own log output. The media libraries install it on first
// use; the core library holds it, so that it is one callback whichever library comes first, and
// it knows nothing of FFmpeg beyond the callback's C signature and the warning level's number.

#include <cstdarg>

/// The signature of FFmpeg's log callback (av_log_set_callback).
using TCFFmpegLogCallback = void (*)(void *context, int level, const char *format, va_list arguments);

/// Sends messages at warning level and above to "de.dravolt.tessel.ffmpeg" as warnings, line by
/// line, and drops the rest.
void TCFFmpegLogToCategory(void *context, int level, const char *format, va_list arguments);

/// Calls `setCallback` with TCFFmpegLogToCategory once per process, whoever asks first.
void TCInstallFFmpegLogging(void (*setCallback)(TCFFmpegLogCallback));
