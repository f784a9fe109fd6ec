// The pool row menu walked per kind of node: which items appear, in which order, and what each
// passes to its callback.
#include "PoolFixtures.h"

#include "Pool/PoolContextMenu.h"
#include "Windows/KitDialogs.h"
#include "Windows/ShowInFileManager.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace PoolFixtures;

namespace {

/// "Title", "-" for separators, "Title>[a|b]" for submenus, "(Title)" for disabled items.
QString describe(const MenuEntry &entry)
{
    // Separators and submenus are settled first, so the brackets for disabled items apply to plain
    // items alone. Submenus recurse, giving "Link Automation>[pitch>[Auto One]]" for two levels.
    if (entry.isSeparator())
        return QStringLiteral("-");
    if (entry.isSubmenu()) {
        QStringList inner;
        for (const MenuEntry &child : entry.entries)
            inner.append(describe(child));
        return entry.title + QStringLiteral(">[") + inner.join(u'|') + u']';
    }
    return entry.enabled ? entry.title : u'(' + entry.title + u')';
}

// One line per top-level entry, so comparing the whole list checks presence, order and separators
// at once.
QStringList describe(const MenuEntries &entries)
{
    QStringList lines;
    for (const MenuEntry &entry : entries)
        lines.append(describe(entry));
    return lines;
}

// Searches depth first in menu order and returns the first match, so a title that occurs twice
// gives the upper one. The pointer leads into the given entries, which must outlive its use.
const MenuEntry *find(const MenuEntries &entries, const QString &title)
{
    for (const MenuEntry &entry : entries) {
        if (entry.title == title)
            return &entry;
        if (entry.isSubmenu())
            if (const MenuEntry *found = find(entry.entries, title))
                return found;
    }
    return nullptr;
}

// Plays the pool's owner: the fields are the answers the menu gets to its questions, and calls
// collects what its items ask for. The callbacks hold a pointer to this object, so it must outlive
// the menus built with them.
struct Recorder
{
    QStringList calls;
    QStringList keys;
    // Pairs of the sequence that moves and the one it moves into.
    QList<std::pair<QString, QString>> moveTargets;
    int channels = 0;
    bool recomputeEnvelope = false;
    bool recomputeFFT = false;
    bool editFFT = false;
    // The automation linked to "volume". Other keys have no link, whatever is set here.
    std::optional<QString> linked;
    bool repairs = false;

    static QString list(const QSet<QString> &ids)
    {
        QStringList sorted(ids.begin(), ids.end());
        sorted.sort();
        return sorted.join(u',');
    }

    std::shared_ptr<const DocumentTreeCallbacks> callbacks()
    {
        auto c = std::make_shared<DocumentTreeCallbacks>();
        const auto note = [this](const QString &what) { calls.append(what); };
        // Sets are sorted by list() for a stable text. The callbacks that take a QStringList are
        // joined as they come, so those lines also show the order the menu chose.
        c->onDuplicateRequested = [note](const QSet<QString> &ids) { note("duplicate " + list(ids)); };
        c->onDeleteRequested = [note](const QSet<QString> &ids) { note("delete " + list(ids)); };
        c->onCreateAlias = [note](const QSet<QString> &ids) { note("alias " + list(ids)); };
        c->onLinkAudioFile = [note](const QString &id, const QString &file) { note("link audio " + id + " " + file); };
        c->onUnlinkAudioFile = [note](const QString &id) { note("unlink audio " + id); };
        c->onCreateEnvelopeRequested = [note](const QStringList &ids) { note("envelope " + ids.join(u',')); };
        c->onCreateFFTRequested = [note](const QStringList &ids) { note("fft " + ids.join(u',')); };
        c->onCreateSplitChannelEnvelopesRequested = [note](const QString &id) { note("split " + id); };
        c->audioFileChannelCount = [this](const QString &) { return channels; };
        c->linkableParameterKeys = [this](const QString &) { return keys; };
        c->poolLinkedAutomationID
            = [this](const QString &, const QString &key) { return key == u"volume" ? linked : std::nullopt; };
        c->onSetPoolLink = [note](const QString &id, const QString &key, const std::optional<QString> &automation) {
            note("pool link " + id + " " + key + " " + automation.value_or(QStringLiteral("none")));
        };
        c->onMoveOutOfSequence = [note](const QSet<QString> &ids) { note("move out " + list(ids)); };
        c->onFoldSelection = [note](const QSet<QString> &ids) { note("fold " + list(ids)); };
        // Offers the targets whose first half is the asked id, so a move can be allowed in one
        // direction and not in the other.
        c->moveTargets = [this](const QString &id) {
            QList<std::pair<QString, QString>> offered;
            for (const auto &[from, into] : moveTargets)
                if (from == id)
                    offered.append({into, into});
            return offered;
        };
        c->onMoveIntoSequence = [note](const QSet<QString> &ids, const QString &target) {
            note("move " + list(ids) + " into " + target);
        };
        c->canRecomputeEnvelope = [this](const QString &) { return recomputeEnvelope; };
        c->canRecomputeFFT = [this](const QString &) { return recomputeFFT; };
        c->canEditFFT = [this](const QString &) { return editFFT; };
        c->onToggleMuted = [note](const QSet<QString> &ids, bool muted) {
            note(QStringLiteral("mute %1 %2").arg(list(ids)).arg(muted));
        };
        c->onToggleLocked = [note](const QSet<QString> &ids, bool locked) {
            note(QStringLiteral("lock %1 %2").arg(list(ids)).arg(locked));
        };
        // Answers at once, before returning, so what follows a repair has already happened when
        // choose() comes back.
        c->onRepairPath = [this](const QString &id, std::function<void(bool)> done) {
            calls.append("repair " + id);
            done(repairs);
        };
        c->onRelinkFile = [note](const QString &id, const QString &path) { note("relink " + id + " " + path); };
        c->onOpenKitchen = [note](const QString &id) { note("kitchen " + id); };
        return c;
    }
};

// Builds the menu's input from a small pool: the ids of the roots, and all nodes flattened from
// the roots down. The clicked node is passed separately and must match its copy in the roots.
PoolContextMenu::State stateFor(
    const TesselNode &clicked, const QList<TesselNode> &roots, const QSet<QString> &selection)
{
    PoolContextMenu::State state;
    state.node = clicked;
    state.selectedIDs = selection;
    for (const TesselNode &root : roots) {
        state.topLevelIDs.insert(root.id);
        root.appendFlattened(state.allNodes);
    }
    return state;
}

// Runs an item as if it had been picked. A failed ASSERT leaves this helper but not the calling
// test, which goes on with its next line.
void choose(const MenuEntries &entries, const QString &title)
{
    const MenuEntry *entry = find(entries, title);
    ASSERT_NE(entry, nullptr) << title.toStdString();
    ASSERT_TRUE(entry->action) << title.toStdString();
    entry->action();
}

// Answers the dialogs without showing them and notes their texts in order. By default no file is
// chosen and the button is -1, which is no index into the button list.
class ScriptedDialogs final : public KitDialogs
{
public:
    QStringList asked;
    std::optional<QString> file;
    int button = -1;

    std::optional<QString> chooseFile(QWidget *, const QString &message) override
    {
        asked.append(message);
        return file;
    }
    int alert(QWidget *, const QString &message, const QString &informative, const QStringList &buttons) override
    {
        asked.append(message + " / " + informative + " / " + buttons.join(u','));
        return button;
    }
};

} // namespace

// A sequence inside another one gets the widest menu here, with the link submenus and the items
// that take it out. The selection is empty, so the clicked row alone is the target.
TEST(PoolContextMenu, PlainSequenceInsideASequence)
{
    const TesselNode inner = node("inner", "TesselObject", {node("leaf")});
    const QList<TesselNode> roots = {node("top", "TesselObject", {inner}), node("other")};
    Recorder recorder;
    recorder.keys = {QStringLiteral("pitch"), QStringLiteral("volume")};
    // With this link, Remove Link appears under volume and not under pitch.
    recorder.linked = QStringLiteral("auto1");
    PoolContextMenu::State state = stateFor(inner, roots, {});
    state.audioFileCandidates = {QStringLiteral("a.wav"), QStringLiteral("b.wav")};
    state.automationLinkCandidates = {{QStringLiteral("auto1"), QStringLiteral("Auto One")}};
    const MenuEntries entries = PoolContextMenu::build(state, recorder.callbacks());
    EXPECT_EQ(describe(entries),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Link Audio File>[a.wav|b.wav]", "-",
            "Link Automation>[pitch>[Auto One]|volume>[Auto One|-|Remove Link]]", "-", "Move Out of Sequence",
            "Copy Out of Sequence", "Unfold", "-", "Mute", "Lock"}));
    choose(entries, "b.wav");
    choose(entries, "Remove Link");
    // "Auto One" stands under both keys. find() reaches pitch first, so the recorded link is for
    // pitch.
    choose(entries, "Auto One");
    choose(entries, "Mute");
    choose(entries, "Delete");
    EXPECT_EQ(recorder.calls,
        (QStringList{"link audio inner b.wav", "pool link inner volume none", "pool link inner pitch auto1",
            "mute inner 1", "delete inner"}));

    // At the top level it stays inside; a locked target takes the out-of-sequence items away.
    EXPECT_EQ(find(PoolContextMenu::build(stateFor(roots[0], roots, {}), recorder.callbacks()), "Move Out of Sequence"),
        nullptr);
    // Nodes are values, so locking the copy does not change the tree. The copy replaces the
    // original under its parent, or the clicked node and the flattened pool would disagree about
    // the lock.
    TesselNode locked = inner;
    locked.isEffectivelyLocked = true;
    QList<TesselNode> lockedRoots = roots;
    lockedRoots[0].children = {locked};
    const MenuEntries lockedMenu = PoolContextMenu::build(stateFor(locked, lockedRoots, {}), recorder.callbacks());
    EXPECT_EQ(find(lockedMenu, "Move Out of Sequence"), nullptr);
    EXPECT_EQ(find(lockedMenu, "Unfold"), nullptr) << "a locked sequence cannot be unfolded";
}

// Three rows are selected: two audio files, one of them missing, and a sequence between them.
// Audio items must pick out their own kind, and a right-click outside the selection must ignore
// it.
TEST(PoolContextMenu, AudioFileWithSelectionAndChannels)
{
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("take.wav"));
    QFile file(wav);
    // Creates an empty file on disk, so the path of wav1 really exists, while that of wav2 is
    // flagged as missing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TesselNode audio = node("wav1", "AudioFile");
    audio.filePath = wav;
    TesselNode missing = node("wav2", "AudioFile");
    missing.filePath = folder.filePath(QStringLiteral("gone.wav"));
    missing.isMissingLinkedFile = true;
    const QList<TesselNode> roots = {audio, node("seq"), missing};
    Recorder recorder;
    recorder.channels = 2;
    PoolContextMenu::State state = stateFor(audio, roots, ids({"wav1", "seq", "wav2"}));
    state.audioFileCandidates = {QStringLiteral("x.wav")};
    const MenuEntries entries = PoolContextMenu::build(state, recorder.callbacks());
    EXPECT_EQ(describe(entries),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Preview", "-", "Show in File Manager",
            "Locate\u2026", "-", "Create Envelope", "Create Split Channel Envelopes (2)", "Create FFT", "-", "Mute",
            "Lock"}))
        << "an audio file gets no audio link group";
    choose(entries, "Create Envelope");
    // The selection is a set without order, so the order wav1, wav2 has to come from the pool. The
    // sequence is left out.
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("envelope wav1,wav2")) << "only the selected audio files, in order";
    QStringList shown;
    // Catches the paths in place of opening a file manager. Just wav1 arrives, because wav2 is
    // missing and the sequence has no file. The handler is shared, so it is reset right after use.
    setShowInFileManagerHandler([&shown](const QStringList &paths) {
        shown = paths;
        return true;
    });
    choose(entries, "Show in File Manager");
    setShowInFileManagerHandler({});
    EXPECT_EQ(shown, QStringList{wav});

    // Right-clicking an unselected row acts on it alone.
    recorder.channels = 1;
    // wav2 is not part of this selection, so the menu acts on wav2 and leaves the two selected
    // rows alone. With one channel there is nothing to split.
    const MenuEntries alone
        = PoolContextMenu::build(stateFor(missing, roots, ids({"wav1", "seq"})), recorder.callbacks());
    EXPECT_EQ(find(alone, "Create Split Channel Envelopes (1)"), nullptr);
    EXPECT_EQ(find(alone, "Show in File Manager"), nullptr) << "a missing file cannot be shown";
    EXPECT_EQ(find(alone, "Preview"), nullptr);
    choose(alone, "Create FFT");
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("fft wav2"));

    // A failed repair asks, then locates; the chosen file relinks.
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // The button is an index into the alert's list: 0 is Locate… and 1 is Cancel.
    dialogs->button = 0;
    dialogs->file = folder.filePath(QStringLiteral("found.wav"));
    KitDialogs::install(dialogs);
    // The repair reports failure, so the alert comes first and the file chooser second. The menu
    // was built before these dialogs were installed, so they are looked up when the item runs.
    choose(alone, "Repair Path");
    EXPECT_EQ(dialogs->asked,
        (QStringList{"Couldn't find \"wav2\" / It isn't in this document's folder or anywhere near the other files in "
                     "the pool. You can point to it yourself instead. / Locate\u2026,Cancel",
            "Choose the new location for \"wav2\""}));
    EXPECT_EQ(recorder.calls.last(), "relink wav2 " + *dialogs->file);
    dialogs->asked.clear();
    dialogs->button = 1;
    choose(alone, "Repair Path");
    EXPECT_EQ(dialogs->asked.size(), 1) << "Cancel ends it";
    recorder.repairs = true;
    dialogs->asked.clear();
    choose(alone, "Repair Path");
    EXPECT_TRUE(dialogs->asked.isEmpty()) << "a repaired path asks nothing";
    // The installed dialogs are shared by the process, so later tests must not find these scripted
    // ones.
    KitDialogs::install(nullptr);
}

// Goes through the other kinds of node one at a time and compares the whole menu, so an item that
// turns up for the wrong kind fails too.
TEST(PoolContextMenu, FilesVideoSpectraAndTheirGroups)
{
    Recorder recorder;
    const auto menu = [&recorder](const TesselNode &clicked, const QStringList &video = {}) {
        // The node is the whole pool and nothing is selected, so the menu depends on its kind, its
        // marks and the recorder's answers.
        PoolContextMenu::State state = stateFor(clicked, {clicked}, {});
        state.videoFileCandidates = video;
        state.audioFileCandidates = {QStringLiteral("a.wav")};
        return describe(PoolContextMenu::build(state, recorder.callbacks()));
    };
    EXPECT_EQ(menu(node("d", "DataFile")),
        (QStringList{"Duplicate", "Delete", "-", "Link Audio File>[a.wav]", "-", "Locate\u2026"}))
        << "a plain file without marks has no mute or lock items";
    // The marks bring the last group into the menu, as Unmute and Unlock, and the missing file
    // adds Repair Path above Locate.
    TesselNode text = node("t", "TextFile");
    text.filePath = QStringLiteral("/nonexistent/notes.txt");
    text.isMissingLinkedFile = true;
    text.isMuted = true;
    text.isLocked = true;
    EXPECT_EQ(menu(text),
        (QStringList{"Duplicate", "Delete", "-", "Link Audio File>[a.wav]", "Open in Text Editor\u2026", "-",
            "Repair Path", "Locate\u2026", "-", "Unmute", "Unlock"}));
    // An existing link shows as a disabled caption and adds Unlink, while linking to another file
    // stays possible. The video group is there because a candidate is offered.
    TesselNode midi = node("m", "MIDIFile");
    midi.audioFile = QStringLiteral("a.wav");
    EXPECT_EQ(menu(midi, {QStringLiteral("v.mov")}),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "(Audio File: a.wav)", "Link Audio File>[a.wav]",
            "Unlink Audio File", "-", "Locate\u2026", "-", "Link Video File>[v.mov]", "-", "Mute", "Lock"}));
    // A video gets no Link Video File group, even though a candidate is offered here as well.
    EXPECT_EQ(menu(node("v", "VideoFile"), {QStringLiteral("v.mov")}),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Locate\u2026", "-",
            "Generate Preview Cache\u2026", "Extract Audio\u2026", "-", "Mute", "Lock"}));
    recorder.recomputeFFT = true;
    recorder.editFFT = true;
    EXPECT_EQ(menu(node("f", "FFT")),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Link Audio File>[a.wav]", "-",
            "Export as FFT File\u2026", "-", "Recompute FFT", "Edit FFT\u2026", "-", "Mute", "Lock"}));
    // The recorder is shared by all the menus in this test, so its answers are put back before the
    // next kind.
    recorder.recomputeFFT = false;
    recorder.editFFT = false;
    const MenuEntries pot
        = PoolContextMenu::build(stateFor(node("p", "Pot"), {node("p", "Pot")}, {}), recorder.callbacks());
    EXPECT_EQ(describe(pot),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Open Kitchen\u2026", "-", "Mute", "Lock"}))
        << "a pot's recipe is cooked again from its row";
    choose(pot, "Open Kitchen\u2026");
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("kitchen p"));
    EXPECT_EQ(
        find(PoolContextMenu::build(stateFor(node("s"), {node("s")}, {}), recorder.callbacks()), "Open Kitchen\u2026"),
        nullptr);
    recorder.editFFT = true;
    recorder.recomputeEnvelope = true;
    EXPECT_EQ(menu(node("e", "Envelope")),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "-", "Link Audio File>[a.wav]", "-",
            "Recompute Envelope", "-", "Edit FFT\u2026", "-", "Mute", "Lock"}));
}

// Two selected sequences can be folded together or moved into each other. What is offered is fixed
// when the menu is built, but the selection acted on is read when an item is chosen.
TEST(PoolContextMenu, TwoSelectedSequencesFoldAndMoveIntoEachOther)
{
    const QList<TesselNode> roots = {named(node("s1"), "One"), named(node("s2"), "Two"), node("s3", "Envelope")};
    Recorder recorder;
    recorder.moveTargets = {{QStringLiteral("s1"), QStringLiteral("s2")}, {QStringLiteral("s2"), QStringLiteral("s1")}};
    QSet<QString> selection = ids({"s1", "s2"});
    PoolContextMenu::State state = stateFor(roots[0], roots, selection);
    // Captured by reference, so later changes to the variable show through, while
    // state.selectedIDs keeps the set from when the state was made.
    state.currentSelection = [&selection] { return selection; };
    const MenuEntries entries = PoolContextMenu::build(state, recorder.callbacks());
    EXPECT_EQ(describe(entries),
        (QStringList{"Duplicate", "Delete", "-", "Create Alias", "Fold Selection", "-", "Move One Into Two",
            "Move Two Into One", "-", "Mute", "Lock"}));
    choose(entries, "Move Two Into One");
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("move s2 into s1"));
    // Changes the selection after the menu was built. Duplicate and Fold Selection then act on all
    // three rows, although a menu built now would not offer the fold.
    selection = ids({"s1", "s2", "s3"});
    choose(entries, "Duplicate");
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("duplicate s1,s2,s3")) << "read again when chosen";
    choose(entries, "Fold Selection");
    EXPECT_EQ(recorder.calls.last(), QStringLiteral("fold s1,s2,s3"));

    const MenuEntries three
        = PoolContextMenu::build(stateFor(roots[0], roots, ids({"s1", "s2", "s3"})), recorder.callbacks());
    EXPECT_EQ(find(three, "Fold Selection"), nullptr) << "an envelope cannot be folded";
    EXPECT_EQ(find(three, "Move One Into Two"), nullptr) << "three selected offer no move into";
    // Only s1 may move into s2 now. The click is on s2, yet the offer is still One Into Two, so
    // the direction follows the allowed move and not the clicked row.
    recorder.moveTargets = {{QStringLiteral("s1"), QStringLiteral("s2")}};
    const QStringList oneWay
        = describe(PoolContextMenu::build(stateFor(roots[1], roots, ids({"s1", "s2"})), recorder.callbacks()));
    EXPECT_TRUE(oneWay.contains(QStringLiteral("Move One Into Two")));
    EXPECT_FALSE(oneWay.contains(QStringLiteral("Move Two Into One")));

    // An empty set passes as foldable, while one unknown id is enough to refuse, even beside the
    // valid s1.
    EXPECT_TRUE(PoolContextMenu::canFold({}, roots));
    EXPECT_FALSE(PoolContextMenu::canFold(ids({"s1", "nobody"}), roots));
    EXPECT_FALSE(PoolContextMenu::canUnfold(ids({"nobody"}), roots));
    EXPECT_FALSE(PoolContextMenu::canPreview(QStringLiteral("AudioFile"), QStringLiteral("/")))
        << "a folder is no file";
    // s1 is clicked but not selected, so its group is s1 alone, though the selected s2 has the
    // same type.
    EXPECT_EQ(PoolContextMenu::sameTypeGroup(roots[0], ids({"s2"}), roots), QStringList{"s1"});
}
