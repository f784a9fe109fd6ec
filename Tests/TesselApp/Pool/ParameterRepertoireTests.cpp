/*
 * Pins the fixed table of parameters: its groups and their order, the entries' keys, fallbacks,
 * automatable flags and detail texts, and what the timeline takes from them. Most tests read the
 * table by itself, through the static all and keys or through an instance's grouped and entry. The
 * last one goes through a document's strips to show that default values and the flexible axis's
 * suggestions follow the same entries. The table holds 36 entries and offers 29 in groups, the
 * seven DMX ones being held back, so a new entry changes several counts here.
 */
#include "PoolTestSupport.h"

#include "TesselApp/Links/ParameterRepertoire.h"

#include <string>
#include <vector>

using namespace PoolTesting;

namespace {

using ParameterRepertoireTest = PoolTest;

std::string describe(const RepertoireFallback &fallback)
{
    if (const double *number = std::get_if<double>(&fallback))
        return "number " + std::to_string(*number);
    if (const QString *text = std::get_if<QString>(&fallback))
        return "text \"" + text->toStdString() + "\"";
    // Reached when the fallback is neither a number nor a text, as for midiChannel.
    return "document default";
}

// Groups come in the offered order, and just the keys within them are sorted. The whole list is
// compared at once, so a moved, missing or extra key fails. The total of 29 is 4 + 3 + 9 + 4 + 5 +
// 1 + 3.
TEST_F(ParameterRepertoireTest, GroupedListsTheOfferedGroupsWithKeysInAlphabeticalOrder)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> golden{
        {"Common", {"cent", "frequency", "pitch", "volume"}}, {"Audio", {"audioStart", "pan", "spread"}},
        {"Video", {"opacity", "sizeX", "sizeY", "sourceX", "sourceY", "targetX", "targetY", "videoStart", "zoom"}},
        {"MIDI", {"ctlId", "midiChannel", "midiMessage", "midiValueSource"}},
        {"OSC", {"oscAddress", "oscIPAddress", "oscPort", "oscType", "oscValueSource"}},
        {"Csound", {"csoundInstrument"}}, {"Shell", {"shellCommand", "shellKind", "shellValueSource"}}};
    const ParameterRepertoire repertoire;
    std::vector<std::pair<std::string, std::vector<std::string>>> grouped;
    std::size_t entries = 0;
    for (const auto &[group, members] : repertoire.grouped()) {
        std::vector<std::string> keys;
        for (const RepertoireEntry &entry : members) {
            // The golden list sees where an entry was put, not what its own group field says, so
            // that is checked separately.
            EXPECT_EQ(entry.group, group) << entry.key.toStdString();
            keys.push_back(entry.key.toStdString());
        }
        entries += keys.size();
        grouped.emplace_back(group.toStdString(), keys);
    }
    EXPECT_EQ(grouped, golden);
    EXPECT_EQ(grouped.size(), 7u);
    EXPECT_EQ(entries, 29u);
    // The two orders differ by DMX alone, which stands last in the full order and is absent from
    // the offered one.
    EXPECT_EQ(ParameterRepertoire::groupOrder(),
        QStringList({"Common", "Audio", "Video", "MIDI", "OSC", "Csound", "Shell", "DMX"}));
    EXPECT_EQ(ParameterRepertoire::offeredGroupOrder(),
        QStringList({"Common", "Audio", "Video", "MIDI", "OSC", "Csound", "Shell"}));
}

// The full list keeps the table's own order, from volume to dmxSerialDevice. 36 entries and a set
// of 36 keys together prove that no key occurs twice, since a repeat would make the set smaller.
TEST_F(ParameterRepertoireTest, KeysHoldEveryEntryIncludingTheNeverOfferedDMXKeys)
{
    const QList<RepertoireEntry> &all = ParameterRepertoire::all();
    ASSERT_EQ(all.size(), 36);
    EXPECT_EQ(all.first().key, QStringLiteral("volume"));
    EXPECT_EQ(all.last().key, QStringLiteral("dmxSerialDevice"));
    const QSet<QString> &keys = ParameterRepertoire::keys();
    EXPECT_EQ(keys.size(), 36);
    // Equal addresses show that one set is kept and handed out by reference, not built again for
    // each call.
    EXPECT_EQ(&keys, &ParameterRepertoire::keys());
    for (const RepertoireEntry &entry : all)
        EXPECT_TRUE(keys.contains(entry.key)) << entry.key.toStdString();
    for (const char *dmx :
        {"dmxTransport", "dmxChannel", "dmxUniverse", "dmxValueSource", "dmxIPAddress", "dmxPort", "dmxSerialDevice"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(dmx))) << dmx;

    qsizetype documentDefaults = 0;
    QSet<QString> automatableGroups;
    qsizetype automatable = 0;
    for (const RepertoireEntry &entry : all) {
        documentDefaults += std::holds_alternative<RepertoireDocumentDefault>(entry.fallback) ? 1 : 0;
        if (entry.automatable) {
            ++automatable;
            automatableGroups.insert(entry.group);
        }
    }
    EXPECT_EQ(documentDefaults, 14);
    // 16 is the size of the Common, Audio and Video groups together, 4 + 3 + 9. With the check on
    // the group names below, that means the flag holds for those groups as a whole.
    EXPECT_EQ(automatable, 16);
    EXPECT_EQ(automatableGroups, QSet<QString>({"Common", "Audio", "Video"}));
}

// An empty text, as for shellCommand, is a fallback in its own right and differs from the document
// default. The flag is checked beside it because a number does not imply it: ctlId falls back to 1
// and is not automatable.
TEST_F(ParameterRepertoireTest, EntriesCarryTheirFallbacks)
{
    const struct
    {
        const char *key;
        RepertoireFallback fallback;
        bool automatable;
    } cases[] = {
        {"midiValueSource", QStringLiteral("volume"), false},
        {"shellValueSource", QStringLiteral("volume"), false},
        {"oscType", QStringLiteral("auto"), false},
        {"shellCommand", QString(), false},
        {"pitch", 60.0, true},
        {"frequency", 440.0, true},
        {"pan", 1.0, true},
        {"ctlId", 1.0, false},
        {"midiChannel", RepertoireDocumentDefault{}, false},
        {"dmxPort", RepertoireDocumentDefault{}, false},
    };
    const ParameterRepertoire repertoire;
    for (const auto &c : cases) {
        const std::optional<RepertoireEntry> entry = repertoire.entry(QString::fromLatin1(c.key));
        ASSERT_TRUE(entry) << c.key;
        EXPECT_EQ(describe(entry->fallback), describe(c.fallback)) << c.key;
        EXPECT_EQ(entry->automatable, c.automatable) << c.key;
    }
    // A key outside the table gives no entry, and the lookup minds upper and lower case, so
    // "Pitch" does not find pitch.
    EXPECT_FALSE(repertoire.entry(QStringLiteral("loudness")));
    EXPECT_FALSE(repertoire.entry(QStringLiteral("Pitch")));
}

// The expected texts write dashes, the arrow and similar characters as escapes, so the encoding of
// the source cannot alter them. A difference is reported by its code unit, because two dashes that
// look alike would print alike.
TEST_F(ParameterRepertoireTest, DetailTextsAreKeptCharacterByCharacter)
{
    const struct
    {
        const char *key;
        const char16_t *detail;
    } cases[] = {
        {"pan",
            u"Where the sound sits among the document's output channels (Players \u25B8 Output Setup): 1 is the first "
            u"channel, 1.5 halfway to the second."},
        {"sourceX", u"Left edge of the crop taken from the source frame, 0\u2013100%."},
        {"targetY", u"Bottom edge of the drawn clip, 0\u2013100% UP from the bottom of the output."},
        {"cent", u"Detuning in cents \u2014 the Cent container's own parameter."},
        {"midiChannel", u"MIDI channel, as shown in the UI (1\u201316)."},
        {"dmxChannel", u"DMX channel to set, 1\u2013512."},
        {"shellCommand", u"The command line to run. \"$VAL\" in it is replaced by shellValueSource's value."},
    };
    const ParameterRepertoire repertoire;
    for (const auto &c : cases) {
        const std::optional<RepertoireEntry> entry = repertoire.entry(QString::fromLatin1(c.key));
        ASSERT_TRUE(entry) << c.key;
        const QString want = QString::fromUtf16(c.detail);
        const QString &got = entry->detail;
        // The loop stops at the shorter text, so one that was merely cut off would get through it;
        // the length catches that.
        EXPECT_EQ(got.size(), want.size()) << c.key;
        for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
            if (got.at(i) != want.at(i)) {
                ADD_FAILURE() << c.key << ": code unit " << i << " is U+" << std::hex << unsigned(got.at(i).unicode())
                              << ", wanted U+" << unsigned(want.at(i).unicode());
                // One missing character shifts the rest, so the first difference is the useful one
                // and those after it would be noise.
                break;
            }
    }
}

TEST_F(ParameterRepertoireTest, TimelineReadsTheTable)
{
    QString id;
    step([&] { id = doc.strips().addStrip(); });
    EXPECT_EQ(doc.strips().defaultValue(QStringLiteral("pitch"), id), 60);
    EXPECT_EQ(doc.strips().defaultValue(QStringLiteral("zoom"), id), 100);
    // A text or document-default fallback starts a point at 0.
    EXPECT_EQ(doc.strips().defaultValue(QStringLiteral("midiChannel"), id), 0);
    EXPECT_EQ(doc.strips().defaultValue(QStringLiteral("shellValueSource"), id), 0);
    EXPECT_EQ(doc.strips().defaultValue(QStringLiteral("unknown"), id), 0);

    // The flexible axis offers the automatable keys that a container does not already show.
    step([&] { doc.strips().setContainerType(id, doc.strips().strip(id)->layers.first().id, QStringLiteral("Flex")); });
    std::vector<std::pair<std::string, std::vector<std::string>>> offered;
    for (const InspectorKeySuggestionGroup &group : doc.strips().flexParameterSuggestionGroups(id)) {
        std::vector<std::string> keys;
        for (const InspectorKeySuggestion &suggestion : group.suggestions)
            keys.push_back(suggestion.key.toStdString());
        offered.emplace_back(group.name.toStdString(), keys);
    }
    // What is absent matters as much as what is listed. Of the 16 automatable keys the whole
    // Common group, pan and opacity are left out, as containers show them already, and a group
    // with nothing left does not appear at all.
    const std::vector<std::pair<std::string, std::vector<std::string>>> want{{"Audio", {"audioStart", "spread"}},
        {"Video", {"sizeX", "sizeY", "sourceX", "sourceY", "targetX", "targetY", "videoStart", "zoom"}}};
    EXPECT_EQ(offered, want);
}

} // namespace
