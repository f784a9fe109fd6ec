// ScriptingCommands: the player events command.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Playback/PlayableEvent.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <algorithm>

using Parameter = ScriptCommandRegistry::Parameter;

// Answers the `players.events` command from the playback cache. The handler waits for a document,
// checks the strip filter, builds the key set and passes both to playerEvents(), which has the
// cache gathered if needed and turns it into an array with one object per event. Both filters are
// optionals: an unset one lets everything through. Bad input throws a ScriptError before playback
// is touched.
ScriptValue ScriptingCommands::scriptValue(const TCValue &value)
{
    return ScriptValue::fromFoundation(value);
}

ScriptValue ScriptingCommands::playerEvents(
    TesselDocument &document, const std::optional<QString> &strip, const std::optional<QSet<QString>> &keys)
{
    DocumentPlayback &playback = document.playback();
    // Must come before the cache is read: both the reserve and the loop below work on what this
    // leaves there.
    playback.gatherIfNeeded();
    ScriptValue::Array out;
    out.reserve(playback.cachedPlayableEvents.size());
    for (const PlayableEvent &event : playback.cachedPlayableEvents) {
        if (strip && event.stripID() != *strip)
            continue;
        std::vector<ScriptValue::Member> values;
        values.reserve(std::size_t(event.values().size()));
        for (const TCDictionaryEntry &entry : event.values()) {
            const QString key = entry.key.string();
            // Unset keys keep every value, an empty set keeps none. The event itself stays in the
            // list either way, with an empty "values" object when nothing matches.
            if (!keys || keys->contains(key))
                values.emplace_back(key, scriptValue(entry.value));
        }
        ScriptValue::Object members;
        members.reserve(5);
        members.emplace_back(QStringLiteral("duration"), event.duration());
        members.emplace_back(QStringLiteral("object"), event.objectID());
        members.emplace_back(QStringLiteral("strip"), event.stripID());
        members.emplace_back(QStringLiteral("time"), event.time());
        members.emplace_back(QStringLiteral("values"), ScriptValue::object(std::move(values)));
        // The members above are appended in ascending key order, and nothing in this method sorts
        // them, so a new one has to go in at its place.
        out.push_back(ScriptValue::sortedObject(std::move(members)));
    }
    return ScriptValue(std::move(out));
}

void ScriptingCommands::registerPlayers(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("players.events"),
        QStringLiteral("What playback hands the players: every event of the strips that can be heard (or of one "
                       "strip), with its time, duration and values, automation curves included. Plays nothing."),
        {Parameter(QStringLiteral("strip"), QStringLiteral("string"), QStringLiteral("Only this strip's events"), true),
            Parameter(QStringLiteral("keys"), QStringLiteral("array"),
                QStringLiteral("Only these values, e.g. [\"opacity\", \"opacityEnvelope\"]"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(10);
            TesselDocument &document = *linkedDocument().second;
            const std::optional<QString> strip = parameters.optionalString(QStringLiteral("strip"));
            if (strip) {
                const QList<Strip> &strips = document.strips().strips();
                // Without this check a mistyped id would give an empty array, the same answer as a
                // strip that has no events.
                if (std::none_of(strips.cbegin(), strips.cend(), [&](const Strip &s) { return s.id == *strip; }))
                    throw ScriptError::failed(QStringLiteral("No such strip"));
            }
            std::optional<QSet<QString>> keys;
            if (const std::optional<ScriptValue> given = parameters[QStringLiteral("keys")];
                given && !given->isNull()) {
                if (!given->isArray())
                    throw ScriptError::invalidParams(QStringLiteral("'keys' must be an array"));
                // Set before the loop, so that an empty array means "no values" and not "no
                // filter". Elements that give no string are skipped and duplicates collapse:
                // ["opacity", "opacity"] becomes a set of one.
                keys.emplace();
                for (const ScriptValue &element : *given->arrayElements())
                    if (const std::optional<QString> key = element.stringValue())
                        keys->insert(*key);
            }
            co_return playerEvents(document, strip, keys);
        });
}
