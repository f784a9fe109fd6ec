// The loaded table is process-wide and never unloaded: the cases that load a library of their own
// run in a child process each.

#include "CsoundLogCapture.h"
#include "TesselTestSupport.h"

#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselCsound/TesselCsoundInstance.h>
#include <TesselCsound/TesselCsoundLoader.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Stands for a candidate that isn't on disk. The cases below expect the loader to pass over it
// without a log line.
const QString absent = QStringLiteral("/nonexistent/libcsound64.so.6.0");

class CsoundLoader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A value set in the developer's shell would replace the candidate list, as
        // AMissingFileLogsNothing shows, and so decide the outcome of the other cases.
        qunsetenv("TESSEL_CSOUND_LIBRARY");
        // The preference written by the path-order case lands in a file inside the temporary
        // folder, not in the user's own settings.
        TesselUserDefaults::redirectStandardToSuite(folder.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        // The override is static state of the loader, so it has to be lifted here or the next case
        // in this process would inherit it.
        TesselCsoundLoader::setCandidatePathsOverrideForTesting(std::nullopt);
        // TearDown runs before the fixture's members are destroyed, so the defaults are let go
        // while their folder still exists.
        TesselUserDefaults::setStandard(nullptr);
    }
    /// Runs the case in a child process of its own; true in the parent, which is then done.
    static bool ranInAChild()
    {
        // In the child this is the way into the test body. Without it the child would start a
        // child of its own, and so on without end.
        if (TesselTest::isChildRun())
            return false;
        const TesselTest::ProgramResult child = TesselTest::runCurrentTestInChild();
        // EXPECT rather than ASSERT, because the ASSERT macros return void and this function
        // returns a bool. The parent reports the child's failure here and then leaves the case.
        EXPECT_TRUE(TesselTest::childPassed(child)) << child.describe();
        return true;
    }
    QTemporaryDir folder;
};

QString lineFor(const QString &path, const char *rest)
{
    return QStringLiteral("TesselCsoundEngine: ") + path + QLatin1StringView(rest);
}

TEST_F(CsoundLoader, WrongVersionsAndSinglePrecisionAreSkippedForTheNextPath)
{
    if (ranInAChild())
        return;
    // The order is the test: a missing file, two unsupported versions, a single-precision build,
    // then a usable 6180. The 7000 behind it would do as well, so getting 6180 shows that the
    // first usable path ends the scan.
    TesselCsoundLoader::setCandidatePathsOverrideForTesting(QStringList{absent, TESSEL_FAKE_CSOUND_5190,
        TESSEL_FAKE_CSOUND_8000, TESSEL_FAKE_CSOUND_SINGLE, TESSEL_FAKE_CSOUND_6180, TESSEL_FAKE_CSOUND_7000});
    CsoundLogCapture log;
    EXPECT_TRUE(TesselCsoundLoader::isAvailable());
    EXPECT_EQ(TesselCsoundLoader::installedVersion(), 6180);
    // Three lines for four skipped candidates: the absent path leaves none, and nothing is logged
    // for the library that was accepted.
    EXPECT_EQ(log.lines(),
        (QStringList{lineFor(TESSEL_FAKE_CSOUND_5190, " is Csound 5190, not 6 or 7."),
            lineFor(TESSEL_FAKE_CSOUND_8000, " is Csound 8000, not 6 or 7."),
            lineFor(TESSEL_FAKE_CSOUND_SINGLE, " is not a double-precision Csound.")}));
    // Loaded once: later questions neither scan nor log.
    EXPECT_TRUE(TesselCsoundLoader::isAvailable());
    EXPECT_EQ(log.lines().size(), 3);
}

TEST_F(CsoundLoader, AMissingFunctionEndsTheScanAndAFailedScanIsNotRemembered)
{
    if (ranInAChild())
        return;
    // The first library has a supported version but lacks one function. The complete 6180 after it
    // must not be reached, unlike in the case above, where an unsuitable library leads on to the
    // next path.
    TesselCsoundLoader::setCandidatePathsOverrideForTesting(
        QStringList{TESSEL_FAKE_CSOUND_6180_NO_SCORE_EVENT, TESSEL_FAKE_CSOUND_6180});
    CsoundLogCapture log;
    EXPECT_FALSE(TesselCsoundLoader::isAvailable());
    const QString line = QStringLiteral("TesselCsoundEngine: Csound not available (csoundScoreEvent missing in %1).")
                             .arg(TESSEL_FAKE_CSOUND_6180_NO_SCORE_EVENT);
    EXPECT_EQ(log.lines(), QStringList{line});
    // The version of the incomplete library is still reported, which lets the message below tell
    // an unusable Csound from none. The question scans again, hence the same line a second time.
    EXPECT_EQ(TesselCsoundLoader::installedVersion(), 6180);
    EXPECT_EQ(log.lines(), (QStringList{line, line}));
    // 6180 is written out as 6.18.0: 6180 / 1000 is 6, 6180 / 10 % 100 is 18 and 6180 % 10 is 0.
    EXPECT_EQ(TesselCsoundLoader::notInstalledMessage(6180),
        QStringLiteral("This computer has Csound 6.18.0, but Tessel plays with Csound 6 or 7. Install Csound "
                       "6.18 (Debian package libcsound64-6.0), or get it from "
                       "https://github.com/csound/csound/releases/tag/6.18.1."));
    // With no function table to call through, an instance can still be created, but it has to
    // refuse each request and report a rate of 0 instead of crashing.
    auto engine = TesselCsoundInstance::create();
    EXPECT_FALSE(engine->hasInstance());
    EXPECT_FALSE(engine->setOption(QStringLiteral("--env:INCDIR+=/tmp")));
    EXPECT_FALSE(engine->start());
    EXPECT_EQ(engine->sampleRate(), 0);
}

TEST_F(CsoundLoader, AMissingFileLogsNothing)
{
    if (ranInAChild())
        return;
    // The variable replaces the whole default list, so the absent file is the sole candidate.
    // SetUp unsets it again for a later case.
    qputenv("TESSEL_CSOUND_LIBRARY", absent.toUtf8());
    EXPECT_EQ(TesselCsoundLoader::candidateLibraryPaths(), QStringList{absent});
    CsoundLogCapture log;
    EXPECT_FALSE(TesselCsoundLoader::isAvailable());
    // Version 0 means that no library was found, and it selects the "isn't installed" wording
    // below.
    EXPECT_EQ(TesselCsoundLoader::installedVersion(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(TesselCsoundLoader::notInstalledMessage(0),
        QStringLiteral("Csound isn't installed on this computer. Install Csound 6.18 (Debian package "
                       "libcsound64-6.0), or get it from https://github.com/csound/csound/releases/tag/6.18.1."));
}

TEST_F(CsoundLoader, DefaultPathsPutCsoundSevenFirstOnlyWhenPreferred)
{
    qputenv("TESSEL_CSOUND_LIBRARY", "");
    const QString arch = QStringLiteral("/usr/lib/x86_64-linux-gnu/libcsound64.so.6.0");
    const QString home = QDir::homePath() + QStringLiteral("/.local/lib/libcsound64.so.6.0");
    const QString seven = QStringLiteral("/usr/local/lib/libcsound64.so.7.0");
    const QStringList rest{QStringLiteral("/usr/local/lib/libcsound64.so.6.0"),
        QStringLiteral("/usr/lib64/libcsound64.so.6.0"), QStringLiteral("/usr/lib/libcsound64.so.6.0")};
    // Without a preference for 7, its path comes third, after the distribution's and the home
    // folder's Csound 6.
    const QStringList sevenThird = QStringList{arch, home, seven} + rest;
    EXPECT_EQ(TesselCsoundLoader::candidateLibraryPaths(), sevenThird);
    // Preferences 0 and 6 give the same list. 7 moves one path to the front and leaves the order
    // of the others alone.
    for (qint64 preference : {0, 6, 7}) {
        TesselUserDefaults::standard().setInteger(TesselDefaultsKeys::csoundVersion, preference);
        EXPECT_EQ(TesselCsoundLoader::candidateLibraryPaths(),
            (preference == 7 ? QStringList{seven, arch, home} + rest : sevenThird))
            << preference;
    }
    // This asks about the real machine, as no override is set: a Csound 6 has to be installed for
    // the case to pass.
    EXPECT_TRUE(TesselCsoundLoader::isMajorVersionInstalled(6));
    EXPECT_FALSE(TesselCsoundLoader::isMajorVersionInstalled(5));
}

TEST_F(CsoundLoader, CsoundSevenIsCalledThroughTheAdapters)
{
    if (ranInAChild())
        return;
    TesselCsoundLoader::setCandidatePathsOverrideForTesting(QStringList{TESSEL_FAKE_CSOUND_7000});
    ASSERT_TRUE(TesselCsoundLoader::isAvailable());
    EXPECT_EQ(TesselCsoundLoader::installedVersion(), 7000);
    {
        // The block ends the engine's life before the record is read, so that csoundDestroy is
        // already in it.
        auto engine = TesselCsoundInstance::create();
        QStringList messages;
        engine->setOnMessage([&](const QString &text) { messages << text; });
        ASSERT_TRUE(engine->hasInstance());
        EXPECT_TRUE(engine->setOption(QStringLiteral("--env:INCDIR+=/a b")));
        EXPECT_TRUE(engine->compileOrchestra(QStringLiteral("instr 1\nendin")));
        ASSERT_TRUE(engine->start());
        EXPECT_EQ(messages, QStringList{QStringLiteral("fake Csound started\n")});
        EXPECT_EQ(engine->outputChannelCount(), 2u);
        // This shows up in the record as csoundEvent, and the score line after it as
        // csoundEventString. The function missing in the 6180 case, csoundScoreEvent, isn't called
        // here.
        engine->fireInstrumentEvent({1, 0.5, 2});
        EXPECT_TRUE(engine->readScore(QStringLiteral("i 1 0 1")));
        // The number is what evaluating the ftgen line in the record returns. The values are then
        // copied in under that number by csoundTableCopyIn.
        EXPECT_EQ(engine->createTable({0.25, 0.5}), 101);
        engine->stop();
        EXPECT_EQ(engine->sampleRate(), 0);
    }
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so this is the
    // very copy the loader opened, with the calls it recorded. A fresh copy would have an empty
    // record.
    void *fake = dlopen(TESSEL_FAKE_CSOUND_7000, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    auto record = reinterpret_cast<const char *(*)()>(dlsym(fake, "tesselFakeCsoundRecord"));
    ASSERT_NE(record, nullptr);
    // The record is compared as one string, so an extra, missing or swapped call fails: the option
    // goes in before the compile, and the compile comes before the start.
    EXPECT_EQ(QString::fromUtf8(record()),
        QStringLiteral("csoundInitialize(3)\n"
                       "csoundCreate(null)\n"
                       "csoundSetOption(--env:INCDIR+=/a b)\n"
                       "csoundCompileOrc(instr 1\nendin, 0)\n"
                       // The channel count is checked after the compile and after the start.
                       "csoundGetChannels(0)\n"
                       "csoundSetHostAudioIO\n"
                       "csoundStart\n"
                       "csoundGetChannels(0)\n"
                       "csoundGetChannels(0)\n"
                       "csoundEvent(0, 1, 0.5, 3, 0)\n"
                       "csoundEventString(i 1 0 1, 0)\n"
                       "csoundEvalCode(itesseltable ftgen 0, 0, -2, -2, 0\nreturn itesseltable\n)\n"
                       "csoundTableCopyIn(101, 0.25, 0)\n"
                       "csoundReset\n"
                       "csoundDestroy\n"));
}

// Both streams are joined, so it doesn't matter which one the program prints to. A program that
// can't be started gives an empty string, which then fails the caller's contains check.
QString peerOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Runs in the test process itself with the real library, which stays loaded afterwards. The cases
// that load fakes are kept apart from it by their child processes.
TEST_F(CsoundLoader, TheDefaultListLoadsTheInstalledCsound)
{
    ASSERT_TRUE(TesselCsoundLoader::isAvailable());
    const int version = TesselCsoundLoader::installedVersion();
    // For example 6181 becomes 6, 618 % 100 = 18 and 1, that is "6.18.1".
    const QString dotted = QStringLiteral("%1.%2.%3").arg(version / 1000).arg(version / 10 % 100).arg(version % 10);
    // Debian's package version ("1:6.18.1+dfsg-4") and the program's banner ("6.18") agree with it.
    const QString package = peerOutput(QStringLiteral("dpkg-query"),
        {QStringLiteral("-W"), QStringLiteral("-f"), QStringLiteral("${Version}"), QStringLiteral("libcsound64-6.0")});
    // The colon and the plus sign fence the version in, so that 6.18.1 can't match inside 6.18.10
    // or 16.18.1.
    EXPECT_TRUE(package.contains(QStringLiteral(":") + dotted + QStringLiteral("+"))) << package.toStdString();
    const QString banner = peerOutput(QStringLiteral(TESSEL_CSOUND_PROGRAM), {QStringLiteral("--version")});
    EXPECT_TRUE(banner.contains(QStringLiteral("%1.%2").arg(version / 1000).arg(version / 10 % 100)))
        << banner.toStdString();
}

} // namespace
