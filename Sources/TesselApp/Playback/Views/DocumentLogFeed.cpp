/*
 * Links a document's logs to a log view in three parts: a snapshot of the texts, the callbacks
 * that clear them, and the signals that say when to take a new snapshot. The callbacks hold the
 * document through a QPointer, so they may outlive it.
 */
#include "TesselApp/Playback/Views/DocumentLogFeed.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/PlaybackLogs.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"

#include <QtCore/QPointer>

namespace DocumentLogFeed {

LogWindowView::Inputs inputs(TesselDocument &document, LogTab selection)
{
    DocumentPlayback &playback = document.playback();
    LogWindowView::Inputs made;
    made.selection = selection;
    // Without a PlaybackLogs object the player, shell and Csound texts keep their defaults; the
    // script log comes from the playback itself.
    if (PlaybackLogs *logs = playback.logs()) {
        made.player = logs->playbackLog();
        made.shell = logs->shellOutputLog();
        made.csound = logs->csoundLog();
    }
    made.script = playback.scriptLog();
    return made;
}

LogWindowView::Actions actions(TesselDocument &document, std::function<void()> refreshed)
{
    const QPointer<TesselDocument> guarded(&document);
    LogWindowView::Actions made;
    // Builds a clear callback from a PlaybackLogs member function. The refresh runs even if there
    // was nothing to clear.
    const auto clearing = [guarded, refreshed](void (PlaybackLogs::*clear)()) {
        return [guarded, refreshed, clear] {
            if (guarded && guarded->playback().logs())
                (guarded->playback().logs()->*clear)();
            if (refreshed)
                refreshed();
        };
    };
    made.onClearPlayer = clearing(&PlaybackLogs::clearPlaybackLog);
    made.onClearShell = clearing(&PlaybackLogs::clearShellOutputLog);
    // Neither this nor the script clear calls refreshed, so a view has to hear of them through
    // csoundLogChanged and scriptLogChanged.
    made.onClearCsound = [guarded] {
        if (!guarded)
            return;
        // Lines still on their way must not come back after the clear.
        guarded->csound().unpublishedCsoundLog.clear();
        if (PlaybackLogs *cleared = guarded->playback().logs())
            cleared->clearCsoundLog();
    };
    made.onClearScript = [guarded] {
        if (guarded)
            guarded->playback().setScriptLog({});
    };
    made.onOpenTopic = [](const QString &topic) { HelpTopicPresenter::showTopic(topic); };
    return made;
}

void follow(TesselDocument &document, QObject *receiver, std::function<void()> changed)
{
    DocumentPlayback &playback = document.playback();
    QObject::connect(&playback, &DocumentPlayback::scriptLogChanged, receiver, changed);
    // Logs are looked up once, at this call; if there are none, just the script log is followed.
    if (PlaybackLogs *logs = playback.logs()) {
        QObject::connect(logs, &PlaybackLogs::playbackLogChanged, receiver, changed);
        QObject::connect(logs, &PlaybackLogs::shellOutputLogChanged, receiver, changed);
        QObject::connect(logs, &PlaybackLogs::csoundLogChanged, receiver, changed);
    }
}

} // namespace DocumentLogFeed
