/*
 * Runs the shell command of an event at the event's time and reports what it prints, line by line.
 * `schedule` checks the event on the caller's thread and hands the command, its optional value and
 * the shell to a worker on a separate thread. A timer there starts a QProcess, whose launch,
 * output and exit lines go to the line handler on that same thread. `m_started` is shared by both
 * sides and is read again when the timer fires. `commandReadingValue` stands apart: it only
 * rewrites command text, and `schedule` does not call it.
 */
#include "TesselPlayback/ShellPlayer.h"

#include "TesselPlayback/LineAccumulator.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include <pthread.h>
#include <signal.h>

namespace {

Q_LOGGING_CATEGORY(shellPlayerLog, "de.dravolt.tessel.playback")

void log(const QString &line)
{
    qCInfo(shellPlayerLog).noquote() << line;
}

// The bytes back a `%s` in `asprintf`, which reads UTF-8. Used as a temporary, the array lives
// until the end of the full expression, so `constData()` stays valid for that call.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// An empty command counts as a missing one, so both the requirement check and `schedule` refuse
// it.
std::optional<QString> commandOf(const TCDictionary &values)
{
    const TCValue *value = values.find(u"shellCommand");
    if (!value || !value->isText() || value->text().isEmpty())
        return std::nullopt;
    return value->text();
}

// Unlike the command, an empty value is kept: the variable is then set but empty, whereas without
// a value the process environment is left as it is.
std::optional<QString> valueOf(const TCDictionary &values)
{
    const TCValue *value = values.find(u"shellValue");
    if (!value || !value->isText())
        return std::nullopt;
    return value->text();
}

/// `text` as one zsh word in $'…' form, NULs included.
QString zshQuoted(const QString &text)
{
    QString quoted = QStringLiteral("$'");
    // Only three characters need an escape in this form; newlines and the rest stand as they are.
    // For example, a'b becomes $'a\'b'. The NUL escape has its full two hex digits, so a digit
    // that follows it in the text is not taken into it.
    for (const QChar c : text) {
        if (c == QChar(0))
            quoted += QStringLiteral("\\x00");
        else if (c == u'\\' || c == u'\'')
            quoted += u'\\' + QString(c);
        else
            quoted += c;
    }
    return quoted + u'\'';
}

} // namespace

/// Lives on the player's thread: the timers, the processes and their output.
class ShellPlayer::Worker : public QObject
{
public:
    explicit Worker(std::atomic<bool> &started)
        : m_started(started)
    { }

    // May be called from a thread other than the worker's, hence the lock.
    void setOnLine(LineHandler handler)
    {
        std::lock_guard lock(m_handlerLock);
        m_onLine = std::move(handler);
    }

    void emitLine(const QString &line)
    {
        // The handler is copied under the lock and called outside it, so it may itself call
        // `setOnLine` without a deadlock. A handler that was just replaced can therefore still
        // receive the line under way.
        LineHandler handler;
        {
            std::lock_guard lock(m_handlerLock);
            handler = m_onLine;
        }
        if (handler)
            handler(line);
    }

    // The flag is read when the timer fires, not when the event was scheduled: a command that
    // falls due while the player is stopped is dropped.
    void launchIfStarted(
        const QString &command, const std::optional<QString> &value, const QString &shell, const QString &objectID)
    {
        if (m_started)
            launch(command, value, shell, objectID);
    }

    // Must run on the worker's thread, since the process becomes a child of the worker and
    // delivers its signals there.
    void launch(
        const QString &command, const std::optional<QString> &value, const QString &shell, const QString &objectID)
    {
        auto *process = new QProcess(this);
        const QString prefix = u'[' + objectID + QStringLiteral("] ");
        const QString errorPrefix = prefix + QStringLiteral("! ");
        QString run = command;
        if (value) {
            // The environment ends a value at its first NUL. zsh holds one in a variable, so it is given
            // the whole value by an assignment in front of the command; the other shells cannot.
            const qsizetype nul = value->indexOf(QChar(0));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // For a value of "ab", NUL, "cd" the index is 2 and the variable holds "ab"; without a
            // NUL the whole value goes in.
            environment.insert(ShellPlayer::valueVariable(), value->first(nul < 0 ? value->size() : nul));
            process->setProcessEnvironment(environment);
            if (nul >= 0 && QFileInfo(shell).fileName() == u"zsh")
                run = ShellPlayer::valueVariable() + u'=' + zshQuoted(*value) + QStringLiteral("; ") + command;
            else if (nul >= 0)
                emitLine(prefix + QStringLiteral("the value holds a NUL character, which ") + shell
                    + QStringLiteral(" cannot pass: the command reads it up to there"));
        }
        // Held by shared pointers because the handlers below use them long after this call has
        // returned. Output and errors are gathered apart, so a half-finished line of one is never
        // joined to the other.
        auto output = std::make_shared<LineAccumulator>();
        auto errors = std::make_shared<LineAccumulator>();
        process->setProgram(shell);
        process->setArguments({QStringLiteral("-c"), run});
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
        // Opening a JACK client blocks SIGPIPE in that thread, threads made after it inherit the mask
        // and so would every command: `yes | head` would then end in "Broken pipe" errors instead of
        // quietly. A command starts with no signal blocked, as from a terminal.
        process->setChildProcessModifier([] {
            // This runs in the child between fork and exec, where only async-signal-safe calls are
            // allowed: no allocation, no locks, no Qt.
            sigset_t none;
            sigemptyset(&none);
            pthread_sigmask(SIG_SETMASK, &none, nullptr);
        });
        const auto readOutput = [this, process, output, prefix] {
            for (const QString &line : output->append(process->readAllStandardOutput()))
                emitLine(prefix + line);
        };
        const auto readErrors = [this, process, errors, errorPrefix] {
            for (const QString &line : errors->append(process->readAllStandardError()))
                emitLine(errorPrefix + line);
        };
        connect(process, &QProcess::readyReadStandardOutput, this, readOutput);
        connect(process, &QProcess::readyReadStandardError, this, readErrors);
        connect(process, &QProcess::finished, this,
            [this, process, output, errors, prefix, errorPrefix, objectID, readOutput, readErrors](int exitCode) {
                // What is still in the pipes is read first, then a last line without a newline is
                // flushed, so that the exit line comes after all the output.
                readOutput();
                readErrors();
                if (const auto rest = output->flush())
                    emitLine(prefix + *rest);
                if (const auto rest = errors->flush())
                    emitLine(errorPrefix + *rest);
                // A signal death reports the signal number here.
                emitLine(prefix + QStringLiteral("exit ") + QString::number(exitCode));
                forget(process);
                if (exitCode != 0)
                    log(QString::asprintf("ShellPlayer: %s exited %d.", utf8(objectID).constData(), exitCode));
            });
        connect(process, &QProcess::errorOccurred, this,
            [this, process, prefix, shell, objectID](QProcess::ProcessError error) {
                // A process that fails to start never emits `finished`, so it is reported and
                // forgotten here. Other errors are passed over; after a crash `finished` still
                // follows and does the cleanup.
                if (error != QProcess::FailedToStart)
                    return;
                const QString text = process->errorString();
                emitLine(prefix + QStringLiteral("failed to launch ") + shell + QStringLiteral(" — ") + text);
                log(QString::asprintf("ShellPlayer: %s failed to launch %s — %s", utf8(objectID).constData(),
                    utf8(shell).constData(), utf8(text).constData()));
                forget(process);
            });
        emitLine(prefix + QStringLiteral("$ ") + command);
        // Listed, with all handlers connected, before `start`, so a failure reported during that
        // call already finds both in place.
        m_running.push_back(process);
        process->start();
    }

    // Only asks the processes to end (SIGTERM on Unix) and does not wait. They stay children of
    // the worker with their handlers connected, so their last lines and exit codes are still
    // reported; `forget` then finds nothing to erase and just deletes them.
    void terminateAll()
    {
        for (QProcess *process : m_running)
            if (process->state() != QProcess::NotRunning)
                process->terminate();
        m_running.clear();
    }

    /// At the player's end: nothing more is reported, and nothing outlives the thread.
    void endAll()
    {
        // Goes through the children rather than `m_running`, because `terminateAll` empties that
        // list while a process that ignores the request may still be running.
        for (QProcess *process : findChildren<QProcess *>()) {
            // Disconnected first, or the kill would trigger the finished handler, which emits
            // lines and schedules a deletion of its own.
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                // Waits at most one second for each process.
                process->waitForFinished(1000);
            }
            delete process;
        }
        m_running.clear();
    }

private:
    // Called from handlers of the process's own signals, so the object must not be deleted on the
    // spot; `deleteLater` puts it off until control is back in the event loop.
    void forget(QProcess *process)
    {
        m_running.erase(std::remove(m_running.begin(), m_running.end(), process), m_running.end());
        process->deleteLater();
    }

    // Belongs to the player, which deletes the worker in its destructor, before its own members
    // go.
    std::atomic<bool> &m_started;
    std::mutex m_handlerLock;
    LineHandler m_onLine;
    // Used on the worker's thread alone, so it needs no lock. It does not own the processes; the
    // worker does, as their QObject parent.
    std::vector<QProcess *> m_running;
};

// An empty `shellPaths` falls back to `pathForShellKind`. The worker is made without a parent
// because Qt does not move an object that has one to another thread.
ShellPlayer::ShellPlayer(const TesselTransportClock &clock, ShellPaths shellPaths)
    : m_clock(clock)
    , m_shellPaths(shellPaths ? std::move(shellPaths) : ShellPaths(&ShellPlayer::pathForShellKind))
    , m_thread(std::make_unique<QThread>())
    , m_worker(new Worker(m_started))
{
    m_thread->setObjectName(QStringLiteral("tessel.shell-player"));
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
}

ShellPlayer::~ShellPlayer()
{
    // Processes must be ended on the thread they live on. The call blocks until that is done, so
    // destroying the player from the line handler, which runs on that thread, would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->endAll(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Deleting from here is allowed only because the worker's thread has finished by now.
    delete m_worker;
}

// Goes straight to the worker instead of through its event queue, so the new handler holds for the
// next line emitted.
void ShellPlayer::setOnLine(LineHandler handler)
{
    m_worker->setOnLine(std::move(handler));
}

// Null, a value that is not text and an unknown kind all give bash.
QString ShellPlayer::pathForShellKind(const TCValue *shellKind)
{
    const QString kind = shellKind && shellKind->isText() ? shellKind->text() : QString();
    if (kind == u"zsh")
        return QStringLiteral("/bin/zsh");
    if (kind == u"csh")
        return QStringLiteral("/bin/csh");
    return QStringLiteral("/bin/bash");
}

namespace {

/// What a character of a command means where it stands: the shell's own quoting and nesting, as far
/// as "$VAL" needs it.
enum class Context { word, substitution, backquote, single, ansi, dquote, hereBody };

// A here-document announced by `<<`: the word that ends it, whether a part of that word was quoted
// (its body is then literal) and whether `<<-` lets tabs precede the lines.
struct HereDocument
{
    QString delimiter;
    bool quoted = false;
    bool stripsTabs = false;
};

bool endsWord(QChar c)
{
    return c.isSpace() || c == u';' || c == u'&' || c == u'|' || c == u'<' || c == u'>' || c == u'(' || c == u')';
}

/// Reads the delimiter word of a here-document that starts at `i`; moves `i` past it.
HereDocument readHereDelimiter(const QString &command, qsizetype &i, QString &result)
{
    // Everything read is also copied to `result` unchanged, while `delimiter` gets the word
    // without its quotes. For `<<-'E O'` it becomes "E O" with both flags set; the blank does not
    // end the word because it stands in quotes.
    HereDocument here;
    if (i < command.size() && command[i] == u'-') {
        here.stripsTabs = true;
        result += command[i++];
    }
    while (i < command.size() && (command[i] == u' ' || command[i] == u'\t'))
        result += command[i++];
    QChar quote;
    while (i < command.size()) {
        const QChar c = command[i];
        if (quote.isNull() && (endsWord(c)))
            break;
        result += c;
        ++i;
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                here.delimiter += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            // Quoting any part of the word, even a single character by a backslash, makes the body
            // literal.
            here.quoted = true;
        } else if (c == u'\\' && i < command.size()) {
            here.quoted = true;
            here.delimiter += command[i];
            result += command[i++];
        } else {
            here.delimiter += c;
        }
    }
    return here;
}

} // namespace

// Walks the command once, copying it to `result` and replacing "$VAL" as the context on top of
// `stack` requires.
QString ShellPlayer::commandReadingValue(const QString &command, const QString &shell)
{
    // The value is read from the environment wherever "$VAL" stands, in the form that keeps it one
    // word of text there: quoted where words are split and globbed, bare inside double quotes and
    // here-documents (where quotes would print), and out of single quotes and back in. Braces keep a
    // name that goes on ("$VALUE") from reading another variable; csh ends a quoted value at a newline
    // unless it is read with ":q".
    static const QString placeholder = QStringLiteral("$VAL");
    // The suffix takes in tcsh as well as csh.
    const bool cShell = QFileInfo(shell).fileName().endsWith(u"csh");
    const QString reference = QStringLiteral("${") + valueVariable() + (cShell ? QStringLiteral(":q}") : QStringLiteral("}"));
    struct Level
    {
        // `parentheses` counts the open ones of a substitution, so that its closing one can be
        // told from those of a group inside it.
        Context context;
        int parentheses = 0;
    };
    // The bottom level is never popped, so `stack.back()` exists even when quotes do not match.
    std::vector<Level> stack{{Context::word}};
    // `pending` holds the here-documents announced on the current line, `bodies` those whose text
    // is being read, in order.
    std::vector<HereDocument> pending;
    std::vector<HereDocument> bodies;
    bool atLineStart = false;
    QString result;
    result.reserve(command.size() + 16);
    // `i` may equal the command's length here; the view is then empty and nothing matches.
    const auto startsHere = [&](qsizetype i, QStringView text) { return QStringView(command).sliced(i).startsWith(text); };
    for (qsizetype i = 0; i < command.size();) {
        Level &level = stack.back();
        const QChar c = command[i];
        if (level.context == Context::hereBody && atLineStart) {
            atLineStart = false;
            qsizetype end = command.indexOf(u'\n', i);
            if (end < 0)
                end = command.size();
            QStringView line = QStringView(command).sliced(i, end - i);
            // Tabs are dropped for the comparison only; the line is copied with them.
            if (bodies.front().stripsTabs)
                while (line.startsWith(u'\t'))
                    line = line.sliced(1);
            if (line == bodies.front().delimiter) {
                result += QStringView(command).sliced(i, end - i);
                i = end;
                bodies.erase(bodies.begin());
                // After `cat <<A <<B` the two bodies follow each other: the end of A keeps the
                // level and starts B on the next line, and only the end of B returns to the
                // command.
                if (bodies.empty())
                    stack.pop_back();
                else
                    atLineStart = i < command.size();
                if (i < command.size())
                    result += command[i++];
                continue;
            }
            // The shell expands nothing in a literal body, so its lines are copied whole and
            // "$VAL" stays as text.
            if (bodies.front().quoted) {
                result += QStringView(command).sliced(i, std::min(end + 1, command.size()) - i);
                i = end + 1;
                atLineStart = true;
                continue;
            }
        }
        // Copies an escaped character along with its backslash, so `\$VAL` is not replaced and
        // `\"` does not close a string. In single quotes a backslash is an ordinary character.
        if (c == u'\\' && level.context != Context::single && i + 1 < command.size()) {
            result += c;
            result += command[i + 1];
            i += 2;
            continue;
        }
        if (startsHere(i, placeholder)) {
            switch (level.context) {
            case Context::word:
            case Context::substitution:
            case Context::backquote:
                result += u'"' + reference + u'"';
                break;
            case Context::single:
                // Closes the quotes, adds the reference in double quotes and opens them again: 'a
                // $VAL b' turns into three adjoining pieces, 'a ', the quoted reference and ' b',
                // which the shell joins to one word.
                result += QStringLiteral("'\"") + reference + QStringLiteral("\"'");
                break;
            case Context::ansi:
                // The same, but reopened with $' so that the backslash escapes after it keep their
                // meaning.
                result += QStringLiteral("'\"") + reference + QStringLiteral("\"$'");
                break;
            case Context::dquote:
            case Context::hereBody:
                result += reference;
                break;
            }
            i += placeholder.size();
            continue;
        }
        result += c;
        ++i;
        switch (level.context) {
        case Context::single:
        case Context::ansi:
            if (c == u'\'')
                stack.pop_back();
            continue;
        case Context::dquote:
        case Context::hereBody:
            // Here single quotes, `#` and `<<` are plain text; only substitutions nest. The
            // parenthesis after `$` is left for the next round, which counts it at the new level.
            if (c == u'"' && level.context == Context::dquote)
                stack.pop_back();
            else if (c == u'$' && i < command.size() && command[i] == u'(')
                stack.push_back({Context::substitution, 0});
            else if (c == u'`')
                stack.push_back({Context::backquote});
            else if (c == u'\n' && level.context == Context::hereBody)
                atLineStart = true;
            continue;
        case Context::word:
        case Context::substitution:
        case Context::backquote:
            break;
        }
        // `#` starts a comment only at the beginning of a word, so `a#b` is not one. The comment
        // is copied whole, since the apostrophe in `# don't` would otherwise open a quoted string.
        if (c == u'#' && (result.size() == 1 || endsWord(result[result.size() - 2]))) {
            const qsizetype end = command.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? command.size() : end;
            result += QStringView(command).sliced(i, stop - i);
            i = stop;
        } else if (c == u'\'') {
            // `result` already ends with the quote, so the character before it is the second from
            // the end.
            stack.push_back({result.size() > 1 && result[result.size() - 2] == u'$' ? Context::ansi : Context::single});
        } else if (c == u'"') {
            stack.push_back({Context::dquote});
        } else if (c == u'`') {
            if (level.context == Context::backquote)
                stack.pop_back();
            else
                stack.push_back({Context::backquote});
        } else if (c == u'$' && startsHere(i, u"(")) {
            stack.push_back({Context::substitution, 0});
        } else if (c == u'(') {
            // In `$(a (b) c)` the count goes 1, 2, 1, 0, and the level is left at 0.
            ++level.parentheses;
        } else if (c == u')' && level.context == Context::substitution && --level.parentheses <= 0) {
            // Back to the context around the substitution, for example the double quotes it stood
            // in.
            stack.pop_back();
        } else if (c == u'<' && startsHere(i, u"<") && !startsHere(i, u"<<")
            && (result.size() < 2 || result[result.size() - 2] != u'<')) {
            // Reached for exactly two `<`. In `<<<` the first is followed by two more and the
            // second is preceded by one, so a here-string is not mistaken for a here-document.
            result += command[i++];
            pending.push_back(readHereDelimiter(command, i, result));
        } else if (c == u'\n' && !pending.empty()) {
            // Bodies begin after the line that announces them, so the rest of that line, as in
            // `cat <<A; echo $VAL`, is still read as ordinary command text.
            bodies = std::move(pending);
            pending.clear();
            stack.push_back({Context::hereBody});
            atLineStart = true;
        }
    }
    return result;
}

bool ShellPlayer::canPlay(const PlayableEvent &event)
{
    return missingRequirements(event)->isEmpty();
}

// The optional is always set here, and `canPlay` relies on that when it dereferences it.
std::optional<QStringList> ShellPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_started)
        missing.push_back(QStringLiteral("a started shell player"));
    missing += missingEventRequirements(event);
    return missing;
}

// Looks at the event alone, whether or not the player is started.
QStringList ShellPlayer::missingEventRequirements(const PlayableEvent &event)
{
    if (!commandOf(event.values()))
        return {QStringLiteral("\"shellCommand\"")};
    return {};
}

// Returns the reason for a refusal, or nothing once the command is scheduled.
std::optional<QString> ShellPlayer::schedule(const PlayableEvent &event)
{
    const std::optional<QString> command = commandOf(event.values());
    if (!command) {
        const QString reason = QStringLiteral("missing \"shellCommand\"");
        log(QString::asprintf(
            "ShellPlayer: can't schedule %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const double now = m_clock.currentTime();
    // An event up to a millisecond late is still accepted and runs at once, as its delay is raised
    // to 0 below.
    if (event.time() < now - 0.001) {
        const QString reason = QString::asprintf("too late (now %.2fs)", now);
        log(QString::asprintf(
            "ShellPlayer: skipping %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const QString shell = m_shellPaths(event.values().find(u"shellKind"));
    const double delay = std::max(0.0, event.time() - m_clock.currentTime());
    // A delay of 1.2346 s becomes 1235 ms. The cap of 2.0e9 ms, about 23 days, keeps the
    // conversion within the range of an int.
    const int milliseconds = int(std::min(std::round(delay * 1000), 2.0e9));
    const QPointer<Worker> worker = m_worker;
    const QString objectID = event.objectID();
    const std::optional<QString> value = valueOf(event.values());
    // The timer has to be created on the worker's thread to fire there. With the worker as its
    // context it also does not fire once the worker is gone.
    QMetaObject::invokeMethod(m_worker, [worker, milliseconds, command = *command, value, shell, objectID] {
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, worker, [worker, command, value, shell, objectID] {
            if (worker)
                worker->launchIfStarted(command, value, shell, objectID);
        });
    });
    log(QString::asprintf("ShellPlayer: scheduled %s — %s (%s), in %.3fs.", utf8(objectID).constData(),
        utf8(*command).constData(), utf8(shell).constData(), delay));
    return std::nullopt;
}

// Blocks until the worker has asked its processes to end, so it must not be called from the line
// handler: that runs on the worker's thread, which would wait for itself. The commands may still
// be running when it returns.
void ShellPlayer::stop()
{
    if (!m_started)
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->terminateAll(); }, Qt::BlockingQueuedConnection);
    m_started = false;
}
