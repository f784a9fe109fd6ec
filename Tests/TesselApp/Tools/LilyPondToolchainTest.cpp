// Finding the lilypond program: download folders by version, the version line, picks by hand and
// the cached search, against small scripted programs.
#include "TesselTestSupport.h"

#include <TesselApp/Shell/LilyPondToolchain.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// The toolchain is driven through static functions, so its inputs are shared by the whole process.
// The fixture swaps in its own defaults and search places, and TearDown puts both back so that no
// test sees the folder of another.
class LilyPondToolchainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_store = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override
    {
        // Cleared even in tests that never set it. A leftover override would send the next test's
        // search into a folder belonging to this one.
        LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
        TesselUserDefaults::setStandard(nullptr);
    }

    /// Search places inside the folder: the fixed programs and archive folders given, and a shell
    /// script answering `shellBody`.
    void placeSearch(const QStringList &fixed, const QStringList &archives, const QByteArray &shellBody = "exit 1\n")
    {
        QStringList fixedPaths;
        for (const QString &relative : fixed)
            fixedPaths.append(m_folder.filePath(relative));
        QStringList archivePaths;
        for (const QString &relative : archives)
            archivePaths.append(m_folder.filePath(relative));
        // The shell script is written even when a test names none: the default body exits with
        // status 1, so the last step of the search gives no answer instead of asking the machine's
        // real login shell.
        LilyPondToolchain::setSearchPlacesForTesting(LilyPondToolchain::SearchPlaces{
            fixedPaths, archivePaths, program(QStringLiteral("shell/login-shell"), shellBody)});
    }

    /// An executable shell script at `relative` below the folder.
    QString program(const QString &relative, const QByteArray &body, bool executable = true)
    {
        const QString path = m_folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The first line lets the file be started directly as a program. With an empty body the
        // script prints nothing and exits with status 0, which is enough where only the path
        // matters.
        file.write("#!/bin/sh\n" + body);
        // Closed before anyone runs it: Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        // The permissions are set as a whole, so a file made with `executable` false has no
        // execute bit and stands for something that merely has the right name.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Declared before the store so that it is destroyed after it, members being destroyed in
    // reverse order.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_store;
};

TEST_F(LilyPondToolchainTest, DownloadFoldersGoByVersionAndTheFirstFolderWinsATie)
{
    const QString first = m_folder.filePath(QStringLiteral("first"));
    const QString second = m_folder.filePath(QStringLiteral("second"));
    // As text "2.24.9" sorts after "2.24.10"; by number 10 beats 9, so the next folder has to win.
    program(QStringLiteral("first/lilypond-2.24.9/bin/lilypond"), "");
    const QString highest = program(QStringLiteral("first/lilypond-2.24.10/bin/lilypond"), "");
    // Two decoys with higher versions than the winner: the first has a folder name in the wrong
    // case, the second a program without the execute bit. Neither may be picked.
    program(QStringLiteral("first/LilyPond-2.99.0/bin/lilypond"), "");
    program(QStringLiteral("first/lilypond-2.30.0/bin/lilypond"), "", false);
    // The same version in the second folder. Swapping the two folders in the calls below swaps the
    // winner, so the order of the list decides a tie.
    const QString tied = program(QStringLiteral("second/lilypond-2.24.10/bin/lilypond"), "");
    EXPECT_EQ(LilyPondToolchain::archiveBinary({first, second}), highest);
    EXPECT_EQ(LilyPondToolchain::archiveBinary({second, first}), tied);
    EXPECT_EQ(LilyPondToolchain::archiveBinary({m_folder.filePath(QStringLiteral("missing"))}), std::nullopt);
}

TEST_F(LilyPondToolchainTest, TheVersionIsTheFirstNonEmptyLineOfASuccessfulRun)
{
    struct Case
    {
        QByteArray body;
        std::optional<QString> version;
    };
    // The first body prints two empty lines, then the version with spaces before and a tab after
    // it, then a line that is ignored. The second prints a good version but fails. The third
    // succeeds in silence, and the last prints the bytes FF FE, which are not valid UTF-8.
    const Case cases[] = {
        {"printf '\\n\\n  GNU LilyPond 2.24.4\\t\\nB\\n'\n", QStringLiteral("GNU LilyPond 2.24.4")},
        {"echo 'GNU LilyPond 2.24.4'; exit 1\n", std::nullopt},
        {"exit 0\n", std::nullopt},
        {"printf '\\377\\376\\n'\n", std::nullopt},
    };
    int index = 0;
    for (const Case &c : cases) {
        // The index gives each script a folder of its own, v0 to v3, while the program keeps the
        // name lilypond.
        const QString path = program(QStringLiteral("v%1/lilypond").arg(index++), c.body);
        EXPECT_EQ(LilyPondToolchain::version(path), c.version) << c.body.toStdString();
    }
    EXPECT_EQ(LilyPondToolchain::version(m_folder.filePath(QStringLiteral("none"))), std::nullopt);
}

TEST_F(LilyPondToolchainTest, APickStandsForItselfItsBinOrItsFolder)
{
    const QString binary = program(QStringLiteral("lilypond-2.24.4/bin/lilypond"), "");
    const QString download = m_folder.filePath(QStringLiteral("lilypond-2.24.4"));
    EXPECT_EQ(LilyPondToolchain::program(download), binary);
    EXPECT_EQ(LilyPondToolchain::program(binary), binary);
    EXPECT_EQ(LilyPondToolchain::program(download + QStringLiteral("/bin")), binary);
    // This name does not exist in the folder, while the next one exists but cannot be executed;
    // both give no program.
    EXPECT_EQ(LilyPondToolchain::program(m_folder.filePath(QStringLiteral("LilyPond.app"))), std::nullopt);
    EXPECT_EQ(LilyPondToolchain::program(program(QStringLiteral("notes.txt"), "", false)), std::nullopt);
}

TEST_F(LilyPondToolchainTest, AChosenProgramLeadsAndAMissingOneIsPassedOver)
{
    const QString chosen = program(QStringLiteral("mine/lilypond"), "echo mine\n");
    m_store->setValue(QStringLiteral("pref.lilyPondPath"), TCValue(chosen));
    EXPECT_EQ(LilyPondToolchain::refresh(), chosen);
    EXPECT_EQ(LilyPondToolchain::executablePath(), chosen) << "cached";
    // The file goes but the cache is not checked against the disk, so executablePath() keeps
    // naming it until refresh() searches again.
    QFile::remove(chosen);
    EXPECT_EQ(LilyPondToolchain::executablePath(), chosen) << "the cache lasts until a refresh";
    // The search places are not replaced in this test, so with the choice gone the search goes on
    // to the real machine. The expected result therefore depends on whether lilypond is installed
    // there.
    const std::optional<QString> found = LilyPondToolchain::refresh();
    EXPECT_NE(found, chosen);
    EXPECT_EQ(found.has_value(), TesselTest::hasProgram(QStringLiteral("lilypond")));
    m_store->setValue(QStringLiteral("pref.lilyPondPath"), TCValue(QString()));
    EXPECT_EQ(LilyPondToolchain::chosenPath(), std::nullopt) << "empty means automatic";
}

TEST_F(LilyPondToolchainTest, TheSearchGoesChosenFixedArchivesThenTheLoginShell)
{
    const QString chosen = program(QStringLiteral("mine/lilypond"), "");
    const QString usrLocal = program(QStringLiteral("usr-local/lilypond"), "");
    const QString usr = program(QStringLiteral("usr/lilypond"), "");
    const QString archived = program(QStringLiteral("opt/lilypond-2.24.1/bin/lilypond"), "");
    const QString viaShell = program(QStringLiteral("elsewhere/lilypond"), "");
    const QByteArray answer = "echo '" + viaShell.toUtf8() + "'\n";

    // A candidate is ready at every stage. Each removal below takes away the current winner, so
    // the next stage has to answer, and the order is proved one step at a time.
    placeSearch(
        {QStringLiteral("usr-local/lilypond"), QStringLiteral("usr/lilypond")}, {QStringLiteral("opt")}, answer);
    m_store->setValue(QStringLiteral("pref.lilyPondPath"), TCValue(chosen));
    EXPECT_EQ(LilyPondToolchain::resolve(), chosen);
    QFile::remove(chosen);
    EXPECT_EQ(LilyPondToolchain::resolve(), usrLocal) << "a deleted choice is passed over";
    QFile::remove(usrLocal);
    EXPECT_EQ(LilyPondToolchain::resolve(), usr);
    QFile::remove(usr);
    EXPECT_EQ(LilyPondToolchain::resolve(), archived);
    QFile::remove(archived);
    EXPECT_EQ(LilyPondToolchain::resolve(), viaShell) << "the shell's answer, trimmed of its line break";

    struct Case
    {
        const char *why;
        QByteArray body;
        bool found;
    };
    // The shell's output counts only if it is a single path once trimmed. A greeting before the
    // path spoils the answer, while spaces and extra line breaks around it do not.
    const Case shells[] = {
        {"exit status 1", "exit 1\n", false},
        {"two lines", "echo 'Welcome'; " + answer, false},
        {"spaces around the path", "printf '  %s \\n\\n' '" + viaShell.toUtf8() + "'\n", true},
        {"not a program", "echo /nonexistent/lilypond\n", false},
        {"silence", "exit 0\n", false},
    };
    for (const Case &c : shells) {
        // The preference still names the deleted choice, which is passed over, and there are no
        // fixed programs or archives, so the shell alone decides.
        placeSearch({}, {}, c.body);
        EXPECT_EQ(LilyPondToolchain::resolve(), c.found ? std::optional(viaShell) : std::nullopt) << c.why;
    }
}

TEST_F(LilyPondToolchainTest, TheLoginShellGetsNoTerminalAndAHangingProgramIsKilledAtTheLimit)
{
    // A profile that reads stdin sees end of file at once instead of waiting for a terminal.
    const QString viaShell = program(QStringLiteral("elsewhere/lilypond"), "");
    placeSearch({}, {}, "read line; echo '" + viaShell.toUtf8() + "'\n");
    EXPECT_EQ(LilyPondToolchain::resolve(), viaShell);

    // The script would run for a minute. The lower bound shows that version() waited for its
    // limit, with 100 ms of slack for the timer, and the upper one that it gave up within five
    // seconds after it.
    const QString hanging = program(QStringLiteral("hang/lilypond"), "sleep 60\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(LilyPondToolchain::version(hanging), std::nullopt);
    EXPECT_GE(clock.elapsed(), LilyPondToolchain::childTimeoutMilliseconds - 100);
    EXPECT_LT(clock.elapsed(), LilyPondToolchain::childTimeoutMilliseconds + 5000);
}

TEST_F(LilyPondToolchainTest, TheCacheAnswersTheMainThreadWithoutSearchingAndAnnouncesResults)
{
    const QString found = program(QStringLiteral("usr/lilypond"), "");
    // Only the first of the two fixed programs exists. The second is there to show that its folder
    // is listed all the same.
    placeSearch({QStringLiteral("usr/lilypond"), QStringLiteral("snap/lilypond")}, {});
    int announced = 0;
    QObject context;
    QObject::connect(&LilyPondToolchain::events(), &LilyPondToolchainEvents::resolved, &context, [&] { ++announced; });
    EXPECT_EQ(LilyPondToolchain::refresh(), found);
    // No event loop runs between the calls, so the signal has been delivered by the time refresh()
    // returns.
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(LilyPondToolchain::isAvailableNow());
    EXPECT_EQ(LilyPondToolchain::cachedPath(), found);
    // The folder of the program found comes first, then the folder of each fixed place in order,
    // whether or not a program is there. Here usr appears twice for that reason.
    EXPECT_EQ(LilyPondToolchain::supplementaryPathDirectories(),
        QStringList({m_folder.filePath(QStringLiteral("usr")), m_folder.filePath(QStringLiteral("usr")),
            m_folder.filePath(QStringLiteral("snap"))}))
        << "duplicates kept";
    QFile::remove(found);
    // A search that finds nothing replaces the cached path too, and the leading entry of the list
    // goes with it.
    EXPECT_EQ(LilyPondToolchain::refresh(), std::nullopt);
    EXPECT_FALSE(LilyPondToolchain::isAvailableNow());
    EXPECT_EQ(LilyPondToolchain::supplementaryPathDirectories(),
        QStringList({m_folder.filePath(QStringLiteral("usr")), m_folder.filePath(QStringLiteral("snap"))}));
}

TEST_F(LilyPondToolchainTest, VersionTextsCompareByTheirNumbers)
{
    EXPECT_LT(LilyPondToolchain::compareNumerically(u"2.24.9", u"2.24.10"), 0);
    EXPECT_GT(LilyPondToolchain::compareNumerically(u"2.25.0", u"2.24.99"), 0);
    // A leading zero does not count, so 04 equals 4. In the next case the shorter text is the
    // smaller one when everything before its end is equal.
    EXPECT_EQ(LilyPondToolchain::compareNumerically(u"2.24.04", u"2.24.4"), 0);
    EXPECT_LT(LilyPondToolchain::compareNumerically(u"2.24", u"2.24.1"), 0);
}

TEST_F(LilyPondToolchainTest, DebiansLilyPondIsFoundAndNamesItsVersion)
{
    // This test needs a real installation and is skipped without one.
    if (!QFileInfo(QStringLiteral("/usr/bin/lilypond")).isExecutable())
        GTEST_SKIP() << "lilypond is not installed";
    LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
    // The redirected defaults hold no choice, so the real search places decide.
    const std::optional<QString> found = LilyPondToolchain::resolve();
    ASSERT_TRUE(found.has_value());
    const std::optional<QString> version = LilyPondToolchain::version(*found);
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->startsWith(QStringLiteral("GNU LilyPond 2."))) << version->toStdString();
}

} // namespace
