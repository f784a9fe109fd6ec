#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class TesselAudioHost;
class TesselDocument;

/// The Players menu: it only raises the document's sheet and log-tab requests and opens windows;
/// the document window answers the requests. Every item is disabled while no document is focused.
/// Play (Ctrl+Return) is a window command beside it; a document window hands it the timeline's
/// toggle, so that it plays from the cursor as Space does.
class PlaybackMenu : public QObject
{
    Q_OBJECT

public:
    using DocumentSource = std::function<TesselDocument *()>;
    using WindowOpener = std::function<void(const QString &identifier)>;

    /// `document` names the focused document (none: all disabled); `openWindow` opens a window
    /// scene by identifier.
    PlaybackMenu(QMenuBar &menuBar, DocumentSource document, WindowOpener openWindow, QObject *parent = nullptr);
    /// The menu of one document's window; window scenes open through `SecondaryWindows`.
    PlaybackMenu(QMenuBar &menuBar, TesselDocument &document, QObject *parent = nullptr);

    /// The application's one audio host; none leaves Play disabled.
    static void install(TesselAudioHost *host);
    static TesselAudioHost *installedHost();

    /// Opens the document's video preview; none leaves "Video Preview…" disabled.
    using PreviewOpener = std::function<void(TesselDocument &, TesselAudioHost *)>;
    static void installVideoPreview(PreviewOpener opener);

    /// What Play does once a document and the host are there; none starts the whole document from 0.
    void setPlayToggle(std::function<void()> toggle) { m_playToggle = std::move(toggle); }

    QMenu *menu() const { return m_menu; }
    /// The eight items in menu order.
    QList<QAction *> items() const;
    QAction *playAction() const { return m_play; }
    QAction *outputSetupAction() const { return m_outputSetup; }
    QAction *csoundPatchAction() const { return m_csoundPatch; }
    QAction *videoPreviewAction() const { return m_videoPreview; }
    QAction *playerLogAction() const { return m_playerLog; }
    QAction *shellOutputAction() const { return m_shellOutput; }
    QAction *csoundLogAction() const { return m_csoundLog; }
    QAction *bounceAction() const { return m_bounce; }
    QAction *renderVideoAction() const { return m_renderVideo; }

    /// Enables the items from the focused document; the menu also runs it before it shows.
    void update();

private:
    QAction *addItem(const QString &title, const char *objectName, std::function<void(TesselDocument &)> run);
    void watch(TesselDocument *document);

    DocumentSource m_document;
    WindowOpener m_openWindow;
    std::function<void()> m_playToggle;
    QPointer<TesselDocument> m_watched;
    QMenu *m_menu = nullptr;
    QAction *m_play = nullptr;
    QAction *m_outputSetup = nullptr;
    QAction *m_csoundPatch = nullptr;
    QAction *m_videoPreview = nullptr;
    QAction *m_playerLog = nullptr;
    QAction *m_shellOutput = nullptr;
    QAction *m_csoundLog = nullptr;
    QAction *m_bounce = nullptr;
    QAction *m_renderVideo = nullptr;
};
