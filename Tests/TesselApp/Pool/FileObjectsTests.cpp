/*
 * Checks how the document pool recognises file objects and finds them by name, and which objects
 * are offered as function candidates. The kind tests call static DocumentPool functions on loose
 * objects, with no document behind them. The fixture tests build a small tree through addFile and
 * then query pool(), so the order in which objects are added is the search order the expectations
 * rest on. One test sets a preparation on doc.playback() for a while, and media lookups then
 * answer from its table instead of from the tree.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Functions/FunctionRuns.h"
#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselCore/ObjectModel/TesselObjectKinds.h>

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

using Kind = PoolGraphNode::Kind;

// The name is a TCValue, not a string, so that callers can pass a number or an empty text. A null
// value leaves the name key unset, which is not the same as an empty name.
TesselObjectPtr fileObject(const QString &kind, const TCValue &name = {})
{
    TesselObjectPtr object = TesselObjectKinds::make(kind);
    if (!name.isNull())
        object->setValueForKey(name, TCKey("name"));
    return object;
}

// The test fills the table directly, and media reported through noteMedia is kept in order, so
// that a lookup's side effect can be compared afterwards.
class FakePreparation : public PlaybackPreparation
{
public:
    const MediaTable &mediaTable() const override { return table; }
    void noteMedia(const TesselObjectPtr &media) override { noted.push_back(media); }

    MediaTable table;
    TesselObjectList noted;
};

class FileObjectsTest : public PoolTest
{
protected:
    // Without a parent the object becomes a root; with one it goes below that parent only. Call
    // order decides which of two equal names comes earlier in the tree.
    TesselObjectPtr addFile(const QString &kind, const QString &name, const TesselObjectPtr &parent = nullptr)
    {
        TesselObjectPtr object = fileObject(kind, TCValue(name));
        if (parent)
            parent->addSubObject(object, false);
        else
            addRoot(object);
        return object;
    }
};

TEST(FileObjectKindTest, SourceFileKinds)
{
    struct Row
    {
        const char *kind;
        // No value means that the kind is not a source file at all.
        std::optional<Kind> expected;
    };
    // DataFile shares the textFile kind with TextFile. Audio and video files are files too, yet
    // they get no source file kind, just like objects that are no files.
    const Row rows[] = {
        {"MIDIFile", Kind::midiFile},
        {"TextFile", Kind::textFile},
        {"MusicXMLFile", Kind::musicXMLFile},
        {"FFTFile", Kind::fftFile},
        {"DataFile", Kind::textFile},
        {"AudioFile", std::nullopt},
        {"VideoFile", std::nullopt},
        {"TesselObject", std::nullopt},
        {"Envelope", std::nullopt},
    };
    for (const Row &row : rows) {
        const TesselObjectPtr object = fileObject(QString::fromLatin1(row.kind));
        // The object is dereferenced next, so a kind that make() cannot build has to end the test
        // here.
        ASSERT_TRUE(object) << row.kind;
        EXPECT_EQ(DocumentPool::sourceFileKind(*object), row.expected) << row.kind;
    }
}

TEST(FileObjectKindTest, SourceFileAmongInputs)
{
    const TesselObjectPtr plain = fileObject(QStringLiteral("TesselObject"));
    const TesselObjectPtr audio = fileObject(QStringLiteral("AudioFile"));
    const TesselObjectPtr video = fileObject(QStringLiteral("VideoFile"));
    const TesselObjectPtr midi = fileObject(QStringLiteral("MIDIFile"));
    const TesselObjectPtr data = fileObject(QStringLiteral("DataFile"));
    // The first input with a source file kind wins: plain and audio are passed over, and data,
    // which would also qualify, comes after midi.
    EXPECT_EQ(DocumentPool::sourceFile(TesselObjectList{plain, audio, midi, data}), midi);
    EXPECT_EQ(DocumentPool::sourceFile(TesselObjectList{video, data}), data);
    // Inputs without a source file and an empty list both give null, so callers need only one
    // check.
    EXPECT_EQ(DocumentPool::sourceFile(TesselObjectList{plain, audio, video}), nullptr);
    EXPECT_EQ(DocumentPool::sourceFile(TesselObjectList{}), nullptr);
}

// The source's name is stored only if it is non-empty text and the result has no non-empty record
// yet. With "taken.mid" already recorded, a source named "score.mid" changes nothing.
TEST(FileObjectKindTest, RecordSourceFile)
{
    struct Row
    {
        const char *what;
        TCValue sourceName;
        // A null value here means that the key is not set before the call, as opposed to set to an
        // empty text.
        TCValue recorded;
        TCValue expected;
    };
    const Row rows[] = {
        {"first recording", TCValue("score.mid"), TCValue(), TCValue("score.mid")},
        {"the first recording wins", TCValue("score.mid"), TCValue("taken.mid"), TCValue("taken.mid")},
        {"an empty record is overwritten", TCValue("score.mid"), TCValue(""), TCValue("score.mid")},
        {"empty source name", TCValue(""), TCValue(), TCValue()},
        {"source name not text", TCValue(3), TCValue(), TCValue()},
    };
    for (const Row &row : rows) {
        const TesselObjectPtr source = fileObject(QStringLiteral("MIDIFile"), row.sourceName);
        const TesselObjectPtr result = fileObject(QStringLiteral("TesselObject"));
        if (!row.recorded.isNull())
            result->setValueForKey(row.recorded, TCKey("sourceFile"));
        DocumentPool::recordSourceFile(source, *result);
        // An unset key reads as a null value, so the rows that expect TCValue() check that nothing
        // was written, not even an empty text.
        EXPECT_EQ(result->valueForKey(u"sourceFile"), row.expected) << row.what;
    }
    // A null source must be accepted and leave the key out altogether.
    const TesselObjectPtr result = fileObject(QStringLiteral("TesselObject"));
    DocumentPool::recordSourceFile(nullptr, *result);
    EXPECT_FALSE(result->hasValueForKey(u"sourceFile"));
}

TEST_F(FileObjectsTest, SourceFileNestedInASequenceIsFoundByName)
{
    // Same name on an audio file (no source file) and differing case on a text file, both earlier.
    addFile(QStringLiteral("AudioFile"), QStringLiteral("score.mid"));
    addFile(QStringLiteral("TextFile"), QStringLiteral("Score.mid"));
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq"), QStringLiteral("Voices")));
    // The search goes down into the sequence before it moves on to the next root, so this nested
    // file beats the root of the same name added after it.
    const TesselObjectPtr nested = addFile(QStringLiteral("MIDIFile"), QStringLiteral("score.mid"), sequence);
    addFile(QStringLiteral("MIDIFile"), QStringLiteral("score.mid"));
    const TesselObjectPtr data = addFile(QStringLiteral("DataFile"), QStringLiteral("table.csv"));

    EXPECT_EQ(pool().sourceFile(QStringLiteral("score.mid")), nested);
    EXPECT_EQ(pool().sourceFile(QStringLiteral("table.csv")), data);
    // The name matches an object that is no source file, so the match on name alone is not enough.
    EXPECT_EQ(pool().sourceFile(QStringLiteral("Voices")), nullptr);
    EXPECT_EQ(pool().sourceFile(QStringLiteral("SCORE.MID")), nullptr);
}

TEST_F(FileObjectsTest, MediaFilesByNameFromThePoolTheEarlierWins)
{
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq")));
    // Nested, but met before the root of the same name, so it is the one both lookups must return.
    const TesselObjectPtr earlier = addFile(QStringLiteral("AudioFile"), QStringLiteral("take.wav"), sequence);
    addFile(QStringLiteral("AudioFile"), QStringLiteral("take.wav"));
    const TesselObjectPtr video = addFile(QStringLiteral("VideoFile"), QStringLiteral("clip.mov"));
    // A data file of that name is no audio file.
    addFile(QStringLiteral("DataFile"), QStringLiteral("notes.wav"));

    EXPECT_EQ(pool().audioFile(QStringLiteral("take.wav")), earlier);
    // The lookup through the object data has to agree with the pool's own.
    EXPECT_EQ(doc.objectData().audioFileNamed(QStringLiteral("take.wav")), earlier);
    EXPECT_EQ(pool().audioFile(QStringLiteral("Take.wav")), nullptr);
    EXPECT_EQ(pool().audioFile(QStringLiteral("notes.wav")), nullptr);
    // Each lookup filters by type as well as by name: the video is invisible to audioFile, and the
    // audio files are invisible to videoFile.
    EXPECT_EQ(pool().audioFile(QStringLiteral("clip.mov")), nullptr);
    EXPECT_EQ(pool().videoFile(QStringLiteral("clip.mov")), video);
    EXPECT_EQ(pool().videoFile(QStringLiteral("take.wav")), nullptr);
}

TEST_F(FileObjectsTest, PreparationTableAnswersWhileBeingBuilt)
{
    const TesselObjectPtr pooled = addFile(QStringLiteral("AudioFile"), QStringLiteral("take.wav"));
    addFile(QStringLiteral("AudioFile"), QStringLiteral("room.wav"));
    const TesselObjectPtr pooledVideo = addFile(QStringLiteral("VideoFile"), QStringLiteral("clip.mov"));
    // Same name as the pooled file but another object, so the pointer returned tells whether the
    // table or the tree answered.
    const TesselObjectPtr prepared = fileObject(QStringLiteral("AudioFile"), TCValue("take.wav"));
    auto preparation = std::make_shared<FakePreparation>();
    // The table is keyed by type first and by name second. It holds no entry for VideoFile, which
    // the last row depends on.
    preparation->table.insert(QStringLiteral("AudioFile"), {{QStringLiteral("take.wav"), prepared}});
    doc.playback().preparation = preparation;

    struct Row
    {
        bool audio;
        const char *name;
        TesselObjectPtr expected;
    };
    // The table's answer is final, also when it has no such file or no table of that type.
    const Row rows[] = {
        {true, "take.wav", prepared},
        {true, "room.wav", nullptr},
        {false, "clip.mov", nullptr},
    };
    // room.wav and clip.mov both exist in the pool, so a null answer shows that the lookup did not
    // fall back to the tree.
    for (const Row &row : rows) {
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(row.audio ? pool().audioFile(name) : pool().videoFile(name), row.expected) << row.name;
    }
    // Only the hit is noted; the two lookups that found nothing add no entry.
    EXPECT_EQ(preparation->noted, TesselObjectList{prepared});

    // Without a preparation the tree answers again. The test's own shared pointer keeps the fake
    // alive for the last check.
    doc.playback().preparation.reset();
    EXPECT_EQ(pool().audioFile(QStringLiteral("take.wav")), pooled);
    EXPECT_EQ(pool().videoFile(QStringLiteral("clip.mov")), pooledVideo);
    // Lookups answered by the tree are not noted, so the count stays at the one hit from before.
    EXPECT_EQ(preparation->noted.size(), 1u);
}

TEST_F(FileObjectsTest, CandidateObjectsAreTopLevelObjectsOfExactlyThatType)
{
    const TesselObjectPtr take = addFile(QStringLiteral("AudioFile"), QStringLiteral("take.wav"));
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("seq")));
    // Has the right type but is not at top level, so it must not show up among the candidates.
    addFile(QStringLiteral("AudioFile"), QStringLiteral("nested.wav"), sequence);
    addFile(QStringLiteral("DataFile"), QStringLiteral("table.csv"));
    // The name is a number, not text, so the candidate is listed as "untitled" while its id stays
    // usable.
    const TesselObjectPtr numbered = addRoot(fileObject(QStringLiteral("AudioFile"), TCValue(12)));

    using Candidate = FunctionRuns::Candidate;
    // Candidates come in tree order, each as a pair of id and shown name.
    EXPECT_EQ(doc.functions().candidateObjects(QStringLiteral("AudioFile")),
        (QList<Candidate>{{take->uuid(), QStringLiteral("take.wav")}, {numbered->uuid(), QStringLiteral("untitled")}}));
    // The data file is found under its own type only, although it counts as a text file when
    // source files are looked up.
    EXPECT_EQ(doc.functions().candidateObjects(QStringLiteral("DataFile")).size(), 1);
    EXPECT_TRUE(doc.functions().candidateObjects(QStringLiteral("MIDIFile")).isEmpty());
}

} // namespace
