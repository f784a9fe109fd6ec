/*
 * Answers panel requests from one shared state instead of asking a user. A queued answer goes to
 * the next request of either kind, Open or Save, because all four overrides take it through
 * respond(); a request that finds nothing queued counts as cancelled.
 */
#include "TesselApp/Scripting/ScriptingFilePanelGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

namespace {

ScriptingFilePanelGuard *installedGuard = nullptr;

} // namespace

void ScriptingFilePanelGuard::install()
{
    if (installedGuard != nullptr)
        return;
    // Lives until the process ends, as the interception does.
    installedGuard = new ScriptingFilePanelGuard;
    FilePanelService::install(installedGuard);
}

bool ScriptingFilePanelGuard::isInstalled()
{
    return installedGuard != nullptr;
}

ScriptingFilePanelGuard::State &ScriptingFilePanelGuard::state()
{
    static State shared;
    return shared;
}

void ScriptingFilePanelGuard::answerNext(const QString &path, const QStringList &alsoAnswers)
{
    state().nextAnswer = path;
    state().nextAlsoAnswers = alsoAnswers;
}

bool ScriptingFilePanelGuard::respond()
{
    State &s = state();
    if (!s.nextAnswer) {
        // A Cancel leaves lastAnswer and lastAnswers as the previous OK set them, so callers must
        // check the result before reading either.
        ++s.cancelled;
        return false;
    }
    s.lastAnswer = std::exchange(s.nextAnswer, std::nullopt);
    // After answerNext("/a", {"/b"}) this holds "/a", "/b", and both queued fields are empty
    // again, so one queued answer serves one panel.
    s.lastAnswers = QStringList{*s.lastAnswer} + std::exchange(s.nextAlsoAnswers, {});
    ++s.answered;
    return true;
}

QStringList ScriptingFilePanelGuard::chosenFiles() const
{
    return state().lastAnswer ? state().lastAnswers : QStringList();
}

QStringList ScriptingFilePanelGuard::chooseFilesToOpen(const OpenRequest &)
{
    return respond() ? chosenFiles() : QStringList();
}

std::optional<QString> ScriptingFilePanelGuard::chooseSaveDestination(const SaveRequest &)
{
    return respond() ? state().lastAnswer : std::nullopt;
}

void ScriptingFilePanelGuard::beginChoosingFilesToOpen(const OpenRequest &, OpenCompletion done)
{
    // The answer is taken now, but the completion runs from the event loop after this method has
    // returned. The lambda holds its own copy because another panel may change the shared state
    // before then.
    const QStringList chosen = respond() ? chosenFiles() : QStringList();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, chosen] { done(chosen); }, Qt::QueuedConnection);
}

void ScriptingFilePanelGuard::beginChoosingSaveDestination(const SaveRequest &, SaveCompletion done)
{
    const std::optional<QString> chosen = respond() ? state().lastAnswer : std::nullopt;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, chosen] { done(chosen); }, Qt::QueuedConnection);
}
