#pragma once

#include <TesselCore/TCByteBlock.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

/// The cache folder beside a document file: one file per object and kind holding what the
/// document file leaves out (envelope samples, spectrum planes, pitch curves), the three binary
/// formats of those files, and the scans for files nobody owns. Stateless; any thread.
class TCStagedFile;

namespace TesselObjectDataCache {

/// The document's file name without its extension, then ".tesselcache", in the document's
/// folder; none without a document path. Path arithmetic only.
std::optional<QString> directoryURL(const std::optional<QString> &documentPath);

/// "TENV16", 0x00, 0x01.
extern const QByteArray envelopeCacheMagic;
/// "TFFTP", 0x00, 0x00, 0x01.
extern const QByteArray fftPhaseCacheMagic;
/// "TFFTS", 0x00, 0x00, 0x01.
extern const QByteArray fftChannelsCacheMagic;
/// {"tenv", "tfft", "tpitch", "tesselpreview"}.
const QSet<QString> &knownCacheExtensions();

/// Ids come from the document file: one that could name a path outside the folder (empty, ".",
/// "..", or holding "/" or NUL) gets no cache file at all.
bool isUsableObjectID(const QString &objectID);
/// The folder, the id, a dot and the extension; none for an id that is not usable.
std::optional<QString> cacheFilePath(const QString &folder, const QString &objectID, const QString &extension);

/// The current envelope form: magic, float32 peak of the finite samples, one uint16 per sample.
QByteArray packEnvelope(const TCByteBlock &samples);
/// Either form back to float32 samples; below 12 bytes or without the magic the bytes are the
/// samples themselves. Never fails.
TCByteBlock unpackEnvelope(const TCByteBlock &bytes);
/// The bytes an envelope is stored as: the 16-bit form, or the headerless float32 form when a
/// finite sample is negative, since the 16-bit form keeps magnitudes only.
QByteArray envelopeFileBytes(const TCByteBlock &samples);

struct FFTCacheData
{
    double sampleRate = 0;
    TCByteBlock magnitudeData;
    TCByteBlock phaseData; ///< null when the file has none
    std::optional<std::vector<TCByteBlock>> channelMagnitudes;
    std::optional<std::vector<TCByteBlock>> channelPhases;
};

/// Writes the object's "tfft" file in the richest form the planes allow, streamed into a
/// temporary "<id>.tfft.<random>.partial" that is synced and renamed over the final name, so a
/// failure keeps the old file. False (with `errorText` saying why) when nothing was written. With
/// `staged` the synced file waits there for its rename, which the caller commits.
bool writeFFT(double sampleRate, const TCByteBlock &magnitudeData, const TCByteBlock &phaseData,
    const std::optional<std::vector<TCByteBlock>> &channelMagnitudes,
    const std::optional<std::vector<TCByteBlock>> &channelPhases, const QString &objectID, const QString &folder,
    QString *errorText = nullptr, TCStagedFile *staged = nullptr);
/// Form C, then B, then A; the planes are slices of `bytes`. None when refused.
std::optional<FFTCacheData> unpackFFTCacheData(const TCByteBlock &bytes);

/// Why unpacked envelope samples cannot be an envelope's (a size that is no whole number of
/// float32 samples, a sample that is not finite); none when they fit.
std::optional<QString> envelopeMisfit(const TCByteBlock &samples);
/// Why an unpacked spectrum cannot be the one of an FFT of `binCount` bins per frame (0: not
/// known): a sample rate no audio file can have (below 1 Hz, above 10 MHz, not finite), a plane that
/// is no whole number of frames or is not as long as the magnitudes, a value that is not finite.
/// None when it fits.
std::optional<QString> spectrumMisfit(const FFTCacheData &data, std::uint64_t binCount);

QByteArray packDoubles(const std::vector<double> &values);
/// Whole float64 values; trailing bytes are ignored. Never fails.
std::vector<double> unpackDoubles(const TCByteBlock &bytes);

/// Writes an envelope or doubles file: the bytes go to ".dat.nosync<random>" in the folder (made
/// when missing), are synced and renamed over the file. False with `errorText` on failure. With
/// `staged` the synced file waits there for its rename, which the caller commits.
bool writeFileAtomically(const QString &folder, const QString &fileName, const QByteArray &bytes,
    QString *errorText = nullptr, TCStagedFile *staged = nullptr);

/// Removes the temporary files of writes into `folder` whose writer died (crashed or was killed
/// mid-write); a write still under way keeps its file. The number removed.
int removeAbandonedWrites(const QString &folder);

enum class StaleReason { abandonedWrite, unreferenced };

struct StaleFile
{
    QString name;
    qint64 byteSize = 0;
    StaleReason reason = StaleReason::unreferenced;
    friend bool operator==(const StaleFile &, const StaleFile &) = default;
};

struct OwnedFile
{
    QString url;
    qint64 byteSize = 0;
    friend bool operator==(const OwnedFile &, const OwnedFile &) = default;
};

/// Abandoned writes and cache files of objects not in `liveObjectIDs` (matched without regard to
/// case), largest first. Empty when the folder cannot be listed.
QList<StaleFile> staleFiles(const QString &folder, const QSet<QString> &liveObjectIDs);
/// The existing cache files of the given objects (ids used unchanged), largest first.
QList<OwnedFile> ownedFiles(const QSet<QString> &objectIDs, const QString &folder);
/// Moves each file to the Trash; the number moved.
qint64 moveToTrash(const QStringList &paths);
/// The text of the stale-file alert.
QString staleFilesMessage(const QList<StaleFile> &files);
/// A byte count as the alerts write it (powers of 1000).
QString formattedByteCount(qint64 bytes);

} // namespace TesselObjectDataCache
