/*
 * Forwards the presenter interface to the class-wide functions of FFTEditorWindowController and
 * keeps no state of its own.
 */
#include "TesselApp/Spectral/Views/FFTEditorWindowPresenter.h"

#include "TesselApp/Spectral/Views/FFTEditorWindowController.h"

std::optional<FFTEditorPresenter::OpenEditor> FFTEditorWindowPresenter::openEditor() const
{
    const auto open = FFTEditorWindowController::openEditor();
    if (!open)
        return std::nullopt;
    return OpenEditor{open->first, open->second};
}

void FFTEditorWindowPresenter::bringOpenEditorToFront(const QString &message)
{
    // An empty message becomes nullopt, so the controller sees "no message" in one form.
    FFTEditorWindowController::bringOpenEditorToFront(message.isEmpty() ? std::nullopt : std::optional(message));
}

void FFTEditorWindowPresenter::show(
    TesselDocument &document, std::shared_ptr<FFTEditSession> session, const QString &name, bool removeOnDiscard)
{
    FFTEditorWindowController::show(document, std::move(session), name, removeOnDiscard);
}

bool FFTEditorWindowPresenter::replaceSession(const QString &objectID, std::shared_ptr<FFTEditSession> session)
{
    FFTEditorWindowController *controller = FFTEditorWindowController::controller(objectID);
    // False means either that no controller is found for this ID or that the controller refused
    // the session.
    return controller && controller->replaceSession(std::move(session));
}
