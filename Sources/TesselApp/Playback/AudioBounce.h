#pragma once

#include <TesselCore/TCDictionary.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class AudioBounceBitDepth { sixteen = 16, twentyFour = 24, thirtyTwoFloat = 32 };
enum class AudioBounceFormat { wav, aiff };

/// The file extension and identity of a bounce format: "wav" or "aiff".
QString audioBounceFormatRawValue(AudioBounceFormat format);

/// What the Bounce to Disk sheet edits.
struct AudioBounceOptions
{
    double sampleRate = 48000;
    AudioBounceBitDepth bitDepth = AudioBounceBitDepth::twentyFour;
    AudioBounceFormat format = AudioBounceFormat::wav;
    bool normalizeEnabled = false;
    double normalizeToDB = -0.1;
};

/// What one bounce renders: a value, copied into the background task.
struct AudioBouncePlan
{
    struct Item
    {
        QString path;
        double time = 0;
        double duration = 0;
        TCDictionary values;
    };
    std::vector<Item> items;
    double totalDuration = 0;
    int width = 1;
    std::optional<double> fadeMilliseconds;
    AudioBounceOptions options;
};

/// The two ways a bounce fails; `message` is what the user reads.
class AudioBounceError : public std::exception
{
public:
    enum class Kind { nothingToRender, fileWriteFailed };
    static AudioBounceError nothingToRender() { return AudioBounceError(Kind::nothingToRender, {}); }
    static AudioBounceError fileWriteFailed(QString reason) { return AudioBounceError(Kind::fileWriteFailed, reason); }

    Kind kind() const { return m_kind; }
    const QString &reason() const { return m_reason; }
    QString message() const;
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    AudioBounceError(Kind kind, QString reason);
    Kind m_kind;
    QString m_reason;
    std::string m_utf8;
};

/// What a finished bounce read: the events skipped because their files could not be opened or read.
struct AudioBounceReport
{
    qsizetype itemCount = 0;
    qsizetype unreadableCount = 0;
    /// File names of the unreadable files, without repeats, in the order met.
    QStringList unreadableFiles;
    /// "Bounced to X." or, with unreadable files, "Bounced to X — N of M audio-file events skipped
    /// (can't read: a.wav, b.wav)."
    QString notice(const QString &fileName) const;
};

/// A mix held whole: `width` planar float channels of `frames` samples, silence at first. Above
/// 256 MiB it lives in a memory-mapped scratch file in the cache folder, removed with the mix. The
/// bounce itself holds only a window of one.
class AudioBounceMix
{
public:
    static constexpr std::uint64_t inMemoryLimitBytes = std::uint64_t(256) << 20;

    /// Throws AudioBounceError::fileWriteFailed when the storage cannot be made. `scratchFolder`
    /// empty: ~/.cache/Tessel.
    AudioBounceMix(int width, std::int64_t frames, const QString &scratchFolder = {});
    ~AudioBounceMix();
    AudioBounceMix(const AudioBounceMix &) = delete;
    AudioBounceMix &operator=(const AudioBounceMix &) = delete;

    int width() const { return m_width; }
    std::int64_t frames() const { return m_frames; }
    float *channel(int index) { return m_data + std::size_t(index) * std::size_t(m_frames); }
    const float *channel(int index) const { return m_data + std::size_t(index) * std::size_t(m_frames); }
    bool isMapped() const { return m_mapped != nullptr; }
    /// The scratch file's path while it exists; empty in memory.
    const QString &scratchPath() const { return m_scratchPath; }

private:
    int m_width = 1;
    std::int64_t m_frames = 0;
    std::vector<float> m_memory;
    void *m_mapped = nullptr;
    std::size_t m_mappedBytes = 0;
    QString m_scratchPath;
    float *m_data = nullptr;
};

/// The mixing, normalising and writing steps of a bounce.
namespace AudioBounce {

/// Adds the source channels (paired by index) into the mix from `start` on, without limiting;
/// what lies beyond the mix's end is dropped, a negative start adds nothing.
void mix(const std::vector<std::vector<float>> &source, AudioBounceMix &mix, std::int64_t start);
/// Scales the mix so its peak sits at `dB` dBFS; a silent mix, or a gain of exactly 1, leaves it.
void normalize(AudioBounceMix &mix, double dB);
/// The largest absolute sample over all channels.
float peak(const AudioBounceMix &mix);
/// Writes the mix as WAV (WAVE_FORMAT_EXTENSIBLE above 2 channels, channel mask 0; floats as
/// WAVE_FORMAT_IEEE_FLOAT with a fact chunk at every width) or, for an
/// "aif"/"aiff"/"aifc" path, AIFF, in blocks, through "<path>.partial": big-endian, except 16-bit
/// samples under a name other than ".aiff", which are little-endian (AIFC 'sowt'). Integer samples
/// beyond full scale are clipped. Throws AudioBounceError::fileWriteFailed.
void write(const AudioBounceMix &mix, double sampleRate, AudioBounceBitDepth bitDepth, const QString &path);

/// Renders the plan into `path`, as many frames as the total duration covers, streaming in windows;
/// touches no document. Progress 0.9 × k / n after each item, then 0.95 and 1. Throws AudioBounceError.
AudioBounceReport render(const AudioBouncePlan &plan, const QString &path,
    const std::function<void(double)> &progress = {}, const QString &scratchFolder = {});

} // namespace AudioBounce
