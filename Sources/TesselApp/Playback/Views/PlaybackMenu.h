#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QAction;
class QMenuBar;
class TesselAudioHost;
class TesselDocument;

/// The window's Players menu until the timeline's transport comes: Play starts the document from
/// its beginning on the application's audio host, Stop ends the run; Bounce to Disk… and Render
/// Video to File… ask for a destination and render with the preferences' settings (the options
/// sheets are not built yet).
class PlaybackMenu : public QObject
{
    Q_OBJECT

public:
    PlaybackMenu(QMenuBar &menuBar, TesselDocument &document, QObject *parent = nullptr);

    /// The application's one audio host; none leaves the command disabled.
    static void install(TesselAudioHost *host);
    static TesselAudioHost *installedHost();

    QAction *playAction() const { return m_play; }
    QAction *bounceAction() const { return m_bounce; }
    QAction *renderVideoAction() const { return m_renderVideo; }

private:
    void update();
    void bounce();
    void renderVideo();

    QPointer<TesselDocument> m_document;
    QAction *m_play = nullptr;
    QAction *m_bounce = nullptr;
    QAction *m_renderVideo = nullptr;
};
