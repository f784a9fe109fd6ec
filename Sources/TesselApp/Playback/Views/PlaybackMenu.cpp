#include "TesselApp/Playback/Views/PlaybackMenu.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Video/DocumentVideo.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtCore/QFileInfo>

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <functional>

namespace {

QPointer<TesselAudioHost> &host()
{
    static QPointer<TesselAudioHost> installed;
    return installed;
}

// The save panel of a render command; `render` runs with the chosen path while the document lives.
void askForDestination(TesselDocument *document, const QString &message, const QString &proposedName,
    const QString &nameFilter, std::function<void(TesselDocument &, const QString &)> render)
{
    FilePanelService *panels = FilePanelService::installed();
    if (!document || !panels)
        return;
    FilePanelService::SaveRequest request;
    request.message = message;
    request.proposedName = proposedName;
    request.nameFilters = {nameFilter};
    request.defaultSuffix = QFileInfo(proposedName).suffix();
    panels->beginChoosingSaveDestination(
        request, [guard = QPointer<TesselDocument>(document), render](const std::optional<QString> &chosen) {
            if (guard && chosen)
                render(*guard, *chosen);
        });
}

} // namespace

void PlaybackMenu::install(TesselAudioHost *audioHost)
{
    host() = audioHost;
}

TesselAudioHost *PlaybackMenu::installedHost()
{
    return host();
}

PlaybackMenu::PlaybackMenu(QMenuBar &menuBar, TesselDocument &document, QObject *parent)
    : QObject(parent)
    , m_document(&document)
{
    QMenu *menu = menuBar.addMenu(QStringLiteral("Players"));
    menu->setObjectName(QStringLiteral("playersMenu"));
    m_play = menu->addAction(QStringLiteral("Play"));
    m_play->setObjectName(QStringLiteral("playAction"));
    m_play->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(m_play, &QAction::triggered, this, [this] {
        TesselAudioHost *audioHost = host();
        if (!m_document || !audioHost)
            return;
        DocumentPlayback &playback = m_document->playback();
        if (playback.isPlaying())
            playback.stopPlayback(*audioHost);
        else
            playback.startPlayback(*audioHost, 0);
    });
    menu->addSeparator();
    m_bounce = menu->addAction(QStringLiteral("Bounce to Disk\u2026"));
    m_bounce->setObjectName(QStringLiteral("bounceAction"));
    connect(m_bounce, &QAction::triggered, this, &PlaybackMenu::bounce);
    m_renderVideo = menu->addAction(QStringLiteral("Render Video to File\u2026"));
    m_renderVideo->setObjectName(QStringLiteral("renderVideoAction"));
    connect(m_renderVideo, &QAction::triggered, this, &PlaybackMenu::renderVideo);
    connect(&document.playback(), &DocumentPlayback::isPlayingChanged, this, &PlaybackMenu::update);
    update();
}

void PlaybackMenu::bounce()
{
    askForDestination(m_document, QStringLiteral("Bounce to Disk"), QStringLiteral("Bounce.wav"),
        QStringLiteral("WAV or AIFF audio (*.wav *.aif *.aiff)"), [](TesselDocument &document, const QString &chosen) {
            AudioBounceOptions options;
            const QString extension = QFileInfo(chosen).suffix().toLower();
            options.format = extension.startsWith(u"aif") ? AudioBounceFormat::aiff : AudioBounceFormat::wav;
            const QString fileName = QFileInfo(chosen).fileName();
            document.playback().bounceAudioFileEventsInBackground(options, chosen,
                [guard = QPointer<TesselDocument>(&document), fileName](
                    const std::optional<AudioBounceError> &error, const AudioBounceReport &report) {
                    if (!guard)
                        return;
                    if (error)
                        guard->notices().setErrorMessage(error->message());
                    else
                        guard->notices().setFunctionNotice(report.notice(fileName));
                });
        });
}

void PlaybackMenu::renderVideo()
{
    askForDestination(m_document, QStringLiteral("Render Video to File"), QStringLiteral("Render.mov"),
        QStringLiteral("QuickTime movies (*.mov)"), [](TesselDocument &document, const QString &chosen) {
            VideoRenderOptions options;
            if (TesselPreferences *preferences = ApplicationPreferences::instance()) {
                options.width = int(preferences->defaultVideoRenderWidth());
                options.height = int(preferences->defaultVideoRenderHeight());
                options.frameRate = preferences->defaultVideoRenderFrameRate();
                options.format = VideoRenderFormats::fromRawValue(preferences->defaultVideoRenderFormat())
                                     .value_or(VideoRenderFormat::h264);
                const TesselColour background = preferences->defaultVideoBackgroundColour();
                options.backgroundRed = background.red;
                options.backgroundGreen = background.green;
                options.backgroundBlue = background.blue;
            }
            options.includeAudio = true;
            document.video().renderVideoToFile(options, chosen);
        });
}

void PlaybackMenu::update()
{
    const bool playing = m_document && m_document->playback().isPlaying();
    m_play->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_play->setEnabled(m_document && host());
}
