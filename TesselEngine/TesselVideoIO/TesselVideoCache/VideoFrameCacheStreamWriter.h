#pragma once

#include "VideoFrameCacheHeader.h"

#include <TesselCore/TesselError.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <vector>

class VideoFrameJPEGEncoder;

/// Writes a frame cache file frame by frame, without holding the video in memory. Everything goes
/// to "<destination>.partial"; finish() renames that file over the destination, which therefore
/// holds either the older file or the complete new one, never a half-written cache. A cache file
/// is never rewritten in place: readers map it, and only a rename replaces it.
///
/// Call create, then append once per frame in frame order, then finish; or cancel at any point.
/// Driven by one thread at a time.
class VideoFrameCacheStreamWriter
{
public:
    /// Refuses, with `truncated` and before anything is created, a width, height or frame count
    /// outside 0 … 4,294,967,295 and a frame size that overflows. Then creates the destination's
    /// folder (file errors pass through), removes a stale partial file, and writes the header and,
    /// for JPEG, a zeroed index; a partial file that cannot be created is `truncated`.
    static std::unique_ptr<VideoFrameCacheStreamWriter> create(std::int64_t width, std::int64_t height,
        std::int64_t frameCount, double frameRate, VideoFrameCacheFormat format, const QString &destination,
        TesselError *error = nullptr);

    /// Only closes the descriptor: a writer released without finish or cancel leaves its partial file.
    ~VideoFrameCacheStreamWriter();
    VideoFrameCacheStreamWriter(const VideoFrameCacheStreamWriter &) = delete;
    VideoFrameCacheStreamWriter &operator=(const VideoFrameCacheStreamWriter &) = delete;

    /// Appends one frame of width × height × 3 RGB bytes. A frame of another size is `truncated`
    /// and a frame past the declared count `frameIndexOutOfRange`; both write nothing and leave
    /// the writer usable. A JPEG that cannot be made (or would reach 2^31 bytes) is
    /// `encodingFailed`; write errors pass through, and the caller then cancels.
    bool append(QByteArrayView frame, TesselError *error = nullptr);

    /// Writes the JPEG index, syncs and closes the partial file and renames it over the
    /// destination. Marks the writer finished first: a second call does nothing, and so does a
    /// cancel after a failed finish (its partial file stays).
    bool finish(TesselError *error = nullptr);

    /// Unless finished: closes the partial file and removes it. Never fails; the destination is
    /// left as it was.
    void cancel();

    const VideoFrameCacheHeader &header() const { return m_header; }
    const QString &destination() const { return m_destination; }
    /// "<destination>.partial".
    const QString &partialPath() const { return m_partial; }
    std::size_t expectedFrameSize() const { return m_expectedFrameSize; }
    /// Frames appended so far.
    std::int64_t appendedCount() const { return m_appended; }
    /// Whether finish or cancel has run.
    bool isFinished() const { return m_finished; }

private:
    VideoFrameCacheStreamWriter() = default;

    struct JPEGEntry
    {
        std::int64_t offset;
        std::int32_t size;
    };

    /// Writes at the end of the partial file; 0 or the errno value.
    int writeAll(const char *data, std::size_t size);
    void closeDescriptor();

    VideoFrameCacheHeader m_header;
    QString m_destination;
    QString m_partial;
    int m_descriptor = -1;
    std::size_t m_expectedFrameSize = 0;
    std::vector<JPEGEntry> m_jpegEntries;
    std::int64_t m_nextJPEGOffset = 0;
    std::int64_t m_appended = 0;
    bool m_finished = false;
    std::unique_ptr<VideoFrameJPEGEncoder> m_encoder;
};
