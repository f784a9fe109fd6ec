#include "TesselApp/Canvas/Views/ColorPanelDialog.h"
#include "TesselApp/Csound/Views/CsoundWindowContents.h"
#include "TesselApp/Functions/CustomScriptFunction.h"
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/FolderFunctionGraphLibrary.h"
#include "TesselApp/Functions/FunctionCatalog.h"
#include "TesselApp/Functions/Views/CustomScriptEditorWindow.h"
#include "TesselApp/Functions/Views/FunctionGraphEditorView.h"
#include "TesselApp/Functions/Views/LongRunQuestionBox.h"
#include "TesselApp/Help/Views/HelpHooks.h"
#include "TesselApp/MainWindow/Views/DocumentWindows.h"
#include "TesselApp/Plugins/PluginLoadReport.h"
#include "TesselApp/Plugins/PrivateComponents.h"
#include "TesselApp/Preferences/Views/SettingsView.h"
#include "TesselApp/Scripting/ScriptingChannel.h"
#include "TesselApp/Scripting/ScriptingPreferences.h"
#include "TesselApp/Scripting/Views/ApplicationWindowList.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/ApplicationQuit.h"
#include "TesselApp/Shell/DocumentAutosave.h"
#include "TesselApp/Shell/DocumentController.h"
#include "TesselApp/Shell/DocumentWindowRegistry.h"
#include "TesselApp/Shell/LastCloseQuit.h"
#include "TesselApp/Shell/LilyPondToolchain.h"
#include "TesselApp/Shell/OneDocument.h"
#include "TesselApp/Shell/RecoveryOffer.h"
#include "TesselApp/Shell/RecoveryStore.h"
#include "TesselApp/Shell/ScriptingSwitch.h"
#include "TesselApp/Shell/TesselApplicationInfo.h"
#include "TesselApp/Shell/TesselStartup.h"
#include "TesselApp/Shell/TesselTerminationWatcher.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"
#include "TesselApp/Shell/Views/CodeEditorWindowPresenter.h"
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"
#include "TesselApp/Shell/Views/FileDialogPanelService.h"
#include "TesselApp/Shell/Views/FileMenuTidy.h"
#include "TesselApp/Shell/Views/FilePanelKitDialogs.h"
#include "TesselApp/Shell/Views/KeyCommandFilters.h"
#include "TesselApp/Shell/Views/LoadProgressWindowController.h"
#include "TesselApp/Shell/Views/MediaPreviewWindowController.h"
#include "TesselApp/Shell/Views/PreferencesServices.h"
#include "TesselApp/Shell/Views/RecentDocumentsRefreshFilter.h"
#include "TesselApp/Shell/Views/SecondaryWindows.h"
#include "TesselApp/Shell/Views/UserDefaultsKitSettings.h"
#include "TesselApp/Spectral/DocumentSpectral.h"
#include "TesselApp/Spectral/Views/FFTEditorWindowPresenter.h"
#include "TesselApp/Tools/Views/ToolsHooks.h"

#include "TesselApp/MainWindow/Views/AuxiliaryPanelView.h"
#include "TesselApp/Playback/Views/PlaybackMenu.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"
#include "TesselApp/Video/Views/VideoPreviewView.h"
#include "TesselApp/Video/Views/VideoPreviewWindowController.h"
#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/MIDIPlayer.h"
#include "TesselPlayback/OSCPlayer.h"
#include "TesselPlayback/TesselAudioHost.h"
#include "TesselPlayback/TesselMIDIDeviceMonitor.h"

#include <TesselCore/TCHeapSettings.h>
#include <TesselCore/TCNotificationCenter.h>
#include <TesselCore/TesselUserDefaults.h>
#include <TesselPlugins/Registration/TesselPlugins.h>
#include <TesselPlugins/Views/TimeGridKitchenViewController.h>

#include <Controls/TesselTooltips.h>
#include <Menus/MenuMnemonics.h>
#include <Style/TesselDarkPalette.h>
#include <Style/TesselProxyStyle.h>
#include <Windows/AccessiblePopups.h>
#include <Windows/KitDialogs.h>
#include <Windows/ScreenFit.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

#include <clocale>
#include <optional>

int main(int argc, char *argv[])
{
    // First: until the watcher below reads them, signals wait in its pipe instead of ending the
    // process during the application's construction.
    TesselTerminationWatcher::catchSignals();
    TCKeepFreedHeapForReuse();
    // Before the application's accessible stands in for it.
    AccessiblePopups::installForApplication();
    QApplication app(argc, argv);
    // At once: a SIGTERM while the start-up is still going on (seconds on a slow machine) waits in
    // the watcher's pipe for the event loop rather than ending the process where it stands.
    TesselTerminationWatcher termination;
    // The Quit command's way, not the event loop's: the save question's answer then decides, and
    // a Discard leaves no process without a window behind.
    QObject::connect(
        &termination, &TesselTerminationWatcher::terminationRequested, &app, [] { ApplicationQuit::request(); });
    // Number formatting and parsing never follow the user's locale; QApplication has just set it.
    std::setlocale(LC_NUMERIC, "C");
    // Sizes written for narrower fonts and a frameless screen: every window's frame stays on screen.
    ScreenFit::installForApplication();
    // "-Key value" pairs override settings for this run; what remains may name a file to open.
    const QStringList positional = TesselUserDefaults::installArgumentOverlay(QApplication::arguments().mid(1));

    TesselStartup startup;
    // Before anything reads settings: a scripted run may bring a settings store of its own.
    startup.set(QStringLiteral("settingsRedirect"), [] {
        ScriptingPreferences::redirectIfAsked();
        QApplication::setApplicationName(TesselApplicationInfo::applicationName());
        QApplication::setApplicationVersion(TesselApplicationInfo::version());
        // No organisation name: per-user folders are ~/.local/share/Tessel and so on.
        QApplication::setOrganizationName(QString());
    });
    startup.set(
        QStringLiteral("toolTipDelay"), [] { QApplication::setStyle(new TesselProxyStyle(QStringLiteral("Fusion"))); });
    startup.set(QStringLiteral("appearance"), [] {
        QApplication::setPalette(TesselDarkPalette());
        // The installed desktop entry's id: the desktop matches windows to its menu entry and icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("de.dravolt.tessel"));
        QApplication::setWindowIcon(QIcon(QString::fromLatin1(DocumentLoadingGate::applicationIconPath)));
    });
    startup.set(QStringLiteral("cancelKey"), [&app] { app.installEventFilter(new CancelKeyFilter(&app)); });
    startup.set(QStringLiteral("fullScreenKey"), [&app] { app.installEventFilter(new FullScreenKeyFilter(&app)); });
    startup.set(QStringLiteral("privateComponentsKey"), [&app] {
        app.installEventFilter(new PrivateComponentsKeyFilter(&app));
        TesselStartup::note(PrivateComponents::shared().isHidden ? QStringLiteral("private components hidden")
                                                                 : QStringLiteral("private components shown"));
    });
    startup.set(QStringLiteral("launchUpdateCheck"),
        [] { ApplicationHooks::call(ApplicationHooks::shared().launchUpdateCheck); });
    // Built-ins first, so that a plug-in registered later under a built-in's name does not replace it.
    startup.set(QStringLiteral("builtInFunctions"), [] {
        TesselPlugins::registerAll();
        TesselPlugins::registerAllRecipes();
    });
    // Csound is looked for once in the background, so that the first playback finds it loaded.
    QFuture<bool> csoundProbe;
    startup.set(
        QStringLiteral("csoundProbe"), [&csoundProbe] { csoundProbe = QtConcurrent::run(&CsoundPlayer::isAvailable); });
    // The same for lilypond: the notation preview reads the cached path and never waits for a search.
    startup.set(QStringLiteral("lilyPondSearch"), [] { LilyPondToolchain::resolveInBackground(); });
    startup.set(QStringLiteral("inspectorChoices"), [] {
        TesselPlugins::registerInspectorChoices();
        MIDIPlayer::registerInspectorChoices();
        OSCPlayer::registerInspectorChoices();
        TimeGridKitchenViewController::install();
    });
    startup.set(QStringLiteral("progressWindow"), [] { LoadProgressWindowController::shared(); });
    startup.set(QStringLiteral("fileMenuTidy"), [] {
        FileMenuTidy::install();
        MenuMnemonics::follow();
    });
    startup.set(QStringLiteral("pluginLoaders"), [] { loadUserPlugins(); });
    startup.set(QStringLiteral("installationCheck"), [&app] {
        // Counted from the loop's first turn, after the failures above are recorded.
        QTimer::singleShot(0, &app, [&app] {
            QTimer::singleShot(
                2000, &app, [] { ApplicationHooks::call(ApplicationHooks::shared().installationCheckIfNeeded); });
        });
    });
    // The MIDI monitor's first look at the ports waits until the event loop runs, not for the check.
    startup.set(QStringLiteral("midiMonitor"),
        [&app] { QTimer::singleShot(0, &app, [] { TesselMIDIDeviceMonitor::shared(); }); });
    std::optional<ApplicationPreferences> preferences;
    startup.set(QStringLiteral("preferences"), [&preferences] {
        // Observers outside the kit hear of the tool-tip switch through the notification centre.
        QObject::connect(&TesselTooltips::shared(), &TesselTooltips::didChange, qApp, [] {
            TCNotificationCenter::defaultCenter().post(QString::fromLatin1(TesselTooltips::didChangeName), nullptr);
        });
        // Before the first window: the store hands the tool-tip switch and the texture to the kit.
        preferences.emplace(makePreferencesServices());
        TesselKitSettings::install(std::make_shared<UserDefaultsKitSettings>());
    });
    // The help fills the launch check's hook, which the start-up calls; the tools fill the
    // installation check's and the feedback link's.
    HelpHooks::install();
    ToolsHooks::install();
    // The shortcuts pane offers the Selection menu's functions.
    FunctionCatalog::installShortcutFunctions();
    startup.run();

    // The saved graphs of this run's graph folder, read once now and again when asked.
    FunctionGraphLibrary::setShared(
        std::make_shared<FolderFunctionGraphLibrary>(FolderFunctionGraphLibrary::defaultDirectory(
            TesselUserDefaults::standard(), QProcessEnvironment::systemEnvironment())));

    // The one audio output of the application; it starts with the first playback or channel test.
    TesselAudioHost audioHost;
    PlaybackMenu::install(&audioHost);
    MediaPreviewWindowController::shared().setAudioHost(&audioHost);
    FFTPreviewEngine::setHostProvider([&audioHost] { return &audioHost; });
    PlaybackMenu::installVideoPreview([](TesselDocument &document, TesselAudioHost *host) {
        VideoPreviewWindowController::show(document, host, ApplicationPreferences::instance());
    });
    AuxiliaryPanelView::videoPreviewFactory() = [](TesselDocument &document, TesselAudioHost *host) -> QWidget * {
        return new VideoPreviewView(document, host, ApplicationPreferences::instance());
    };
    ApplicationHooks::shared().settingsContent
        = [&audioHost] { return new SettingsView(ApplicationPreferences::shared(), &audioHost); };

    FileDialogPanelService panels;
    FilePanelService::install(&panels);
    KitDialogs::install(std::make_shared<FilePanelKitDialogs>());
    ColorPanelDialog colourPanel;
    ColorPanelBridge::install(&colourPanel);
    CodeEditorWindowPresenter codeEditor;
    CodeEditorPresenter::install(&codeEditor);
    FFTEditorWindowPresenter fftEditor;
    DocumentSpectral::setPresenter(&fftEditor);
    CustomScriptLibrary::setShared(std::make_shared<CustomScriptLibrary>(CustomScriptLibrary::defaultDirectory()));
    LongRunQuestionBox longRunQuestion;
    LongRunQuestion::install(&longRunQuestion);
    // An endless script must not hold the thread pool at exit.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { CustomScriptFunction::interruptAllRuns(2000); });
    CustomScriptEditorWindow::installWindowContents();
    CsoundWindowContents::install();
    FunctionGraphEditorView::installWindowContents();

    // One document at a time: the application ends when a close leaves none and no open or new
    // request is on its way, not when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        DocumentWindows windows;
        DocumentController controller(windows);
        DocumentSpectral::followSaveAs(controller);
        OneDocument oneDocument(controller);
        windows.setOneDocument(&oneDocument);
        // Edited documents keep a recovery copy; the copies a crash or a kill left are offered once
        // the first window is up.
        RecoveryStore recoveryStore(RecoveryStore::defaultFolder(QProcessEnvironment::systemEnvironment()));
        DocumentAutosave autosave(controller, recoveryStore);
        RecoveryOffer recoveryOffer(oneDocument, autosave);
        QObject::connect(
            &oneDocument, &OneDocument::hasLaunchedChanged, &app, [&recoveryOffer] { recoveryOffer.start(); });
        RecentDocumentsRefreshFilter recentRefresh(oneDocument.recentDocuments());
        QObject::connect(&oneDocument, &OneDocument::hasLaunchedChanged, &app,
            [] { TesselStartup::note(QStringLiteral("first document window shown")); });
        // The windows of the Csound editors and the media preview go with the document.
        DocumentWindowRegistry::shared().setSceneCloser([] {
            SecondaryWindows::closeDocumentScenes();
            MediaPreviewWindowController::shared().close();
        });
        // A scripted run outlives its last document and ends with app.quit.
        std::optional<LastCloseQuit> lastClose;
        if (!ScriptingSwitch::isEnabled(TesselUserDefaults::standard(), QProcessEnvironment::systemEnvironment()))
            lastClose.emplace(oneDocument, [&windows] { return !windows.windows().isEmpty(); });
        ApplicationWindowList windowList;
        ScriptingWindowList::install(&windowList);
        ScriptingChannel::startIfEnabled();

        if (!positional.isEmpty())
            oneDocument.open(positional.first());
        else
            oneDocument.newDocument();
        status = QApplication::exec();
        // Requests still in flight are abandoned before the document and its windows go.
        ScriptingChannel::closeConnections();
        ScriptingWindowList::install(nullptr);
        SecondaryWindows::closeAll();
        DocumentWindowRegistry::shared().setSceneCloser({});
    }
    CsoundWindowContents::uninstall();
    PlaybackMenu::install(nullptr);
    MediaPreviewWindowController::shared().setAudioHost(nullptr);
    FFTPreviewEngine::setHostProvider({});
    PlaybackMenu::installVideoPreview(nullptr);
    LongRunQuestion::install(nullptr);
    FunctionGraphLibrary::setShared(nullptr);
    CodeEditorPresenter::install(nullptr);
    DocumentSpectral::setPresenter(nullptr);
    ColorPanelBridge::install(nullptr);
    KitDialogs::install(nullptr);
    FilePanelService::install(nullptr);
    TesselKitSettings::install(nullptr);
    return status;
}
