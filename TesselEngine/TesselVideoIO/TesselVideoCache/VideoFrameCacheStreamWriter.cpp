/*
 * Streams frames into a partial file and moves it over the destination once it is complete. For
 * JPEG, creation reserves a zeroed index between the header and the images; each append notes its
 * image's offset and size in memory, and finishing writes those entries into the reserved space.
 * The data is synced before the rename and the folder after it. The descriptor and the finished
 * flag together decide which calls still act.
 */
#include "VideoFrameCacheStreamWriter.h"

#include "VideoFrameCacheBytes.h"
#include "VideoFrameCacheError.h"
#include "VideoFrameCacheFileError.h"
#include "VideoFrameJPEG.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Width, height and frame count are stored as 32-bit unsigned header fields.
constexpr std::int64_t maximumField = std::numeric_limits<std::uint32_t>::max();

// Creates `folder` and every missing folder above it; errno on failure.
int makeFolders(const QByteArray &folder)
{
    // An empty folder stands for a bare file name, which lies in the current directory.
    if (folder.isEmpty())
        return 0;
    struct stat status;
    if (::stat(folder.constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    const qsizetype slash = folder.lastIndexOf('/');
    // The recursion makes parents first and stops at the root or at the first part of a relative
    // path.
    if (slash > 0) {
        if (const int code = makeFolders(folder.left(slash)))
            return code;
    }
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

// "/a/b" gives "/a", "/b" gives "/" and "b" gives an empty result, which the other helpers take as
// the current directory.
QByteArray parentFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// Syncing the folder makes the rename itself durable. It is best effort: the finished cache is
// already in place, so a failure here is not reported.
void syncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::unique_ptr<VideoFrameCacheStreamWriter> VideoFrameCacheStreamWriter::create(std::int64_t width,
    std::int64_t height, std::int64_t frameCount, double frameRate, VideoFrameCacheFormat format,
    const QString &destination, TesselError *error)
{
    std::size_t frameSize = 0;
    // Negative values are refused before the casts to size_t, where they would become huge. The
    // last condition keeps a frame's size within what a Qt byte container can express.
    if (width < 0 || width > maximumField || height < 0 || height > maximumField || frameCount < 0
        || frameCount > maximumField || __builtin_mul_overflow(std::size_t(width), std::size_t(height), &frameSize)
        || __builtin_mul_overflow(frameSize, std::size_t(3), &frameSize)
        || frameSize > std::size_t(std::numeric_limits<qsizetype>::max())) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("The video frame cache \u201c%1\u201d cannot hold %2 frames of %3 "
                           "\u00d7 %4 pixels.")
                .arg(destination)
                .arg(frameCount)
                .arg(width)
                .arg(height));
        return nullptr;
    }

    std::unique_ptr<VideoFrameCacheStreamWriter> writer(new VideoFrameCacheStreamWriter);
    writer->m_header = VideoFrameCacheHeader(
        std::uint32_t(width), std::uint32_t(height), std::uint32_t(frameCount), frameRate, 3, format);
    writer->m_destination = destination;
    writer->m_partial = destination + QStringLiteral(".partial");
    writer->m_expectedFrameSize = frameSize;
    // The index is sized for the declared frame count, not for the frames that arrive, because the
    // first image's offset must be fixed before any frame is appended.
    const std::int64_t indexBytes = format == VideoFrameCacheFormat::jpeg
        ? std::int64_t(VideoFrameCacheHeader::jpegOffsetEntrySize) * frameCount
        : 0;
    writer->m_nextJPEGOffset = std::int64_t(VideoFrameCacheHeader::byteSize) + indexBytes;

    const QByteArray destinationName = QFile::encodeName(destination);
    const QByteArray folder = parentFolder(destinationName);
    if (const int code = makeFolders(folder)) {
        VideoFrameCacheFileError::set(
            error, code, QStringLiteral("Couldn't create the folder"), QFile::decodeName(folder));
        return nullptr;
    }

    const QByteArray partialName = QFile::encodeName(writer->m_partial);
    ::unlink(partialName.constData()); // a stale partial file of an earlier run; usually there is none
    // O_EXCL makes the open fail if the name has reappeared since the unlink, so two writers never
    // share one newly created file.
    writer->m_descriptor = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (writer->m_descriptor < 0) {
        // errno is saved first, since building the message may change it.
        const int code = errno;
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("Couldn't create the video frame cache \u201c%1\u201d: %2.")
                .arg(writer->m_partial, VideoFrameCacheFileError::errnoText(code)));
        return nullptr;
    }
    // The zeroed index is made by extending the file, so a large frame count costs no memory.
    const QByteArray start = writer->m_header.encoded();
    int code = writer->writeAll(start.constData(), std::size_t(start.size()));
    if (!code && indexBytes > 0 && ::ftruncate(writer->m_descriptor, off_t(start.size() + indexBytes)) != 0)
        code = errno;
    if (code) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("Couldn't create the video frame cache \u201c%1\u201d: %2.")
                .arg(writer->m_partial, VideoFrameCacheFileError::errnoText(code)));
        return nullptr; // the descriptor closes with the writer; the partial file may remain
    }
    // ftruncate lengthens the file but leaves the write position behind the header. Without this
    // seek the first image would land in the index, and the recorded offsets would be wrong.
    if (::lseek(writer->m_descriptor, 0, SEEK_END) < 0) {
        VideoFrameCacheFileError::set(error, errno, QStringLiteral("Couldn't write"), writer->m_partial);
        return nullptr;
    }
    if (format == VideoFrameCacheFormat::jpeg) {
        writer->m_encoder = std::make_unique<VideoFrameJPEGEncoder>();
        // The reservation stops at 65,536 entries, so a large declared count takes no memory up
        // front; the vector grows beyond that if needed.
        writer->m_jpegEntries.reserve(std::size_t(std::min<std::int64_t>(frameCount, 1 << 16)));
    }
    return writer;
}

VideoFrameCacheStreamWriter::~VideoFrameCacheStreamWriter()
{
    closeDescriptor();
}

void VideoFrameCacheStreamWriter::closeDescriptor()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        // The -1 keeps a later call from closing a descriptor number that may by then belong to
        // another file, and makes append answer EBADF.
        m_descriptor = -1;
    }
}

int VideoFrameCacheStreamWriter::writeAll(const char *data, std::size_t size)
{
    while (size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped. A
        // signal that interrupts it before anything is written just causes a retry.
        const ssize_t written = ::write(m_descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= std::size_t(written);
    }
    return 0;
}

bool VideoFrameCacheStreamWriter::append(QByteArrayView frame, TesselError *error)
{
    if (m_finished || m_descriptor < 0) {
        VideoFrameCacheFileError::set(error, EBADF, QStringLiteral("Couldn't write"), m_partial);
        return false;
    }
    if (std::size_t(frame.size()) != m_expectedFrameSize) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::truncated,
            QStringLiteral("A frame for the video frame cache \u201c%1\u201d has %2 bytes "
                           "instead of %3 (%4 \u00d7 %5 RGB pixels).")
                .arg(m_destination)
                .arg(frame.size())
                .arg(m_expectedFrameSize)
                .arg(m_header.width)
                .arg(m_header.height));
        return false;
    }
    if (m_appended >= std::int64_t(m_header.frameCount)) {
        VideoFrameCacheError::set(error, VideoFrameCacheError::frameIndexOutOfRange,
            QStringLiteral("The video frame cache \u201c%1\u201d was declared for %2 frames; "
                           "frame %3 does not fit.")
                .arg(m_destination)
                .arg(m_header.frameCount)
                .arg(m_appended + 1));
        return false;
    }

    if (m_header.format == VideoFrameCacheFormat::raw) {
        if (const int code = writeAll(frame.data(), std::size_t(frame.size()))) {
            VideoFrameCacheFileError::set(error, code, QStringLiteral("Couldn't write"), m_partial);
            return false;
        }
    } else {
        // The view points into the encoder's own buffer, which the next encode overwrites, so the
        // image is written out within this call.
        const QByteArrayView jpeg = m_encoder->encode(frame, int(m_header.width), int(m_header.height));
        // The index stores the size as a signed 32-bit number.
        if (jpeg.isEmpty() || jpeg.size() > std::numeric_limits<std::int32_t>::max()) {
            VideoFrameCacheError::set(error, VideoFrameCacheError::encodingFailed,
                QStringLiteral("Frame %1 of the video frame cache \u201c%2\u201d couldn't be "
                               "encoded as JPEG.")
                    .arg(m_appended + 1)
                    .arg(m_destination));
            return false;
        }
        // If the index ends at byte 1,264 and two images take 500 and 700 bytes, the entries are
        // (1264, 500) and (1764, 700), and the next offset is 2,464. The entry is added before the
        // write, so after a write error entries and file no longer agree and appending must not
        // continue.
        m_jpegEntries.push_back({m_nextJPEGOffset, std::int32_t(jpeg.size())});
        m_nextJPEGOffset += jpeg.size();
        if (const int code = writeAll(jpeg.data(), std::size_t(jpeg.size()))) {
            VideoFrameCacheFileError::set(error, code, QStringLiteral("Couldn't write"), m_partial);
            return false;
        }
    }
    // Only a frame written in full is counted.
    ++m_appended;
    return true;
}

bool VideoFrameCacheStreamWriter::finish(TesselError *error)
{
    if (m_finished)
        return true;
    m_finished = true;

    // Only appended frames have entries here. Declared frames that never came keep their zeroed
    // entries, for which the reader returns a null block.
    if (m_header.format == VideoFrameCacheFormat::jpeg && !m_jpegEntries.empty()) {
        QByteArray index(qsizetype(m_jpegEntries.size() * VideoFrameCacheHeader::jpegOffsetEntrySize), '\0');
        char *at = index.data();
        for (const JPEGEntry &entry : m_jpegEntries) {
            VideoFrameCacheBytes::store<std::int64_t>(at, entry.offset);
            VideoFrameCacheBytes::store<std::int32_t>(at + 8, entry.size);
            at += VideoFrameCacheHeader::jpegOffsetEntrySize;
        }
        const char *data = index.constData();
        std::size_t left = std::size_t(index.size());
        // The index starts right behind the header. pwrite takes an explicit position, so the
        // file's own write position at the end plays no part.
        off_t position = off_t(VideoFrameCacheHeader::byteSize);
        while (left > 0) {
            const ssize_t written = ::pwrite(m_descriptor, data, left, position);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                VideoFrameCacheFileError::set(error, errno, QStringLiteral("Couldn't write"), m_partial);
                return false;
            }
            data += written;
            left -= std::size_t(written);
            position += written;
        }
    }

    // The data must reach the disk before the rename; otherwise a crash could leave the
    // destination name on a file with missing contents.
    if (::fsync(m_descriptor) != 0) {
        VideoFrameCacheFileError::set(error, errno, QStringLiteral("Couldn't save"), m_partial);
        return false;
    }
    const int descriptor = m_descriptor;
    // The member is cleared before closing, so the destructor does not close the number again even
    // when close reports an error.
    m_descriptor = -1;
    if (::close(descriptor) != 0) {
        VideoFrameCacheFileError::set(error, errno, QStringLiteral("Couldn't save"), m_partial);
        return false;
    }
    // rename(2) replaces an older cache atomically: a failed move leaves it whole, where removing it
    // first would lose it.
    const QByteArray destinationName = QFile::encodeName(m_destination);
    // Both names lie in the same folder, which keeps the rename within one file system, as rename
    // requires.
    if (::rename(QFile::encodeName(m_partial).constData(), destinationName.constData()) != 0) {
        VideoFrameCacheFileError::set(
            error, errno, QStringLiteral("Couldn't move the finished cache into place at"), m_destination);
        return false;
    }
    syncFolder(parentFolder(destinationName));
    return true;
}

void VideoFrameCacheStreamWriter::cancel()
{
    if (m_finished)
        return;
    // Setting the flag makes later appends fail and a repeated cancel return at once.
    m_finished = true;
    closeDescriptor();
    ::unlink(QFile::encodeName(m_partial).constData());
}
