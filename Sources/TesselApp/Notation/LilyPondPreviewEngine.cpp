/*
 * Turns a sequence into an engraved PDF in numbered runs: a debounced or direct request copies the
 * sequence in slices on the engine's thread, a pool thread exports the copy to a .ly file, and a
 * lilypond process engraves it. The newest number is kept in m_generation, and later stages
 * compare their own number with it, so a superseded run ends without touching the preview. Status,
 * paths and flags change on the engine's thread and are announced by signals. The export methods
 * write through a temporary file that is renamed over the destination.
 */
#include "TesselApp/Notation/LilyPondPreviewEngine.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/LilyPondToolchain.h"

#include <TesselCore/TCIdentifier.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFutureWatcher>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace {

/// Makes the folder (and a missing parent) readable by the user alone.
bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    // mkpath() also succeeds for a folder that already exists, so the mode is set to 0700 on every
    // call, whatever it was before.
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

struct ExportOutcome
{
    QStringList errors;
    QStringList notices;
};

/// Runs a notation export function on a sequence into `output`; any thread, given a sequence no
/// other thread touches.
ExportOutcome runExport(const QString &functionName, const TesselObjectPtr &sequence, const TCDictionary &parameters,
    const QString &output, bool *registered)
{
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(functionName);
    *registered = bool(function);
    // An unregistered name gives an empty outcome, which looks like a run without messages;
    // `registered` tells the two apart.
    if (!function)
        return {};
    // Parameters, context and input must all be in place before perform(), whose messages are then
    // read back from the context.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        function->setValueForKey(it->value, it->key.string());
    auto context = std::make_shared<TesselBasicFunctionContext>();
    context->setStubOutputFileURL(output);
    function->setContext(context);
    function->setInputObject(sequence, QStringLiteral("source"));
    function->perform();
    return {context->reportedErrors(), context->reportedNotices()};
}

TCDictionary parametersOf(const TesselPreferences *preferences)
{
    // Without preferences no parameter is set, and the export function keeps the values it was
    // made with.
    return preferences ? LilyPondPreviewEngine::notationExportDefaults(*preferences) : TCDictionary();
}

/// A name beside `destination` for a file that is renamed over it once complete.
QString temporaryBeside(const QString &destination)
{
    // Staying in the destination's folder keeps the rename within one directory. For score.pdf the
    // name is .score.pdf. followed by a fresh identifier.
    const QFileInfo info(destination);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".") + TCMakeIdentifier());
}

bool renameOver(const QString &from, const QString &to, QString *reason)
{
    // rename() replaces an existing file in one step, where QFile::rename() would refuse to.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    // The reason is taken from errno first, since removing the file may overwrite it.
    QFile::remove(from);
    return false;
}

} // namespace

// runExport() sets each entry on the export function under its key, for both LilyPond and
// MusicXML, so a key changed here has to match what those functions accept.
TCDictionary LilyPondPreviewEngine::notationExportDefaults(const TesselPreferences &preferences)
{
    const TesselPreferences &p = preferences;
    return TCDictionary{
        {QStringLiteral("tempo"), TCValue(p.defaultLilyPondTempo())},
        {QStringLiteral("beatsPerMeasure"), TCValue(p.defaultLilyPondBeatsPerMeasure())},
        {QStringLiteral("beatUnit"), TCValue(p.defaultLilyPondBeatUnit())},
        {QStringLiteral("maxDivider"), TCValue(p.defaultLilyPondMaxDivider())},
        {QStringLiteral("clefRepeatBars"), TCValue(p.defaultLilyPondClefRepeatBars())},
        {QStringLiteral("staves"), TCValue(p.defaultLilyPondStaves())},
        {QStringLiteral("dynamicsThresholds"), TCValue(p.defaultLilyPondDynamicsThresholds())},
        {QStringLiteral("dynamicsFallback"), TCValue(p.defaultLilyPondDynamicsFallback())},
        {QStringLiteral("useExistingDynamics"), TCValue(p.defaultLilyPondUseExistingDynamics())},
        {QStringLiteral("shortEventHandling"), TCValue(p.defaultLilyPondShortEventHandling())},
        {QStringLiteral("useQuarterTones"), TCValue(p.defaultLilyPondUseQuarterTones())},
        {QStringLiteral("showCentDeviation"), TCValue(p.defaultLilyPondShowCentDeviation())},
        {QStringLiteral("showGlissando"), TCValue(p.defaultLilyPondShowGlissando())},
        {QStringLiteral("showDynamics"), TCValue(p.defaultLilyPondShowDynamics())},
        {QStringLiteral("showTuningReference"), TCValue(p.defaultLilyPondShowTuningReference())},
        {QStringLiteral("annotationKey"), TCValue(p.defaultLilyPondAnnotationKey())},
    };
}

QString LilyPondPreviewEngine::workFolderParent()
{
    // lilypond executes the source, so its folder is private and never the shared /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The variable counts only when it names an existing folder; otherwise the user's cache
    // location serves as the parent.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("tessel"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tessel"));
}

LilyPondPreviewEngine::LilyPondPreviewEngine(QObject *parent)
    : NotationPreview(parent)
{
    const QString parentFolder = workFolderParent();
    // File names repeat between engines, since each numbers its own runs, so every engine gets a
    // folder with a fresh identifier.
    m_workDirectory = QDir(parentFolder).filePath(QStringLiteral("TesselLilyPondPreview-") + TCMakeIdentifier());
    if (makePrivateFolder(parentFolder))
        makePrivateFolder(m_workDirectory);
    m_copyTimer.setSingleShot(true);
    // An interval of 0 returns to the event loop between slices, so waiting input is handled
    // before the copy goes on.
    m_copyTimer.setInterval(0);
    connect(&m_copyTimer, &QTimer::timeout, this, &LilyPondPreviewEngine::copyStep);
    m_debounce.setSingleShot(true);
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(debounceMilliseconds);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        const Request request = m_debounced;
        // Cleared before the run starts, so the debounce slot no longer holds on to the sequence.
        m_debounced = {};
        // -1 until the number is known: a regeneration that ends at once lowers the flag itself.
        m_awaited = -1;
        const qint64 number = regenerateNow(request.sequence, request.preferences.data());
        // Still -1 means that no run ended during the call, so the flag now waits for this number.
        if (m_awaited == -1)
            m_awaited = number;
    });
    connect(this, &LilyPondPreviewEngine::regenerationEnded, this, [this](qint64 number) {
        // With run 7 awaited, the late end of run 6 leaves the scheduled flag up.
        if (m_awaited == -1 || m_awaited == number) {
            m_awaited = 0;
            setScheduled(false);
        }
    });
    connect(&LilyPondToolchain::events(), &LilyPondToolchainEvents::resolved, this, [this] {
        // The request is taken out first because scheduleRegenerate() clears m_waitingForSearch
        // and may fill it again.
        if (std::optional<Request> waiting = std::exchange(m_waitingForSearch, std::nullopt))
            scheduleRegenerate(waiting->sequence, waiting->preferences.data());
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &LilyPondPreviewEngine::terminateRunning);
}

LilyPondPreviewEngine::~LilyPondPreviewEngine()
{
    terminateRunning();
    // Off the main thread: on a busy disk the removal takes most of a second, and a window closing
    // (or a document opened in its place) must not wait for it.
    if (!m_workDirectory.isEmpty())
        QThreadPool::globalInstance()->start([folder = m_workDirectory] { QDir(folder).removeRecursively(); });
}

void LilyPondPreviewEngine::setCompiling(bool compiling)
{
    if (m_compiling == compiling)
        return;
    m_compiling = compiling;
    emit stateChanged();
}

void LilyPondPreviewEngine::setScheduled(bool scheduled)
{
    if (m_scheduled == scheduled)
        return;
    m_scheduled = scheduled;
    emit stateChanged();
}

void LilyPondPreviewEngine::setStatus(const std::optional<QString> &status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit stateChanged();
}

void LilyPondPreviewEngine::clearPreview()
{
    const bool hadPDF = !m_pdfPath.isEmpty();
    m_pdfPath.clear();
    m_lyPath.clear();
    // The revision and pdfChanged() move only when a PDF was on show; stateChanged() is sent in
    // either case.
    if (hadPDF) {
        ++m_pdfRevision;
        emit pdfChanged();
    }
    emit stateChanged();
}

void LilyPondPreviewEngine::terminateRunning()
{
    if (QProcess *process = m_running.data()) {
        // Forgotten at once, though the process may take a while to stop: terminate() does not
        // wait. Its finished signal still leads to engraved(), which deletes the process.
        m_running = nullptr;
        if (process->state() != QProcess::NotRunning)
            process->terminate();
    }
}

void LilyPondPreviewEngine::scheduleRegenerate(const TesselObjectPtr &sequence, const TesselPreferences *preferences)
{
    // Each call first withdraws the request before it, whether that was debouncing or waiting for
    // the search. A run already under way goes on until the debounce fires or the sequence turns
    // out null.
    m_debounce.stop();
    m_debounced = {};
    m_awaited = 0;
    m_waitingForSearch.reset();
    setScheduled(false);
    if (!sequence) {
        // Raised before anything is stopped, so an export or engraving that finishes later counts
        // as outdated and cannot bring a PDF back.
        ++m_generation;
        terminateRunning();
        dropCopying();
        setCompiling(false);
        clearPreview();
        setStatus(QStringLiteral("No sequence loaded in the active layer."));
        return;
    }
    // Just the latest request is kept here; the resolved signal sends it through this method
    // again.
    if (!LilyPondToolchain::isResolved()) {
        // The start-up search is still running; it says when it has an answer.
        m_waitingForSearch = Request{sequence, preferences};
        return;
    }
    // What is on show stays as it is when lilypond is unavailable or automatic updating is off.
    if (!LilyPondToolchain::isAvailableNow() || !autoUpdateEnabled())
        return;
    setScheduled(true);
    m_debounced = Request{sequence, preferences};
    m_debounce.start();
}

// Starts a run at once and returns its number. An early failure emits regenerationEnded() before
// the return, so a caller cannot count on knowing the number by then.
qint64 LilyPondPreviewEngine::regenerateNow(const TesselObjectPtr &sequence, const TesselPreferences *preferences)
{
    QElapsedTimer clock;
    clock.start();
    m_cost = {};
    // A run still being copied has no worker or process that would report its end later, so it is
    // ended here.
    dropCopying();
    // The number rises before the old process is told to stop, so its finish is recognised as
    // outdated by engraved().
    const qint64 number = ++m_generation;
    terminateRunning();
    const std::optional<QString> program = LilyPondToolchain::cachedPath();
    if (!program) {
        setStatus(QStringLiteral("LilyPond not found."));
        setCompiling(false);
        emit regenerationEnded(number);
        return number;
    }
    if (!sequence) {
        setStatus(QStringLiteral("No sequence loaded in the active layer."));
        setCompiling(false);
        emit regenerationEnded(number);
        return number;
    }
    setCompiling(true);
    if (!TesselFunctionRegistry::isRegistered(QStringLiteral("ExportLilyPond"))) {
        setStatus(QStringLiteral("ExportLilyPond function not registered."));
        end(number);
        return number;
    }
    // The worker exports a copy of its own, placed where the original starts, so every leaf keeps
    // its time; it is made in short slices, so typing in the document never waits for it.
    Copying copying;
    copying.number = number;
    copying.original = sequence;
    copying.root = sequence->copyWithoutSubs();
    // copyStep() compares this revision at each slice to notice edits made between turns.
    copying.revision = sequence->subtreeRevision();
    copying.parameters = parametersOf(preferences);
    // The run's number is part of the file name: run 7 writes preview-7.ly, which is engraved to
    // preview-7.pdf.
    copying.source = QDir(m_workDirectory).filePath(QStringLiteral("preview-%1.ly").arg(number));
    copying.program = *program;
    m_copying = std::move(copying);
    account(double(clock.nsecsElapsed()) / 1e6);
    // The first slice runs in this turn, so a short sequence goes to the worker without waiting
    // for the timer.
    copyStep();
    return number;
}

void LilyPondPreviewEngine::dropCopying()
{
    m_copyTimer.stop();
    // m_copying is emptied before end() emits, so a slot that calls back into the engine finds no
    // copy under way.
    if (std::optional<Copying> dropped = std::exchange(m_copying, std::nullopt))
        end(dropped->number);
}

void LilyPondPreviewEngine::account(double milliseconds)
{
    // Turns of 3, 8 and 5 ms give a total of 16 and a longest turn of 8.
    m_cost.totalMilliseconds += milliseconds;
    m_cost.longestTurnMilliseconds = std::max(m_cost.longestTurnMilliseconds, milliseconds);
}

void LilyPondPreviewEngine::copyStep()
{
    if (!m_copying)
        return;
    QElapsedTimer clock;
    clock.start();
    Copying &c = *m_copying;
    if (c.number != m_generation) {
        m_copying.reset();
        return;
    }
    // Children copied before an edit may no longer match the original, so the copy starts over
    // with a new root and index 0.
    if (c.original->subtreeRevision() != c.revision) {
        c.root = c.original->copyWithoutSubs();
        c.next = 0;
        c.revision = c.original->subtreeRevision();
        ++c.restarts;
    }
    // A sequence edited on every turn is copied in one go after a few attempts.
    const bool whole = c.restarts >= 3;
    const TesselObjectList &children = c.original->subObjects();
    while (c.next < qsizetype(children.size()) && (whole || clock.elapsed() < copySliceMilliseconds)) {
        if (const TesselObjectPtr copied = children[size_t(c.next)]->copy())
            c.root->addSubObject(copied, false);
        ++c.next;
    }
    // `next` keeps the position, and the timer resumes there on a later turn.
    if (c.next < qsizetype(children.size())) {
        account(double(clock.nsecsElapsed()) / 1e6);
        m_copyTimer.start();
        return;
    }
    // Moved out before the reset, because `c` refers to the object inside m_copying.
    Copying done = std::move(c);
    m_copying.reset();
    done.root->update();
    done.root->setValueForKey(TCValue(done.original->absoluteStart()), TCKey(u"start"));
    // The reference to the document's sequence is dropped before the export starts; the worker is
    // given the copy alone.
    done.original.reset();
    startExport(std::move(done));
    account(double(clock.nsecsElapsed()) / 1e6);
}

void LilyPondPreviewEngine::startExport(Copying copying)
{
    const qint64 number = copying.number;
    auto *watcher = new QFutureWatcher<ExportOutcome>(this);
    connect(watcher, &QFutureWatcher<ExportOutcome>::finished, this,
        [this, watcher, number, source = copying.source, lilypond = copying.program] {
            QElapsedTimer clock;
            clock.start();
            watcher->deleteLater();
            const ExportOutcome outcome = watcher->result();
            // A newer run has reset m_cost, so an outdated one leaves before account() and does
            // not add its time to it.
            if (number != m_generation) {
                end(number);
                return;
            }
            if (exported(number, outcome.errors, outcome.notices, source))
                startEngraving(number, lilypond, source);
            account(double(clock.nsecsElapsed()) / 1e6);
        });
    // The future is set after the connection is made, so an export that finishes quickly is still
    // noticed. The worker's lambda does not capture the engine.
    watcher->setFuture(
        QtConcurrent::run([root = copying.root, parameters = copying.parameters, source = copying.source] {
            bool registered = false;
            return runExport(QStringLiteral("ExportLilyPond"), root, parameters, source, &registered);
        }));
}

void LilyPondPreviewEngine::end(qint64 number)
{
    // A stopped older run ends while its successor engraves: the spinner stays for the successor.
    if (number == m_generation)
        setCompiling(false);
    // Outdated runs are announced too, so a listener waiting for that number is released.
    emit regenerationEnded(number);
}

bool LilyPondPreviewEngine::exported(
    qint64 number, const QStringList &errors, const QStringList &notices, const QString &source)
{
    // An error outweighs a file that may have been written. Without errors, a missing file means
    // there was nothing to engrave, and the first notice, if there is one, says why.
    if (!errors.isEmpty()) {
        setStatus(errors.first());
        end(number);
        return false;
    }
    if (!QFileInfo::exists(source)) {
        setStatus(notices.isEmpty() ? QStringLiteral("Nothing to preview.") : notices.first());
        end(number);
        return false;
    }
    m_lyPath = source;
    emit stateChanged();
    return true;
}

void LilyPondPreviewEngine::startEngraving(qint64 number, const QString &program, const QString &source)
{
    auto *process = new QProcess(this);
    process->setProgram(program);
    // --output takes a name without extension; lilypond adds .pdf itself, which gives the name the
    // finished handler looks for.
    process->setArguments(
        {QStringLiteral("--output=") + QDir(m_workDirectory).filePath(QStringLiteral("preview-%1").arg(number)),
            QStringLiteral("--silent"), QStringLiteral("-dpoint-and-click"), source});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString path = environment.value(QStringLiteral("PATH"));
    if (path.isEmpty())
        path = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");
    // The supplementary folders come last, so a program found on the existing PATH keeps
    // precedence.
    environment.insert(
        QStringLiteral("PATH"), (QStringList{path} + LilyPondToolchain::supplementaryPathDirectories()).join(u':'));
    process->setProcessEnvironment(environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setWorkingDirectory(m_workDirectory);
    // Shared pointers, since several handlers use these values after this method has returned.
    auto errorText = std::make_shared<QByteArray>();
    auto timedOut = std::make_shared<bool>(false);
    // As a child of the process the timer goes away with it and cannot fire for a deleted one.
    auto *limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->terminate();
    });
    connect(process, &QProcess::readyReadStandardError, process,
        [process, errorText] { errorText->append(process->readAllStandardError()); });
    connect(process, &QProcess::errorOccurred, this, [this, process, number](QProcess::ProcessError error) {
        // A process that fails to start sends no finished signal, so it is dealt with here. A
        // crash sends both, and is left to the finished handler so that the run ends once.
        if (error != QProcess::FailedToStart)
            return;
        engraved(number, process, QStringLiteral("Couldn't launch lilypond: ") + process->errorString());
    });
    connect(process, &QProcess::finished, this,
        [this, process, number, errorText, timedOut](int code, QProcess::ExitStatus status) {
            // Collects what arrived after the last readyRead signal, so the message is complete.
            errorText->append(process->readAllStandardError());
            const QString pdf = QDir(m_workDirectory).filePath(QStringLiteral("preview-%1.pdf").arg(number));
            // Asked first, since a process stopped by the limit would otherwise be reported as an
            // ordinary failure. Exit code 0 without a PDF also counts as a failure.
            if (*timedOut)
                engraved(number, process, QStringLiteral("lilypond took longer than 180 s and was stopped."));
            else if (status == QProcess::NormalExit && code == 0 && QFileInfo::exists(pdf))
                engraved(number, process, std::nullopt);
            else
                engraved(number, process, failureMessage(*errorText, status == QProcess::NormalExit ? code : -1));
        });
    // Set before start(), so a launch failure reported straight away finds its own process here
    // and clears it.
    m_running = process;
    limit->start(m_limit);
    process->start(QIODevice::ReadOnly);
}

void LilyPondPreviewEngine::engraved(qint64 number, QProcess *process, const std::optional<QString> &failure)
{
    QElapsedTimer clock;
    clock.start();
    // After a restart m_running may already be the successor, which must stay reachable for
    // terminateRunning().
    if (m_running == process)
        m_running = nullptr;
    // No further signal of this process reaches the engine, so the run cannot be finished twice.
    // Deletion is deferred because this is called from one of its signals.
    process->disconnect(this);
    process->deleteLater();
    if (number != m_generation) {
        end(number);
        return;
    }
    // A failure changes the status alone; the PDF of an earlier run stays on show.
    if (failure)
        setStatus(*failure);
    else
        applyPDF(QDir(m_workDirectory).filePath(QStringLiteral("preview-%1.pdf").arg(number)));
    cleanUp(number);
    account(double(clock.nsecsElapsed()) / 1e6);
    end(number);
}

void LilyPondPreviewEngine::applyPDF(const QString &pdf)
{
    m_pdfPath = pdf;
    // The revision rises with each new PDF, so a viewer can tell that there is something to load.
    ++m_pdfRevision;
    m_status.reset();
    emit pdfChanged();
    emit stateChanged();
}

void LilyPondPreviewEngine::cleanUp(qint64 number)
{
    // The closing dot matters: "preview-1." does not match preview-12.pdf.
    const QString kept = QStringLiteral("preview-%1.").arg(number);
    const QString onShow = QFileInfo(m_pdfPath).fileName();
    QDir folder(m_workDirectory);
    if (!folder.exists())
        return;
    for (const QString &name :
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // If run 8 fails while preview-7.pdf is on show, that PDF and all preview-8 files stay,
        // and preview-7.ly goes.
        if (name.startsWith(kept) || (!onShow.isEmpty() && name == onShow))
            continue;
        const QString path = folder.filePath(name);
        // A link to a folder is removed as a link, leaving the folder it points to untouched.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

QString LilyPondPreviewEngine::failureMessage(const QByteArray &standardError, int exitStatus)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(standardError);
    // Output that is not valid UTF-8 is dropped as a whole, and the exit status speaks instead.
    if (decoder.hasError())
        text.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString message = text;
    // Progress lines before the first error or warning are cut: "Parsing...", "a.ly:3:1: error:
    // x", "c4" becomes the last two lines.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(QLatin1String(": error:")) || lines[i].contains(QLatin1String(": warning:"))) {
            message = lines.mid(i).join(QLatin1Char('\n'));
            break;
        }
    message = message.trimmed();
    if (!message.isEmpty())
        return message;
    // The finished handler passes -1 for a crash, so this branch covers it as well.
    if (exitStatus != 0)
        return QStringLiteral("lilypond exited with status ") + QString::number(exitStatus);
    return QStringLiteral("LilyPond finished without making a score.");
}

bool LilyPondPreviewEngine::copyOver(const QString &source, const QString &destination)
{
    // Nothing has been produced yet; the status is left as it was.
    if (source.isEmpty())
        return false;
    const QString temporary = temporaryBeside(destination);
    QFile from(source);
    QString reason;
    // The copy goes to a temporary name first, so a file already at the destination stays whole if
    // copying fails halfway.
    if (!from.copy(temporary))
        reason = from.errorString();
    else if (renameOver(temporary, destination, &reason))
        return true;
    QFile::remove(temporary);
    setStatus(QStringLiteral("Couldn't export: ") + reason);
    return false;
}

bool LilyPondPreviewEngine::exportPDF(const QString &destination)
{
    return copyOver(m_pdfPath, destination);
}

bool LilyPondPreviewEngine::exportLilyPondSource(const QString &destination)
{
    return copyOver(m_lyPath, destination);
}

// Runs on the calling thread and on the given sequence itself, not on a copy, so it returns when
// the file is in place or the attempt has failed.
bool LilyPondPreviewEngine::exportMusicXML(
    const TesselObjectPtr &sequence, const TesselPreferences *preferences, const QString &destination)
{
    if (!TesselFunctionRegistry::isRegistered(QStringLiteral("ExportMusicXML"))) {
        setStatus(QStringLiteral("ExportMusicXML function not registered."));
        return false;
    }
    if (!sequence)
        return false;
    // The function writes a fresh name beside the destination, which replaces it only when written:
    // a file already there says nothing about this run.
    const QString temporary = temporaryBeside(destination);
    bool registered = false;
    const ExportOutcome outcome
        = runExport(QStringLiteral("ExportMusicXML"), sequence, parametersOf(preferences), temporary, &registered);
    if (!outcome.errors.isEmpty()) {
        // The function may have written part of the file before it reported the error.
        QFile::remove(temporary);
        setStatus(outcome.errors.first());
        return false;
    }
    if (!QFileInfo::exists(temporary)) {
        setStatus(outcome.notices.isEmpty() ? QStringLiteral("Nothing to export.") : outcome.notices.first());
        return false;
    }
    QString reason;
    if (!renameOver(temporary, destination, &reason)) {
        setStatus(QStringLiteral("Couldn't export: ") + reason);
        return false;
    }
    return true;
}
