#pragma once

#include <TesselScripting/ScriptValue.h>

class CsoundDocumentPatch;
class QWidget;
class ScriptCommandRegistry;
class TCUndoManager;

/// `window.undoInfo`, `window.undo` and `window.redo`: the undo steps a window keeps of its own (the
/// Csound windows', a sheet's parent's), as that window's Undo and Redo reach them; and
/// `csound.fingerprint`, the state of the patch those windows edit. Main thread.
class ScriptingWindowUndoCommands
{
public:
    static void registerInto(ScriptCommandRegistry &registry);

    /// What undo and redo would do with `manager`, for the window numbered `number`.
    static ScriptValue info(qint64 number, const TCUndoManager &manager);
    /// A hash of every part of the patch a user edits: the settings as stored (inline parts, include
    /// folders, preamble, file references) and the parts in use, side files' among them; with the
    /// instrument count and the p-field matrix's column count.
    static ScriptValue patchFingerprint(const CsoundDocumentPatch &patch);
};
