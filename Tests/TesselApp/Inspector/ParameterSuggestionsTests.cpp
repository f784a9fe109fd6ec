/*
 * Checks the keys the inspector suggests for adding, with the value shown beside each and the mark
 * for keys already present. A small repertoire replaces the real one, so groups, order and
 * fallbacks are known. A value is looked for on the selected object, then on its parent, then
 * among the defaults, while presence depends on what the selected objects themselves hold. The
 * last two tests compare presence read from finished rows with a fresh scan, and check the groups
 * made without a document.
 */
#include "../Pool/PoolTestSupport.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselApp/Preferences/DocumentSettings.h"

using namespace DocumentTesting;
using namespace PoolTesting;

namespace {

/// Two groups: "Sound" (pan, frequency, gain with a number fallback) and "OSC" (a text and a
/// document default).
class SmallRepertoire : public ParameterRepertoire
{
public:
    // Covers the kinds of fallback the suggestions must handle: a number, a text, and a marker
    // that sends the lookup to the document's settings. The order here is the order in which the
    // tests expect groups and keys.
    QList<std::pair<QString, QList<RepertoireEntry>>> grouped() const override
    {
        const auto entry = [](const char *key, const char *group, RepertoireFallback fallback) {
            return RepertoireEntry{QString::fromLatin1(key), QString::fromLatin1(group),
                QStringLiteral("about ") + QString::fromLatin1(key), fallback, true};
        };
        return {{QStringLiteral("Sound"),
                    {entry("pan", "Sound", 1.0), entry("frequency", "Sound", 440.0), entry("gain", "Sound", 0.25)}},
            {QStringLiteral("OSC"),
                {entry("oscAddress", "OSC", QStringLiteral("/x")),
                    entry("oscPort", "OSC", RepertoireDocumentDefault{})}}};
    }
};

// Whole numbers below 1e15 are written out in full, so 999999999999999 keeps its 15 digits while
// 1e15 becomes "1e+15". Other values get at most six significant digits: 1/3 gives "0.333333", and
// 0.1 + 0.2 gives "0.3" without its rounding tail.
TEST(SuggestionNumberTextTest, WholeNumbersAndTheShortForm)
{
    struct Case
    {
        double x;
        const char *text;
    };
    const Case cases[] = {{440, "440"}, {-3, "-3"}, {0, "0"}, {0.25, "0.25"}, {1e15, "1e+15"}, {1.0 / 3, "0.333333"},
        {0.1 + 0.2, "0.3"}, {2.5e20, "2.5e+20"}, {999999999999999, "999999999999999"}};
    for (const Case &c : cases)
        EXPECT_EQ(DocumentInspector::suggestionNumberText(c.x), QString::fromLatin1(c.text)) << c.text;
}

class ParameterSuggestionsTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        // Set on the inspector before any groups are requested, so every test of this fixture sees
        // the five known keys.
        doc.inspector().parameterRepertoire = std::make_shared<SmallRepertoire>();
    }

    QString valueOf(const QList<InspectorKeySuggestionGroup> &groups, const char *key, bool *present = nullptr)
    {
        for (const InspectorKeySuggestionGroup &group : groups)
            for (const InspectorKeySuggestion &suggestion : group.suggestions)
                if (suggestion.key == QLatin1String(key)) {
                    if (present)
                        *present = suggestion.alreadyPresent;
                    return suggestion.value;
                }
        return QStringLiteral("<none>");
    }
};

TEST_F(ParameterSuggestionsTest, ValuesComeFromTheFirstTargetThenTheDefaults)
{
    DocumentInspector &inspector = doc.inspector();
    EXPECT_TRUE(inspector.parameterSuggestionGroups().isEmpty()) << "nothing inspected";

    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("s")));
    // Pan goes on the parent only. The child is then offered 2 as its value, but the key does not
    // count as present on it.
    sequence->setValueForKey(TCValue(2.0), TCKey("pan"));
    const TesselObjectPtr event = child(sequence, QStringLiteral("E"), QStringLiteral("e"));
    // Put straight into the dictionary as text. The suggestion reads it as a number and writes it
    // in the short form, so "440.50" is shown as "440.5".
    event->dictionary().insert(TCKey("frequency"), TCValue(QStringLiteral("440.50")));
    doc.resetObjectIndex();
    doc.settings().defaultOSCPort = 9123;
    inspector.setSelection({QStringLiteral("E")});
    QList<InspectorKeySuggestionGroup> groups = inspector.parameterSuggestionGroups();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, QStringLiteral("Sound"));
    EXPECT_EQ(groups[0].suggestions.size(), 3) << "every entry is kept";
    // Starts as true so that the false expected for pan must come from the lookup.
    bool present = true;
    EXPECT_EQ(valueOf(groups, "pan", &present), QStringLiteral("2"));
    EXPECT_FALSE(present);
    EXPECT_EQ(valueOf(groups, "frequency", &present), QStringLiteral("440.5"));
    EXPECT_TRUE(present);
    EXPECT_EQ(valueOf(groups, "gain"), QStringLiteral("0.25"));
    EXPECT_EQ(valueOf(groups, "oscAddress"), QStringLiteral("/x"));
    // The port has no value in the repertoire, so the one set in the document's settings above is
    // shown.
    EXPECT_EQ(valueOf(groups, "oscPort"), QStringLiteral("9123"));
    EXPECT_EQ(groups[1].suggestions[0].detail, QStringLiteral("about oscAddress"));
    event->dictionary().insert(TCKey("gain"), TCValue(QStringLiteral("A4")));
    EXPECT_EQ(valueOf(inspector.parameterSuggestionGroups(), "gain"), QStringLiteral("A4"));
    event->dictionary().insert(TCKey("gain"), TCValue(QStringLiteral("nan")));
    EXPECT_EQ(valueOf(inspector.parameterSuggestionGroups(), "gain"), QStringLiteral("nan"))
        << "text that does not read shows as itself";

    event->dictionary().remove(u"gain");
    // No pan anywhere above: the centre of the output channels.
    sequence->dictionary().remove(u"pan");
    event->dictionary().remove(u"pan");
    doc.viewState().setOutputSetup(OutputSetup(6, true));
    // The centre is halfway between the first and last channel: (1 + 6) / 2 = 3.5. It takes
    // precedence over the repertoire's own 1.0 for pan; with a single channel it is (1 + 1) / 2 =
    // 1.
    EXPECT_EQ(valueOf(inspector.parameterSuggestionGroups(), "pan"), QStringLiteral("3.5"));
    doc.viewState().setOutputSetup(OutputSetup(1, true));
    EXPECT_EQ(valueOf(inspector.parameterSuggestionGroups(), "pan"), QStringLiteral("1"));

    // Present only where every selected event has the key.
    const TesselObjectPtr f = child(sequence, QStringLiteral("F"));
    const TesselObjectPtr g = child(sequence, QStringLiteral("G"));
    f->setValueForKey(TCValue(1.0), TCKey("gain"));
    event->setValueForKey(TCValue(1.0), TCKey("gain"));
    doc.resetObjectIndex();
    inspector.setSelection({QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    valueOf(inspector.parameterSuggestionGroups(), "gain", &present);
    // E and F have gain but G does not, and one object without the key is enough to clear the
    // mark.
    EXPECT_FALSE(present);
    g->setValueForKey(TCValue(1.0), TCKey("gain"));
    valueOf(inspector.parameterSuggestionGroups(), "gain", &present);
    EXPECT_TRUE(present);
}

// Presence can be read from the selection's finished rows instead of scanning the objects. Both
// ways must agree, and rows made before an edit must not be used after it.
TEST_F(ParameterSuggestionsTest, ASelectionsFinishedRowsGiveTheSamePresenceAsAScan)
{
    DocumentInspector &inspector = doc.inspector();
    const TesselObjectPtr sequence = addRoot(makeObject(QStringLiteral("S"), QStringLiteral("s")));
    QSet<QString> ids;
    QList<TesselObjectPtr> events;
    for (const char *id : {"E", "F", "G"}) {
        const TesselObjectPtr event = child(sequence, QString::fromLatin1(id));
        event->dictionary().insert(TCKey("pan"), TCValue(0.5));
        event->dictionary().insert(TCKey("frequency"), TCValue(220.0));
        event->dictionary().insert(TCKey("gain"), TCValue(1.0));
        event->dictionary().insert(TCKey("oscAddress"), TCValue(QStringLiteral("/a")));
        ids.insert(event->uuid());
        events.append(event);
    }
    // One event holds frequency as null and lacks gain: neither is present.
    events[2]->dictionary().insert(TCKey("frequency"), TCValue());
    events[2]->dictionary().remove(u"gain");
    doc.resetObjectIndex();
    inspector.setSelection(ids);
    // Lists the present keys in repertoire order, which is why the expected lists are ordered and
    // frequency later appears between pan and oscAddress.
    const auto presence = [&] {
        QStringList present;
        for (const InspectorKeySuggestionGroup &group : inspector.parameterSuggestionGroups())
            for (const InspectorKeySuggestion &suggestion : group.suggestions)
                if (suggestion.alreadyPresent)
                    present.append(suggestion.key);
        return present;
    };
    // Taken before the rows are built, as the reference for the values compared below.
    const QList<InspectorKeySuggestionGroup> scanned = inspector.parameterSuggestionGroups();
    EXPECT_EQ(presence(), (QStringList{"pan", "oscAddress"}));
    inspector.multiSelectionInspectorRows();
    QSet<QString> filled;
    // Makes sure a finished read exists; without one, the next check could pass by scanning again
    // and prove nothing about the rows.
    ASSERT_NE(inspector.readSelectedObjects(filled), nullptr);
    EXPECT_EQ(presence(), (QStringList{"pan", "oscAddress"})) << "read from the finished rows";
    EXPECT_TRUE(inspector.parameterSuggestionGroups() == scanned) << "the same values";

    // An edit after the rows: presence follows the edit, not the rows it outdated.
    events[2]->dictionary().insert(TCKey("frequency"), TCValue(110.0));
    // Writing into the dictionary directly does not count as an edit, so the revision is raised by
    // hand to mark the finished rows as outdated.
    ++doc.editRevision;
    EXPECT_EQ(presence(), (QStringList{"pan", "frequency", "oscAddress"}));
    inspector.multiSelectionInspectorRows();
    EXPECT_EQ(presence(), (QStringList{"pan", "frequency", "oscAddress"}));
}

// Without a document there is nothing to take values from, so they stay empty. Presence comes from
// the set of keys passed in: gain is in it and pan is not.
TEST_F(ParameterSuggestionsTest, TheStaticGroupsCarryNoValues)
{
    const SmallRepertoire repertoire;
    const QList<InspectorKeySuggestionGroup> groups
        = DocumentInspector::repertoireSuggestionGroups({QStringLiteral("gain")}, &repertoire);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].suggestions[2],
        (InspectorKeySuggestion{QStringLiteral("gain"), QString(), QStringLiteral("about gain"), true}));
    EXPECT_FALSE(groups[0].suggestions[0].alreadyPresent);
    EXPECT_FALSE(DocumentInspector::repertoireSuggestionGroups({}).isEmpty()) << "the system's own repertoire";
}

} // namespace
