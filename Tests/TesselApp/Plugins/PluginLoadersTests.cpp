/*
 * Runs the plug-in loaders on real shared libraries copied into temporary folders and checks which
 * classes they take in, which failure lines they return and which folders they use. A typical test
 * fills a folder, builds a loader over it, calls refresh() and compares the returned lines before
 * looking at the loader's own state. The function registry, the data-folder lookup and the
 * environment are shared by the whole process, so tests that change them put them back. Separate
 * tests look at the sample libraries with nm and at the report that gathers failure lines.
 */
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Plugins/ContainerViewPluginLoader.h"
#include "TesselApp/Plugins/FunctionPluginLoader.h"
#include "TesselApp/Plugins/PluginLibraryLoader.h"
#include "TesselApp/Plugins/PluginLoadReport.h"
#include "TesselApp/Plugins/PrivateComponents.h"
#include "TesselApp/Plugins/RecipePluginLoader.h"

#include "TesselTestSupport.h"

#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPlugins/TimeEdits/Legato.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

// gtest makes a new fixture object for each test, so the temporary root and the folders beneath it
// are never carried from one test to the next.
class PluginLoaderTest : public ::testing::Test
{
protected:
    // The function classes a loader registers outlive it in the process-wide registry, where they
    // would stand in the way of the next test's loader.
    void SetUp() override { TesselFunctionRegistry::unregisterAll(); }
    // Clearing here as well keeps the classes from tests that run later without this fixture.
    void TearDown() override { TesselFunctionRegistry::unregisterAll(); }
    QString folder(const char *leaf)
    {
        const QString path = root.filePath(QString::fromLatin1(leaf));
        // mkpath also makes missing parents and succeeds when the folder is already there.
        QDir().mkpath(path);
        return path;
    }
    // Returns void because ASSERT_TRUE needs that. A failed copy marks the test as failed and
    // leaves this helper, but the caller carries on. QFile::copy doesn't overwrite, so a name can
    // be placed just once in a folder.
    static void place(const char *library, const QString &folder, const char *name)
    {
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), QDir(folder).filePath(QString::fromLatin1(name))));
    }
    TesselTest::TemporaryFolder root;
};

// Five files go in and three lines come out: sample.so loads, and ignored.SO, the same library
// under an upper-case suffix, must add no line.
TEST_F(PluginLoaderTest, FunctionLibrariesRegisterTheirClassesAndFailuresAreOneLineEach)
{
    const QString functions = folder("Functions");
    place(TESSEL_SAMPLE_PLUGIN_PATH, functions, "sample.so");
    place(TESSEL_SAMPLE_PLUGIN_PATH, functions, "ignored.SO");
    place(TESSEL_MISFIT_PLUGIN_PATH, functions, "misfit.so");
    place(TESSEL_FUTURE_ABI_PLUGIN_PATH, functions, "future.so");
    TesselTest::TemporaryFolder scratch;
    QFile text(QDir(functions).filePath(QStringLiteral("x.so")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library\n");
    // The text has to be on disk before refresh() opens the file, and closing flushes it.
    text.close();

    FunctionPluginLoader loader(functions);
    QStringList lines = loader.refresh();
    // Sorting frees the checks from the order in which the folder is read: future.so, then
    // misfit.so, then x.so.
    lines.sort();
    // An assertion rather than an expectation, since the indexing below would run past a shorter
    // list.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"future.so: built for plug-in interface version 2")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u" doesn't conform to TesselFunctionPlugin")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"misfit.so: "));
    // The rest of the line is the system's own wording, so just the part before it is compared.
    EXPECT_TRUE(lines[2].startsWith(u"x.so: dlopen failed: ")) << lines[2].toStdString();
    EXPECT_TRUE(loader.registeredFunctionNames.contains(u"SampleScale"));
    // Checked apart from the loader's list, because a name can be listed there without its class
    // being the one in use.
    EXPECT_TRUE(TesselFunctionRegistry::isRegistered(QStringLiteral("SampleScale")));
}

// The built-ins register before the loaders run, so a plug-in class of the same name is listed but
// never used, and that is no failure of its library.
TEST_F(PluginLoaderTest, APluginClassNamedLikeABuiltInLeavesTheBuiltInInPlace)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Legato>());
    const QString functions = folder("Functions");
    place(TESSEL_SAMPLE_PLUGIN_PATH, functions, "sample.so");
    FunctionPluginLoader loader(functions);
    EXPECT_EQ(loader.refresh(), QStringList());
    // The whole list is compared, order included, and Legato is in it although the built-in keeps
    // the name.
    EXPECT_EQ(loader.registeredFunctionNames, (QStringList{"SampleScale", "SampleTone", "Legato"}));
    const FunctionPtr legato = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Legato"));
    ASSERT_TRUE(legato);
    // The cast is to the Legato compiled into this test, so an object made by the plug-in's class
    // of that name would give null.
    EXPECT_TRUE(dynamic_cast<Legato *>(legato.get())) << "the plug-in's class stood in for the built-in";
    EXPECT_NE(legato->outputType(), u"PluginLegato");
}

// The child-view loader reads its own folder and then the container-view one, where link.so points
// back to a library it has already seen. views.so is a separate copy and so a different file.
TEST_F(PluginLoaderTest, ViewLoadersShareTheContainerViewFolderAndLoadALinkedLibraryOnce)
{
    const QString children = folder("ChildViews");
    const QString containers = folder("ContainerViews");
    place(TESSEL_SAMPLE_PLUGIN_PATH, children, "sample.so");
    ASSERT_TRUE(QFile::link(QDir(children).filePath("sample.so"), QDir(containers).filePath("link.so")));
    place(TESSEL_SAMPLE_PLUGIN_PATH, containers, "views.so");
    ChildViewPluginLoader childViews(children, QStringList{containers});
    EXPECT_EQ(childViews.refresh(), QStringList());
    EXPECT_TRUE(childViews.plugins.contains(QStringLiteral("SampleLayer")));
    // Handles are looked up by path here, so a second opening through the link would show as an
    // entry of its own.
    EXPECT_FALSE(childViews.openHandles.contains(QDir(containers).filePath("link.so")))
        << "met before, through its target";
    // A second loader over the same folder must still find its own kind of plug-in, although the
    // child-view loader has been through these files.
    ContainerViewPluginLoader containerViews(containers);
    EXPECT_EQ(containerViews.refresh(), QStringList());
    EXPECT_TRUE(containerViews.plugins.contains(QStringLiteral("SamplePan")));
}

// Covers a library that opens but lacks the function factory, and one that can't be opened because
// a symbol it needs is defined nowhere.
TEST_F(PluginLoaderTest, ALibraryWithoutTheFactoryOrWithAnUnboundSymbolFailsInOneLine)
{
    const QString functions = folder("Functions");
    place(TESSEL_CONTAINER_VIEW_ONLY_PLUGIN_PATH, functions, "tilt.so");
    place(TESSEL_UNRESOLVED_PLUGIN_PATH, functions, "unbound.so");
    FunctionPluginLoader loader(functions);
    QStringList lines = loader.refresh();
    lines.sort();
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    // Compared in full, unlike the dlopen line, whose ending comes from the system.
    EXPECT_EQ(lines[0], QStringLiteral("tilt.so: missing exported symbol 'TesselMakeFunctionPlugin'"));
    EXPECT_TRUE(lines[1].startsWith(u"unbound.so: dlopen failed: ")) << lines[1].toStdString();
    // The missing symbol has to stop the library while it is being opened, not at the first call
    // into it, and the line must name it.
    EXPECT_TRUE(lines[1].contains(u"tesselSampleSymbolNobodyDefines")) << lines[1].toStdString();

    // In the container-view folder the child-view factory is optional: no line for its absence.
    const QString children = folder("ChildViews");
    const QString containers = folder("ContainerViews");
    place(TESSEL_CONTAINER_VIEW_ONLY_PLUGIN_PATH, containers, "tilt.so");
    ChildViewPluginLoader childViews(children, QStringList{containers});
    EXPECT_EQ(childViews.refresh(), QStringList());
    // Finding SampleTilt shows that tilt.so does load from this folder, so the child-view loader's
    // silence doesn't come from an unusable file.
    ContainerViewPluginLoader containerViews(containers);
    EXPECT_EQ(containerViews.refresh(), QStringList());
    EXPECT_TRUE(containerViews.plugins.contains(QStringLiteral("SampleTilt")));
}

// The sample libraries export what the cases above take them to: read by the system's nm.
TEST(PluginSampleSymbolsTest, EachSampleExportsItsFactoriesAndTheABIVersion)
{
    // The names in exported must be in alphabetical order, because the list read from nm is sorted
    // before the two are compared.
    struct Case
    {
        const char *path;
        QStringList exported;
    };
    const Case cases[] = {
        {TESSEL_SAMPLE_PLUGIN_PATH,
            {"TesselMakeChildViewPlugin", "TesselMakeContainerViewPlugin", "TesselMakeFunctionPlugin",
                "TesselMakeRecipePlugin", "TesselPluginABIVersion"}},
        {TESSEL_CONTAINER_VIEW_ONLY_PLUGIN_PATH, {"TesselMakeContainerViewPlugin", "TesselPluginABIVersion"}},
        {TESSEL_UNRESOLVED_PLUGIN_PATH, {"TesselMakeFunctionPlugin", "TesselPluginABIVersion"}},
    };
    for (const Case &c : cases) {
        // Names the library in the message of a check that fails inside the loop.
        SCOPED_TRACE(c.path);
        QProcess nm;
        nm.start(
            QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QString::fromUtf8(c.path)});
        // Also false when nm can't be started, so a system without it fails here rather than
        // comparing empty output.
        ASSERT_TRUE(nm.waitForFinished(30000));
        ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
        QStringList tessel;
        for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // A defined symbol prints as address, type and name, such as "0000000000001139 T
            // TesselPluginABIVersion", which gives three fields. T marks a global symbol in the
            // code section. The empty piece after the last newline gives one field and is passed
            // over.
            if (fields.size() == 3 && fields[1] == "T" && fields[2].startsWith("Tessel"))
                tessel.append(QString::fromLatin1(fields[2]));
        }
        tessel.sort();
        EXPECT_EQ(tessel, c.exported);
    }
    // Confirms that the library really leaves this symbol undefined, which the load failure
    // expected of unbound.so depends on.
    QProcess undefined;
    undefined.start(QStringLiteral("nm"),
        {QStringLiteral("-D"), QStringLiteral("--undefined-only"), QString::fromUtf8(TESSEL_UNRESOLVED_PLUGIN_PATH)});
    ASSERT_TRUE(undefined.waitForFinished(30000));
    EXPECT_TRUE(undefined.readAllStandardOutput().contains("tesselSampleSymbolNobodyDefines"));
}

// An empty data location must leave the loaders without a folder, and refresh() then returns one
// line saying so.
TEST_F(PluginLoaderTest, WithoutAPerUserFolderNothingIsLoaded)
{
    const std::function<QString()> saved = PluginLibraryLoader::dataLocation();
    // dataLocation() hands out a reference to the stored function, so assigning to it changes the
    // lookup for the whole process.
    PluginLibraryLoader::dataLocation() = [] { return QString(); };
    FunctionPluginLoader functions;
    RecipePluginLoader recipes;
    ChildViewPluginLoader childViews;
    // Put back before the first refresh(), so the checks below also show that a loader settles its
    // folder when it is constructed.
    PluginLibraryLoader::dataLocation() = saved;
    EXPECT_FALSE(functions.directoryURL) << "no temporary folder stands in";
    EXPECT_EQ(
        functions.refresh(), QStringList{"Functions: there is no per-user data folder, so no plug-ins were loaded."});
    EXPECT_EQ(recipes.refresh().size(), 1);
    EXPECT_EQ(childViews.refresh().size(), 1);
    // The extra folder this loader scans by default comes from the same lookup, so it has to be
    // absent too.
    EXPECT_TRUE(childViews.alsoScannedURLs.isEmpty());
}

TEST_F(PluginLoaderTest, DefaultFoldersLieInTheDataFolderAndAreMade)
{
    const std::function<QString()> saved = PluginLibraryLoader::dataLocation();
    const QString data = root.path();
    // Captures the path by value, so the stored function doesn't depend on the local variable.
    PluginLibraryLoader::dataLocation() = [data] { return data; };
    RecipePluginLoader recipes;
    PluginLibraryLoader::dataLocation() = saved;
    EXPECT_EQ(recipes.directoryURL, data + QStringLiteral("/Tessel/Plugins/Recipes"));
    EXPECT_EQ(recipes.refresh(), QStringList());
    // Nothing in the test makes this folder, so it exists only if the loader made it.
    EXPECT_TRUE(QFileInfo(*recipes.directoryURL).isDir());
}

// What start-up does: the four shared loaders over the user's data folder (XDG_DATA_HOME), each
// failure in the report once, though both view loaders meet the broken library. The shared loaders
// keep the folders they were made with, and start-up runs once a process, so this runs in a child.
TEST_F(PluginLoaderTest, StartUpLoadsTheUsersFoldersAndReportsEachFailureOnce)
{
    // The parent run starts this same test in a child process and judges its result. The child
    // gets past this block and does the work below.
    if (!TesselTest::isChildRun()) {
        const TesselTest::ProgramResult child = TesselTest::runCurrentTestInChild();
        EXPECT_TRUE(TesselTest::childPassed(child)) << child.describe();
        return;
    }
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Must come before loadUserPlugins(), since the shared loaders take their folders when they
    // are first made.
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    const QString plugins = root.filePath(QStringLiteral("Tessel/Plugins"));
    // Two of the four folders are made here. ChildViews and Recipes are left to the loaders, which
    // the last check relies on.
    QDir().mkpath(plugins + QStringLiteral("/Functions"));
    QDir().mkpath(plugins + QStringLiteral("/ContainerViews"));
    place(TESSEL_SAMPLE_PLUGIN_PATH, plugins + QStringLiteral("/Functions"), "sample.so");
    QFile broken(plugins + QStringLiteral("/ContainerViews/broken.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library\n");
    broken.close();

    loadUserPlugins();
    qputenv("XDG_DATA_HOME", saved);
    const QStringList lines = PluginLoadReport::shared().lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"broken.so: dlopen failed: ")) << lines[0].toStdString();
    EXPECT_TRUE(FunctionPluginLoader::shared().registeredFunctionNames.contains(u"SampleScale"));
    for (const char *kind : {"ChildViews", "Recipes"})
        EXPECT_TRUE(QFileInfo(plugins + u'/' + QLatin1StringView(kind)).isDir()) << kind;
}

// A repeated line keeps its first place: a, b followed by a, c gives a, b, c.
TEST(PluginLoadReportTest, KeepsEachLineOnceAndThePrivateSwitchAnnounces)
{
    PluginLoadReport report;
    report.record({"a.so: x", "b.so: y"});
    report.record({"a.so: x", "c.so: z"});
    EXPECT_EQ(report.lines(), (QStringList{"a.so: x", "b.so: y", "c.so: z"}));

    int announced = 0;
    // The lambda runs directly inside the emitting call, so the count is up to date as soon as
    // setHidden() returns.
    const QMetaObject::Connection connection = QObject::connect(
        &ChildViewPluginLoader::shared(), &ChildViewPluginLoader::pluginsChanged, [&] { ++announced; });
    const bool was = PrivateComponents::shared().isHidden;
    PrivateComponents::shared().setHidden(!was);
    // Repeats the value just set and must announce nothing. With the change before it and the
    // change back after it, that makes two announcements from three calls.
    PrivateComponents::shared().setHidden(!was);
    PrivateComponents::shared().setHidden(was);
    // The lambda refers to a local variable and the shared loader outlives this test, so the
    // connection has to go before the test returns.
    QObject::disconnect(connection);
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(ChildViewPluginLoader::shared().hasKLV());
}

} // namespace
