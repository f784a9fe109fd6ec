// The preparer with real compiles on the installed Csound.

#include "CsoundBrokenPatches.h"

#include <TesselCsound/TesselCsoundEngine.h>
#include <TesselPlayback/CsoundHeaderProblem.h>
#include <TesselPlayback/CsoundPreparer.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Key = CsoundPreparer::Key;

// Ends with a line break, so a test's body starts on a line of its own, the fifth of the patch.
const QString header = QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 2\n0dbfs = 1\n");

Key inlineKey(const QString &body, QStringList folders = {})
{
    return Key{header + body, std::nullopt, std::move(folders)};
}

TEST(CsoundPreparer, RequestsTakesAndStaleResults)
{
    ASSERT_TRUE(TesselCsoundEngine::isAvailable());
    CsoundPreparer preparer;
    const Key a = inlineKey(QStringLiteral("instr 1\nendin\n"));
    const Key b = inlineKey(QStringLiteral("instr 2\nendin\n"));

    // Asking twice for the same key must cost one compile. The count is read after
    // `waitUntilIdle`, since a second compile could otherwise still be on its way.
    preparer.prepare(a);
    preparer.prepare(a);
    preparer.waitUntilIdle();
    EXPECT_EQ(preparer.compileCount(), 1);

    // No wait stands between `prepare` and `take`: `take` itself must hand over the finished
    // compile, even if that was still running when it was called. Taking the result also clears
    // the requested key.
    preparer.prepare(b);
    const std::shared_ptr<CsoundPreparer::Prepared> taken = preparer.take(b);
    ASSERT_TRUE(taken);
    EXPECT_EQ(preparer.compileCount(), 2);
    EXPECT_EQ(taken->key, b);
    EXPECT_TRUE(taken->compiled);
    // Compiled only: the player starts it when playback begins.
    EXPECT_FALSE(taken->started);
    ASSERT_TRUE(taken->engine->start());
    // Patch b defines only instrument 2, so a number above 0 for this name shows that the preparer
    // added an instrument of its own to the patch.
    EXPECT_GT(taken->engine->instrumentNumberForName(QLatin1StringView(CsoundPreparer::turnOffInstrumentName)), 0);
    EXPECT_FALSE(preparer.requestedKey());

    // The same key after a take compiles again; a take of another key misses and empties the preparer.
    preparer.prepare(b);
    EXPECT_EQ(preparer.take(a), nullptr);
    // The third compile is b's, though nobody receives it: a missed `take` discards the waiting
    // result and doesn't compile the key it was asked for.
    EXPECT_EQ(preparer.compileCount(), 3);
    EXPECT_FALSE(preparer.requestedKey());
    EXPECT_EQ(preparer.take(b), nullptr);

    // An inline patch and one in a file, or folder lists with and without an empty entry, differ.
    EXPECT_NE(a, (Key{a.source, QStringLiteral("/tmp/patch.orc"), {}}));
    EXPECT_NE(a, inlineKey(QStringLiteral("instr 1\nendin\n"), {QString()}));
}

TEST(CsoundPreparer, FailedCompilesTooLargePatchesAndSerials)
{
    const auto broken = CsoundPreparer::compile(inlineKey(QStringLiteral("instr 1\nfoo bar baz\nendin\n")));
    EXPECT_FALSE(broken->compiled);
    EXPECT_FALSE(broken->started);
    EXPECT_FALSE(broken->messages.isEmpty());
    const auto next = CsoundPreparer::compile(inlineKey(QStringLiteral("instr 1\nendin\n")));
    // Serials rise by exactly one per compile, failed ones included. The check needs that no other
    // compile runs in the process between the two calls.
    EXPECT_EQ(next->serial, broken->serial + 1);

    // 10,000 uses of a 4096-character macro: past what Tessel reads, so Csound never sees it.
    QString huge = QStringLiteral("#define L0 #%1#\n").arg(QString(4096, u'a'));
    // L1 uses L0 a hundred times and L2 uses L1 a hundred times, so `$L2` expands to 100 × 100 ×
    // 4096 = 40,960,000 characters, past 32 MiB (33,554,432 bytes). The text itself stays near
    // 5,000 characters, so the limit has to count the expansion and not the source length.
    huge += QStringLiteral("#define L1 #%1#\n").arg(QStringLiteral("$L0 ").repeated(100));
    huge += QStringLiteral("#define L2 #%1#\n").arg(QStringLiteral("$L1 ").repeated(100));
    const auto tooLarge = CsoundPreparer::compile(inlineKey(huge + QStringLiteral("instr 1\n$L2\nendin\n")));
    EXPECT_FALSE(tooLarge->compiled);
    ASSERT_FALSE(tooLarge->messages.isEmpty());
    EXPECT_EQ(tooLarge->messages.first(),
        QStringLiteral("Tessel: the patch with its included files and macros is larger than Tessel reads "
                       "(32 MiB); it was not compiled."));
}

TEST(CsoundPreparer, IncludeFoldersReachCsoundOneOptionEach)
{
    QTemporaryDir folder;
    // The blank in the folder's name would split an option passed on as loose text, and the empty
    // entry before it in the list must not keep Csound from finding `tone.inc`.
    const QString spaced = folder.filePath(QStringLiteral("with blank"));
    QDir().mkpath(spaced);
    QFile include(spaced + QStringLiteral("/tone.inc"));
    ASSERT_TRUE(include.open(QIODevice::WriteOnly));
    include.write("instr 7\na1 oscili 0.1, 440\nouts a1, a1\nendin\n");
    include.close();
    const auto prepared
        = CsoundPreparer::compile(inlineKey(QStringLiteral("#include \"tone.inc\"\n"), {QString(), spaced}));
    EXPECT_TRUE(prepared->compiled) << prepared->messages.join(QString()).toStdString();
    EXPECT_TRUE(prepared->engine->start());
}

TEST(CsoundPreparer, AnEngineWithMoreChannelsThanCsoundKeepsPeaksForIsDroppedUnstartedOrStarted)
{
    // Csound's cleanup reads past its 256 peak slots: dropping such an engine crashed.
    const Key many{
        QStringLiteral("sr = 48000\nksmps = 32\nnchnls = 10000\n0dbfs = 1\ninstr 1\nendin\n"), std::nullopt, {}};
    // The resets are the real check: destroying the engine, once unstarted and once after a stop,
    // must not bring the process down.
    std::shared_ptr<CsoundPreparer::Prepared> unstarted = CsoundPreparer::compile(many);
    ASSERT_TRUE(unstarted->compiled);
    unstarted.reset();
    std::shared_ptr<CsoundPreparer::Prepared> started = CsoundPreparer::compile(many);
    ASSERT_TRUE(started->engine->start());
    // Shows that Csound really took the 10,000 channels; with a lower number the cleanup in
    // question would go untested.
    EXPECT_EQ(started->engine->outputChannelCount(), 10000u);
    started->engine->stop();
    started.reset();
}

TEST(CsoundPreparer, PreparingRunsNothingOfThePatchUntilItsEngineStarts)
{
    QTemporaryDir folder;
    // Hides the file-wide `header` inside this test only; `inlineKey` still puts the orchestra
    // header in front of the body.
    const QString header = folder.filePath(QStringLiteral("header-ran"));
    const QString global = folder.filePath(QStringLiteral("global-ran"));
    CsoundPreparer preparer;
    // Both lines stand outside any instrument, one with a local and one with a global variable.
    // Each creates its own file with `touch` when it runs, so the files tell whether Csound has
    // executed that line.
    const Key key = inlineKey(QStringLiteral("i1 system_i 1, \"touch '%1'\"\ngi2 system_i 1, \"touch '%2'\"\n"
                                             "instr 1\nendin\n")
                                  .arg(header, global));
    preparer.prepare(key);
    const std::shared_ptr<CsoundPreparer::Prepared> taken = preparer.take(key);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->compiled) << taken->messages.join(QString()).toStdString();
    EXPECT_FALSE(QFile::exists(header));
    EXPECT_FALSE(QFile::exists(global));
    ASSERT_TRUE(taken->engine->start());
    EXPECT_TRUE(QFile::exists(header));
    EXPECT_TRUE(QFile::exists(global));
}

} // namespace

TEST(CsoundPreparer, HazardousIncludesAreCompiledWrittenInPlaceWithTheNoteFirst)
{
    QTemporaryDir folder;
    QFile include(folder.filePath(QStringLiteral("tone.inc")));
    ASSERT_TRUE(include.open(QIODevice::WriteOnly));
    // The missing line break after `endin` is the hazard under test; the include in the folder
    // test above ends with one.
    include.write("instr 7\na1 oscili 0.1, 440\nouts a1, a1\nendin");
    include.close();
    const auto prepared = CsoundPreparer::compile(
        inlineKey(QStringLiteral("#include \"tone.inc\"\ninstr 8\nendin\n"), {folder.path()}));
    EXPECT_TRUE(prepared->compiled) << prepared->messages.join(QString()).toStdString();
    ASSERT_FALSE(prepared->messages.isEmpty());
    EXPECT_EQ(prepared->messages.first(),
        QStringLiteral("Tessel: the patch was compiled with its included files written in place, because tone.inc "
                       "does not end with a line break, which Csound cannot handle in an included file. Line numbers "
                       "in Csound's messages count from the top of that combined text. Your files are unchanged."));
    ASSERT_TRUE(prepared->engine->start());
    EXPECT_GT(prepared->engine->instrumentNumberForName(QStringLiteral("TesselTurnOffStrip")), 0);
}

TEST(CsoundPreparer, CompileErrorsOfTheInstalledCsoundReadAsOneSentence)
{
    QTemporaryDir folder;
    QFile include(folder.filePath(QStringLiteral("bad.inc")));
    ASSERT_TRUE(include.open(QIODevice::WriteOnly));
    include.write(CsoundBrokenPatch::badInclude);
    include.close();
    for (const CsoundBrokenPatch &patch : CsoundBrokenPatch::all()) {
        SCOPED_TRACE(patch.fixture);
        const std::shared_ptr<CsoundPreparer::Prepared> compiled
            = CsoundPreparer::compile(inlineKey(patch.body, {folder.path()}));
        EXPECT_FALSE(compiled->compiled);
        // The live error is checked twice: as the readable sentence the patch expects, and raw
        // against the error in its stored messages, so a Csound that words its errors differently
        // is noticed.
        const std::optional<QString> detail = CsoundHeaderProblem::firstError(compiled->messages);
        ASSERT_TRUE(detail);
        EXPECT_EQ(CsoundHeaderProblem::readableError(*detail), patch.readable);
        // The kept messages still are what this Csound says.
        EXPECT_EQ(detail, CsoundHeaderProblem::firstError({patch.capturedMessages()}));
    }
}
