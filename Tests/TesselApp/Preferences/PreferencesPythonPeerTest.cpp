// python3's plistlib as an independent reader and writer of the settings file.
#include "PreferencesTestFixture.h"

#include <QtCore/QFile>

namespace {

using namespace PreferencesTesting;

// Exchanges the settings file with a separate Python process in both directions. Each test creates
// preferences through the fixture, changes properties and flushes the store, because the script
// sees just what is on disk. The script receives the suite path as sys.argv[1], and a failed
// assert in it ends the process with an error that the test reports. The second test lets Python
// replace the file under live preferences, then uses readAll, which gives an empty array when the
// file cannot be opened, to compare bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PythonPeer : public PreferencesTest
{ };

TEST_F(PythonPeer, EveryKindIsStoredWithTheTypeOtherReadersExpect)
{
    TesselPreferences &p = create();
    p.setShowGuides(false);
    p.setDefaultFFTSize(4096);
    p.setDefaultFontSize(12.0); // whole, yet a real
    p.setDefaultFontName(QStringLiteral("DejaVu Sans"));
    p.setDefaultPoolAuxiliaryKind(AuxiliaryPanelKind::videoPreview);
    p.setPlaybackCursorBehavior(TesselPreferences::PlaybackCursorBehavior::stayAtStopPosition);
    p.setUpdateCheck(UpdateCheckSetting::on);
    p.setCustomSelectionColour(TesselColour{1, 0, 0, 1});
    // The 1.5 lies above the usual 0 to 1 range and has to arrive in the file unclamped.
    p.setDefaultLinkColour(TesselColour{0.1, 0.25, 1.5, 0.5});
    p.setOutputDeviceUID(QStringLiteral("jack:system"));
    p.setAudioBufferSize(256);
    // The unsigned value wraps into a signed 32-bit one, 3000000000 - 2^32 = -1294967296, and the
    // script expects that negative integer.
    p.setMidiDestinationID(static_cast<qint32>(3000000000u));
    p.setCsoundPreferredVersion(7);
    p.setFunctionShortcuts({{QUuid::createUuid(), QStringLiteral("s"), QStringLiteral("Shuffle")},
        {QUuid::createUuid(), QStringLiteral("<"), QStringLiteral("Cresc")}});
    // These calls are static and reach the file through the standard store, which create() has
    // redirected to the suite.
    TesselPreferences::rememberRouting({1, 2});
    TesselPreferences::rememberRouting({3, 4, 5, 6});
    ASSERT_TRUE(store().flush());

    // The script compares with "type(...) is kind" because Python's bool is a subclass of int and
    // 12.0 == 12, so equality alone would let a wrong stored type pass.
    const auto python = TesselTest::runPython(QStringLiteral(R"(
import json, plistlib, sys, uuid
d = plistlib.load(open(sys.argv[1], 'rb'))
def expect(key, kind, value=None):
    assert type(d[key]) is kind, (key, type(d[key]).__name__)
    assert value is None or d[key] == value, (key, d[key])
expect('pref.showGuides', bool, False)
expect('pref.defaultFFTSize', int, 4096)
expect('pref.defaultFontSize', float, 12.0)
expect('pref.defaultFontName', str, 'DejaVu Sans')
expect('pref.defaultPoolAuxiliaryKind', str, 'videoPreview')
expect('pref.playbackCursorBehavior', str, 'stayAtStopPosition')
expect('pref.updateCheck', str, 'on')
expect('pref.outputDeviceUID', str, 'jack:system')
expect('pref.audioBufferSize', int, 256)
expect('pref.midiDestinationID', int, 3000000000 - 2**32)
expect('pref.csoundVersion', int, 7)
for key, value in (('pref.customSelectionColour', [1.0, 0.0, 0.0, 1.0]),
                   ('pref.defaultLinkColour', [0.1, 0.25, 1.5, 0.5])):
    expect(key, list, value)
    assert all(type(c) is float for c in d[key]), d[key]
expect('pref.functionShortcuts', bytes)
shortcuts = json.loads(d['pref.functionShortcuts'])
assert [(s['key'], s['function']) for s in shortcuts] == [('s', 'Shuffle'), ('<', 'Cresc')], shortcuts
for s in shortcuts:
    assert sorted(s) == ['function', 'id', 'key'], s
    assert s['id'] == s['id'].upper() and str(uuid.UUID(s['id'])).upper() == s['id'], s['id']
expect('pref.outputRoutingByChannels', dict, {'2': [1, 2], '4': [3, 4, 5, 6]})
assert all(type(k) is str and all(type(o) is int for o in v) for k, v in d['pref.outputRoutingByChannels'].items())
expect('pref.seededShuffleReverseLegatoShortcuts_v1', bool, True)
print('checked', len(d))
)"),
        {suitePath()});
    EXPECT_TRUE(python.succeeded()) << python.describe();
}

// Another process answers the update question while the application runs: the property follows
// and the file stays exactly as the other process left it.
TEST_F(PythonPeer, AnUpdateAnswerWrittenByAnotherProcessIsFollowedWithoutWriteBack)
{
    TesselPreferences &p = create();
    p.setUpdateCheck(UpdateCheckSetting::on);
    p.setDefaultOSCPort(57120);
    ASSERT_TRUE(store().flush());
    spinFor(100);
    const quint64 writesBefore = store().fileWriteCount();

    // The temporary file sits in the same folder so that os.replace is a rename within one file
    // system: a reader meets the old file or the new one, not half of either.
    const auto python = TesselTest::runPython(QStringLiteral(R"(
import os, plistlib, sys, tempfile
path = sys.argv[1]
with open(path, 'rb') as f:
    d = plistlib.load(f)
d['pref.updateCheck'] = 'off'
fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix='.rewrite')
with os.fdopen(fd, 'wb') as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_BINARY)
os.replace(tmp, path)
)"),
        {suitePath()});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    const QByteArray written = readAll(suitePath());
    // Without this, two failed reads would compare as equal empty arrays at the end.
    ASSERT_FALSE(written.isEmpty());

    ASSERT_TRUE(spinUntil([&] { return p.updateCheck() == UpdateCheckSetting::off; }));
    EXPECT_EQ(p.defaultOSCPort(), 57120);
    // Three flush delays give a scheduled write-back time to happen before its absence is checked.
    spinFor(3 * TesselUserDefaults::flushDelayMilliseconds);
    EXPECT_FALSE(store().hasPendingChanges());
    EXPECT_EQ(store().fileWriteCount(), writesBefore);
    EXPECT_EQ(readAll(suitePath()), written);
}

} // namespace
