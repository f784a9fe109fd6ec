#include "TesselApp/Playback/Views/PlaybackMenu.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

QPointer<TesselAudioHost> &host()
{
    static QPointer<TesselAudioHost> installed;
    return installed;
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
    connect(&document.playback(), &DocumentPlayback::isPlayingChanged, this, &PlaybackMenu::update);
    update();
}

void PlaybackMenu::update()
{
    const bool playing = m_document && m_document->playback().isPlaying();
    m_play->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_play->setEnabled(m_document && host());
}
