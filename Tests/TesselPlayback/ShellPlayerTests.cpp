/*
 * Runs real shell commands through a player on a transport clock and compares the lines, log
 * messages and exit codes it reports. The rig begins the clock, sets the line callback and only
 * then begins the player. The callback fills a list under a mutex, which the test polls until an
 * awaited line shows up. Further tests cover how a byte stream is cut into lines of bounded
 * length, and how an event's value gets through the quoting of bash, zsh and csh unchanged.
 */
#include "LogLines.h"
#include "PlayerTestSupport.h"

#include "TesselPlayback/LineAccumulator.h"
#include "TesselPlayback/ShellPlayer.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Playback/PlayableEvent.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <mutex>

#include <pthread.h>
#include <signal.h>

namespace {

using PlaybackTesting::values;

// All events share the object ID o1, hence the "[o1] " in front of the expected lines.
PlayableEvent event(double time, const TCDictionary &eventValues)
{
    return PlayableEvent::eventWithObjectID(QStringLiteral("o1"), QStringLiteral("s1"), time, 1, eventValues);
}

/// A started player on a clock at 0 whose lines are collected.
struct Rig
{
    // `paths` replaces the lookup from an event's shell kind to an executable; left empty, the
    // player uses its own.
    explicit Rig(ShellPlayer::ShellPaths paths = {})
        : player(clock, std::move(paths))
    {
        clock.begin(0, 48000);
        // Set before `begin`, so that no line can come before there is somewhere to put it. The
        // lock is needed because lines may arrive while the test thread reads the list.
        player.setOnLine([this](const QString &line) {
            std::lock_guard guard(lock);
            lines.push_back(line);
        });
        player.begin();
    }
    QStringList collected()
    {
        std::lock_guard guard(lock);
        return lines;
    }
    /// Waits until a line starts with `prefix`, then a little for anything after it.
    QStringList waitFor(const QString &prefix, int timeoutMilliseconds = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMilliseconds) {
            const QStringList now = collected();
            if (std::any_of(now.begin(), now.end(), [&](const QString &line) { return line.startsWith(prefix); })) {
                QThread::msleep(100);
                return collected();
            }
            QThread::msleep(10);
        }
        // A timeout is not reported as such: the caller gets whatever has come so far and has to
        // check the contents.
        return collected();
    }
    // Declared before the player, which is constructed with it, and so destroyed after it.
    TesselTransportClock clock;
    ShellPlayer player;
    std::mutex lock;
    QStringList lines;
};

TEST(ShellPlayer, RefusalsAndShellPaths)
{
    Rig rig;
    PlaybackTesting::LogLines log;
    // `schedule` answers with the reason for a refusal, or with nothing when it accepts the event.
    // An empty command counts as a missing one.
    EXPECT_EQ(rig.player.schedule(event(1, {})), QStringLiteral("missing \"shellCommand\""));
    EXPECT_EQ(rig.player.schedule(event(1, values({{"shellCommand", QStringLiteral("")}}))),
        QStringLiteral("missing \"shellCommand\""));
    // Beginning again at 2 puts an event at 1.998 just 2 ms in the past, which is already too
    // late.
    rig.clock.begin(2, 48000);
    EXPECT_EQ(rig.player.schedule(event(1.998, values({{"shellCommand", QStringLiteral("true")}}))),
        QStringLiteral("too late (now 2.00s)"));
    // Each refusal is logged as well as returned. An incomplete event "can't be scheduled", a late
    // one is "skipped".
    EXPECT_EQ(log.lines(),
        (QStringList{QStringLiteral("ShellPlayer: can't schedule o1 — missing \"shellCommand\"."),
            QStringLiteral("ShellPlayer: can't schedule o1 — missing \"shellCommand\"."),
            QStringLiteral("ShellPlayer: skipping o1 — too late (now 2.00s).")}));

    TesselTransportClock clock;
    ShellPlayer unstarted(clock);
    // All that is missing is listed together, not just the first thing found.
    EXPECT_EQ(unstarted.missingRequirements(event(0, {})),
        (QStringList{QStringLiteral("a started shell player"), QStringLiteral("\"shellCommand\"")}));

    // An unknown name, a value that is not a string and a missing value all lead to bash.
    const TCValue zsh = QStringLiteral("zsh"), csh = QStringLiteral("csh"), fish = QStringLiteral("fish"), number = 3;
    EXPECT_EQ(ShellPlayer::pathForShellKind(&zsh), QStringLiteral("/bin/zsh"));
    EXPECT_EQ(ShellPlayer::pathForShellKind(&csh), QStringLiteral("/bin/csh"));
    EXPECT_EQ(ShellPlayer::pathForShellKind(&fish), QStringLiteral("/bin/bash"));
    EXPECT_EQ(ShellPlayer::pathForShellKind(&number), QStringLiteral("/bin/bash"));
    EXPECT_EQ(ShellPlayer::pathForShellKind(nullptr), QStringLiteral("/bin/bash"));
}

TEST(ShellPlayer, LineSequencesInEveryShell)
{
    for (const char *kind : {"bash", "zsh", "csh", "fish"}) {
        {
            // Each command gets a rig of its own, since the expected lists cover everything a
            // player has handed on.
            Rig rig;
            PlaybackTesting::LogLines log;
            // The shell receives a backslash and an n, which printf turns into the newline. The
            // "b" has no newline after it and must still come out as a line, before the exit line.
            const QString command = QStringLiteral("printf 'a\\nb'");
            ASSERT_FALSE(rig.player.schedule(
                event(0.02, values({{"shellCommand", command}, {"shellKind", QString::fromLatin1(kind)}}))));
            EXPECT_EQ(rig.waitFor(QStringLiteral("[o1] exit")),
                (QStringList{QStringLiteral("[o1] $ ") + command, QStringLiteral("[o1] a"), QStringLiteral("[o1] b"),
                    QStringLiteral("[o1] exit 0")}))
                << kind;
            // Only an exit code other than 0 is logged, as the next block shows.
            EXPECT_TRUE(log.linesStartingWith(QStringLiteral("ShellPlayer: o1")).isEmpty()) << kind;
        }
        {
            Rig rig;
            PlaybackTesting::LogLines log;
            // Redirected to /dev/stderr because csh has no `>&2`: there it would write to a file
            // named 2. Lines from standard error are marked with "! ".
            const QString command = QStringLiteral("echo oops > /dev/stderr; exit 3");
            ASSERT_FALSE(rig.player.schedule(
                event(0, values({{"shellCommand", command}, {"shellKind", QString::fromLatin1(kind)}}))));
            EXPECT_EQ(rig.waitFor(QStringLiteral("[o1] exit")),
                (QStringList{
                    QStringLiteral("[o1] $ ") + command, QStringLiteral("[o1] ! oops"), QStringLiteral("[o1] exit 3")}))
                << kind;
            EXPECT_EQ(log.linesStartingWith(QStringLiteral("ShellPlayer: o1")),
                QStringList{QStringLiteral("ShellPlayer: o1 exited 3.")});
        }
    }
    // "fish" ran in bash.
    Rig rig;
    // `${BASH_VERSION:+bash}` expands to "bash" only where that variable is set, so the output
    // tells which shell ran.
    ASSERT_FALSE(rig.player.schedule(event(0,
        values({{"shellCommand", QStringLiteral("echo \"${BASH_VERSION:+bash}\"")},
            {"shellKind", QStringLiteral("fish")}}))));
    EXPECT_TRUE(rig.waitFor(QStringLiteral("[o1] exit")).contains(QStringLiteral("[o1] bash")));
}

TEST(ShellPlayer, AFailedLaunchHasNoExitLine)
{
    // Ignores the shell kind and names a path that cannot be launched.
    Rig rig([](const TCValue *) { return QStringLiteral("/nonexistent/shell"); });
    PlaybackTesting::LogLines log;
    ASSERT_FALSE(rig.player.schedule(event(0, values({{"shellCommand", QStringLiteral("true")}}))));
    const QStringList lines = rig.waitFor(QStringLiteral("[o1] failed to launch"));
    // The command is announced before the launch is tried, so its line is there even though
    // nothing ran.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[o1] $ true"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[o1] failed to launch /nonexistent/shell — ")))
        << lines[1].toStdString();
    // Nothing to wait for: no exit line may follow. A loaded machine can only let this pass.
    QThread::msleep(200);
    EXPECT_EQ(rig.collected().size(), 2);
    EXPECT_EQ(
        log.linesStartingWith(QStringLiteral("ShellPlayer: o1 failed to launch /nonexistent/shell — ")).size(), 1);
}

TEST(ShellPlayer, StopTerminatesARunningCommandAndAnUnstartedPlayerRunsNothing)
{
    Rig rig;
    // Started before either event is scheduled, so that 1800 ms on it is surely past the second
    // one's due time of 1.5 s.
    QElapsedTimer scheduled;
    scheduled.start();
    ASSERT_FALSE(rig.player.schedule(event(0, values({{"shellCommand", QStringLiteral("sleep 10")}}))));
    // The stop has to come before the second command is due: a machine may hold the first one's
    // launch up for a second.
    ASSERT_FALSE(rig.player.schedule(event(1.5, values({{"shellCommand", QStringLiteral("echo late")}}))));
    ASSERT_TRUE(rig.waitFor(QStringLiteral("[o1] $ sleep 10")).contains(QStringLiteral("[o1] $ sleep 10")));
    QElapsedTimer timer;
    timer.start();
    rig.player.stop();
    // 15 is SIGTERM: for a command ended by a signal, the exit line carries the signal's number.
    EXPECT_TRUE(rig.waitFor(QStringLiteral("[o1] exit")).contains(QStringLiteral("[o1] exit 15")));
    // Far below the 10 s that the sleep would have taken by itself.
    EXPECT_LT(timer.elapsed(), 3000);
    // Nothing to wait for but the moment the second command was due.
    while (scheduled.elapsed() < 1800)
        QThread::msleep(10);
    EXPECT_EQ(rig.collected(), (QStringList{QStringLiteral("[o1] $ sleep 10"), QStringLiteral("[o1] exit 15")}));

    TesselTransportClock clock;
    ShellPlayer unstarted(clock);
    QStringList seen;
    unstarted.setOnLine([&seen](const QString &line) { seen.push_back(line); });
    // Not having begun is no reason for a refusal here: the event is accepted, but its command
    // must not run.
    EXPECT_FALSE(unstarted.schedule(event(0, values({{"shellCommand", QStringLiteral("echo hi")}}))));
    // Nothing to wait for: nothing may run. A loaded machine can only let this pass.
    QThread::msleep(200);
    EXPECT_TRUE(seen.isEmpty());
}

TEST(LineAccumulator, LongLinesComeInPiecesAndInvalidLinesAreDropped)
{
    LineAccumulator accumulator;
    // 65535 ASCII bytes, then a three-byte character across the 64 KiB mark.
    QByteArray bytes(LineAccumulator::maximumLineBytes - 1, 'x');
    bytes += "\xE2\x82\xAC";
    bytes += QByteArray(200 * 1024 - bytes.size(), 'y');
    QStringList lines;
    // Handed over 4096 bytes at a time, so each piece has to be gathered over many calls.
    for (qsizetype at = 0; at < bytes.size(); at += 4096)
        lines += accumulator.append(bytes.mid(at, 4096));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toUtf8(), QByteArray(LineAccumulator::maximumLineBytes - 1, 'x'));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\u20ACyyy")));
    EXPECT_EQ(lines[1].toUtf8().size(), LineAccumulator::maximumLineBytes);
    EXPECT_EQ(lines[2].toUtf8().size(), LineAccumulator::maximumLineBytes);
    // The three pieces hold 65535 + 2 · 65536 = 196607 bytes, which leaves 8193 of the 204800 for
    // `flush`. A second flush has nothing left to give.
    const std::optional<QString> rest = accumulator.flush();
    ASSERT_TRUE(rest);
    EXPECT_EQ(QByteArray(lines.join(QString()).toUtf8() + rest->toUtf8()), bytes);
    EXPECT_FALSE(accumulator.flush());

    // A lone E9 byte is not valid UTF-8, so its whole line is dropped while the next one survives.
    // Only the newline ends a line; the carriage return stays in the text.
    EXPECT_EQ(accumulator.append("caf\xE9\nok\r\n"), QStringList{QStringLiteral("ok\r")});
    EXPECT_TRUE(accumulator.append({}).isEmpty());
    // An unfinished line is held to the same rule when it is flushed.
    accumulator.append("\xFF");
    EXPECT_FALSE(accumulator.flush());
}

// The player's thread is made with SIGPIPE blocked, as after a JACK client was opened on this
// one; the command still starts as from a terminal, so the pipe's writers end without a word.
TEST(ShellPlayer, ACommandPrintingWithoutNewlinesIsHandedOnInPieces)
{
    sigset_t brokenPipe, before;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // A new thread inherits the signal mask of the one that creates it, so the block has to be in
    // place while the rig is constructed. The old mask is put back right after.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &brokenPipe, &before), 0);
    Rig rig;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    // `head` quits after 204800 bytes, and the writers before it are meant to die from SIGPIPE.
    // Were it still blocked for them, they would get a write error and complain on standard error,
    // adding "[o1] !" lines.
    ASSERT_FALSE(rig.player.schedule(
        event(0, values({{"shellCommand", QStringLiteral("yes | tr -d '\\n' | head -c 204800")}}))));
    const QStringList lines = rig.waitFor(QStringLiteral("[o1] exit"));
    // The command, four pieces of output and the exit line. A failure prints the error lines, if
    // there are any.
    ASSERT_EQ(lines.size(), 6) << lines.filter(QStringLiteral("[o1] !")).join(u'\n').toStdString();
    // The 5 is the length of "[o1] ". The output is plain ASCII, so characters and bytes count the
    // same; the fourth piece holds the remaining 8192.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(lines[i].size(), 5 + LineAccumulator::maximumLineBytes);
    EXPECT_EQ(lines[4].size(), 5 + 204800 - 3 * LineAccumulator::maximumLineBytes);
    EXPECT_EQ(lines[5], QStringLiteral("[o1] exit 0"));
}

} // namespace

namespace {

/// Runs `form` (with "$VAL" as the event's value reads it) in `shell`; the lines it printed.
QStringList runWithValue(const QString &shell, const QString &form, const QString &value)
{
    // Returns the given path whatever the event's shell kind, so the caller decides which shell
    // runs.
    Rig rig([shell](const TCValue *) { return shell; });
    TCDictionary eventValues;
    // The form is adapted to the shell that will read it, while the value travels in an entry of
    // its own and is never pasted into the command here.
    eventValues.insert(TCKey("shellCommand"), TCValue(ShellPlayer::commandReadingValue(form, shell)));
    eventValues.insert(TCKey("shellValue"), TCValue(value));
    // EXPECT, because gtest's ASSERT macros work only in functions that return void.
    EXPECT_FALSE(rig.player.schedule(event(0, eventValues)));
    const QStringList lines = rig.waitFor(QStringLiteral("[o1] exit"));
    return lines;
}

TEST(ShellPlayer, AValueReachesTheCommandIntactInEveryQuoting)
{
    // Holds quotes, both kinds of command substitution, a backslash, a glob, a variable, a history
    // mark, a non-ASCII letter and a newline. It has no square brackets, since one form adds them
    // and strips them again with `tr`.
    const QString hostile = QStringLiteral("one \"two\" $(echo x) `echo y` \\ * it's ${HOME} !x é\nthree");
    // Each form prints the value; `od` shows it byte for byte in one line.
    const QString hex = QStringLiteral(" | od -An -v -tx1 | tr -d ' \\n'");
    const struct
    {
        const char *form;
        // A here-document ends its text with a newline, so one more is expected after the value.
        bool heredoc;
        // False for forms that are skipped under csh, among them assignments like `x=...` and
        // `$(...)`, which csh does not understand.
        bool inCShell;
    } forms[] = {
        {"printf %s $VAL", false, true},
        {"printf %s \"$VAL\"", false, true},
        {"printf %s '$VAL'", false, true},
        {"printf %s \"[$VAL]\" | tr -d '[]'", false, true},
        {"x=$VAL; printf %s \"$x\"", false, false},
        {"printf %s \"$(printf %s \"$VAL\")\"", false, false},
        {"printf %s \"$(printf %s $VAL)\"", false, false},
        {"printf %s \"$(printf %s '$VAL')\"", false, false},
        {"printf %s $'$VAL'", false, false},
        {"cat <<EOF\n$VAL\nEOF\n", true, false},
        {"cat <<-EOF\n\t$VAL\n\tEOF\n", true, false},
        {"cat <<EOF; cat <<'END'\n$VAL\nEOF\n$VAL\nEND\n", true, false},
    };
    // Lowercase hex without blanks, just as `od` and `tr` leave it.
    const auto bytes = [](const QString &text) { return QString::fromLatin1(text.toUtf8().toHex()); };
    for (const QString &shell : {QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh"), QStringLiteral("/bin/csh")}) {
        for (const auto &form : forms) {
            if (shell.endsWith(u"csh") && !form.inCShell)
                continue;
            const QString text = QString::fromUtf8(form.form);
            const bool twoDocuments = text.contains(u"END");
            // The parentheses send everything the form prints through the one `od`. A form with
            // newlines already ends in one, so its closing parenthesis stays off the line of the
            // here-document's end mark, which has to stand alone.
            const QString command = (text.contains(u'\n') ? QStringLiteral("( ") + text + QStringLiteral(")")
                                                           : QStringLiteral("( ") + text + QStringLiteral(" )"))
                + hex;
            QString expected = hostile + (form.heredoc ? QStringLiteral("\n") : QString());
            // The quoted 'END' turns off expansion in the second document, so there `$VAL` must
            // come out as written.
            if (twoDocuments)
                expected += QStringLiteral("$VAL\n");
            const QStringList lines = runWithValue(shell, command, hostile);
            ASSERT_GE(lines.size(), 3) << shell.toStdString() << ' ' << form.form;
            EXPECT_EQ(lines[1], QStringLiteral("[o1] ") + bytes(expected)) << shell.toStdString() << ' ' << form.form;
            EXPECT_EQ(lines.back(), QStringLiteral("[o1] exit 0")) << shell.toStdString() << ' ' << form.form;
        }
    }
}

TEST(ShellPlayer, AValueWithANulReachesZshWholeAndIsNamedWhereItCannotPass)
{
    // The NUL is added as a QChar of its own, giving the bytes 61 00 62.
    const QString value = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString command = QStringLiteral("printf %s \"$VAL\" | od -An -v -tx1 | tr -d ' \\n'");
    const QStringList zsh = runWithValue(QStringLiteral("/bin/zsh"), command, value);
    ASSERT_GE(zsh.size(), 2);
    EXPECT_EQ(zsh[1], QStringLiteral("[o1] 610062"));
    for (const QString &shell : {QStringLiteral("/bin/bash"), QStringLiteral("/bin/csh")}) {
        const QStringList lines = runWithValue(shell, command, value);
        ASSERT_GE(lines.size(), 3) << shell.toStdString();
        EXPECT_EQ(lines[0],
            QStringLiteral("[o1] the value holds a NUL character, which ") + shell
                + QStringLiteral(" cannot pass: the command reads it up to there"));
        EXPECT_EQ(lines[2], QStringLiteral("[o1] 61")) << shell.toStdString();
    }
}

} // namespace
