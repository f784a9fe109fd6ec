#pragma once

class TCUndoManager;

/// The undo manager of the key window, for edits that undo in the window that made them rather
/// than in a document. None until a window layer installs an answer.
class ActiveWindowUndo
{
public:
    virtual ~ActiveWindowUndo();
    virtual TCUndoManager *undoManager() = 0;

    /// Not owned; none removes the installed one.
    static void install(ActiveWindowUndo *answer);
    static ActiveWindowUndo *installed();
    /// The installed answer's manager, or none.
    static TCUndoManager *current();
};
