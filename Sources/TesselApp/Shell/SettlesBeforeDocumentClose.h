#pragma once

/// A window that may hold something to decide before its document closes or the application
/// quits (unsaved edits, for instance). A settler that goes is forgotten by the registry.
class SettlesBeforeDocumentClose
{
public:
    virtual ~SettlesBeforeDocumentClose();

    /// Something must be decided first; false for a window that is closed (hidden or gone).
    virtual bool needsSettling() const = 0;
    /// Brings the window forward and resolves it, asking where needed; false cancels the close or quit.
    virtual bool settleBeforeDocumentClose() = 0;
};
