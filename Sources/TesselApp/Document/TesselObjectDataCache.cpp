/*
 * Turns envelope samples, spectrum planes and doubles into little-endian file bytes and back, and
 * writes them into a cache folder next to the document. Writes pass through makeFolder and then
 * writePieces, which stages a temporary file and renames it over the target unless the caller
 * takes the rename over. Reading takes two steps: the unpack functions look only at magic and
 * lengths, and the misfit functions afterwards judge whether the values make sense. The temporary
 * names chosen by the two writers are the ones isAbandonedWriteName recognises, so the writers and
 * the cleanup scans must change together. Nothing is kept between calls apart from constants.
 */
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSysInfo>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the bytes out rather than casting the pointer, because values in these files sit at
// offsets with no alignment guarantee, such as a plane starting at byte 20. The caller must have
// checked that sizeof(T) bytes are there.
template <class T> T readLE(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

// The byte order is corrected while the value is still an integer; only the finished bits become a
// float.
float readFloatLE(const char *at)
{
    const quint32 bits = readLE<quint32>(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double readDoubleLE(const char *at)
{
    const quint64 bits = readLE<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Counterpart of readDoubleLE: the eight bytes come out the same on hosts of either byte order.
void appendDoubleLE(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = qToLittleEndian(bits);
    out.append(reinterpret_cast<const char *>(&bits), sizeof bits);
}

/// Samples per block of the envelope loops: four 16-byte vectors of float32.
constexpr std::size_t envelopeBlock = 16;

/// Asks for transparent huge pages over a large output buffer before it is first written: one
/// fault per 2 MiB instead of per 4 KiB page is most of the cost of filling tens of megabytes.
void adviseLargePages(char *data, qsizetype size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    // Below 8 MiB the buffer is left to ordinary pages.
    if (size < qsizetype(4 * hugePage))
        return;
    // The start is rounded up and the end down, so the advice covers only whole 2 MiB pages inside
    // the buffer and the address is aligned as madvise requires. An 8 MiB buffer starting 4 KiB
    // past a boundary gets three pages advised. The result of the call is ignored because the
    // advice affects speed, not contents.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + static_cast<std::uintptr_t>(size)) & ~(hugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

/// The bits of |x| when x is finite, else 0. Those bits order finite floats like their values and
/// every non-finite one lies above them, so the peak is an integer maximum, which vectorises.
inline quint32 finiteMagnitudeBits(quint32 bits)
{
    // Clearing the sign bit gives |x|; from 0x7F800000 upwards the remaining patterns are infinity
    // and the NaNs.
    bits &= 0x7FFFFFFFu;
    return bits < 0x7F800000u ? bits : 0u;
}

/// Quantises `count` float32 samples into uint16 steps; `scale` is finite. The loops over
/// samples run in blocks of a count fixed at compile time, with pointers that cannot alias: what
/// the cheapest vectoriser setting, that of -O2, needs to take them.
template <std::size_t count> void quantiseSamples(const char *__restrict in, char *__restrict out, float scale)
{
    for (std::size_t k = 0; k < count; ++k) {
        const quint32 magnitude = finiteMagnitudeBits(readLE<quint32>(in + 4 * k));
        float v;
        std::memcpy(&v, &magnitude, 4);
        // With a finite scale p is finite, at least 0 and just above 65535 at most, so the
        // conversion is defined; the clamp is on integers, since a float select keeps the loop
        // from vectorising.
        const float p = v * scale;
        const qint32 t = static_cast<qint32>(p);
        // Halves away from zero: p is never negative, and p − t is exact below 2^24.
        const qint32 rounded = t + static_cast<qint32>(p - static_cast<float>(t) >= 0.5f);
        // The clamp must come before the narrowing cast, which would wrap 65536 round to 0 and
        // turn the loudest sample into silence.
        const quint16 step = qToLittleEndian(static_cast<quint16>(rounded > 65535 ? 65535 : rounded));
        std::memcpy(out + 2 * k, &step, 2);
    }
}

/// Expands `count` uint16 steps into float32 samples.
template <std::size_t count> void expandSteps(const char *__restrict in, char *__restrict out, float factor)
{
    // The factor is the peak divided by 65535, so step 65535 comes back as the peak, to within
    // float rounding, and step 0 as exactly 0.
    for (std::size_t k = 0; k < count; ++k) {
        // Through int32: the vectoriser converts signed integers to float, not uint16.
        const float value = static_cast<float>(static_cast<qint32>(readLE<quint16>(in + 2 * k))) * factor;
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(out + 4 * k, &value, 4);
        } else {
            // On a big-endian host the swap is done on the integer bits, so no float ever holds
            // swapped bytes.
            quint32 bits;
            std::memcpy(&bits, &value, 4);
            bits = qToLittleEndian(bits);
            std::memcpy(out + 4 * k, &bits, 4);
        }
    }
}

// Base 36 yields digits and lowercase letters only, at most 13 of them for 64 bits, so the suffix
// can go into a file name as it is.
QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

/// Streams the pieces into a new locked file named by `temporaryName` and syncs it; then renames it
/// over `path`, or, with `staged`, leaves that to the caller. The temporary file is removed on any
/// failure, so the old file stays whole; `errorText` then names the file and the reason.
bool writePieces(const std::function<QString()> &temporaryName, const QString &path,
    const std::vector<QByteArrayView> &pieces, QString *errorText, TCStagedFile *staged)
{
    // Used only when the caller passes no staged file; the reference below lets both cases run
    // through the same code.
    TCStagedFile own;
    TCStagedFile &file = staged != nullptr ? *staged : own;
    TesselError error;
    // The commit runs only after staging succeeded. With a staged file from the caller, true means
    // that the data is ready under its temporary name while the target still has its old contents,
    // until the caller commits.
    const bool written = file.stage(path, pieces, &error, [&] { return QFile::encodeName(temporaryName()); })
        && (staged != nullptr || file.commit(&error));
    if (!written && errorText)
        *errorText
            = QStringLiteral("\u201c%1\u201d: %2").arg(path, QString::fromLocal8Bit(std::strerror(error.code())));
    return written;
}

// The prefix is the one writeFileAtomically gives its temporary files, the suffix the one writeFFT
// gives. A new temporary name pattern has to be added here, or neither removeAbandonedWrites nor
// staleFiles will find its leftovers.
bool isAbandonedWriteName(const QString &name)
{
    return name.startsWith(QStringLiteral(".dat.nosync")) || name.endsWith(QStringLiteral(".partial"));
}

bool makeFolder(const QString &folder, QString *errorText)
{
    // The result of mkpath is not consulted: what counts is whether a folder is there afterwards,
    // even if another writer made it meanwhile.
    QDir().mkpath(folder);
    if (QFileInfo(folder).isDir())
        return true;
    // mkpath keeps the reason to itself; one more try gives it.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0)
        return true;
    // Kept before any string is built, since later calls may overwrite errno. EEXIST at this point
    // means that the path is taken by something the check above did not accept as a folder.
    const int code = errno;
    if (errorText) {
        const QString reason = code == EEXIST ? QStringLiteral("a file of that name is in the way")
                                              : QString::fromLocal8Bit(std::strerror(code));
        *errorText = QStringLiteral("the cache folder \u201c%1\u201d, which cannot be created: %2").arg(folder, reason);
    }
    return false;
}

} // namespace

// Drops the last extension only: "/a/song.v2.tessel" gives "/a/song.v2.tesselcache/". The result
// ends in a slash.
std::optional<QString> TesselObjectDataCache::directoryURL(const std::optional<QString> &documentPath)
{
    if (!documentPath || documentPath->isEmpty())
        return std::nullopt;
    const QFileInfo info(*documentPath);
    QString name = info.fileName();
    // A dot at position 0 starts a hidden name rather than an extension, so ".song" stays whole
    // and gives ".song.tesselcache/" instead of an empty base name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return info.path() + u'/' + name + QStringLiteral(".tesselcache/");
}

// The length 8 is passed explicitly because the literals contain zero bytes; without it the array
// would end at the first one and the eight-byte comparisons and copies would run past its
// contents.
const QByteArray TesselObjectDataCache::envelopeCacheMagic = QByteArray("TENV16\x00\x01", 8);
const QByteArray TesselObjectDataCache::fftPhaseCacheMagic = QByteArray("TFFTP\x00\x00\x01", 8);
const QByteArray TesselObjectDataCache::fftChannelsCacheMagic = QByteArray("TFFTS\x00\x00\x01", 8);

// Both scans depend on this set: staleFiles reports unreferenced files only with these extensions,
// and ownedFiles looks for no others. A new kind of cache file stays invisible to them until its
// extension is added.
const QSet<QString> &TesselObjectDataCache::knownCacheExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("tenv"), QStringLiteral("tfft"), QStringLiteral("tpitch"), QStringLiteral("tesselpreview")};
    return extensions;
}

bool TesselObjectDataCache::isUsableObjectID(const QString &objectID)
{
    // A slash would lead into another folder, and a NUL would cut the path short once it reaches
    // the system as a C string. Dots inside a longer id are fine: "a..b" passes.
    return !objectID.isEmpty() && objectID != u"." && objectID != u".." && !objectID.contains(u'/')
        && !objectID.contains(QChar(0));
}

// Accepts the folder with or without its final slash. The id goes into the name with its case
// unchanged.
std::optional<QString> TesselObjectDataCache::cacheFilePath(
    const QString &folder, const QString &objectID, const QString &extension)
{
    if (!isUsableObjectID(objectID))
        return std::nullopt;
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + objectID + u'.' + extension;
}

// MARK: Envelopes

QByteArray TesselObjectDataCache::packEnvelope(const TCByteBlock &samples)
{
    // Bytes after the last whole sample are dropped.
    const std::size_t n = samples.size() / 4;
    const char *in = samples.data();
    const auto magnitudeAt = [in](std::size_t i) { return finiteMagnitudeBits(readLE<quint32>(in + 4 * i)); };
    // Sixteen separate running maxima let the inner loop compare a whole block at once without one
    // sample waiting for the previous one. With 35 samples, two blocks cover 32 and the loop below
    // takes the last 3.
    quint32 lanes[envelopeBlock] = {};
    std::size_t i = 0;
    for (; i + envelopeBlock <= n; i += envelopeBlock) {
        for (std::size_t k = 0; k < envelopeBlock; ++k)
            lanes[k] = std::max(lanes[k], magnitudeAt(i + k));
    }
    quint32 peakBits = 0;
    for (; i < n; ++i)
        peakBits = std::max(peakBits, magnitudeAt(i));
    // Merges the block maxima into that of the tail. The result stays 0 when there are no samples,
    // or when they are all zero or not finite.
    for (const quint32 lane : lanes)
        peakBits = std::max(peakBits, lane);
    float peak;
    std::memcpy(&peak, &peakBits, 4);

    // Eight bytes of magic, four of peak and two per sample, so 3 samples take 18 bytes. The
    // buffer may start uninitialised because every byte is written before it is returned.
    QByteArray out(static_cast<qsizetype>(12 + 2 * n), Qt::Uninitialized);
    adviseLargePages(out.data(), out.size());
    std::memcpy(out.data(), envelopeCacheMagic.constData(), 8);
    const quint32 peakLE = qToLittleEndian(peakBits);
    std::memcpy(out.data() + 8, &peakLE, 4);
    // Maps the peak to step 65535. With a peak of 0.5 the scale is 131070, and a sample of 0.25
    // becomes 32767.5, stored as 32768; unpacking gives about 0.250004. A peak of 0 takes scale 0,
    // which avoids the division and stores zeros.
    const float scale = peak > 0 ? 65535.0f / peak : 0.0f;
    char *q = out.data() + 12;
    // Has to be settled before quantiseSamples, whose conversion to integer relies on a finite
    // scale. Only peaks below roughly 1.9e-34 get here.
    if (scale > std::numeric_limits<float>::max()) {
        // A peak so small that 65535 / peak overflows: every nonzero sample is a full step, and
        // a zero one (0 × infinity) stays 0.
        for (i = 0; i < n; ++i) {
            const quint16 value = qToLittleEndian(quint16(magnitudeAt(i) != 0 ? 65535 : 0));
            std::memcpy(q + 2 * i, &value, 2);
        }
        return out;
    }
    for (i = 0; i + envelopeBlock <= n; i += envelopeBlock)
        quantiseSamples<envelopeBlock>(in + 4 * i, q + 2 * i, scale);
    // The remaining samples use the same function with a count of 1, so a sample's step does not
    // depend on whether it falls in a block or in the tail.
    for (; i < n; ++i)
        quantiseSamples<1>(in + 4 * i, q + 2 * i, scale);
    return out;
}

TCByteBlock TesselObjectDataCache::unpackEnvelope(const TCByteBlock &bytes)
{
    // Testing the size first keeps both the magic comparison and the peak at offset 8 inside the
    // block. Whatever fails the test is taken as plain float32 samples and returned unconverted; a
    // null block is replaced by one made from an empty array.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), envelopeCacheMagic.constData(), 8) != 0)
        return bytes.isNull() ? TCByteBlock::fromByteArray(QByteArray()) : bytes;
    const float peak = readFloatLE(bytes.data() + 8);
    const float factor = peak / 65535.0f;
    // An odd last byte is ignored: 17 bytes hold 2 samples.
    const std::size_t n = (bytes.size() - 12) / 2;
    QByteArray out(static_cast<qsizetype>(4 * n), Qt::Uninitialized);
    adviseLargePages(out.data(), out.size());
    const char *in = bytes.data() + 12;
    char *o = out.data();
    std::size_t i = 0;
    for (; i + envelopeBlock <= n; i += envelopeBlock)
        expandSteps<envelopeBlock>(in + 2 * i, o + 4 * i, factor);
    for (; i < n; ++i)
        expandSteps<1>(in + 2 * i, o + 4 * i, factor);
    return TCByteBlock::fromByteArray(std::move(out));
}

// Chooses the stored form by looking for the first finite negative sample. Its output is what
// unpackEnvelope expects, whichever form was taken.
QByteArray TesselObjectDataCache::envelopeFileBytes(const TCByteBlock &samples)
{
    const std::size_t n = samples.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = readFloatLE(samples.data() + 4 * i);
        // NaN and negative infinity do not force the raw form; the packed form stores them as 0.
        // Negative zero does not count as negative either.
        if (std::isfinite(x) && x < 0) {
            QByteArray raw(samples.data(), static_cast<qsizetype>(4 * n));
            // The raw form is taken for any file without the magic; one that happens to begin
            // with it would be misread, so such samples keep the 16-bit form.
            if (raw.size() >= 12 && raw.startsWith(envelopeCacheMagic))
                break;
            return raw;
        }
    }
    // Reached when no finite sample is negative, and also after the break above, in which case the
    // signs are lost.
    return packEnvelope(samples);
}

// MARK: Spectra

bool TesselObjectDataCache::writeFFT(double sampleRate, const TCByteBlock &magnitudeData, const TCByteBlock &phaseData,
    const std::optional<std::vector<TCByteBlock>> &channelMagnitudes,
    const std::optional<std::vector<TCByteBlock>> &channelPhases, const QString &objectID, const QString &folder,
    QString *errorText, TCStagedFile *staged)
{
    // Settled before anything touches the disk, so an unusable id leaves no folder behind.
    const std::optional<QString> final = cacheFilePath(folder, objectID, QStringLiteral("tfft"));
    if (!final) {
        if (errorText)
            *errorText = QStringLiteral("the object id cannot name a file");
        return false;
    }
    const std::size_t m = magnitudeData.size();
    // Phases that are missing or of another length than the magnitudes are left out, and the write
    // goes on in the plain form rather than failing.
    const bool usePhase = !phaseData.isNull() && phaseData.size() == m;
    // Channel planes are written only on top of valid phases, for at least two channels, with
    // equally many magnitude and phase planes and a count that fits the uint32 in the header.
    // unpackFFTCacheData refuses fewer than two channels and an empty body, so these conditions
    // must stay in step with it.
    bool useChannels = usePhase && m > 0 && channelMagnitudes && channelPhases && channelMagnitudes->size() > 1
        && channelMagnitudes->size() == channelPhases->size() && channelMagnitudes->size() <= 0xFFFFFFFFu;
    if (useChannels) {
        // One plane of the wrong length rules out all channel planes: the file stores no plane
        // lengths, and the reader finds them by dividing the body evenly.
        for (std::size_t k = 0; k < channelMagnitudes->size(); ++k)
            if ((*channelMagnitudes)[k].size() != m || (*channelPhases)[k].size() != m)
                useChannels = false;
    }

    // With channels the header is magic, rate and channel count, 20 bytes; with phases only, magic
    // and rate, 16 bytes. The plain form has no magic and starts directly with the 8-byte rate.
    QByteArray header;
    if (useChannels)
        header = fftChannelsCacheMagic;
    else if (usePhase)
        header = fftPhaseCacheMagic;
    appendDoubleLE(header, sampleRate);
    if (useChannels) {
        const quint32 count = qToLittleEndian(static_cast<quint32>(channelMagnitudes->size()));
        header.append(reinterpret_cast<const char *>(&count), 4);
    }
    // These are views, not copies: the header must not change from here on, and the planes must
    // stay alive until writePieces returns. The order is magnitudes, phases, then magnitude and
    // phase of each channel in turn, which is the order the reader slices them in.
    std::vector<QByteArrayView> pieces{header, magnitudeData.view()};
    if (usePhase)
        pieces.push_back(phaseData.view());
    if (useChannels) {
        for (std::size_t k = 0; k < channelMagnitudes->size(); ++k) {
            pieces.push_back((*channelMagnitudes)[k].view());
            pieces.push_back((*channelPhases)[k].view());
        }
    }
    if (!makeFolder(folder, errorText))
        return false;
    // A name of its own per write: two writers of one object never touch each other's file, and
    // the last complete file wins.
    const QString target = *final;
    return writePieces(
        [&] { return target + u'.' + randomSuffix() + QStringLiteral(".partial"); }, target, pieces, errorText, staged);
}

// Tries the forms with a magic before the plain one, since the plain form accepts any bytes of
// sufficient length and would otherwise swallow the others.
std::optional<TesselObjectDataCache::FFTCacheData> TesselObjectDataCache::unpackFFTCacheData(const TCByteBlock &bytes)
{
    // Held in 64 bits so that the products with the channel count, which may be as large as a
    // uint32 allows, cannot wrap round.
    const std::uint64_t size = bytes.size();
    FFTCacheData result;
    if (size >= 20 && std::memcmp(bytes.data(), fftChannelsCacheMagic.constData(), 8) == 0) {
        result.sampleRate = readDoubleLE(bytes.data() + 8);
        const std::uint64_t channels = readLE<quint32>(bytes.data() + 16);
        const std::uint64_t body = size - 20;
        // An empty body would pass the size test for any channel count and ask for 2C planes.
        if (channels < 2 || body == 0 || body % (8 * (channels + 1)) != 0)
            return std::nullopt;
        // The body holds 2 × (channels + 1) planes of equal length, and the factor 8 in the test
        // above makes each a whole number of 4-byte values. For 2 channels and a body of 2400
        // bytes, 2400 is divisible by 24 and each of the 6 planes has 400 bytes.
        const std::uint64_t m = body / (2 * (channels + 1));
        const auto slice = [&](std::uint64_t i) { return bytes.slice(20 + i * m, m); };
        result.magnitudeData = slice(0);
        result.phaseData = slice(1);
        std::vector<TCByteBlock> magnitudes, phases;
        magnitudes.reserve(channels);
        phases.reserve(channels);
        // Planes 0 and 1 were taken above, so channel 0 has planes 2 and 3, and channel 1 has
        // planes 4 and 5.
        for (std::uint64_t k = 0; k < channels; ++k) {
            magnitudes.push_back(slice(2 * k + 2));
            phases.push_back(slice(2 * k + 3));
        }
        result.channelMagnitudes = std::move(magnitudes);
        result.channelPhases = std::move(phases);
        return result;
    }
    if (size >= 16 && std::memcmp(bytes.data(), fftPhaseCacheMagic.constData(), 8) == 0) {
        result.sampleRate = readDoubleLE(bytes.data() + 8);
        const std::uint64_t rest = size - 16;
        // Two planes of equal length, each of whole 4-byte values, need a multiple of 8. A rest of
        // 0 passes and gives two empty planes.
        if (rest % 8 != 0)
            return std::nullopt;
        result.magnitudeData = bytes.slice(16, rest / 2);
        result.phaseData = bytes.slice(16 + rest / 2, rest / 2);
        return result;
    }
    // With no magic to check, nothing but the length is tested here; spectrumMisfit is what later
    // catches an implausible rate or a broken plane.
    if (size >= 8) {
        result.sampleRate = readDoubleLE(bytes.data());
        result.magnitudeData = bytes.slice(8);
        return result;
    }
    return std::nullopt;
}

// MARK: Fit

namespace {

/// The first value of the float32 plane that is not finite, by index.
std::optional<std::uint64_t> firstNonFiniteFloat(const TCByteBlock &plane)
{
    const std::uint64_t n = plane.size() / 4;
    const char *data = plane.data();
    for (std::uint64_t i = 0; i < n; ++i) {
        // Exponent bits all set: an infinity or a NaN.
        if ((readLE<quint32>(data + 4 * i) & 0x7F800000u) == 0x7F800000u)
            return i;
    }
    return std::nullopt;
}

/// The rates an audio file the importers read may state.
constexpr double lowestSampleRate = 1;
constexpr double highestSampleRate = 1e7;

} // namespace

std::optional<QString> TesselObjectDataCache::envelopeMisfit(const TCByteBlock &samples)
{
    // Comes before the scan because firstNonFiniteFloat looks at whole samples only and would pass
    // over trailing bytes.
    if (samples.size() % 4 != 0)
        return QStringLiteral("%1 bytes are no whole number of samples").arg(samples.size());
    if (const std::optional<std::uint64_t> at = firstNonFiniteFloat(samples))
        return QStringLiteral("sample %1 is not a finite number").arg(*at);
    return std::nullopt;
}

std::optional<QString> TesselObjectDataCache::spectrumMisfit(const FFTCacheData &data, std::uint64_t binCount)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(data.sampleRate >= lowestSampleRate && data.sampleRate <= highestSampleRate))
        return QStringLiteral("its sample rate %1 is no audio file's").arg(TCFormatDouble(data.sampleRate));
    // An unknown bin count of 0 is treated as 1, which leaves only the test for whole float32
    // values. With 1025 bins a frame takes 4100 bytes.
    const std::uint64_t frameBytes = std::max<std::uint64_t>(binCount, 1) * 4;
    const std::uint64_t length = data.magnitudeData.size();
    if (length % frameBytes != 0)
        return QStringLiteral("its magnitudes (%1 bytes) are no whole number of %2-bin frames")
            .arg(length)
            .arg(std::max<std::uint64_t>(binCount, 1));
    // The planes are listed by pointer into `data`, each with the name used in the message, so
    // that one loop can check them all. The magnitudes are in the list too, for the sake of the
    // scan for values that are not finite.
    std::vector<std::pair<QString, const TCByteBlock *>> planes{{QStringLiteral("magnitude"), &data.magnitudeData}};
    if (!data.phaseData.isNull())
        planes.emplace_back(QStringLiteral("phase"), &data.phaseData);
    const auto channelPlanes = [&](const std::optional<std::vector<TCByteBlock>> &list, const QString &what) {
        if (!list)
            return;
        // Channels are counted from 1 in the messages.
        for (std::size_t k = 0; k < list->size(); ++k)
            planes.emplace_back(QStringLiteral("channel %1 %2").arg(k + 1).arg(what), &(*list)[k]);
    };
    channelPlanes(data.channelMagnitudes, QStringLiteral("magnitude"));
    channelPlanes(data.channelPhases, QStringLiteral("phase"));
    for (const auto &[name, plane] : planes) {
        // Equal length also means a whole number of frames, as that was tested for the magnitudes,
        // so the scan below leaves no trailing bytes unread.
        if (plane->size() != length)
            return QStringLiteral("its %1 plane holds %2 bytes, the magnitudes %3").arg(name).arg(plane->size()).arg(length);
        if (const std::optional<std::uint64_t> at = firstNonFiniteFloat(*plane))
            return QStringLiteral("value %1 of its %2 plane is not a finite number").arg(*at).arg(name);
    }
    return std::nullopt;
}

// MARK: Doubles

QByteArray TesselObjectDataCache::packDoubles(const std::vector<double> &values)
{
    // The values follow one another without header or count; the reader derives their number from
    // the size.
    QByteArray out;
    out.reserve(static_cast<qsizetype>(8 * values.size()));
    for (const double value : values)
        appendDoubleLE(out, value);
    return out;
}

std::vector<double> TesselObjectDataCache::unpackDoubles(const TCByteBlock &bytes)
{
    // 20 bytes give 2 values.
    const std::size_t n = bytes.size() / 8;
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = readDoubleLE(bytes.data() + 8 * i);
    return values;
}

bool TesselObjectDataCache::writeFileAtomically(
    const QString &folder, const QString &fileName, const QByteArray &bytes, QString *errorText, TCStagedFile *staged)
{
    if (!makeFolder(folder, errorText))
        return false;
    QString base = folder;
    if (!base.endsWith(u'/'))
        base += u'/';
    // The temporary file is created in the target's own folder, because a rename replaces a file
    // in one step only within one file system.
    return writePieces([&] { return base + QStringLiteral(".dat.nosync") + randomSuffix(); }, base + fileName,
        {QByteArrayView(bytes)}, errorText, staged);
}

int TesselObjectDataCache::removeAbandonedWrites(const QString &folder)
{
    // The predicate merely picks names that look like temporary files. A name cannot show whether
    // its writer is still running, so that decision rests with TCRemoveAbandonedTemporaries.
    return TCRemoveAbandonedTemporaries(
        folder, [](const QByteArray &name) { return isAbandonedWriteName(QFile::decodeName(name)); });
}

// MARK: Stale files

QList<TesselObjectDataCache::StaleFile> TesselObjectDataCache::staleFiles(
    const QString &folder, const QSet<QString> &liveObjectIDs)
{
    QList<StaleFile> stale;
    const QDir dir(folder);
    if (!dir.exists())
        return stale;
    // Ids are compared in upper case on both sides, so a file whose name differs from a live id
    // only in case is not reported.
    QSet<QString> live;
    for (const QString &id : liveObjectIDs)
        live.insert(id.toUpper());
    // Hidden entries must be included, since the temporary names of writeFileAtomically begin with
    // a dot. System brings in links whose target is gone, which the size line below counts as 0
    // bytes.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            continue;
        const QString name = entry.fileName();
        const qint64 size = entry.exists() ? entry.size() : 0;
        // Splits at the last dot, as completeBaseName does further down, so an id may contain
        // dots: "a.b.tenv" belongs to the id "a.b".
        const QString extension = entry.suffix();
        // Tested first because the name of an unfinished spectrum ends in "partial", which is not
        // a known extension; the second branch would leave it out.
        if (isAbandonedWriteName(name)) {
            stale.append({name, size, StaleReason::abandonedWrite});
        } else if (knownCacheExtensions().contains(extension)) {
            if (!live.contains(entry.completeBaseName().toUpper()))
                stale.append({name, size, StaleReason::unreferenced});
        }
    }
    // A stable sort keeps files of equal size in the name order of the listing.
    std::stable_sort(
        stale.begin(), stale.end(), [](const StaleFile &a, const StaleFile &b) { return a.byteSize > b.byteSize; });
    return stale;
}

QList<TesselObjectDataCache::OwnedFile> TesselObjectDataCache::ownedFiles(
    const QSet<QString> &objectIDs, const QString &folder)
{
    QList<OwnedFile> owned;
    for (const QString &id : objectIDs) {
        // Tries each known extension for the id instead of listing the folder. Unlike in
        // staleFiles, the case of the id is not evened out, so on a case-sensitive file system
        // only the exact name is found.
        for (const QString &extension : knownCacheExtensions()) {
            const std::optional<QString> path = cacheFilePath(folder, id, extension);
            if (!path)
                continue;
            const QFileInfo info(*path);
            // Missing files and empty ones are both left out.
            if (!info.isFile() || info.size() <= 0)
                continue;
            owned.append({*path, info.size()});
        }
    }
    std::stable_sort(
        owned.begin(), owned.end(), [](const OwnedFile &a, const OwnedFile &b) { return a.byteSize > b.byteSize; });
    return owned;
}

qint64 TesselObjectDataCache::moveToTrash(const QStringList &paths)
{
    qint64 count = 0;
    for (const QString &path : paths) {
        // A file that cannot be moved is skipped and the rest are still tried, so a result below
        // the number of paths is the only sign of a failure.
        if (QFile::moveToTrash(path))
            ++count;
    }
    return count;
}

QString TesselObjectDataCache::formattedByteCount(qint64 bytes)
{
    // The C locale keeps the text the same whatever the user's settings: 1500000 bytes read "1.50
    // MB".
    return QLocale::c().formattedDataSize(bytes, 2, QLocale::DataSizeSIFormat);
}

QString TesselObjectDataCache::staleFilesMessage(const QList<StaleFile> &files)
{
    qint64 total = 0;
    for (const StaleFile &file : files)
        total += file.byteSize;
    QStringList blocks;
    blocks.append(formattedByteCount(total)
        + (files.size() == 1 ? QStringLiteral(" in 1 file Tessel will never read:")
                             : QStringLiteral(" in ") + QString::number(files.size())
                    + QStringLiteral(" files Tessel will never read:")));
    // Collects the files of one reason in the order given, so the largest-first order of
    // staleFiles carries over into the text. The title is put in front only once there are lines,
    // so a reason without files leaves no empty heading.
    const auto section = [&](const QString &title, StaleReason reason) {
        QStringList lines;
        for (const StaleFile &file : files) {
            if (file.reason == reason)
                lines.append(QStringLiteral("    ") + file.name + QStringLiteral("  (")
                    + formattedByteCount(file.byteSize) + u')');
        }
        if (lines.isEmpty())
            return;
        lines.prepend(title);
        blocks.append(lines.join(u'\n'));
    };
    section(QStringLiteral("Abandoned mid-write, safe to delete:"), StaleReason::abandonedWrite);
    section(QStringLiteral("Not referenced by this document:"), StaleReason::unreferenced);
    return blocks.join(QStringLiteral("\n\n"));
}
