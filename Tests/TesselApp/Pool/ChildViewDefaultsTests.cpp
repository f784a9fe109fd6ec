/*
 * Tests how the pool writes plug-in defaults into objects, both when an object is loaded into a
 * layer and when new events join a sequence that layers show. Each test builds a small object
 * tree, registers fakes by type name, calls prepareChildViewDefaults and then compares the stored
 * values with the requests the fakes recorded. The refresh probe and the undo manager show the
 * side effects: loading refreshes once something was written, new events leave that to the calling
 * edit, and neither registers an undo step. The object index is rebuilt after each tree is built
 * and before the pool is called.
 */
#include "ChildViewTestSupport.h"
#include "PoolTestSupport.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Strips/ContainerTypes.h"

#include <gtest/gtest.h>

namespace {

using ChildViewTesting::FakeChildView;
using PoolTesting::PoolTest;

class ChildViewDefaultsTest : public PoolTest
{
protected:
    void TearDown() override
    {
        // The loader outlives the test, so the entry one test adds is taken out here, where it
        // also happens if that test stops early. For the other tests the key is absent and the
        // removal does nothing.
        ChildViewPluginLoader::shared().plugins.remove(QStringLiteral("Loaded"));
        PoolTest::TearDown();
    }

    // Registers a fake in the pool's test table and returns it so that the test can read its
    // records. A second call with the same type replaces the earlier fake, which gives each row of
    // a table test empty records. Passing nullopt makes a plug-in that exists but does not answer.
    std::shared_ptr<FakeChildView> fake(const QString &type, std::optional<TCDictionary> defaults)
    {
        auto plugin = std::make_shared<FakeChildView>(type, std::move(defaults));
        pool().childViewPluginsForTesting.insert(type, plugin);
        return plugin;
    }
    /// One strip whose layers show the listed objects with the listed types, in order.
    void showIn(const QList<std::pair<QString, QString>> &layers)
    {
        Strip strip;
        strip.id = QStringLiteral("ST");
        int n = 0;
        for (const auto &[objectID, type] : layers) {
            StripLayer layer;
            // Ids count from 1 in list order: two entries give L1 and L2. The order matters to the
            // tests, because earlier layers win when two types supply the same key.
            layer.id = QStringLiteral("L") + QString::number(++n);
            layer.containerType = type;
            layer.objectID = objectID;
            strip.layers.append(layer);
        }
        doc.strips().setStrips({strip});
    }
    static TCValue text(const char *value) { return TCValue(QString::fromLatin1(value)); }
    // Turns a value into text so that tables can hold plain strings. A missing key gives "-",
    // which keeps it apart from a stored 0; text comes back as it is, and other values go through
    // integerValue, so 3 gives "3".
    static std::string valueOf(const TesselObjectPtr &object, const char *key)
    {
        const TCValue value = object->valueForKey(QString::fromLatin1(key));
        if (value.isNull())
            return "-";
        if (value.isText())
            return value.text().toStdString();
        return std::to_string(value.integerValue());
    }
};

// The pool under S:  E1 (has "colour" "blue")  E2 (locked)  L (locked; L1)  F (F1)  G ("colour" "red")
TEST_F(ChildViewDefaultsTest, LoadingFillsOnlyMissingKeysOfUnlockedDescendantsDeepestFirst)
{
    const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
    const TesselObjectPtr e1 = child(s, QStringLiteral("E1"));
    e1->setValueForKey(text("blue"), TCKey("colour"));
    const TesselObjectPtr e2 = child(s, QStringLiteral("E2"));
    e2->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr l = child(s, QStringLiteral("L"));
    l->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr l1 = child(l, QStringLiteral("L1"));
    const TesselObjectPtr f = child(s, QStringLiteral("F"));
    const TesselObjectPtr f1 = child(f, QStringLiteral("F1"));
    const TesselObjectPtr g = child(s, QStringLiteral("G"));
    g->setValueForKey(text("red"), TCKey("colour"));
    doc.resetObjectIndex();
    // E1 and G already hold "colour", and no object holds "size", so a single call shows both a
    // kept value and a filled one on E1.
    const auto plugin = fake(QStringLiteral("Dots"), TCDictionary{{TCKey("colour"), text("red")}, {TCKey("size"), 3}});
    std::vector<std::string> steps;
    // Records the name of each refresh step in the order it runs; the checks below depend on that
    // order.
    pool().refreshProbe = [&steps](const char *name) { steps.emplace_back(name); };

    EXPECT_TRUE(pool().prepareChildViewDefaults(s, QStringLiteral("Dots")));

    struct Expected
    {
        TesselObjectPtr object;
        const char *colour;
        const char *size;
    };
    const Expected expected[] = {
        {s, "-", "-"}, // the loaded object itself gets nothing
        {e1, "blue", "3"},
        {e2, "-", "-"},
        {l, "-", "-"},
        {l1, "-", "-"},
        {f, "red", "3"},
        {f1, "red", "3"},
        {g, "red", "3"},
    };
    for (const Expected &row : expected) {
        SCOPED_TRACE(row.object->uuid().toStdString());
        EXPECT_EQ(valueOf(row.object, "colour"), row.colour);
        EXPECT_EQ(valueOf(row.object, "size"), row.size);
    }
    // E2, L and L1 are missing from the requests, so locked objects are passed over before the
    // plug-in is asked, and L's lock covers L1. F1 comes before its parent F. G is asked although
    // its "colour" is present, because "size" can still be filled.
    EXPECT_EQ(plugin->askedFor, (QStringList{"E1", "F1", "F", "G"}));
    // "Dots" has no configuration, and the plug-in is told so with nullopt rather than an empty
    // dictionary.
    EXPECT_EQ(plugin->configurations.front(), std::nullopt);
    // Caches must go before the other steps run. The edit revision moves because values changed,
    // while the structure revision stays out because no object was added or removed.
    EXPECT_EQ(steps.front(), "dropCaches");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "editRevision"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "structureRevision"), steps.end());
    EXPECT_FALSE(undo.canUndo());
}

// One row for a load that must leave the object untouched. The columns select which condition for
// writing fails: the type, the plug-in's answer or the free key.
struct NothingWrittenCase
{
    const char *label;
    std::optional<QString> layerType;
    bool answersDefaults;
    // Puts "size" 7 on the child beforehand; the plug-in offers 3, so a result of 7 proves that
    // nothing was overwritten.
    bool everyKeyPresent;
};

// The test registers a plug-in for "Dots" alone, so the "Volume" row fails at the lookup and the
// last two rows get as far as the plug-in.
const NothingWrittenCase nothingWrittenCases[] = {
    {"no container type", std::nullopt, true, false},
    {"a type without a plug-in", QStringLiteral("Volume"), true, false},
    {"a plug-in that does not answer", QStringLiteral("Dots"), false, false},
    {"every key already there", QStringLiteral("Dots"), true, true},
};

TEST_F(ChildViewDefaultsTest, LoadingThatWritesNothingRunsNoRefresh)
{
    for (const NothingWrittenCase &c : nothingWrittenCases) {
        SCOPED_TRACE(c.label);
        // Each row adds an object "S" again, so the previous tree is dropped first to keep the ids
        // unique.
        top().clear();
        const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
        const TesselObjectPtr e = child(s, QStringLiteral("E"));
        if (c.everyKeyPresent)
            e->setValueForKey(TCValue(7), TCKey("size"));
        doc.resetObjectIndex();
        fake(QStringLiteral("Dots"),
            c.answersDefaults ? std::optional<TCDictionary>(TCDictionary{{TCKey("size"), 3}}) : std::nullopt);
        std::vector<std::string> steps;
        pool().refreshProbe = [&steps](const char *name) { steps.emplace_back(name); };

        // The result tells whether anything was written, not whether a plug-in was found: in the
        // last row the plug-in answers, yet the call gives false.
        EXPECT_FALSE(pool().prepareChildViewDefaults(s, c.layerType));
        EXPECT_EQ(valueOf(e, "size"), c.everyKeyPresent ? "7" : "-");
        EXPECT_TRUE(steps.empty());
        // The probe holds a reference to this iteration's steps, which end with the loop body, so
        // it has to be cleared before then.
        pool().refreshProbe = nullptr;
    }
}

// Three plug-ins share the type "Loaded" and write different text under "from", so the stored text
// names the one that was used: "given", then "table", then "loader".
TEST_F(ChildViewDefaultsTest, TheTestTableComesBeforeTheLoadedPluginsAndAGivenPluginBeforeBoth)
{
    const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
    const TesselObjectPtr e = child(s, QStringLiteral("E"));
    doc.resetObjectIndex();
    ChildViewPluginLoader::shared().plugins.insert(QStringLiteral("Loaded"),
        std::make_shared<FakeChildView>(QStringLiteral("Loaded"), TCDictionary{{TCKey("from"), text("loader")}}));
    EXPECT_TRUE(pool().childViewPlugin(QStringLiteral("Loaded")));
    EXPECT_FALSE(pool().childViewPlugin(QStringLiteral("Nothing")));

    const auto given
        = std::make_shared<FakeChildView>(QStringLiteral("Loaded"), TCDictionary{{TCKey("from"), text("given")}});
    fake(QStringLiteral("Loaded"), TCDictionary{{TCKey("from"), text("table")}});
    EXPECT_TRUE(pool().prepareChildViewDefaults(s, QStringLiteral("Loaded"), given));
    EXPECT_EQ(valueOf(e, "from"), "given");

    // Defaults fill missing keys, so the earlier text has to go or the next call would write
    // nothing and return false.
    e->removeObjectForKey(TCKey("from"));
    EXPECT_TRUE(pool().prepareChildViewDefaults(s, QStringLiteral("Loaded")));
    EXPECT_EQ(valueOf(e, "from"), "table");

    e->removeObjectForKey(TCKey("from"));
    // With the test table empty the lookup falls through to the loader's entry.
    pool().childViewPluginsForTesting.clear();
    EXPECT_TRUE(pool().prepareChildViewDefaults(s, QStringLiteral("Loaded")));
    EXPECT_EQ(valueOf(e, "from"), "loader");
}

// One arrangement of layers, with the values the event must end up with and the number of requests
// each of the two plug-ins must see.
struct NewEventsCase
{
    const char *label;
    QList<std::pair<QString, QString>> layers;
    // Shows which type came first, since the later type finds the key already filled.
    const char *shared; ///< the value of the key both types supply
    int askedOfA;
    int askedOfB;
};

// In the second row A writes shared "a" and onlyA 1; B is still asked but can add just onlyB 2,
// because "shared" is taken. In the first row the second layer repeats type A, so A is asked once,
// not twice.
const NewEventsCase newEventsCases[] = {
    {"two layers of one type", {{"S", "A"}, {"S", "A"}}, "a", 1, 0},
    {"the earlier layer's type wins", {{"S", "A"}, {"S", "B"}}, "a", 1, 1},
    {"the other order", {{"S", "B"}, {"S", "A"}}, "b", 1, 1},
    {"a layer showing another sequence", {{"OTHER", "A"}, {"S", "B"}}, "b", 0, 1},
    {"a type without a plug-in", {{"S", "Volume"}}, "-", 0, 0},
    {"nothing shows the sequence", {{"OTHER", "A"}}, "-", 0, 0},
};

TEST_F(ChildViewDefaultsTest, NewEventsGetTheDefaultsOfEachShowingTypeOnceEarlierLayersFirst)
{
    for (const NewEventsCase &c : newEventsCases) {
        SCOPED_TRACE(c.label);
        top().clear();
        const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
        addRoot(DocumentTesting::makeObject(QStringLiteral("OTHER"), QStringLiteral("other")));
        const TesselObjectPtr e = child(s, QStringLiteral("E"));
        doc.resetObjectIndex();
        const auto a = fake(QStringLiteral("A"), TCDictionary{{TCKey("shared"), text("a")}, {TCKey("onlyA"), 1}});
        const auto b = fake(QStringLiteral("B"), TCDictionary{{TCKey("shared"), text("b")}, {TCKey("onlyB"), 2}});
        showIn(c.layers);
        std::vector<std::string> steps;
        pool().refreshProbe = [&steps](const char *name) { steps.emplace_back(name); };

        // This overload takes the new events and the sequence that holds them, and finds the
        // container types from the layers showing that sequence.
        const bool wrote = pool().prepareChildViewDefaults(TesselObjectList{e}, s);
        // Being asked and writing coincide here, because each type also supplies a key of its own,
        // onlyA or onlyB, that the fresh event lacks.
        EXPECT_EQ(wrote, c.askedOfA + c.askedOfB > 0);
        EXPECT_EQ(valueOf(e, "shared"), c.shared);
        EXPECT_EQ(valueOf(e, "onlyA"), c.askedOfA > 0 ? "1" : "-");
        EXPECT_EQ(valueOf(e, "onlyB"), c.askedOfB > 0 ? "2" : "-");
        EXPECT_EQ(a->askedFor.size(), c.askedOfA);
        EXPECT_EQ(b->askedFor.size(), c.askedOfB);
        EXPECT_TRUE(steps.empty()) << "the calling edit refreshes";
        EXPECT_FALSE(undo.canUndo());
        pool().refreshProbe = nullptr;
    }
}

TEST_F(ChildViewDefaultsTest, NewEventsSkipLockedOnesAndEverythingUnderALockedSequence)
{
    const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
    const TesselObjectPtr free = child(s, QStringLiteral("FREE"));
    const TesselObjectPtr locked = child(s, QStringLiteral("LOCKED"));
    locked->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr lockedSequence = child(s, QStringLiteral("LS"));
    // INNER has no lock of its own; it must stay empty because its parent LS is locked.
    const TesselObjectPtr inner = child(lockedSequence, QStringLiteral("INNER"));
    lockedSequence->setValueForKey(TCValue(true), TCKey("locked"));
    const TesselObjectPtr sequence = child(s, QStringLiteral("SEQ"));
    const TesselObjectPtr nested = child(sequence, QStringLiteral("NESTED"));
    doc.resetObjectIndex();
    const auto plugin = fake(QStringLiteral("A"), TCDictionary{{TCKey("size"), 3}});
    showIn({{QStringLiteral("S"), QStringLiteral("A")}});

    // INNER and NESTED are not in the list, so they can be reached only by descending from the
    // listed sequences.
    EXPECT_TRUE(pool().prepareChildViewDefaults(TesselObjectList{free, locked, lockedSequence, sequence}, s));
    EXPECT_EQ(valueOf(free, "size"), "3");
    EXPECT_EQ(valueOf(locked, "size"), "-");
    EXPECT_EQ(valueOf(lockedSequence, "size"), "-");
    EXPECT_EQ(valueOf(inner, "size"), "-");
    // A listed sequence gets the defaults as well as its children, the children first.
    EXPECT_EQ(valueOf(sequence, "size"), "3");
    EXPECT_EQ(valueOf(nested, "size"), "3");
    // The requests follow the order of the list, with NESTED placed before its own sequence.
    // LOCKED, LS and INNER are not even asked about.
    EXPECT_EQ(plugin->askedFor, (QStringList{"FREE", "NESTED", "SEQ"}));
}

TEST_F(ChildViewDefaultsTest, OnlyKLVIsConfiguredAndItsNamesOverwriteTheLook)
{
    // Type names are compared with their case, so "klv" gets no configuration although "KLV" does.
    EXPECT_EQ(pool().childViewConfiguration(QStringLiteral("Dots")), std::nullopt);
    EXPECT_EQ(pool().childViewConfiguration(QStringLiteral("klv")), std::nullopt);

    // The stand-in's defaults: an empty look and the built-in names.
    const std::optional<TCDictionary> plain = pool().childViewConfiguration(QStringLiteral("KLV"));
    ASSERT_TRUE(plain);
    // The comparison covers the order of the keys too: the look's two entries first, then the two
    // lists of names.
    EXPECT_EQ(plain->keys(), (QStringList{"classes", "categories", "classNames", "categoryNames"}));
    // The sizes are asserted before the last elements are read at index 9 and 4.
    ASSERT_EQ(plain->value(u"classNames").array().size(), 10);
    EXPECT_EQ(plain->value(u"classNames").array().at(0).text(), u"Rest / Mute");
    EXPECT_EQ(plain->value(u"classNames").array().at(9).text(), u"(unassigned)");
    ASSERT_EQ(plain->value(u"categoryNames").array().size(), 5);
    EXPECT_EQ(plain->value(u"categoryNames").array().at(4).text(), u"Pulse Frequency (unfitted)");

    CsoundDocumentPatch &patch = doc.csound().csoundPatch();
    KLVLook look;
    look.setTable(KLVLook::List::classes, 0, {{QStringLiteral("hue"), KLVLookValue::number(4)}});
    patch.setLook(look);
    // The first list holds class names and the second category names. Both are shorter than the
    // built-in lists, to show that they replace those lists instead of being merged into them.
    patch.setInstrumentNames({{QStringLiteral("c0")}, {QStringLiteral("k0"), QStringLiteral("k1")}});
    const std::optional<TCDictionary> set = pool().childViewConfiguration(QStringLiteral("KLV"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->keys(), (QStringList{"classes", "categories", "classNames", "categoryNames"}));
    // Setting the table at index 0 alone still gives ten class entries, whereas the names below
    // keep their own lengths of one and two.
    ASSERT_EQ(set->value(u"classes").array().size(), 10);
    EXPECT_EQ(set->value(u"classes").array().at(0).value(u"hue"), TCValue(4.0));
    EXPECT_EQ(set->value(u"classNames"), TCValue(TCArray{text("c0")}));
    EXPECT_EQ(set->value(u"categoryNames"), TCValue(TCArray{text("k0"), text("k1")}));
    // Building the configuration adds the names to the returned dictionary, not to the look stored
    // in the patch.
    EXPECT_EQ(patch.look().configurationChanges().size(), 2) << "the look keeps its own entries";

    // The plug-in of a KLV layer is asked with that dictionary.
    const TesselObjectPtr s = addRoot(DocumentTesting::makeObject(QStringLiteral("S"), QStringLiteral("s")));
    const TesselObjectPtr e = child(s, QStringLiteral("E"));
    doc.resetObjectIndex();
    const auto plugin = fake(QStringLiteral("KLV"), TCDictionary{{TCKey("size"), 3}});
    showIn({{QStringLiteral("S"), QStringLiteral("KLV")}});
    EXPECT_TRUE(pool().prepareChildViewDefaults(TesselObjectList{e}, s));
    // One event on one KLV layer makes one request, so front() below is the configuration of that
    // request.
    ASSERT_EQ(plugin->configurations.size(), 1U);
    EXPECT_EQ(plugin->configurations.front(), set);
}

} // namespace
