// Finding the lilypond program: download folders by version, the version line, picks by hand and
// the cached search, against small scripted programs.
#include "TesselTestSupport.h"

#include <TesselApp/Notation/LilyPondToolchain.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Each test works in its own temporary folder, and the standard defaults are redirected to a plist
// inside it, so a path stored through m_store doesn't reach another test.
class LilyPondToolchainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_store = TesselUserDefaults::redirectStandardToSuite(m_folder.filePath(QStringLiteral("defaults.plist")));
    }
    void TearDown() override { TesselUserDefaults::setStandard(nullptr); }

    /// An executable shell script at `relative` below the folder.
    QString program(const QString &relative, const QByteArray &body, bool executable = true)
    {
        const QString path = m_folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        // Closed before it's ever run: the script must be on disk in full, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        // The set replaces the file's permissions, so without the execute bit the program exists
        // but can't be started, which is what the unfit candidates need.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Declared before m_store, so it's destroyed after it and the folder outlives the store kept
    // in it.
    TesselTest::TemporaryFolder m_folder;
    std::shared_ptr<TesselUserDefaults> m_store;
};

TEST_F(LilyPondToolchainTest, DownloadFoldersGoByVersionAndTheFirstFolderWinsATie)
{
    const QString first = m_folder.filePath(QStringLiteral("first"));
    const QString second = m_folder.filePath(QStringLiteral("second"));
    // 2.24.9 against 2.24.10 tells numbers from text: compared as text, 9 would come out above 10.
    program(QStringLiteral("first/lilypond-2.24.9/bin/lilypond"), "");
    const QString highest = program(QStringLiteral("first/lilypond-2.24.10/bin/lilypond"), "");
    // This folder and the next carry higher versions than the expected winner, yet neither may
    // win: one is spelled with capitals, the other holds a program that can't be executed.
    program(QStringLiteral("first/LilyPond-2.99.0/bin/lilypond"), "");
    program(QStringLiteral("first/lilypond-2.30.0/bin/lilypond"), "", false);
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
    // In turn: blank lines are passed over and the found line is trimmed; a failing exit discards
    // even a good line; no output gives no version; bytes 0xFF 0xFE aren't valid UTF-8, so they
    // give none either.
    const Case cases[] = {
        {"printf '\\n\\n  GNU LilyPond 2.24.4\\t\\nB\\n'\n", QStringLiteral("GNU LilyPond 2.24.4")},
        {"echo 'GNU LilyPond 2.24.4'; exit 1\n", std::nullopt},
        {"exit 0\n", std::nullopt},
        {"printf '\\377\\376\\n'\n", std::nullopt},
    };
    int index = 0;
    for (const Case &c : cases) {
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
    EXPECT_EQ(LilyPondToolchain::program(m_folder.filePath(QStringLiteral("LilyPond.app"))), std::nullopt);
    // The file exists but isn't executable, so being picked by hand isn't enough.
    EXPECT_EQ(LilyPondToolchain::program(program(QStringLiteral("notes.txt"), "", false)), std::nullopt);
}

TEST_F(LilyPondToolchainTest, AChosenProgramLeadsAndAMissingOneIsPassedOver)
{
    const QString chosen = program(QStringLiteral("mine/lilypond"), "echo mine\n");
    m_store->setValue(QStringLiteral("pref.lilyPondPath"), TCValue(chosen));
    EXPECT_EQ(LilyPondToolchain::refresh(), chosen);
    EXPECT_EQ(LilyPondToolchain::executablePath(), chosen) << "cached";
    QFile::remove(chosen);
    EXPECT_EQ(LilyPondToolchain::executablePath(), chosen) << "the cache lasts until a refresh";
    const std::optional<QString> found = LilyPondToolchain::refresh();
    EXPECT_NE(found, chosen);
    // With the chosen program gone, the outcome depends on the machine running the test, so only
    // whether something was found is compared.
    EXPECT_EQ(found.has_value(), TesselTest::hasProgram(QStringLiteral("lilypond")));
    m_store->setValue(QStringLiteral("pref.lilyPondPath"), TCValue(QString()));
    EXPECT_EQ(LilyPondToolchain::chosenPath(), std::nullopt) << "empty means automatic";
}

} // namespace
