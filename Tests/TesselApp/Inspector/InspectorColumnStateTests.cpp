/*
 * Checks document state that the inspector column reads: edit tickers per object, the Csound group
 * that applies to the inspected objects, and the channel count for its meters. The group is found
 * by going from a selected object to its root and from there to a KLV strip showing that root. The
 * channel count joins the cached playable events with the pool's audio files by file path. The
 * cases add strips step by step and ask again after each change.
 */
#include "../Canvas/EventCardsTestSupport.h"

#include "TesselApp/Document/EditRevisionTicker.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/PrivateComponents.h"

#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselPluginAPI/Playback/TesselPlayer.h>

using namespace EventCardsTesting;

namespace {

class InspectorColumnStateTest : public CanvasTest
{
protected:
    /// A strip showing `objectID` in a layer of `containerType`, with a Csound group.
    void addGroupStrip(const QString &objectID, const QString &containerType, std::optional<qint64> group)
    {
        addStrip(containerType, objectID);
        // The strip is first added without a group, then the list is copied, its last entry
        // changed and the whole list put back.
        QList<Strip> strips = doc.strips().strips();
        strips.last().csoundInstrumentGroup = group;
        doc.strips().setStrips(strips);
    }
};

TEST_F(InspectorColumnStateTest, TickersAreMadeOnceAndKept)
{
    // The id belongs to no object, yet a ticker is made for it; asking again must return the same
    // one, not a fresh one.
    EditRevisionTicker &ticker = doc.editTicker(QStringLiteral("GONE"));
    EXPECT_EQ(&doc.editTicker(QStringLiteral("GONE")), &ticker);
    EXPECT_EQ(ticker.tick(), 0);
}

TEST_F(InspectorColumnStateTest, TheCsoundGroupComesFromKLVStripsOfTheRoot)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr a = addRoot(make(QStringLiteral("A"), 0, 1));
    const TesselObjectPtr b = addRoot(make(QStringLiteral("B"), 0, 1));
    adopt(a, make(QStringLiteral("A1"), 0, 1));
    adopt(b, make(QStringLiteral("B1"), 0, 1));
    // Reset once the tree is complete, so that A1 and B1 can be found with their roots.
    doc.resetObjectIndex();
    // The strips become S1 to S4 in this order. A1 leads to root A, whose Volume strip S1 is
    // passed over, so S2 with group 2 is the first match.
    addGroupStrip(QStringLiteral("A"), QStringLiteral("Volume"), 1);
    addGroupStrip(QStringLiteral("A"), QStringLiteral("KLV"), 2);
    addGroupStrip(QStringLiteral("B"), QStringLiteral("KLV"), 3);
    addGroupStrip(QStringLiteral("A"), QStringLiteral("KLV"), 4);
    EXPECT_FALSE(inspector.inspectedStripCsoundGroup()) << "nothing inspected, nothing selected";
    doc.strips().setSelection({QStringLiteral("B1"), QStringLiteral("A1")});
    EXPECT_EQ(inspector.inspectedStripCsoundGroup(), std::optional<qint64>(2)) << "A1 first; the Volume strip never";
    // S4 shows A and is a KLV strip as well, so being active is what puts its group 4 ahead of
    // group 2.
    doc.strips().setActiveStripID(QStringLiteral("S4"));
    EXPECT_EQ(inspector.inspectedStripCsoundGroup(), std::optional<qint64>(4)) << "the active strip wins";
    // S4 is still active but shows A, not the root of B1, so the answer comes from S3.
    doc.strips().setSelection({QStringLiteral("B1")});
    EXPECT_EQ(inspector.inspectedStripCsoundGroup(), std::optional<qint64>(3));

    EXPECT_TRUE(DocumentInspector::stripShowsKLV(doc.strips().strips()[1]));
    EXPECT_FALSE(DocumentInspector::stripShowsKLV(doc.strips().strips()[0]));

    ChildViewPluginLoader &loader = ChildViewPluginLoader::shared();
    // The loader and the component settings are shared by the whole process, so the test puts both
    // back at the end to keep later tests unaffected.
    const auto saved = loader.plugins;
    // A null entry is enough, since hasKLV reports true for it until private components are
    // hidden.
    loader.plugins.insert(QStringLiteral("KLV"), nullptr);
    EXPECT_TRUE(loader.hasKLV());
    PrivateComponents::shared().setHidden(true);
    EXPECT_FALSE(loader.hasKLV());
    PrivateComponents::shared().setHidden(false);
    loader.plugins = saved;
}

TEST_F(InspectorColumnStateTest, MeterChannelsCountTheAudioFilesPlayed)
{
    DocumentInspector &inspector = doc.inspector();
    const auto file = [&](const char *id, const char *path, std::optional<qint64> channels) {
        const std::shared_ptr<AudioFile> audio = make<AudioFile>(QString::fromLatin1(id), 0, 1);
        audio->setValueForKey(TCValue(QString::fromLatin1(path)), TCKey("filePath"));
        if (channels)
            audio->setValueForKey(TCValue(*channels), TCKey("channelCount"));
        addRoot(audio);
    };
    const auto play = [&](const char *stripID, const char *path) {
        // Events are put into the cache directly, so the test decides which strip plays which
        // path.
        doc.playback().cachedPlayableEvents.push_back(PlayableEvent::eventWithObjectID(QStringLiteral("E"),
            QString::fromLatin1(stripID), 0, 1, TCDictionary{{TCKey("filePath"), TCValue(QString::fromLatin1(path))}}));
    };
    addStrip(QStringLiteral("Volume"), std::nullopt);
    QList<Strip> strips = doc.strips().strips();
    // Only S1 becomes an audio-file strip; S2 keeps the kind it was made with.
    strips[0].playerKind = PlayerKindAudioFile;
    doc.strips().setStrips(strips);
    addStrip(QStringLiteral("Volume"), std::nullopt);

    file("F1", "/a.wav", std::nullopt);
    play("S1", "/a.wav");
    const int gathered = doc.playback().gatherIfNeededCount;
    EXPECT_EQ(inspector.maxLinkedAudioFileChannelCount(), 0);
    // Asking for the count also asks playback to gather, once per call, even when the answer is
    // zero.
    EXPECT_EQ(doc.playback().gatherIfNeededCount, gathered + 1);
    file("F2", "/b.wav", 2);
    file("F3", "/c.wav", 6);
    file("F4", "/b.wav", 1);
    play("S1", "/b.wav");
    EXPECT_EQ(inspector.maxLinkedAudioFileChannelCount(), 1) << "the later file of a path replaces the earlier";
    play("S2", "/c.wav");
    EXPECT_EQ(inspector.maxLinkedAudioFileChannelCount(), 1) << "only audio-file strips count";
    // The same file that was ignored on S2 now counts, and 6 replaces 1 as the maximum.
    play("S1", "/c.wav");
    EXPECT_EQ(inspector.maxLinkedAudioFileChannelCount(), 6);
}

} // namespace
