/*
 * Pins down the on-disk spectrum format of TesselFFTFileFormat: the byte layout, the header, which
 * planes get stored, and the error codes and messages. sixPlanes supplies one complete spectrum,
 * and most write tests take a fresh copy, spoil one part of it and check what ends up on disk.
 * Python stands on the other side: one script parses a written file without the library, another
 * builds broken files from a good one for the reader to judge. The files live in a TemporaryFolder
 * local to the test, so the tests share no state and need no order.
 */
#include "AudioTestSupport.h"

#include <TesselCore/ObjectModel/TesselFFTFileFormat.h>

#include <QtCore/QDir>

#include <cmath>

using namespace AudioTest;
using TesselTest::TemporaryFolder;

namespace {

// Values climb in steps of 0.25, which floats hold exactly, so planes can be compared for equality
// after a round trip. planeOf(15, 1) runs from 1 to 4.5 and takes 60 bytes, the plane size the
// tests below count with.
TCByteBlock planeOf(std::size_t count, float first)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = first + static_cast<float>(i) * 0.25f;
    return TCByteBlock::fromByteArray(bytesOf(values));
}

/// 3 frames of 5 bins with a phase plane and two consistent channel pairs: six planes.
TesselFFTFileContents sixPlanes()
{
    TesselFFTFileContents contents;
    // The "id" and "subObjects" entries are here to be dropped: the Python check requires that
    // neither reaches the file.
    contents.object
        = TCDictionary{{TCKey("type"), TCValue("FFT")}, {TCKey("id"), TCValue("5A4B3C2D-0000-4000-8000-000000000001")},
            {TCKey("name"), TCValue("Cello")}, {TCKey("fftSize"), TCValue(8)}, {TCKey("hopSize"), TCValue(2)},
            {TCKey("windowType"), TCValue("Hann")}, {TCKey("audioFile"), TCValue("cello.wav")},
            {TCKey("isEdited"), TCValue(true)}, {TCKey("subObjects"), TCValue(TCArray())}};
    contents.sampleRate = 44100;
    // Matches the fftSize above: 8 / 2 + 1 = 5 bins. No frame count is set; it follows from the
    // magnitudes, 15 values / 5 bins = 3 frames.
    contents.binCount = 5;
    // The planes start at values far enough apart that their ranges do not overlap, so the first
    // float of a plane tells which one it is. The Python check relies on this to verify the order
    // in the file.
    contents.magnitudes = planeOf(15, 1);
    contents.phases = planeOf(15, 100);
    contents.channelMagnitudes = {planeOf(15, 200), planeOf(15, 300)};
    contents.channelPhases = {planeOf(15, 400), planeOf(15, 500)};
    return contents;
}

// Hidden and system entries are listed too, so a temporary file left beside the target shows up
// even when its name starts with a dot.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Reading the bytes with Python as well as with readContents matters: a layout mistake made the
// same way in writer and reader would survive a plain round trip.
TEST(FFTFileFormat, SixPlanesRoundTripAndPythonReadsThem)
{
    TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("cello.tesselfft"));
    TesselError error;
    ASSERT_TRUE(TesselFFTFileFormat::writeContents(sixPlanes(), path, &error)) << error.description().toStdString();
    EXPECT_EQ(namesIn(folder.path()), QStringList{QStringLiteral("cello.tesselfft")});

    // The layout checked here is 8 signature bytes, a little-endian 32-bit header length, the
    // binary property list from offset 12, then the planes without gaps. Plane i starts at 12 +
    // length + i * 60. The order is magnitudes, phases, then magnitudes and phases of one channel
    // before those of the next, hence 200, 400, 300, 500. Types are compared with "is" because a
    // Python bool also passes as an int, and hasPhase has to be stored as a number.
    expectPython(QStringLiteral(R"(
import sys, struct, plistlib, datetime, os
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'TFFTFIL\x01', data[:8]
(length,) = struct.unpack('<I', data[8:12])
assert data[12:20] == b'bplist00'
header = plistlib.loads(data[12:12 + length])
kinds = {'object': dict, 'sampleRate': float, 'binCount': int, 'frameCount': int, 'hasPhase': int,
         'channelCount': int, 'writtenBy': str, 'writtenAt': datetime.datetime}
assert set(header) == set(kinds), sorted(header)
for key, kind in kinds.items():
    assert type(header[key]) is kind, (key, type(header[key]))
assert header['hasPhase'] == 1 and header['channelCount'] == 2 and header['frameCount'] == 3
assert header['binCount'] == 5 and header['sampleRate'] == 44100.0 and header['writtenBy'] == 'Tessel'
obj = header['object']
assert 'id' not in obj and 'subObjects' not in obj, sorted(obj)
assert obj['name'] == 'Cello' and obj['fftSize'] == 8 and obj['isEdited'] is True
plane = 3 * 5 * 4
assert len(data) == 12 + length + 6 * plane, len(data)
firsts = [struct.unpack_from('<f', data, 12 + length + i * plane)[0] for i in range(6)]
assert firsts == [1, 100, 200, 400, 300, 500], firsts
)"),
        {path});

    const std::optional<TesselFFTFileContents> read = TesselFFTFileFormat::readContents(path, &error);
    ASSERT_TRUE(read) << error.description().toStdString();
    const TesselFFTFileContents written = sixPlanes();
    EXPECT_EQ(read->binCount, 5u);
    EXPECT_EQ(read->sampleRate, 44100.0);
    EXPECT_EQ(read->frameCount(), 3u);
    EXPECT_EQ(read->magnitudes, written.magnitudes);
    EXPECT_EQ(read->phases, written.phases);
    EXPECT_EQ(read->channelMagnitudes, written.channelMagnitudes);
    EXPECT_EQ(read->channelPhases, written.channelPhases);
    EXPECT_EQ(read->object.value(u"name"), TCValue("Cello"));
    EXPECT_FALSE(read->object.contains(u"id"));

    // info gives the descriptive fields as typed members; the values expected here are the ones
    // sixPlanes put into the object dictionary and the planes.
    const std::optional<TesselFFTFileInfo> info = TesselFFTFileFormat::info(path, &error);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, QStringLiteral("Cello"));
    EXPECT_EQ(info->fftSize, 8);
    EXPECT_EQ(info->hopSize, 2);
    EXPECT_EQ(info->windowType, QStringLiteral("Hann"));
    EXPECT_EQ(info->audioFileName, QStringLiteral("cello.wav"));
    EXPECT_EQ(info->channelCount, 2);
    EXPECT_TRUE(info->hasPhase);
    EXPECT_TRUE(info->isEdited);
    // Duration is frames times hop over rate, here 6 / 44100 s; the length of the last window is
    // not added.
    EXPECT_DOUBLE_EQ(info->duration(), 3.0 * 2 / 44100);

    // Rewriting replaces the file in place.
    TesselFFTFileContents smaller = sixPlanes();
    // Only the magnitudes are cleared, so two channel phase planes remain without partners. The
    // writer has to leave them out rather than store half a pair.
    smaller.channelMagnitudes.clear();
    ASSERT_TRUE(TesselFFTFileFormat::writeContents(smaller, path, &error));
    EXPECT_TRUE(TesselFFTFileFormat::readContents(path)->channelMagnitudes.empty());
}

// Optional planes of the wrong size are left out and the write still succeeds; only missing
// magnitudes make it fail, as the end of the test shows.
TEST(FFTFileFormat, WhatTheWriterLeavesOut)
{
    TemporaryFolder folder;
    struct Case
    {
        const char *name;
        bool dropPhases;
        qsizetype phaseBytes; ///< 0: as written by sixPlanes
        bool oneChannelShort;
        bool hasPhase;
        // Channel pairs expected after reading back, 0 when none were stored. This is not the
        // header's channelCount, which is 1 in that case.
        std::size_t channels;
    };
    // A full plane has 60 bytes. 56 bytes are one float too few, and 59 are one byte too few. The
    // short-channel case spoils only the second pair, yet both pairs disappear, while the main
    // phase plane stays.
    const Case cases[] = {
        {"no-phase", true, 0, false, false, 0},
        {"short-phase", false, 56, false, false, 0},
        {"short-channel", false, 0, true, true, 0},
        {"all", false, 0, false, true, 2},
    };
    for (const Case &c : cases) {
        TesselFFTFileContents contents = sixPlanes();
        if (c.dropPhases)
            contents.phases = {};
        if (c.phaseBytes)
            contents.phases = contents.phases.slice(0, static_cast<std::size_t>(c.phaseBytes));
        if (c.oneChannelShort)
            contents.channelPhases[1] = contents.channelPhases[1].slice(0, 59);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tesselfft"));
        ASSERT_TRUE(TesselFFTFileFormat::writeContents(contents, path));
        // Receives the file offset at which the planes begin, so the file size minus this value is
        // the size of the stored planes.
        std::uint64_t payload = 0;
        const auto header = TesselFFTFileFormat::metadata(path, &payload);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->value(u"hasPhase"), TCValue(c.hasPhase ? 1 : 0)) << c.name;
        EXPECT_EQ(header->value(u"channelCount"), TCValue(c.channels >= 2 ? 2 : 1)) << c.name;
        // One magnitude plane, perhaps one phase plane, and two planes per channel pair. "all"
        // gives 1 + 1 + 4 = 6 planes or 360 bytes, "short-channel" gives 2 planes or 120 bytes,
        // "no-phase" gives 1 or 60. A dropped plane must leave no bytes behind, or the sizes
        // differ.
        const std::size_t planes = 1 + (c.hasPhase ? 1 : 0) + 2 * c.channels;
        EXPECT_EQ(static_cast<std::uint64_t>(QFileInfo(path).size()), payload + planes * 60) << c.name;
        const auto read = TesselFFTFileFormat::readContents(path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->phases.isNull(), !c.hasPhase) << c.name;
        EXPECT_EQ(read->channelMagnitudes.size(), c.channels) << c.name;
    }

    TesselError error;
    // Default contents hold no magnitudes. That is reported as 103, apart from the 100 used when
    // writing itself fails.
    TesselFFTFileContents empty;
    EXPECT_FALSE(TesselFFTFileFormat::writeContents(empty, folder.filePath(QStringLiteral("none.tesselfft")), &error));
    EXPECT_EQ(error.domain(), QStringLiteral("de.dravolt.tessel.core"));
    EXPECT_EQ(error.code(), 103);
    EXPECT_EQ(error.message(), QStringLiteral("That FFT has no spectrum to export yet."));
}

// A header longer than readers accept used to be written and reported as a success, while the
// exported spectrum could never be read back.
TEST(FFTFileFormat, RefusesToWriteAHeaderReadersWouldRefuse)
{
    TemporaryFolder folder;
    const QString path = folder.write(QStringLiteral("big.tesselfft"), QByteArray("the old file"));
    TesselFFTFileContents contents = sixPlanes();
    // The text takes one byte per character in the binary property list, so 4300000 characters
    // alone exceed the limit of 4194304 bytes.
    contents.object.insert(TCKey("notes"), TCValue(QString(4300000, QLatin1Char('x'))));
    TesselError error;
    EXPECT_FALSE(TesselFFTFileFormat::writeContents(contents, path, &error));
    EXPECT_EQ(error.code(), 100);
    EXPECT_TRUE(error.message().contains(QStringLiteral("big.tesselfft"))) << error.message().toStdString();
    EXPECT_TRUE(error.message().contains(QStringLiteral("4194304"))) << error.message().toStdString();
    // The refusal has to come before the target is touched: the earlier file keeps its content,
    // and no partly written file may remain next to it.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old file"));
    EXPECT_EQ(namesIn(folder.path()), QStringList{QStringLiteral("big.tesselfft")});

    // Just below the limit still writes and reads.
    contents.object.insert(TCKey("notes"), TCValue(QString(4000000, QLatin1Char('x'))));
    ASSERT_TRUE(TesselFFTFileFormat::writeContents(contents, path, &error)) << error.description().toStdString();
    EXPECT_TRUE(TesselFFTFileFormat::readContents(path, &error)) << error.description().toStdString();
}

TEST(FFTFileFormat, AFailedPutInPlaceLeavesNothingBehind)
{
    TemporaryFolder folder;
    // A non-empty folder of that name cannot be replaced by a file.
    const QString path = folder.filePath(QStringLiteral("taken.tesselfft"));
    // The subfolder is what makes the target non-empty.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    TesselError error;
    EXPECT_FALSE(TesselFFTFileFormat::writeContents(sixPlanes(), path, &error));
    EXPECT_EQ(error.code(), 100);
    EXPECT_TRUE(error.message().contains(QStringLiteral("taken.tesselfft"))) << error.message().toStdString();
    // The data may already be written elsewhere when the last step fails, so this checks that the
    // failure also cleans up: only the folder that was there before is left.
    EXPECT_EQ(namesIn(folder.path()), QStringList{QStringLiteral("taken.tesselfft")});

    // The parent folders do not exist and are not created. The message gives just the file name,
    // not the path.
    EXPECT_FALSE(TesselFFTFileFormat::writeContents(
        sixPlanes(), folder.filePath(QStringLiteral("no/such/x.tesselfft")), &error));
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.message(), QStringLiteral("Couldn't write to x.tesselfft."));
}

// The good file is the base for the others, so a case differs from a readable file only in the
// part it is about and its error can be traced to that part.
TEST(FFTFileFormat, RefusesDamagedFiles)
{
    TemporaryFolder folder;
    ASSERT_TRUE(TesselFFTFileFormat::writeContents(sixPlanes(), folder.filePath(QStringLiteral("good.tesselfft"))));
    // Python writes the damaged files from the good one, with XML headers padded with blanks to
    // the exact boundary lengths.
    expectPython(QStringLiteral(R"(
import sys, os, struct, plistlib
folder = sys.argv[1]
good = open(os.path.join(folder, 'good.tesselfft'), 'rb').read()
(length,) = struct.unpack('<I', good[8:12])
header = plistlib.loads(good[12:12 + length])
planes = good[12 + length:]
def save(name, data):
    open(os.path.join(folder, name), 'wb').write(data)
def file(head, body=planes, magic=b'TFFTFIL\x01', declared=None):
    return magic + struct.pack('<I', len(head) if declared is None else declared) + head + body
def padded(h, size):
    xml = plistlib.dumps(h, fmt=plistlib.FMT_XML)
    return xml + b' ' * (size - len(xml))
save('short.tesselfft', good[:11])
save('magic.tesselfft', b'TFFTFIX\x01' + good[8:])
save('version2.tesselfft', b'TFFTFIL\x02' + good[8:])
save('zero-length.tesselfft', file(b'', declared=0))
save('at-limit.tesselfft', file(padded(header, 4194304)))
save('over-limit.tesselfft', file(padded(header, 4194305)))
save('inside-header.tesselfft', file(good[12:12 + length], body=b'', declared=length + 10)[:12 + length + 5])
save('not-plist.tesselfft', file(b'not a property list at all'))
save('array-root.tesselfft', file(plistlib.dumps([1, 2], fmt=plistlib.FMT_BINARY)))
save('one-byte-short.tesselfft', good[:-1])
save('extra-bytes.tesselfft', good + b'\0' * 17)
h = dict(header); h['object'] = 'not a dictionary'
save('Strings Only.tesselfft', file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
h = dict(header); h['frameCount'] = 0
save('no-frames.tesselfft', file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
h = dict(header); h['binCount'] = 0
save('no-bins.tesselfft', file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
h = dict(header); h['frameCount'] = 2 ** 62; h['binCount'] = 2 ** 62
save('overflow.tesselfft', file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
h = dict(header); h['channelCount'] = 2 ** 62
save('overflow-channels.tesselfft', file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
for name, rate in [('nan', float('nan')), ('inf', float('inf')), ('-inf', float('-inf')), ('0', 0.0), ('-1', -1.0),
                   ('text', '44100'), ('missing', None)]:
    h = dict(header)
    if rate is None:
        del h['sampleRate']
    else:
        h['sampleRate'] = rate
    save('rate-%s.tesselfft' % name, file(plistlib.dumps(h, fmt=plistlib.FMT_BINARY)))
)"),
        {folder.path()});

    struct Case
    {
        const char *name;
        // 100 means the file cannot be opened, 101 a wrong signature or version byte, 102 a
        // damaged or cut file, and 103 a sound header that describes no frames or no bins.
        long long code; ///< 0: reads
        const char *message;
    };
    // The limits are exact: a header of 4194304 bytes reads and one more byte is refused; a
    // payload one byte short is refused while 17 extra bytes are ignored. The overflow cases need
    // checked arithmetic: 2^62 * 2^62 wraps to 0 in 64 bits, as does 2^62 channels * 2 planes * 60
    // bytes, and a wrapped size of 0 would pass a plain length comparison.
    const Case cases[] = {
        {"missing.tesselfft", 100, "Couldn't open \u201cmissing.tesselfft\u201d: No such file or directory."},
        {"short.tesselfft", 101, "short.tesselfft is not a Tessel FFT file."},
        {"magic.tesselfft", 101, "magic.tesselfft is not a Tessel FFT file."},
        {"version2.tesselfft", 101, "version2.tesselfft is not a Tessel FFT file."},
        {"zero-length.tesselfft", 102, "zero-length.tesselfft is damaged."},
        {"at-limit.tesselfft", 0, nullptr},
        {"over-limit.tesselfft", 102, "over-limit.tesselfft is damaged."},
        {"inside-header.tesselfft", 102, "inside-header.tesselfft is incomplete."},
        {"not-plist.tesselfft", 102, "not-plist.tesselfft is damaged."},
        {"array-root.tesselfft", 102, "array-root.tesselfft is damaged."},
        {"one-byte-short.tesselfft", 102, "one-byte-short.tesselfft is incomplete \u2014 the spectrum is cut short."},
        {"extra-bytes.tesselfft", 0, nullptr},
        {"Strings Only.tesselfft", 0, nullptr},
        {"no-frames.tesselfft", 103, "no-frames.tesselfft holds no spectrum."},
        {"no-bins.tesselfft", 103, "no-bins.tesselfft holds no spectrum."},
        {"overflow.tesselfft", 102, "overflow.tesselfft is damaged."},
        {"overflow-channels.tesselfft", 102, "overflow-channels.tesselfft is damaged."},
        // Every frequency is a fraction of the rate.
        {"rate-nan.tesselfft", 102,
            "rate-nan.tesselfft is damaged: its sample rate nan is not a finite number above 0."},
        {"rate-inf.tesselfft", 102,
            "rate-inf.tesselfft is damaged: its sample rate inf is not a finite number above 0."},
        {"rate--inf.tesselfft", 102,
            "rate--inf.tesselfft is damaged: its sample rate -inf is not a finite number above 0."},
        {"rate-0.tesselfft", 102, "rate-0.tesselfft is damaged: its sample rate 0 is not a finite number above 0."},
        {"rate--1.tesselfft", 102, "rate--1.tesselfft is damaged: its sample rate -1 is not a finite number above 0."},
        {"rate-text.tesselfft", 102, "rate-text.tesselfft is damaged: it gives no sample rate."},
        {"rate-missing.tesselfft", 102, "rate-missing.tesselfft is damaged: it gives no sample rate."},
    };
    for (const Case &c : cases) {
        TesselError error;
        const auto read = TesselFFTFileFormat::readContents(folder.filePath(QString::fromLatin1(c.name)), &error);
        if (c.code == 0) {
            EXPECT_TRUE(read) << c.name << ": " << error.description().toStdString();
            // Readable cases have a null message, so they must leave the loop before the
            // comparison below.
            continue;
        }
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(error.domain(), QStringLiteral("de.dravolt.tessel.core")) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        // Some messages contain curly quotes or a long dash, so they are decoded as UTF-8; the
        // file names are plain ASCII.
        EXPECT_EQ(error.message(), QString::fromUtf8(c.message)) << c.name;
        // info has to refuse a bad rate too, although it describes the file without handing out
        // planes, because its duration divides by that rate.
        if (QByteArrayView(c.name).startsWith("rate-")) {
            EXPECT_FALSE(TesselFFTFileFormat::info(folder.filePath(QString::fromLatin1(c.name)), &error)) << c.name;
        }
    }

    // The header of a file whose "object" is not a dictionary still reads; its name comes from the file.
    const auto info = TesselFFTFileFormat::info(folder.filePath(QStringLiteral("Strings Only.tesselfft")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, QStringLiteral("Strings Only"));
    EXPECT_TRUE(info->objectDictionary.isEmpty());
    EXPECT_FALSE(info->windowType.has_value());
    EXPECT_TRUE(
        TesselFFTFileFormat::readContents(folder.filePath(QStringLiteral("Strings Only.tesselfft")))->object.isEmpty());

    TesselError error;
    // A folder exists but cannot be opened as a file, so it gets the same code as a missing one.
    // The payload offset is optional and may be null.
    EXPECT_FALSE(TesselFFTFileFormat::metadata(folder.path(), nullptr, &error));
    EXPECT_EQ(error.code(), 100);
}

// The counterpart of the rate cases above: the reader reports such a rate as 102, the writer
// refuses it beforehand with 100 and creates no file.
TEST(FFTFileFormat, WritesNoSampleRateThatReadersRefuse)
{
    TemporaryFolder folder;
    for (const double rate : {std::nan(""), 0.0, -1.0, double(INFINITY)}) {
        TesselFFTFileContents contents = sixPlanes();
        contents.sampleRate = rate;
        TesselError error;
        EXPECT_FALSE(
            TesselFFTFileFormat::writeContents(contents, folder.filePath(QStringLiteral("w.tesselfft")), &error));
        EXPECT_EQ(error.code(), 100);
        EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("w.tesselfft"))));
    }
}

TEST(FFTFileFormat, InfoDuration)
{
    TesselFFTFileInfo info;
    info.frameCount = 100;
    info.hopSize = 512;
    info.sampleRate = 44100;
    // 100 * 512 / 44100 = 1.16099773 s.
    EXPECT_NEAR(info.duration(), 1.16099773, 1e-8);
    // A default or hand-filled info can carry a rate of 0; the duration is then 0 instead of the
    // infinity a division would give.
    info.sampleRate = 0;
    EXPECT_EQ(info.duration(), 0.0);
}
