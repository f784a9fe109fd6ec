#pragma once

#include "TesselCore/TCByteBlock.h"
#include "TesselCore/TCValue.h"
#include "TesselCore/TesselError.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class FFT;

/// What an FFT file carries: an FFT object's values and planes, as a plain value. Planes are
/// float32 frame-major (frame f, bin b at element f × binCount + b), machine byte order.
struct TesselFFTFileContents
{
    /// The object's dictionary form; the writer leaves out "subObjects" and "id".
    TCDictionary object;
    double sampleRate = 0;
    std::uint64_t binCount = 0;
    TCByteBlock magnitudes;
    /// Written only when exactly as long as the magnitudes.
    TCByteBlock phases;
    std::vector<TCByteBlock> channelMagnitudes;
    std::vector<TCByteBlock> channelPhases;

    /// Magnitude bytes / 4 / binCount; 0 when binCount is 0.
    std::uint64_t frameCount() const { return binCount == 0 ? 0 : magnitudes.size() / 4 / binCount; }

    /// The number of per-channel plane pairs when they are consistent (more than one magnitude
    /// plane, as many phase planes, every one exactly as long as `magnitudes`), else 1.
    static std::uint64_t consistentChannelCount(const TCByteBlock &magnitudes,
        const std::vector<TCByteBlock> &channelMagnitudes, const std::vector<TCByteBlock> &channelPhases);
};

/// What a file's header says, read without its planes (for listings and relinking).
struct TesselFFTFileInfo
{
    /// The object's "name" when it is non-empty text, else the file name without its extension.
    QString name;
    double sampleRate = 0;
    std::int64_t fftSize = 0;
    std::int64_t hopSize = 0;
    std::optional<QString> windowType;
    std::optional<QString> audioFileName;
    std::int64_t frameCount = 0;
    std::int64_t binCount = 0;
    bool hasPhase = false;
    /// The header's "channelCount" when it is 2 or more and phases are written, else 1.
    std::int64_t channelCount = 1;
    bool isEdited = false;
    /// The header's "object" when it is a dictionary, else empty.
    TCDictionary objectDictionary;

    /// frameCount × hopSize / sampleRate; 0 when the rate is not above 0.
    double duration() const;
};

/// The "tesselfft" file: "TFFTFIL", version byte 1, the header length L (unsigned 32-bit
/// little-endian), a binary property-list header of L bytes, then the planes. Every failure
/// answers false or nullopt with an error of domain "de.dravolt.tessel.core" (codes 100 to 103)
/// whose message names the file and the fault.
class TesselFFTFileFormat
{
public:
    enum ErrorCode : long long {
        FileError = 100, ///< opening, reading, describing or writing failed
        NotAnFFTFile = 101, ///< short, or wrong magic or version
        Damaged = 102, ///< bad header length or header, incomplete file
        NoSpectrum = 103, ///< nothing to write, or a header without frames or bins
    };

    static QString pathExtension() { return QStringLiteral("tesselfft"); }
    /// "de.dravolt.tessel.core".
    static QString errorDomain();
    /// Headers longer than this are refused by readers, and so by the writer.
    static constexpr std::uint32_t maximumHeaderLength = 4194304;

    /// Writes the planes after a small prefix straight into a temporary file beside `path`, syncs
    /// it and renames it into place; a failure leaves `path` as it was and no temporary behind.
    static bool writeContents(const TesselFFTFileContents &contents, const QString &path, TesselError *error = nullptr);

    /// The header dictionary; `payloadStart` (may be null) receives 12 + L, where the planes begin.
    static std::optional<TCDictionary> metadata(
        const QString &path, std::uint64_t *payloadStart = nullptr, TesselError *error = nullptr);
    static std::optional<TesselFFTFileInfo> info(const QString &path, TesselError *error = nullptr);
    /// The whole file, mapped where the file system allows; the planes are slices of it.
    static std::optional<TesselFFTFileContents> readContents(const QString &path, TesselError *error = nullptr);

    /// What `writeFFT` writes of an FFT object, detached from it: the planes are shared immutable
    /// blocks, so the copy costs no plane bytes and stays whole while the object changes.
    static TesselFFTFileContents contentsOf(const FFT &fft);
    /// Writes an FFT object: its dictionary form (without "subObjects" and "id") and its planes.
    static bool writeFFT(const FFT &fft, const QString &path, TesselError *error = nullptr);
    /// A new FFT from a file: the stored values set with setValueForKey (but "type", "id",
    /// "subObjects" and keys ending in "Offset", so it keeps its own id and kind), the planes,
    /// rate and bin count, marked edited since its planes cannot be recomputed from audio.
    static std::shared_ptr<FFT> readFFT(const QString &path, TesselError *error = nullptr);
};
