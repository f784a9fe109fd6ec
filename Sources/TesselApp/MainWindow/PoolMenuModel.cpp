/*
 * Builds the menu entries that act on the selected pool objects or events. SelectionScan walks the
 * selected ids, in slices if given a deadline, and gathers SelectionFacts; `build` turns these
 * into titles, enabled states and actions. The actions hold the document weakly. Those for moving,
 * folding and analysing read the selection again when triggered, whereas Mute and Lock carry the
 * ids found while building and read only their current state again. A pool selection goes before
 * the strips' selection.
 */
#include "TesselApp/MainWindow/PoolMenuModel.h"

#include "TesselApp/Canvas/EventMarks.h"
#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/MainWindow/FFTExportPanel.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Pool/PoolFileViewer.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/TOAncestorLocks.h>
#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QPointer>

#include <algorithm>

namespace PoolMenuModel {

namespace {

using Weak = QPointer<TesselDocument>;

// Sets the flag either way, whatever the name suggests: `disabled(entry, true)` gives an enabled
// entry.
MenuEntry disabled(MenuEntry entry, bool enabled)
{
    entry.enabled = enabled;
    return entry;
}

/// An item acting on the document while it lives.
MenuEntry command(const QString &title, bool enabled, const Weak &weak, std::function<void(TesselDocument &)> act)
{
    return disabled(MenuEntry::item(title,
                        [weak, act = std::move(act)] {
                            // A menu can outlive its document; the action then does nothing.
                            if (weak)
                                act(*weak);
                        }),
        enabled);
}

// Restricted to booleans and numbers, so a string is false here whatever its `boolValue` would be.
bool isTrueNumber(const TCValue &value)
{
    return (value.isBoolean() || value.isNumber()) && value.boolValue();
}

// An id the index does not hold counts as not flagged.
bool flagged(TesselDocument &document, const QString &id, const char *key)
{
    const TesselObjectPtr object = document.objectIndex().value(id);
    return object && isTrueNumber(object->valueForKey(QString::fromLatin1(key)));
}

bool isPlainFile(const TesselObject &object)
{
    return DocumentPool::plainFileTypes().contains(object.type());
}

/// The ids less those left out, or the ids themselves when none were.
QSet<QString> without(const QSet<QString> &ids, const QList<QString> &leftOut)
{
    // QSet shares its data implicitly, so returning the set unchanged copies no elements, however
    // large the selection.
    if (leftOut.isEmpty())
        return ids;
    QSet<QString> kept = ids;
    for (const QString &id : leftOut)
        kept.remove(id);
    return kept;
}

/// Whether the object takes a lock: no plain file unless it holds one already.
bool takesLock(const TesselObject &object)
{
    // The presence of the key decides, not its value, so a file that was once locked can still be
    // toggled.
    return !isPlainFile(object) || object.hasValueForKey(u"locked");
}

} // namespace

// `m_next` is an iterator into the scan's own set, which therefore must not change until the scan
// is done. `m_leaves` starts true for a selection that is not empty and `m_folds` for two or more
// ids; from there the scan can only turn them false.
SelectionScan::SelectionScan(QSet<QString> ids)
    : m_ids(std::move(ids))
    , m_next(m_ids.cbegin())
    , m_leaves(!m_ids.isEmpty())
    , m_folds(m_ids.size() >= 2)
{
}

// Gives true once every id is done and false when the deadline stopped it. Progress stays in the
// members, so the next call goes on where this one ended; without a deadline one call runs to the
// end.
bool SelectionScan::advance(
    TesselDocument &document, const std::optional<std::chrono::steady_clock::time_point> &deadline)
{
    // Each object is looked up once and a value read only while an answer can still turn on it: once
    // one event is found unmuted (unlocked), no other event's mute (lock, but for leaving) is read.
    constexpr int checkEvery = 128;
    DocumentPool &pool = document.pool();
    const QSet<QString> &fileTypes = DocumentPool::plainFileTypes();
    const QString plainType = QStringLiteral("TesselObject");
    const bool plainIsFile = fileTypes.contains(plainType);
    // Parents are compared by address within one slice only: between slices one may have gone.
    TOAncestorLocks ancestors;
    SelectionFacts &facts = m_facts;
    int sinceCheck = 0;
    for (; m_next != m_ids.cend(); ++m_next) {
        // The clock is read before every 128th id, so a call gets through 127 ids even when its
        // deadline has already passed. The id at hand is not yet handled at that point, and the
        // next call starts with it.
        if (deadline && ++sinceCheck == checkEvery) {
            sinceCheck = 0;
            if (std::chrono::steady_clock::now() >= *deadline)
                return false;
        }
        const QString &id = *m_next;
        const TesselDocument::ObjectIndex &index = document.objectIndex();
        const auto found = index.constFind(id);
        if (found == index.constEnd() || !*found) {
            // An object the index does not hold answers through its row; it takes no mute or lock.
            if (m_leaves || m_folds) {
                // The row is fetched only while leaving or folding is still open; once both are
                // ruled out it could change nothing.
                const std::optional<TesselNode> node = pool.treeNode(id);
                const bool plain = node && node->type == u"TesselObject";
                m_folds = m_folds && plain;
                if (m_leaves && plain && !m_topLevel) {
                    // Made at most once per scan and kept across slices, and only when a plain
                    // object outside the index turns up.
                    m_topLevel.emplace();
                    for (const TesselNode &root : pool.roots())
                        m_topLevel->insert(root.id);
                }
                // The order of the tests matters: `m_topLevel` is sure to be filled only when
                // `m_leaves` and `plain` both hold.
                m_leaves = m_leaves && plain && !m_topLevel->contains(id);
            }
            // Left out of both target sets without touching `allMuted` or `allLocked`, so that an
            // id that takes neither does not sway the titles.
            m_notMuted.append(id);
            m_notLocked.append(id);
            continue;
        }
        const TesselObject &object = **found;
        // An indexed object has its row, of its type, at the top level when it has no parent: a
        // large selection is answered without the index of every row, made again after each edit.
        const QString type = object.type();
        const bool plain = type == plainType;
        const bool file = plain ? plainIsFile : fileTypes.contains(type);
        // Both locks are worked out at most once per object, and only if one of the questions
        // below asks for them.
        std::optional<bool> ownLock;
        const auto isLocked = [&] {
            if (!ownLock)
                ownLock = object.isLocked();
            return *ownLock;
        };
        std::optional<bool> effectiveLock;
        // The first answer is kept for the object, so every call has to pass that object's own
        // parent.
        const auto isEffectivelyLocked = [&](const TesselObject *parent) {
            if (!effectiveLock)
                effectiveLock = isLocked() || ancestors.above(parent);
            return *effectiveLock;
        };
        // To leave, a plain object needs a parent and no lock on itself or above it. One object
        // that fails settles the answer for the whole selection.
        if (m_leaves) {
            const TesselObjectPtr parent = plain ? object.superObject() : nullptr;
            m_leaves = parent && !isEffectivelyLocked(parent.get());
        }
        m_folds = m_folds && plain;
        // Here one object is enough: the first that has sub-objects and no effective lock turns
        // the answer on, while leaving and folding need the whole selection to qualify.
        if (!facts.unfolds && !object.subObjects().empty())
            facts.unfolds = !isEffectivelyLocked(object.superObject().get());
        // The type test comes first, so the pool is asked about envelopes alone, and no more after
        // its first yes. The FFT test below works the same way.
        if (!facts.recomputesEnvelope && dynamic_cast<const Envelope *>(&object))
            facts.recomputesEnvelope = pool.canRecomputeEnvelope(id);
        if (!facts.recomputesFFT && dynamic_cast<const FFT *>(&object))
            facts.recomputesFFT = pool.canRecomputeFFT(id);
        // A file's value is read in any case, since it decides whether the file belongs to the
        // targets. An unmuted file is left out and has no say in `allMuted`: with a muted event
        // and an unmuted file, the event alone is the target and the file does not turn the title
        // to Mute.
        if (file || facts.allMuted) {
            // A missing value gives a null pointer and counts as not muted.
            const TCValue *stored = object.dictionary().find(u"muted");
            const bool muted = stored && isTrueNumber(*stored);
            if (!file || muted)
                facts.allMuted = facts.allMuted && muted;
            else
                m_notMuted.append(id);
        }
        // The rule of `takesLock`, with the file type already known. For the others the lock is
        // read only until the first unlocked one is found.
        if (file && !object.hasValueForKey(u"locked"))
            m_notLocked.append(id);
        else if (facts.allLocked)
            facts.allLocked = isLocked();
    }
    return true;
}

SelectionFacts SelectionScan::facts() const
{
    // Before the end the answers are provisional: a later id could still rule out leaving or
    // folding, or drop out of the targets.
    Q_ASSERT(isDone());
    SelectionFacts facts = m_facts;
    facts.leaves = m_leaves;
    facts.folds = m_folds;
    // The scan collects the exceptions, not the targets, so a large selection without exceptions
    // needs no second set.
    facts.mutes = without(m_ids, m_notMuted);
    facts.locks = without(m_ids, m_notLocked);
    return facts;
}

SelectionFacts selectionFacts(TesselDocument &document, const QSet<QString> &ids)
{
    SelectionScan scan(ids);
    // Without a deadline this runs to the end, as `facts` requires.
    scan.advance(document);
    return scan.facts();
}

namespace {

/// The "Link Audio File" (video) group of the single-object part.
void addFileGroup(MenuEntries &entries, TesselDocument &document, const TesselNode &node, bool audio, const Weak &weak)
{
    DocumentPool &pool = document.pool();
    const QStringList names = audio ? pool.audioFileNames() : pool.videoFileNames();
    if (names.isEmpty() || InspectorKeyTables::poolFileObjectTypes().contains(node.type))
        return;
    const std::optional<QString> &linked = audio ? node.audioFile : node.videoFile;
    const QString kind = audio ? QStringLiteral("Audio File") : QStringLiteral("Video File");
    entries.append(MenuEntry::separator());
    if (linked)
        entries.append(disabled(MenuEntry::item(kind + QStringLiteral(": ") + *linked, {}), false));
    // Captured by value in the actions below, because `node` is a reference that need not last as
    // long as the menu.
    const QString id = node.id;
    entries.append(MenuEntry::submenu(QStringLiteral("Link ") + kind, names, [weak, id, audio](const QString &name) {
        if (!weak)
            return;
        if (audio)
            weak->pool().linkAudioFile(id, name);
        else
            weak->pool().linkVideoFile(id, name);
    }));
    if (linked)
        entries.append(MenuEntry::item(QStringLiteral("Unlink ") + kind, [weak, id, audio, kind] {
            if (!weak)
                return;
            const QString name = QStringLiteral("Unlink ") + kind;
            // No name means unlinking; the two arguments after it ask for no other change.
            if (audio)
                weak->pool().setAudioFileName(
                    id, std::nullopt, FileLinkFieldAction::leaveUnchanged(), FileLinkSelfLink::NoLinkChange{}, name);
            else
                weak->pool().setVideoFileName(
                    id, std::nullopt, FileLinkFieldAction::leaveUnchanged(), FileLinkSelfLink::NoLinkChange{}, name);
        }));
}

/// Chooses (candidate, curve key) for `key` of the object, or removes its link, as one step.
void linkAutomation(TesselDocument &document, const QString &objectID, const QString &key,
    const std::optional<QString> &automationID, const std::optional<QString> &sourceKey, const QString &actionName)
{
    // An object that has gone since the menu was built ends the action before any undo step is
    // recorded.
    const TesselObjectPtr object = document.objectIndex().value(objectID);
    if (!object)
        return;
    const QPointer<TesselDocument> weak(&document);
    // The change runs inside the recording, which is told the object and key concerned. Passing
    // neither automation nor curve removes the link.
    document.links().recordingLinkUndo(actionName, key, {object}, [weak, objectID, key, automationID, sourceKey] {
        if (weak)
            weak->inspector().setPoolLink(objectID, key, automationID, sourceKey);
    });
}

MenuEntry automationMenu(TesselDocument &document, const QString &objectID, const QStringList &keys, const Weak &weak)
{
    // The menu goes from parameter key to source object, and on to the source's curves unless it
    // has exactly one.
    DocumentPool &pool = document.pool();
    const QList<AutomationLinkCandidate> candidates = pool.automationLinkCandidates();
    MenuEntries perKey;
    for (const QString &key : keys) {
        MenuEntries entries;
        for (const AutomationLinkCandidate &candidate : candidates) {
            // Returns the action for one curve, with the candidate's id copied, so that each entry
            // keeps its own source after the loop has moved on.
            const auto choose = [weak, objectID, key, id = candidate.id](const QString &curve) {
                return [weak, objectID, key, id, curve] {
                    if (weak)
                        linkAutomation(*weak, objectID, key, id, curve, QStringLiteral("Link ") + key);
                };
            };
            // A single curve needs no submenu and is named only when it differs from the key: for
            // the key "gain", a source "Env" shows as "Env" with a curve "gain" and as "Env · pan"
            // with a curve "pan".
            if (candidate.keys.size() == 1) {
                const QString &curve = candidate.keys.first();
                const QString title
                    = curve == key ? candidate.name : candidate.name + QStringLiteral(" \u00B7 ") + curve;
                entries.append(MenuEntry::item(title, choose(curve)));
            } else {
                MenuEntries curves;
                for (const QString &curve : candidate.keys)
                    curves.append(MenuEntry::item(curve, choose(curve)));
                entries.append(MenuEntry::submenu(candidate.name, std::move(curves)));
            }
        }
        if (pool.poolLinkedAutomationID(objectID, key)) {
            entries.append(MenuEntry::separator());
            entries.append(MenuEntry::item(QStringLiteral("Remove Link"), [weak, objectID, key] {
                if (weak)
                    linkAutomation(*weak, objectID, key, std::nullopt, std::nullopt, QStringLiteral("Remove Link"));
            }));
        }
        perKey.append(MenuEntry::submenu(key, std::move(entries)));
    }
    return MenuEntry::submenu(QStringLiteral("Link Automation"), std::move(perKey));
}

void addSingleObjectGroup(MenuEntries &entries, TesselDocument &document, const TesselNode &node, const Weak &weak)
{
    if (PoolFileViewer::fileTypes().contains(node.type) && node.filePath)
        entries.append(MenuEntry::item(QStringLiteral("Open in Text Editor\u2026"),
            [weak, path = *node.filePath, name = node.name, type = node.type] {
                if (weak)
                    PoolFileViewer::open(path, name, type, *weak);
            }));
    // The links stand in a submenu of their own, so that the Edit menu keeps a letter for each item.
    MenuEntries links;
    addFileGroup(links, document, node, true, weak);
    addFileGroup(links, document, node, false, weak);
    DocumentPool &pool = document.pool();
    // Without an automation to link to, the keys are not even asked for and the automation menu is
    // left out.
    const QStringList keys
        = pool.automationLinkCandidates().isEmpty() ? QStringList() : pool.linkableParameterKeys(node.id);
    if (!keys.isEmpty()) {
        links.append(MenuEntry::separator());
        links.append(automationMenu(document, node.id, keys, weak));
    }
    // Each group puts a separator before itself, so whichever comes first would open the submenu
    // with one.
    if (!links.isEmpty() && links.first().isSeparator())
        links.removeFirst();
    if (links.isEmpty())
        return;
    entries.append(MenuEntry::separator());
    entries.append(MenuEntry::submenu(QStringLiteral("Links"), std::move(links)));
}

void addMoveIntoItems(MenuEntries &entries, TesselDocument &document, const QSet<QString> &ids, const Weak &weak)
{
    if (ids.size() != 2)
        return;
    DocumentPool &pool = document.pool();
    // A QSet has no defined order, so `a` and `b` are interchangeable and the two possible entries
    // may come in either order.
    const QString a = *ids.begin();
    const QString b = *std::next(ids.begin());
    const auto nameOf = [&](const QString &id) {
        const std::optional<TesselNode> node = pool.treeNode(id);
        return node ? node->name : QStringLiteral("Object");
    };
    // Both directions are tried and the pool decides on each, which gives none, one or two
    // entries.
    for (const auto &[moving, into] : {std::pair{a, b}, std::pair{b, a}})
        if (pool.isMoveTarget(moving, into))
            entries.append(
                MenuEntry::item(QStringLiteral("Move ") + nameOf(moving) + QStringLiteral(" Into ") + nameOf(into),
                    [weak, moving, into] {
                        if (weak)
                            weak->pool().moveTreeNodesIntoSequence({moving}, into);
                    }));
}

bool isSingleOfType(TesselDocument &document, const QSet<QString> &ids, const char *type)
{
    if (ids.size() != 1)
        return false;
    // Goes by the pool row's type; an id without a row is of no type and gives false.
    const std::optional<TesselNode> node = document.pool().treeNode(*ids.begin());
    return node && node->type == QLatin1String(type);
}

QString noticeForUnplayable(const std::optional<qsizetype> &count)
{
    // No count means the check could not run, which is a different message from a count of 0.
    if (!count)
        return QStringLiteral(
            "Nothing to check \u2014 the active layer needs a playable sequence and its strip a player.");
    if (*count == 0)
        return QStringLiteral("Every event in this layer can be played.");
    if (*count == 1)
        return QStringLiteral("Selected 1 event that can't be played.");
    return QStringLiteral("Selected ") + QString::number(*count) + QStringLiteral(" events that can't be played.");
}

} // namespace

QSet<QString> selection(TesselDocument *document)
{
    if (!document)
        return {};
    // Returned by value, so an action can go through the ids while its own changes alter the
    // selection.
    const QSet<QString> &pool = document->pool().selectedTreeNodeIDs();
    return pool.isEmpty() ? document->strips().selection() : pool;
}

QSet<QString> lockTargets(
    const QSet<QString> &pool, const QSet<QString> &events, const std::optional<QString> &activeLayerObject)
{
    // The first source that has something wins and they are never merged: {A}, {B} and C give {A},
    // while two empty sets and C give {C}.
    if (!pool.isEmpty())
        return pool;
    if (!events.isEmpty())
        return events;
    if (activeLayerObject)
        return {*activeLayerObject};
    return {};
}

// Follows the same rule as the scan's `mutes`: a plain file counts only when it is muted already,
// so that it can be unmuted, and an id outside the index is left out.
QSet<QString> muteTargets(TesselDocument &document, const QSet<QString> &ids)
{
    QSet<QString> targets;
    for (const QString &id : ids) {
        const TesselObjectPtr object = document.objectIndex().value(id);
        if (object && (!isPlainFile(*object) || flagged(document, id, "muted")))
            targets.insert(id);
    }
    return targets;
}

bool allMuted(TesselDocument &document, const QSet<QString> &targets)
{
    // An empty set counts as all muted, as `std::all_of` has it.
    return std::all_of(
        targets.begin(), targets.end(), [&](const QString &id) { return flagged(document, id, "muted"); });
}

bool allLocked(TesselDocument &document, const QSet<QString> &targets)
{
    return std::all_of(targets.begin(), targets.end(), [&](const QString &id) {
        const TesselObjectPtr object = document.objectIndex().value(id);
        // An id the index no longer holds counts as unlocked, so a set containing it is never all
        // locked.
        return object && object->isLocked();
    });
}

MenuEntries build(TesselDocument *document, const std::optional<QColor> &colourPanelStart)
{
    // Scans the whole selection in this one call; a caller that has run a SelectionScan in slices
    // passes its facts to the other overload.
    const SelectionFacts facts = document ? selectionFacts(*document, selection(document)) : SelectionFacts{};
    return build(document, facts, colourPanelStart);
}

MenuEntries build(TesselDocument *document, const SelectionFacts &facts, const std::optional<QColor> &colourPanelStart)
{
    const Weak weak(document);
    const bool has = document != nullptr;
    // Read afresh while `facts` comes from the caller, so the facts have to describe the current
    // selection, or enabled states and single-object entries would speak of different objects.
    const QSet<QString> ids = selection(document);
    MenuEntries entries;
    entries.append(MenuEntry::separator());
    entries.append(
        command(QStringLiteral("Select by Parameter\u2026"), has && document->strips().activeStripID().has_value(),
            weak, [](TesselDocument &d) { d.notices().setIsShowingSelectionFilter(true); }));
    const bool checkable
        = has && document->canvas().playability && document->canvas().playability->playableLayerContents().has_value();
    entries.append(command(QStringLiteral("Select Unplayable Events"), checkable, weak, [](TesselDocument &d) {
        d.notices().setFunctionNotice(noticeForUnplayable(d.canvas().selectUnplayableEventsInActiveLayer()));
    }));
    entries.append(MenuEntry::separator());
    entries.append(command(QStringLiteral("Set Colour\u2026"), has && document->canvas().canRunFunction(), weak,
        [colourPanelStart](TesselDocument &d) {
            // The entry being enabled does not settle it: the edit can still be refused when
            // triggered, and then a notice appears in place of the panel.
            if (!d.canvas().beginEventColourEdit(std::nullopt, QStringLiteral("colour"))) {
                d.notices().setFunctionNotice(QStringLiteral("Set Colour: select the events to colour."));
                return;
            }
            d.canvas().openEventColourPanel(colourPanelStart);
        }));

    if (has && ids.size() == 1)
        if (const std::optional<TesselNode> node = document->pool().treeNode(*ids.begin()))
            addSingleObjectGroup(entries, *document, *node, weak);
    entries.append(MenuEntry::separator());

    const bool leaves = facts.leaves;
    // The fact decides only whether the entry is enabled. The action asks for the selection again,
    // so it works on what is selected when it is triggered; the entries down to Unfold do the
    // same.
    entries.append(command(QStringLiteral("Move Out of Sequence"), leaves, weak,
        [](TesselDocument &d) { d.pool().moveTreeNodesOutOfSequence(selection(&d)); }));
    entries.append(command(QStringLiteral("Copy Out of Sequence"), leaves, weak,
        [](TesselDocument &d) { d.pool().copyTreeNodesOut(selection(&d)); }));
    entries.append(command(QStringLiteral("Fold Selection"), facts.folds, weak,
        [](TesselDocument &d) { d.pool().foldTreeSelection(selection(&d)); }));
    entries.append(command(QStringLiteral("Unfold"), facts.unfolds, weak,
        [](TesselDocument &d) { d.pool().unfoldTreeNodes(selection(&d)); }));
    if (has)
        addMoveIntoItems(entries, *document, ids, weak);

    // The analyses stand in a submenu of their own: with them the Edit menu would hold more items
    // than its titles have letters for Alt to reach each by one of its own.
    MenuEntries analyses;
    analyses.append(command(QStringLiteral("Recompute Envelope"), facts.recomputesEnvelope, weak,
        [](TesselDocument &d) { d.pool().recomputeEnvelopes(selection(&d)); }));
    analyses.append(command(QStringLiteral("Recompute FFT"), facts.recomputesFFT, weak,
        [](TesselDocument &d) { d.pool().recomputeFFTs(selection(&d)); }));
    analyses.append(command(QStringLiteral("Edit FFT\u2026"),
        has && ids.size() == 1 && document->pool().canEditFFT(*ids.begin()), weak, [](TesselDocument &d) {
            // The selection may have changed since the menu was built, so each id is tested again
            // and the first editable one is taken.
            for (const QString &id : selection(&d))
                if (d.pool().canEditFFT(id)) {
                    d.notices().setFftEditorTarget(id);
                    return;
                }
        }));
    const bool singleAudio = has && isSingleOfType(*document, ids, "AudioFile");
    analyses.append(command(QStringLiteral("Create Envelope from Audio File\u2026"), singleAudio, weak,
        [](TesselDocument &d) { d.notices().setFunctionSheetTarget(QStringLiteral("Audio2Envelope")); }));
    // `singleAudio` has to come first: it guarantees exactly one id, without which `ids.begin()`
    // must not be read.
    analyses.append(command(QStringLiteral("Create Split Channel Envelopes"),
        singleAudio && document->pool().audioFileChannelCount(*ids.begin()) >= 2, weak, [](TesselDocument &d) {
            // Taken again at the trigger and used only if it is still a single id.
            const QSet<QString> now = selection(&d);
            if (now.size() == 1)
                d.pool().createSplitChannelEnvelopes(*now.begin());
        }));
    analyses.append(command(QStringLiteral("Create FFT from Audio File\u2026"), singleAudio, weak,
        [](TesselDocument &d) { d.notices().setFunctionSheetTarget(QStringLiteral("Audio2FFT")); }));
    // Here too the test for a single id guards the reading of `ids.begin()`.
    const bool exportable
        = has && isSingleOfType(*document, ids, "FFT") && document->pool().canExportFFTFile(*ids.begin());
    analyses.append(command(QStringLiteral("Export FFT as FFT File\u2026"), exportable, weak, [](TesselDocument &d) {
        const QSet<QString> now = selection(&d);
        if (!now.isEmpty())
            FFTExportPanel::run(d, *now.begin());
    }));
    entries.append(MenuEntry::submenu(QStringLiteral("Analysis"), std::move(analyses)));
    entries.append(MenuEntry::separator());

    const QSet<QString> &mutes = facts.mutes;
    const bool unmute = !has || facts.allMuted;
    entries.append(command(
        unmute ? QStringLiteral("Unmute") : QStringLiteral("Mute"), !mutes.isEmpty(), weak, [mutes](TesselDocument &d) {
            // Worked out once before the loop, because each `setMuted` changes what `allMuted`
            // would answer. With A muted and B not, `on` is true and both end up muted; only a set
            // that is muted throughout is unmuted.
            const bool on = !allMuted(d, mutes);
            for (const QString &id : mutes)
                d.pool().setMuted(id, on);
        }));
    // Locking acts on the selection, or without one on the active layer's object.
    QSet<QString> locks = facts.locks;
    bool unlock = !has || facts.allLocked;
    if (has && ids.isEmpty()) {
        const StripLayer *layer = document->strips().activeLayer();
        // No ids means that pool and event selection are both empty, so the layer's object is the
        // one candidate left.
        const QSet<QString> candidates = lockTargets({}, {}, layer ? layer->objectID : std::nullopt);
        for (const QString &id : candidates) {
            const TesselObjectPtr object = document->objectIndex().value(id);
            if (object && takesLock(*object))
                locks.insert(id);
        }
        // If nothing takes a lock the set is empty and counts as all locked: the title reads
        // Unlock and the entry is disabled.
        unlock = allLocked(*document, locks);
    }
    entries.append(command(
        unlock ? QStringLiteral("Unlock") : QStringLiteral("Lock"), !locks.isEmpty(), weak, [locks](TesselDocument &d) {
            // As for Mute, the state is read at the trigger and before the loop, so a mixed set is
            // locked as a whole.
            const bool on = !allLocked(d, locks);
            for (const QString &id : locks)
                d.pool().setLocked(id, on);
        }));
    entries.append(command(QStringLiteral("Renumber Duplicate Names"), has, weak,
        [](TesselDocument &d) { d.pool().renumberDuplicateNames(); }));
    return entries;
}

} // namespace PoolMenuModel
