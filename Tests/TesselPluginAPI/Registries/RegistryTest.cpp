/*
 * Checks the rules of three registries whose static functions share state across the whole
 * process. For functions and recipes the first class under a name keeps it, a different class
 * under that name is logged and turned down, and names come back sorted. The function registry
 * also translates old names, purposes and parameters, each looked up by the function name given
 * with it. Inspector choices work the other way, with a later registration replacing the earlier
 * one. Because the state is shared, each test relies on starting with empty registries.
 */
#include "../Support/PluginAPITestSupport.h"

#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace PluginAPITest;

namespace {

namespace first {
// The twin in namespace second registers under the same name, as the namespace is not part of it;
// the output type tells the two apart.
class Normalise : public Function
{
    TESSEL_FUNCTION(Normalise)

public:
    QString outputType() const override { return QStringLiteral("first"); }
};
} // namespace first

namespace second {
class Normalise : public Function
{
    TESSEL_FUNCTION(Normalise)

public:
    QString outputType() const override { return QStringLiteral("second"); }
};
} // namespace second

// The lower-case initial is there for the sorting test.
class alpha : public Function
{
    TESSEL_FUNCTION(alpha)
};
class Zeta : public Function
{
    TESSEL_FUNCTION(Zeta)
};
class Beta : public Function
{
    TESSEL_FUNCTION(Beta)
};

class Grid : public Recipe
{
    TESSEL_RECIPE(Grid)
};
class OtherGrid : public Recipe
{
    TESSEL_RECIPE(OtherGrid)
};
namespace other {
class Grid : public Recipe
{
    TESSEL_RECIPE(Grid)
};
} // namespace other

using FunctionRegistry = RegistryTest;
using RecipeRegistryTest = RegistryTest;

TEST_F(FunctionRegistry, RefusalsAreLoggedAndChangeNothing)
{
    PluginLogCapture log;
    // A default-constructed handle stands for no class and appears in the log as (nil).
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass());
    // The base class itself is refused too: only true subclasses can be registered.
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Function>());
    EXPECT_EQ(log.lines(),
        QStringList({"TesselFunctionRegistry: refusing to register (nil) — not a Function subclass",
            "TesselFunctionRegistry: refusing to register Function — not a Function subclass"}));
    EXPECT_TRUE(TesselFunctionRegistry::registeredFunctionNames().isEmpty());
    EXPECT_FALSE(TesselFunctionRegistry::isRegistered("Function"));
}

TEST_F(FunctionRegistry, FirstRegistrationWinsAndTheSameClassAgainIsSilent)
{
    PluginLogCapture log;
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<first::Normalise>());
    // What counts is the class, not the name: the same class again is no conflict and logs
    // nothing.
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<first::Normalise>());
    EXPECT_TRUE(log.lines().isEmpty());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<second::Normalise>());
    // Both classes go by the same name, which is why the message seems to repeat itself.
    EXPECT_EQ(log.lines(),
        QStringList({"TesselFunctionRegistry: 'Normalise' already registered to Normalise — keeping the first"}));
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed("Normalise")->outputType(), "first");
    EXPECT_EQ(TesselFunctionRegistry::registeredFunctionNames(), QStringList({"Normalise"}));
}

TEST_F(FunctionRegistry, LookupsByCurrentAndLegacyNames)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<first::Normalise>());
    // The old spelling is translated before the lookup, so the function made reports its current
    // name.
    FunctionPtr legacy = TesselFunctionRegistry::makeFunctionNamed("Normalize");
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->className(), "Normalise");
    EXPECT_TRUE(TesselFunctionRegistry::isRegistered("Normalize"));
    EXPECT_EQ(TesselFunctionRegistry::functionClassNamed("Normalize").name(), "Normalise");
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed(""), nullptr);
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed(QString()), nullptr);
    // A name that is simply not registered gives null, just like an empty one.
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed("Sort"), nullptr);
    EXPECT_FALSE(TesselFunctionRegistry::isRegistered("normalise"));
}

TEST_F(FunctionRegistry, LegacyTableAndPurposes)
{
    // Old names paired with current ones; the last row shows that a name without an entry comes
    // back unchanged.
    const struct
    {
        const char *stored;
        const char *current;
    } names[] = {
        {"ApplyPitchCurve", "ApplyPitchContour"},
        {"FFT2PitchCurve", "FFT2PitchContour"},
        {"ImportColl", "Coll2Seq"},
        {"ImportFrequencies", "Freq2Seq"},
        {"JoinByFrequency", "JoinSimilar"},
        {"Normalize", "Normalise"},
        {"NormalizeEnvelope", "NormaliseEnvelope"},
        {"PitchQuantization", "PitchQuantisation"},
        {"Seq2PitchCurve", "Seq2PitchContour"},
        {"TimeQuantization", "TimeQuantisation"},
        {"Sort", "Sort"},
    };
    for (const auto &row : names)
        EXPECT_EQ(TesselFunctionRegistry::currentFunctionName(QString::fromLatin1(row.stored)), row.current);

    // The renaming depends on purpose and function together: "victim" becomes "source" for the
    // functions listed with it, under the old and the new spelling alike, but Sort keeps its
    // "victim".
    const struct
    {
        const char *purpose;
        const char *function;
        const char *current;
    } purposes[] = {
        {"victim", "TimeQuantization", "source"},
        {"victim", "TimeQuantisation", "source"},
        {"victim", "PitchQuantization", "source"},
        {"victim", "SplitWithSeq", "source"},
        {"victim", "WarpToGrid", "source"},
        {"victim", "Sort", "victim"},
        {"target", "WarpToGrid", "target"},
    };
    for (const auto &row : purposes) {
        EXPECT_EQ(
            TesselFunctionRegistry::currentPurpose(QString::fromLatin1(row.purpose), QString::fromLatin1(row.function)),
            row.current)
            << row.function;
    }
}

TEST_F(FunctionRegistry, ParameterMigrations)
{
    // With no parameters stored, the position counts as 1 and the name as "frequency".
    EXPECT_EQ(TesselFunctionRegistry::currentParameters(std::nullopt, "ImportColl"),
        TCDictionary({{"columns", "1=frequency"}}));
    // Position 3 and name "volume" merge into "3=volume"; the two old keys disappear and the
    // unrelated "x" stays.
    EXPECT_EQ(TesselFunctionRegistry::currentParameters(
                  TCDictionary({{"parameterName", "volume"}, {"position", 3}, {"x", 1}}), "ImportColl"),
        TCDictionary({{"x", 1}, {"columns", "3=volume"}}));

    const std::optional<TCDictionary> joined = TesselFunctionRegistry::currentParameters(
        TCDictionary({{"maxCent", 50}, {"maxTimeGap", 0.1}, {"keep", "me"}}), "JoinByFrequency");
    ASSERT_TRUE(joined);
    EXPECT_FALSE(joined->contains(u"maxCent"));
    // The old limit is divided by 100: 50 becomes 0.5.
    EXPECT_EQ(joined->value(u"tolerance"), TCValue(0.5));
    // The gap is lowered by 0.000000002. The expected value repeats the subtraction so that the
    // doubles match exactly; the next line checks the decimal result.
    EXPECT_EQ(joined->value(u"maxTimeGap"), TCValue(0.1 - 0.000000002));
    EXPECT_NEAR(joined->value(u"maxTimeGap").realValue(), 0.099999998, 1e-15);
    // This and the next two settings were not in the input; the migration adds them.
    EXPECT_EQ(joined->value(u"parameter"), TCValue("pitchF"));
    EXPECT_EQ(joined->value(u"compareWith"), TCValue("First of run"));
    EXPECT_EQ(joined->value(u"limitTimeGap"), TCValue(true));
    EXPECT_EQ(joined->value(u"keep"), TCValue("me"));

    const std::optional<TCDictionary> empty
        = TesselFunctionRegistry::currentParameters(std::nullopt, "JoinByFrequency");
    ASSERT_TRUE(empty);
    // Missing numbers count as 0, so the tolerance is 0.0 and the gap falls just below zero, as it
    // is not clamped.
    EXPECT_EQ(empty->value(u"tolerance"), TCValue(0.0));
    EXPECT_EQ(empty->value(u"maxTimeGap"), TCValue(-0.000000002));

    // Migrations follow the stored name: the current names and every other name pass through.
    EXPECT_EQ(TesselFunctionRegistry::currentParameters(std::nullopt, "Coll2Seq"), std::nullopt);
    // A caller therefore has to pass the stored name: once it is translated to "JoinSimilar",
    // "maxCent" is no longer converted.
    EXPECT_EQ(TesselFunctionRegistry::currentParameters(TCDictionary({{"maxCent", 5}}), "JoinSimilar"),
        TCDictionary({{"maxCent", 5}}));
}

TEST_F(FunctionRegistry, NamesAreSortedCaseSensitively)
{
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<alpha>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Zeta>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Beta>());
    // Comparison is by character code, which puts capitals before lower case, so "alpha" comes
    // last although it was registered first.
    EXPECT_EQ(TesselFunctionRegistry::registeredFunctionNames(), QStringList({"Beta", "Zeta", "alpha"}));
    TesselFunctionRegistry::unregisterAll();
    EXPECT_TRUE(TesselFunctionRegistry::registeredFunctionNames().isEmpty());
}

TEST_F(FunctionRegistry, RegistrationAndLookupFromManyThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it, while the shared counter is atomic.
        threads.emplace_back([&made, t] {
            for (int i = 0; i < 500; ++i) {
                TesselFunctionRegistry::registerFunctionClass(
                    t % 2 ? TesselFunctionClass::of<Zeta>() : TesselFunctionClass::of<Beta>());
                // Each thread looks up the name that threads of the other parity register, so null
                // is a normal answer early on.
                if (TesselFunctionRegistry::makeFunctionNamed(t % 2 ? "Beta" : "Zeta"))
                    ++made;
                (void)TesselFunctionRegistry::registeredFunctionNames();
            }
        });
    }
    // Joining comes first, so that the checks see finished work and no joinable thread is
    // destroyed, which would end the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(TesselFunctionRegistry::registeredFunctionNames(), QStringList({"Beta", "Zeta"}));
    // The exact count depends on scheduling, but it can't be 0: whichever name is registered
    // second, the thread that did so finds the first one right afterwards.
    EXPECT_GT(made.load(), 0);
}

TEST_F(RecipeRegistryTest, RefusalsFirstWinsAndNames)
{
    PluginLogCapture log;
    RecipeRegistry::registerRecipeClass(TesselRecipeClass());
    RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<Recipe>());
    RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<OtherGrid>());
    RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<Grid>());
    RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<Grid>());
    RecipeRegistry::registerRecipeClass(TesselRecipeClass::of<other::Grid>());
    // Six calls, three messages: OtherGrid, the first Grid and the repeated Grid pass silently.
    EXPECT_EQ(log.lines(),
        QStringList({"RecipeRegistry: refusing to register (nil) — not a Recipe subclass",
            "RecipeRegistry: refusing to register Recipe — not a Recipe subclass",
            "RecipeRegistry: 'Grid' already registered to Grid — keeping the first"}));
    EXPECT_EQ(RecipeRegistry::registeredRecipeNames(), QStringList({"Grid", "OtherGrid"}));
    // Class handles compare by class, so this also shows that other::Grid did not take over the
    // name.
    EXPECT_EQ(RecipeRegistry::recipeClassNamed("Grid"), TesselRecipeClass::of<Grid>());
    EXPECT_TRUE(RecipeRegistry::makeRecipeNamed("OtherGrid"));
    EXPECT_EQ(RecipeRegistry::makeRecipeNamed(""), nullptr);
    EXPECT_FALSE(RecipeRegistry::isRegistered("Recipe"));
    RecipeRegistry::unregisterAll();
    EXPECT_FALSE(RecipeRegistry::isRegistered("Grid"));
}

TEST(InspectorChoiceRegistry, KindEntriesFallBackToEveryKind)
{
    // This test has no fixture, so it empties the registry itself, here and at the end.
    TesselInspectorChoiceRegistry::unregisterAll();
    QStringList windows{"Hann", "Hamming"};
    TesselInspectorChoiceRegistry::registerChoices(windows, "windowType", "FFT");
    // The registry must keep the list as it was when registered, whatever the caller does to it
    // afterwards.
    windows.append("changed after registering");
    // A null kind registers the choices for every kind that has none of its own.
    TesselInspectorChoiceRegistry::registerChoices({"any"}, "windowType", QString());

    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", "FFT"), QStringList({"Hann", "Hamming"}));
    // "Envelope" has no entry, so the general one answers.
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", "Envelope"), QStringList({"any"}));
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", QString()), QStringList({"any"}));
    // Neither the kind nor the general entry knows this key, and that gives no value rather than
    // an empty list.
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("shape", "FFT"), std::nullopt);

    // Registering again replaces the list without complaint.
    TesselInspectorChoiceRegistry::registerChoices({"Blackman"}, "windowType", "FFT");
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", "FFT"), QStringList({"Blackman"}));
    // The kind comes first, then the control character U+0001, then the key; a null kind is
    // written as "*".
    EXPECT_EQ(TesselInspectorChoiceRegistry::combinedKey("windowType", "FFT"), QString("FFT\u0001windowType"));
    EXPECT_EQ(TesselInspectorChoiceRegistry::combinedKey("shape", QString()), QString("*\u0001shape"));

    TesselInspectorChoiceRegistry::unregisterAll();
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", "FFT"), std::nullopt);
}

} // namespace
