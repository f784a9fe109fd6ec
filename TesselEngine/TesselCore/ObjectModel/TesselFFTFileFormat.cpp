/*
 * Stores an FFT object's values and planes in one file and reads them back. Writing builds a
 * header dictionary, puts it behind a fixed prefix and hands prefix and planes as a list of pieces
 * to a staged writer, which commits last. Reading starts in metadata, which checks the prefix and
 * decodes the header; info stops there, while readContents computes the length the header implies
 * and slices the planes out of the file. The piece order in writeContents and the offsets in
 * readContents must agree: main magnitudes, main phases, then a magnitude and phase pair per
 * channel.
 */
#include "TesselFFTFileFormat.h"
#include "FFT.h"

#include "TesselCore/TCFiles.h"
#include "TesselCore/TCPropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The version byte is compared along with the letters, so a file of another version is refused as
// NotAnFFTFile, just like a foreign one.
constexpr char magic[8] = {'T', 'F', 'F', 'T', 'F', 'I', 'L', '\x01'};
// 8 bytes of magic and version plus 4 bytes of header length.
constexpr std::size_t prefixLength = 12;

// Answers false so that a bool function can return the call directly; functions that answer an
// optional call it and then return nullopt themselves.
bool fail(TesselError *error, long long code, const QString &message)
{
    TesselError::set(error, TesselFFTFileFormat::errorDomain(), code, message);
    return false;
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString errnoText(int code)
{
    char buffer[256];
    // The returned pointer is used, not `buffer`: the GNU form of strerror_r may answer a fixed
    // string and leave the buffer unwritten.
    return QString::fromLocal8Bit(strerror_r(code, buffer, sizeof buffer));
}

/// The platform's description of a failed call on a file, or `fallback` when errno says nothing.
QString describe(int code, const QString &action, const QString &name, const QString &fallback)
{
    if (code == 0)
        return fallback;
    return QStringLiteral("%1 \u201c%2\u201d: %3.").arg(action, name, errnoText(code));
}

/// Reads up to `size` bytes; answers how many came, or -1 with errno set.
qint64 readFully(int fd, char *data, std::size_t size)
{
    // One read may deliver fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends.
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, data + total, size - total);
        if (got < 0) {
            // A signal interrupted the call before any byte came; that is no error, so it is tried
            // again.
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file. The short total is the sign by which callers tell a truncated file from a
        // failed read.
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return static_cast<qint64>(total);
}

bool addChecked(std::uint64_t a, std::uint64_t b, std::uint64_t *sum)
{
    // The builtin answers true on overflow; the negation lets callers chain steps with &&. On
    // overflow the wrapped value is still stored, so the result counts only after a true answer.
    return !__builtin_add_overflow(a, b, sum);
}

bool multiplyChecked(std::uint64_t a, std::uint64_t b, std::uint64_t *product)
{
    return !__builtin_mul_overflow(a, b, product);
}

} // namespace

std::uint64_t TesselFFTFileContents::consistentChannelCount(const TCByteBlock &magnitudes,
    const std::vector<TCByteBlock> &channelMagnitudes, const std::vector<TCByteBlock> &channelPhases)
{
    if (channelMagnitudes.size() < 2 || channelPhases.size() != channelMagnitudes.size())
        return 1;
    // One missing or differently sized plane makes the whole set count as absent, so a file
    // carries all the channels or none.
    for (std::size_t c = 0; c < channelMagnitudes.size(); ++c) {
        if (channelMagnitudes[c].isNull() || channelPhases[c].isNull()
            || channelMagnitudes[c].size() != magnitudes.size() || channelPhases[c].size() != magnitudes.size())
            return 1;
    }
    return channelMagnitudes.size();
}

double TesselFFTFileInfo::duration() const
{
    if (!(sampleRate > 0))
        return 0;
    // 100 frames with a hop of 512 at a rate of 48000 give about 1.07 seconds.
    return static_cast<double>(frameCount) * static_cast<double>(hopSize) / sampleRate;
}

QString TesselFFTFileFormat::errorDomain()
{
    return QStringLiteral("de.dravolt.tessel.core");
}

bool TesselFFTFileFormat::writeContents(const TesselFFTFileContents &contents, const QString &path, TesselError *error)
{
    if (contents.magnitudes.isNull() || contents.magnitudes.isEmpty())
        return fail(error, NoSpectrum, QStringLiteral("That FFT has no spectrum to export yet."));

    // Readers refuse such a rate; writing it would report an export that no one can read back.
    if (!std::isfinite(contents.sampleRate) || !(contents.sampleRate > 0))
        return fail(error, FileError,
            QStringLiteral("Couldn't write \u201c%1\u201d: the FFT's sample rate %2 is not a finite number above 0.")
                .arg(fileNameOf(path), QString::number(contents.sampleRate)));

    const std::uint64_t planeBytes = contents.magnitudes.size();
    // Phases of another length are left out without an error, and the header then says so through
    // "hasPhase".
    const bool hasPhase = !contents.phases.isNull() && contents.phases.size() == planeBytes;
    // Channel planes need the main phases: readContents looks for them after the phase plane and
    // ignores them when "hasPhase" is false.
    const std::uint64_t channels = hasPhase ? TesselFFTFileContents::consistentChannelCount(
                                       contents.magnitudes, contents.channelMagnitudes, contents.channelPhases)
                                            : 1;

    // The keys are removed from a copy, so the caller's contents keep them.
    TCDictionary object = contents.object;
    object.remove(u"subObjects");
    object.remove(u"id");
    TCDictionary header;
    // The object's values sit in a nested dictionary, apart from the sizes and the rate that
    // describe the file itself; info and readContents rely on this split.
    header.insert(TCKey("object"), TCValue(std::move(object)));
    header.insert(TCKey("sampleRate"), TCValue(contents.sampleRate));
    header.insert(TCKey("binCount"), TCValue(static_cast<unsigned long long>(contents.binCount)));
    header.insert(TCKey("frameCount"), TCValue(static_cast<unsigned long long>(contents.frameCount())));
    header.insert(TCKey("hasPhase"), TCValue(hasPhase ? 1 : 0));
    header.insert(TCKey("channelCount"), TCValue(static_cast<unsigned long long>(channels >= 2 ? channels : 1)));
    header.insert(TCKey("writtenBy"), TCValue("Tessel"));
    header.insert(TCKey("writtenAt"), TCValue(TCDate::now()));

    const QString name = fileNameOf(path);
    TesselError described;
    const QByteArray headerBytes = TCPropertyList::writeBinary(TCValue(std::move(header)), &described);
    if (headerBytes.isEmpty()) {
        return fail(
            error, FileError, described.isSet() ? described.message() : QStringLiteral("Couldn't describe that FFT."));
    }
    // Readers refuse a longer header as damaged; writing one would report an export that no one can
    // read back.
    if (static_cast<std::uint64_t>(headerBytes.size()) > maximumHeaderLength) {
        return fail(error, FileError,
            QStringLiteral("Couldn't write \u201c%1\u201d: the FFT's values take %2 bytes, more than the "
                           "%3 bytes an FFT file's header may hold.")
                .arg(name)
                .arg(headerBytes.size())
                .arg(maximumHeaderLength));
    }

    QByteArray prefix(magic, sizeof magic);
    // The length check above makes this narrowing to 32 bits lossless.
    const auto length = static_cast<std::uint32_t>(headerBytes.size());
    // Lowest byte first whatever the machine's byte order: a length of 300 is stored as 2C 01 00
    // 00 (hex). metadata puts it together the same way.
    for (int shift = 0; shift < 32; shift += 8)
        prefix.append(static_cast<char>((length >> shift) & 0xff));
    prefix.append(headerBytes);

    // The pieces are views, which spares joining the planes in one buffer. They point into
    // `prefix` and `contents`, so neither may change or go away before the file is staged.
    std::vector<QByteArrayView> pieces{QByteArrayView(prefix), contents.magnitudes.view()};
    if (hasPhase)
        pieces.push_back(contents.phases.view());
    if (channels >= 2) {
        // Magnitudes and phases alternate by channel; readContents computes its offsets from this
        // order.
        for (std::size_t c = 0; c < channels; ++c) {
            pieces.push_back(contents.channelMagnitudes[c].view());
            pieces.push_back(contents.channelPhases[c].view());
        }
    }
    // The shared atomic writer: a killed export leaves a temporary file the next one removes.
    TCStagedFile file;
    TesselError written;
    // The commit is tried only after staging has succeeded, and whichever of the two fails leaves
    // its error in `written`.
    if (!file.stage(path, pieces, &written) || !file.commit(&written)) {
        // When not even the temporary file could be created, the message speaks of the destination
        // and leaves out the system's reason.
        if (file.step() == TCFileStep::CreateTemporary)
            return fail(error, FileError, QStringLiteral("Couldn't write to %1.").arg(name));
        return fail(error, FileError,
            describe(
                written.code(), QStringLiteral("Couldn't write"), name, QStringLiteral("Couldn't write the file.")));
    }
    return true;
}

std::optional<TCDictionary> TesselFFTFileFormat::metadata(
    const QString &path, std::uint64_t *payloadStart, TesselError *error)
{
    const QString name = fileNameOf(path);
    // O_NONBLOCK: a fifo without a writer must not hang before the type check refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fail(error, FileError,
            describe(errno, QStringLiteral("Couldn't open"), name, QStringLiteral("Couldn't open that file.")));
        return std::nullopt;
    }
    struct stat status
    { };
    // The open descriptor is examined, not the path, so the check holds for the very file that is
    // read below, even if the path is replaced meanwhile.
    const bool statted = ::fstat(fd, &status) == 0;
    if (!statted || !S_ISREG(status.st_mode)) {
        // errno is taken before close, which may overwrite it. Where fstat worked but the type is
        // wrong, a fitting code is chosen: EISDIR for a directory, EINVAL for a fifo or device.
        const int code = !statted ? errno : (S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        fail(error, FileError,
            describe(code, QStringLiteral("Couldn't open"), name, QStringLiteral("Couldn't open that file.")));
        return std::nullopt;
    }
    // The flag was needed for the open alone; the reads below are meant to block normally.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

    char prefix[prefixLength];
    const qint64 got = readFully(fd, prefix, sizeof prefix);
    if (got < 0) {
        const int code = errno;
        ::close(fd);
        fail(error, FileError,
            describe(code, QStringLiteral("Couldn't read"), name, QStringLiteral("Couldn't read that file.")));
        return std::nullopt;
    }
    // The length is tested first, so memcmp sees only bytes that were really read. An empty file
    // ends here too.
    if (got < static_cast<qint64>(prefixLength) || std::memcmp(prefix, magic, sizeof magic) != 0) {
        ::close(fd);
        fail(error, NotAnFFTFile, QStringLiteral("%1 is not a Tessel FFT file.").arg(name));
        return std::nullopt;
    }
    std::uint32_t length = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise extend its sign into the higher bits. 2C 01 00 00 gives 44 + 256 = 300.
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(prefix[8 + i])) << (8 * i);
    // Checked before the buffer is allocated, so a damaged length cannot ask for up to 4 GiB.
    if (length == 0 || length > maximumHeaderLength) {
        ::close(fd);
        fail(error, Damaged, QStringLiteral("%1 is damaged.").arg(name));
        return std::nullopt;
    }
    // The buffer may start uninitialised because it is parsed only after readFully has filled all
    // of it.
    QByteArray headerBytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    const qint64 headerGot = readFully(fd, headerBytes.data(), length);
    // Saved before close can change errno; it has a meaning only if the read answered -1.
    const int readCode = errno;
    ::close(fd);
    if (headerGot < 0) {
        fail(error, FileError,
            describe(readCode, QStringLiteral("Couldn't read"), name, QStringLiteral("Couldn't read that file.")));
        return std::nullopt;
    }
    // The file ended inside its own header.
    if (headerGot < static_cast<qint64>(length)) {
        fail(error, Damaged, QStringLiteral("%1 is incomplete.").arg(name));
        return std::nullopt;
    }
    const TCValue header = TCPropertyList::read(headerBytes);
    if (!header.isDictionary()) {
        fail(error, Damaged, QStringLiteral("%1 is damaged.").arg(name));
        return std::nullopt;
    }
    // Every frequency of the spectrum is a fraction of the rate: without a finite positive one the
    // edits would stack every harmonic on bin 0.
    const TCValue rate = header.dictionary().value(u"sampleRate");
    if (!rate.isNumber() || !std::isfinite(rate.realValue()) || !(rate.realValue() > 0)) {
        fail(error, Damaged,
            rate.isNumber() ? QStringLiteral("%1 is damaged: its sample rate %2 is not a finite number above 0.")
                                  .arg(name, QString::number(rate.realValue()))
                            : QStringLiteral("%1 is damaged: it gives no sample rate.").arg(name));
        return std::nullopt;
    }
    // Set after the last check, so on failure the caller's variable keeps its value. A header of
    // 300 bytes puts the planes at 312.
    if (payloadStart)
        *payloadStart = prefixLength + length;
    return header.dictionary();
}

std::optional<TesselFFTFileInfo> TesselFFTFileFormat::info(const QString &path, TesselError *error)
{
    // The planes are neither read nor measured here, so a file cut short after its header still
    // gives its info.
    const std::optional<TCDictionary> header = metadata(path, nullptr, error);
    if (!header)
        return std::nullopt;
    TesselFFTFileInfo info;
    const TCValue object = header->value(u"object");
    if (object.isDictionary())
        info.objectDictionary = object.dictionary();
    // Refers to the copy held in `info`; the rate, the frame and bin counts and the plane flags
    // come from the outer header instead.
    const TCDictionary &values = info.objectDictionary;
    const TCValue name = values.value(u"name");
    info.name = name.isText() && !name.text().isEmpty() ? name.text() : QFileInfo(path).completeBaseName();
    info.sampleRate = header->value(u"sampleRate").realValue();
    info.fftSize = values.value(u"fftSize").integerValue();
    info.hopSize = values.value(u"hopSize").integerValue();
    if (const TCValue window = values.value(u"windowType"); window.isText())
        info.windowType = window.text();
    if (const TCValue audio = values.value(u"audioFile"); audio.isText() && !audio.text().isEmpty())
        info.audioFileName = audio.text();
    info.frameCount = header->value(u"frameCount").integerValue();
    info.binCount = header->value(u"binCount").integerValue();
    info.hasPhase = header->value(u"hasPhase").boolValue();
    const std::int64_t channels = header->value(u"channelCount").integerValue();
    // The same rule as `multi` in readContents, so a listing does not promise channels that
    // reading would leave out.
    info.channelCount = channels >= 2 && info.hasPhase ? channels : 1;
    info.isEdited = values.value(u"isEdited").boolValue();
    return info;
}

std::optional<TesselFFTFileContents> TesselFFTFileFormat::readContents(const QString &path, TesselError *error)
{
    std::uint64_t payloadStart = 0;
    const std::optional<TCDictionary> header = metadata(path, &payloadStart, error);
    if (!header)
        return std::nullopt;
    const QString name = fileNameOf(path);
    const std::uint64_t binCount = header->value(u"binCount").unsignedIntegerValue();
    const std::uint64_t frameCount = header->value(u"frameCount").unsignedIntegerValue();
    const bool hasPhase = header->value(u"hasPhase").boolValue();
    const std::uint64_t channels = header->value(u"channelCount").unsignedIntegerValue();
    const bool multi = hasPhase && channels >= 2;

    // Sizes that do not fit in 64 bits cannot be in any file: the header is damaged.
    std::uint64_t planeBytes = 0, needed = 0, channelBytes = 0;
    // The second product is tried only when the first fits. 100 frames of 1025 bins with 4 bytes
    // each make 410000 bytes.
    bool fits = multiplyChecked(frameCount, binCount, &planeBytes) && multiplyChecked(planeBytes, 4, &planeBytes);
    // Zero frames or bins get their own error, because such a header is well formed but describes
    // nothing to read.
    if (fits && planeBytes == 0) {
        fail(error, NoSpectrum, QStringLiteral("%1 holds no spectrum.").arg(name));
        return std::nullopt;
    }
    // With phases and planes starting at 312, the example needs 2 × 410000 + 312 = 820312 bytes.
    fits = fits && multiplyChecked(planeBytes, hasPhase ? 2 : 1, &needed) && addChecked(needed, payloadStart, &needed);
    // Each channel adds two planes: two channels raise the example by 4 × 410000 to 2460312 bytes.
    if (fits && multi)
        fits = multiplyChecked(planeBytes, 2, &channelBytes) && multiplyChecked(channelBytes, channels, &channelBytes)
            && addChecked(needed, channelBytes, &needed);
    if (!fits) {
        fail(error, Damaged, QStringLiteral("%1 is damaged.").arg(name));
        return std::nullopt;
    }

    TesselError readError;
    const TCByteBlock file = TCMapRegularFile(path, std::numeric_limits<qint64>::max(), &readError);
    if (file.isNull()) {
        fail(error, FileError, readError.isSet() ? readError.message() : QStringLiteral("Couldn't read that file."));
        return std::nullopt;
    }
    // Ensures that the slices below lie inside the file. Bytes after the last expected plane are
    // accepted and ignored.
    if (file.size() < needed) {
        fail(error, Damaged, QStringLiteral("%1 is incomplete \u2014 the spectrum is cut short.").arg(name));
        return std::nullopt;
    }

    TesselFFTFileContents contents;
    const TCValue object = header->value(u"object");
    if (object.isDictionary())
        contents.object = object.dictionary();
    contents.sampleRate = header->value(u"sampleRate").realValue();
    contents.binCount = binCount;
    // The slices follow the writer's order, with the main magnitudes directly behind the header.
    contents.magnitudes = file.slice(payloadStart, planeBytes);
    if (hasPhase)
        contents.phases = file.slice(payloadStart + planeBytes, planeBytes);
    if (multi) {
        // Counted in planes from payloadStart, channel 0 has its magnitudes at 2 and phases at 3,
        // channel 1 at 4 and 5. The offsets cannot overflow, because they stay below `needed`,
        // which was computed with checks.
        for (std::uint64_t c = 0; c < channels; ++c) {
            contents.channelMagnitudes.push_back(
                file.slice(payloadStart + 2 * planeBytes + 2 * c * planeBytes, planeBytes));
            contents.channelPhases.push_back(
                file.slice(payloadStart + 3 * planeBytes + 2 * c * planeBytes, planeBytes));
        }
    }
    return contents;
}

bool TesselFFTFileFormat::writeFFT(const FFT &fft, const QString &path, TesselError *error)
{
    return writeContents(contentsOf(fft), path, error);
}

// Phases and channel planes are taken as they are; whether they match the magnitudes is decided in
// writeContents.
TesselFFTFileContents TesselFFTFileFormat::contentsOf(const FFT &fft)
{
    TesselFFTFileContents contents;
    contents.object = fft.xmlDictionary();
    contents.sampleRate = fft.sampleRate();
    contents.binCount = fft.binCount();
    contents.magnitudes = fft.magnitudeData();
    contents.phases = fft.phaseData();
    contents.channelMagnitudes = fft.channelMagnitudeData();
    contents.channelPhases = fft.channelPhaseData();
    return contents;
}

std::shared_ptr<FFT> TesselFFTFileFormat::readFFT(const QString &path, TesselError *error)
{
    // On failure the error has already been filled in, so null is passed on without another
    // message.
    std::optional<TesselFFTFileContents> contents = readContents(path, error);
    if (!contents)
        return nullptr;
    auto fft = TesselObject::make<FFT>();
    for (const TCDictionaryEntry &entry : contents->object) {
        const QStringView key = entry.key.view();
        // Skipping "id" and "type" lets the new object keep those it was made with, so reading one
        // file twice does not bring in the same stored id twice.
        if (key == u"type" || key == u"id" || key == u"subObjects" || key.endsWith(u"Offset"))
            continue;
        fft->setValueForKey(entry.value, entry.key);
    }
    // Planes, rate and bin count follow the stored values, so what was checked against the file
    // has the last word over what the loop set. The moves empty the planes in `contents`; its rate
    // and bin count are plain numbers and stay readable.
    fft->setMagnitudeData(std::move(contents->magnitudes));
    fft->setPhaseData(std::move(contents->phases));
    fft->setChannelMagnitudeData(std::move(contents->channelMagnitudes));
    fft->setChannelPhaseData(std::move(contents->channelPhases));
    fft->setSampleRate(contents->sampleRate);
    fft->setBinCount(contents->binCount);
    // Comes after the loop, so a stored "isEdited" of false cannot undo it.
    fft->setIsEdited(true);
    return fft;
}
