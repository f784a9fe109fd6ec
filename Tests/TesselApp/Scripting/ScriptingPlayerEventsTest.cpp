// players.events: the cached events of the audible strips in gathering order (not by time), one
// strip's, the key filter, values as scripts see them, and the refusals through the registry.
#include "../Playback/DocumentPlaybackTestSupport.h"
#include "ScriptingDocumentTestSupport.h"

#include <QtCore/QTimeZone>

using namespace EventCardsTesting;

namespace {

class PlayerEventsTest : public PlaybackTesting::PlaybackTest
{
protected:
    // Passes both filters on unchanged and gives the reply as JSON text, so a test compares the
    // order of the events and of their fields along with the values. An empty key set is a filter
    // of its own and not the same as no filter.
    std::string events(
        const std::optional<QString> &strip = std::nullopt, const std::optional<QSet<QString>> &keys = std::nullopt)
    {
        return ScriptingCommands::playerEvents(doc, strip, keys).jsonData().toStdString();
    }
};

} // namespace

TEST_F(PlayerEventsTest, AudibleStripsInGatheringOrderWithTheirValues)
{
    EXPECT_EQ(events(), "[]") << "no strip has a player";
    // The later sequence's leaf starts first on the timeline but comes second in its strip.
    const TesselObjectPtr late = sequence(QStringLiteral("late"), 2, 4);
    put(late->subObjects()[0], "pitch", TCValue(60));
    put(late->subObjects()[1], "pitch", TCValue(62.5));
    const TesselObjectPtr early = sequence(QStringLiteral("early"), 1);
    const QString one = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("late"));
    const QString two = addPlayerStrip(QStringLiteral("midi"), QStringLiteral("early"));
    doc.noteEdit();

    // Without a key filter the values may hold more than this test has set, so the comparison
    // stops at their opening brace.
    const QString all = QString::fromStdString(events());
    EXPECT_TRUE(all.startsWith(
        QStringLiteral(R"([{"duration":0.5,"object":"late1","strip":"%1","time":4,"values":{)").arg(one)))
        << all.toStdString();
    // The times run 4, 5, 0: the first strip's events all come before the second's, where sorting
    // by time would put early1 in front. early1 has no pitch and is still listed, with empty
    // values, and the unknown key "nothing" adds no entry, not even a null.
    const std::string pitches = QStringLiteral(R"([{"duration":0.5,"object":"late1","strip":"%1","time":4,)"
                                               R"("values":{"pitch":60}},)"
                                               R"({"duration":0.5,"object":"late2","strip":"%1","time":5,)"
                                               R"("values":{"pitch":62.5}},)"
                                               R"({"duration":0.5,"object":"early1","strip":"%2","time":0,)"
                                               R"("values":{}}])")
                                    .arg(one, two)
                                    .toStdString();
    EXPECT_EQ(events(std::nullopt, QSet<QString>{"pitch", "nothing"}), pitches);
    EXPECT_EQ(events(two, QSet<QString>{}),
        QStringLiteral(R"([{"duration":0.5,"object":"early1","strip":"%1","time":0,"values":{}}])")
            .arg(two)
            .toStdString());
    // Asked again after a query with other keys, because a filter must shape only its own reply
    // and leave the cached events whole.
    EXPECT_EQ(events(std::nullopt, QSet<QString>{"pitch", "nothing"}), pitches) << "the same twice";

    // A muted strip, and one silenced by another's solo, play nothing.
    updateStrip(two, [](Strip &s) { s.muted = true; });
    // Naming a muted strip is no error: it exists, so the answer is an empty list and not a
    // refusal.
    EXPECT_EQ(events(two), "[]");
    updateStrip(two, [](Strip &s) { s.muted = false; });
    // The mute is taken back first, so that only the other strip's solo can silence this one.
    updateStrip(one, [](Strip &s) { s.solo = true; });
    EXPECT_EQ(events(two), "[]");
    EXPECT_NE(events(one), "[]");
}

// Nested arrays and dictionaries are converted too, and 7 stays free of a fraction. Kinds that
// JSON lacks become text: three bytes give only their count, "3 bytes", and a UTC date gives ISO
// text with milliseconds and a Z.
TEST(ScriptingPlayerValues, StoredValuesKeepTheirKinds)
{
    TCDictionary inner;
    inner.insert(QStringLiteral("on"), TCValue(false));
    const struct
    {
        TCValue value;
        const char *json;
    } cases[] = {
        {TCValue(true), "true"},
        {TCValue(7), "7"},
        {TCValue(-0.25), "-0.25"},
        {TCValue(QStringLiteral("cc")), R"("cc")"},
        {TCValue(TCArray{TCValue(1), TCValue(2.5)}), "[1,2.5]"},
        {TCValue(inner), R"({"on":false})"},
        {TCValue(), "null"},
        {TCValue(QByteArray("abc")), R"("3 bytes")"},
        {TCValue(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)), R"("2026-01-02T03:04:05.000Z")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScriptingCommands::scriptValue(c.value).jsonData().toStdString(), c.json);
}

class ScriptingPlayerEventsCommandTest : public ScriptingTesting::ScriptingDocumentTest
{ };

TEST_F(ScriptingPlayerEventsCommandTest, RefusalsAndTheEmptyDocument)
{
    newLinkedDocument();
    EXPECT_EQ(text(result("players.events")), "[]");
    // An explicit null counts as a parameter left out.
    EXPECT_EQ(text(result("players.events", R"({"keys":null,"strip":null})")), "[]");
    EXPECT_EQ(failure("players.events", R"({"strip":"S9"})"), "-32000 No such strip");
    EXPECT_EQ(failure("players.events", R"({"strip":3})"), "-32602 'strip' must be a string");
    EXPECT_EQ(failure("players.events", R"({"keys":"opacity"})"), "-32602 'keys' must be an array");
    // With both parameters wrong, the strip is the one reported: it is looked up before the type
    // of the keys is checked.
    EXPECT_EQ(failure("players.events", R"({"strip":"S9","keys":"opacity"})"), "-32000 No such strip");
}
