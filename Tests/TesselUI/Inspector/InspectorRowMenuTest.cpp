// The row menu per kind of row, its three editors, and the cluster's marks with their tool tips.
#include "Inspector/InspectorRowMenu.h"
#include "Inspector/InspectorRowRules.h"

#include "MenuDescription.h"

#include <gtest/gtest.h>

namespace {

// Searches depth-first and returns the first clickable entry whose title matches, or null when
// there is none. The pointer refers into the list passed in, so that list must stay alive and
// unchanged while the result is used.
const MenuEntry *find(const MenuEntries &entries, const QString &title)
{
    for (const MenuEntry &entry : entries) {
        // A submenu's own title never counts as a match. In Curve{y}, looking for "y" descends and
        // finds the leaf, while looking for "Curve" finds nothing.
        if (entry.title == title && !entry.isSubmenu())
            return &entry;
        if (entry.isSubmenu())
            if (const MenuEntry *inner = find(entry.entries, title))
                return inner;
    }
    return nullptr;
}

// Turns each callback into a line of text, so a test can compare a click with a string such as
// "remove(pitch)". The lambdas capture this, so the recorder must stay in place and outlive every
// menu or editor request built from its callbacks.
struct Recorder
{
    QStringList calls;
    // Holds the last editor request only, and stays empty until openEditor runs.
    std::optional<InspectorEditorRequest> opened;

    InspectorRowCallbacks callbacks()
    {
        InspectorRowCallbacks c;
        // Makes a two-argument callback that logs its name, the row key and the text, as in
        // "edit(csoundInstrument,instr 2)". The inner lambda keeps only the name pointer, which is
        // sound because string literals are passed in.
        const auto keyText = [this](const char *name) {
            return [this, name](const QString &key, const QString &text) {
                calls.append(QString::fromLatin1(name) + u'(' + key + u',' + text + u')');
            };
        };
        const auto key = [this](const char *name) {
            return [this, name](const QString &k) { calls.append(QString::fromLatin1(name) + u'(' + k + u')'); };
        };
        // Both link callbacks take an optional id and source. A missing one is logged as "none",
        // which makes removing a link, "link(pitch,none,none)", distinct from setting one,
        // "link(pitch,A1,y)".
        const auto link = [this](const char *name) {
            return
                [this, name](const QString &k, const std::optional<QString> &id, const std::optional<QString> &source) {
                    calls.append(QString::fromLatin1(name) + u'(' + k + u',' + id.value_or(QStringLiteral("none"))
                        + u',' + source.value_or(QStringLiteral("none")) + u')');
                };
        };
        // These callbacks receive no arguments, so the log holds the bare name, such as
        // "blockAudio".
        const auto plain
            = [this](const char *name) { return [this, name] { calls.append(QString::fromLatin1(name)); }; };
        c.onEdit = keyText("edit");
        c.onRemove = key("remove");
        c.onSetLink = link("link");
        c.onSetLinkTransfer = keyText("linkTransfer");
        c.onSetLinkMode = keyText("mode");
        c.onSetParameterLink = link("parameterLink");
        c.onSetParameterLinkTransfer = keyText("parameterTransfer");
        c.onToggleAbsoluteValueVisible = key("absolute");
        c.onToggleLock = key("lock");
        c.onLinkAudioFile = key("linkAudio");
        c.onUnlinkAudioFile = plain("unlinkAudio");
        c.onBlockInheritedAudioFile = plain("blockAudio");
        c.onLinkVideoFile = key("linkVideo");
        c.onUnlinkVideoFile = plain("unlinkVideo");
        c.onBlockInheritedVideoFile = plain("blockVideo");
        // Opening an editor is stored apart from calls, so it adds nothing to the log that the
        // tests compare.
        c.openEditor = [this](const InspectorEditorRequest &request) { opened = request; };
        return c;
    }
};

// The inspected object is always E1. Parameter link candidates with that id therefore stand for
// the row's own object, and any other id for a different one.
InspectorRowInputs inputsFor(InspectorRow row)
{
    InspectorRowInputs inputs;
    inputs.row = std::move(row);
    inputs.inspectedObjectID = QStringLiteral("E1");
    return inputs;
}

// The baseline row is both removable and lockable, which gives the three-entry menu of the "plain"
// case. Changing these flags would alter nearly every expected menu below.
InspectorRow plainRow(const QString &key = QStringLiteral("pitch"), const QString &value = QStringLiteral("60"))
{
    InspectorRow row(key, value, false);
    row.removable = true;
    row.lockable = true;
    return row;
}

} // namespace

// Builds the menu for one changed baseline per case and compares it as text. In the expected
// strings | parts the entries, - is a separator, braces hold a submenu's entries, and * follows
// the link mode that is set.
TEST(InspectorRowMenuTest, ItemsFollowTheRowKind)
{
    struct Case
    {
        const char *name;
        std::function<void(InspectorRowInputs &)> shape;
        const char *menu;
    };
    // The first cases show which entries depend on what. Several values drop the text editor, a
    // read-only inspector drops removal but keeps the lock entry, an own lock drops removal and
    // offers unlocking, and an inherited lock leaves only the text editor.
    const QList<Case> cases{
        {"plain", [](InspectorRowInputs &) {}, "Open in Text Editor…|Remove Parameter|Lock Parameter"},
        {"several values", [](InspectorRowInputs &i) { i.row.isMultipleValues = true; },
            "Remove Parameter|Lock Parameter"},
        {"read-only inspector", [](InspectorRowInputs &i) { i.editable = false; },
            "Open in Text Editor…|Lock Parameter"},
        {"own lock", [](InspectorRowInputs &i) { i.row.lockState = InspectorRow::own; },
            "Open in Text Editor…|Unlock Parameter"},
        {"inherited lock", [](InspectorRowInputs &i) { i.row.lockState = InspectorRow::inherited; },
            "Open in Text Editor…"},
        {"absolute eligible",
            [](InspectorRowInputs &i) {
                // Eligibility brings in the extra entry and visibility picks its wording, here
                // "Hide" because the value is already shown.
                i.row.absoluteValueEligible = true;
                i.row.absoluteValueVisible = true;
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|Hide Absolute Value"},
        {"companion row",
            [](InspectorRowInputs &i) {
                // A companion row carries a display key and keeps its real source in
                // dropSourceKey. Its menu shrinks to one entry even though the row is still
                // flagged removable and lockable.
                i.row.key = QStringLiteral("start (abs.)");
                i.row.isAbsoluteValueRow = true;
                i.row.dropSourceKey = QStringLiteral("absolute:start");
            },
            "Hide Absolute Value"},
        {"linkable, nothing to link", [](InspectorRowInputs &i) { i.row.linkable = true; },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-"},
        {"linkable with curves",
            [](InspectorRowInputs &i) {
                i.row.linkable = true;
                // Each automation object becomes a submenu of its sources, and A2 keeps an empty
                // one although it has none. The case before this shows that a linkable row gets
                // its separator even without candidates.
                i.automationCandidates = {
                    {QStringLiteral("A1"), QStringLiteral("Curve"), {QStringLiteral("pitch"), QStringLiteral("pan")}},
                    {QStringLiteral("A2"), QStringLiteral("Empty"), {}}};
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Link Automation{Curve{pitch|pan}|Empty{}}"},
        {"automation link, additive",
            [](InspectorRowInputs &i) {
                // With a link in place but no candidates, the "Change Link" submenu is left out.
                // The next case supplies a candidate and gets it.
                i.row.linkable = true;
                i.row.linkedToName = QStringLiteral("Curve");
                i.row.automationLinkMode = QStringLiteral("additive");
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Linked to: Curve!|Curve Adds to Value*|Curve "
            "Replaces Value|Edit Transfer Function…|Remove Link"},
        {"automation link, other mode",
            [](InspectorRowInputs &i) {
                i.row.linkable = true;
                i.row.linkedToName = QStringLiteral("Curve");
                // A mode that is neither additive nor replacing still offers both mode entries,
                // but marks neither as set.
                i.row.automationLinkMode = QStringLiteral("odd");
                i.automationCandidates = {{QStringLiteral("A1"), QStringLiteral("Curve"), {QStringLiteral("x")}}};
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Linked to: Curve!|Change Link{Curve{x}}|Curve Adds "
            "to Value|Curve Replaces Value|Edit Transfer Function…|Remove Link"},
        {"parameter link submenu",
            [](InspectorRowInputs &i) {
                i.row.parameterLinkTargetable = true;
                // The row is "pitch" on E1, so "pitch" and "absolute:pitch" are left out as links
                // to itself. E2 is not listed either, which leaves "pan" and "absolute:start", the
                // latter titled "start (abs.)".
                i.parameterLinkCandidates = {{QStringLiteral("E1"), QStringLiteral("This Object"),
                                                 {QStringLiteral("pitch"), QStringLiteral("absolute:pitch"),
                                                     QStringLiteral("pan"), QStringLiteral("absolute:start")}},
                    {QStringLiteral("E2"), QStringLiteral("Other"), {QStringLiteral("volume")}}};
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Link Parameter to{pan|start (abs.)}"},
        {"parameter linked",
            [](InspectorRowInputs &i) {
                i.row.parameterLinkTargetable = true;
                // The linked name is shown as stored, "absolute:start", unlike the candidate
                // titles, which use the "(abs.)" form.
                i.row.parameterLinkedToName = QStringLiteral("absolute:start");
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Parameter linked to: absolute:start!|Edit Transfer "
            "Function…|Remove Parameter Link"},
        {"audio file, current",
            [](InspectorRowInputs &i) {
                // The key alone turns a row into an audio file row. Unlike a linkable row, it gets
                // no separator when there is nothing to link or unlink, as the "audio file,
                // nothing" case shows.
                i.row.key = QStringLiteral("audioFile");
                i.audioFileCandidates = {QStringLiteral("a.wav"), QStringLiteral("b.wav")};
                i.currentAudioFileName = QStringLiteral("a.wav");
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Link Audio File{a.wav|b.wav}|Unlink Audio File"},
        {"audio file, inherited only",
            [](InspectorRowInputs &i) {
                i.row.key = QStringLiteral("audioFile");
                // An inherited link is enough to offer "Unlink Audio File", even with no current
                // file name set.
                i.row.inheritedLinkKind = PoolGraphNode::Kind::audioFile;
                i.audioFileCandidates = {QStringLiteral("a.wav")};
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Link Audio File{a.wav}|Unlink Audio File"},
        {"audio file, nothing", [](InspectorRowInputs &i) { i.row.key = QStringLiteral("audioFile"); },
            "Open in Text Editor…|Remove Parameter|Lock Parameter"},
        {"video file, current without candidates",
            [](InspectorRowInputs &i) {
                i.row.key = QStringLiteral("videoFile");
                // A current file keeps the link submenu in the menu although it is empty, hence
                // "Link Video File{}".
                i.currentVideoFileName = QStringLiteral("v.mov");
            },
            "Open in Text Editor…|Remove Parameter|Lock Parameter|-|Link Video File{}|Unlink Video File"},
    };
    for (const Case &c : cases) {
        // Every case starts from a fresh baseline, so a shape only states what differs and nothing
        // carries over between cases.
        InspectorRowInputs inputs = inputsFor(plainRow());
        c.shape(inputs);
        Recorder recorder;
        // The expected text is decoded as UTF-8 because the titles contain the "…" character,
        // which a Latin-1 conversion would garble.
        EXPECT_EQ(describeMenu(InspectorRowMenu::build(inputs, recorder.callbacks())), QString::fromUtf8(c.menu))
            << c.name;
    }
}

// Finds an entry by title, runs its action and checks which callback was called with which
// arguments.
TEST(InspectorRowMenuTest, ItemsCallTheirCallbacks)
{
    struct Case
    {
        std::function<void(InspectorRowInputs &)> shape;
        const char *title;
        const char *call;
    };
    const QList<Case> cases{
        {[](InspectorRowInputs &) {}, "Remove Parameter", "remove(pitch)"},
        {[](InspectorRowInputs &) {}, "Lock Parameter", "lock(pitch)"},
        {[](InspectorRowInputs &i) {
             i.row.key = QStringLiteral("start (abs.)");
             i.row.isAbsoluteValueRow = true;
             // The callback receives "start", with neither the "absolute:" prefix of the source
             // key nor the "(abs.)" suffix of the display key.
             i.row.dropSourceKey = QStringLiteral("absolute:start");
         },
            "Hide Absolute Value", "absolute(start)"},
        {[](InspectorRowInputs &i) {
             i.row.linkable = true;
             // The arguments are the row's key, the candidate's id and the chosen source, in that
             // order: "link(pitch,A1,y)". The title "y" sits inside the "Curve" submenu, so the
             // search has to descend.
             i.automationCandidates = {{QStringLiteral("A1"), QStringLiteral("Curve"), {QStringLiteral("y")}}};
         },
            "y", "link(pitch,A1,y)"},
        {[](InspectorRowInputs &i) {
             i.row.linkable = true;
             i.row.linkedToName = QStringLiteral("Curve");
             // The row starts as additive so that the entry switches it. The callback gets the
             // stored mode word "replacing", not the entry's title.
             i.row.automationLinkMode = QStringLiteral("additive");
         },
            "Curve Replaces Value", "mode(pitch,replacing)"},
        {[](InspectorRowInputs &i) {
             i.row.linkable = true;
             // Removing a link goes through the same callback as setting one, with id and source
             // both absent. No mode is needed for the entry to appear.
             i.row.linkedToName = QStringLiteral("Curve");
         },
            "Remove Link", "link(pitch,none,none)"},
        {[](InspectorRowInputs &i) {
             i.row.parameterLinkTargetable = true;
             // The entry is titled "start (abs.)", but the callback is given the raw key
             // "absolute:start".
             i.parameterLinkCandidates
                 = {{QStringLiteral("E1"), QStringLiteral("This"), {QStringLiteral("absolute:start")}}};
         },
            "start (abs.)", "parameterLink(pitch,E1,absolute:start)"},
        {[](InspectorRowInputs &i) {
             i.row.parameterLinkTargetable = true;
             i.row.parameterLinkedToName = QStringLiteral("pan");
         },
            "Remove Parameter Link", "parameterLink(pitch,none,none)"},
        {[](InspectorRowInputs &i) {
             i.row.key = QStringLiteral("audioFile");
             // With only an inherited link there is no own link to drop, so the unlink entry calls
             // the block callback instead of the unlink one.
             i.row.inheritedLinkKind = PoolGraphNode::Kind::audioFile;
             i.audioFileCandidates = {QStringLiteral("a.wav")};
         },
            "Unlink Audio File", "blockAudio"},
        {[](InspectorRowInputs &i) {
             i.row.key = QStringLiteral("videoFile");
             // The link callback for files is given the file name rather than the row's key.
             i.videoFileCandidates = {QStringLiteral("v.mov")};
         },
            "v.mov", "linkVideo(v.mov)"},
    };
    for (const Case &c : cases) {
        InspectorRowInputs inputs = inputsFor(plainRow());
        c.shape(inputs);
        Recorder recorder;
        // The entries are kept in a local variable because the pointer found next refers into
        // them.
        const MenuEntries entries = InspectorRowMenu::build(inputs, recorder.callbacks());
        const MenuEntry *entry = find(entries, QString::fromUtf8(c.title));
        // A fatal assertion is needed before the pointer is dereferenced. It ends the whole test,
        // so later cases do not run after a missing entry.
        ASSERT_NE(entry, nullptr) << c.title;
        ASSERT_TRUE(entry->action) << c.title;
        entry->action();
        // Comparing the whole list also proves that the action made exactly one call.
        EXPECT_EQ(recorder.calls, QStringList{QString::fromUtf8(c.call)}) << c.title;
    }
}

TEST(InspectorRowMenuTest, TheEditorsOpenWithTheirTextsAndCommitAsTold)
{
    // The key decides the editor's language: "csoundInstrument" gives Csound, while "pitch"
    // further down gives plain text.
    InspectorRowInputs inputs = inputsFor(plainRow(QStringLiteral("csoundInstrument"), QStringLiteral("instr 1")));
    inputs.row.linkable = true;
    inputs.row.linkedToName = QStringLiteral("Curve");
    inputs.row.parameterLinkTargetable = true;
    inputs.row.parameterLinkedToName = QStringLiteral("pan");
    // Only the parameter link gets a stored expression. The automation link has none, so its
    // editor is expected to open with the identity "x".
    inputs.row.parameterLinkTransfer = QStringLiteral("x * 2");
    Recorder recorder;
    QStringList drafts;
    // Captures drafts by reference, so the list must outlive the editor requests that were given
    // this function.
    const auto setDraft = [&drafts](const QString &text) { drafts.append(text); };

    const InspectorEditorRequest value = InspectorRowMenu::valueEditor(inputs, recorder.callbacks(), setDraft);
    EXPECT_EQ(value.key, QStringLiteral("csoundInstrument"));
    EXPECT_EQ(value.value, QStringLiteral("instr 1"));
    EXPECT_FALSE(value.readOnly);
    EXPECT_FALSE(value.equationPrefix);
    EXPECT_EQ(value.language, SyntaxLanguage::Csound);
    value.onCommit(QStringLiteral("instr 1"));
    EXPECT_TRUE(recorder.calls.isEmpty()) << "an unchanged value is not written";
    value.onCommit(QStringLiteral("instr 2"));
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("edit(csoundInstrument,instr 2)")});
    // Both commits reached setDraft, the unchanged one included, whereas only the changed text
    // caused an edit call. Draft and write are thus separate steps of a commit.
    EXPECT_EQ(drafts, (QStringList{QStringLiteral("instr 1"), QStringLiteral("instr 2")}));

    const InspectorEditorRequest automation = InspectorRowMenu::linkTransferEditor(inputs, recorder.callbacks());
    EXPECT_EQ(automation.key, QStringLiteral("csoundInstrument automation link transfer script"));
    EXPECT_EQ(automation.value, QStringLiteral("x"));
    EXPECT_EQ(automation.equationPrefix, QStringLiteral("v ="));
    const InspectorEditorRequest parameter = InspectorRowMenu::parameterTransferEditor(inputs, recorder.callbacks());
    EXPECT_EQ(parameter.key, QStringLiteral("csoundInstrument link transfer script"));
    EXPECT_EQ(parameter.value, QStringLiteral("x * 2"));
    // The log still holds the edit call from above, which would otherwise show up in the
    // comparison of the transfer commits.
    recorder.calls.clear();
    automation.onCommit(QStringLiteral("x"));
    parameter.onCommit(QStringLiteral("x * 2"));
    EXPECT_EQ(recorder.calls,
        (QStringList{QStringLiteral("linkTransfer(csoundInstrument,x)"),
            QStringLiteral("parameterTransfer(csoundInstrument,x * 2)")}))
        << "transfer expressions always commit, unchanged ones too";

    InspectorRowInputs plain = inputsFor(plainRow());
    EXPECT_EQ(InspectorRowMenu::linkTransferEditor(plain, recorder.callbacks()).language, SyntaxLanguage::JavaScript);
    plain.row.readOnly = true;
    // Two drafts remain from the editable row, so the list must be emptied before checking that a
    // read-only row adds none.
    drafts.clear();
    const InspectorEditorRequest locked = InspectorRowMenu::valueEditor(plain, recorder.callbacks(), setDraft);
    EXPECT_TRUE(locked.readOnly);
    EXPECT_EQ(locked.language, SyntaxLanguage::Plain);
    // The text equals the row's value. On the editable row such a commit still recorded a draft,
    // so an empty list here shows that the read-only state holds it back.
    locked.onCommit(QStringLiteral("60"));
    EXPECT_TRUE(drafts.isEmpty());

    // "Open in Text Editor…" and "Edit Transfer Function…" reach the opener.
    const MenuEntries entries = InspectorRowMenu::build(inputs, recorder.callbacks());
    find(entries, QStringLiteral("Open in Text Editor\u2026"))->action();
    // Must be fatal, because reading an empty optional on the next line would be undefined
    // behaviour.
    ASSERT_TRUE(recorder.opened);
    EXPECT_EQ(recorder.opened->key, QStringLiteral("csoundInstrument"));
}

// Checks the marks in front of a row: their order, roles and tool tips, and the mode sign on the
// first of them.
TEST(InspectorRowMenuTest, TheClusterMarksAndTheirToolTips)
{
    using Role = InspectorRowRules::Badge::Role;
    struct Case
    {
        const char *name;
        std::function<void(InspectorRow &)> shape;
        QList<std::pair<Role, QString>> badges;
        // The sign expected on the first badge, empty when that badge has none or when there are
        // no badges.
        QString modeMark;
    };
    const QColor secondary(Qt::gray);
    const QList<Case> cases{
        {"plain", [](InspectorRow &) {}, {}, {}},
        {"additive",
            [](InspectorRow &r) {
                r.linkedToName = QStringLiteral("Curve");
                r.automationLinkMode = QStringLiteral("additive");
            },
            {{Role::link, QStringLiteral("The curve is ADDED to this row's own value")}}, QStringLiteral("plus")},
        {"replacing",
            [](InspectorRow &r) {
                r.linkedToName = QStringLiteral("Curve");
                r.automationLinkMode = QStringLiteral("replacing");
            },
            {{Role::link, QStringLiteral("The curve REPLACES this row's own value")}}, QStringLiteral("equal")},
        {"other mode",
            [](InspectorRow &r) {
                r.linkedToName = QStringLiteral("Curve");
                // An unknown mode gets the same "equal" sign as replacing but no tool tip. With no
                // mode at all, as in the next case, the link badge has no sign either.
                r.automationLinkMode = QStringLiteral("odd");
            },
            {{Role::link, QString()}}, QStringLiteral("equal")},
        {"no mode", [](InspectorRow &r) { r.linkedToName = QStringLiteral("a.wav"); }, {{Role::link, QString()}}, {}},
        {"inherited and broken",
            [](InspectorRow &r) {
                r.inheritedLinkKind = PoolGraphNode::Kind::automation;
                // The broken mark appears here beside the inherited link. The same reason on a row
                // without a link yields no badge, as the "broken without inheritance" case shows.
                r.linkBrokenReason = QStringLiteral("gone");
            },
            {{Role::inheritedLink, QStringLiteral("Defined on an ancestor")},
                {Role::brokenLink, QStringLiteral("gone")}},
            {}},
        {"broken without inheritance", [](InspectorRow &r) { r.linkBrokenReason = QStringLiteral("gone"); }, {}, {}},
        {"parameter link with transfer",
            [](InspectorRow &r) {
                r.parameterLinkedToName = QStringLiteral("pan");
                // A transfer expression adds a second badge after the parameter link's own, so the
                // order in the expected list matters.
                r.parameterLinkTransfer = QStringLiteral("x+1");
            },
            {{Role::parameterLink, QString()},
                {Role::transferFunction, QStringLiteral("A transfer function is active")}},
            {}},
        {"empty transfer",
            [](InspectorRow &r) {
                r.parameterLinkedToName = QStringLiteral("pan");
                r.parameterLinkTransfer = QString();
            },
            {{Role::parameterLink, QString()}}, {}},
        {"own lock", [](InspectorRow &r) { r.lockState = InspectorRow::own; },
            {{Role::lock, QStringLiteral("Locked \u2014 right-click to unlock")}}, {}},
        {"inherited lock", [](InspectorRow &r) { r.lockState = InspectorRow::inherited; },
            {{Role::lock, QStringLiteral("Locked on a sequence above")}}, {}},
    };
    for (const Case &c : cases) {
        InspectorRow row = plainRow();
        c.shape(row);
        const QList<InspectorRowRules::Badge> badges = InspectorRowRules::leadingBadges(row, Qt::blue, secondary);
        QList<std::pair<Role, QString>> seen;
        // Reduces each badge to role and tool tip, so colours play no part in the comparison.
        for (const InspectorRowRules::Badge &badge : badges)
            seen.append({badge.role, badge.tooltip});
        EXPECT_EQ(seen, c.badges) << c.name;
        // Calling first() on an empty list is not allowed, so a row without badges is compared as
        // an empty sign.
        EXPECT_EQ(badges.isEmpty() ? QString() : badges.first().modeMark, c.modeMark) << c.name;
    }
    InspectorRow inherited = plainRow();
    inherited.lockState = InspectorRow::inherited;
    // An inherited lock is drawn fainter, at 0.45. The table does not compare opacity, so it is
    // checked here on a row whose only badge is the lock.
    EXPECT_DOUBLE_EQ(InspectorRowRules::leadingBadges(inherited, Qt::blue, secondary).first().opacity, 0.45);
}
