/*
 * Exercises automation links, which are dictionaries stored on an object under keys such as
 * volumeAutomationLink. The cases cover how a lookup climbs from an object through its ancestors,
 * what setting and clearing a link writes or refuses, which keys of an automation count as curves,
 * and which keys a progression edit writes. Most of them share a fixture with one automation and a
 * sequence with two children. Lookups also report to the playback preparation installed in the
 * document, which a recording subclass captures.
 */
#include "../Pool/AliasTestSupport.h"
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackPreparation.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/Automation.h>

using namespace DocumentTesting;
using namespace PoolTesting;
using namespace AliasTesting;

namespace {

// Keeps the id and the result of each reported lookup in call order, including a null result for
// an id that was not found. Media notes are dropped because the tests read only the lookups.
class RecordingPreparation : public PlaybackPreparation
{
public:
    const MediaTable &mediaTable() const override { return table; }
    void noteMedia(const TesselObjectPtr &) override { }
    void noteLookup(const QString &id, const TesselObjectPtr &found) override { lookups.append({id, found}); }

    MediaTable table;
    QList<std::pair<QString, TesselObjectPtr>> lookups;
};

// Without a mode the key is left out altogether. A given mode is stored as it is spelled, so a
// test can write text that the setter itself would not produce.
TCDictionary record(const QString &source, const QString &key, const char *mode = nullptr)
{
    TCDictionary stored = linkValue(source, key);
    if (mode)
        stored.insert(TCKey("mode"), TCValue(QString::fromLatin1(mode)));
    return stored;
}

class AutomationLinkSettingTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        automation = addRoot(make<Automation>(QStringLiteral("AU")));
        const TesselObjectPtr point = make<TesselObject>(QStringLiteral("P1"));
        // Of the values on this point only volume is expected as a curve key: autoShape and label
        // are text, tempoLink is a dictionary, and autoExp is a number that is still not counted.
        point->setValueForKey(TCValue(-6.0), TCKey("volume"));
        point->setValueForKey(TCValue(QStringLiteral("linear")), TCKey("autoShape"));
        point->setValueForKey(TCValue(2.0), TCKey("autoExp"));
        point->setValueForKey(TCValue(linkValue(QStringLiteral("AU"), QStringLiteral("x"))), TCKey("tempoLink"));
        point->setValueForKey(TCValue(QStringLiteral("text")), TCKey("label"));
        automation->addSubObject(point, false);
        sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("seq")));
        event = child(sequence, QStringLiteral("E"), QStringLiteral("ev"));
        blocked = child(sequence, QStringLiteral("B"));
        plain = addRoot(makeObject(QStringLiteral("PLAIN")));
    }

    // event and blocked are children of sequence, so both can inherit its links; automation,
    // sequence and plain are roots.
    TesselObjectPtr automation, sequence, event, blocked, plain;
};

TEST_F(AutomationLinkSettingTest, TheFirstRecordOnTheWayUpDecides)
{
    DocumentLinks &links = doc.links();
    // Read before any link is set, to show later that a link on the ancestor leaves the event's
    // own value alone.
    const TCValue eventVolume = event->valueForKey(u"volume");
    ASSERT_TRUE(links.setAutomationLink(*sequence, QStringLiteral("volume"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("volume"), std::nullopt, AutomationLinkMode::replacing},
        false));
    // No link together with true stores a record without a source, which stops inheritance at this
    // object. With false, as used further down, the key is removed instead.
    ASSERT_TRUE(links.setAutomationLink(*blocked, QStringLiteral("volume"), std::nullopt, true));
    EXPECT_EQ(
        blocked->valueForKey(u"volumeAutomationLink"), TCValue(TCDictionary{{TCKey("sourceID"), TCValue(QString())}}));
    // The event has no record yet, so the search climbs to the sequence. automationLink looks at
    // the object alone and therefore finds nothing for the same key.
    std::optional<ParameterLink> inherited = links.nearestAutomationLink(*event, QStringLiteral("volume"));
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->mode, AutomationLinkMode::replacing);
    EXPECT_FALSE(links.automationLink(*event, QStringLiteral("volume"))) << "not the event's own";
    EXPECT_FALSE(links.nearestAutomationLink(*blocked, QStringLiteral("volume"))) << "the blocking record hides it";
    EXPECT_EQ(event->valueForKey(u"volume"), eventVolume) << "no value goes to the key";

    // A link to a source that is gone hides the ancestors' links as well.
    event->setValueForKey(
        TCValue(record(QStringLiteral("GONE"), QStringLiteral("volume"))), TCKey("volumeAutomationLink"));
    // The search ends at the event's own record even though its source cannot be found; the
    // working link on the sequence is not used as a fallback.
    EXPECT_FALSE(links.nearestAutomationLink(*event, QStringLiteral("volume")));
    event->setValueForKey(
        TCValue(record(QStringLiteral("AU"), QStringLiteral("volume"), "Replacing")), TCKey("volumeAutomationLink"));
    inherited = links.nearestAutomationLink(*event, QStringLiteral("volume"));
    ASSERT_TRUE(inherited);
    // The capital R makes the text an unknown mode. The parser returns nothing for it, but the
    // link itself still resolves and falls back to additive.
    EXPECT_EQ(inherited->mode, AutomationLinkMode::additive) << "only the exact text replaces";
    EXPECT_FALSE(automationLinkModeFromRawValue(u"Replacing"));
}

TEST_F(AutomationLinkSettingTest, SettingRefusesSourcesThatAreNotAutomationsAndLocks)
{
    DocumentLinks &links = doc.links();
    // PLAIN exists but is not an Automation, so the call returns false, posts a notice and leaves
    // the key unwritten.
    EXPECT_FALSE(links.setAutomationLink(*event, QStringLiteral("volume"),
        ParameterLink{QStringLiteral("PLAIN"), QStringLiteral("volume"), std::nullopt, {}}, false));
    EXPECT_EQ(notice(),
        std::optional<QString>(
            QStringLiteral("Can't link \"volume\" \u2014 the source must be an Automation object.")));
    EXPECT_FALSE(event->hasValueForKey(u"volumeAutomationLink"));
    // Read after the refused call, so the step of one belongs to the accepted link alone. That
    // link also drops the object index and, set here outside step, leaves nothing to undo.
    const qint64 revision = pool().poolTreeRevision;
    ASSERT_TRUE(links.setAutomationLink(*event, QStringLiteral("pan"),
        ParameterLink{QStringLiteral("AU"), QStringLiteral("volume"), QStringLiteral("x * 2"), {}}, false));
    // The braces leave the mode at its initial value, which is written out as additive rather than
    // omitted.
    EXPECT_EQ(event->valueForKey(u"panAutomationLink").value(u"mode"), TCValue(QStringLiteral("additive")));
    EXPECT_EQ(pool().poolTreeRevision, revision + 1);
    EXPECT_FALSE(doc.isObjectIndexBuilt());
    EXPECT_FALSE(undo.canUndo());
    ASSERT_TRUE(links.setAutomationLink(*event, QStringLiteral("pan"), std::nullopt, false));
    EXPECT_FALSE(event->hasValueForKey(u"panAutomationLink"));
    event->setValueForKey(TCValue(true), TCKey("locked"));
    // The lock refuses even a blocking record, and the notice names the object by its name, ev,
    // not by its id.
    EXPECT_FALSE(links.setAutomationLink(*event, QStringLiteral("pan"), std::nullopt, true));
    EXPECT_EQ(notice(), std::optional<QString>(QStringLiteral("\"ev\" is locked.")));
}

TEST_F(AutomationLinkSettingTest, LookupsAreReportedToThePreparationBeingBuilt)
{
    event->setValueForKey(
        TCValue(record(QStringLiteral("AU"), QStringLiteral("volume"))), TCKey("volumeAutomationLink"));
    blocked->setValueForKey(
        TCValue(record(QStringLiteral("GONE"), QStringLiteral("volume"))), TCKey("volumeAutomationLink"));
    const auto preparation = std::make_shared<RecordingPreparation>();
    // Lookups are recorded only while the preparation is installed; it is reset before the results
    // are read.
    doc.playback().preparation = preparation;
    EXPECT_TRUE(doc.links().nearestAutomationLink(*event, QStringLiteral("volume")));
    EXPECT_FALSE(doc.links().nearestAutomationLink(*blocked, QStringLiteral("volume")));
    doc.playback().preparation.reset();
    // One entry per call, because each search ends at the object's own record. The missing source
    // is reported too, with a null object, so a preparation also learns which ids could not be
    // found.
    ASSERT_EQ(preparation->lookups.size(), 2);
    EXPECT_EQ(preparation->lookups[0].first, u"AU");
    EXPECT_EQ(preparation->lookups[0].second, automation);
    EXPECT_EQ(preparation->lookups[1].first, u"GONE");
    EXPECT_EQ(preparation->lookups[1].second, nullptr);
}

TEST_F(AutomationLinkSettingTest, CurveKeysCountOnlyNumbersAndFollowTheSubtree)
{
    EXPECT_EQ(DocumentLinks::automationCurveKeys(*automation), QSet<QString>{QStringLiteral("volume")});
    // The value changes on the child after the keys were already asked for once, so a result
    // remembered for the automation must not survive a change below it.
    automation->subObjects().front()->setValueForKey(TCValue(0.5), TCKey("pan"));
    EXPECT_EQ(DocumentLinks::automationCurveKeys(*automation),
        (QSet<QString>{QStringLiteral("volume"), QStringLiteral("pan")}));
}

TEST(CurveKeysCacheTest, AFreedAndReallocatedObjectNeverHitsTheCache)
{
    // Freed and made again until the allocator hands out the same address with the same revision.
    const void *firstAddress = nullptr;
    for (int attempt = 0; attempt < 64; ++attempt) {
        // A different key in each round, so that a stale answer from the freed object can be told
        // from the right one, as k3 instead of fresh.
        const auto key = QStringLiteral("k") + QString::number(attempt);
        {
            // The inner block frees this automation before the next one is made, which gives the
            // allocator the chance to reuse its address.
            const auto automation = TesselObject::make<Automation>();
            const TesselObjectPtr point = TesselObject::make<TesselObject>();
            point->setValueForKey(TCValue(1.0), TCKey(key));
            automation->addSubObject(point, false);
            ASSERT_TRUE(DocumentLinks::automationCurveKeys(*automation).contains(key));
            // Used only in the failure message, to tell whether the object has the address of the
            // very first one.
            if (attempt == 0)
                firstAddress = automation.get();
        }
        const auto again = TesselObject::make<Automation>();
        const TesselObjectPtr point = TesselObject::make<TesselObject>();
        point->setValueForKey(TCValue(1.0), TCKey(QStringLiteral("fresh")));
        again->addSubObject(point, false);
        const QSet<QString> keys = DocumentLinks::automationCurveKeys(*again);
        // Both halves matter: the new key must be present and the key of the freed object must be
        // absent.
        EXPECT_TRUE(keys.contains(QStringLiteral("fresh")) && !keys.contains(key))
            << "attempt " << attempt << (again.get() == firstAddress ? " (same address)" : "");
    }
}

TEST_F(AutomationLinkSettingTest, ProgressionTakesThePrefixOfTheActiveStrip)
{
    // A Panning layer makes the edit write panShape and panExp, a Volume layer autoShape and
    // autoExp.
    const struct
    {
        const char *containerType;
        const char *prefix;
    } rows[] = {{"Panning", "pan"}, {"Volume", "auto"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.containerType);
        Strip strip;
        strip.id = QStringLiteral("S1");
        StripLayer layer;
        layer.id = QStringLiteral("S1L1");
        layer.containerType = QString::fromLatin1(row.containerType);
        strip.layers = {layer};
        // The layer must be the active one of the active strip, since its container type decides
        // the prefix.
        strip.activeLayerID = layer.id;
        doc.strips().setStrips({strip});
        doc.strips().setActiveStripID(strip.id);
        // Emptied so that finding P1 selected afterwards can only come from the progression edit.
        doc.strips().setSelection({});
        const QString prefix = QString::fromLatin1(row.prefix);
        const qint64 edits = doc.editRevision;
        // Taken after the strips are set up, so their changes do not count towards the edit.
        const qint64 ticks = doc.editTicker().tick();
        doc.inspector().setAutomationProgression(QStringLiteral("P1"), QStringLiteral("sCurve"), 3.0, true);
        const TesselObjectPtr point = automation->subObjects().front();
        EXPECT_EQ(point->valueForKey(prefix + QStringLiteral("Shape")), TCValue(QStringLiteral("sCurve")));
        EXPECT_EQ(point->valueForKey(prefix + QStringLiteral("Exp")), TCValue(3.0));
        EXPECT_EQ(doc.strips().selection(), QSet<QString>{QStringLiteral("P1")});
        EXPECT_EQ(doc.editRevision, edits + 1);
        EXPECT_EQ(doc.editTicker().tick(), ticks) << "a live step ticks only the root's ticker";
        // Only tested as above zero because AU's ticker is kept between the rows and has already
        // moved when the second row runs.
        EXPECT_GT(doc.editTicker(QStringLiteral("AU")).tick(), 0);
    }
}

} // namespace
