/*
 * Formats each sufficiently severe FFmpeg message into a per-thread buffer and logs completed,
 * non-blank lines as Qt warnings; an unfinished tail waits for that thread's next message.
 */
#include "TCFFmpegLogging.h"

#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>

#include <cstdio>
#include <mutex>

Q_LOGGING_CATEGORY(lcFFmpeg, "de.dravolt.tessel.ffmpeg")

namespace {

/// AV_LOG_WARNING: lower numbers are more severe.
constexpr int warningLevel = 24;

} // namespace

void TCFFmpegLogToCategory(void *, int level, const char *format, va_list arguments)
{
    if (level > warningLevel || format == nullptr)
        return;
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    // FFmpeg may hand one line over in pieces: each thread gathers its own until the line ends.
    thread_local QByteArray pending;
    // vsnprintf returns the untruncated length, so a 3000-byte message is clamped to the 1023
    // bytes that text really holds.
    pending.append(text, qsizetype(std::min<std::size_t>(std::size_t(length), sizeof text - 1)));
    // Forces a line end past 8192 bytes, so output without line breaks cannot grow the buffer
    // without limit.
    if (pending.size() > 8192)
        pending.append('\n');
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty())
            qCWarning(lcFFmpeg, "%s", line.constData());
    }
}

void TCInstallFFmpegLogging(void (*setCallback)(TCFFmpegLogCallback))
{
    static std::once_flag installed;
    // Later calls do nothing, even with a different setCallback.
    std::call_once(installed, [setCallback] { setCallback(&TCFFmpegLogToCategory); });
}
