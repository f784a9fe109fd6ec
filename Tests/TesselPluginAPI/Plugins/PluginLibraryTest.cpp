/*
 * Loads real plug-in libraries from disk and checks what the host ends up with: factories called,
 * names registered, view plug-ins handed back and failures reported. The PluginLibrary tests go
 * through loadPluginLibrary and then use the registries as a host would, so their results depend
 * on which class was registered first. The PluginLibraryPeers tests look at built libraries from
 * separate processes, with nm and with Python's ctypes, to check that the entry points are plain C
 * symbols. The paths of the built libraries arrive as TESSEL_* macros.
 */
#include "../Graphs/GraphTestSupport.h"
#include "../Support/PluginAPITestSupport.h"
#include "../Support/TestPluginHost.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Graphs/TesselFunctionGraphRunner.h>
#include <TesselPluginAPI/Plugins/TesselPluginABI.h>
#include <TesselPluginAPI/Recipes/TesselBasicRecipeContext.h>
#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <TesselTestSupport.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
// Declared only so that its address can be taken; nothing here calls it.
extern "C" void __asan_init();
#endif

using namespace PluginAPITest;

namespace {

/// What a peer that loads our libraries gets in its environment: in a sanitized build, the
/// sanitizer's runtime loaded first, which the libraries' instrumentation needs before them.
QStringList peerLoadingOurLibraries()
{
#if defined(__SANITIZE_ADDRESS__)
    Dl_info runtime{};
    // dladdr finds the loaded object that contains the address and returns 0 when there is none,
    // so the path comes from the running process and needs no fixed location.
    if (dladdr(reinterpret_cast<void *>(&__asan_init), &runtime) != 0 && runtime.dli_fname)
        return {QStringLiteral("LD_PRELOAD=") + QString::fromLocal8Bit(runtime.dli_fname)};
#endif
    // With no entry to add, env is handed the program directly and starts it in an unchanged
    // environment.
    return {};
}

/// Registered by the host before any plug-in, like a built-in.
class Legato : public Function
{
    TESSEL_FUNCTION(Legato)

public:
    // The sample library brings a Legato of its own, so the output type is what shows which of the
    // two classes the registry kept.
    QString outputType() const override { return QStringLiteral("HostLegato"); }
};

using PluginLibrary = RegistryTest;

TEST_F(PluginLibrary, TheSampleLibraryLoadsRegistersAndRuns)
{
    // Has to come before the load: the first registration wins, so afterwards the library's Legato
    // would hold the name.
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Legato>());
    // Capturing starts before the load because the message about the duplicate is logged during
    // it.
    PluginLogCapture log;
    PluginLoad load = loadPluginLibrary(TESSEL_SAMPLE_PLUGIN_PATH);
    ASSERT_TRUE(load.failures.isEmpty()) << load.failures.join("\n").toStdString();
    EXPECT_EQ(load.factoriesCalled,
        QStringList({"TesselMakeFunctionPlugin", "TesselMakeRecipePlugin", "TesselMakeChildViewPlugin",
            "TesselMakeContainerViewPlugin"}));

    // Functions and the recipe: the first class registered under a name keeps it.
    EXPECT_EQ(load.registeredFunctionNames, QStringList({"SampleScale", "SampleTone", "Legato"}));
    // The load reports the names the plug-in offered, in its order and with the rejected Legato
    // included; the registry lists what it holds, sorted.
    EXPECT_EQ(TesselFunctionRegistry::registeredFunctionNames(), QStringList({"Legato", "SampleScale", "SampleTone"}));
    EXPECT_EQ(log.lines(),
        QStringList({"TesselFunctionRegistry: 'Legato' already registered to Legato — keeping the first"}));
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed("Legato")->outputType(), "HostLegato");
    EXPECT_EQ(load.registeredRecipeNames, QStringList({"SampleGrid"}));
    EXPECT_TRUE(RecipeRegistry::isRegistered("SampleGrid"));

    // A plug-in function alone: its schema default is seeded by the registry.
    auto context = std::make_shared<TesselBasicFunctionContext>();
    FunctionPtr scale = TesselFunctionRegistry::makeFunctionNamed("SampleScale");
    ASSERT_TRUE(scale);
    // Nobody set this value on the instance, so 2.0 can only be the default. The run below then
    // gives 1.5 * 2.0 = 3.0.
    EXPECT_EQ(scale->valueForKey("factor"), TCValue(2.0));
    scale->setContext(context);
    TesselObjectPtr source = TesselObject::make();
    source->setValueForKey(TCValue(1.5), TCKey("level"));
    scale->setInputObject(source, "source");
    scale->perform();
    ASSERT_TRUE(scale->output());
    EXPECT_EQ(scale->output()->valueForKey(u"level"), TCValue(3.0));
    FunctionPtr tone = TesselFunctionRegistry::makeFunctionNamed("SampleTone");
    // A function that needs no input can start a graph, which is how the graph below uses it.
    EXPECT_FALSE(tone->needsInput());
    EXPECT_EQ(tone->valueForKey("level"), TCValue(7));

    // ... and inside a graph.
    auto graph = makeGraph({functionNode("t", "SampleTone", TCDictionary({{"level", 4}})),
                               functionNode("s", "SampleScale", TCDictionary({{"factor", 0.5}}))},
        {edge("t", "s")});
    // The node parameters win over the defaults 7 and 2.0: the tone gives level 4 and the scale
    // turns it into 4 * 0.5 = 2.0.
    TesselFunctionGraphRunResult result = TesselFunctionGraphRunner::runGraph(graph, context, {});
    ASSERT_TRUE(result.succeeded()) << result.error()->toStdString();
    EXPECT_EQ(result.output()->valueForKey(u"level"), TCValue(2.0));
    // The lone run and the graph run share this context, so the check covers both.
    EXPECT_TRUE(context->reportedErrors().isEmpty());

    // The recipe cooks through a host context.
    RecipePtr grid = RecipeRegistry::makeRecipeNamed("SampleGrid");
    auto kitchen = std::make_shared<TesselBasicRecipeContext>();
    grid->setContext(kitchen);
    grid->cook();
    // Three cells without any count set; with count 1 the next pass drops the other two from the
    // same jelly.
    EXPECT_EQ(kitchen->jelly()->subObjectsCount(), 3u);
    kitchen->setParameterValue(TCValue(1), "count", *grid);
    grid->cook();
    EXPECT_EQ(kitchen->jelly()->subObjectsCount(), 1u);
    EXPECT_EQ(kitchen->endedCookingActionNames(), QStringList({"Cook Grid", "Cook Grid"}));

    // The view plug-ins.
    ASSERT_EQ(load.childViews.size(), 1u);
    TesselChildViewPlugin &childView = *load.childViews[0];
    EXPECT_EQ(childView.containerTypeName(), "SampleLayer");
    TesselObjectPtr child = TesselObject::make();
    child->setValueForKey(TCValue("kick"), TCKey("name"));
    const TesselChildDrawDescriptor descriptor = childView.descriptorForObject(child, TCDictionary({{"x", 1}}));
    // Shape 2 and red 0.5 differ from a fresh descriptor's 1 and 1.0, so they come from the
    // plug-in; the label is the child's name.
    EXPECT_EQ(descriptor.shape, 2);
    EXPECT_EQ(descriptor.fillRed, 0.5);
    EXPECT_EQ(descriptor.label, "kick");
    EXPECT_EQ(childView.defaultConfiguration(), std::nullopt);
    EXPECT_EQ(childView.pluginClassName(), "SampleChildView");
    ASSERT_EQ(load.containerViews.size(), 1u);
    const TesselContainerAxisSpec axis = load.containerViews[0]->axisSpec();
    EXPECT_EQ(load.containerViews[0]->containerTypeName(), "SamplePan");
    EXPECT_EQ(axis.valueKey, "pan");
    EXPECT_TRUE(axis.hasValidRange);
    EXPECT_EQ(axis.validRangeMin, -1.0);
    EXPECT_EQ(axis.validRangeMax, 1.0);
    // Only the order of the two bounds is checked, not their values.
    EXPECT_LE(axis.defaultRangeMin, axis.defaultRangeMax);
}

// Each library fails at a later or earlier stage than the others: after its factory ran, at the
// version check, or in dlopen itself. The checks for empty registries need registries that start
// out empty.
TEST_F(PluginLibrary, FaultyLibrariesAreRefused)
{
    // The function factory answers a recipe plug-in: refused by its class name, nothing registered.
    PluginLoad misfit = loadPluginLibrary(TESSEL_MISFIT_PLUGIN_PATH);
    EXPECT_EQ(misfit.failures, QStringList({"MisfitRecipePlugin doesn't conform to TesselFunctionPlugin"}));
    // The factory did run, so this refusal rests on the object it returned.
    EXPECT_EQ(misfit.factoriesCalled, QStringList({"TesselMakeFunctionPlugin"}));
    EXPECT_TRUE(TesselFunctionRegistry::registeredFunctionNames().isEmpty());
    EXPECT_TRUE(RecipeRegistry::registeredRecipeNames().isEmpty());

    // Built for ABI 2: refused before its factory (which aborts) runs.
    PluginLoad future = loadPluginLibrary(TESSEL_FUTURE_ABI_PLUGIN_PATH);
    EXPECT_EQ(future.failures, QStringList({"built for plug-in ABI 2, this host has 1"}));
    EXPECT_TRUE(future.factoriesCalled.isEmpty());

    // Not a library at all.
    TesselTest::TemporaryFolder folder;
    PluginLoad garbage = loadPluginLibrary(folder.write("libGarbage.so", "not a library"));
    ASSERT_EQ(garbage.failures.size(), 1);
    // Only the prefix is compared, since the rest is the dynamic loader's own text and varies by
    // system.
    EXPECT_TRUE(garbage.failures[0].startsWith("dlopen failed: ")) << garbage.failures[0].toStdString();
}

TEST(PluginLibraryPeers, ExportsAreUnmangledTextSymbols)
{
    // -D reads the dynamic symbol table, the one dlsym searches, and --defined-only leaves out
    // imported symbols.
    const TesselTest::ProgramResult nm
        = TesselTest::runProgram("nm", {"-D", "--defined-only", QStringLiteral(TESSEL_SAMPLE_PLUGIN_PATH)});
    ASSERT_TRUE(nm.succeeded()) << nm.describe();
    QStringList textSymbols;
    for (const QByteArray &line : nm.standardOutput.split('\n')) {
        // A defined symbol gives three fields: address, type letter, name. The empty piece after
        // the last newline gives one and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // T marks a global symbol in the code section. A C++-mangled name would also pass here but
        // would not match the plain names below.
        if (fields.size() == 3 && fields[1] == "T")
            textSymbols.append(QString::fromLatin1(fields[2]));
    }
    for (const char *symbol : {"TesselMakeFunctionPlugin", "TesselMakeRecipePlugin", "TesselMakeChildViewPlugin",
             "TesselMakeContainerViewPlugin", "TesselPluginABIVersion"})
        EXPECT_TRUE(textSymbols.contains(QLatin1StringView(symbol))) << symbol << "\n"
                                                                     << nm.standardOutput.toStdString();

    // The library itself defines none of them: a plug-in's dlsym would find them through it.
    const TesselTest::ProgramResult api
        = TesselTest::runProgram("nm", {"-D", "--defined-only", QStringLiteral(TESSEL_PLUGIN_API_LIBRARY_PATH)});
    ASSERT_TRUE(api.succeeded()) << api.describe();
    // The space before and the newline after make this a whole-name match, so a longer name such
    // as TesselPluginABIVersionSymbolName doesn't count.
    EXPECT_FALSE(api.standardOutput.contains(" TesselPluginABIVersion\n"));
    EXPECT_FALSE(api.standardOutput.contains(" TesselMakeFunctionPlugin\n"));
}

TEST(PluginLibraryPeers, CtypesReadsTheABIVersion)
{
    // env takes the NAME=value entries first and then the program. With -c, Python puts the two
    // library paths in sys.argv[1] and sys.argv[2]. A mismatch ends in sys.exit with a text, which
    // goes to standard error with status 1 and so fails the check on succeeded().
    const TesselTest::ProgramResult python = TesselTest::runProgram(QStringLiteral("env"),
        peerLoadingOurLibraries() + QStringList{QStringLiteral(TESSEL_SYSTEM_PYTHON), QStringLiteral("-c"),
            QStringLiteral(R"(
import ctypes, sys
for path, expected in ((sys.argv[1], 1), (sys.argv[2], 2)):
    library = ctypes.CDLL(path)
    version = library.TesselPluginABIVersion
    version.restype = ctypes.c_uint32
    version.argtypes = []
    got = version()
    if got != expected:
        sys.exit("%s answers %d, expected %d" % (path, got, expected))
print("ok")
)"),
            QStringLiteral(TESSEL_SAMPLE_PLUGIN_PATH), QStringLiteral(TESSEL_FUTURE_ABI_PLUGIN_PATH)});
    ASSERT_TRUE(python.succeeded()) << python.describe();
    EXPECT_EQ(python.standardOutput.trimmed(), "ok");
}

} // namespace
