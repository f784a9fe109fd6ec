/*
 * Checks the table of built-in classes and what registering it puts into the process-wide
 * registries. Most tests first call a shared start-up helper, and since registering again changes
 * nothing, they do not depend on the order in which they run. The rest covers older names, clashes
 * with a plugin of the same name, choices offered to inspectors, and the basic answers that
 * selected functions give about themselves.
 */
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselPluginAPI/Registries/RecipeRegistry.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <gtest/gtest.h>

#include <QtCore/QSet>

namespace {

// Rows that later work fills in; each built-in batch removes its own names from this list.
const QStringList kPendingRows{};

// Claims the name of a built-in function, to provoke a clash on registration. It declares no
// parameters of its own, which helps to tell the two apart.
class Impostor : public Function
{
    TESSEL_FUNCTION(Transpose)
};

// Global because a Qt message handler is a plain function pointer and cannot carry state.
QStringList g_logged;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged.append(message);
}

void startUp()
{
    TesselPlugins::registerAll();
    TesselPlugins::registerAllRecipes();
    TesselPlugins::registerInspectorChoices();
}

} // namespace

TEST(TesselPluginsRegistration, TableHoldsAllNamesInOrderWithOnlyPendingRowsMissing)
{
    const auto &table = TesselPlugins::classTable();
    ASSERT_EQ(table.size(), 78u);
    EXPECT_STREQ(table.front().name, "AlignOnFreq");
    EXPECT_STREQ(table.back().name, "Transpose");
    QStringList built;
    QSet<QString> names;
    for (const auto &row : table) {
        names.insert(QString::fromLatin1(row.name));
        const bool pending = kPendingRows.contains(QString::fromLatin1(row.name));
        // Works in both directions: a row without a class must be listed as pending, and a listed
        // row that has gained a class fails until it is removed from the list.
        EXPECT_EQ(row.functionClass == nullptr, pending) << row.name;
        if (row.functionClass) {
            EXPECT_EQ(row.functionClass().name(), QString::fromLatin1(row.name));
            built.append(QString::fromLatin1(row.name));
        }
    }
    // The set drops duplicates, so 78 names for 78 rows means that each name is unique.
    EXPECT_EQ(names.size(), 78);
    EXPECT_EQ(TesselPlugins::functionClassNames(), built);
    EXPECT_EQ(TesselPlugins::recipeClassNames(), QStringList{"TimeGridRecipe"});
}

TEST(TesselPluginsRegistration, StartUpRegistersEveryBuiltRowOnceAndAgainChangesNothing)
{
    startUp();
    const QStringList first = TesselFunctionRegistry::registeredFunctionNames();
    startUp();
    // Compares whole lists, so a second start-up may neither add, drop nor reorder names.
    EXPECT_EQ(TesselFunctionRegistry::registeredFunctionNames(), first);
    for (const QString &name : TesselPlugins::functionClassNames()) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
        ASSERT_TRUE(function) << name.toStdString();
        EXPECT_EQ(function->className(), name);
    }
    // Every function the default shortcuts name.
    for (const char *name :
        {"Cresc", "Decresc", "Legato", "Shuffle", "ReverseLegato", "AlignOnVolume", "AlignOnFreq", "SetCSInstr"})
        EXPECT_TRUE(TesselFunctionRegistry::isRegistered(name)) << name;
    // Older names reach the built-ins.
    for (const auto &[legacy, current] : {std::pair{"Normalize", "Normalise"},
             std::pair{"PitchQuantization", "PitchQuantisation"}, std::pair{"TimeQuantization", "TimeQuantisation"}}) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(legacy);
        ASSERT_TRUE(function) << legacy;
        // The object reports the current name even when it was made through the older one.
        EXPECT_EQ(function->className(), current);
    }
    // An input once called victim is now found as source, looked up for each function by its name.
    for (const char *name : {"WarpToGrid", "TimeQuantisation", "SplitWithSeq", "PitchQuantisation"})
        EXPECT_EQ(TesselFunctionRegistry::currentPurpose("victim", name), "source") << name;
    EXPECT_TRUE(RecipeRegistry::isRegistered("TimeGridRecipe"));
}

TEST(TesselPluginsRegistration, APluginNamedLikeABuiltInLeavesTheBuiltIn)
{
    startUp();
    const TesselFunctionClass builtIn = TesselFunctionRegistry::functionClassNamed("Transpose");
    g_logged.clear();
    // The handler is swapped only around the one call and then put back, so the count below covers
    // that registration alone.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Impostor>());
    qInstallMessageHandler(previous);
    // Exactly one message is expected, and stopping here on an empty list protects the access to
    // element 0.
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged[0].contains("Transpose")) << g_logged[0].toStdString();
    EXPECT_EQ(TesselFunctionRegistry::functionClassNamed("Transpose"), builtIn);
    // One parameter belongs to the built-in, so making the function by name still reaches it.
    EXPECT_EQ(TesselFunctionRegistry::makeFunctionNamed("Transpose")->parameterSchema().size(), 1u);
}

TEST(TesselPluginsRegistration, InspectorChoices)
{
    startUp();
    // The shape choices hold for different types and for an empty type name alike.
    for (const char *type : {"TesselObject", "Envelope", ""})
        for (const char *key : {"autoShape", "panShape"})
            EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey(key, type), (QStringList{"power", "sCurve"}));
    // Taken from the analysis functions' schemas.
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("windowType", "FFT"),
        (QStringList{"Hann", "Hamming", "Blackman", "Gauss"}));
    EXPECT_EQ(TesselInspectorChoiceRegistry::choicesForKey("envelopeMeasure", "Envelope"), (QStringList{"Peak", "RMS"}));
    // Choices can be tied to a type: windowType is offered for FFT but not for Envelope.
    EXPECT_FALSE(TesselInspectorChoiceRegistry::choicesForKey("windowType", "Envelope"));
}

TEST(TesselPluginsRegistration, NonDefaultAnswers)
{
    startUp();
    struct Case
    {
        const char *name;
        // Null stands for a function that has no suffix, and the check turns it into an empty
        // string.
        const char *suffix;
        bool needsInput;
        std::size_t inputs;
    };
    // The two grid makers need no input and declare none, while TimeQuantisation takes two.
    for (const Case &c : {Case{"Transpose", "transp", true, 1}, Case{"Legato", "leg", true, 1},
             Case{"ReverseLegato", "revleg", true, 1}, Case{"MapValues", "map", true, 1},
             Case{"CreateTimeGrid", nullptr, false, 0}, Case{"CreatePitchGrid", nullptr, false, 0},
             Case{"TimeQuantisation", nullptr, true, 2}, Case{"Sort", nullptr, true, 1}}) {
        const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(c.name);
        ASSERT_TRUE(function) << c.name;
        EXPECT_EQ(function->resultSuffix(), c.suffix ? QString(c.suffix) : QString()) << c.name;
        EXPECT_EQ(function->needsInput(), c.needsInput) << c.name;
        EXPECT_EQ(function->inputDescriptors().size(), c.inputs) << c.name;
        EXPECT_EQ(function->outputType(), "TesselObject");
        EXPECT_TRUE(function->worksOnSelection());
    }
    const auto inputs = TesselFunctionRegistry::makeFunctionNamed("SplitWithSeq")->inputDescriptors();
    // The grid comes before the source, so code that fills inputs by position depends on this
    // order.
    EXPECT_EQ(inputs[0].purpose(), "grid");
    EXPECT_EQ(inputs[1].purpose(), "source");
}
