/*
 * Drives the pool commands that link, unlink and stop inheriting audio and video files, and checks
 * the media values they leave on a small sequence. A LinkScene owns its own document and undo
 * manager, apart from the fixture's: a test seeds it with put, issues a command through run, and
 * compares what read returns with an expected Scene before and after undo and redo. Later tests
 * call the link writing directly to check the computed value, the dependency indexes and the
 * refusal on locked objects. The last one saves a linked document and lets a Python script judge
 * the bytes.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLinkWriting.h"
#include "TesselApp/Links/TransferFunctionCache.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QFile>

#include <map>
#include <string>
#include <vector>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

enum class Media { audio, video };
// Unlink and stopInheriting differ in the name they pass: unlink passes nullopt, which removes the
// key, while stopInheriting passes an empty string, which is stored as a value of its own.
enum class Command { link, unlink, stopInheriting };

struct Keys
{
    QString name, start, link;
};

// The two media share the scene code and differ in these three keys, so put and read can treat
// them alike.
Keys keysOf(Media media)
{
    if (media == Media::audio)
        return {QStringLiteral("audioFile"), QStringLiteral("audioStart"), QStringLiteral("audioStartLink")};
    return {QStringLiteral("videoFile"), QStringLiteral("videoStart"), QStringLiteral("videoStartLink")};
}

/// The media values of one object: its file name, its start inside the file, and the source of its
/// start link ("self:" + source key for a link to the object itself).
struct MediaState
{
    // Nullopt means the key is absent or holds another type. An empty string is a different state:
    // it is what stopInheriting leaves behind.
    std::optional<std::string> file;
    std::optional<double> start;
    std::optional<std::string> link;
    // Starts are compared exactly. That works because the starts used here are binary fractions,
    // so a sum such as 1.5 + 0.25 gives 1.75 without rounding.
    friend bool operator==(const MediaState &, const MediaState &) = default;
    // GoogleTest finds this function by argument lookup and prints it in failure messages; absent
    // values show as "-", an empty file name as a pair of quotes.
    friend void PrintTo(const MediaState &s, std::ostream *out)
    {
        *out << "{file " << (s.file ? "\"" + *s.file + "\"" : "-") << ", start "
             << (s.start ? std::to_string(*s.start) : "-") << ", link " << s.link.value_or("-") << "}";
    }
};
using Scene = std::map<std::string, MediaState>;

// In the notation of MediaState::link this is a link from an object to its own "absolute:start".
// The text after the first "self:" is the source key, colon included.
const std::string selfStart = "self:absolute:start";

/// A sequence "seq" (starting at 1.5) holding three events at 0.25, 2 and 3.
struct LinkScene
{
    LinkScene()
    {
        // run opens and closes its undo group itself, so grouping by event is switched off.
        undo.setGroupsByEvent(false);
        doc.undoManager = &undo;
        sequence = makeObject(QStringLiteral("SEQ"), QStringLiteral("seq"));
        // Event starts count from the sequence start, so the absolute starts are 1.5 + 0.25 = 1.75
        // for E1, 1.5 + 2 = 3.5 for E2 and 1.5 + 3 = 4.5 for E3. The expected scenes below use
        // these numbers.
        sequence->setValueForKey(TCValue(1.5), TCKey("start"));
        for (const auto &[id, start] : {std::pair{"E1", 0.25}, std::pair{"E2", 2.0}, std::pair{"E3", 3.0}}) {
            TesselObjectPtr event = makeObject(QString::fromLatin1(id), QString::fromLatin1(id).toLower());
            event->setValueForKey(TCValue(start), TCKey("start"));
            sequence->addSubObject(event, false);
        }
        doc.model().objects().push_back(sequence);
        // The sequence goes straight into the model's list, so the index that object() looks in is
        // reset afterwards.
        doc.resetObjectIndex();
    }
    TesselObjectPtr object(const std::string &id) { return doc.objectIndex().value(QString::fromStdString(id)); }
    // Writes the given values straight onto the objects, outside any undo group. An absent
    // optional leaves its key as it is and removes nothing. The ids must exist in the scene, since
    // the looked-up object is used unchecked.
    void put(Media media, const Scene &scene)
    {
        const Keys keys = keysOf(media);
        for (const auto &[id, state] : scene) {
            const TesselObjectPtr o = object(id);
            if (state.file)
                o->setValueForKey(TCValue(QString::fromStdString(*state.file)), TCKey(keys.name));
            if (state.start)
                o->setValueForKey(TCValue(*state.start), TCKey(keys.start));
            if (state.link) {
                // "self:volume" becomes a link with the object's own id and the source key
                // "volume". Text without the prefix is taken whole as the key, with "ELSEWHERE" as
                // the source id, which no object of this scene has.
                const bool self = state.link->starts_with("self:");
                const QString source = QString::fromStdString(self ? state.link->substr(5) : *state.link);
                o->setValueForKey(
                    TCValue(linkValue(self ? o->uuid() : QStringLiteral("ELSEWHERE"), source)), TCKey(keys.link));
            }
        }
    }
    // Collects the media values of the four objects. Objects without a value are left out of the
    // map, so comparing with an empty Scene asserts that none of them holds one.
    Scene read(Media media)
    {
        const Keys keys = keysOf(media);
        Scene scene;
        for (const char *id : {"SEQ", "E1", "E2", "E3"}) {
            const TesselObjectPtr o = object(id);
            MediaState state;
            // The type checks decide what counts as present. An empty text still passes isText and
            // is reported as "", which keeps it apart from a missing name.
            if (const TCValue file = o->valueForKey(keys.name); file.isText())
                state.file = file.text().toStdString();
            if (const TCValue start = o->valueForKey(keys.start); start.isNumber())
                state.start = start.realValue();
            if (const TCValue link = o->valueForKey(keys.link); link.isDictionary()) {
                // The reverse of put: the prefix returns when the source id is the object's own. A
                // link to another object would read as the bare key, without its id.
                const QString source = link.value(u"sourceID").text();
                state.link = (source == o->uuid() ? "self:" : "") + link.value(u"sourceKey").text().toStdString();
            }
            if (state != MediaState{})
                scene[id] = state;
        }
        return scene;
    }
    // Runs one command inside one undo group, so that a single undo has to take back the name, the
    // starts and the links together, on however many objects the command touched.
    void run(Media media, Command command, const QString &id)
    {
        DocumentPool &pool = doc.pool();
        undo.beginUndoGrouping();
        switch (command) {
        case Command::link:
            media == Media::audio ? pool.linkAudioFile(id, QStringLiteral("take.wav"))
                                  : pool.linkVideoFile(id, QStringLiteral("take.wav"));
            break;
        case Command::unlink:
            // Nullopt as the name removes the key. The other arguments ask for the start and the
            // link to stay, which is why the unlink rows keep both.
            media == Media::audio ? pool.setAudioFileName(id, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
                FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Audio File"))
                                  : pool.setVideoFileName(id, std::nullopt, FileLinkFieldAction::leaveUnchanged(),
                                      FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Unlink Video File"));
            break;
        case Command::stopInheriting:
            // QString() is an engaged optional holding an empty string, not nullopt; the name key
            // is therefore written, not removed.
            media == Media::audio ? pool.setAudioFileName(id, QString(), FileLinkFieldAction::leaveUnchanged(),
                FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Stop Inheriting Audio File"))
                                  : pool.setVideoFileName(id, QString(), FileLinkFieldAction::leaveUnchanged(),
                                      FileLinkSelfLink::NoLinkChange{}, QStringLiteral("Stop Inheriting Video File"));
            break;
        }
        undo.endUndoGrouping();
    }

    // Declared before doc on purpose of lifetime: members are destroyed in reverse order, so the
    // undo manager outlives the document that holds a pointer to it.
    TCUndoManager undo;
    TesselDocument doc;
    TesselObjectPtr sequence;
};

class MediaLinkTest : public PoolTest
{ };

// With the setting on, linking the sequence stamps it and its events with a self link and the
// absolute start, except where a start or a link already exists or the object is locked. In the
// first row E2 keeps 4 and E3 keeps its "volume" link, while E1 gets 1.75. With the setting off
// just the target is touched, and a missing start becomes 0.
TEST_F(MediaLinkTest, CommandsChangeTheirKeysAndUndoAndRedoAsOneStep)
{
    const struct
    {
        const char *what;
        Media media;
        bool setting;
        // Ids locked after the starting values are in place and before the command runs.
        std::vector<const char *> locked;
        Scene before;
        Command command;
        const char *target;
        // The whole scene, not a difference: an object missing here must hold no media value after
        // the command.
        Scene after;
        /// Also the name of the redo that undo leaves and of the undo that redo leaves.
        const char *actionName;
    } cases[] = {
        {"link with the setting on stamps the objects without start or link", Media::audio, true, {},
            {{"E2", {{}, 4.0, {}}}, {"E3", {{}, {}, "self:volume"}}}, Command::link, "SEQ",
            {{"SEQ", {"take.wav", 1.5, selfStart}}, {"E1", {{}, 1.75, selfStart}}, {"E2", {{}, 4.0, {}}},
                {"E3", {{}, {}, "self:volume"}}},
            "Link take.wav"},
        {"link with the setting on where every object holds a start", Media::audio, true, {},
            {{"SEQ", {"old.wav", 1.0, {}}}, {"E1", {{}, 2.0, {}}}, {"E2", {{}, 3.0, {}}}, {"E3", {{}, 4.0, {}}}},
            Command::link, "SEQ",
            {{"SEQ", {"take.wav", 1.0, {}}}, {"E1", {{}, 2.0, {}}}, {"E2", {{}, 3.0, {}}}, {"E3", {{}, 4.0, {}}}},
            "Link take.wav"},
        {"link with the setting on stamps an event on its own", Media::audio, true, {}, {}, Command::link, "E2",
            {{"E2", {"take.wav", 3.5, selfStart}}}, "Link take.wav"},
        {"link with the setting off starts a missing start at 0", Media::audio, false, {}, {}, Command::link, "SEQ",
            {{"SEQ", {"take.wav", 0.0, {}}}}, "Link take.wav"},
        {"link with the setting off keeps a start", Media::audio, false, {}, {{"E1", {"old.wav", 9.0, {}}}},
            Command::link, "E1", {{"E1", {"take.wav", 9.0, {}}}}, "Link take.wav"},
        {"unlink removes the name only", Media::audio, true, {},
            {{"SEQ", {"old.wav", 2.0, selfStart}}, {"E1", {{}, 1.75, selfStart}}}, Command::unlink, "SEQ",
            {{"SEQ", {{}, 2.0, selfStart}}, {"E1", {{}, 1.75, selfStart}}}, "Unlink Audio File"},
        {"stop inheriting stores the empty name", Media::audio, true, {}, {}, Command::stopInheriting, "E1",
            {{"E1", {"", {}, {}}}}, "Stop Inheriting Audio File"},
        {"stop inheriting replaces a name", Media::audio, true, {}, {{"E1", {"old.wav", 5.0, {}}}},
            Command::stopInheriting, "E1", {{"E1", {"", 5.0, {}}}}, "Stop Inheriting Audio File"},
        {"a locked sequence gets the name but no start link", Media::audio, true, {"SEQ"}, {}, Command::link, "SEQ",
            {{"SEQ", {"take.wav", {}, {}}}}, "Link take.wav"},
        {"a locked event of an unlocked sequence is left out", Media::audio, true, {"E3"}, {}, Command::link, "SEQ",
            {{"SEQ", {"take.wav", 1.5, selfStart}}, {"E1", {{}, 1.75, selfStart}}, {"E2", {{}, 3.5, selfStart}}},
            "Link take.wav"},
        {"video link with the setting on", Media::video, true, {}, {{"E1", {{}, 8.0, {}}}}, Command::link, "SEQ",
            {{"SEQ", {"take.wav", 1.5, selfStart}}, {"E1", {{}, 8.0, {}}}, {"E2", {{}, 3.5, selfStart}},
                {"E3", {{}, 4.5, selfStart}}},
            "Link take.wav"},
        {"video unlink", Media::video, true, {}, {{"E2", {"old.mov", 1.0, {}}}}, Command::unlink, "E2",
            {{"E2", {{}, 1.0, {}}}}, "Unlink Video File"},
        {"video stop inheriting", Media::video, true, {}, {}, Command::stopInheriting, "E3", {{"E3", {"", {}, {}}}},
            "Stop Inheriting Video File"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LinkScene scene;
        // At most the tested medium's setting is switched on. A command that consulted the other
        // medium's setting would stamp nothing and fail the rows that expect links.
        scene.doc.settings().autoLinkAudioFileStartToPosition = c.media == Media::audio && c.setting;
        scene.doc.settings().autoLinkVideoFileStartToPosition = c.media == Media::video && c.setting;
        scene.put(c.media, c.before);
        for (const char *id : c.locked)
            scene.object(id)->setValueForKey(TCValue(true), TCKey("locked"));
        // Read back from the objects, so that undo is compared with what was really stored.
        const Scene before = scene.read(c.media);
        const Media other = c.media == Media::audio ? Media::video : Media::audio;

        scene.run(c.media, c.command, QString::fromLatin1(c.target));
        EXPECT_EQ(scene.read(c.media), c.after);
        // put wrote just the tested medium's keys, so any value found under the other medium's
        // keys must come from the command.
        EXPECT_EQ(scene.read(other), Scene{});
        EXPECT_EQ(scene.undo.undoActionName(), QString::fromLatin1(c.actionName));

        ASSERT_TRUE(scene.undo.undo());
        EXPECT_EQ(scene.read(c.media), before);
        EXPECT_EQ(scene.undo.redoActionName(), QString::fromLatin1(c.actionName));
        // After one undo nothing is left to take back, which shows that the command formed a
        // single step.
        EXPECT_FALSE(scene.undo.canUndo());

        ASSERT_TRUE(scene.undo.redo());
        EXPECT_EQ(scene.read(c.media), c.after);
        EXPECT_EQ(scene.undo.undoActionName(), QString::fromLatin1(c.actionName));
        // A second undo after the redo shows that redoing registers a complete inverse again.
        ASSERT_TRUE(scene.undo.undo());
        EXPECT_EQ(scene.read(c.media), before);
    }
}

TEST_F(MediaLinkTest, UnknownObjectChangesNothing)
{
    LinkScene scene;
    // Both counters are taken after the scene is built, so later differences can come from the
    // commands alone.
    const qint64 treeRevision = scene.doc.pool().poolTreeRevision;
    const qint64 editRevision = scene.doc.editRevision;
    // Two media times three commands gives six runs. Each opens and closes an undo group with
    // nothing in it, and even these empty groups must not become undoable steps.
    for (const Media media : {Media::audio, Media::video})
        for (const Command command : {Command::link, Command::unlink, Command::stopInheriting})
            scene.run(media, command, QStringLiteral("NOWHERE"));
    EXPECT_FALSE(scene.undo.canUndo());
    EXPECT_EQ(scene.doc.pool().poolTreeRevision, treeRevision);
    EXPECT_EQ(scene.doc.editRevision, editRevision);
    EXPECT_EQ(scene.read(Media::audio), Scene{});
}

// The name is written although E3 is locked, while the start link is refused with a notice. The
// undo step nevertheless remembers E3 as stamped, which the second half makes visible by changing
// the object behind the step's back.
TEST_F(MediaLinkTest, RefusedStartLinkLeavesNoLinkAndUndoStillClearsTheStart)
{
    LinkScene scene;
    const TesselObjectPtr locked = scene.object("E3");
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    scene.undo.beginUndoGrouping();
    // Names E3 for stamping explicitly, which brings the locked object to the link writing and so
    // produces the notice checked below.
    scene.doc.pool().setAudioFileName(QStringLiteral("E3"), QStringLiteral("take.wav"),
        FileLinkFieldAction::leaveUnchanged(), FileLinkSelfLink::StampLinks{{QStringLiteral("E3")}},
        QStringLiteral("Link take.wav"));
    scene.undo.endUndoGrouping();
    EXPECT_EQ(scene.read(Media::audio), (Scene{{"E3", {"take.wav", {}, {}}}}));
    // The notice quotes the object's name, "e3", which LinkScene made by lower-casing the id.
    EXPECT_EQ(scene.doc.notices().functionNotice(), QStringLiteral("\"e3\" is locked."));

    // Unlocked and given a start outside undo: the step still holds its id and takes the start away.
    locked->setValueForKey(TCValue(false), TCKey("locked"));
    locked->setValueForKey(TCValue(6.0), TCKey("audioStart"));
    ASSERT_TRUE(scene.undo.undo());
    EXPECT_EQ(scene.read(Media::audio), Scene{});
    // Redo tries the stamp again under the present lock state. E3 is now unlocked, so it gets its
    // absolute start 1.5 + 3 = 4.5; the 6 written by hand does not come back.
    ASSERT_TRUE(scene.undo.redo());
    EXPECT_EQ(scene.read(Media::audio), (Scene{{"E3", {"take.wav", 4.5, selfStart}}}));
}

// The order follows code units: "B" (0x42), "a" (0x61), "b" (0x62), "u" (0x75), then "é" (0xE9).
// Duplicates stay in the list, and a file without a name is listed as "untitled".
TEST_F(MediaLinkTest, FileNamesListTopLevelFilesInCodeUnitOrder)
{
    // Gives the object its id and, unless name is null, its name, then adds it at the top level.
    // The null case is what creates the nameless file A5.
    const auto file = [this](TesselObjectPtr object, const char *id, const char *name) {
        object->adoptIdentity(QString::fromLatin1(id));
        if (name != nullptr)
            object->setValueForKey(TCValue(QString::fromUtf8(name)), TCKey("name"));
        return addRoot(object);
    };
    file(TesselObject::make<AudioFile>(), "A1", "b.wav");
    file(TesselObject::make<AudioFile>(), "A2", "B.wav");
    file(TesselObject::make<AudioFile>(), "A3", "a.wav");
    file(TesselObject::make<AudioFile>(), "A4", "b.wav");
    file(TesselObject::make<AudioFile>(), "A5", nullptr);
    file(TesselObject::make<AudioFile>(), "A6", "\u00e9t\u00e9.wav");
    file(TesselObject::make<VideoFile>(), "V1", "clip.mov");
    // An object of another kind whose name looks like a file name; it must not add a second
    // "a.wav".
    file(makeObject(QStringLiteral("P"), QStringLiteral("a.wav")), "P", "a.wav");
    const TesselObjectPtr holder = file(makeObject(QStringLiteral("S")), "S", "seq");
    TesselObjectPtr nested = TesselObject::make<AudioFile>();
    // "A nested.wav" would sort before "B.wav", so it would show up first if files below the top
    // level were listed.
    nested->setValueForKey(TCValue(QStringLiteral("A nested.wav")), TCKey("name"));
    holder->addSubObject(nested, false);

    EXPECT_EQ(pool().audioFileNames(),
        QStringList({"B.wav", "a.wav", "b.wav", "b.wav", "untitled", QStringLiteral("\u00e9t\u00e9.wav")}));
    EXPECT_EQ(pool().videoFileNames(), QStringList({"clip.mov"}));
}

// MARK: The link service

struct DoublingTransfer : TransferFunctionCache
{
    // Knows one expression and passes x through for others. The expected 21 below is 2 * 10.5, so
    // the transfer is applied to the absolute start, not to the leaf's own 0.5.
    double evaluate(const QString &expression, double x) override { return expression == u"x*2" ? 2 * x : x; }
};

TEST_F(MediaLinkTest, AbsoluteLinkWritesTheAbsoluteValueAtOnceAndKeepsTheIndex)
{
    const TesselObjectPtr top = addRoot(makeObject(QStringLiteral("TOP"), QStringLiteral("top")));
    top->setValueForKey(TCValue(10.0), TCKey("start"));
    const TesselObjectPtr middle = child(top, QStringLiteral("MID"));
    // A missing start counts as 0 on the way up: the leaf's absolute start is 10 + 0 + 0.5 = 10.5.
    middle->removeObjectForKey(TCKey("start"));
    const TesselObjectPtr leaf = child(middle, QStringLiteral("LEAF"));
    leaf->setValueForKey(TCValue(0.5), TCKey("start"));
    doc.resetObjectIndex();
    DocumentLinks &links = doc.links();
    // The linked value, identified by object and key. The indexes map a source to a set of such
    // targets.
    const ParameterLinkDependencyKey target{QStringLiteral("LEAF"), QStringLiteral("audioStart")};

    const struct
    {
        const char *what;
        std::optional<QString> transfer;
        double value;
    } cases[] = {{"plain", std::nullopt, 10.5}, {"through the transfer", QStringLiteral("x*2"), 21}};
    // The cache is shared beyond this test, so it is set back to null after the loop.
    TransferFunctionCache::setShared(std::make_shared<DoublingTransfer>());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ParameterLink link{
            QStringLiteral("LEAF"), QStringLiteral("absolute:start"), c.transfer, AutomationLinkMode::additive};
        EXPECT_TRUE(ParameterLinkWriting::setParameterLink(doc, *leaf, QStringLiteral("audioStart"), link));
        EXPECT_EQ(leaf->valueForKey(u"audioStart").realValue(), c.value);
        EXPECT_EQ(ParameterLink::forObject(*leaf, QStringLiteral("audioStart"))->transfer, c.transfer);
        // The absolute link is indexed under "absolute:start" and also under the bare "start" of
        // the same object.
        for (const char *source : {"absolute:start", "start"})
            EXPECT_TRUE(links.parameterLinkDependents.value({QStringLiteral("LEAF"), QString::fromLatin1(source)})
                            .contains(target))
                << source;
        // A further index is keyed by the source key alone, without an object; the absolute value
        // also depends on the starts of the parents. The second pass replaces the link on the same
        // key, and the set must still hold exactly one target.
        EXPECT_EQ(links.parameterLinkAbsoluteSourceTargets.value(QStringLiteral("start")),
            QSet<ParameterLinkDependencyKey>{target});
    }
    TransferFunctionCache::setShared(nullptr);

    // Clearing keeps the last value and unhooks the link.
    EXPECT_TRUE(ParameterLinkWriting::setParameterLink(doc, *leaf, QStringLiteral("audioStart"), std::nullopt));
    EXPECT_FALSE(leaf->hasValueForKey(u"audioStartLink"));
    EXPECT_EQ(leaf->valueForKey(u"audioStart").realValue(), 21);
    EXPECT_TRUE(links.parameterLinkDependents.value({QStringLiteral("LEAF"), QStringLiteral("start")}).isEmpty());
    EXPECT_TRUE(links.parameterLinkAbsoluteSourceTargets.value(QStringLiteral("start")).isEmpty());

    // A link to another key of the object is stored and indexed, and takes its value at once.
    const ParameterLink plain{QStringLiteral("LEAF"), QStringLiteral("volume"), std::nullopt, {}};
    EXPECT_TRUE(ParameterLinkWriting::setParameterLink(doc, *leaf, QStringLiteral("pan"), plain));
    EXPECT_DOUBLE_EQ(leaf->valueForKey(u"pan").realValue(), leaf->valueForKey(u"volume").realValue());
    EXPECT_TRUE(links.parameterLinkDependents.value({QStringLiteral("LEAF"), QStringLiteral("volume")})
                    .contains({QStringLiteral("LEAF"), QStringLiteral("pan")}));
}

// The lock sits on the parent, yet writing to the child is refused. A refusal leaves no link, no
// value and no index entry.
TEST_F(MediaLinkTest, LockedObjectsRefuseLinksWithTheLockedNotice)
{
    const TesselObjectPtr top = addRoot(makeObject(QStringLiteral("TOP"), QStringLiteral("tessel3")));
    const TesselObjectPtr inner = child(top, QStringLiteral("IN"));
    // A name that is not text reads as "Object".
    inner->setValueForKey(TCValue(qint64(7)), TCKey("name"));
    top->setValueForKey(TCValue(true), TCKey("locked"));
    int changes = 0;
    // Counts changes of the notice, not refusals.
    QObject::connect(&doc.notices(), &DocumentNotices::functionNoticeChanged, [&changes] { ++changes; });

    const ParameterLink link{QStringLiteral("IN"), QStringLiteral("absolute:start"), std::nullopt, {}};
    EXPECT_FALSE(ParameterLinkWriting::setParameterLink(doc, *inner, QStringLiteral("audioStart"), link));
    EXPECT_FALSE(inner->hasValueForKey(u"audioStartLink"));
    EXPECT_FALSE(inner->hasValueForKey(u"audioStart"));
    EXPECT_TRUE(doc.links().parameterLinkDependents.isEmpty());
    EXPECT_EQ(notice(), QStringLiteral("\"Object\" is locked."));
    // Clearing a link is refused like setting one. It produces the same text, so the count below
    // stays at 1 after two refusals.
    EXPECT_FALSE(ParameterLinkWriting::setParameterLink(doc, *inner, QStringLiteral("audioStart"), std::nullopt));
    EXPECT_EQ(changes, 1);

    const TesselObjectPtr third = makeObject(QStringLiteral("X"));
    // The rows build on each other: the empty list in the second row must leave the notice of the
    // first one standing. One object is named in the text, while three give a count.
    const struct
    {
        std::vector<const TesselObject *> objects;
        std::optional<QString> notice;
    } cases[] = {
        {{top.get()}, QStringLiteral("\"tessel3\" is locked.")},
        {{}, QStringLiteral("\"tessel3\" is locked.")},
        {{top.get(), inner.get(), third.get()}, QStringLiteral("3 locked objects \u2014 nothing changed.")},
        {{inner.get()}, QStringLiteral("\"Object\" is locked.")},
    };
    for (const auto &c : cases) {
        doc.inspector().noticeLocked(c.objects);
        EXPECT_EQ(notice(), c.notice);
    }
    // The same notice again is not set again.
    const int before = changes;
    doc.inspector().noticeLocked({inner.get()});
    EXPECT_EQ(changes, before);
}

// MARK: The saved document, read by plistlib

const char *const peerScript = R"PY(
import plistlib, sys
stage, path = sys.argv[1], sys.argv[2]
root = plistlib.load(open(path, "rb"))
objects = {}
def walk(o, offset):
    start = offset + o.get("start", 0)
    objects[o["id"]] = (o, start)
    for s in o.get("subObjects", []):
        walk(s, start)
for o in root["objects"]:
    walk(o, 0)
for i, (o, start) in objects.items():
    locked = i == "E2"
    if locked:
        assert "audioStartLink" not in o and "audioStart" not in o, (i, o)
        continue
    link = o["audioStartLink"]
    assert type(link) is dict and link == {"sourceID": i, "sourceKey": "absolute:start"}, (i, link)
    assert type(o["audioStart"]) is float and abs(o["audioStart"] - start) < 1e-12, (i, o["audioStart"], start)
files = {i: o["audioFile"] for i, (o, _) in objects.items() if "audioFile" in o}
want = {"SEQ": "take.wav"} if stage == "linked" else {"SEQ": "take.wav", "E3": ""}
assert files == want and all(type(v) is str for v in files.values()), files
print("ok")
)PY";

// The script adds up starts while walking the tree and expects a self link and a matching real
// start on each object but E2. It also checks which objects carry a file name: SEQ after linking,
// and E3 with an empty text as well after stopping. E3 keeps its link and start in the second
// stage.
TEST_F(MediaLinkTest, PlistlibReadsTheStartLinksOfALinkedSequence)
{
    LinkScene scene;
    scene.doc.settings().autoLinkAudioFileStartToPosition = true;
    // The script expects neither a start nor a link on E2, because a locked event is left out of
    // the stamping.
    scene.object("E2")->setValueForKey(TCValue(true), TCKey("locked"));
    scene.run(Media::audio, Command::link, QStringLiteral("SEQ"));

    // The stage names the saved file and tells the script which file names to expect. The ASSERT
    // macros in here leave the lambda, not the test, so the second stage runs even if the first
    // one fails.
    const auto check = [&](const char *stage) {
        const QString path = m_folder.filePath(QString::fromLatin1(stage) + QStringLiteral(".tessel"));
        const std::optional<QByteArray> bytes = scene.doc.snapshot(path);
        ASSERT_TRUE(bytes);
        m_folder.write(QString::fromLatin1(stage) + QStringLiteral(".tessel"), *bytes);
        const TesselTest::ProgramResult checked
            = TesselTest::runPython(QString::fromUtf8(peerScript), {QString::fromLatin1(stage), path});
        ASSERT_TRUE(checked.succeeded()) << checked.describe();
        EXPECT_EQ(checked.standardOutput.trimmed(), QByteArray("ok"));
    };
    check("linked");
    scene.run(Media::audio, Command::stopInheriting, QStringLiteral("E3"));
    check("stopped");
}

} // namespace
