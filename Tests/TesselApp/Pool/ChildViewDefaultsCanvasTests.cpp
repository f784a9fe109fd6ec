/*
 * Runs edits through the canvas and the strips and checks that a plug-in's default values reach
 * the children those edits bring in. SetUp shows the sequence on a Volume layer and enters a fake
 * plug-in for that type in the pool's test table, keeping a pointer so tests can read what it was
 * asked. added() then separates the new children from the fixture's E1..E3, which must stay
 * without the defaults.
 */
#include "../Canvas/GestureTestSupport.h"
#include "ChildViewTestSupport.h"

#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace GestureTesting;
using ChildViewTesting::FakeChildView;

/// SEQ shown on a Volume layer whose type has a child-view plug-in giving "dotSize" 3.
class ChildViewDefaultsCanvasTest : public GestureTest
{
public:
    void SetUp() override
    {
        GestureTest::SetUp();
        // The clipboard is shared by the whole process, so it is emptied here and again in
        // TearDown; otherwise the paste case could leave C0 behind for another test.
        TesselEventClipboard::shared().store({});
        layer = showOn(QStringLiteral("Volume"));
        plugin = std::make_shared<FakeChildView>(QStringLiteral("Volume"), TCDictionary{{TCKey("dotSize"), 3}});
        // The key has to equal the layer's container type, since the pool finds the plug-in by
        // that name.
        doc.pool().childViewPluginsForTesting.insert(QStringLiteral("Volume"), plugin);
    }
    void TearDown() override
    {
        TesselEventClipboard::shared().store({});
        GestureTest::TearDown();
    }

    /// The children that are not E1..E3.
    TesselObjectList added() const
    {
        TesselObjectList found;
        for (const TesselObjectPtr &child : sequence->subObjects())
            if (!QStringList{"E1", "E2", "E3"}.contains(child->uuid()))
                found.push_back(child);
        return found;
    }

    std::pair<QString, QString> layer;
    std::shared_ptr<FakeChildView> plugin;
};

struct EditCase
{
    const char *label;
    std::function<void(ChildViewDefaultsCanvasTest &)> edit;
};

TEST_F(ChildViewDefaultsCanvasTest, EventsMadePastedOrDuplicatedOnTheLayerGetTheDefaults)
{
    const EditCase cases[] = {
        {"create",
            [](ChildViewDefaultsCanvasTest &t) {
                t.canvas().beginGesture();
                t.canvas().createEvent(3, -6, std::nullopt);
                t.canvas().endGesture(QStringLiteral("New Event"));
            }},
        {"paste",
            [](ChildViewDefaultsCanvasTest &t) {
                TesselEventClipboard::shared().store({make(QStringLiteral("C0"), 0, 0.5)});
                t.canvas().pasteEvents(3);
            }},
        {"duplicate", [](ChildViewDefaultsCanvasTest &t) { t.canvas().duplicateEvents({QStringLiteral("E1")}); }},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The three cases share one fixture, so the child left by the previous case goes first;
        // otherwise added() would hold two. added() returns its own list, so removing from the
        // sequence does not disturb this loop.
        for (const TesselObjectPtr &extra : added())
            sequence->removeSubObject(extra, false);
        doc.resetObjectIndex();
        c.edit(*this);
        settle();
        const TesselObjectList fresh = added();
        // Stops the test here on a wrong count, because front() on an empty list is undefined.
        ASSERT_EQ(fresh.size(), 1U);
        EXPECT_EQ(fresh.front()->valueForKey(u"dotSize").integerValue(), 3);
        for (const char *id : {"E1", "E2", "E3"})
            EXPECT_FALSE(event(QString::fromLatin1(id))->hasValueForKey(u"dotSize")) << id;
    }
}

TEST_F(ChildViewDefaultsCanvasTest, LoadingIntoTheLayerGivesTheChildrenTheDefaults)
{
    const TesselObjectPtr other = addRoot(make(QStringLiteral("OTHER"), 0, 2));
    put(other, "name", TCValue("Other"));
    const TesselObjectPtr inner = adopt(other, make(QStringLiteral("X"), 0, 1));
    doc.resetObjectIndex();
    doc.strips().loadObject(QStringLiteral("OTHER"), layer.first, layer.second);
    EXPECT_EQ(notice(), QStringLiteral("\"Other\" replaced \"Seq\" in the layer; Undo brings it back."));
    EXPECT_EQ(canvas().layer(layer.first, layer.second)->objectID, QStringLiteral("OTHER"));
    // One request, for X: the loaded root is not asked about, and E1..E3 do not belong to the
    // sequence that now fills the layer.
    EXPECT_EQ(plugin->askedFor, QStringList{QStringLiteral("X")});
    EXPECT_EQ(inner->valueForKey(u"dotSize").integerValue(), 3);
    EXPECT_FALSE(other->hasValueForKey(u"dotSize"));
}

} // namespace
