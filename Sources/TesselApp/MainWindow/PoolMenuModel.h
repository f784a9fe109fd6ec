#pragma once

#include "Values/MenuEntry.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>
#include <optional>

class TesselDocument;

/// The pool commands of the Edit menu as a `MenuEntry` tree, built afresh from the focused
/// document each time the menu opens. Actions hold the document weakly and capture what the build
/// computed; the commands that act on the selection read it again when they run.
namespace PoolMenuModel {

/// The pool selection when it is not empty, else the event selection; empty without a document.
QSet<QString> selection(TesselDocument *document);
/// The pool selection, else the event selection, else the active layer's object, else nothing.
QSet<QString> lockTargets(
    const QSet<QString> &pool, const QSet<QString> &events, const std::optional<QString> &activeLayerObject);
/// The ids muting or unmuting acts on: no plain file unless it is already muted.
QSet<QString> muteTargets(TesselDocument &document, const QSet<QString> &ids);
/// Every target's "muted" (`locked`) is a true number; true over an empty set.
bool allMuted(TesselDocument &document, const QSet<QString> &targets);
bool allLocked(TesselDocument &document, const QSet<QString> &targets);

/// What the items ask of each object of the selection, summed over the selection. The target sets
/// are the selection itself, shared, while every selected object is one.
struct SelectionFacts
{
    /// "Move/Copy Out of Sequence": plain objects below the top level, not locked.
    bool leaves = false;
    bool folds = false;
    bool unfolds = false;
    bool recomputesEnvelope = false;
    bool recomputesFFT = false;
    QSet<QString> mutes;
    bool allMuted = true;
    QSet<QString> locks;
    bool allLocked = true;
};

/// Finds the facts of a selection a slice at a time: a selection of tens of thousands of events is
/// asked again after every edit, and one pass over it would hold up the turn. The answer equals one
/// pass only while the document and the selection stand between the slices; callers start again
/// when they change.
class SelectionScan
{
public:
    explicit SelectionScan(QSet<QString> ids);
    SelectionScan(const SelectionScan &) = delete;
    SelectionScan &operator=(const SelectionScan &) = delete;

    /// Looks at the next ids until `deadline` (at least a hundred or so of them), or at all of them
    /// without one; true once every id is answered.
    bool advance(TesselDocument &document,
        const std::optional<std::chrono::steady_clock::time_point> &deadline = std::nullopt);
    bool isDone() const { return m_next == m_ids.cend(); }
    /// The facts, once done.
    SelectionFacts facts() const;

private:
    const QSet<QString> m_ids;
    QSet<QString>::const_iterator m_next;
    SelectionFacts m_facts;
    std::optional<QSet<QString>> m_topLevel;
    bool m_leaves = false;
    bool m_folds = false;
    QList<QString> m_notMuted;
    QList<QString> m_notLocked;
};

/// The facts of `ids` in one pass.
SelectionFacts selectionFacts(TesselDocument &document, const QSet<QString> &ids);

/// The items in menu order; `colourPanelStart` is the colour the panel opens at.
MenuEntries build(TesselDocument *document, const std::optional<QColor> &colourPanelStart = std::nullopt);
/// The same with the facts of `selection(document)` already found.
MenuEntries build(
    TesselDocument *document, const SelectionFacts &facts, const std::optional<QColor> &colourPanelStart);

} // namespace PoolMenuModel
