/*
 * Turns a right-clicked node and the selection around it into a list of menu entries. build() runs
 * once from top to bottom and appends groups in a fixed order; which ones appear depends on the
 * node's type and flags, on checks of the disk and on questions put to the callbacks. Handlers run
 * later, so they own copies of the ids and share ownership of the callbacks. Some of them read the
 * selection again through liveTargets and liveGroup, others pass on the set worked out at build
 * time.
 */
#include "Pool/PoolContextMenu.h"

#include "Values/NodeRow.h"
#include "Windows/KitDialogs.h"
#include "Windows/ShowInFileManager.h"

#include <QtCore/QFileInfo>

namespace PoolContextMenu {

namespace {

using Callbacks = std::shared_ptr<const DocumentTreeCallbacks>;

// Linear search that returns a pointer into the caller's list, so the result holds only while that
// list stands unchanged; null when no node has the id.
const TesselNode *firstNode(const QList<TesselNode> &nodes, const QString &id)
{
    for (const TesselNode &node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// An unset callback makes the item a silent no-op. The arguments are still evaluated first, so
// live() or group() runs either way.
template <class Function, class... Arguments> void call(const Function &function, Arguments &&...arguments)
{
    if (function)
        function(std::forward<Arguments>(arguments)...);
}

/// Targets again from the selection of the moment.
std::function<QSet<QString>()> liveTargets(const State &state)
{
    // Copies are taken because the returned function outlives the State reference it was built
    // from.
    const QString id = state.node.id;
    const auto selection = state.currentSelection;
    const QSet<QString> fallback = state.selectedIDs;
    // Without a currentSelection reader the selection from build time stands in. The clicked id
    // stays fixed: if it has left the selection by then, targets() narrows the result to that id
    // alone.
    return [id, selection, fallback] { return targets(id, selection ? selection() : fallback); };
}

// The list counterpart of liveTargets: the selection and the node list are read again on choice,
// each with its own build-time fallback, while the clicked node and thus the type to match stay as
// they were.
std::function<QStringList()> liveGroup(const State &state)
{
    const TesselNode node = state.node;
    const auto selection = state.currentSelection;
    const auto nodes = state.currentAllNodes;
    const QSet<QString> fallbackSelection = state.selectedIDs;
    const QList<TesselNode> fallbackNodes = state.allNodes;
    return [node, selection, nodes, fallbackSelection, fallbackNodes] {
        return sameTypeGroup(node, selection ? selection() : fallbackSelection, nodes ? nodes() : fallbackNodes);
    };
}

// Shared by the audio and video groups. An existing link adds two entries, a disabled label naming
// the linked file and the unlink item; the submenu of candidates is there in both cases, so a link
// can be replaced without removing it first.
void addLinkGroup(MenuEntries &entries, const State &state, const QStringList &candidates,
    const std::optional<QString> &linked, const QString &linkedPrefix, const QString &linkTitle,
    const QString &unlinkTitle, const std::function<void(const QString &, const QString &)> &link,
    const std::function<void(const QString &)> &unlink)
{
    const QString id = state.node.id;
    entries.append(MenuEntry::separator());
    if (linked) {
        MenuEntry label = MenuEntry::item(linkedPrefix + *linked, {});
        label.enabled = false;
        entries.append(label);
    }
    // The submenu hands the picked candidate to the handler, which pairs it with the clicked id.
    // The link function is copied into the handler, so it does not depend on the caller's
    // reference.
    entries.append(
        MenuEntry::submenu(linkTitle, candidates, [link, id](const QString &file) { call(link, id, file); }));
    if (linked)
        entries.append(MenuEntry::item(unlinkTitle, [unlink, id] { call(unlink, id); }));
}

} // namespace

QSet<QString> targets(const QString &clickedID, const QSet<QString> &selection)
{
    return selection.contains(clickedID) ? selection : QSet<QString>{clickedID};
}

// With A (AudioFile), B (FFT) and C (AudioFile) all selected and C clicked, the result is A, C:
// the order comes from allNodes, not from the click or the unordered set.
QStringList sameTypeGroup(const TesselNode &node, const QSet<QString> &selection, const QList<TesselNode> &allNodes)
{
    if (!selection.contains(node.id))
        return {node.id};
    QStringList group;
    // A node list that holds the same id twice still yields it once.
    QSet<QString> seen;
    for (const TesselNode &candidate : allNodes)
        if (candidate.type == node.type && selection.contains(candidate.id) && !seen.contains(candidate.id)) {
            seen.insert(candidate.id);
            group.append(candidate.id);
        }
    return group;
}

// Every id must be found and be a TesselObject; one miss refuses the whole group. An empty group
// passes, so the caller checks the size itself.
bool canFold(const QSet<QString> &group, const QList<TesselNode> &nodes)
{
    for (const QString &id : group) {
        const TesselNode *node = firstNode(nodes, id);
        if (node == nullptr || node->type != u"TesselObject")
            return false;
    }
    return true;
}

// Unlike canFold, one fitting node is enough: it must have children and not be effectively locked.
// Ids that are not found are passed over, and an empty group gives false.
bool canUnfold(const QSet<QString> &group, const QList<TesselNode> &nodes)
{
    for (const QString &id : group) {
        const TesselNode *node = firstNode(nodes, id);
        if (node != nullptr && !node->children.isEmpty() && !node->isEffectivelyLocked)
            return true;
    }
    return false;
}

bool canPreview(const std::optional<QString> &type, const std::optional<QString> &path)
{
    // The cheap tests on type and path come first, so the disk is asked only for media nodes with
    // a non-empty path.
    if (!type || (*type != u"AudioFile" && *type != u"VideoFile") || !path || path->isEmpty())
        return false;
    const QFileInfo info(*path);
    return info.exists() && !info.isDir();
}

void locate(const TesselNode &node, const std::function<void(const QString &)> &relink, QWidget *parent)
{
    // The call returns once the panel is done; without a chosen path nothing is relinked and the
    // node stays as it is.
    const std::optional<QString> chosen = KitDialogs::installed().chooseFile(
        parent, QStringLiteral("Choose the new location for ") + quoted(node.name));
    if (chosen && relink)
        relink(*chosen);
}

void askToLocate(const TesselNode &node, const std::function<void(const QString &)> &relink, QWidget *parent)
{
    const int answer = KitDialogs::installed().alert(parent, QStringLiteral("Couldn't find ") + quoted(node.name),
        QStringLiteral("It isn't in this document's folder or anywhere near the other files in the pool. You can "
                       "point to it yourself instead."),
        {QStringLiteral("Locate\u2026"), QStringLiteral("Cancel")});
    // The answer is the index into the button list above, so 0 is Locate. Reordering the buttons
    // means changing this test too.
    if (answer == 0)
        locate(node, relink, parent);
}

// The callbacks pointer must not be null, as it is dereferenced at once. The reference c serves
// only the questions asked while building; handlers capture the shared pointer, which keeps the
// table alive as long as the menu entries are.
MenuEntries build(const State &state, Callbacks callbacks)
{
    const DocumentTreeCallbacks &c = *callbacks;
    const TesselNode &node = state.node;
    const QString id = node.id;
    const QString &kind = node.type;
    const bool plainFile = NodeRow::plainFileTypes().contains(kind);
    // Three kinds of target are in play below: builtTargets is frozen now, live() gives the
    // targets at the moment of choice, and group() gives the ids of the clicked type at that
    // moment.
    const QSet<QString> builtTargets = targets(id, state.selectedIDs);
    const auto live = liveTargets(state);
    const auto group = liveGroup(state);
    MenuEntries entries;

    // 1-3: duplicate, delete, alias.
    entries.append(MenuEntry::item(
        QStringLiteral("Duplicate"), [callbacks, live] { call(callbacks->onDuplicateRequested, live()); }));
    entries.append(
        MenuEntry::item(QStringLiteral("Delete"), [callbacks, live] { call(callbacks->onDeleteRequested, live()); }));
    // Plain file nodes get no alias item.
    if (!plainFile) {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(
            QStringLiteral("Create Alias"), [callbacks, live] { call(callbacks->onCreateAlias, live()); }));
    }
    // 4: audio link group.
    const bool mediaFile = kind == u"AudioFile" || kind == u"VideoFile";
    if (!mediaFile && !state.audioFileCandidates.isEmpty())
        addLinkGroup(entries, state, state.audioFileCandidates, node.audioFile, QStringLiteral("Audio File: "),
            QStringLiteral("Link Audio File"), QStringLiteral("Unlink Audio File"), c.onLinkAudioFile,
            c.onUnlinkAudioFile);
    // 5-6: preview, text editor.
    if (canPreview(kind, node.filePath)) {
        entries.append(MenuEntry::separator());
        const QString path = *node.filePath;
        const QString name = node.name;
        entries.append(MenuEntry::item(
            QStringLiteral("Preview"), [callbacks, path, name] { call(callbacks->onPreviewFile, path, name); }));
    }
    // Here a path only has to be set; whether the file exists is not tested.
    if (plainFile && node.filePath) {
        const QString path = *node.filePath;
        const QString name = node.name;
        entries.append(MenuEntry::item(QStringLiteral("Open in Text Editor\u2026"),
            [callbacks, path, name, kind] { call(callbacks->onOpenTextFile, path, name, kind); }));
    }
    // 7: file group.
    if (NodeRow::fileTypes().contains(kind)) {
        entries.append(MenuEntry::separator());
        // The parent widget may be destroyed between building the menu and the choice, or before a
        // repair reports back. The QPointer then turns null instead of dangling.
        const QPointer<QWidget> parent = state.dialogParent;
        const auto relink = [callbacks, id](const QString &path) { call(callbacks->onRelinkFile, id, path); };
        // This test uses the node's own flag, while the repair item below asks the disk at build
        // time, so the two conditions are independent of each other.
        if (node.filePath && !node.isMissingLinkedFile) {
            const QString path = *node.filePath;
            entries.append(
                MenuEntry::item(QStringLiteral("Show in File Manager"), [path] { showInFileManager({path}); }));
        }
        if (node.filePath && !node.filePath->isEmpty() && !QFileInfo::exists(*node.filePath)) {
            entries.append(MenuEntry::item(QStringLiteral("Repair Path"), [callbacks, node, relink, parent] {
                if (!callbacks->onRepairPath)
                    return;
                // The outcome comes back through a function that may be kept beyond this call,
                // hence its own copies of node, relink and parent. Only a failed repair leads on
                // to the alert and the file panel.
                callbacks->onRepairPath(node.id, [node, relink, parent](bool repaired) {
                    if (!repaired)
                        askToLocate(node, relink, parent);
                });
            }));
        }
        entries.append(
            MenuEntry::item(QStringLiteral("Locate\u2026"), [node, relink, parent] { locate(node, relink, parent); }));
    }
    // 8: audio analysis.
    if (kind == u"AudioFile") {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(QStringLiteral("Create Envelope"),
            [callbacks, group] { call(callbacks->onCreateEnvelopeRequested, group()); }));
        // Without a channel count callback the count is 0 and the split item is left out. A mono
        // file has nothing to split, so it needs 2 or more: 6 channels give "Create Split Channel
        // Envelopes (6)".
        const int channels = c.audioFileChannelCount ? c.audioFileChannelCount(id) : 0;
        if (channels >= 2)
            entries.append(
                MenuEntry::item(QStringLiteral("Create Split Channel Envelopes (") + QString::number(channels) + u')',
                    [callbacks, id] { call(callbacks->onCreateSplitChannelEnvelopesRequested, id); }));
        entries.append(MenuEntry::item(
            QStringLiteral("Create FFT"), [callbacks, group] { call(callbacks->onCreateFFTRequested, group()); }));
    }
    // 9: video link group.
    if (!mediaFile && !state.videoFileCandidates.isEmpty())
        addLinkGroup(entries, state, state.videoFileCandidates, node.videoFile, QStringLiteral("Video File: "),
            QStringLiteral("Link Video File"), QStringLiteral("Unlink Video File"), c.onLinkVideoFile,
            c.onUnlinkVideoFile);
    // 10-11: video and spectrum files.
    if (kind == u"VideoFile") {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(QStringLiteral("Generate Preview Cache\u2026"),
            [callbacks, group] { call(callbacks->onGeneratePreviewCacheRequested, group()); }));
        entries.append(MenuEntry::item(QStringLiteral("Extract Audio\u2026"),
            [callbacks, group] { call(callbacks->onExtractAudioRequested, group()); }));
    }
    if (kind == u"FFT") {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(QStringLiteral("Export as FFT File\u2026"),
            [callbacks, id] { call(callbacks->onExportFFTFileRequested, id); }));
    }
    // A pot's recipe is cooked again in its kitchen; nothing else in the window opens one.
    if (kind == u"Pot") {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(
            QStringLiteral("Open Kitchen\u2026"), [callbacks, id] { call(callbacks->onOpenKitchen, id); }));
    }
    // 12: automation links.
    const QStringList keys = c.linkableParameterKeys ? c.linkableParameterKeys(id) : QStringList();
    if (!state.automationLinkCandidates.isEmpty() && !keys.isEmpty()) {
        entries.append(MenuEntry::separator());
        MenuEntries keyMenus;
        // Two levels: one submenu per parameter key, each listing every automation by name while
        // the handler carries its id.
        for (const QString &key : keys) {
            MenuEntries choices;
            for (const auto &[automationID, name] : state.automationLinkCandidates) {
                const QString chosen = automationID;
                choices.append(MenuEntry::item(name, [callbacks, id, key, chosen] {
                    call(callbacks->onSetPoolLink, id, key, std::optional<QString>(chosen));
                }));
            }
            // Linking and unlinking share one callback: an optional with an id sets the link, an
            // empty one removes it. The remove item appears only when this key has a link now.
            if (c.poolLinkedAutomationID && c.poolLinkedAutomationID(id, key)) {
                choices.append(MenuEntry::separator());
                choices.append(MenuEntry::item(QStringLiteral("Remove Link"),
                    [callbacks, id, key] { call(callbacks->onSetPoolLink, id, key, std::optional<QString>()); }));
            }
            keyMenus.append(MenuEntry::submenu(key, choices));
        }
        entries.append(MenuEntry::submenu(QStringLiteral("Link Automation"), keyMenus));
    }
    // 13: out of the sequence.
    if (kind == u"TesselObject" && !state.topLevelIDs.contains(id)) {
        bool anyLocked = false;
        // One effectively locked target withdraws both items for the whole set. An id missing from
        // allNodes does not count as locked.
        for (const QString &target : builtTargets)
            if (const TesselNode *found = firstNode(state.allNodes, target); found && found->isEffectivelyLocked)
                anyLocked = true;
        if (!anyLocked) {
            entries.append(MenuEntry::separator());
            // The handler passes exactly the ids whose locks were just checked, not the selection
            // at the time of choice.
            entries.append(MenuEntry::item(QStringLiteral("Move Out of Sequence"),
                [callbacks, builtTargets] { call(callbacks->onMoveOutOfSequence, builtTargets); }));
            entries.append(MenuEntry::item(QStringLiteral("Copy Out of Sequence"),
                [callbacks, builtTargets] { call(callbacks->onCopyOutOfSequence, builtTargets); }));
        }
    }
    // 14-15: fold and unfold.
    const bool selected = state.selectedIDs.contains(id);
    // The clicked node must belong to the selection, and at least two nodes are needed. canFold
    // looks at the selection as built; the handler then sends the selection of the moment.
    if (selected && state.selectedIDs.size() >= 2 && canFold(state.selectedIDs, state.allNodes)) {
        const auto selection = state.currentSelection;
        const QSet<QString> fallback = state.selectedIDs;
        entries.append(MenuEntry::item(QStringLiteral("Fold Selection"), [callbacks, selection, fallback] {
            call(callbacks->onFoldSelection, selection ? selection() : fallback);
        }));
    }
    if (canUnfold(builtTargets, state.allNodes))
        entries.append(MenuEntry::item(
            QStringLiteral("Unfold"), [callbacks, builtTargets] { call(callbacks->onUnfold, builtTargets); }));
    // 16: move one of two selected sequences into the other.
    if (selected && state.selectedIDs.size() == 2) {
        QString other;
        for (const QString &candidate : state.selectedIDs)
            if (candidate != id)
                other = candidate;
        const TesselNode *otherNode = firstNode(state.allNodes, other);
        const QString otherName = otherNode != nullptr ? otherNode->name : QStringLiteral("Object");
        // Asks whether moveTargets lists the second node as a destination for the first. Each
        // direction is asked separately, so none, one or both move items can appear: for A clicked
        // and B selected, "Move A Into B", "Move B Into A" or both.
        const auto offers = [&c](const QString &from, const QString &into) {
            if (!c.moveTargets)
                return false;
            for (const auto &target : c.moveTargets(from))
                if (target.first == into)
                    return true;
            return false;
        };
        const bool intoOther = offers(id, other);
        const bool otherInto = offers(other, id);
        // One separator serves both directions.
        if (intoOther || otherInto)
            entries.append(MenuEntry::separator());
        if (intoOther)
            entries.append(MenuEntry::item(QStringLiteral("Move ") + node.name + QStringLiteral(" Into ") + otherName,
                [callbacks, id, other] { call(callbacks->onMoveIntoSequence, QSet<QString>{id}, other); }));
        if (otherInto)
            entries.append(MenuEntry::item(QStringLiteral("Move ") + otherName + QStringLiteral(" Into ") + node.name,
                [callbacks, id, other] { call(callbacks->onMoveIntoSequence, QSet<QString>{other}, id); }));
    }
    // 17-19: recomputing and editing analyses.
    if (c.canRecomputeEnvelope && c.canRecomputeEnvelope(id)) {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(QStringLiteral("Recompute Envelope"),
            [callbacks, builtTargets] { call(callbacks->onRecomputeEnvelope, builtTargets); }));
    }
    // Kept in a variable because Edit FFT joins the group of Recompute FFT when that exists and
    // opens its own with a separator otherwise.
    const bool recomputeFFT = c.canRecomputeFFT && c.canRecomputeFFT(id);
    if (recomputeFFT) {
        entries.append(MenuEntry::separator());
        entries.append(MenuEntry::item(QStringLiteral("Recompute FFT"),
            [callbacks, builtTargets] { call(callbacks->onRecomputeFFT, builtTargets); }));
    }
    if (c.canEditFFT && c.canEditFFT(id)) {
        if (!recomputeFFT)
            entries.append(MenuEntry::separator());
        entries.append(
            MenuEntry::item(QStringLiteral("Edit FFT\u2026"), [callbacks, id] { call(callbacks->onEditFFT, id); }));
    }
    // 20: mute and lock.
    const bool muted = node.isMuted;
    const bool locked = node.isLocked;
    // These two helpers capture by reference and are called only within build(); the handlers they
    // create hold copies.
    const auto muteItem = [&] {
        return MenuEntry::item(muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
            [callbacks, builtTargets, muted] { call(callbacks->onToggleMuted, builtTargets, !muted); });
    };
    const auto lockItem = [&] {
        return MenuEntry::item(locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"),
            [callbacks, builtTargets, locked] { call(callbacks->onToggleLocked, builtTargets, !locked); });
    };
    // Plain files are not offered muting or locking, but one that is already muted or locked gets
    // the item that undoes it.
    if (!plainFile) {
        entries.append(MenuEntry::separator());
        entries.append(muteItem());
        entries.append(lockItem());
    } else if (muted || locked) {
        entries.append(MenuEntry::separator());
        if (muted)
            entries.append(muteItem());
        if (locked)
            entries.append(lockItem());
    }
    return entries;
}

} // namespace PoolContextMenu
