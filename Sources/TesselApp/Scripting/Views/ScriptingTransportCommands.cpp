/*
 * Registers three script commands that drive and report playback through the application's own
 * widgets. Each one waits for the open document, moves to the main thread, and only then looks up
 * the linked document, so no reference to it is held across a suspension. Play and stop both press
 * one button found by its object name, and all three answer with the same state record.
 */
#include "TesselApp/Scripting/Views/ScriptingTransportCommands.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackLogs.h"
#include "TesselApp/Scripting/ScriptingCommands.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

namespace {

/// The shown button named `name` of the linked document's window.
QAbstractButton *transportButton(const QString &name)
{
    // The first match among all the application's widgets wins. Hidden and disabled buttons are
    // passed over, so a greyed-out button gives the script an error, where click() on it would
    // silently do nothing.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *button = qobject_cast<QAbstractButton *>(widget);
            button && button->objectName() == name && button->isVisible() && button->isEnabled())
            return button;
    throw ScriptError::failed(QStringLiteral("No enabled button \"") + name + QStringLiteral("\" is shown"));
}

bool alertShown()
{
    // The top-level list also holds hidden windows, so a message box counts only while it is
    // visible.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(widget) && widget->isVisible()
            && widget->objectName() == QStringLiteral("csoundHeaderAlertAlert"))
            return true;
    return false;
}

ScriptValue transportState(TesselDocument &document)
{
    DocumentPlayback &playback = document.playback();
    ScriptValue::Array log;
    if (PlaybackLogs *logs = playback.logs())
        for (const QString &line : logs->csoundLog())
            log.push_back(ScriptValue(line));
    // The alert's title and text come from the document's state, while alertShown looks at the
    // widgets, so a script can tell a recorded alert from one on screen. A missing error or alert
    // is sent as a default ScriptValue, and without logs the log is an empty array.
    const QVariant &alert = document.csound().csoundHeaderAlert();
    const std::optional<QString> &error = document.notices().errorMessage();
    return ScriptValue{{"error", error ? ScriptValue(*error) : ScriptValue()}, {"playing", playback.isPlaying()},
        {"starting", playback.isStarting()}, {"startingCsound", playback.isStartingCsound()}, {"csoundLog", ScriptValue(std::move(log))},
        {"alertTitle", alert.isValid() ? ScriptValue(document.csound().csoundHeaderAlertTitle()) : ScriptValue()},
        {"alert", alert.isValid() ? ScriptValue(alert.toString()) : ScriptValue()}, {"alertShown", alertShown()}};
}

} // namespace

void ScriptingTransportCommands::registerInto(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("transport.play"),
        QStringLiteral("Presses the window's Play button, as a person does; answers at once."), {},
        [](ScriptValue) -> ScriptTask {
            co_await ScriptingCommands::openDocument(10);
            co_await ScriptThreads::mainThread();
            // Directly connected handlers run before click() returns, so the state read next
            // includes what they set.
            transportButton(QStringLiteral("playButton"))->click();
            co_return transportState(*ScriptingCommands::linkedDocument().second);
        });
    registry.registerCommand(QStringLiteral("transport.stop"),
        QStringLiteral("Stops playback as the window's Stop does, also while Csound is still starting."), {},
        [](ScriptValue) -> ScriptTask {
            co_await ScriptingCommands::openDocument(10);
            co_await ScriptThreads::mainThread();
            TesselDocument &document = *ScriptingCommands::linkedDocument().second;
            // This is the button that transport.play presses, so it is clicked only while
            // something plays or starts. An idle document needs no button and just gets its state
            // back.
            if (document.playback().isPlaying() || document.playback().isStarting())
                transportButton(QStringLiteral("playButton"))->click();
            co_return transportState(document);
        });
    registry.registerCommand(QStringLiteral("transport.state"),
        QStringLiteral("Whether the document plays or is starting (its sound stream or Csound), its Csound Log, "
                       "and the Csound alert."), {},
        [](ScriptValue) -> ScriptTask {
            co_await ScriptingCommands::openDocument(10);
            co_await ScriptThreads::mainThread();
            co_return transportState(*ScriptingCommands::linkedDocument().second);
        });
}
