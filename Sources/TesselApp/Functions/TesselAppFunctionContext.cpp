/*
 * Carries one function run's reports and requests to the application. The first progress report
 * opens an entry, later ones update it, and endProgress or the destructor finishes it; the entry's
 * id is the state these methods share, and its absence means no entry is open. File and folder
 * requests go to the main thread, where a batch run answers them if there is one and a panel does
 * otherwise. Panels start in the folder that documentFileLocator leads to.
 */
#include "TesselApp/Functions/TesselAppFunctionContext.h"

#include "TesselApp/Document/DocumentLoadProgress.h"
#include "TesselApp/Document/MainThread.h"
#include "TesselApp/Functions/BatchExports.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cmath>

TesselAppFunctionContext::TesselAppFunctionContext() = default;

TesselAppFunctionContext::~TesselAppFunctionContext()
{
    // A run dropped before it was taken in (its document closed) must not leave its entry up.
    if (m_progressID)
        DocumentLoadProgress::shared().finish(*m_progressID);
}

TesselObjectPtr TesselAppFunctionContext::makeObjectOfType(const QString &type)
{
    // A form with nothing but the type; a null type stands for "TesselObject".
    TCDictionary form;
    form.insert(TCKey(u"type"), TCValue(type.isNull() ? QStringLiteral("TesselObject") : type));
    return TesselObject::objectFromXMLDictionary(form);
}

std::optional<qint64> TesselAppFunctionContext::completedUnits(double value)
{
    const double scaled = value * 1000;
    // 9e18 lies below the qint64 limit of about 9.22e18, so llround cannot overflow. 0.4567 gives
    // 457, and 1.5 gives 1500, past the 1000 that reportProgress passes as the total.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9e18)
        return std::nullopt;
    return static_cast<qint64>(std::llround(scaled));
}

void TesselAppFunctionContext::openEntry(const QString &message)
{
    m_progressID = DocumentLoadProgress::shared().begin(suggestedName.value_or(QStringLiteral("Function")), message);
}

void TesselAppFunctionContext::reportProgress(double fraction, const QString &task)
{
    const bool wasOpen = m_progressID.has_value();
    if (!wasOpen)
        openEntry(task.isNull() ? QStringLiteral("Working\u2026") : task);
    const bool newTask = !task.isNull() && task != m_lastProgressTask;
    // The throttle is asked only when the entry was already open and the task is not new, so the
    // opening report and each change of text get through at once.
    if (wasOpen && !newTask && !m_progressThrottle.shouldReport(fraction, ProgressThrottle::uptime()))
        return;
    if (!task.isNull())
        m_lastProgressTask = task;
    std::optional<QString> message;
    if (!task.isNull())
        message = task;
    // A value that is no number gives no count: the entry keeps its bar and takes only the text.
    const std::optional<qint64> completed = completedUnits(fraction);
    DocumentLoadProgress::shared().update(
        *m_progressID, message, completed, completed ? std::optional<qint64>(1000) : std::nullopt);
}

void TesselAppFunctionContext::reportIndeterminateTask(const QString &task)
{
    if (!m_progressID)
        openEntry(task);
    DocumentLoadProgress::shared().update(*m_progressID, task);
}

void TesselAppFunctionContext::continueProgress(const QString &task)
{
    if (!m_progressID)
        return;
    // Remembered so that a following reportProgress with the same text counts as no new task and
    // is throttled.
    m_lastProgressTask = task;
    DocumentLoadProgress::shared().update(*m_progressID, task, 0, 0);
}

void TesselAppFunctionContext::endProgress()
{
    // A held entry keeps its id, so it can still be finished through progressID or by the
    // destructor.
    if (holdsProgressUntilFinished || !m_progressID)
        return;
    DocumentLoadProgress::shared().finish(*m_progressID);
    // Without the id a later report opens a fresh entry, and the destructor does not finish this
    // one again.
    m_progressID.reset();
}

void TesselAppFunctionContext::reportError(const QString &message)
{
    if (!message.isNull())
        m_reportedErrors.append(message);
}

void TesselAppFunctionContext::reportNotice(const QString &message)
{
    if (!message.isNull())
        m_reportedNotices.append(message);
}

std::optional<QString> TesselAppFunctionContext::requestOutputFileOfType(const QString &extension)
{
    std::optional<QString> chosen;
    // Capturing by reference works because onMain returns only after the body has run.
    onMain([&] {
        if (batchExports) {
            chosen = batchExports->file(extension);
            return;
        }
        FilePanelService *panels = FilePanelService::installed();
        if (!panels)
            return;
        FilePanelService::SaveRequest request;
        if (!extension.isEmpty()) {
            request.nameFilters = {QStringLiteral("*.") + extension};
            request.defaultSuffix = extension;
        }
        // The name "Clip" with the extension "mov" is proposed as "Clip.mov".
        if (suggestedName && !suggestedName->isEmpty())
            request.proposedName = extension.isEmpty() ? *suggestedName : *suggestedName + u'.' + extension;
        if (const std::optional<QString> folder = defaultDirectory())
            request.startFolder = *folder;
        chosen = panels->chooseSaveDestination(request);
    });
    // A declined panel is an engaged, empty answer: the function writes nothing.
    return chosen.value_or(QString());
}

std::optional<QString> TesselAppFunctionContext::requestOutputDirectory()
{
    std::optional<QString> chosen;
    onMain([&] { chosen = batchExports ? batchExports->subfolder() : chooseOutputDirectory(); });
    return chosen.value_or(QString());
}

std::optional<double> TesselAppFunctionContext::timelineOffsetForInputPurpose(const QString &purpose)
{
    // A purpose with no entry counts from 0, so the answer is never disengaged.
    return timelineOffsets.value(purpose, 0.0);
}

std::optional<QString> TesselAppFunctionContext::chooseOutputDirectory(const std::optional<QString> &message)
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return std::nullopt;
    FilePanelService::OpenRequest request;
    request.message = message.value_or(QString());
    request.canChooseDirectories = true;
    request.allowsMultipleFiles = false;
    if (const std::optional<QString> folder = defaultDirectory())
        request.startFolder = *folder;
    const QStringList chosen = panels->chooseFilesToOpen(request);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

std::function<std::optional<QString>()> &TesselAppFunctionContext::documentFileLocator()
{
    // One locator for the whole process, handed out by reference so that a caller can assign it;
    // it is empty until then.
    static std::function<std::optional<QString>()> locator;
    return locator;
}

std::optional<QString> TesselAppFunctionContext::defaultDirectory()
{
    const std::function<std::optional<QString>()> &locate = documentFileLocator();
    if (!locate)
        return std::nullopt;
    const std::optional<QString> file = locate();
    if (!file || file->isEmpty())
        return std::nullopt;
    return QFileInfo(*file).absolutePath();
}

void TesselAppFunctionContext::onMain(const std::function<void()> &body)
{
    // A blocking queued call to the thread it comes from would deadlock, so the main thread runs
    // the body directly. Without an application object there is nothing to post to, and the body
    // runs on the caller's thread.
    if (isOnMainThread() || !QCoreApplication::instance()) {
        body();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), body, Qt::BlockingQueuedConnection);
}
