#include "TesselPlayback/ShellPlayer.h"

#include "TesselPlayback/LineAccumulator.h"
#include "TesselPlayback/TesselTransportClock.h"

#include <TesselCore/TCValue.h>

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

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

std::optional<QString> commandOf(const TCDictionary &values)
{
    const TCValue *value = values.find(u"shellCommand");
    if (!value || !value->isText() || value->text().isEmpty())
        return std::nullopt;
    return value->text();
}

std::optional<QString> valueOf(const TCDictionary &values)
{
    const TCValue *value = values.find(u"shellValue");
    if (!value || !value->isText())
        return std::nullopt;
    return value->text();
}

} // namespace

/// Lives on the player's thread: the timers, the processes and their output.
class ShellPlayer::Worker : public QObject
{
public:
    explicit Worker(std::atomic<bool> &started)
        : m_started(started)
    { }

    void setOnLine(LineHandler handler)
    {
        std::lock_guard lock(m_handlerLock);
        m_onLine = std::move(handler);
    }

    void emitLine(const QString &line)
    {
        LineHandler handler;
        {
            std::lock_guard lock(m_handlerLock);
            handler = m_onLine;
        }
        if (handler)
            handler(line);
    }

    void launchIfStarted(
        const QString &command, const std::optional<QString> &value, const QString &shell, const QString &objectID)
    {
        if (m_started)
            launch(command, value, shell, objectID);
    }

    void launch(
        const QString &command, const std::optional<QString> &value, const QString &shell, const QString &objectID)
    {
        auto *process = new QProcess(this);
        if (value) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(ShellPlayer::valueVariable(), *value);
            process->setProcessEnvironment(environment);
        }
        auto output = std::make_shared<LineAccumulator>();
        auto errors = std::make_shared<LineAccumulator>();
        const QString prefix = u'[' + objectID + QStringLiteral("] ");
        const QString errorPrefix = prefix + QStringLiteral("! ");
        process->setProgram(shell);
        process->setArguments({QStringLiteral("-c"), command});
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
        // Opening a JACK client blocks SIGPIPE in that thread, threads made after it inherit the mask
        // and so would every command: `yes | head` would then end in "Broken pipe" errors instead of
        // quietly. A command starts with no signal blocked, as from a terminal.
        process->setChildProcessModifier([] {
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
                if (error != QProcess::FailedToStart)
                    return;
                const QString text = process->errorString();
                emitLine(prefix + QStringLiteral("failed to launch ") + shell + QStringLiteral(" — ") + text);
                log(QString::asprintf("ShellPlayer: %s failed to launch %s — %s", utf8(objectID).constData(),
                    utf8(shell).constData(), utf8(text).constData()));
                forget(process);
            });
        emitLine(prefix + QStringLiteral("$ ") + command);
        m_running.push_back(process);
        process->start();
    }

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
        for (QProcess *process : findChildren<QProcess *>()) {
            process->disconnect(this);
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
            delete process;
        }
        m_running.clear();
    }

private:
    void forget(QProcess *process)
    {
        m_running.erase(std::remove(m_running.begin(), m_running.end(), process), m_running.end());
        process->deleteLater();
    }

    std::atomic<bool> &m_started;
    std::mutex m_handlerLock;
    LineHandler m_onLine;
    std::vector<QProcess *> m_running;
};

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
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->endAll(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

void ShellPlayer::setOnLine(LineHandler handler)
{
    m_worker->setOnLine(std::move(handler));
}

QString ShellPlayer::pathForShellKind(const TCValue *shellKind)
{
    const QString kind = shellKind && shellKind->isText() ? shellKind->text() : QString();
    if (kind == u"zsh")
        return QStringLiteral("/bin/zsh");
    if (kind == u"csh")
        return QStringLiteral("/bin/csh");
    return QStringLiteral("/bin/bash");
}

QString ShellPlayer::commandReadingValue(const QString &command)
{
    // Braces keep a name that goes on ("$VALUE") from reading another variable; quotes keep the value
    // one word that is never globbed, as the single-quoted value pasted here once was.
    static const QString placeholder = QStringLiteral("$VAL");
    const QString reference = QStringLiteral("${") + valueVariable() + u'}';
    enum class Quote { none, inSingle, inDouble } quote = Quote::none;
    QString result;
    result.reserve(command.size() + 16);
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (c == u'\\' && quote != Quote::inSingle && i + 1 < command.size()) {
            result += c;
            result += command[++i];
            continue;
        }
        if (QStringView(command).sliced(i).startsWith(placeholder)) {
            if (quote == Quote::none)
                result += u'"' + reference + u'"';
            else if (quote == Quote::inSingle)
                result += QStringLiteral("'\"") + reference + QStringLiteral("\"'");
            else
                result += reference;
            i += placeholder.size() - 1;
            continue;
        }
        if (c == u'\'' && quote != Quote::inDouble)
            quote = quote == Quote::inSingle ? Quote::none : Quote::inSingle;
        else if (c == u'"' && quote != Quote::inSingle)
            quote = quote == Quote::inDouble ? Quote::none : Quote::inDouble;
        result += c;
    }
    return result;
}

bool ShellPlayer::canPlay(const PlayableEvent &event)
{
    return missingRequirements(event)->isEmpty();
}

std::optional<QStringList> ShellPlayer::missingRequirements(const PlayableEvent &event)
{
    QStringList missing;
    if (!m_started)
        missing.push_back(QStringLiteral("a started shell player"));
    missing += missingEventRequirements(event);
    return missing;
}

QStringList ShellPlayer::missingEventRequirements(const PlayableEvent &event)
{
    if (!commandOf(event.values()))
        return {QStringLiteral("\"shellCommand\"")};
    return {};
}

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
    if (event.time() < now - 0.001) {
        const QString reason = QString::asprintf("too late (now %.2fs)", now);
        log(QString::asprintf(
            "ShellPlayer: skipping %s — %s.", utf8(event.objectID()).constData(), utf8(reason).constData()));
        return reason;
    }
    const QString shell = m_shellPaths(event.values().find(u"shellKind"));
    const double delay = std::max(0.0, event.time() - m_clock.currentTime());
    const int milliseconds = int(std::min(std::round(delay * 1000), 2.0e9));
    const QPointer<Worker> worker = m_worker;
    const QString objectID = event.objectID();
    const std::optional<QString> value = valueOf(event.values());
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

void ShellPlayer::stop()
{
    if (!m_started)
        return;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->terminateAll(); }, Qt::BlockingQueuedConnection);
    m_started = false;
}
