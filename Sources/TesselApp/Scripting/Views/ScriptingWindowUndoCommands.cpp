/*
 * Lets scripts inspect and step the undo history a window keeps for itself, and fingerprint the
 * Csound patch of the open document. The window commands turn a window number into an undo manager
 * on the main thread, act on it, and answer with the same record of what undo and redo would do
 * next. The fingerprint takes no window: it reads the linked document's patch, so a script can
 * take one before and after a step and compare them.
 */
#include "TesselApp/Scripting/Views/ScriptingWindowUndoCommands.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundInstrumentMapping.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Csound/PFieldMatrixEditing.h"
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Scripting/ScriptingCommands.h"
#include "TesselApp/Scripting/ScriptingFingerprint.h"
#include "TesselApp/Scripting/Views/ApplicationWindowList.h"

#include <TesselCore/TCUndoManager.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <QtWidgets/QWidget>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

/// The window named by "window" and the undo manager its Undo reaches, or throws.
std::pair<qint64, TCUndoManager *> windowUndo(const ScriptValue &parameters)
{
    // A missing number is reported as bad parameters; an unknown or hidden window, or one without
    // a manager, is a failure. The returned manager is therefore never null, and callers use it
    // unchecked.
    const std::optional<std::int64_t> number = parameters.optionalInt(QStringLiteral("window"));
    if (!number)
        throw ScriptError::invalidParams(QStringLiteral("'window' must be a window number"));
    QWidget *window = ApplicationWindowList::windowNumbered(*number);
    if (window == nullptr || !window->isVisible())
        throw ScriptError::failed(QStringLiteral("No such window"));
    TCUndoManager *manager = CsoundWindowUndo::managerOf(window);
    if (manager == nullptr)
        throw ScriptError::failed(QStringLiteral("The window keeps no undo steps"));
    return {*number, manager};
}

Parameter windowParameter()
{
    return Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number"));
}

} // namespace

ScriptValue ScriptingWindowUndoCommands::info(qint64 number, const TCUndoManager &manager)
{
    // A step's name is asked for only when that step exists; otherwise the name is an empty
    // string. The window number goes out as a double, which holds whole numbers exactly up to
    // 2^53.
    return ScriptValue{{"window", static_cast<double>(number)}, {"canUndo", manager.canUndo()},
        {"canRedo", manager.canRedo()}, {"undoName", manager.canUndo() ? manager.undoActionName() : QString()},
        {"undoGrouping", manager.groupingLevel()},
        {"redoName", manager.canRedo() ? manager.redoActionName() : QString()}};
}

ScriptValue ScriptingWindowUndoCommands::patchFingerprint(const CsoundDocumentPatch &patch)
{
    // Each part goes under its own key, so the same content in a different part gives different
    // input to the hash. A new editable part of the patch must be added here, or changes to it
    // leave the fingerprint the same.
    TCDictionary parts;
    parts.insert(QStringLiteral("settings"), TCValue(patch.settings().toValue()));
    parts.insert(QStringLiteral("source"), TCValue(patch.source()));
    parts.insert(QStringLiteral("instruments"), CsoundMatrixFile::value(patch.instruments()));
    parts.insert(QStringLiteral("names"), patch.instrumentNames().toValue());
    parts.insert(QStringLiteral("look"), patch.look().toValue());
    // The two counts are not hashed themselves; they come from the same instruments and give a
    // script plain numbers to check beside the hash.
    return ScriptValue{{"patch", ScriptingFingerprint::hash(ScriptingFingerprint::canonical(TCValue(parts)))},
        {"instruments", static_cast<long long>(patch.instruments().size())},
        {"fieldColumns", static_cast<long long>(PFieldMatrixEditing::columnCount(patch.instruments()))}};
}

void ScriptingWindowUndoCommands::registerInto(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("window.undoInfo"),
        QStringLiteral("What undo and redo would do in a window that keeps steps of its own (a Csound window)."),
        {windowParameter()}, [](ScriptValue parameters) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            // The lookup reads widgets, so it comes after the switch to the main thread. Nothing
            // suspends between it and the answer, so the manager is used in the same turn it was
            // found.
            const auto [number, manager] = windowUndo(parameters);
            co_return info(number, *manager);
        });
    // One row per command: the test, the action and the error text differ, and the handler below
    // is shared. The member function pointers keep a test paired with its own action.
    struct Direction
    {
        const char *command;
        const char *summary;
        bool (TCUndoManager::*can)() const;
        bool (TCUndoManager::*perform)();
        const char *nothing;
    };
    for (const Direction &direction :
        {Direction{"window.undo", "Undoes one step of a window's own, as its Undo does.", &TCUndoManager::canUndo,
             &TCUndoManager::undo, "Nothing to undo"},
            Direction{"window.redo", "Redoes one step of a window's own, as its Redo does.", &TCUndoManager::canRedo,
                &TCUndoManager::redo, "Nothing to redo"}}) {
        // The row is captured by value because the list it comes from ends with the loop, while
        // the handler runs later. Its text pointers stay valid since they point to string
        // literals.
        registry.registerCommand(QString::fromLatin1(direction.command), QString::fromLatin1(direction.summary),
            {windowParameter()}, [direction](ScriptValue parameters) -> ScriptTask {
                // Into the frame before it suspends: a lambda's captures are not.
                const Direction chosen = direction;
                co_await ScriptThreads::mainThread();
                const auto [number, manager] = windowUndo(parameters);
                // With canUndo() false, window.undo throws "Nothing to undo" before the manager is
                // touched.
                if (!(manager->*chosen.can)())
                    throw ScriptError::failed(QString::fromLatin1(chosen.nothing));
                (manager->*chosen.perform)();
                // Read after the step, so the answer describes the next undo and redo, not the one
                // just performed.
                co_return info(number, *manager);
            });
    }
    registry.registerCommand(QStringLiteral("csound.fingerprint"),
        QStringLiteral("A hash of the open document's Csound patch as its windows edit it, to compare two moments."),
        {}, [](ScriptValue) -> ScriptTask {
            co_await ScriptingCommands::openDocument(10);
            co_return patchFingerprint(ScriptingCommands::linkedDocument().second->csound().csoundPatch());
        });
}
