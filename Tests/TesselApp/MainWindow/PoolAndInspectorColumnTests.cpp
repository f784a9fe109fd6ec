// The headless rules of the pool and inspector columns: the three pool questions and the delete
// they lead to, the panel bounds, the meter count, the editable rule and file candidates, and the
// Csound class picker's reading and writing.
#include "../Canvas/EventCreationTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/MainWindow/AuxiliaryPanelBounds.h"
#include "TesselApp/MainWindow/CsoundClassPicker.h"
#include "TesselApp/MainWindow/InspectorColumnRules.h"
#include "TesselApp/MainWindow/PoolPaneDialogs.h"

#include <ScopedTrashHome.h>
#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using namespace EventCardsTesting;
using namespace PoolPaneDialogs;

namespace {

// Checks the pool and inspector columns' rules in two ways: pure functions against tables of
// inputs and results, and document rules against a small document built by the fixtures. The
// delete test writes cache files beside the document's path and redirects the Trash into the test
// folder, so it can look at what moved. The inspector tests select events on the strips or nodes
// in the pool, then ask the rules what they read from the document. Selection, strip group and
// stored values carry over from step to step, so the steps cannot be reordered freely.
struct TextCase
{
    const char *what;
    QString actual;
    const char *expected;
};

// Decodes the expected text as UTF-8, which the dashes in the longer messages need. A row that
// fails is reported by its label and the remaining rows still run.
void expectTexts(std::initializer_list<TextCase> cases)
{
    for (const TextCase &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected)) << c.what;
}

} // namespace

// Whole strings are compared, so a changed word, plural or line break shows up here. The choice
// between singular and plural hangs on counts that differ from part to part: objects in the title,
// files in the cache part, links in the link part.
TEST(PoolPaneDialogs, EveryTextVariant)
{
    // deleteMessage takes the object count, whether there are children, the size of each cached
    // file, and the number of links. Sizes are added and shown in steps of 1000: 1500 + 500 gives
    // 2.0 kB, 2'000'000 + 500'000 gives 2.5 MB, and 999 stays in bytes. A single unknown size
    // makes the whole total unknown, and the width in pixels then drops out of the text. Two equal
    // locations are named once, two different ones get the general wording.
    expectTexts({
        {"one found", deleteTitle(1, QStringLiteral("Seq")), "Delete \"Seq\"?"},
        {"one not found", deleteTitle(1, std::nullopt), "Delete 1 objects?"},
        {"three", deleteTitle(3, QStringLiteral("Seq")), "Delete 3 objects?"},
        {"plain", deleteMessage(1, false, {}, 0), "This can be undone (Ctrl+Z)."},
        {"children, two files", deleteMessage(1, true, {1500, 500}, 0),
            "This deletes it and everything inside. This can be undone (Ctrl+Z).\n\n2.0 kB of cached analysis data on "
            "disk belongs to it, in 2 files. Those files go to the Trash too, unless you choose to keep them; undo "
            "brings the objects back but not the files."},
        {"them, one file", deleteMessage(2, true, {1200}, 0),
            "This deletes them and everything inside. This can be undone (Ctrl+Z).\n\n1.2 kB of cached analysis data "
            "on disk belongs to it. That file goes to the Trash too, unless you choose to keep it; undo brings the "
            "object back but not the file."},
        {"one link", deleteMessage(2, false, {}, 1),
            "This can be undone (Ctrl+Z).\n\nOne parameter elsewhere is linked to this automation. The link is removed "
            "with it; undo restores both."},
        {"three links into one automation", deleteMessage(1, false, {}, 3),
            "This can be undone (Ctrl+Z).\n\n3 parameters elsewhere are linked to this automation. The links are "
            "removed with it; undo restores both."},
        {"links into several", deleteMessage(2, false, {}, 4),
            "This can be undone (Ctrl+Z).\n\n4 parameters elsewhere are linked to these objects. The links are removed "
            "with them; undo restores both."},
        {"cache, one", previewCacheTitle({QStringLiteral("v")}, QStringLiteral("Take")),
            "Generate a preview cache for \"Take\"?"},
        {"cache, two", previewCacheTitle({QStringLiteral("v"), QStringLiteral("w")}, {}),
            "Generate preview caches for 2 videos?"},
        {"cache, none pending", previewCacheMessage({}, {}, 320), "This will generate a preview cache for this video."},
        {"cache, unknown size", previewCacheMessage({QStringLiteral("next to the source file")}, {std::nullopt}, 320),
            "This will generate a preview cache next to the source file. Its size can't be estimated yet — the "
            "source's own header (duration/frame rate/dimensions) wasn't read successfully on import."},
        {"caches, one unknown",
            previewCacheMessage({QStringLiteral("a"), QStringLiteral("b")}, {qint64(10), std::nullopt}, 320),
            "This will generate 2 preview caches next to each source file or in the cache folder. Their size can't be "
            "estimated yet — the header (duration/frame rate/dimensions) of at least one of the videos wasn't read "
            "successfully on import."},
        {"caches, known",
            previewCacheMessage({QStringLiteral("in \"Song.tesselcache\""), QStringLiteral("in \"Song.tesselcache\"")},
                {qint64(2'000'000), qint64(500'000)}, 480),
            "This will generate approximately 2.5 MB in all in \"Song.tesselcache\", at 480px wide."},
        {"cache, known", previewCacheMessage({QStringLiteral("next to the source file")}, {qint64(999)}, 320),
            "This will generate approximately 999 bytes next to the source file, at 320px wide."},
        {"sound, one", audioExtractionTitle(1, QStringLiteral("Take")),
            "\"Take\" contains audio. Extract it to a separate Audio File?"},
        {"sound, three", audioExtractionTitle(3, {}),
            "3 videos contain audio. Extract it to a separate Audio File for each?"},
        {"sound message, one", audioExtractionMessage(1),
            "A VideoPlayer strip never produces sound on its own — extracting creates a separate Audio File next to "
            "the video, playable through the ordinary Audio File player. You can do this later too, from the video's "
            "own pool context menu."},
        {"sound message, two", audioExtractionMessage(2),
            "A VideoPlayer strip never produces sound on its own — extracting creates a separate Audio File next to "
            "each video, playable through the ordinary Audio File player. You can do this later too, from each "
            "video's own pool context menu."},
    });
    using Role = Button::Role;
    // Comparing the lists as a whole fixes the order of the buttons too. The choice to keep cached
    // data appears only when there is some.
    EXPECT_EQ(deleteButtons(true),
        (QList<Button>{{QStringLiteral("Delete, With Cached Data"), Role::destructive, true},
            {QStringLiteral("Delete, Keep Cached Data"), Role::destructive, false},
            {QStringLiteral("Cancel"), Role::cancel, false}}));
    EXPECT_EQ(deleteButtons(false),
        (QList<Button>{
            {QStringLiteral("Delete"), Role::destructive, true}, {QStringLiteral("Cancel"), Role::cancel, false}}));
    EXPECT_EQ(previewCacheButtons().first(), (Button{QStringLiteral("Generate"), Role::normal, true}));
    EXPECT_EQ(audioExtractionButtons().last(), (Button{QStringLiteral("Not Now"), Role::cancel, false}));
}

namespace {

// Gives each test a document folder with a cache folder in it and a home folder of its own, whose
// Trash can be listed.
class PoolDeleteQuestion : public PoolTesting::PoolTest
{
protected:
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }
    QString cacheFolder() const { return m_folder.filePath(QStringLiteral("Song.tesselcache")); }
    // Creates the cache folder on first use and fills the file with exactly size bytes, which is
    // what the size text adds up. A failed ASSERT leaves this helper only; the calling test goes
    // on.
    void cacheFile(const QString &name, qsizetype size)
    {
        QDir().mkpath(cacheFolder());
        QFile file(cacheFolder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }
    bool cached(const QString &name) const { return QFileInfo::exists(cacheFolder() + u'/' + name); }
    QStringList trashed() const
    {
        // The place where the freedesktop.org Trash layout keeps the trashed files themselves,
        // below the redirected home. The names come without their folder.
        return QDir(home() + QStringLiteral("/.local/share/Trash/files")).entryList(QDir::Files);
    }

    // home() reads m_folder, which belongs to the base class and is therefore built before this
    // member and destroyed after it.
    ScopedTrashHome m_trash{home()};
};

} // namespace

TEST_F(PoolDeleteQuestion, TheQuestionReadsTheDocumentAndALockedSurvivorKeepsItsCache)
{
    // The cache files below are named after these ids: "seq" with its child "env", and the locked
    // "kept" at the top level.
    TesselObjectPtr sequence = addRoot(DocumentTesting::makeObject(QStringLiteral("seq"), QStringLiteral("Verse")));
    child(sequence, QStringLiteral("env"));
    TesselObjectPtr locked = addRoot(DocumentTesting::makeObject(QStringLiteral("kept"), QStringLiteral("Kept")));
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    // The objects were put together by hand, so the index is rebuilt before anything looks them up
    // by id.
    doc.resetObjectIndex();
    // Puts the document right beside cacheFolder(), with the same base name "Song", so that the
    // files written next count as its cache.
    doc.setCurrentDocumentURL(m_folder.filePath(QStringLiteral("Song.tessel")));
    cacheFile(QStringLiteral("seq.tenv"), 1000);
    cacheFile(QStringLiteral("env.tenv"), 500);
    cacheFile(QStringLiteral("kept.tenv"), 700);

    // Asks about "seq" alone and still counts two files, because the child's env.tenv belongs to
    // what goes. Cached data is present, hence three buttons instead of two.
    const Question one = deleteQuestion(doc, {QStringLiteral("seq")});
    EXPECT_EQ(one.title, QStringLiteral("Delete \"Verse\"?"));
    EXPECT_TRUE(one.message.startsWith(QStringLiteral("This deletes it and everything inside.")));
    EXPECT_TRUE(one.message.contains(QStringLiteral("belongs to it, in 2 files.")));
    EXPECT_EQ(one.buttons.size(), 3);

    // Both pending; the locked one is refused and must keep its file.
    const QSet<QString> pending{QStringLiteral("seq"), QStringLiteral("kept")};
    EXPECT_TRUE(deleteQuestion(doc, pending).message.contains(QStringLiteral("in 3 files")))
        << "the size text may count the survivor's file";
    // The question changed nothing; the deletion happens here. Files may only follow objects that
    // are really gone, so the set of files has to be settled by the outcome and not by the pending
    // ids.
    answerDelete(doc, pending, DeleteChoice::withCachedData);
    EXPECT_FALSE(doc.objectIndex().contains(QStringLiteral("seq")));
    EXPECT_TRUE(doc.objectIndex().contains(QStringLiteral("kept")));
    EXPECT_FALSE(cached(QStringLiteral("seq.tenv")));
    EXPECT_FALSE(cached(QStringLiteral("env.tenv")));
    EXPECT_TRUE(cached(QStringLiteral("kept.tenv"))) << "a locked survivor keeps its cached analysis";
    QStringList files = trashed();
    // Sorted so that the comparison does not rest on the order in which the folder is listed.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("env.tenv"), QStringLiteral("seq.tenv")}));

    // Keeping the cached data deletes and moves nothing.
    TesselObjectPtr other = addRoot(DocumentTesting::makeObject(QStringLiteral("other"), QStringLiteral("Other")));
    doc.resetObjectIndex();
    cacheFile(QStringLiteral("other.tenv"), 10);
    answerDelete(doc, {QStringLiteral("other")}, DeleteChoice::keepCachedData);
    EXPECT_FALSE(doc.objectIndex().contains(QStringLiteral("other")));
    EXPECT_TRUE(cached(QStringLiteral("other.tenv")));
    answerDelete(doc, {QStringLiteral("kept")}, DeleteChoice::cancel);
    EXPECT_TRUE(doc.objectIndex().contains(QStringLiteral("kept")));
}

TEST(AuxiliaryPanelBounds, UpperBoundsShownHeightsAndDrags)
{
    namespace B = AuxiliaryPanelBounds;
    // A column of 0 means no known height, and the upper bound is then 520. Otherwise the bound is
    // the column less 72: 600 gives 528 and 300 gives 228. The lower bound of 120 wins over it: a
    // column of 150 leaves 78, and the panel still shows at 120.
    struct Case
    {
        double stored, column, shown;
    } cases[] = {
        {220, 0, 220},
        {600, 0, 520},
        {600, 600, 528},
        {300, 300, 228},
        {220, 150, 120},
        {50, 150, 120},
        {50, 0, 120},
    };
    for (const Case &c : cases)
        EXPECT_EQ(B::shown(c.stored, c.column), c.shown) << c.stored << " in " << c.column;
    // A negative column counts like 0, so the bound cannot turn negative.
    EXPECT_EQ(B::highest(-5), 520);
    // 200 up by 50, by 300, down by 150 within 120 to 400.
    EXPECT_EQ(B::dragged(200, -50, 120, 400), 250);
    // Upward movement is negative and gets subtracted: 200 + 300 = 500, cut to 400. The next line
    // goes the other way, 200 - 150 = 50, raised to 120.
    EXPECT_EQ(B::dragged(200, -300, 120, 400), 400);
    EXPECT_EQ(B::dragged(200, 150, 120, 400), 120);
    EXPECT_EQ(B::dragged(200, 0, 120, 400), 200);
}

TEST(InspectorColumnRules, MeterCount)
{
    // The result is the largest of the file's channels, the strip's channels and 1. So 6 and 2
    // give 6, 1 and 8 give 8, and with -1 and 0 one meter remains.
    struct Case
    {
        long long file, channels, meters;
    } cases[] = {{6, 2, 6}, {0, 2, 2}, {0, 0, 1}, {-1, 0, 1}, {1, 8, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(InspectorColumnRules::meterChannelCount(c.file, c.channels), c.meters) << c.file << "/" << c.channels;
}

namespace {

// Adds to the event fixture a sequence on an active strip, a selection by ids and a settable strip
// group. setGroup() needs threeEvents() to have run, since it writes to the first strip.
class InspectorColumnModel : public EventCreationTesting::EventEditTest
{
protected:
    /// "seq" (with events e1 to e3) shown on the active strip, plus the given files at the top.
    TesselObjectPtr threeEvents()
    {
        const TesselObjectPtr sequence = addRoot(make(QStringLiteral("seq")));
        for (int i = 1; i <= 3; ++i)
            adopt(sequence, make(QStringLiteral("e%1").arg(i), i - 1, 1));
        activate(addStrip(QStringLiteral("KLV"), sequence->uuid()));
        return sequence;
    }
    // Replaces the whole selection. An empty list clears it, and ids that the document does not
    // hold are passed on as they are.
    void select(std::initializer_list<const char *> ids)
    {
        QSet<QString> set;
        for (const char *id : ids)
            set.insert(QString::fromLatin1(id));
        doc.strips().setSelection(set);
    }
    void setGroup(qint64 group)
    {
        // A local list is edited and handed back whole; without setStrips() the document would not
        // see the new group.
        QList<Strip> strips = doc.strips().strips();
        strips.first().csoundInstrumentGroup = group;
        doc.strips().setStrips(strips);
    }
};

} // namespace

TEST_F(InspectorColumnModel, EditableRuleAndFileCandidates)
{
    const TesselObjectPtr sequence = threeEvents();
    auto audio = TesselObject::make<AudioFile>();
    // A fixed identity lets the rows below select the file by a known id.
    audio->adoptIdentity(QStringLiteral("wav"));
    audio->setValueForKey(TCValue(QStringLiteral("tone")), TCKey("name"));
    addRoot(audio);
    auto text = TesselObject::make<TextFile>();
    text->adoptIdentity(QStringLiteral("txt"));
    addRoot(text);
    const QStringList all = doc.pool().audioFileNames();
    // Stops here if the list is wrong. Were it empty, the rows that offer files and those that
    // offer none would expect the same thing.
    ASSERT_EQ(all, QStringList{QStringLiteral("tone")});

    // The rows run on one document and build on each other. The lock set in the second row still
    // holds in the third, where two selected events are editable all the same, and the fourth
    // takes it away. The layer object removed in the fourth stays removed for the rest.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        bool editable;
        bool offersFiles;
    } cases[] = {
        {"one event", [&] { select({"e1"}); }, true, true},
        {"one event of a locked sequence",
            [&] {
                sequence->setValueForKey(TCValue(true), TCKey("locked"));
                select({"e1"});
            },
            false, true},
        {"two events, locked",
            [&] {
                select({"e1", "e2"});
            },
            true, true},
        {"nothing, no layer object",
            [&] {
                // Unlocked first, so that the "not editable" of this row comes from having nothing
                // to inspect and not from the lock.
                sequence->removeObjectForKey(TCKey("locked"));
                select({});
                QList<Strip> strips = doc.strips().strips();
                // With the selection empty, the layer's object would be next in line to be
                // inspected; clearing its id removes that too.
                strips.first().layers.first().objectID.reset();
                doc.strips().setStrips(strips);
            },
            false, true},
        {"an audio file in the pool", [&] { doc.pool().setSelectedTreeNodeIDs({QStringLiteral("wav")}); }, true, false},
        {"a text file in the pool", [&] { doc.pool().setSelectedTreeNodeIDs({QStringLiteral("txt")}); }, true, false},
        {"an unknown id", [&] { select({"gone"}); }, false, true},
    };
    // The flag of fileCandidates picks audio (true) or video (false). The document holds no video,
    // so the second list has to stay empty in every row.
    for (const Case &c : cases) {
        c.arrange();
        EXPECT_EQ(InspectorColumnRules::isEditable(doc), c.editable) << c.what;
        EXPECT_EQ(InspectorColumnRules::fileCandidates(doc, true), c.offersFiles ? all : QStringList()) << c.what;
        EXPECT_EQ(InspectorColumnRules::fileCandidates(doc, false), QStringList()) << c.what << ": no videos";
    }
}

TEST_F(InspectorColumnModel, TheObjectTickerIsTheInspectedObjectsTopLevelOne)
{
    threeEvents();
    // The event lies inside "seq", and the id expected is that of the top-level object around it,
    // not "e2".
    select({"e2"});
    EXPECT_EQ(InspectorColumnRules::objectTickerID(doc), QStringLiteral("seq"));
    select({"e1", "e2"});
    EXPECT_EQ(InspectorColumnRules::objectTickerID(doc), std::nullopt) << "nothing inspected: the document's ticker";
}

TEST_F(InspectorColumnModel, ThePickerReadsAndWritesTheInstrumentNumber)
{
    using CsoundClassPicker::Current;
    const TesselObjectPtr sequence = threeEvents();
    setGroup(2);
    // Writes straight into the object, past the picker, so a test can start from numbers and texts
    // the picker itself would not produce.
    const auto set = [&](const char *id, const TCValue &value) {
        object(QString::fromLatin1(id))->setValueForKey(value, TCKey("csoundInstrument"));
    };
    // Numbers as their decimal text, texts as they are.
    const auto stored = [&](const char *id) {
        const TCValue value = object(QString::fromLatin1(id))->valueForKey(u"csoundInstrument");
        return value.isNumber() ? QString::number(value.realValue()) : value.text();
    };

    set("e1", TCValue(qint64(213)));
    select({"e1"});
    EXPECT_EQ(CsoundClassPicker::current(doc),
        (Current{CsoundInstrumentCategory::countFitted, CsoundInstrumentClass::decrescendo}));
    EXPECT_EQ(CsoundClassPicker::numberText(2, CsoundClassPicker::current(doc)), QStringLiteral("213"));
    EXPECT_EQ(doc.inspector().inspectedStripCsoundGroup(), 2);

    // "e2" has no number of its own, so the sequence's 104 shows through: category 0 and class 4.
    // The picker leaves the 1 in front aside.
    sequence->setValueForKey(TCValue(qint64(104)), TCKey("csoundInstrument"));
    select({"e2"});
    EXPECT_EQ(CsoundClassPicker::current(doc),
        (Current{CsoundInstrumentCategory::none, CsoundInstrumentClass::staticModulation}))
        << "inherited from the sequence";

    set("e3", TCValue(QStringLiteral("flute")));
    select({"e3"});
    EXPECT_EQ(CsoundClassPicker::current(doc), Current{}) << "a name reads as (none, rest)";
    setGroup(3);
    // The name "flute" gives category 0, and the group passed in is 3, so class 5 makes 3 * 100 +
    // 0 + 5 = 305. The name is overwritten, which is why the undo below matters.
    inEvent([&] { CsoundClassPicker::chooseClass(doc, 3, QStringLiteral("5")); });
    EXPECT_EQ(stored("e3"), QStringLiteral("305"));
    undo.undo();
    EXPECT_EQ(stored("e3"), QStringLiteral("flute")) << "undo brings the old value back";

    set("e1", TCValue(qint64(513)));
    select({"e1"});
    EXPECT_EQ(CsoundClassPicker::numberText(2, CsoundClassPicker::current(doc)), QStringLiteral("213"))
        << "the group comes from the strip";
    inEvent([&] { CsoundClassPicker::chooseCategory(doc, 2, QStringLiteral("+1")); });
    // Class after category: each choice keeps the other half as it is currently read, so the two
    // together arrive at 2 * 100 + 10 + 3.
    inEvent([&] { CsoundClassPicker::chooseClass(doc, 2, QStringLiteral("3")); });
    EXPECT_EQ(stored("e1"), QStringLiteral("213"));
    // The header shows the group as it is, -4, while the number composed below treats it as 0: 0 +
    // 10 + 2 = 12.
    EXPECT_EQ(CsoundClassPicker::headerText(-4), QStringLiteral("Csound Instrument (Group -4)"));
    EXPECT_EQ(
        CsoundClassPicker::numberText(-4, {CsoundInstrumentCategory::countFitted, CsoundInstrumentClass::crescendo}),
        QStringLiteral("12"))
        << "a negative group counts as 0";

    // Several selected: the smallest id's instrument shows, a choice goes to every one.
    select({"e3", "e1"});
    EXPECT_EQ(CsoundClassPicker::current(doc).shapeClass, CsoundInstrumentClass::decrescendo);
    // The category of "e1", which is 1, goes to both events. "e3" still holds a name and would
    // give 207 if it were read by itself.
    inEvent([&] { CsoundClassPicker::chooseClass(doc, 2, QStringLiteral("7")); });
    EXPECT_EQ(stored("e1"), QStringLiteral("217"));
    EXPECT_EQ(stored("e3"), QStringLiteral("217"));

    // A group read from a document can be any number: nothing is composed past 64 bits.
    const qint64 huge = std::numeric_limits<qint64>::max() / 10;
    EXPECT_EQ(CsoundClassPicker::numberText(huge, {}), std::nullopt);
    inEvent([&] { CsoundClassPicker::chooseClass(doc, huge, QStringLiteral("1")); });
    EXPECT_EQ(stored("e1"), QStringLiteral("217")) << "nothing written";

    // count is the number of valid values, so the range is 0 to count - 1: "9" passes for 10, and
    // "5" fails for 5. A sign is accepted as long as the value is in range, as in "+4" and "-0".
    // Spaces, decimals, an empty text and numbers beyond 64 bits give no value.
    struct IDCase
    {
        const char *id;
        int count;
        std::optional<qint64> raw;
    } ids[] = {{"0", 10, 0}, {"9", 10, 9}, {"+4", 5, 4}, {"-0", 5, 0}, {"5", 5, std::nullopt}, {"-1", 10, std::nullopt},
        {" 1", 10, std::nullopt}, {"1.0", 10, std::nullopt}, {"", 10, std::nullopt}, {"x", 10, std::nullopt},
        {"99999999999999999999", 10, std::nullopt}};
    for (const IDCase &c : ids)
        EXPECT_EQ(CsoundClassPicker::rawValueFromID(QString::fromLatin1(c.id), c.count), c.raw) << c.id;
}
