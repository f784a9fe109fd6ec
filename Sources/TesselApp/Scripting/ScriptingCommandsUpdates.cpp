// ScriptingCommands: the update and colour commands.
#include "TesselApp/Scripting/ScriptingCommands.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Help/UpdateChecker.h"

#include <TesselCore/ObjectModel/Envelope.h>
#include <TesselCore/ObjectModel/FFT.h>
#include <TesselCore/ObjectModel/PitchContour.h>
#include <TesselCore/TesselDefaultsKeys.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

// Drives the shared update checker and sets object colours on the open document's canvas. The
// update commands need no document. `updates.checkNow` only starts a check, and the caller follows
// it through `updates.status`, whose count of completed checks it compares with the one it was
// given. A feed chosen with `updates.useFeed` is set on the shared checker, so it applies to
// checks started by later commands. The colour commands wait for a document first; picks belong to
// an edit that lasts until it is ended.
constexpr double documentWait = 10;

// Joins the checker's live state with two stored defaults. A setting that was never stored reads
// "notAsked", and without a skipped version "skipped" is null, so both members are there in either
// case.
ScriptValue updateStatus()
{
    const UpdateChecker::Status status = UpdateChecker::shared().status();
    const TesselUserDefaults &defaults = TesselUserDefaults::standard();
    const std::optional<QString> setting = defaults.stringValue(QString(TesselDefaultsKeys::updateCheck));
    const std::optional<QString> skipped = defaults.stringValue(QString(TesselDefaultsKeys::skippedUpdateVersion));
    return ScriptValue{{"setting", setting.value_or(QStringLiteral("notAsked"))},
        {"skipped", skipped ? ScriptValue(*skipped) : ScriptValue()},
        {"checks", ScriptValue::integer(status.completedChecks)}, {"busy", status.busy},
        {"lastOutcome", status.lastOutcome}};
}

} // namespace

void ScriptingCommands::registerUpdates(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("updates.firstRunQuestion"),
        QStringLiteral(
            "Shows the update check's first-launch question now; the answer is stored as at a real first launch."),
        {}, [](ScriptValue) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            UpdateChecker::shared().askFirstRunQuestionNow();
            // Says that the question was asked for, not how it was answered; a stored answer shows
            // up as "setting" in `updates.status`.
            co_return ScriptValue{{"shown", true}};
        });
    // Read once, at registration, for the help text alone. QString's arg() replaces both %1 marks
    // with it.
    const QString host = UpdateChecker::shared().url().host();
    registry.registerCommand(QStringLiteral("updates.useFeed"),
        QStringLiteral("For this run the update check reads this text (json) or file (path) instead of %1; with "
                       "neither, %1 again.")
            .arg(host),
        {Parameter(QStringLiteral("json"), QStringLiteral("string"), QStringLiteral("version.json's text"), true),
            Parameter(
                QStringLiteral("path"), QStringLiteral("string"), QStringLiteral("A file to read it from"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            UpdateChecker &checker = UpdateChecker::shared();
            // The text wins over the file: with both given, "path" is never read.
            if (const std::optional<QString> json = parameters.optionalString(QStringLiteral("json"))) {
                checker.setFeedSource(UpdateChecker::FeedSource::text(*json));
                co_return ScriptValue{{"source", "text"}};
            }
            if (const std::optional<QString> path = parameters.optionalString(QStringLiteral("path"))) {
                // The expanded path is also what the answer reports, so the caller sees which file
                // will be read.
                const QString expanded = expandingTilde(*path);
                checker.setFeedSource(UpdateChecker::FeedSource::file(expanded));
                co_return ScriptValue{{"source", expanded}};
            }
            // Reached with neither parameter, which makes an empty request the way back to the
            // server after a test feed.
            checker.setFeedSource(UpdateChecker::FeedSource::server());
            co_return ScriptValue{{"source", checker.url().toString()}};
        });
    registry.registerCommand(QStringLiteral("updates.checkNow"),
        QStringLiteral("Runs the update check now: automatic as at launch (a skipped version stays quiet), or as "
                       "Check for Updates\u2026."),
        {Parameter(QStringLiteral("automatic"), QStringLiteral("bool"),
            QStringLiteral("As the launch check (default: as the menu item)"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            const bool automatic = parameters.optionalBool(QStringLiteral("automatic")).value_or(false);
            UpdateChecker &checker = UpdateChecker::shared();
            // Has to be read before the check starts, or a quick check might already be counted.
            // If it is 3, the caller polls `updates.status` until "checks" reaches 4.
            const qint64 before = checker.status().completedChecks;
            checker.checkNowForTester(automatic);
            co_return ScriptValue{{"started", true}, {"checksBefore", ScriptValue::integer(before)}};
        });
    // The one handler here that does not move to the main thread. Whatever is added to
    // updateStatus() must therefore be readable from another thread.
    registry.registerOffMain(QStringLiteral("updates.status"),
        QStringLiteral(
            "The update check: the setting, the skipped version, how many checks ran and what the last one came to."),
        {}, [](ScriptValue) -> ScriptTask { co_return updateStatus(); });
    registry.registerCommand(QStringLiteral("colour.setObjectColour"),
        QStringLiteral("Sets an envelope's or pitch contour's colour (hex), or an FFT's two (mid, high), as the "
                       "colour panel does: one call per pick."),
        {Parameter(QStringLiteral("id"), QStringLiteral("string"), QStringLiteral("The object's id")),
            Parameter(QStringLiteral("hex"), QStringLiteral("string"),
                QStringLiteral("6-digit hex, for an envelope or pitch contour"), true),
            Parameter(QStringLiteral("mid"), QStringLiteral("string"), QStringLiteral("An FFT's mid colour"), true),
            Parameter(QStringLiteral("high"), QStringLiteral("string"), QStringLiteral("An FFT's loud colour"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            co_await openDocument(documentWait);
            TesselDocument &document = *linkedDocument().second;
            const QString id = parameters.string(QStringLiteral("id"));
            const TesselObjectPtr object = document.objectIndex().value(id);
            if (!object)
                throw ScriptError::failed(QStringLiteral("No such object"));
            TesselCanvas &canvas = document.canvas();
            // The object's type decides which colours are read, which is why "hex", "mid" and
            // "high" are all declared optional. Only the first cast that succeeds takes effect, so
            // a derived type has to be tested ahead of its base.
            if (std::dynamic_pointer_cast<PitchContour>(object))
                canvas.setPitchContourColour(id, parameters.string(QStringLiteral("hex")));
            else if (std::dynamic_pointer_cast<Envelope>(object))
                canvas.setEnvelopeColour(id, parameters.string(QStringLiteral("hex")));
            else if (std::dynamic_pointer_cast<FFT>(object)) {
                // Fetched on its own line because C++ fixes no order for evaluating arguments;
                // this way "mid" is always looked up before "high".
                const QString mid = parameters.string(QStringLiteral("mid"));
                canvas.setFFTColours(id, mid, parameters.string(QStringLiteral("high")));
            } else
                throw ScriptError::failed(QStringLiteral("Not an envelope, pitch contour or FFT"));
            // Copied before settling, so that nothing after the suspension needs the document or
            // its canvas.
            const QString type = object->type();
            co_await ScriptThreads::settle();
            co_return ScriptValue{{"type", type}};
        });
    registry.registerCommand(QStringLiteral("colour.endObjectColourEdit"),
        QStringLiteral("Ends a colour edit, as closing the colour panel does: the next pick is a new undo step."), {},
        [](ScriptValue) -> ScriptTask {
            co_await openDocument(documentWait);
            // Drops the edit that successive picks share, so the next pick starts a new one.
            linkedDocument().second->canvas().objectColourEdit.reset();
            co_return ScriptValue{{"ended", true}};
        });
}
