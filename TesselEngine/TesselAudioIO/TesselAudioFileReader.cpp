/*
 * Opens an audio file for random access and hands out its frames as one float vector per channel.
 * open() tries libsndfile first and turns to the FFmpeg source when libsndfile refuses the file or
 * gives no seekable stream of known length. read() clamps the request to the file, fetches
 * interleaved blocks from the chosen source and sorts them into planes. Both sources answer with
 * the frames they delivered, or a negative number on error.
 */
#include "TesselAudioFileReader.h"

#include "TesselAudioDecodeInternal.h"
#include "TesselAudioFileReaderSource.h"

#include <QtCore/QFile>

#include <sndfile.h>

#include <algorithm>
#include <new>

using namespace TesselAudioDecodeInternal;

namespace {

class SndfileSource : public TesselAudioFileReader::Source
{
public:
    // Takes over the open handle, which the destructor closes.
    SndfileSource(SNDFILE *file, const SF_INFO &info, QString path)
        : m_file(file)
        , m_info(info)
        , m_path(std::move(path))
    { }
    ~SndfileSource() override { sf_close(m_file); }

    std::int64_t frames() const override { return m_info.frames; }
    double sampleRate() const override { return m_info.samplerate; }
    int channels() const override { return m_info.channels; }

    std::int64_t read(std::int64_t start, std::int64_t count, float *out, TesselError *error) override
    {
        // Seeks on every call, so a read does not depend on where the one before it stopped.
        if (sf_seek(m_file, start, SEEK_SET) != start) {
            setReaderError(error, sf_error(m_file), m_path, QString::fromLocal8Bit(sf_strerror(m_file)));
            return -1;
        }
        const sf_count_t got = sf_readf_float(m_file, out, count);
        if (got < 0 || sf_error(m_file) != SF_ERR_NO_ERROR) {
            setReaderError(error, sf_error(m_file), m_path, QString::fromLocal8Bit(sf_strerror(m_file)));
            return -1;
        }
        return got;
    }

private:
    SNDFILE *m_file;
    SF_INFO m_info;
    QString m_path;
};

} // namespace

// The format values come from m_source, not from the moved-from parameter; this relies on m_source
// being declared before them in the class.
TesselAudioFileReader::TesselAudioFileReader(QString path, std::unique_ptr<Source> source)
    : m_path(std::move(path))
    , m_source(std::move(source))
    , m_frames(m_source->frames())
    , m_sampleRate(m_source->sampleRate())
    , m_channels(m_source->channels())
{ }

// Defined here, where Source is a complete type, as the unique_ptr needs in order to delete it.
TesselAudioFileReader::~TesselAudioFileReader() = default;

std::unique_ptr<TesselAudioFileReader> TesselAudioFileReader::open(const QString &path, TesselError *error)
{
    if (!TesselAudioCheckReachable(path, error))
        return nullptr;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file != nullptr && !checkDeclaredFormat(path, info.channels, info.samplerate, error)) {
        sf_close(file);
        return nullptr;
    }
    // SF_COUNT_MAX stands for an unknown length. From here the source owns the handle; the other
    // ways out close it themselves.
    if (file != nullptr && info.seekable && info.frames >= 0 && info.frames != SF_COUNT_MAX) {
        return std::unique_ptr<TesselAudioFileReader>(
            new TesselAudioFileReader(path, std::make_unique<SndfileSource>(file, info, path)));
    }
    TesselError refusal;
    if (file != nullptr) {
        sf_close(file);
        setReaderError(&refusal, SF_ERR_UNRECOGNISED_FORMAT, path, QStringLiteral("not seekable"));
    } else {
        setSndfileRefusal(&refusal, path);
        // A system error ends the attempt with libsndfile's refusal; FFmpeg is not tried.
        if (sf_error(nullptr) == SF_ERR_SYSTEM) {
            if (error)
                *error = refusal;
            return nullptr;
        }
    }
    std::unique_ptr<Source> source = makeFFmpegFileSource(path, refusal, error);
    if (!source)
        return nullptr;
    return std::unique_ptr<TesselAudioFileReader>(new TesselAudioFileReader(path, std::move(source)));
}

bool TesselAudioFileReader::read(
    std::int64_t start, std::int64_t count, std::vector<std::vector<float>> &planes, TesselError *error)
{
    planes.resize(static_cast<std::size_t>(m_channels));
    // In a file of 1000 frames, start 900 and count 200 give first 900 and wanted 100; start 1500
    // gives first 1000 and wanted 0.
    const std::int64_t first = std::clamp<std::int64_t>(start, 0, m_frames);
    const std::int64_t wanted = std::clamp<std::int64_t>(count, 0, m_frames - first);
    std::vector<float> &interleaved = m_interleaved;
    try {
        for (std::vector<float> &plane : planes)
            plane.resize(static_cast<std::size_t>(wanted));
        // The scratch buffer holds one block at most, however long the request: 40000 frames
        // arrive as 16384, 16384 and 7232.
        interleaved.resize(static_cast<std::size_t>(std::min<std::int64_t>(wanted, 16384)) * m_channels);
    } catch (const std::bad_alloc &) {
        setReadFailed(error);
        return false;
    }
    std::int64_t done = 0;
    while (done < wanted) {
        const std::int64_t ask = std::min<std::int64_t>(16384, wanted - done);
        const std::int64_t got = m_source->read(first + done, ask, interleaved.data(), error);
        if (got < 0)
            return false;
        const std::size_t stride = static_cast<std::size_t>(m_channels);
        for (int c = 0; c < m_channels; ++c) {
            float *plane = planes[static_cast<std::size_t>(c)].data() + done;
            for (std::int64_t i = 0; i < got; ++i)
                plane[i] = interleaved[static_cast<std::size_t>(i) * stride + static_cast<std::size_t>(c)];
        }
        done += got;
        if (got < ask)
            break;
    }
    // Cuts off the unfilled tail when the source ended before its stated length.
    for (std::vector<float> &plane : planes)
        plane.resize(static_cast<std::size_t>(done));
    return true;
}
