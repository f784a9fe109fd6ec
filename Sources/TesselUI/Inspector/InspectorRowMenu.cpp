/*
 * Builds a row's context menu as a list of entries, and the requests that open the code editor on
 * its value or its transfer functions. build() walks the row's state from top to bottom and adds
 * each group only where it applies. Entries carry copies of the keys and callbacks they need,
 * because they run later, when the user picks them. Choosing an editor entry passes its request to
 * openEditor, and the request's onCommit later carries the text back to the matching callback.
 */
#include "Inspector/InspectorRowMenu.h"

namespace InspectorRowMenu {

namespace {

const QString absolutePrefix = QStringLiteral("absolute:");

void open(const InspectorRowCallbacks &callbacks, const InspectorEditorRequest &request)
{
    if (callbacks.openEditor)
        callbacks.openEditor(request);
}

// A link with no expression, or an empty one, is shown as "x", which passes the source value
// through unchanged.
QString expressionOrIdentity(const std::optional<QString> &expression)
{
    return expression && !expression->isEmpty() ? *expression : QStringLiteral("x");
}

MenuEntry disabled(const QString &title)
{
    MenuEntry entry = MenuEntry::item(title, {});
    entry.enabled = false;
    return entry;
}

// Two levels: each candidate object opens a submenu of its keys, and picking one links this row to
// that object's id and key.
MenuEntry linkSubmenu(const QString &title, const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks)
{
    QList<MenuEntry> candidates;
    const QString key = inputs.row.key;
    // Copied out of the callbacks so that the lambdas below hold no reference to the caller's
    // struct.
    const auto onSetLink = callbacks.onSetLink;
    for (const InspectorLinkCandidate &candidate : inputs.automationCandidates) {
        QList<MenuEntry> keys;
        for (const QString &sourceKey : candidate.keys)
            keys.append(MenuEntry::item(sourceKey, [onSetLink, key, id = candidate.id, sourceKey] {
                if (onSetLink)
                    onSetLink(key, id, sourceKey);
            }));
        candidates.append(MenuEntry::submenu(candidate.name, std::move(keys)));
    }
    return MenuEntry::submenu(title, std::move(candidates));
}

MenuEntry parameterLinkSubmenu(
    const QString &title, const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks)
{
    QList<MenuEntry> keys;
    const QString key = inputs.row.key;
    const auto onSetParameterLink = callbacks.onSetParameterLink;
    if (!inputs.parameterLinkCandidates.isEmpty()) {
        const InspectorLinkCandidate &self = inputs.parameterLinkCandidates.first();
        for (const QString &sourceKey : self.keys) {
            // A key never reads itself or its own absolute value.
            if (sourceKey == key || sourceKey == absolutePrefix + key)
                continue;
            // Only the title is changed for an absolute value; the callback still gets the
            // prefixed source key, which keeps it distinct from the plain one.
            const QString shown = sourceKey.startsWith(absolutePrefix)
                ? InspectorRow::absoluteValueRowKey(sourceKey.mid(absolutePrefix.size()))
                : sourceKey;
            keys.append(MenuEntry::item(shown, [onSetParameterLink, key, id = self.id, sourceKey] {
                if (onSetParameterLink)
                    onSetParameterLink(key, id, sourceKey);
            }));
        }
    }
    return MenuEntry::submenu(title, std::move(keys));
}

// Binds a callback and its arguments by value into an action without parameters. An unset callback
// makes the action do nothing, so the entry may be listed either way.
template <typename Call, typename... Arguments> std::function<void()> calling(const Call &call, Arguments... arguments)
{
    return [call, arguments...] {
        if (call)
            call(arguments...);
    };
}

// The row's own file wins over an inherited one. Both cases show the same unlink title, but the
// first removes the link, while the second blocks the inherited file for this row.
void addFileGroup(MenuEntries &entries, const QString &linkTitle, const QString &unlinkTitle,
    const QStringList &candidates, bool hasCurrent, bool inherited, const std::function<void(const QString &)> &onLink,
    const std::function<void()> &onUnlink, const std::function<void()> &onBlockInherited)
{
    entries.append(MenuEntry::submenu(linkTitle, candidates, [onLink](const QString &name) {
        if (onLink)
            onLink(name);
    }));
    if (hasCurrent)
        entries.append(MenuEntry::item(unlinkTitle, calling(onUnlink)));
    else if (inherited)
        entries.append(MenuEntry::item(unlinkTitle, calling(onBlockInherited)));
}

} // namespace

// The order of the appends is the order in the menu. Of the callbacks, none is tested here: an
// entry depends on the row and its inputs, and an unset callback shows only as an action without
// effect.
MenuEntries build(const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks, DraftSetter setDraft)
{
    const InspectorRow &row = inputs.row;
    MenuEntries entries;
    // The row of an absolute value offers nothing but hiding itself. The toggle expects the key of
    // the underlying parameter, so "absolute:gain" loses its nine-character prefix and "gain" is
    // passed.
    if (row.isAbsoluteValueRow && row.dropSourceKey.startsWith(absolutePrefix)) {
        entries.append(MenuEntry::item(QStringLiteral("Hide Absolute Value"),
            calling(callbacks.onToggleAbsoluteValueVisible, row.dropSourceKey.mid(absolutePrefix.size()))));
        return entries;
    }
    // A row standing for several differing values has no single text to put into the editor.
    if (!row.isMultipleValues) {
        const InspectorEditorRequest request = valueEditor(inputs, callbacks, std::move(setDraft));
        entries.append(MenuEntry::item(
            QStringLiteral("Open in Text Editor\u2026"), [callbacks, request] { open(callbacks, request); }));
    }
    // A locked parameter cannot be removed, whether the lock is its own or inherited; its own has
    // to be unlocked first.
    if (inputs.editable && row.removable && row.lockState == InspectorRow::none)
        entries.append(MenuEntry::item(QStringLiteral("Remove Parameter"), calling(callbacks.onRemove, row.key)));
    // An inherited lock is not this row's to release, so no toggle is shown for it. The toggle
    // does not depend on the inputs being editable.
    if (row.lockable && row.lockState != InspectorRow::inherited)
        entries.append(MenuEntry::item(
            row.lockState == InspectorRow::own ? QStringLiteral("Unlock Parameter") : QStringLiteral("Lock Parameter"),
            calling(callbacks.onToggleLock, row.key)));
    if (row.absoluteValueEligible)
        entries.append(MenuEntry::item(
            row.absoluteValueVisible ? QStringLiteral("Hide Absolute Value") : QStringLiteral("Show Absolute Value"),
            calling(callbacks.onToggleAbsoluteValueVisible, row.key)));

    if (row.linkable) {
        entries.append(MenuEntry::separator());
        // A linked row offers changing, editing and removing its link; an unlinked one only the
        // submenu to make one, and that needs candidates.
        if (row.linkedToName) {
            entries.append(disabled(QStringLiteral("Linked to: ") + *row.linkedToName));
            if (!inputs.automationCandidates.isEmpty())
                entries.append(linkSubmenu(QStringLiteral("Change Link"), inputs, callbacks));
            // Without a mode neither curve entry appears. With one, the comparison picks out the
            // entry in force, so "additive" gives true for the first and false for the second.
            if (row.automationLinkMode) {
                const QString &mode = *row.automationLinkMode;
                entries.append(MenuEntry::item(QStringLiteral("Curve Adds to Value"),
                    calling(callbacks.onSetLinkMode, row.key, QStringLiteral("additive")), mode == u"additive"));
                entries.append(MenuEntry::item(QStringLiteral("Curve Replaces Value"),
                    calling(callbacks.onSetLinkMode, row.key, QStringLiteral("replacing")), mode == u"replacing"));
            }
            const InspectorEditorRequest request = linkTransferEditor(inputs, callbacks);
            entries.append(MenuEntry::item(
                QStringLiteral("Edit Transfer Function\u2026"), [callbacks, request] { open(callbacks, request); }));
            // The pair of empty optionals stands for no id and no source key, which is the request
            // to remove the link.
            entries.append(MenuEntry::item(QStringLiteral("Remove Link"),
                calling(callbacks.onSetLink, row.key, std::optional<QString>(), std::optional<QString>())));
        } else if (!inputs.automationCandidates.isEmpty()) {
            entries.append(linkSubmenu(QStringLiteral("Link Automation"), inputs, callbacks));
        }
    }

    if (row.parameterLinkTargetable) {
        entries.append(MenuEntry::separator());
        // Follows the same pattern as the automation link above, but with its own callbacks and
        // with candidates from the inspected object alone.
        if (row.parameterLinkedToName) {
            entries.append(disabled(QStringLiteral("Parameter linked to: ") + *row.parameterLinkedToName));
            if (!inputs.parameterLinkCandidates.isEmpty())
                entries.append(parameterLinkSubmenu(QStringLiteral("Change Parameter Link"), inputs, callbacks));
            const InspectorEditorRequest request = parameterTransferEditor(inputs, callbacks);
            entries.append(MenuEntry::item(
                QStringLiteral("Edit Transfer Function\u2026"), [callbacks, request] { open(callbacks, request); }));
            entries.append(MenuEntry::item(QStringLiteral("Remove Parameter Link"),
                calling(callbacks.onSetParameterLink, row.key, std::optional<QString>(), std::optional<QString>())));
        } else if (!inputs.parameterLinkCandidates.isEmpty()) {
            entries.append(parameterLinkSubmenu(QStringLiteral("Link Parameter to"), inputs, callbacks));
        }
    }

    // A current file is enough to show the group even with no candidates, so that it can still be
    // unlinked.
    if (row.key == u"audioFile" && (!inputs.audioFileCandidates.isEmpty() || inputs.currentAudioFileName)) {
        entries.append(MenuEntry::separator());
        addFileGroup(entries, QStringLiteral("Link Audio File"), QStringLiteral("Unlink Audio File"),
            inputs.audioFileCandidates, bool(inputs.currentAudioFileName),
            row.inheritedLinkKind == PoolGraphNode::Kind::audioFile, callbacks.onLinkAudioFile,
            callbacks.onUnlinkAudioFile, callbacks.onBlockInheritedAudioFile);
    }
    if (row.key == u"videoFile" && (!inputs.videoFileCandidates.isEmpty() || inputs.currentVideoFileName)) {
        entries.append(MenuEntry::separator());
        addFileGroup(entries, QStringLiteral("Link Video File"), QStringLiteral("Unlink Video File"),
            inputs.videoFileCandidates, bool(inputs.currentVideoFileName),
            row.inheritedLinkKind == PoolGraphNode::Kind::videoFile, callbacks.onLinkVideoFile,
            callbacks.onUnlinkVideoFile, callbacks.onBlockInheritedVideoFile);
    }
    return entries;
}

// Describes an editor for the row's plain value. build() uses it for the menu, and it can be
// called on its own with the same inputs.
InspectorEditorRequest valueEditor(
    const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks, DraftSetter setDraft)
{
    const InspectorRow &row = inputs.row;
    const bool writable = inputs.editable && !row.readOnly;
    InspectorEditorRequest request;
    request.key = row.key;
    request.value = row.value;
    request.readOnly = !writable;
    request.language = SyntaxLanguages::detect(row.key);
    // Compares with the value from when the request was made. If that was "0.5" and Done returns
    // "0.5", onEdit is not called, yet a writable row still has its draft set to the text.
    request.onCommit
        = [onEdit = callbacks.onEdit, key = row.key, value = row.value, writable, setDraft](const QString &text) {
              if (text != value && onEdit)
                  onEdit(key, text);
              if (writable && setDraft)
                  setDraft(text);
          };
    return request;
}

namespace {

// Shared by both kinds of link. The suffix only forms the editor's key, as in "gain link transfer
// script", from which the language is detected as well; onCommit hands back the bare row key
// "gain". Unlike the value editor it does not compare texts, so a Done on an untouched "x" is
// passed on too.
InspectorEditorRequest transferEditor(const InspectorRowInputs &inputs, const QString &suffix,
    const std::optional<QString> &expression, const InspectorRowCallbacks::KeyTextCall &call)
{
    InspectorEditorRequest request;
    request.key = inputs.row.key + suffix;
    request.value = expressionOrIdentity(expression);
    request.readOnly = !inputs.editable;
    request.equationPrefix = QStringLiteral("v =");
    request.language = SyntaxLanguages::detect(request.key);
    request.onCommit = [call, key = inputs.row.key](const QString &text) {
        if (call)
            call(key, text);
    };
    return request;
}

} // namespace

// The suffix names the automation link, which keeps this request's key apart from that of the
// parameter link on the same row.
InspectorEditorRequest linkTransferEditor(const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks)
{
    return transferEditor(inputs, QStringLiteral(" automation link transfer script"), inputs.row.linkTransfer,
        callbacks.onSetLinkTransfer);
}

InspectorEditorRequest parameterTransferEditor(const InspectorRowInputs &inputs, const InspectorRowCallbacks &callbacks)
{
    return transferEditor(inputs, QStringLiteral(" link transfer script"), inputs.row.parameterLinkTransfer,
        callbacks.onSetParameterLinkTransfer);
}

} // namespace InspectorRowMenu
