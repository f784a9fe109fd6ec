/*
 * Checks the shell around the documents: the start-up order, restoring a window's frame, settling
 * and closing windows, the list of loads in progress and the hiding of private components.
 * Start-up is tested in this process with recorded steps, then by running the real executable
 * offscreen and reading its log. The window registry, the progress list and the private components
 * are objects shared by the whole process, so tests that hook into them take out their handlers
 * and connections before their local variables go. The moc file included at the end is needed
 * because `FakeWindow` declares Q_OBJECT in a source file.
 */
#include "TesselTestSupport.h"

#include <TesselApp/Document/DocumentLoadProgress.h>
#include <TesselApp/Document/SavedWindowFrame.h>
#include <TesselApp/Plugins/PrivateComponents.h>
#include <TesselApp/Shell/DocumentWindowRegistry.h>
#include <TesselApp/Shell/SettlesBeforeDocumentClose.h>
#include <TesselApp/Shell/TesselStartup.h>
#include <TesselApp/Strips/ContainerTypes.h>

#include <TesselApp/Document/TesselDocument.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>

namespace {

// Runs the event loop several times over, because handling one event can queue another that a
// single pass may leave waiting.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// --- Start-up ---------------------------------------------------------------------------------

TEST(TesselStartup, RunsStepsInTheFixedOrderOnceWhateverTheOrderTheyWereSet)
{
    // The whole order is written out, so a step that is added, dropped or moved fails here until
    // this list agrees.
    EXPECT_EQ(TesselStartup::order(),
        QStringList(
            {"settingsRedirect", "toolTipDelay", "appearance", "cancelKey", "fullScreenKey", "privateComponentsKey",
                "launchUpdateCheck", "builtInFunctions", "csoundProbe", "lilyPondSearch", "inspectorChoices",
                "progressWindow", "fileMenuTidy", "pluginLoaders", "installationCheck", "midiMonitor", "preferences"}));

    // Four of the seventeen steps are set, last ones first. The run has to sort them into the
    // fixed order and pass over the thirteen that have no action.
    TesselStartup startup;
    QStringList calls;
    for (const char *name : {"preferences", "pluginLoaders", "builtInFunctions", "settingsRedirect"})
        ASSERT_TRUE(
            startup.set(QString::fromLatin1(name), [&calls, name] { calls.append(QString::fromLatin1(name)); }));
    // A name outside the fixed order is refused, so a misspelt step shows up when it is set and
    // does not silently never run.
    EXPECT_FALSE(startup.set(QStringLiteral("noSuchStep"), [] {}));
    startup.run();
    // The second run must add nothing to `calls`, which is compared only after both.
    startup.run();
    const QStringList expected{"settingsRedirect", "builtInFunctions", "pluginLoaders", "preferences"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(startup.ran(), expected);
}

namespace {

/// Runs the application (offscreen, in its own folders) until it logs its first window, then stops
/// it and answers what it logged.
QString startUpLog(const QString &executable, const TesselTest::TemporaryFolder &home, int *exitCode)
{
    QProcess app;
    QProcessEnvironment env = TesselTest::applicationEnvironment(home, QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("de.dravolt.tessel.startup.info=true"));
    app.setProcessEnvironment(env);
    // `waitForReadyRead` wakes for the current read channel only, and the log is read from
    // standard error. On the default channel each wait would last its full half second.
    app.setReadChannel(QProcess::StandardError);
    app.start(executable, {});
    EXPECT_TRUE(app.waitForStarted(10000));
    // Every step is logged before the first window, so that line is the moment to stop it.
    QByteArray log;
    // The loop also ends when the process stops by itself or after 60 seconds, so a start-up that
    // hangs or dies becomes a failed expectation with the log attached.
    QElapsedTimer clock;
    clock.start();
    while (!log.contains("Start-up: first document window shown") && app.state() == QProcess::Running
        && clock.elapsed() < 60000) {
        app.waitForReadyRead(500);
        log += app.readAllStandardError();
    }
    // An EXPECT, because the fatal ASSERT forms can't be used in a function that returns a value.
    EXPECT_TRUE(log.contains("Start-up: first document window shown")) << log.toStdString();
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    EXPECT_TRUE(app.waitForFinished(10000));
    *exitCode = app.exitCode();
    // Adds what was written between the last read in the loop and the exit.
    return QString::fromUtf8(log + app.readAllStandardError());
}

} // namespace

TEST(TesselStartup, TheApplicationLogsEveryStepInOrderBeforeItsFirstWindow)
{
    TesselTest::TemporaryFolder home;
    // Starts at a value that the expected 0 can't be mistaken for.
    int exitCode = -1;
    const QString log = startUpLog(QStringLiteral(TESSEL_EXECUTABLE), home, &exitCode);
    QStringList logged;
    // Takes only lines with a single word after the prefix. "Start-up: preferences" yields
    // "preferences", while "Start-up: first document window shown" doesn't match, as a space
    // follows "first" where the line would have to end.
    const QRegularExpression step(QStringLiteral("Start-up: (\\w+)$"), QRegularExpression::MultilineOption);
    for (auto it = step.globalMatch(log); it.hasNext();)
        logged.append(it.next().captured(1));
    EXPECT_EQ(logged, TesselStartup::order()) << log.toStdString();
    EXPECT_LT(log.indexOf(u"Start-up: preferences"), log.indexOf(u"Start-up: first document window shown"))
        << log.toStdString();
    // The process was stopped with SIGTERM, so a 0 here means it turned the signal into an
    // ordinary exit.
    EXPECT_EQ(exitCode, 0);
}

TEST(TesselStartup, TheMarkerBesideTheExecutableHidesThePrivateComponents)
{
    // The same executable, copied into a folder with and without the marker beside it.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "with HidePrivate" : "without");
        TesselTest::TemporaryFolder home;
        const QString executable = home.filePath(QStringLiteral("Tessel"));
        // The marker is looked for beside the executable, so each round runs a copy in its own
        // folder and the built executable's folder stays as it was.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSEL_EXECUTABLE), executable));
        // Makes sure the owner can run the copy, whatever permissions it arrived with.
        ASSERT_TRUE(QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner));
        // The marker is written empty: its presence is what counts, not its contents.
        if (marked)
            home.write(QString::fromLatin1(PrivateComponents::markerName), QByteArray());
        int exitCode = -1;
        const QString log = startUpLog(executable, home, &exitCode);
        EXPECT_TRUE(
            log.contains(marked ? u"Start-up: private components hidden" : u"Start-up: private components shown"))
            << log.toStdString();
        EXPECT_EQ(exitCode, 0);
    }
}

// --- Saved window frame --------------------------------------------------------------------------

TEST(SavedWindowFrame, RestorableFrameOntoTodaysScreens)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QRectF laptop(0, 0, 1440, 875);
    const QRectF right(1440, 0, 1920, 1080);
    struct Case
    {
        const char *what;
        QRectF frame;
        QList<QRectF> screens;
        QSizeF minimum;
        // Empty when there is nothing to restore: the frame is unusable or touches no screen.
        std::optional<QRectF> expected;
    };
    // A frame wholly on a screen is kept; one partly off is moved, and resized only where it has
    // to be. At the right edge, 1000 + 800 passes 1440, so x becomes 1440 - 800 = 640. A 300 by
    // 200 frame that has to move grows to the minimum of 640 by 420, but a screen smaller than the
    // minimum sets the size itself. With two screens the wider overlap decides: a frame from 1300
    // to 2100 has 140 on the laptop and 660 on the right one. From 1040 to 1840 it has 400 on
    // each, and the earlier screen wins.
    const Case cases[] = {
        {"wholly on a screen: unchanged", {100, 100, 800, 600}, {laptop}, {640, 420}, QRectF(100, 100, 800, 600)},
        {"on a screen no longer attached", {2000, 100, 800, 600}, {laptop}, {640, 420}, std::nullopt},
        {"over the right edge: moved in", {1000, 100, 800, 600}, {laptop}, {640, 420}, QRectF(640, 100, 800, 600)},
        {"larger than the screen: the screen", {100, 100, 2000, 1200}, {laptop}, {640, 420}, laptop},
        {"screen below the minimum: the screen's size", {10, 10, 800, 600}, {QRectF(0, 0, 500, 300)}, {640, 420},
            QRectF(0, 0, 500, 300)},
        {"moved in whole from the left", {-500, 100, 700, 500}, {laptop}, {640, 420}, QRectF(0, 100, 700, 500)},
        {"grown to the minimum when moved", {-100, 100, 300, 200}, {laptop}, {640, 420}, QRectF(0, 100, 640, 420)},
        {"the screen it overlaps most", {1300, 100, 800, 600}, {laptop, right}, {640, 420},
            QRectF(1440, 100, 800, 600)},
        {"equal overlaps: the earlier screen", {1040, 100, 800, 600}, {laptop, right}, {640, 420},
            QRectF(640, 100, 800, 600)},
        {"zero width", {100, 100, 0, 600}, {laptop}, {640, 420}, std::nullopt},
        {"negative height", {100, 100, 800, -1}, {laptop}, {640, 420}, std::nullopt},
        {"NaN x", {nan, 100, 800, 600}, {laptop}, {640, 420}, std::nullopt},
        {"NaN width", {100, 100, nan, 600}, {laptop}, {640, 420}, std::nullopt},
        {"infinite height", {100, 100, 800, inf}, {laptop}, {640, 420}, std::nullopt},
        {"no screens", {100, 100, 800, 600}, {}, {640, 420}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SavedWindowFrame::restorableFrame(c.frame, c.screens, c.minimum), c.expected) << c.what;
}

// --- Settling, close and quit ---------------------------------------------------------------------

namespace {

/// A window stand-in: "visible" like a widget's, "close" hides it.
class FakeWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible)
public:
    // Offered as a Qt property, so that code knowing only a QObject can read it by name.
    bool visible = true;
    int closes = 0;
public slots:
    // A slot, so it can be called by name too. It counts its calls, which lets a test tell a
    // window that was closed from one that was already hidden.
    void close()
    {
        ++closes;
        visible = false;
    }
};

// Gives the answers fixed at construction and writes its name into a list that several settlers
// share, so the list shows who was asked and in what order.
class FakeSettler : public SettlesBeforeDocumentClose
{
public:
    // `asked` is kept as a reference, so the list has to outlive the settler. The tests declare it
    // first for that reason.
    FakeSettler(QStringList &asked, QString name, bool needs, bool agrees)
        : m_asked(asked)
        , m_name(std::move(name))
        , m_needs(needs)
        , m_agrees(agrees)
    { }
    // Leaves no trace in the list, so a name there means the settler was really asked to settle
    // and not just whether it needs to.
    bool needsSettling() const override { return m_needs; }
    bool settleBeforeDocumentClose() override
    {
        m_asked.append(m_name);
        return m_agrees;
    }

private:
    QStringList &m_asked;
    QString m_name;
    bool m_needs;
    bool m_agrees;
};

} // namespace

TEST(DocumentWindowRegistry, SettlingAsksOnlyThoseThatNeedItAndStopsAtTheFirstRefusal)
{
    DocumentWindowRegistry &registry = DocumentWindowRegistry::shared();
    TesselDocument first;
    TesselDocument second;
    FakeWindow a, b, c, d, q;
    QStringList asked;
    FakeSettler clean(asked, "clean", false, false);
    FakeSettler agrees(asked, "agrees", true, true);
    FakeSettler refuses(asked, "refuses", true, false);
    FakeSettler quitter(asked, "quit", true, true);

    // The first document gets one settler with nothing to settle, one that agrees and a window
    // without a settler, so just "agrees" may turn up in the list.
    registry.registerWindow(&a, first, &clean);
    registry.registerWindow(&b, first, &agrees);
    registry.registerWindow(&c, first);
    registry.registerForQuit(&q, &quitter);
    EXPECT_TRUE(registry.settle(first));
    EXPECT_EQ(asked, QStringList({"agrees"})) << "the quit settler is not asked at a document's close";

    asked.clear();
    registry.registerWindow(&d, second, &refuses);
    // The settlers of both documents are asked in the order of registration. "refuses" ends the
    // round, so "quit" is never reached.
    EXPECT_FALSE(registry.settleAll());
    EXPECT_EQ(asked, QStringList({"agrees", "refuses"})) << "quit settlers come last; a refusal stops";

    // Registering again moves the window to the end with its new settler.
    asked.clear();
    registry.registerWindow(&d, second, &agrees);
    // A null settler takes the old one away. The windows now stand as a, c, d, b, and d alone has
    // a settler that needs asking; so "agrees" appears once, followed by "quit".
    registry.registerWindow(&b, first, nullptr);
    EXPECT_TRUE(registry.settleAll());
    EXPECT_EQ(asked, QStringList({"agrees", "quit"}));

    // A settler that goes is never asked.
    asked.clear();
    {
        // It needs settling and would refuse, so if the registry still held it after the inner
        // block, the settle below would fail or reach a destroyed object. It also takes the place
        // of `clean` as the settler of window a.
        FakeSettler gone(asked, "gone", true, false);
        registry.registerWindow(&a, first, &gone);
    }
    EXPECT_TRUE(registry.settle(first));
    EXPECT_TRUE(asked.isEmpty());

    // The registry outlives this test, but the windows, settlers and documents are locals, so
    // everything registered is taken out again.
    registry.registerForQuit(&q, nullptr);
    registry.closeAll(first);
    registry.closeAll(second);
}

TEST(DocumentWindowRegistry, CloseAllLeavesHiddenWindowsAndClosesTheScenes)
{
    DocumentWindowRegistry &registry = DocumentWindowRegistry::shared();
    TesselDocument document;
    FakeWindow shown, hidden;
    // Set before the registry sees the window, as for a window the user has already closed.
    hidden.visible = false;
    registry.registerWindow(&shown, document);
    registry.registerWindow(&hidden, document);
    int scenesClosed = 0;
    registry.setSceneCloser([&scenesClosed] { ++scenesClosed; });
    registry.closeAll(document);
    // The closer refers to a local counter, so it must not stay in the shared registry.
    registry.setSceneCloser({});
    EXPECT_EQ(shown.closes, 1);
    EXPECT_EQ(hidden.closes, 0);
    EXPECT_EQ(scenesClosed, 1);
    // The hidden window gets no close call, but it leaves the document's list together with the
    // one that was closed.
    EXPECT_TRUE(registry.windows(document).isEmpty());
}

TEST(DocumentWindowRegistry, DocumentScenes)
{
    // An identifier counts if it is one of the three names, alone or followed by a hyphen and at
    // least one more character. So "csoundPatchEditor-2" passes, while a bare hyphen at the end or
    // a letter joined straight on does not.
    const std::pair<const char *, bool> cases[] = {
        {"csoundPatchEditor", true},
        {"csoundPFieldMatrix", true},
        {"csoundInstrumentMatrix", true},
        {"csoundPatchEditor-2", true},
        {"csoundPatchEditor-", false},
        {"csoundPatchEditorX", false},
        {"functionGraphEditor", false},
        {"functionReference", false},
        {"", false},
    };
    for (const auto &[identifier, scene] : cases)
        EXPECT_EQ(DocumentWindowRegistry::isDocumentScene(QString::fromLatin1(identifier)), scene) << identifier;
}

// --- Progress list ---------------------------------------------------------------------------------

TEST(DocumentLoadProgress, CancellationRunsTheHandlerOnceAndKeepsTheMessage)
{
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    int changes = 0;
    const auto counter = QObject::connect(&progress, &DocumentLoadProgress::changed, [&changes] { ++changes; });
    // Looks the entry up afresh and returns a copy, so each expectation sees the present state.
    // The result is empty once the entry has left the list.
    const auto entry = [&progress](const QUuid &id) {
        for (const DocumentLoadProgress::Entry &e : progress.entries())
            if (e.id == id)
                return std::optional(e);
        return std::optional<DocumentLoadProgress::Entry>();
    };

    const QUuid id = progress.begin(QStringLiteral("Song.tessel"), QStringLiteral("Running"));
    int handled = 0;
    progress.cancel(id);
    EXPECT_FALSE(entry(id)->cancelling) << "no handler: nothing happens";
    // The handler looks at the list from inside the cancellation: by then the message and the flag
    // must already be set, so that whatever it does finds the entry marked.
    progress.setCancel(id, [&handled, &progress, &entry, id] {
        ++handled;
        EXPECT_EQ(entry(id)->message, QStringLiteral("Cancelling\u2026")) << "set before the handler runs";
        EXPECT_TRUE(progress.entries().first().cancelling);
    });
    EXPECT_TRUE(entry(id)->cancellable);

    changes = 0;
    // The first call passes no values at all, the second the ones the entry already has. Neither
    // may emit `changed`.
    progress.update(id);
    progress.update(id, QStringLiteral("Running"), 0, 0);
    EXPECT_EQ(changes, 0) << "updates that change nothing tell no one";

    progress.cancel(id);
    // The entry is already cancelling, so the second call must not run the handler again.
    progress.cancel(id);
    EXPECT_EQ(handled, 1);
    // The numbers still move on after a cancellation, but the new message is dropped so that
    // "Cancelling" stays in view.
    progress.update(id, QStringLiteral("Still running"), 500, 1000);
    EXPECT_EQ(entry(id)->message, QStringLiteral("Cancelling\u2026"));
    EXPECT_EQ(entry(id)->completed, 500);

    // An id not in the list drops its handler uncalled.
    bool strayCalled = false;
    const QUuid stray = QUuid::createUuid();
    progress.setCancel(stray, [&strayCalled] { strayCalled = true; });
    progress.cancel(stray);
    EXPECT_FALSE(strayCalled);

    progress.finish(id);
    changes = 0;
    // A late update for a finished entry finds nothing to change. It must neither emit a signal
    // nor bring the entry back.
    progress.update(id, QStringLiteral("after"), 1, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(entry(id));
    QObject::disconnect(counter);
}

TEST(DocumentLoadProgress, AMainThreadChangePaintsWithoutRunningTheEventLoop)
{
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    int paints = 0;
    progress.setPaintNow([&paints] { ++paints; });
    bool timerRan = false;
    // A zero timer fires as soon as the event loop turns, so it shows whether painting ran the
    // loop.
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    const QUuid id = progress.begin(QStringLiteral("a"), QStringLiteral("b"));
    // The empty message leaves the old text alone. Beginning, updating and finishing make one
    // paint each, three in all.
    progress.update(id, std::nullopt, 10, 100);
    progress.finish(id);
    EXPECT_EQ(paints, 3);
    EXPECT_FALSE(timerRan) << "input and timers must not run inside the caller's long edit";
    // Removed before `paints` goes out of scope, since the list is shared.
    progress.setPaintNow({});
    // Now the loop may run. The timer firing here proves that it was pending all along, so its
    // silence above means something.
    settle();
    EXPECT_TRUE(timerRan);
}

TEST(DocumentLoadProgress, ChangesFromAWorkerArriveInOrder)
{
    DocumentLoadProgress &progress = DocumentLoadProgress::shared();
    QStringList seen;
    // Records the list as it stands at each signal, not just that one came. Had all three changes
    // been applied before the first signal, this would read "none" three times.
    const auto watcher = QObject::connect(&progress, &DocumentLoadProgress::changed, [&] {
        const QList<DocumentLoadProgress::Entry> entries = progress.entries();
        seen.append(entries.isEmpty() ? QStringLiteral("none") : entries.first().message);
    });
    QThread *worker = QThread::create([&progress] {
        const QUuid id = progress.begin(QStringLiteral("file"), QStringLiteral("begun"));
        progress.update(id, QStringLiteral("changed"));
        progress.finish(id);
    });
    worker->start();
    // Blocks this thread until the worker is done, so changes handed over to it arrive in `settle`
    // below. The wait also has to come before the delete, as destroying a running QThread is
    // fatal.
    worker->wait();
    delete worker;
    settle();
    EXPECT_EQ(seen, QStringList({"begun", "changed", "none"}));
    QObject::disconnect(watcher);
}

// --- Private components ----------------------------------------------------------------------------

TEST(PrivateComponents, LaunchStateFromTheStoredKeyAndTheMarker)
{
    TesselTest::TemporaryFolder folder;
    // A defaults file in the test's own folder, so the cases neither read nor alter the standard
    // settings.
    TesselUserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    const QString marker = folder.filePath(QStringLiteral("HidePrivate"));
    struct Case
    {
        const char *what;
        // Empty means the key is absent, which is tested apart from a stored false.
        std::optional<bool> stored;
        bool markerPresent;
        bool hidden;
    };
    // Either source is enough to hide: a stored true or the marker. A stored false can't overrule
    // the marker, and with neither the components are shown.
    const Case cases[] = {
        {"nothing", std::nullopt, false, false},
        {"stored false", false, false, false},
        {"stored true always hides", true, false, true},
        {"stored true with the marker", true, true, true},
        {"the marker beats a stored false", false, true, true},
        {"the marker alone", std::nullopt, true, true},
    };
    for (const Case &c : cases) {
        if (c.stored)
            defaults.setBool(QString::fromLatin1(PrivateComponents::hiddenKey), *c.stored);
        else
            defaults.removeValue(QString::fromLatin1(PrivateComponents::hiddenKey));
        // Clears the marker of the case before, which would otherwise hide the components in every
        // later one.
        QFile::remove(marker);
        if (c.markerPresent) {
            // Opening for writing creates the file, and leaving the block closes it before the
            // state is read.
            QFile file(marker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(PrivateComponents::hiddenAtLaunch(defaults, folder.path()), c.hidden) << c.what;
    }
}

TEST(PrivateComponents, ToggleStoresTheStateAndTellsObservers)
{
    PrivateComponents &components = PrivateComponents::shared();
    EXPECT_TRUE(components.privateContainerTypeNames.contains(QStringLiteral("KLV")));
    // The starting state depends on the process, so the test compares against it and toggles twice
    // to get back there.
    const bool was = components.isHidden;
    int told = 0;
    const auto watcher = QObject::connect(&components, &PrivateComponents::hiddenChanged, [&told] { ++told; });
    components.toggle();
    EXPECT_EQ(components.isHidden, !was);
    // The toggle writes the new state to the standard defaults at once, without a separate save.
    EXPECT_EQ(TesselUserDefaults::standard().boolValue(QString::fromLatin1(PrivateComponents::hiddenKey)), !was);
    components.toggle();
    EXPECT_EQ(components.isHidden, was);
    EXPECT_EQ(told, 2);
    QObject::disconnect(watcher);
    // Toggling back still leaves a value under the key, so the key is removed and not just
    // restored.
    TesselUserDefaults::standard().removeValue(QString::fromLatin1(PrivateComponents::hiddenKey));
}

#include "ApplicationShellTests.moc"
