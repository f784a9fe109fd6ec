/*
 * Checks the automation tables that a document's csound strips yield, and the cache behind them.
 * The fixture builds curves, strips and layers with the playback helpers, then asks for tables at
 * 48000 Hz and a given ksmps. To tell a cached table from a new one, a test overwrites the first
 * value of the cached tables with a mark and sees whether it comes back. The prewarm test drives
 * the cache's fields directly, since its timer depends on a rate that an earlier request left
 * behind.
 */
#include "../Playback/DocumentPlaybackTestSupport.h"

#include "TesselApp/Csound/DocumentCsound.h"

#include <TesselCore/ObjectModel/Automation.h>

using namespace EventCardsTesting;
using namespace PlaybackTesting;

namespace {

class CsoundAutomationCacheTest : public PlaybackTest
{
protected:
    DocumentCsound &csound() { return doc.csound(); }
    /// An automation with a linear "Volume" curve (the Volume layer's key) through the given points.
    std::shared_ptr<Automation> curve(const QString &id, const QString &name,
        std::initializer_list<std::pair<double, double>> points, const char *key = "volume")
    {
        auto automation = make<Automation>(id);
        // A null name leaves the key unset, which is how the tests get an unnamed curve. Its table
        // is then called "untitled".
        if (!name.isNull())
            put(automation, "name", TCValue(name));
        int n = 0;
        for (const auto &[time, value] : points) {
            auto point = make(id + QStringLiteral("p%1").arg(++n), time, 0);
            put(point, key, TCValue(value));
            adopt(automation, point);
        }
        addRoot(automation);
        return automation;
    }
    // The default ksmps of 480 gives 48000 / 480 = 100 values per second, so neighbouring values
    // lie 0.01 s apart.
    std::vector<CsoundAutomationTable> tables(int ksmps = 480) { return csound().csoundAutomationTables(48000, ksmps); }
    QStringList names(const std::vector<CsoundAutomationTable> &tables)
    {
        QStringList list;
        for (const CsoundAutomationTable &table : tables)
            list.append(table.name);
        return list;
    }
};

TEST_F(CsoundAutomationCacheTest, SourcesNamesAndSampling)
{
    // Curve A lasts 2 s, which makes 200 steps and 201 values with both ends. It climbs from 0 to
    // 2, so value i is i / 100. B has the same name as A and becomes "amp_2".
    curve(QStringLiteral("A"), QStringLiteral("amp"), {{1.0, 0.0}, {3.0, 2.0}});
    curve(QStringLiteral("B"), QStringLiteral("amp"), {{0.0, 1.0}, {1.0, 1.0}});
    curve(QStringLiteral("C"), QString(), {{0.0, 1.0}, {1.0, 1.0}});
    curve(QStringLiteral("D"), QStringLiteral("cut-off 2"), {{0.0, 0.5}, {2.0, 0.5}}, "pan");
    curve(QStringLiteral("E"), QStringLiteral("one"), {{1.0, 0.5}});
    const QString first = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("A"));
    addLayer(first, QStringLiteral("Volume"), QStringLiteral("A")); // the same curve twice: once
    addLayer(first, QStringLiteral("Volume"), QStringLiteral("B"));
    addLayer(first, QStringLiteral("Volume"), QStringLiteral("E"));
    addLayer(first, QStringLiteral("Volume"), QStringLiteral("C"));
    addLayer(first, QStringLiteral("Panning"), QStringLiteral("D"));
    // A control period of zero yields no tables, although the strip itself is there and is still
    // reported.
    EXPECT_EQ(tables(0).size(), 0u);
    EXPECT_TRUE(csound().hasCsoundStrips());

    const std::vector<CsoundAutomationTable> made = tables();
    // "one" has a single point and no table, yet the names are given over every source.
    EXPECT_EQ(names(made), QStringList({"amp", "amp_2", "untitled", "cut_off_2"}));
    ASSERT_EQ(made.size(), 4u);
    EXPECT_DOUBLE_EQ(made[0].start, 1.0);
    ASSERT_EQ(made[0].values.size(), 201u);
    for (std::size_t i = 0; i <= 200; i += 50)
        EXPECT_NEAR(made[0].values[i], static_cast<double>(i) / 100, 1e-9) << i;
    EXPECT_EQ(made[3].values.front(), 0.5) << "read under \"pan\" on a Panning layer";

    // A muted strip gives nothing; a solo elsewhere too.
    updateStrip(first, [](Strip &s) { s.muted = true; });
    EXPECT_TRUE(tables().empty());
    updateStrip(first, [](Strip &s) { s.muted = false; });
    const QString other = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("A"));
    updateStrip(other, [](Strip &s) { s.solo = true; });
    EXPECT_TRUE(tables().empty());
}

TEST_F(CsoundAutomationCacheTest, UnchangedCurvesAreReusedAndRenamed)
{
    const auto a = curve(QStringLiteral("A"), QStringLiteral("amp"), {{0.0, 0.0}, {1.0, 1.0}});
    const auto b = curve(QStringLiteral("B"), QStringLiteral("bee"), {{0.0, 0.0}, {1.0, 1.0}});
    const QString strip = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("A"));
    addLayer(strip, QStringLiteral("Volume"), QStringLiteral("B"));
    // This call fills the cache; its answer is not needed. Without it there would be no entries to
    // mark below.
    tables();
    // Marks the cached tables, so that a reuse shows.
    for (auto &entry : csound().csoundAutomationCache.entries)
        entry.table.values.front() = -7;
    std::vector<CsoundAutomationTable> again = tables();
    EXPECT_EQ(again[0].values.front(), -7);
    EXPECT_EQ(again[1].values.front(), -7);

    // One curve gets a new point value and the other a new name. The first must lose its mark and
    // be sampled again from 0, while the second keeps -7 under its new name.
    b->subObjects()[1]->setValueForKey(TCValue(0.5), TCKey("volume"));
    a->setValueForKey(TCValue(QStringLiteral("renamed")), TCKey("name"));
    again = tables();
    EXPECT_EQ(names(again), QStringList({"renamed", "bee"}));
    EXPECT_EQ(again[0].values.front(), -7) << "a rename keeps the sampled values";
    EXPECT_EQ(again[1].values.front(), 0) << "the edited curve alone is sampled again";
    // Halving ksmps doubles the density: the 1 s curve now has 200 steps and 201 values, where 480
    // gave 101. The marked values no longer fit, so the cache has to drop them.
    again = tables(240);
    EXPECT_EQ(again[0].values.front(), 0) << "a new control rate samples everything";
    EXPECT_EQ(again[0].values.size(), 201u);
}

TEST_F(CsoundAutomationCacheTest, AnAnswerLikeTheLastOneStillSeesWhatChanged)
{
    curve(QStringLiteral("A"), QStringLiteral("amp"), {{0.0, 0.0}, {1.0, 1.0}});
    curve(QStringLiteral("B"), QStringLiteral("bee"), {{0.0, 0.0}, {1.0, 1.0}});
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("A"));
    const QString second = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("B"));
    TesselObjectPtr replaced;
    // The rows run in order on one document, and each starts from the state the previous one left.
    // The value checked lies 0.01 s into the first curve: 0.01 on the ramp from 0 to 1, and 5 on
    // the flat replacement.
    const struct
    {
        const char *what;
        std::function<void()> change;
        QStringList names;
        double firstValueAtOne;
    } rows[] = {
        {"nothing", [] {}, {"amp", "bee"}, 0.01},
        {"a muted strip", [&] { updateStrip(second, [](Strip &s) { s.muted = true; }); }, {"amp"}, 0.01},
        {"the strip heard again", [&] { updateStrip(second, [](Strip &s) { s.muted = false; }); }, {"amp", "bee"},
            0.01},
        // The old curve is still held elsewhere, unchanged: only the layer's lookup tells.
        {"another object under the layer's id",
            [&] {
                // Holding the old curve keeps it alive and unaltered, so a cache that looked at
                // the object alone would go on answering with "amp".
                replaced = doc.model().objects().front();
                doc.model().objects().erase(doc.model().objects().begin());
                curve(QStringLiteral("A"), QStringLiteral("new"), {{0.0, 5.0}, {1.0, 5.0}});
            },
            {"new", "bee"}, 5},
        {"a moved curve", [&] { edit(doc.objectIndex().value(QStringLiteral("A")), "start", TCValue(1.0)); },
            {"new", "bee"}, 5},
    };
    for (const auto &row : rows) {
        row.change();
        tables();
        // The first call takes in the change and the second meets an unchanged document; the names
        // and value must be right in this repeated answer.
        const std::vector<CsoundAutomationTable> again = tables();
        EXPECT_EQ(names(again), row.names) << row.what;
        ASSERT_FALSE(again.empty()) << row.what;
        EXPECT_NEAR(again[0].values[1], row.firstValueAtOne, 1e-12) << row.what;
    }
    EXPECT_EQ(tables().front().start, 1.0) << "the moved curve starts later";
    EXPECT_EQ(replaced->uuid(), QStringLiteral("A"));
}

TEST_F(CsoundAutomationCacheTest, ATableTooLargeIsLeftOut)
{
    // At ksmps 1 the hour would need 3600 * 48000 + 1 values, about 173 million, and it is
    // dropped. The 1 s curve needs 48001 and must still be delivered.
    curve(QStringLiteral("A"), QStringLiteral("hour"), {{0.0, 0.0}, {3600.0, 1.0}});
    curve(QStringLiteral("B"), QStringLiteral("short"), {{0.0, 0.0}, {1.0, 1.0}});
    const QString strip = addPlayerStrip(QStringLiteral("csound"), QStringLiteral("A"));
    addLayer(strip, QStringLiteral("Volume"), QStringLiteral("B"));
    const std::vector<CsoundAutomationTable> made = tables(1);
    EXPECT_EQ(names(made), QStringList({"short"}));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].values.size(), 48001u);
}

TEST_F(CsoundAutomationCacheTest, ThePrewarmRunsOnceAfterABurstAndNeverWhilePlaying)
{
    curve(QStringLiteral("A"), QStringLiteral("amp"), {{0.0, 0.0}, {1.0, 1.0}});
    addPlayerStrip(QStringLiteral("csound"), QStringLiteral("A"));
    csound().scheduleCsoundAutomationPrewarm();
    EXPECT_FALSE(csound().csoundAutomationCache.pendingPrewarm.isActive()) << "no playback asked yet";

    // Stands in for an earlier playback request. With a rate known, edits can start the prewarm
    // timer.
    csound().csoundAutomationCache.lastRate = CsoundAutomationCache::Rate(48000, 480);
    for (int i = 0; i < 5; ++i) {
        doc.noteEdit();
        DocumentTesting::spin(100);
    }
    EXPECT_TRUE(csound().csoundAutomationCache.entries.isEmpty()) << "not before 0.6 s after the last edit";
    EXPECT_TRUE(TesselTest::waitUntil([&] { return !csound().csoundAutomationCache.entries.isEmpty(); }));
    EXPECT_EQ(csound().csoundAutomationCache.entries.size(), 1);

    // With the cache empty again, a prewarm during playback would show. The 700 ms wait is longer
    // than the 0.6 s delay.
    csound().csoundAutomationCache.entries.clear();
    playback().setIsPlaying(true);
    doc.noteEdit();
    DocumentTesting::spin(700);
    EXPECT_TRUE(csound().csoundAutomationCache.entries.isEmpty()) << "never while playing";
    playback().setIsPlaying(false);
}

} // namespace
