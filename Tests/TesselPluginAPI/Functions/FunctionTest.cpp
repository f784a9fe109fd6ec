/*
 * Pins down the contract between a Function, its parameter schema and the context it runs in.
 * Small Function subclasses supply the cases: one goes through the registry to show how schema
 * defaults are seeded, another runs perform against a real context to show where its output object
 * comes from. The context tests then cover the other side, both the basic implementation with its
 * recorded messages and a bare one that leaves the optional requests to the base class. The
 * registry is shared static state, so the test that uses it empties it before and after.
 */
#include "../Support/PluginAPITestSupport.h"

#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <TesselCore/ObjectModel/DataFile.h>

#include <gtest/gtest.h>

using namespace PluginAPITest;

namespace {

// Has three parameters with a default and one, "label", whose default is null. The tests rely on
// that mix to tell a seeded parameter from one that is merely declared.
class SchemaFunction : public Function
{
    TESSEL_FUNCTION(SchemaFunction)

public:
    std::vector<TesselParameter> parameterSchema() const override
    {
        return {
            TesselParameter::parameterWithKey("gain", "Gain", TesselParameterKind::Number, TCValue(0.5)),
            TesselParameter::parameterWithKey("label", "Label", TesselParameterKind::String, TCValue()),
            TesselParameter::choiceParameterWithKey("mode", "Mode", {"fast", "slow"}, TCValue("slow")),
            TesselParameter::parameterWithKey(
                "steps", "Steps", TesselParameterKind::IntegerList, TCValue(TCArray{1, 2})),
        };
    }
};

// Overrides the schema but returns nothing, so hasParameters has to look at the schema's contents
// and not at whether a subclass provides one.
class EmptySchemaFunction : public Function
{
    TESSEL_FUNCTION(EmptySchemaFunction)

public:
    std::vector<TesselParameter> parameterSchema() const override { return {}; }
};

/// Fills the object outputObjectOfType gives.
class Filler : public Function
{
    TESSEL_FUNCTION(Filler)

public:
    // Public so that a test can ask for another type than the bound "result" object has.
    QString wanted = QStringLiteral("AudioFile");
    void perform() override
    {
        // outputObjectOfType also sets output(), which is why the tests read the object from
        // there. It gives null when the context is gone, hence the check before writing.
        if (TesselObjectPtr object = outputObjectOfType(wanted))
            object->setValueForKey(TCValue("filled"), TCKey("name"));
    }
};

TEST(Function, BaseBehaviours)
{
    Function base;
    ASSERT_EQ(base.inputDescriptors().size(), 1u);
    EXPECT_EQ(base.inputDescriptors()[0].purpose(), "source");
    EXPECT_EQ(base.inputDescriptors()[0].type(), "TesselObject");
    EXPECT_TRUE(base.parameterSchema().empty());
    EXPECT_EQ(base.outputType(), "TesselObject");
    EXPECT_TRUE(base.needsInput());
    EXPECT_TRUE(base.worksOnSelection());
    EXPECT_FALSE(base.needsFFTPhase());
    EXPECT_TRUE(base.resultSuffix().isNull());
    EXPECT_EQ(base.className(), "Function");
    // Without a context or inputs the base perform must be a harmless no-op that leaves the output
    // null.
    base.perform();
    EXPECT_EQ(base.output(), nullptr);
    EXPECT_FALSE(base.hasParameters());
    EXPECT_FALSE(EmptySchemaFunction().hasParameters());
    EXPECT_TRUE(SchemaFunction().hasParameters());
}

// Both the numbers and the words are fixed values, so reordering the enum or renaming a word fails
// here. Each row is checked in both directions, from kind to word and back.
TEST(Function, ParameterKindsKeepTheirInterfaceNumbersAndWords)
{
    const struct
    {
        TesselParameterKind kind;
        int number;
        const char *word;
    } table[] = {
        {TesselParameterKind::Number, 0, "number"},
        {TesselParameterKind::Integer, 1, "integer"},
        {TesselParameterKind::Bool, 2, "bool"},
        {TesselParameterKind::String, 3, "string"},
        {TesselParameterKind::Choice, 4, "choice"},
        {TesselParameterKind::IntegerList, 5, "integerList"},
        {TesselParameterKind::NumberList, 6, "numberList"},
    };
    for (const auto &row : table) {
        EXPECT_EQ(static_cast<int>(row.kind), row.number);
        EXPECT_EQ(TesselParameterKindWord(row.kind), row.word);
        EXPECT_EQ(TesselParameterKindForWord(QString::fromLatin1(row.word)), row.kind);
    }
    // The lookup is case-sensitive: "number" is known, "Number" is not, and an unknown word gives
    // nullopt instead of a fallback kind.
    EXPECT_EQ(TesselParameterKindForWord(u"Number"), std::nullopt);

    const TesselParameter choice = TesselParameter::choiceParameterWithKey("mode", "Mode", {"a", "b"}, TCValue("a"));
    EXPECT_EQ(choice.kind(), TesselParameterKind::Choice);
    EXPECT_EQ(choice.choices(), QStringList({"a", "b"}));
    // A Choice made through the general factory has no list at all, which is distinct from an
    // empty list. Code that reads choices() must therefore check the optional even when the kind
    // is Choice.
    EXPECT_EQ(
        TesselParameter::parameterWithKey("k", "K", TesselParameterKind::Choice, TCValue()).choices(), std::nullopt);
}

TEST(Function, TheMostDerivedSchemaSeedsTheDefaultsAndNullDefaultsStayAbsent)
{
    TesselFunctionRegistry::unregisterAll();
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<SchemaFunction>());
    FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed("SchemaFunction");
    // Emptied before the first assertion, so that a failing ASSERT cannot leave SchemaFunction
    // registered for later tests. The function already made stays usable without its registration.
    TesselFunctionRegistry::unregisterAll();
    ASSERT_TRUE(function);
    EXPECT_EQ(function->parameters().keys(), QStringList({"gain", "mode", "steps"}));
    EXPECT_EQ(function->valueForKey("gain"), TCValue(0.5));
    EXPECT_EQ(function->valueForKey("mode"), TCValue("slow"));
    EXPECT_EQ(function->valueForKey("steps"), TCValue(TCArray{1, 2}));
    // A null default is not stored as a null value: the key is absent from parameters(), while
    // valueForKey still answers null for it.
    EXPECT_FALSE(function->parameters().contains(u"label"));
    EXPECT_TRUE(function->valueForKey("label").isNull());
    EXPECT_TRUE(function->valueForKey(QString()).isNull());
}

TEST(Function, SettingValuesAndInputs)
{
    // Constructed directly and not through the registry, so no defaults are seeded. That is why
    // parameters() can be empty further down although "mode" and "steps" have defaults.
    SchemaFunction function;
    function.setValueForKey(TCValue(3), "gain");
    EXPECT_EQ(function.valueForKey("gain"), TCValue(3));
    // Setting null removes the key, and a null key is ignored without storing anything.
    function.setValueForKey(TCValue(), "gain");
    EXPECT_FALSE(function.parameters().contains(u"gain"));
    function.setValueForKey(TCValue(1), QString());
    EXPECT_TRUE(function.parameters().isEmpty());

    TesselObjectPtr first = TesselObject::make();
    TesselObjectPtr second = TesselObject::make();
    function.setInputObject(first, "source");
    function.setInputObject(nullptr, "source"); // no unbinding
    EXPECT_EQ(function.objectForPurpose("source"), first);
    // A null purpose is ignored, so the count stays 1 and "source" still holds the first object.
    // Binding a real purpose again replaces its object.
    function.setInputObject(second, QString());
    EXPECT_EQ(function.inputs().size(), 1);
    function.setInputObject(second, "source");
    EXPECT_EQ(function.objectForPurpose("source"), second);
    EXPECT_EQ(function.objectForPurpose("target"), nullptr);

    // The output becomes the very input object, not a copy. For a purpose with nothing bound the
    // output is reset to null, so the earlier result does not linger.
    function.setOutputToInputForPurpose("source");
    EXPECT_EQ(function.output(), second);
    function.setOutputToInputForPurpose("target");
    EXPECT_EQ(function.output(), nullptr);
}

TEST(Function, OutputObjectOfTypeCases)
{
    // Held in a local for the whole test because a function does not keep its context alive, as
    // the last case here shows.
    auto context = std::make_shared<TesselBasicFunctionContext>();

    // Nothing bound to "result": a fresh object of the type from the context.
    Filler fresh;
    fresh.setContext(context);
    fresh.perform();
    ASSERT_TRUE(fresh.output());
    EXPECT_EQ(fresh.output()->getType(), "AudioFile");
    EXPECT_EQ(fresh.output()->valueForKey(u"name"), TCValue("filled"));

    // "result" of the asked type: that very object.
    Filler same;
    same.setContext(context);
    TesselObjectPtr chosen = TesselObject::make<AudioFile>();
    same.setInputObject(chosen, "result");
    same.perform();
    EXPECT_EQ(same.output(), chosen);
    EXPECT_EQ(chosen->valueForKey(u"name"), TCValue("filled"));

    // "result" of another type: reported, and a new object made.
    Filler other;
    other.wanted = QStringLiteral("Envelope");
    other.setContext(context);
    // A mismatch is not fatal: the error goes to the context, the work continues on a new
    // Envelope, and the bound FFTFile is left unchanged.
    TesselObjectPtr wrong = TesselObject::make<FFTFile>();
    other.setInputObject(wrong, "result");
    other.perform();
    ASSERT_TRUE(other.output());
    EXPECT_NE(other.output(), wrong);
    EXPECT_EQ(other.output()->valueForKey(u"type"), TCValue("Envelope"));
    EXPECT_EQ(context->reportedErrors(),
        QStringList({"Filler: given result is 'FFTFile', expected 'Envelope' — creating a new one"}));
    EXPECT_NE(wrong->valueForKey(u"name"), TCValue("filled"));

    // The context gone: nothing is made.
    Filler orphan;
    // The only shared pointer is a temporary that dies at the end of this statement. context() is
    // null right after, so the function's hold on it is weak.
    orphan.setContext(std::make_shared<TesselBasicFunctionContext>());
    EXPECT_EQ(orphan.context(), nullptr);
    orphan.perform();
    EXPECT_EQ(orphan.output(), nullptr);
}

// In these rows several capitals or a digit give the lowercased capitals and digits, so
// FFT2PitchContour becomes fft2pc and MIDIExport becomes midie. A name with a single capital gives
// its opening letters: Legato is cut to lega, while the five letters of Split stay whole. A name
// without letters gives an empty suffix.
TEST(Function, ResultSuffixes)
{
    const struct
    {
        const char *name;
        const char *suffix;
    } table[] = {
        {"Transpose", "tran"},
        {"Sort", "sort"},
        {"Legato", "lega"},
        {"Normalise", "norm"},
        {"MIDI", "midi"},
        {"Midi2Seq", "m2s"},
        {"Coll2Seq", "c2s"},
        {"ApplyPitchContour", "apc"},
        {"Audio2FFT", "a2fft"},
        {"Seq2Auto", "s2a"},
        {"FFT2PitchContour", "fft2pc"},
        {"--", ""},
        {"Split", "split"},
        {"MIDIExport", "midie"},
    };
    for (const auto &row : table)
        EXPECT_EQ(Function::resultSuffixForName(QString::fromLatin1(row.name)), row.suffix) << row.name;
}

TEST(FunctionContext, BasicContext)
{
    TesselBasicFunctionContext context;

    // The object's kind and its stored "type" value can differ. An unknown type such as NoSuchKind
    // yields a plain TesselObject that still records the asked name, while a null type is stored
    // as TesselObject.
    const struct
    {
        QString type;
        const char *kind;
        const char *storedType;
    } objects[] = {
        {QString(), "TesselObject", "TesselObject"},
        {QStringLiteral("AudioFile"), "AudioFile", "AudioFile"},
        {QStringLiteral("NoSuchKind"), "TesselObject", "NoSuchKind"},
    };
    for (const auto &row : objects) {
        TesselObjectPtr object = context.makeObjectOfType(row.type);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->getType(), row.kind);
        EXPECT_EQ(object->valueForKey(u"type"), TCValue(row.storedType));
        EXPECT_EQ(object->superObject(), nullptr);
    }

    // Null messages are dropped for errors and notices alike, so only "one", "two" and "note" are
    // recorded.
    context.reportError("one");
    const QStringList snapshot = context.reportedErrors();
    context.reportError(QString());
    context.reportError("two");
    context.reportNotice(QString());
    context.reportNotice("note");
    EXPECT_EQ(snapshot, QStringList({"one"}));
    EXPECT_EQ(context.reportedErrors(), QStringList({"one", "two"}));
    EXPECT_EQ(context.reportedNotices(), QStringList({"note"}));

    // File requests: implemented, answering the stubs (null on a fresh context).
    for (const QString &extension : {QStringLiteral("mid"), QStringLiteral("ly"), QString()}) {
        // Two levels of absence: an engaged optional holding a null string means the request is
        // supported but has no answer, while nullopt means that the context does not support it.
        ASSERT_TRUE(context.requestOutputFileOfType(extension).has_value());
        EXPECT_TRUE(context.requestOutputFileOfType(extension)->isNull());
    }
    context.setStubOutputFileURL("/tmp/out.mid");
    context.setStubOutputDirectoryURL("/tmp/out");
    // The stub is returned whatever the extension: asking for "xml" still gives the .mid path.
    EXPECT_EQ(context.requestOutputFileOfType("xml"), QString("/tmp/out.mid"));
    EXPECT_EQ(context.requestOutputDirectory(), QString("/tmp/out"));
    // Not implemented: callers use 0.
    EXPECT_EQ(context.timelineOffsetForInputPurpose("source"), std::nullopt);
}

/// A context that implements only what is required.
class MinimalContext : public TesselFunctionContext
{
public:
    // Ignores the asked type, which is enough here because only the operations left to the base
    // class are under test.
    TesselObjectPtr makeObjectOfType(const QString &) override { return TesselObject::make(); }
    void reportProgress(double, const QString &) override { }
    void reportIndeterminateTask(const QString &) override { }
    void endProgress() override { }
    void reportError(const QString &) override { }
    void reportNotice(const QString &) override { }
};

// A context that omits the optional operations still compiles, and its callers get nullopt. They
// must be ready for that and not only for a null path.
TEST(FunctionContext, OptionalOperationsAnswerNothingByDefault)
{
    MinimalContext context;
    EXPECT_EQ(context.requestOutputFileOfType("mid"), std::nullopt);
    EXPECT_EQ(context.requestOutputDirectory(), std::nullopt);
    EXPECT_EQ(context.timelineOffsetForInputPurpose("source"), std::nullopt);
}

} // namespace
