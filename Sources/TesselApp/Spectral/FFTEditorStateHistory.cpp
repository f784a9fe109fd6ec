/*
 * Keeps the editor's undo and redo lists, which sit on top of the session's own undo. An entry
 * stands for a session edit, a selection change, or both together, and undo and redo move entries
 * between the two lists after applying them. New entries come in through push, which discards
 * whatever could have been redone. The canUndo and canRedo flags are refreshed after each change
 * to the lists.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

void FFTEditorState::updateHistoryFlags()
{
    assign(m_canUndo, !m_undoHistory.empty(), &FFTEditorState::canUndoChanged);
    assign(m_canRedo, !m_redoHistory.empty(), &FFTEditorState::canRedoChanged);
}

std::optional<QString> FFTEditorState::undoDescription() const
{
    if (m_undoHistory.empty())
        return std::nullopt;
    return descriptionOf(m_undoHistory.back());
}

std::optional<QString> FFTEditorState::redoDescription() const
{
    if (m_redoHistory.empty())
        return std::nullopt;
    return descriptionOf(m_redoHistory.back());
}

void FFTEditorState::push(HistoryEntry entry)
{
    // Measured before the insertion: a list already at maximumHistory grows by one and then loses
    // its oldest entry at the front.
    const bool full = m_undoHistory.size() >= maximumHistory;
    m_undoHistory.push_back(std::move(entry));
    if (full)
        m_undoHistory.erase(m_undoHistory.begin());
    m_redoHistory.clear();
    updateHistoryFlags();
}

void FFTEditorState::recordSelectionChange(const FFTEditorSelection &before, const QString &description)
{
    // A change that leaves the selection equal is not recorded, which also spares the redo list
    // that push would clear.
    if (before == m_selection)
        return;
    push(SelectionEntry{before, m_selection, description});
}

void FFTEditorState::undo()
{
    // Entries the session can no longer undo are dropped and the loop tries the next older one, so
    // one call undoes at most one step. With a stale edit on top of a selection change, the edit
    // is discarded and the selection change is undone.
    while (!m_undoHistory.empty()) {
        HistoryEntry entry = std::move(m_undoHistory.back());
        m_undoHistory.pop_back();
        bool applied = false;
        if (std::holds_alternative<EditEntry>(entry)) {
            if (m_session->canUndo()) {
                m_session->undo();
                applied = true;
            }
        } else if (const auto *change = std::get_if<SelectionEntry>(&entry)) {
            setSelection(change->before);
            m_session->setLastOperationDescription(QStringLiteral("Undo ") + change->description);
            applied = true;
        } else if (const auto *both = std::get_if<EditAndSelectionEntry>(&entry)) {
            if (m_session->canUndo()) {
                m_session->undo();
                setSelection(both->before);
                applied = true;
            }
        }
        if (applied) {
            // Moved only now, since change and both point into entry and are used above.
            m_redoHistory.push_back(std::move(entry));
            break;
        }
    }
    // Needed even if nothing was applied, because dropped entries may have emptied the list.
    updateHistoryFlags();
}

void FFTEditorState::redo()
{
    while (!m_redoHistory.empty()) {
        HistoryEntry entry = std::move(m_redoHistory.back());
        m_redoHistory.pop_back();
        bool applied = false;
        if (std::holds_alternative<EditEntry>(entry)) {
            if (m_session->canRedo()) {
                m_session->redo();
                applied = true;
            }
        } else if (const auto *change = std::get_if<SelectionEntry>(&entry)) {
            setSelection(change->after);
            m_session->setLastOperationDescription(change->description);
            applied = true;
        } else if (const auto *both = std::get_if<EditAndSelectionEntry>(&entry)) {
            if (m_session->canRedo()) {
                m_session->redo();
                setSelection(both->after);
                applied = true;
            }
        }
        if (applied) {
            // Put back directly rather than through push, which would clear the remaining redo
            // entries.
            m_undoHistory.push_back(std::move(entry));
            break;
        }
    }
    updateHistoryFlags();
}
