#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QAction;
class QMenuBar;
class TesselAudioHost;
class TesselDocument;

/// The window's Players menu with its one playback command until the timeline's transport comes:
/// Play starts the document from its beginning on the application's audio host, Stop ends the run.
class PlaybackMenu : public QObject
{
    Q_OBJECT

public:
    PlaybackMenu(QMenuBar &menuBar, TesselDocument &document, QObject *parent = nullptr);

    /// The application's one audio host; none leaves the command disabled.
    static void install(TesselAudioHost *host);
    static TesselAudioHost *installedHost();

    QAction *playAction() const { return m_play; }

private:
    void update();

    QPointer<TesselDocument> m_document;
    QAction *m_play = nullptr;
};
