// The installation check: its six items over crafted environments, the report, the folder probes
// and plug-in counting on real folders, the automatic check's once-per-version rule, the feedback
// address, and what Debian's Csound and LilyPond report.
#include "TesselTestSupport.h"

#include <TesselApp/Plugins/PluginLoadReport.h>
#include <TesselApp/Shell/LilyPondToolchain.h>
#include <TesselApp/Tools/FeedbackLink.h>
#include <TesselApp/Tools/InstallationCheck.h>
#include <TesselPlayback/CsoundPlayer.h>
#include <TesselPlayback/TesselAudioDevices.h>

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include <unistd.h>

namespace {

using namespace InstallationCheck;

// Gives the baseline the other tests start from: it makes the six items come out ok, so a test
// changes one fact and knows that fact caused the result. The plug-in lists are left empty, which
// counts as ok too.
Environment allGood()
{
    Environment env;
    env.csoundVersion = 6181;
    env.lilyPondPath = QStringLiteral("/usr/bin/lilypond");
    env.lilyPondVersion = QStringLiteral("GNU LilyPond 2.24.1");
    // Takes just the shown names, in the order of tesselFolders; the paths under /base are
    // dropped, so nothing is made on disk. The order matters because later code picks folders by
    // index, such as folders[2] for Plugins/Recipes.
    for (const auto &[name, folder] : tesselFolders(QStringLiteral("/base")))
        env.folders.append({name, std::nullopt});
    env.hasOutputDevice = true;
    // The item shows this id without its ending: "org.gnome.Evince.desktop" becomes "The user
    // manual opens with org.gnome.Evince."
    env.pdfViewer = QStringLiteral("org.gnome.Evince.desktop");
    env.version = QStringLiteral("0.1.0 (build 7)");
    env.system = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    env.model = QStringLiteral("QEMU Standard PC");
    return env;
}

TEST(InstallationCheck, EachItemFollowsItsFacts)
{
    // One row of the table: change edits a fresh copy of allGood(), build is the item function
    // under test, and the remaining fields are the expected result. Advice and link are checked
    // for presence alone.
    struct Case
    {
        const char *why;
        std::function<void(Environment &)> change;
        std::function<Item(const Environment &)> build;
        Status status;
        QString detail;
        bool hasAdvice;
        bool hasLink;
    };
    // The Csound rows fix how the number is read: thousands, then two digits, then one, so 6181
    // gives 6.18.1 and 7999 gives 7.99.9. A library at 5999 is reported in the same words as 0, no
    // library at all. A folder error is the one case here that gives a problem; other faults stay
    // warnings.
    const Case cases[] = {
        {"6181", [](Environment &) {}, csound, Status::ok, "Csound 6.18.1", false, false},
        {"7999", [](Environment &e) { e.csoundVersion = 7999; }, csound, Status::ok, "Csound 7.99.9", false, false},
        {"5999", [](Environment &e) { e.csoundVersion = 5999; }, csound, Status::warning,
            "Not installed. Strips set to the Csound player stay silent; everything else works.", true, true},
        {"none", [](Environment &e) { e.csoundVersion = 0; }, csound, Status::warning,
            "Not installed. Strips set to the Csound player stay silent; everything else works.", true, true},
        {"lilypond runs", [](Environment &) {}, lilyPond, Status::ok, "GNU LilyPond 2.24.1, /usr/bin/lilypond", false,
            false},
        {"lilypond does not run", [](Environment &e) { e.lilyPondVersion.reset(); }, lilyPond, Status::warning,
            "Found at /usr/bin/lilypond, but it doesn't run.", true, true},
        {"no lilypond",
            [](Environment &e) {
                // Path and version are cleared together, unlike the row above, where a path
                // without a version means the program was found but does not run.
                e.lilyPondPath.reset();
                e.lilyPondVersion.reset();
            },
            lilyPond, Status::warning,
            "Not found. The Notation Preview and the PDF export need it; everything else works.", true, true},
        {"folders", [](Environment &) {}, folders, Status::ok, "Settings, custom functions and plug-ins can be saved.",
            false, false},
        {"one folder fails", [](Environment &e) { e.folders[2].error = QStringLiteral("Permission denied"); }, folders,
            Status::problem, "Tessel can't write to:\n~/.local/share/Tessel/Plugins/Recipes: Permission denied", true,
            false},
        {"no plug-ins", [](Environment &) {}, plugins, Status::ok, "No external plug-ins installed.", false, false},
        {"one plug-in", [](Environment &e) { e.pluginFiles = {QStringLiteral("a.so")}; }, plugins, Status::ok,
            "1 external plug-in loaded.", false, false},
        {"two plug-ins",
            [](Environment &e) {
                e.pluginFiles = {QStringLiteral("a.so"), QStringLiteral("b.so")};
            },
            plugins, Status::ok, "2 external plug-ins loaded.", false, false},
        {"a failure",
            [](Environment &e) {
                e.pluginFiles = {QStringLiteral("a.so")};
                // Two lines for the same file are both listed, and they replace the count of
                // loaded plug-ins in the detail.
                e.pluginFailures = {QStringLiteral("a.so: dlopen failed: x"), QStringLiteral("a.so: other")};
            },
            plugins, Status::warning, "Not loaded:\na.so: dlopen failed: x\na.so: other", true, false},
        {"audio", [](Environment &) {}, audio, Status::ok, "An output device is available.", false, false},
        {"no audio", [](Environment &e) { e.hasOutputDevice = false; }, audio, Status::warning,
            "This computer has no audio output device. Playback stays silent.", true, false},
        {"a PDF viewer", [](Environment &) {}, pdfViewer, Status::ok,
            "The user manual opens with org.gnome.Evince.", false, false},
        {"no PDF viewer", [](Environment &e) { e.pdfViewer.reset(); }, pdfViewer, Status::warning,
            "No program opens PDF files, so Help ▸ Open User Manual (PDF) can only say where the manual is. Tessel "
            "Help shows the same chapters.",
            true, false},
    };
    for (const Case &c : cases) {
        // Built anew for each row, so that a change made by one row can't leak into the next.
        Environment env = allGood();
        c.change(env);
        const Item item = c.build(env);
        EXPECT_EQ(item.status, c.status) << c.why;
        EXPECT_EQ(item.detail, c.detail) << c.why;
        EXPECT_EQ(!item.advice.isEmpty(), c.hasAdvice) << c.why;
        EXPECT_EQ(item.link.has_value(), c.hasLink) << c.why;
    }
    // Clears the path but leaves the version text, so the install advice has to follow from the
    // missing path.
    const Environment none = [] {
        Environment env = allGood();
        env.lilyPondPath.reset();
        return env;
    }();
    EXPECT_EQ(lilyPond(none).advice.split(QLatin1Char('\n')),
        QStringList({"Install it in one of these ways, then click Check Again:",
            "• Debian or Ubuntu: sudo apt install lilypond",
            "• From lilypond.org: download the Linux archive and unpack it into your home folder or /opt "
            "(lilypond-2.24.4, for instance)."}));
    // The ids and their order are fixed here. The report prints its lines in this order, and the
    // next test finds them by index.
    const QList<Item> five = items(allGood());
    QStringList ids;
    for (const Item &item : five)
        ids.append(item.id);
    EXPECT_EQ(ids, QStringList({"csound", "lilypond", "folders", "plugins", "audio", "pdfviewer"}));
}

TEST(InstallationCheck, TheOverallStatusAndTheReport)
{
    // Its status is not set, so this item relies on the default status of Item.
    Item ok;
    ok.id = QStringLiteral("a");
    Item warning = ok;
    warning.status = Status::warning;
    Item problem = ok;
    problem.status = Status::problem;
    // The worst status wins wherever it stands, and an empty list is ok. The warning sits between
    // two ok items and the problem comes first, so a rule that took the last status would fail
    // both cases.
    EXPECT_EQ(overall({}), Status::ok);
    EXPECT_EQ(overall({ok, warning, ok}), Status::warning);
    EXPECT_EQ(overall({problem, warning, ok}), Status::problem);

    const Environment env = allGood();
    // Two heading lines and an empty one come first, so item n, counted from 0, is at index 3 + n.
    const QStringList lines = report(items(env), env).split(QLatin1Char('\n'));
    EXPECT_EQ(lines,
        QStringList({"Tessel 0.1.0 (build 7)", "Debian GNU/Linux 12 (bookworm), QEMU Standard PC", "",
            "[OK] Csound: Csound 6.18.1", "[OK] LilyPond: GNU LilyPond 2.24.1, /usr/bin/lilypond",
            "[OK] Tessel's folders: Settings, custom functions and plug-ins can be saved.",
            "[OK] Plug-ins: No external plug-ins installed.", "[OK] Audio output: An output device is available.",
            "[OK] PDF viewer: The user manual opens with org.gnome.Evince."}));

    Environment broken = env;
    broken.folders[0].error = QStringLiteral("Read-only file system");
    broken.folders[1].error = QStringLiteral("Permission denied");
    broken.hasOutputDevice = false;
    const QStringList brokenLines = report(items(broken), broken).split(QLatin1Char('\n'));
    // Folders is item 2, hence index 5. Its detail has three lines, and the report joins them with
    // "; ", which is why "to:" is followed by a semicolon.
    EXPECT_EQ(brokenLines[5],
        "[XX] Tessel's folders: Tessel can't write to:; ~/.local/share/Tessel: Read-only file "
        "system; ~/.local/share/Tessel/Plugins/Functions: Permission denied");
    // Audio is item 4, hence index 7. That holds only while the folders item above stays on one
    // line in spite of its two errors.
    EXPECT_EQ(brokenLines[7], "[!!] Audio output: This computer has no audio output device. Playback stays silent.");
}

TEST(InstallationCheck, FoldersAreProbedAndMadeAndPlugInsCountedOnceThroughLinks)
{
    TesselTest::TemporaryFolder base;
    // Pairs the name shown to the user with the real path. The name keeps its ~/.local/share form
    // even though the base is a temporary folder here.
    const QList<std::pair<QString, QString>> list = tesselFolders(base.path());
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0].first, "~/.local/share/Tessel");
    EXPECT_EQ(list[4].first, "~/.local/share/Tessel/Plugins/ContainerViews");
    EXPECT_EQ(list[1].second, base.filePath(QStringLiteral("Tessel/Plugins/Functions")));

    // Stands in for the machine: base folder, Csound version, output device and PDF viewer, in
    // that order. The first function holds base by reference, so base has to outlive sources.
    Sources sources{[&base] { return base.path(); }, [] { return 6181; }, [] { return false; },
        [] { return std::optional<QString>(); }};
    // The base starts out empty. Gathering has to create the five folders, try writing in them and
    // remove its trial files again, as the loops below check.
    Environment env = gather(sources);
    for (const FolderProbe &probe : env.folders)
        EXPECT_EQ(probe.error, std::nullopt) << probe.name.toStdString();
    for (const auto &[name, folder] : list) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << "made by the probe";
        EXPECT_TRUE(
            QDir(folder).entryList({QStringLiteral(".tessel-write-check-*")}, QDir::Files | QDir::Hidden).isEmpty())
            << "no probe file left";
    }
    EXPECT_EQ(env.csoundVersion, 6181);
    EXPECT_FALSE(env.hasOutputDevice);

    const QString functions = list[1].second;
    const QString recipes = list[2].second;
    // Empty files are enough, since counting goes by name and does not load them. The ending is
    // matched by case, so x.SO is left out along with notes.txt.
    for (const char *name : {"a.so", "B.so", "c.so", "x.SO", "notes.txt"}) {
        QFile file(QDir(functions).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A link in another folder to a file already counted: the plug-in is expected once, as a.so
    // and not as alias.so.
    QFile::link(QDir(functions).filePath(QStringLiteral("a.so")), QDir(recipes).filePath(QStringLiteral("alias.so")));
    // A link beside its own target. Either name may stand for the file, so the last check accepts
    // c.so or d.so.
    QFile::link(QDir(functions).filePath(QStringLiteral("c.so")), QDir(functions).filePath(QStringLiteral("d.so")));
    // Seven entries come down to three: x.SO and notes.txt don't match, and the two links fall
    // together with their targets. The folder that doesn't exist adds nothing and causes no
    // failure.
    const QStringList found = pluginFiles({functions, recipes, base.filePath(QStringLiteral("missing"))});
    ASSERT_EQ(found.size(), 3) << found.join(u' ').toStdString();
    // Capitals sort before small letters, so B.so comes ahead of a.so.
    EXPECT_EQ(found[0], "B.so");
    EXPECT_EQ(found[1], "a.so");
    EXPECT_TRUE(found[2] == u"c.so" || found[2] == u"d.so");
}

TEST(InstallationCheck, AFolderThatCannotBeWrittenIsTheOneProblemLine)
{
    // Declared outside the if so that the temporary folder, when one is needed, lasts until the
    // test ends.
    std::optional<TesselTest::TemporaryFolder> own;
    QString base = TesselTest::nobodyFolder();
    if (base.isEmpty())
        base = own.emplace().path();
    if (::geteuid() == 0) {
        // Root writes through any permission bits, so the case runs as nobody.
        const auto run = TesselTest::runCurrentTestAsNobody(base);
        // A string in the variant is the reason the run as nobody could not take place, and the
        // test is then skipped. Otherwise the variant holds the child's result, which decides this
        // test.
        if (const auto *reason = std::get_if<std::string>(&run))
            GTEST_SKIP() << *reason;
        const auto &result = std::get<TesselTest::ProgramResult>(run);
        EXPECT_TRUE(TesselTest::childPassed(result)) << result.describe();
        // Root must stop here: the steps below need a folder that refuses writing, and for root
        // the read-only one would still accept it.
        return;
    }
    Sources sources{[&base] { return base; }, [] { return 6181; }, [] { return false; },
        [] { return std::optional<QString>(); }};
    // This first pass creates the folders. Recipes has to exist before its write permission can be
    // taken away.
    Environment env = gather(sources);
    const QString recipes = tesselFolders(base)[2].second;
    ASSERT_TRUE(QFileInfo(recipes).isDir());
    // Leaves reading and entering but removes writing for owner, group and others, so the folder
    // is still found while a file can't be created in it.
    QFile::setPermissions(recipes,
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    env = gather(sources);
    // Write permission comes back before the checks, so that a failed ASSERT can't leave behind a
    // folder whose contents can't be removed.
    QFile::setPermissions(recipes, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(env.folders.size(), 5);
    EXPECT_TRUE(env.folders[2].error.has_value());
    const Item item = folders(env);
    EXPECT_EQ(item.status, Status::problem);
    // The detail is a heading line plus one line per failing folder, so a single line break means
    // a single failing folder.
    EXPECT_EQ(item.detail.count(QLatin1Char('\n')), 1) << "one line for that folder only";
    // The system's error text after the colon is not compared, just the folder's name before it.
    EXPECT_TRUE(item.detail.contains(QStringLiteral("~/.local/share/Tessel/Plugins/Recipes: ")))
        << item.detail.toStdString();
}

TEST(InstallationCheck, DeviceZeroIsAnOutputDeviceAndOnlyAMissingDefaultIsNone)
{
    using Probe = TesselAudioDevices::Probe;
    // JACK's only device is 0 and the default; a machine without a default device has none.
    const struct
    {
        const char *name;
        // The first value is the device number and the last says whether it is the default. The
        // expected answer follows that flag: device 0 with the flag counts, while the same number
        // without it does not.
        std::vector<Probe> probes;
        bool expected;
    } cases[] = {
        {"JACK's device 0", {{0, QStringLiteral("system"), std::nullopt, 2, true}}, true},
        {"a later default",
            {{0, QStringLiteral("a"), std::nullopt, 2, false}, {4, QStringLiteral("b"), std::nullopt, 2, true}}, true},
        {"no default", {{0, QStringLiteral("a"), std::nullopt, 2, false}}, false},
        {"no devices", {}, false},
    };
    for (const auto &c : cases) {
        // The lister takes its own copy of the probes, so it doesn't depend on the loop variable.
        TesselAudioDevices::setLister([probes = c.probes] { return probes; });
        EXPECT_EQ(defaultSources().hasOutputDevice(), c.expected) << c.name;
    }
    // The lister is shared by the whole process. Without this line, later tests would see the
    // crafted devices instead of the machine's.
    TesselAudioDevices::setLister({});
}

TEST(InstallationCheck, EqualFailureLinesAreRecordedOnceAndKeepTheirOrder)
{
    // A report of its own: the shared one keeps what start-up and earlier tests recorded.
    PluginLoadReport report;
    // "z.so: one" repeats within this call and "z.so: two" across the two calls, so five recorded
    // lines leave three. They keep the order of first appearance: y.so stays last and is not
    // sorted ahead of z.so.
    report.record({QStringLiteral("z.so: one"), QStringLiteral("z.so: two"), QStringLiteral("z.so: one")});
    report.record({QStringLiteral("z.so: two"), QStringLiteral("y.so: three")});
    EXPECT_EQ(report.lines(), QStringList({"z.so: one", "z.so: two", "y.so: three"}));
}

// The calls build on each other, because recordAutomaticCheck stores the version it has seen in
// defaults. Moving or removing one changes what the next returns.
TEST(InstallationCheck, TheAutomaticCheckOpensTheWindowOncePerVersionAndOnlyWhenSomethingIsMissing)
{
    TesselTest::TemporaryFolder folder;
    TesselUserDefaults defaults(folder.filePath(QStringLiteral("d.plist")));
    Environment good = allGood();
    Environment missing = good;
    missing.lilyPondPath.reset();
    EXPECT_FALSE(recordAutomaticCheck(good, defaults)) << "clean first check";
    // The version is stored after a clean check too, which is why the next call returns false
    // although LilyPond is now missing.
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(lastCheckedVersionKey)), good.version);
    EXPECT_FALSE(recordAutomaticCheck(missing, defaults)) << "this version was checked already";
    missing.version = QStringLiteral("0.2.0");
    EXPECT_TRUE(recordAutomaticCheck(missing, defaults)) << "a newer version with a warning";
    EXPECT_FALSE(recordAutomaticCheck(missing, defaults)) << "once per version";
    good.version = QStringLiteral("0.3.0");
    EXPECT_FALSE(recordAutomaticCheck(good, defaults));
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(lastCheckedVersionKey)), QStringLiteral("0.3.0"));
    // A missing viewer is a warning in the list of items, yet by itself it doesn't open the
    // window, even for a version not checked before.
    Environment noViewer = good;
    noViewer.pdfViewer.reset();
    noViewer.version = QStringLiteral("0.4.0");
    EXPECT_FALSE(recordAutomaticCheck(noViewer, defaults)) << "the manual reads in Tessel Help too";
}

TEST(InstallationCheck, ThePDFViewerIsWhatXdgMimeNamesForPDFFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    TesselTest::TemporaryFolder folder;
    const QByteArray names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"};
    // Keeps an unset variable apart from one set to an empty value, so that both can be put back
    // as they were.
    std::vector<std::optional<QByteArray>> kept;
    for (const QByteArray &name : names) {
        kept.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        // Points the four search paths at folders that don't exist yet, so desktop entries of the
        // user or the system can't affect the answer.
        qputenv(name, folder.filePath(QString::fromLatin1(name)).toUtf8());
    }
    // Asks afresh at each call, so the three checks see the files as they are at that moment.
    const auto viewer = [] { return defaultSources().pdfViewer(); };
    EXPECT_EQ(viewer(), std::nullopt) << "no desktop entry takes PDF files";
    const QString config = folder.filePath(QStringLiteral("XDG_CONFIG_HOME"));
    QDir().mkpath(config);
    QFile list(QDir(config).filePath(QStringLiteral("mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\napplication/pdf=viewer.desktop\n");
    // Closing writes out the buffered text; until then a reader of the file might find it empty.
    list.close();
    EXPECT_EQ(viewer(), std::nullopt) << "named, but not installed";
    // Desktop entries are looked up in the applications folder under XDG_DATA_HOME. With this
    // entry in place, the default named above refers to something installed.
    const QString applications = folder.filePath(QStringLiteral("XDG_DATA_HOME/applications"));
    QDir().mkpath(applications);
    QFile entry(QDir(applications).filePath(QStringLiteral("viewer.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %f\nMimeType=application/pdf;\n");
    entry.close();
    EXPECT_EQ(viewer(), std::optional<QString>(QStringLiteral("viewer.desktop")));
    // Puts the environment back for the tests that follow in the same process; kept and names
    // share their indexes.
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i])
            qputenv(names[i], *kept[i]);
        else
            qunsetenv(names[i]);
    }
}

TEST(FeedbackLink, TheAddressCarriesItsThreeQueryItemsAndTheModelComesFromTheFirmware)
{
    // The & in the version is the hard part: left unescaped, it would end the value at "a" and
    // start a fourth item. The empty model must still appear as an item with an empty value.
    const QUrl url = FeedbackLink::address(QStringLiteral("0.1.0 (build 7, a&b)"), QStringLiteral("Debian 12"), {});
    ASSERT_TRUE(url.isValid());
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0], std::pair(QStringLiteral("version"), QStringLiteral("0.1.0 (build 7, a&b)")));
    EXPECT_EQ(items[1], std::pair(QStringLiteral("macos"), QStringLiteral("Debian 12")));
    EXPECT_EQ(items[2], std::pair(QStringLiteral("mac"), QString()));

    TesselTest::TemporaryFolder root;
    // Creates the parent folders first, so a test can name a deep path directly. A failed ASSERT
    // leaves this lambda but not the test around it.
    const auto write = [&root](const QString &relative, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(root.filePath(relative)).path());
        QFile file(root.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    EXPECT_EQ(FeedbackLink::modelIdentifier(root.path()), QString());
    // The text has 22 characters, and the length of 23 keeps the closing zero byte in the file.
    // The result must come back without it.
    write(QStringLiteral("proc/device-tree/model"), QByteArray("Raspberry Pi 4 Model B\0", 23));
    EXPECT_EQ(FeedbackLink::modelIdentifier(root.path()), "Raspberry Pi 4 Model B");
    write(QStringLiteral("sys/class/dmi/id/sys_vendor"), "LENOVO\n");
    write(QStringLiteral("sys/class/dmi/id/product_name"), "20XW\n");
    // The device-tree file is still there, so this also shows that the DMI files take precedence.
    // Their line ends are removed and the two values joined with a space.
    EXPECT_EQ(FeedbackLink::modelIdentifier(root.path()), "LENOVO 20XW");
}

TEST(InstallationCheck, DebiansCsoundAndLilyPondAreReportedByVersion)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/lilypond")).isExecutable() || !CsoundPlayer::isAvailable())
        GTEST_SKIP() << "lilypond or libcsound64 is not installed";
    TesselTest::TemporaryFolder base;
    Sources sources = defaultSources();
    // Just the base folder is replaced: the folder probes then stay out of the user's home, while
    // the other facts come from the real machine.
    sources.baseFolder = [&base] { return base.path(); };
    const Environment env = gather(sources);
    const Item lily = lilyPond(env);
    EXPECT_EQ(lily.status, Status::ok);
    // The check stops before the last number, so another 2.24 release passes as well; the Csound
    // check below does the same with 6.18.
    EXPECT_TRUE(lily.detail.startsWith(QStringLiteral("GNU LilyPond 2.24."))) << lily.detail.toStdString();
    EXPECT_TRUE(lily.detail.endsWith(QStringLiteral(", /usr/bin/lilypond"))) << lily.detail.toStdString();
    const Item cs = csound(env);
    EXPECT_EQ(cs.status, Status::ok);
    EXPECT_TRUE(cs.detail.startsWith(QStringLiteral("Csound 6.18."))) << cs.detail.toStdString();
    EXPECT_EQ(env.system, QSysInfo::prettyProductName());
}

} // namespace
