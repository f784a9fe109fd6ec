/*
 * Builds the Players menu and a separate Play action, and carries out their commands on whichever
 * document the source function returns at that moment. Most items only set a flag or tab on the
 * document's notices; Play drives the document's playback directly. The audio host and the video
 * preview opener are installed once for the whole program and shared by all menus. update() brings
 * titles and enabled states in line, when the menu is about to show and when the watched document
 * starts or stops playing.
 */
#include "TesselApp/Playback/Views/PlaybackMenu.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"
#include "TesselPlayback/TesselAudioHost.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace {

// A weak pointer: once the host is destroyed this reads as null, and Play does nothing.
QPointer<TesselAudioHost> &host()
{
    static QPointer<TesselAudioHost> installed;
    return installed;
}

// Empty until installVideoPreview() runs; update() keeps the Video Preview item disabled until
// then.
PlaybackMenu::PreviewOpener &previewOpener()
{
    static PlaybackMenu::PreviewOpener opener;
    return opener;
}

// Clearing first makes a repeated choice of the shown tab bring the log window up again.
void showLogTab(TesselDocument &document, LogTab tab)
{
    document.notices().setLogWindowTab(std::nullopt);
    document.notices().setLogWindowTab(tab);
}

} // namespace

// Doesn't update menus that already exist. They pick up the host at their next update(), at the
// latest when the menu is opened.
void PlaybackMenu::install(TesselAudioHost *audioHost)
{
    host() = audioHost;
}

TesselAudioHost *PlaybackMenu::installedHost()
{
    return host();
}

void PlaybackMenu::installVideoPreview(PreviewOpener opener)
{
    previewOpener() = std::move(opener);
}

// For a menu tied to one document. The weak guard makes the source return null once that document
// is gone, and the menu then disables its items.
PlaybackMenu::PlaybackMenu(QMenuBar &menuBar, TesselDocument &document, QObject *parent)
    : PlaybackMenu(
        menuBar, [guard = QPointer<TesselDocument>(&document)]() -> TesselDocument * { return guard.data(); },
        [](const QString &identifier) { SecondaryWindows::open(identifier); }, parent)
{ }

PlaybackMenu::PlaybackMenu(QMenuBar &menuBar, DocumentSource document, WindowOpener openWindow, QObject *parent)
    : QObject(parent)
    , m_document(std::move(document))
    , m_openWindow(std::move(openWindow))
{
    m_menu = menuBar.addMenu(QStringLiteral("&Players"));
    m_menu->setObjectName(QStringLiteral("playersMenu"));

    m_outputSetup = addItem(QStringLiteral("Output Setup\u2026"), "outputSetupAction",
        [](TesselDocument &document) { document.notices().setShowOutputSetupSheet(true); });
    m_csoundPatch = addItem(QStringLiteral("Csound Patch\u2026"), "csoundPatchAction", [this](TesselDocument &) {
        if (m_openWindow)
            m_openWindow(QStringLiteral("csoundPatchEditor"));
    });
    m_csoundPatch->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    m_menu->addSeparator();
    m_videoPreview = addItem(QStringLiteral("Video Preview\u2026"), "videoPreviewAction", [](TesselDocument &document) {
        // Checked again when triggered, as the enabled state dates from the last update(). The
        // host passed on may be null.
        if (previewOpener())
            previewOpener()(document, host());
    });
    m_menu->addSeparator();
    m_playerLog = addItem(QStringLiteral("Player Log\u2026"), "playerLogAction",
        [](TesselDocument &document) { showLogTab(document, LogTab::Player); });
    m_shellOutput = addItem(QStringLiteral("Shell Output\u2026"), "shellOutputAction",
        [](TesselDocument &document) { showLogTab(document, LogTab::Shell); });
    m_csoundLog = addItem(QStringLiteral("Csound Log\u2026"), "csoundLogAction",
        [](TesselDocument &document) { showLogTab(document, LogTab::Csound); });
    m_menu->addSeparator();
    m_bounce = addItem(QStringLiteral("Bounce to Disk\u2026"), "bounceAction",
        [](TesselDocument &document) { document.notices().setShowBounceSheet(true); });
    m_renderVideo = addItem(QStringLiteral("Render Video to File\u2026"), "renderVideoAction",
        [](TesselDocument &document) { document.notices().setShowVideoRenderSheet(true); });

    // Owned by this object and not placed in the menu, so items() leaves it out and update()
    // handles it separately.
    m_play = new QAction(QStringLiteral("Play"), this);
    m_play->setObjectName(QStringLiteral("playAction"));
    m_play->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // A shortcut works only for an action attached to a widget. The window holds this one, so the
    // keys work without the menu being opened.
    if (QWidget *window = menuBar.parentWidget())
        window->addAction(m_play);
    connect(m_play, &QAction::triggered, this, [this] {
        TesselAudioHost *audioHost = host();
        TesselDocument *document = m_document ? m_document() : nullptr;
        if (!document || !audioHost)
            return;
        // An installed toggle replaces the play and stop logic below, but it still runs only when
        // there is a document and a host.
        if (m_playToggle) {
            m_playToggle();
            return;
        }
        DocumentPlayback &playback = document->playback();
        // A start still under way counts as playing, so a second press stops it instead of
        // starting again.
        if (playback.isPlaying() || playback.isStarting())
            playback.stopPlayback(*audioHost);
        else
            playback.startPlayback(*audioHost, 0);
    });
    connect(m_menu, &QMenu::aboutToShow, this, &PlaybackMenu::update);
    update();
}

QList<QAction *> PlaybackMenu::items() const
{
    return {
        m_outputSetup, m_csoundPatch, m_videoPreview, m_playerLog, m_shellOutput, m_csoundLog, m_bounce, m_renderVideo};
}

// Looks the document up when the item is triggered, not when it is made, so one menu can serve
// changing documents. `run` is called only with a document present.
QAction *PlaybackMenu::addItem(const QString &title, const char *objectName, std::function<void(TesselDocument &)> run)
{
    QAction *action = m_menu->addAction(title);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
        if (TesselDocument *document = m_document ? m_document() : nullptr)
            run(*document);
    });
    return action;
}

// Follows the playing state of one document at a time; null just ends the watching. The early
// return matters because update() calls this every time: without it each call would add another
// connection, and one change of state would run update() several times.
void PlaybackMenu::watch(TesselDocument *document)
{
    if (m_watched == document)
        return;
    if (m_watched)
        disconnect(&m_watched->playback(), nullptr, this, nullptr);
    m_watched = document;
    if (document)
        connect(&document->playback(), &DocumentPlayback::isPlayingChanged, this, &PlaybackMenu::update);
}

void PlaybackMenu::update()
{
    TesselDocument *document = m_document ? m_document() : nullptr;
    watch(document);
    for (QAction *item : items())
        item->setEnabled(document != nullptr);
    // Must come after the loop, which has just enabled this item along with the others. It needs
    // an installed opener as well as a document.
    m_videoPreview->setEnabled(document && previewOpener());
    const bool playing = document && document->playback().isPlaying();
    m_play->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_play->setEnabled(document && host());
}
