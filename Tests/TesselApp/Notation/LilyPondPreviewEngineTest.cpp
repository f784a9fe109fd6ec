// The notation preview engine over scripted lilypond programs (status texts, debounce, staleness,
// termination, clean-up, exports) and over Debian's lilypond (a real engraving, document text that
// must stay text, MusicXML that xmllint reads).
#include "TesselTestSupport.h"

#include <FakeLilyPond.h>

#include <TesselApp/Notation/LilyPondPreviewEngine.h>
#include <TesselApp/Shell/LilyPondToolchain.h>

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

// Starts from a dictionary that holds only the type, then sets each entry by key, so the values
// take the same path as a later edit through setValueForKey. That call takes the value first and
// the key second.
TesselObjectPtr object(const TCDictionary &values)
{
    const TesselObjectPtr made = TesselObject::objectFromXMLDictionary(TCDictionary{{"type", "TesselObject"}});
    for (const TCDictionaryEntry &entry : values)
        made->setValueForKey(entry.value, entry.key);
    return made;
}

/// A sequence of `count` quarter notes at 120 bpm, with a name and an annotation of its own.
TesselObjectPtr sequence(const QString &name, int count = 4, const QString &annotation = {})
{
    // Notes lie end to end from time 0: note i starts at 0.5 * i and lasts 0.5 s, so four notes
    // fill 2 s. The pitch cycles through 440, 550, 660 and 770 Hz. An empty annotation leaves the
    // description key unset.
    const TesselObjectPtr made = object({{"name", name}, {"start", 0.0}});
    for (int i = 0; i < count; ++i) {
        TCDictionary values{
            {"start", 0.5 * i}, {"duration", 0.5}, {"frequency", 440.0 * (1 + (i % 4) / 4.0)}, {"volume", -20.0}};
        if (!annotation.isEmpty())
            values.insert(TCKey(u"description"), TCValue(annotation));
        made->addSubObject(object(values), false);
    }
    // Runs once, after the last note has been added, so the sequence is brought up to date for the
    // whole set before an engine reads it.
    made->update();
    return made;
}

// Gives each test its own folder, which holds the runtime directory, the scripted program and the
// marker files. The engines are locals of the test bodies, so they are gone before TearDown runs.
class LilyPondPreviewEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TesselPlugins::registerAll();
        // Must be set before an engine is constructed: the work folder is expected below this
        // directory, which keeps the tests out of the user's real runtime directory.
        qputenv("XDG_RUNTIME_DIR", m_folder.filePath(QStringLiteral("runtime")).toUtf8());
        QDir().mkpath(m_folder.filePath(QStringLiteral("runtime")));
    }
    void TearDown() override
    {
        // The order matters: the override is dropped first, so that the refresh looks in the
        // ordinary places again and a later test does not inherit a program from this folder.
        LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
        LilyPondToolchain::refresh();
    }

    /// A scripted lilypond; its output base is in $out.
    void fake(const QByteArray &body) { ASSERT_TRUE(TesselTest::installFakeLilyPond(m_folder.path(), body)); }

    // Runs the event loop until a generation of at least `number` has ended, or returns false on
    // timeout. It connects only after the caller has started the regeneration, so it relies on the
    // end being signalled from a later event loop turn and not from within regenerateNow. Keeping
    // the maximum means that a late end of an older generation cannot hide a newer one.
    bool waitForEnd(LilyPondPreviewEngine &engine, qint64 number, int milliseconds = 20000)
    {
        qint64 last = 0;
        const auto connection = QObject::connect(
            &engine, &LilyPondPreviewEngine::regenerationEnded, [&last](qint64 n) { last = std::max(last, n); });
        const bool ended = TesselTest::waitUntil([&] { return last >= number; }, milliseconds);
        // The lambda writes to a local of this function, so the connection must be gone before the
        // return; the engine goes on emitting afterwards.
        QObject::disconnect(connection);
        return ended;
    }

    // Hidden files are listed too, so a leftover dot file would break the comparison. Sorting by
    // name makes the list comparable as a whole.
    static QStringList files(const LilyPondPreviewEngine &engine)
    {
        return QDir(engine.workDirectory()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TesselTest::TemporaryFolder m_folder;
};

TEST_F(LilyPondPreviewEngineTest, EveryOutcomeHasItsStatusText)
{
    // One scripted run and what it must lead to. A status of nullopt stands for success; `pdf`
    // tells whether a PDF path must be on show afterwards.
    struct Case
    {
        const char *why;
        QByteArray body;
        std::optional<QString> status;
        bool pdf;
    };
    // In the bodies, %% is printf's escape for one percent sign, and '"'"' puts a single quote
    // inside a single-quoted shell string. In the second case stderr has two progress lines before
    // the error: those are cut, the indentation of the line after the error stays, and the blank
    // end is trimmed.
    const Case cases[] = {
        {"success", "printf '%%PDF-1.4' > \"$out.pdf\"\n", std::nullopt, true},
        {"errors from the first error or warning line",
            "printf 'Processing `x.ly'\"'\"'\\nParsing...\\nx.ly:3:4: error: not a note\\n  c4 q\\n\\n' >&2; exit 1\n",
            QStringLiteral("x.ly:3:4: error: not a note\n  c4 q"), false},
        {"a warning starts the message too", "printf 'a\\nx.ly:1:1: warning: odd\\n' >&2; exit 1\n",
            QStringLiteral("x.ly:1:1: warning: odd"), false},
        {"no marked line: all of it", "printf '  plain trouble \\n' >&2; exit 1\n", QStringLiteral("plain trouble"),
            false},
        {"silent failure", "exit 3\n", QStringLiteral("lilypond exited with status 3"), false},
        {"no score", "exit 0\n", QStringLiteral("LilyPond finished without making a score."), false},
        {"a PDF with a failing status is no success", "printf '%%PDF' > \"$out.pdf\"; exit 1\n",
            QStringLiteral("lilypond exited with status 1"), false},
    };
    for (const Case &c : cases) {
        fake(c.body);
        LilyPondPreviewEngine engine;
        const qint64 number = engine.regenerateNow(sequence(QStringLiteral("Tune")), nullptr);
        // Holds right after the call because no event has been handled since, so even a script
        // that exits at once cannot have been reported yet.
        EXPECT_TRUE(engine.isCompiling()) << c.why;
        ASSERT_TRUE(waitForEnd(engine, number)) << c.why;
        EXPECT_FALSE(engine.isCompiling()) << c.why;
        EXPECT_EQ(engine.statusMessage(), c.status) << c.why;
        EXPECT_EQ(!engine.pdfPath().isEmpty(), c.pdf) << c.why;
        // A new engine per case counts from 1, hence preview-1. The source path is expected after
        // failures too, not just when a PDF was made.
        EXPECT_EQ(engine.lastLyPath(), QDir(engine.workDirectory()).filePath(QStringLiteral("preview-1.ly"))) << c.why;
        if (c.pdf) {
            EXPECT_EQ(engine.pdfPath(), QDir(engine.workDirectory()).filePath(QStringLiteral("preview-1.pdf")));
        }
    }

    fake("exit 0\n");
    // Without any execute bit the file is still in its place but cannot be started, so this
    // reaches the launch failure and not a failing exit status. Just the prefix is compared, as
    // the reason after it depends on the system.
    QFile::setPermissions(m_folder.filePath(QStringLiteral("bin/lilypond")), QFile::ReadOwner);
    LilyPondPreviewEngine engine;
    ASSERT_TRUE(waitForEnd(engine, engine.regenerateNow(sequence(QStringLiteral("Tune")), nullptr)));
    ASSERT_TRUE(engine.statusMessage().has_value());
    EXPECT_TRUE(engine.statusMessage()->startsWith(QStringLiteral("Couldn't launch lilypond: ")))
        << engine.statusMessage()->toStdString();

    // An object without sub-objects fails while the source is being written, before lilypond is
    // needed. The end must still be signalled for its number, or waitForEnd would time out.
    const qint64 empty = engine.regenerateNow(object({{"name", "empty"}}), nullptr);
    ASSERT_TRUE(waitForEnd(engine, empty));
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("ExportLilyPond: nothing to export (no leaf events found)"));
    EXPECT_EQ(engine.lastLyPath(), QDir(engine.workDirectory()).filePath(QStringLiteral("preview-1.ly")))
        << "the earlier source stays";
}

TEST_F(LilyPondPreviewEngineTest, TheWorkFolderIsPrivateAndGoesWithTheEngine)
{
    fake("exit 0\n");
    QString folder;
    {
        LilyPondPreviewEngine engine;
        // Copied out because the path is needed after the engine is destroyed at the end of the
        // block.
        folder = engine.workDirectory();
        EXPECT_TRUE(folder.startsWith(m_folder.filePath(QStringLiteral("runtime/tessel/TesselLilyPondPreview-"))));
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    // Waits instead of checking once, so the removal may finish some time after the destructor has
    // returned.
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !QFileInfo::exists(folder); }, 30000));
}

TEST_F(LilyPondPreviewEngineTest, ABurstOfRequestsLeadsToOneRegenerationAfterTheLast)
{
    fake("printf '%%PDF' > \"$out.pdf\"\n");
    LilyPondPreviewEngine engine;
    const TesselObjectPtr tune = sequence(QStringLiteral("Tune"));
    QElapsedTimer clock;
    clock.start();
    engine.scheduleRegenerate(tune, nullptr);
    EXPECT_TRUE(engine.isScheduled());
    // Spaces the requests 300 ms apart to show that the second restarts the timer. If the delay
    // still counted from the first, the start would come about 300 ms too early measured from the
    // second, well under the lower bound, which allows just 20 ms.
    TesselTest::waitUntil([&] { return clock.elapsed() >= 300; }, 1000);
    engine.scheduleRegenerate(tune, nullptr);
    const qint64 second = clock.elapsed();
    EXPECT_EQ(engine.generation(), 0);
    // The generation number rises when a regeneration starts, not when it ends, so this catches
    // the moment the debounce runs out.
    TesselTest::waitUntil([&] { return engine.generation() > 0; }, 3000);
    const qint64 started = clock.elapsed();
    // About time itself: the debounce timer may fire up to 400 ms late, as on a machine with every
    // core busy twice over.
    EXPECT_GE(started - second, LilyPondPreviewEngine::debounceMilliseconds - 20);
    EXPECT_LT(started - second, LilyPondPreviewEngine::debounceMilliseconds + 400);
    EXPECT_TRUE(engine.isScheduled()) << "while it runs";
    ASSERT_TRUE(waitForEnd(engine, 1));
    EXPECT_FALSE(engine.isScheduled());
    EXPECT_EQ(engine.generation(), 1) << "one regeneration";

    engine.setAutoUpdateEnabled(false);
    engine.scheduleRegenerate(tune, nullptr);
    EXPECT_FALSE(engine.isScheduled());
    // Nothing to wait for: this watches that nothing starts past the debounce. A loaded machine can
    // only let it pass, never fail it.
    TesselTest::waitUntil([] { return false; }, LilyPondPreviewEngine::debounceMilliseconds + 200);
    EXPECT_EQ(engine.generation(), 1) << "auto-update off starts nothing";
    EXPECT_FALSE(engine.pdfPath().isEmpty()) << "and keeps the PDF";
}

TEST_F(LilyPondPreviewEngineTest, ANewerRegenerationStopsTheOlderAndItsOutcomeIsDropped)
{
    // The fake lilypond says when its TERM trap is set: a TERM before that kills it untrapped. The
    // trap ends its sleep too, so nothing of it outlives the test.
    const QString marker = m_folder.filePath(QStringLiteral("terminated"));
    const QString armed = m_folder.filePath(QStringLiteral("armed"));
    // The trap is set before the `armed` file appears, so whoever sees that file may send TERM.
    // The sleep runs in the background because a shell handles a trap during `wait` at once, but
    // only after a foreground command has finished. `$!` sits in single quotes and is expanded
    // when the trap runs, giving the sleep's process id. 143 is 128 + 15, the usual status for
    // SIGTERM.
    const QByteArray trapped = "trap 'kill $! 2>/dev/null; echo x >> \"" + marker.toUtf8()
        + "\"; exit 143' TERM; : > \"" + armed.toUtf8() + "\"; sleep 30 & wait";
    // Only the output base ending in preview-1 hangs; later generations fall through the case and
    // write their PDF at once.
    fake("case \"$out\" in *preview-1) " + trapped + ";; esac\nprintf '%%PDF' > \"$out.pdf\"\n");
    LilyPondPreviewEngine engine;
    const TesselObjectPtr tune = sequence(QStringLiteral("Tune"));
    engine.regenerateNow(tune, nullptr);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return QFileInfo::exists(armed); }, 30000));
    const qint64 second = engine.regenerateNow(tune, nullptr);
    // The stopped run and its successor end in either order on a busy machine: the spinner stays
    // only while the successor still engraves.
    std::optional<bool> compilingWhenTheFirstEnded;
    bool secondEnded = false;
    bool secondStillEngraved = false;
    // Records the state at the very moment the first run is told as ended. If run 1 ends first,
    // both flags are true; if run 2 has ended before, both are false. Either way they must agree,
    // which is what is compared below.
    QObject::connect(&engine, &LilyPondPreviewEngine::regenerationEnded, [&](qint64 n) {
        if (n == 1) {
            compilingWhenTheFirstEnded = engine.isCompiling();
            secondStillEngraved = !secondEnded;
        }
        if (n == second)
            secondEnded = true;
    });
    ASSERT_TRUE(waitForEnd(engine, second));
    // The wait above returns once the second has ended, which may be before the first is reported,
    // so the first needs a wait of its own.
    ASSERT_TRUE(TesselTest::waitUntil([&] { return compilingWhenTheFirstEnded.has_value(); }, 30000))
        << "the stopped run is told as ended";
    EXPECT_TRUE(QFileInfo::exists(marker)) << "the first lilypond got SIGTERM";
    EXPECT_EQ(engine.pdfPath(), QDir(engine.workDirectory()).filePath(QStringLiteral("preview-2.pdf")));
    EXPECT_EQ(compilingWhenTheFirstEnded, std::optional<bool>(secondStillEngraved))
        << "the spinner stays while the second engraves, and only then";
    EXPECT_FALSE(engine.isCompiling());

    // A request without a sequence while lilypond runs: stopped, cleared, and told.
    QFile::remove(marker);
    // Both files are left over from the first run and would satisfy the next checks immediately if
    // they stayed.
    QFile::remove(armed);
    // Now without the case, so each further generation hangs until it is stopped.
    fake(trapped + "\n");
    const qint64 third = engine.regenerateNow(tune, nullptr);
    ASSERT_TRUE(TesselTest::waitUntil([&] { return QFileInfo::exists(armed); }, 30000));
    EXPECT_TRUE(engine.lastLyPath().endsWith(QStringLiteral("preview-3.ly"))) << engine.lastLyPath().toStdString();
    // A null sequence takes effect within the call, with no debounce: the checks below run before
    // another event is handled.
    engine.scheduleRegenerate(nullptr, nullptr);
    EXPECT_TRUE(engine.pdfPath().isEmpty());
    EXPECT_TRUE(engine.lastLyPath().isEmpty());
    EXPECT_FALSE(engine.isScheduled());
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("No sequence loaded in the active layer."));
    ASSERT_TRUE(waitForEnd(engine, third));
    EXPECT_TRUE(QFileInfo::exists(marker));
    // Checked again after the stopped run has ended, because its exit must not replace the status
    // that the clearing has set.
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("No sequence loaded in the active layer.")) << "dropped";

    // The time limit: stopped, with its own status.
    engine.setEngravingLimitForTesting(500);
    const qint64 fourth = engine.regenerateNow(tune, nullptr);
    ASSERT_TRUE(waitForEnd(engine, fourth));
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("lilypond took longer than 180 s and was stopped."));
}

TEST_F(LilyPondPreviewEngineTest, TheCleanUpKeepsTheNewestGenerationAndThePDFOnShow)
{
    // Generation 3 fails while the PDF of generation 2 is on show.
    fake("case \"$out\" in *preview-3) echo 'x.ly:1:1: error: no' >&2; exit 1;; esac\nprintf '%%PDF' > \"$out.pdf\"\n");
    LilyPondPreviewEngine engine;
    const TesselObjectPtr tune = sequence(QStringLiteral("Tune"));
    ASSERT_TRUE(waitForEnd(engine, engine.regenerateNow(tune, nullptr)));
    // Near misses for the clean-up: a longer number, a letter after the number and an unrelated
    // name. After the second run just the two exact names of generation 2 may remain.
    for (const char *name : {"preview-1.ly", "preview-11.pdf", "preview-2x.ly", "other.txt"}) {
        QFile file(QDir(engine.workDirectory()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(waitForEnd(engine, engine.regenerateNow(tune, nullptr)));
    EXPECT_EQ(files(engine), QStringList({"preview-2.ly", "preview-2.pdf"}));
    ASSERT_TRUE(waitForEnd(engine, engine.regenerateNow(tune, nullptr)));
    // The newest source and the PDF on show now come from different generations: preview-3.ly was
    // written before the failure, preview-2.pdf is still displayed, and preview-2.ly is neither.
    EXPECT_EQ(files(engine), QStringList({"preview-2.pdf", "preview-3.ly"}));
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("x.ly:1:1: error: no"));
    EXPECT_TRUE(engine.pdfPath().endsWith(QStringLiteral("preview-2.pdf")));
    const QString exported = m_folder.filePath(QStringLiteral("out.pdf"));
    EXPECT_TRUE(engine.exportPDF(exported)) << "the PDF on show still exports";
    EXPECT_TRUE(engine.exportLilyPondSource(m_folder.filePath(QStringLiteral("out.ly"))));
    EXPECT_TRUE(QFile(m_folder.filePath(QStringLiteral("out.ly"))).size() > 0);
}

TEST_F(LilyPondPreviewEngineTest, ExportsReplaceOnlyWhatThisRunWrote)
{
    fake("printf '%%PDF-new' > \"$out.pdf\"\n");
    LilyPondPreviewEngine engine;
    const QString pdf = m_folder.filePath(QStringLiteral("score.pdf"));
    {
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // Refused without a status text, since there has been no run to report on. The content check
    // further down also covers this call.
    EXPECT_FALSE(engine.exportPDF(pdf)) << "nothing engraved yet";
    EXPECT_EQ(engine.statusMessage(), std::nullopt);
    ASSERT_TRUE(waitForEnd(engine, engine.regenerateNow(sequence(QStringLiteral("Tune")), nullptr)));

    // A copy that fails leaves the earlier file as it was.
    const QString shown = engine.pdfPath();
    // Moving the engraved file away while the engine still holds its path makes the copy itself
    // fail, a different case from having no PDF at all.
    QFile::rename(shown, shown + QStringLiteral(".away"));
    EXPECT_FALSE(engine.exportPDF(pdf));
    ASSERT_TRUE(engine.statusMessage().has_value());
    EXPECT_TRUE(engine.statusMessage()->startsWith(QStringLiteral("Couldn't export: ")));
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier");
    // A QFile that is open cannot be opened again, and the next read must see the file that the
    // export has put in place.
    kept.close();
    QFile::rename(shown + QStringLiteral(".away"), shown);
    EXPECT_TRUE(engine.exportPDF(pdf));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "%PDF-new");
    // Temporaries would be dot files beside the target, so they show up only with the hidden
    // filter.
    EXPECT_EQ(
        QDir(m_folder.path()).entryList({QStringLiteral(".score.pdf.*")}, QDir::Files | QDir::Hidden), QStringList())
        << "no temporary left";

    // MusicXML of a sequence without leaves: an existing file is no success.
    const QString xml = m_folder.filePath(QStringLiteral("score.musicxml"));
    {
        QFile earlier(xml);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // The target already exists here, so the result cannot be judged by whether a file is there
    // afterwards.
    EXPECT_FALSE(engine.exportMusicXML(object({{"name", "empty"}}), nullptr, xml));
    EXPECT_EQ(engine.statusMessage(), QStringLiteral("ExportMusicXML: nothing to export (no leaf events found)"));
    QFile earlierXML(xml);
    ASSERT_TRUE(earlierXML.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlierXML.readAll(), "earlier");
    earlierXML.close();
    EXPECT_TRUE(engine.exportMusicXML(sequence(QStringLiteral("Tune")), nullptr, xml));
    // xmllint is optional: without it the test relies on the return value alone. With --noout it
    // prints no document and reports through its exit status whether the file parses.
    if (TesselTest::hasProgram(QStringLiteral("xmllint"))) {
        const TesselTest::ProgramResult lint
            = TesselTest::runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), xml});
        EXPECT_EQ(lint.exitCode, 0) << lint.standardError.toStdString();
    }
}

TEST_F(LilyPondPreviewEngineTest, ALongSequenceIsCopiedBetweenTurnsAndAnEditMeanwhileIsTakenIn)
{
    fake("printf '%%PDF' > \"$out.pdf\"\n");
    LilyPondPreviewEngine engine;
    // 10000 notes make the copy long enough to be spread over several event loop turns.
    const TesselObjectPtr tune = sequence(QStringLiteral("Before"), 10000);
    const qint64 number = engine.regenerateNow(tune, nullptr);
    // Handles pending events once, so that the edit falls after the regeneration has got under way
    // and not before it.
    QCoreApplication::processEvents();
    tune->setValueForKey(TCValue(QStringLiteral("After")), TCKey(u"name"));
    ASSERT_TRUE(waitForEnd(engine, number, 60000));
    EXPECT_EQ(engine.statusMessage(), std::nullopt);
    // With a single turn the longest and the total would be equal; a smaller longest turn proves
    // that there were at least two.
    EXPECT_LT(engine.lastMainThreadCost().longestTurnMilliseconds, engine.lastMainThreadCost().totalMilliseconds)
        << "the copy took more than one turn";
    QFile source(engine.lastLyPath());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    EXPECT_TRUE(text.contains("After")) << "the copy began again with the edit";
    // The old name must be gone altogether, so the source cannot be a mixture of the states before
    // and after the edit.
    EXPECT_FALSE(text.contains("Before"));
}

TEST_F(LilyPondPreviewEngineTest, DebiansLilyPondEngravesAndDocumentTextStaysText)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/lilypond")).isExecutable())
        GTEST_SKIP() << "lilypond is not installed";
    // Leaves the scripted programs aside and searches the ordinary places; the refresh must return
    // a toolchain before the engine is used.
    LilyPondToolchain::setSearchPlacesForTesting(std::nullopt);
    ASSERT_TRUE(LilyPondToolchain::refresh().has_value());
    const QString marker = m_folder.filePath(QStringLiteral("pwned"));
    // The first quote would close a LilyPond string, the middle would then be Scheme that creates
    // the marker file, and the last quote would open a string again so that the source still
    // parses. It is used both as the name and as the annotation, because each reaches the source
    // as text of its own.
    const QString hostile = QStringLiteral("x\" #(system \"touch %1\") \"").arg(marker);
    LilyPondPreviewEngine engine;
    const qint64 number = engine.regenerateNow(sequence(hostile, 4, hostile), nullptr);
    // The limit is higher than elsewhere because a real engraving runs here and not a short
    // script.
    ASSERT_TRUE(waitForEnd(engine, number, 120000));
    EXPECT_EQ(engine.statusMessage(), std::nullopt) << engine.statusMessage().value_or(QString()).toStdString();
    ASSERT_FALSE(engine.pdfPath().isEmpty());
    QFile pdf(engine.pdfPath());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // The signature at the start of the file shows that a PDF was really written, beyond the path
    // being set.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a name's Scheme ran";
}

} // namespace
