/*
 * Checks how a document turns an automation link into a list of timed values, and where it keeps
 * video previews. The stream tests build an automation "A" and an event whose "gain" links to it,
 * ask the document for the stream, and compare offsets and values with numbers worked out by hand.
 * Others query the link lookup and the curve keys directly. The preview tests use documents of
 * their own and compare paths, some with real files in the test folder. Because objects are put
 * straight into the model's list, the object index is reset after such edits.
 */
#include "DocumentTestSupport.h"

#include "TesselApp/Document/AutomationPointStream.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLink.h"
#include "TesselApp/Links/TransferFunctionCache.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace DocumentTesting;

namespace {

/// x + 1 for the expression "plusOne"; every other expression fails and leaves x.
class AddingTransfer : public TransferFunctionCache
{
public:
    double evaluate(const QString &expression, double x) override { return expression == u"plusOne" ? x + 1 : x; }
};

// One automation point; a missing level stands for a point that does not carry the curve's key,
// which differs from a level of 0.
struct Point
{
    double start;
    std::optional<double> level;
};

// Each test gets a new fixture and so a new document. The helpers add to that document, and tests
// which loop over cases remove their event again.
class AutomationPointStreamTest : public DocumentTest
{
protected:
    // The shared transfer cache outlives the test, so it is cleared here, where it also happens
    // after an ASSERT has ended a test early.
    void TearDown() override
    {
        TransferFunctionCache::setShared(nullptr);
        DocumentTest::TearDown();
    }

    /// An automation "A" whose points carry "level" (a point without a level lacks the key).
    std::shared_ptr<Automation> addAutomation(const QList<Point> &points)
    {
        auto automation = TesselObject::make<Automation>();
        // The fixed id is what the default source of addEvent() refers to.
        automation->adoptIdentity(QStringLiteral("A"));
        for (const Point &point : points) {
            TesselObjectPtr child = TesselObject::make<TesselObject>();
            child->setValueForKey(TCValue(point.start), TCKey("start"));
            // A point without a level gets an unrelated number instead, so it still has a numeric
            // key, just not the one the link reads.
            if (point.level)
                child->setValueForKey(TCValue(*point.level), TCKey("level"));
            else
                child->setValueForKey(TCValue(1.0), TCKey("other"));
            automation->addSubObject(child, false);
        }
        document.model().objects().push_back(automation);
        // The list was changed directly, so the index is reset before a link looks up its source
        // by id.
        document.resetObjectIndex();
        return automation;
    }

    /// An event at `start` whose "gain" follows `sourceKey` of `sourceID`.
    TesselObjectPtr addEvent(double start, const QString &sourceID = QStringLiteral("A"),
        const QString &sourceKey = QStringLiteral("level"), const QString &mode = QStringLiteral("additive"),
        const std::optional<QString> &transfer = std::nullopt)
    {
        TesselObjectPtr event = makeObject(QStringLiteral("E"));
        event->setValueForKey(TCValue(start), TCKey("start"));
        // The mode is always written, while the transfer key is left out when none is given, so
        // links without a transfer can be tested too.
        TCDictionary link = linkValue(sourceID, sourceKey);
        link.insert(TCKey("mode"), TCValue(mode));
        if (transfer)
            link.insert(TCKey("transfer"), TCValue(*transfer));
        // The link sits under the parameter's name followed by "AutomationLink"; this is the key
        // that a request for "gain" has to find.
        event->setValueForKey(TCValue(link), TCKey("gainAutomationLink"));
        document.model().objects().push_back(event);
        document.resetObjectIndex();
        return event;
    }

    // Fixes the parameter to "gain". Without a quantum each grid point is sent; without a base the
    // event's own value is used.
    std::optional<AutomationPointStream> stream(const TesselObject &event, double duration, double rate,
        std::optional<double> quantum = std::nullopt, std::optional<double> base = std::nullopt)
    {
        return document.automationPointStream(event, QStringLiteral("gain"), duration, rate, quantum, base);
    }

    // The size check comes first and leaves this helper on a mismatch, so the loop cannot index
    // past the shorter list. It ends only the helper, not the calling test.
    static void expectNear(const QList<double> &actual, const QList<double> &expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << "at " << i;
    }

    TesselDocument document;
};

TEST_F(AutomationPointStreamTest, NoStreamWithoutDurationOrReadableLink)
{
    // A readable curve is present in every case, so each missing stream is due to the one thing
    // the case changes.
    addAutomation({{0, 1.0}, {1, 2.0}});
    TesselObjectPtr plain = makeObject(QStringLiteral("P"));
    // The plain object also has a child with a "level", so only its kind, not a missing key, can
    // rule it out as a source.
    TesselObjectPtr plainPoint = makeObject(QStringLiteral("P1"));
    plainPoint->setValueForKey(TCValue(1.0), TCKey("level"));
    plain->addSubObject(plainPoint, false);
    document.model().objects().push_back(plain);

    // The first two cases have a good link and fail on duration alone; the other three have a good
    // duration and fail on the link.
    struct Case
    {
        const char *name;
        QString sourceID;
        QString sourceKey;
        double duration;
    } cases[] = {
        {"duration 0", QStringLiteral("A"), QStringLiteral("level"), 0},
        {"negative duration", QStringLiteral("A"), QStringLiteral("level"), -1},
        {"deleted source", QStringLiteral("gone"), QStringLiteral("level"), 1},
        {"source not an automation", QStringLiteral("P"), QStringLiteral("level"), 1},
        {"key no point carries", QStringLiteral("A"), QStringLiteral("missing"), 1},
    };
    for (const Case &c : cases) {
        TesselObjectPtr event = addEvent(0, c.sourceID, c.sourceKey);
        EXPECT_FALSE(stream(*event, c.duration, 10)) << c.name;
        // Takes off the event just added, which is the last object, so the next case starts with
        // only the automation and the plain object.
        document.model().objects().pop_back();
        document.resetObjectIndex();
    }
    TesselObjectPtr unlinked = makeObject(QStringLiteral("U"));
    document.model().objects().push_back(unlinked);
    document.resetObjectIndex();
    EXPECT_FALSE(stream(*unlinked, 1, 10)) << "no link";
}

// The question is whether a link points at a living source that lacks the curve. A deleted source
// answers false, although such a link gives no stream either.
TEST_F(AutomationPointStreamTest, ReadsNothingOnlyForAnExistingSourceWithoutThatCurve)
{
    addAutomation({{0, 1.0}});
    const struct
    {
        // Only the key without a prefix counts as reading nothing; with "absolute:" the same
        // missing name answers false, and the stream below shows why.
        QString sourceID;
        QString sourceKey;
        bool readsNothing;
    } cases[] = {
        {QStringLiteral("A"), QStringLiteral("level"), false},
        {QStringLiteral("A"), QStringLiteral("missing"), true},
        {QStringLiteral("A"), QStringLiteral("absolute:missing"), false},
        {QStringLiteral("A"), QStringLiteral("start"), true}, // never a curve key
        {QStringLiteral("gone"), QStringLiteral("missing"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(document.automationLinkReadsNothing(
                      ParameterLink{c.sourceID, c.sourceKey, std::nullopt, AutomationLinkMode::additive}),
            c.readsNothing)
            << qPrintable(c.sourceID + u':' + c.sourceKey);

    // The "absolute:" key is read, finds no curve and gives the base value.
    TesselObjectPtr event = addEvent(0, QStringLiteral("A"), QStringLiteral("absolute:missing"));
    // One second at 1 Hz gives points at 0 and 1 s; with no curve value to add, both hold the base
    // of 3.
    const std::optional<AutomationPointStream> s = stream(*event, 1, 1, std::nullopt, 3.0);
    ASSERT_TRUE(s);
    expectNear(s->values, {3.0, 3.0});
}

// The grid is counted from time 0 of the document, not from the event. The first point is at
// offset 0 even when the event starts off the grid, and the following ones fall on multiples of 1
// / rate.
TEST_F(AutomationPointStreamTest, TimesLieOnTheAbsoluteGrid)
{
    // The curve rises from 0 to 100 over 100 s, so its value at any time in that span is the time
    // itself. Checking values therefore also checks that the curve is read at start plus offset.
    addAutomation({{0, 0.0}, {100, 100.0}});
    const struct
    {
        double start;
        double duration;
        double rate;
        // Worked for the first case: start 0.25 s at 2 Hz has grid times 0.5 and 1.0 s, which are
        // offsets 0.25 and 0.75. In the last case the next grid time, 2 s, lies after the end at
        // 1.9 s, so only the start remains.
        QList<double> offsets;
    } cases[] = {
        {0.25, 1, 2, {0, 0.25, 0.75}}, // the end at 1.25 s is off the grid
        {0, 2, 0.3, {0, 1, 2}}, // below 1 Hz counts as 1 Hz
        {0, 0.01, 1000, {0, 0.002, 0.004, 0.006, 0.008, 0.01}}, // above 500 Hz counts as 500 Hz
        {1.5, 0.4, std::nan(""), {0}}, // no rate counts as 1 Hz
    };
    for (const auto &c : cases) {
        TesselObjectPtr event = addEvent(c.start);
        const std::optional<AutomationPointStream> s = stream(*event, c.duration, c.rate);
        ASSERT_TRUE(s) << c.start << " " << c.rate;
        expectNear(s->offsets, c.offsets);
        // Offsets and values are parallel lists; the loop below indexes both with one counter.
        ASSERT_EQ(s->values.size(), s->offsets.size());
        for (qsizetype i = 0; i < s->values.size(); ++i)
            EXPECT_NEAR(s->values[i], c.start + s->offsets[i], 1e-9) << "the curve is the time itself";
        document.model().objects().pop_back();
        document.resetObjectIndex();
    }
}

TEST_F(AutomationPointStreamTest, LongEventsAreCutAtTwentyThousandPoints)
{
    addAutomation({{0, 0.0}, {1, 1.0}});
    TesselObjectPtr event = addEvent(0);
    // 100 s at 500 Hz would need 50001 points.
    const std::optional<AutomationPointStream> s = stream(*event, 100, 500);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->offsets.size(), 20000);
    // Point 19999 is the last one kept: 19999 × 0.002 s = 39.998 s. The cut drops the tail and
    // does not widen the spacing.
    EXPECT_NEAR(s->offsets.last(), 39.998, 1e-9);
    // A start so far out that the grid counter cannot move still ends.
    event->setValueForKey(TCValue(1e300), TCKey("start"));
    // Near 1e300 neighbouring doubles lie more than 1e283 apart, so adding one grid step changes
    // nothing. The check is that the call returns with a stream at all.
    EXPECT_TRUE(stream(*event, 1e300, 500));
}

TEST_F(AutomationPointStreamTest, QuantumSendsOnlyChangesOfTheRoundedValue)
{
    // With a quantum of 1, the values 0.2 and 0.4 round to 0, and 0.6 and 0.8 round to 1. Only the
    // first point of each step is sent.
    addAutomation({{0, 0.2}, {1, 0.4}, {2, 0.6}, {3, 0.8}});
    TesselObjectPtr event = addEvent(0);
    const std::optional<AutomationPointStream> s = stream(*event, 3, 1, 1.0, 0.0);
    ASSERT_TRUE(s);
    expectNear(s->offsets, {0, 2});
    // The values sent are the exact ones, not the rounded steps; rounding only decides whether a
    // point is sent.
    expectNear(s->values, {0.2, 0.6});

    // Halves round away from zero: -0.5 and 0.5 fall into different steps than -0.4 and 0.4.
    document.model().objects().clear();
    // The old automation was cleared first, as this one has the same id. The rounded steps are 0,
    // -1, 0 and 1, so each point differs from the one before and all four are sent. If -0.5
    // rounded to 0, the second would be missing.
    addAutomation({{0, -0.4}, {1, -0.5}, {2, 0.4}, {3, 0.5}});
    event = addEvent(0);
    const std::optional<AutomationPointStream> halves = stream(*event, 3, 1, 1.0, 0.0);
    ASSERT_TRUE(halves);
    expectNear(halves->values, {-0.4, -0.5, 0.4, 0.5});
}

TEST_F(AutomationPointStreamTest, BaseValueAndModes)
{
    // The first point lacks the key: before it the curve has no value.
    addAutomation({{1, std::nullopt}, {2, 5.0}});
    TesselObjectPtr replacing = addEvent(0, QStringLiteral("A"), QStringLiteral("level"), QStringLiteral("replacing"));
    // Both points, at 0 and 0.5 s, lie before the curve has a value, so even a replacing link
    // gives the base.
    std::optional<AutomationPointStream> s = stream(*replacing, 0.5, 2, std::nullopt, 7.0);
    ASSERT_TRUE(s);
    expectNear(s->values, {7.0, 7.0});

    // The own numeric value is the base when none is given; after the last point the curve holds 5.
    replacing->setValueForKey(TCValue(4), TCKey("gain"));
    // The times are 0 and 1 s. The point at 1 s is the one without the key, so the curve still has
    // no value there and the event's own 4 shows through.
    s = stream(*replacing, 1, 1);
    ASSERT_TRUE(s);
    expectNear(s->values, {4.0, 4.0});

    // Starts after the last point, at 2 s, where the curve stays at 5. Additive means base plus
    // curve: 0 + 5 here, and 10 + 5 once a base is passed.
    TesselObjectPtr additive = addEvent(3);
    additive->setValueForKey(TCValue(QStringLiteral("loud")), TCKey("gain")); // not a number: base 0
    s = stream(*additive, 1, 1);
    ASSERT_TRUE(s);
    expectNear(s->values, {5.0, 5.0});
    // A base that is passed in is used even though the event has a "gain" of its own.
    s = stream(*additive, 1, 1, std::nullopt, 10.0);
    ASSERT_TRUE(s);
    expectNear(s->values, {15.0, 15.0});
}

TEST_F(AutomationPointStreamTest, TransferAppliesToCurveValuesOnly)
{
    // Up to the first point, which lacks the key, the curve has no value; halfway to the second
    // point it reads 0.25.
    addAutomation({{1, std::nullopt}, {2, 0.5}});
    // The event starts at 0.5 s and is read at 2 Hz, so the three points lie at 0.5, 1.0 and 1.5
    // s; only the last has a curve value.
    TesselObjectPtr event = addEvent(
        0.5, QStringLiteral("A"), QStringLiteral("level"), QStringLiteral("additive"), QStringLiteral("plusOne"));
    // The stand-in answers x, as a failing expression does.
    std::optional<AutomationPointStream> s = stream(*event, 1, 2, std::nullopt, 10.0);
    ASSERT_TRUE(s);
    // The third value is the base of 10 plus the curve's 0.25.
    expectNear(s->values, {10.0, 10.0, 10.25});

    // From here on the transfer is really computed; TearDown() takes the cache out again.
    TransferFunctionCache::setShared(std::make_shared<AddingTransfer>());
    s = stream(*event, 1, 2, std::nullopt, 10.0);
    ASSERT_TRUE(s);
    // The curve's 0.25 becomes 1.25, so the third value is 11.25. The first two stay at 10, not
    // 11, because a bare base is not passed through the transfer.
    expectNear(s->values, {10.0, 10.0, 11.25});

    TCDictionary failing = linkValue(QStringLiteral("A"), QStringLiteral("level"));
    failing.insert(TCKey("transfer"), TCValue(QStringLiteral("syntax error(")));
    // Replaces the whole link. No mode is inserted here, and the expected 10.25 is still base plus
    // curve. The failing expression leaves the curve value unchanged instead of dropping the
    // point.
    event->setValueForKey(TCValue(failing), TCKey("gainAutomationLink"));
    s = stream(*event, 1, 2, std::nullopt, 10.0);
    ASSERT_TRUE(s);
    expectNear(s->values, {10.0, 10.0, 10.25});
}

// The lookup climbs from the object to its ancestors and stops at the first link value it meets,
// even one that turns out to be unusable.
TEST_F(AutomationPointStreamTest, NearestLinkIsTheObjectsOwnElseAnAncestors)
{
    addAutomation({{0, 1.0}});
    TesselObjectPtr parent = makeObject(QStringLiteral("S"));
    TCDictionary link = linkValue(QStringLiteral("A"), QStringLiteral("level"));
    link.insert(TCKey("mode"), TCValue(QStringLiteral("replacing")));
    link.insert(TCKey("transfer"), TCValue(QStringLiteral("x*2")));
    parent->setValueForKey(TCValue(link), TCKey("gainAutomationLink"));
    TesselObjectPtr child = makeObject(QStringLiteral("C"));
    parent->addSubObject(child, false);
    document.model().objects().push_back(parent);
    document.resetObjectIndex();

    // The child has no link of its own yet, so this finds the parent's, with mode and transfer
    // read from it.
    std::optional<ParameterLink> found = document.links().nearestAutomationLink(*child, QStringLiteral("gain"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->sourceID, u"A");
    EXPECT_EQ(found->mode, AutomationLinkMode::replacing);
    EXPECT_EQ(found->transfer, QStringLiteral("x*2"));

    // The parent's good link is still there, but the lookup must not fall through to it.
    child->setValueForKey(TCValue(linkValue(QString(), QStringLiteral("level"))), TCKey("gainAutomationLink"));
    EXPECT_FALSE(document.links().nearestAutomationLink(*child, QStringLiteral("gain")))
        << "the child's own link is nearest, and an empty source id is no link";
    // With the child's own link gone, the parent's is in reach again for the next check.
    child->removeObjectForKey(TCKey("gainAutomationLink"));
    // A mode that is not a text is read as additive and does not make the link invalid.
    link.insert(TCKey("mode"), TCValue(7));
    parent->setValueForKey(TCValue(link), TCKey("gainAutomationLink"));
    found = document.links().nearestAutomationLink(*child, QStringLiteral("gain"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mode, AutomationLinkMode::additive);
}

// A key counts as a curve when a point holds a number under it. Times, "autoExp", link values and
// texts are left out.
TEST_F(AutomationPointStreamTest, CurveKeysFollowThePoints)
{
    std::shared_ptr<Automation> automation = addAutomation({{0, 1.0}});
    TesselObjectPtr point = automation->subObjects().front();
    point->setValueForKey(TCValue(0.5), TCKey("autoExp"));
    point->setValueForKey(TCValue(linkValue(QStringLiteral("A"), QStringLiteral("x"))), TCKey("levelLink"));
    point->setValueForKey(TCValue(QStringLiteral("text")), TCKey("label"));
    // This first request also gives the cache something to hold, which the second request below
    // depends on.
    QSet<QString> keys = document.links().automationCurveKeys(*automation);
    EXPECT_TRUE(keys.contains(QStringLiteral("level")));
    for (const char *excluded : {"start", "duration", "compatible", "autoExp", "levelLink", "label"})
        EXPECT_FALSE(keys.contains(QString::fromLatin1(excluded))) << excluded;

    // A change below the automation is seen at once, not hidden by the cache.
    point->setValueForKey(TCValue(3), TCKey("pan"));
    keys = document.links().automationCurveKeys(*automation);
    EXPECT_TRUE(keys.contains(QStringLiteral("pan")));
}

// The id becomes a file name in the cache folder, so it is used only when it is a plain name. An
// id that is empty, is "." or "..", or holds a slash or NUL gives the path beside the video
// instead.
TEST_F(AutomationPointStreamTest, VideoPreviewCacheGoesBesideTheVideoUnlessTheCacheFolderIsSafe)
{
    // This test only compares paths, and the video does not need to exist.
    const QString video = QStringLiteral("/media/films/clip.mov");
    const QString beside = QStringLiteral("/media/films/clip.tesselpreview");
    const QString documentPath = m_folder.filePath(QStringLiteral("Piece.tessel"));
    // The folder's name comes from the document's: "Piece.tessel" keeps its previews in
    // "Piece.tesselcache" next to it.
    const QString inFolder = m_folder.filePath(QStringLiteral("Piece.tesselcache/V1.tesselpreview"));
    const struct
    {
        const char *name;
        // Without a document path there is no name or place to derive a cache folder from, so the
        // setting alone has no effect.
        bool saved;
        QString location;
        QString id;
        QString expected;
    } cases[] = {
        {"cache folder", true, QStringLiteral("localCacheDirectory"), QStringLiteral("V1"), inFolder},
        {"never saved", false, QStringLiteral("localCacheDirectory"), QStringLiteral("V1"), beside},
        {"beside the video", true, QStringLiteral("besideVideo"), QStringLiteral("V1"), beside},
        {"compared exactly", true, QStringLiteral("LocalCacheDirectory"), QStringLiteral("V1"), beside},
        {"empty id", true, QStringLiteral("localCacheDirectory"), QString(), beside},
        {"dot", true, QStringLiteral("localCacheDirectory"), QStringLiteral("."), beside},
        {"dot dot", true, QStringLiteral("localCacheDirectory"), QStringLiteral(".."), beside},
        {"slash", true, QStringLiteral("localCacheDirectory"), QStringLiteral("../../etc/passwd"), beside},
        {"NUL", true, QStringLiteral("localCacheDirectory"), QStringLiteral("V") + QChar(0) + u'1', beside},
    };
    for (const auto &c : cases) {
        // A new document per case, hiding the fixture's, so that no path or setting carries over
        // to the next one.
        TesselDocument document;
        if (c.saved)
            document.setCurrentDocumentURL(documentPath);
        document.settings().videoPreviewCacheLocation = c.location;
        TesselObjectPtr file = TesselObject::make<TesselObject>();
        // The id is written straight into the dictionary because the cases need values that are no
        // normal identity.
        file->dictionary().insert(TCKey("id"), TCValue(c.id));
        EXPECT_EQ(document.videoPreviewCacheURL(*file, video), c.expected) << c.name;
    }
}

// The answer depends on what is on disk as well as on the settings: an existing preview beside the
// video is used when the cache folder has none. The location setting stays at its default here.
TEST_F(AutomationPointStreamTest, APreviewMadeBeforeTheFirstSaveIsFoundAfterTheDocumentIsOpenedAgain)
{
    const QString video = m_folder.write(QStringLiteral("clip.mov"), QByteArray("movie"));
    const QString documentPath = m_folder.filePath(QStringLiteral("Piece.tessel"));
    TesselObjectPtr file = TesselObject::make<TesselObject>();
    file->dictionary().insert(TCKey("id"), TCValue(QStringLiteral("V1")));

    // Unsaved, the preview goes beside the video.
    TesselDocument unsaved;
    const QString made = unsaved.videoPreviewCacheURL(*file, video);
    ASSERT_EQ(QFileInfo(made).absolutePath(), QFileInfo(video).absolutePath());
    // Opening for writing creates an empty file, and the temporary closes it at once; that the
    // file exists is all this test needs.
    ASSERT_TRUE(QFile(made).open(QIODevice::WriteOnly));

    // Saved and opened again, the document looks for it where it is.
    TesselDocument reopened;
    reopened.setCurrentDocumentURL(documentPath);
    // The document now has a path, but nothing has been made in its cache folder yet.
    EXPECT_EQ(reopened.videoPreviewCacheURL(*file, video), made);
    // One made in the cache folder since is the one it reads.
    const QString inFolder = m_folder.filePath(QStringLiteral("Piece.tesselcache/V1.tesselpreview"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(inFolder).absolutePath()));
    ASSERT_TRUE(QFile(inFolder).open(QIODevice::WriteOnly));
    // Both files exist now, and the one in the cache folder wins.
    EXPECT_EQ(reopened.videoPreviewCacheURL(*file, video), inFolder);
}

// Saving under another name must take the previews along, because the cache folder's name and
// place follow the document's path.
TEST_F(AutomationPointStreamTest, APreviewInTheCacheFolderIsFoundAfterASaveAsIntoAnotherFolder)
{
    const QString video = m_folder.write(QStringLiteral("clip.mov"), QByteArray("movie"));
    const QString first = m_folder.filePath(QStringLiteral("Piece.tessel"));
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath(QStringLiteral("elsewhere"))));
    const QString second = m_folder.filePath(QStringLiteral("elsewhere/Copy.tessel"));
    const auto file = TesselObject::make<VideoFile>();
    file->adoptIdentity(QStringLiteral("V1"));
    file->setFilePath(video);

    TesselDocument saved;
    saved.settings().videoPreviewCacheLocation = QStringLiteral("localCacheDirectory");
    saved.setCurrentDocumentURL(first);
    // The file object is in the model, unlike in the two tests above, so the snapshot can reach it
    // as part of the document.
    saved.model().objects().push_back(file);
    saved.resetObjectIndex();
    const QString made = saved.videoPreviewCacheURL(*file, video);
    // No preview exists at either place yet, so this is the path where one is to be made.
    ASSERT_TRUE(made.startsWith(m_folder.filePath(QStringLiteral("Piece.tesselcache/"))));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(made).absolutePath()));
    {
        // The scope closes the file, so its bytes are written out before the snapshot runs.
        QFile preview(made);
        ASSERT_TRUE(preview.open(QIODevice::WriteOnly));
        preview.write("frames");
    }
    ASSERT_TRUE(saved.snapshot(second).has_value());

    // Opened from where it went, the document finds the preview in its own cache folder.
    TesselDocument reopened;
    // This document is not loaded from the saved file; it gets only the setting and the new path,
    // which is all the lookup of a preview takes from it.
    reopened.settings().videoPreviewCacheLocation = QStringLiteral("localCacheDirectory");
    reopened.setCurrentDocumentURL(second);
    const QString found = reopened.videoPreviewCacheURL(*file, video);
    EXPECT_TRUE(found.startsWith(m_folder.filePath(QStringLiteral("elsewhere/Copy.tesselcache/")))) << found.toStdString();
    QFile carried(found);
    // The path alone could be right with no file there, so the preview is opened and its bytes
    // compared.
    ASSERT_TRUE(carried.open(QIODevice::ReadOnly)) << found.toStdString();
    EXPECT_EQ(carried.readAll(), QByteArray("frames"));
    // The preview has been copied, not moved, so the first document can still use it.
    EXPECT_TRUE(QFileInfo::exists(made)) << "the first document keeps its own";
}

} // namespace
