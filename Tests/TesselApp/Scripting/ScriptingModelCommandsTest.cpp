/*
 * Checks the scripting commands that read a document's model, strips and function catalog, and
 * those that set its selections. The tests build objects and strips by hand, put them straight
 * into the linked document, and compare the JSON replies as exact text. Objects assigned this way
 * bypass the usual editing calls, so tests that look objects up by id call resetObjectIndex
 * afterwards. The commands share one document within a test, so later expectations rest on what
 * earlier steps left behind.
 */
#include "ScriptingDocumentTestSupport.h"

#include <TesselApp/Canvas/TesselCanvas.h>
#include <TesselApp/Pool/DocumentPool.h>
#include <TesselApp/Scripting/ScriptingFingerprint.h>
#include <TesselApp/Scripting/ScriptingValidation.h>
#include <TesselApp/Strips/DocumentStrips.h>

#include <TesselCore/TCArray.h>
#include <TesselCore/TCDictionary.h>
#include <TesselPluginAPI/Functions/Function.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <limits>

using namespace ScriptingTesting;
using DocumentTesting::makeObject;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The default name is removed before the values are set, so a caller can leave the name empty and
// still store one of another type, as the listing test does with the number 3.
TesselObjectPtr object(
    const QString &id, const QString &name, std::initializer_list<std::pair<const char *, TCValue>> values = {})
{
    TesselObjectPtr made = makeObject(id, name);
    // Objects are made with a default name; none given means none at all.
    if (name.isEmpty())
        made->dictionary().remove(u"name");
    for (const auto &[key, value] : values)
        made->setValueForKey(value, TCKey(key));
    return made;
}

// Adding a child also makes this its parent. A child added to two parents is in both lists but
// knows only the later one, which the validation test relies on.
TesselObjectPtr withChildren(TesselObjectPtr parent, std::initializer_list<TesselObjectPtr> children)
{
    for (const TesselObjectPtr &child : children)
        parent->addSubObject(child, false);
    return parent;
}

/// The texts of an array, one a line.
std::string texts(const ScriptValue &array)
{
    // An element that is not a string is shown as its JSON, so a wrong reply appears in the
    // failure message and does not stop the test.
    QStringList out;
    for (const ScriptValue &element : *array.arrayElements())
        out.append(element.stringValue().value_or(QString::fromUtf8(element.jsonData())));
    return out.join(u'\n').toStdString();
}

class ScriptingModelCommandsTest : public ScriptingDocumentTest
{
protected:
    void SetUp() override
    {
        ScriptingDocumentTest::SetUp();
        doc = &newLinkedDocument();
    }
    // An objectID of nullopt makes a layer that shows nothing, which is valid; an id that no
    // object has makes a dangling one.
    StripLayer layer(const QString &id, const QString &name, std::optional<QString> objectID)
    {
        StripLayer made;
        made.id = id;
        made.name = name;
        made.containerType = QStringLiteral("Piano");
        made.objectID = std::move(objectID);
        return made;
    }
    // The active id is not checked against the layers, so a test can build a strip whose active
    // layer is missing.
    Strip strip(const QString &id, const QString &name, QList<StripLayer> layers, std::optional<QString> active)
    {
        Strip made;
        made.id = id;
        made.name = name;
        made.layers = std::move(layers);
        made.activeLayerID = std::move(active);
        return made;
    }

    TesselDocument *doc = nullptr;
};

// MARK: Validation

TEST_F(ScriptingModelCommandsTest, ValidationReportsEveryKindOfProblemInWalkOrder)
{
    EXPECT_EQ(text(result("document.validate")), R"({"problems":[]})");

    TesselObjectPtr shared = object("x", "Shared");
    // Stored as a damaged file would hold them: the value setter keeps durations finite.
    const auto stored = [](TesselObjectPtr made, const char *key, double value) {
        made->dictionary().insert(TCKey(key), TCValue(value));
        return made;
    };
    // Only the infinite number is reported for Tune: the flag and the text "inf" are not numbers.
    // A finite negative duration gives one line, and -inf gives two, one for not being finite and
    // one for being negative.
    TesselObjectPtr r1 = withChildren(
        object("a", "Tune",
            {{"volume", TCValue(inf)}, {"locked", TCValue(true)}, {"note", TCValue(QStringLiteral("inf"))}}),
        {object("c1", {}, {{"duration", TCValue(-2.0)}}), stored(object("c2", "N"), "duration", -inf)});
    // This repeats the id "a" of Tune. NaN is not below zero, so it gives the "is nan" line
    // without a second one for a negative duration.
    TesselObjectPtr r2 = withChildren(stored(object("a", "Two"), "duration", std::nan("")), {shared});
    // Shared is added here last, so Three is its parent and Two is the one blamed. The walk meets
    // it a second time under Three, which gives the repeated id there. A duration of -0.0 is not
    // negative and passes.
    TesselObjectPtr r3 = withChildren(object("y", "Three", {{"duration", TCValue(-0.0)}}), {shared});
    // These two are made with one id and then lose the stored entry; the second is still reported
    // as a repeat. It has no name either, hence the path "/?".
    TesselObjectPtr r4 = object("z", "Four", {{"duration", TCValue(0.0)}});
    TesselObjectPtr r5 = object("z", {});
    r4->dictionary().remove(u"id");
    r5->dictionary().remove(u"id");
    doc->model().objects() = {r1, r2, r3, r4, r5};
    doc->resetObjectIndex();
    // Each strip isolates a case. S has an active layer it does not own. In T, layer L dangles, M
    // finds the nested object c2, and the layer without an object is fine, as is having no active
    // layer. U has a proper active layer whose object is gone.
    doc->strips().setStrips({strip("s", "S", {}, QStringLiteral("gone")),
        strip("t", "T",
            {layer("l", "L", QStringLiteral("deleted")), layer("m", "M", QStringLiteral("c2")),
                layer("n", "Nothing", std::nullopt)},
            std::nullopt),
        strip("u", "U", {layer("k", "K", QStringLiteral("deleted"))}, QStringLiteral("k"))});
    doc->strips().setActiveStripID(QStringLiteral("removed"));

    // The order is part of the check: objects first, depth first with a parent before its
    // children, then the strips in order, and the active strip last.
    const QStringList expected{
        "/Tune: volume is inf",
        "/Tune/?: duration -2.0",
        "/Tune/N: duration is -inf",
        "/Tune/N: duration -inf",
        "/Two: its id is used twice",
        "/Two: duration is nan",
        "/Two: a child does not know its parent",
        "/Three/Shared: its id is used twice",
        "/?: its id is used twice",
        "strip S: the active layer is not one of its layers",
        "strip T, layer L: shows an object that is not in the document",
        "strip U, layer K: shows an object that is not in the document",
        "the active strip is not one of the strips",
    };
    EXPECT_EQ(ScriptingValidation::problems(*doc).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(texts(*result("document.validate")["problems"]), expected.join(u'\n').toStdString());
    // A whole number gets ".0", so -2 reads "-2.0", while a number written with an exponent is
    // left as it is.
    EXPECT_EQ(ScriptingValidation::durationText(-2), "-2.0");
    EXPECT_EQ(ScriptingValidation::durationText(-0.1), "-0.1");
    EXPECT_EQ(ScriptingValidation::durationText(-1e21), "-1e+21");
}

// MARK: Digest and dump

TEST_F(ScriptingModelCommandsTest, ScrubbingDropsWhatDiffersBetweenRuns)
{
    // Covers both ways of scrubbing. Some keys are dropped whole: "id", "date" and the registered
    // links. Other values are rewritten: a UUID in either letter case becomes "<id>", inside
    // arrays too, and an absolute path is cut to its last part, so a home folder does not matter.
    const TCDictionary form{{TCKey("id"), TCValue(QStringLiteral("x"))}, {TCKey("date"), TCValue(TCDate{5})},
        {TCKey("registeredLinkedObjectIDS"), TCValue(TCArray{TCValue(QStringLiteral("a"))})},
        {TCKey("sourceID"), TCValue(QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555"))},
        {TCKey("objectIDs"), TCValue(TCArray{TCValue(QStringLiteral("0a1b2c3d-0000-1111-2222-333344445555"))})},
        {TCKey("file"), TCValue(QStringLiteral("/Users/me/Music/a.wav"))},
        {TCKey("folder"), TCValue(QStringLiteral("/Users/me/Music/"))}, {TCKey("root"), TCValue(QStringLiteral("/"))},
        {TCKey("relative"), TCValue(QStringLiteral("Music/a.wav"))},
        {TCKey("notUUID"), TCValue(QStringLiteral("0A1B2C3D-0000-1111-2222-33334444555G"))},
        {TCKey("volume"), TCValue(0.5)}};
    // "/Users/me/Music/" gives "Music" in spite of the closing slash, and "/" stays because it has
    // no last part. The relative path stays as well, and so does the text ending in G, which is no
    // hexadecimal digit.
    EXPECT_EQ(ScriptingFingerprint::canonical(ScriptingCommands::scrubbed(TCValue(form))),
        R"({"file":"a.wav","folder":"Music","notUUID":"0A1B2C3D-0000-1111-2222-33334444555G","objectIDs":["<id>"],"relative":"Music/a.wav","root":"/","sourceID":"<id>","volume":0.5})");
    EXPECT_EQ(ScriptingCommands::scrubbed(TCValue()), TCValue());
}

TEST_F(ScriptingModelCommandsTest, TheDigestIgnoresIdsAndChildOrderWhileTheDumpShowsThem)
{
    // Kept as text because a digest must be equal from run to run; a change to how the document is
    // put into canonical form shows up here first.
    const ScriptValue empty = result("document.digest");
    EXPECT_EQ(text(empty),
        R"({"digest":"4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945","events":0,"objects":0})");
    EXPECT_EQ(text(result("document.dump")), "[]");

    TesselObjectPtr first = object("e1", "One", {{"start", TCValue(1.0)}, {"text", TCValue(QStringLiteral("a\nb"))}});
    TesselObjectPtr second = object("e2", {}, {{"start", TCValue(2.0)}, {"date", TCValue(TCDate{3})}});
    TesselObjectPtr sequence
        = withChildren(object("s", "Drums", {{"frequency", TCValue(QStringLiteral("440"))}}), {first, second});
    doc->model().objects() = {sequence};
    const ScriptValue digest = result("document.digest");
    // Events count the sequence and its two children, 1 + 2 = 3, while objects count the top level
    // only.
    EXPECT_EQ(digest["events"], ScriptValue(3));
    EXPECT_EQ(digest["objects"], ScriptValue(1));
    // The frequency was given as the text "440" but is dumped as a number, and a line break inside
    // a text is written as it is, so one value can span two lines of the dump.
    const std::string dump = texts(result("document.dump"));
    // Sorted keys, the children line after an object's values, then its children in order.
    for (const char *run : {"/Drums frequency = 440\n/Drums frequencyB = 440\n/Drums id = \"s\"\n",
             "/Drums volume = 0\n/Drums children = 2\n/Drums/One ", "/Drums/One text = \"a\nb\"\n",
             "/Drums/One children = 0\n/Drums/? ", "/Drums/? id = \"e2\"\n", "/Drums/? start = 2\n"})
        EXPECT_NE(dump.find(run), std::string::npos) << run;
    // Dates differ between runs, and the children have lines of their own, so neither is dumped as
    // a value.
    EXPECT_EQ(dump.find(" date = "), std::string::npos);
    EXPECT_EQ(dump.find(" subObjects = "), std::string::npos);
    EXPECT_TRUE(dump.ends_with("/Drums/? children = 0")) << dump;

    // Swapping two children in the list, their starts unchanged, changes the dump, not the digest.
    sequence->moveSubObject(second, 0);
    // Drops the cached form of the sequence, so that the digest and the dump below are made from
    // the new order.
    sequence->invalidateXMLCache();
    EXPECT_EQ(result("document.digest"), digest);
    EXPECT_NE(texts(result("document.dump")), dump);

    // Other ids and dates give the same digest; another value does not.
    second->adoptIdentity(QStringLiteral("other"));
    second->setValueForKey(TCValue(TCDate{9}), TCKey("date"));
    EXPECT_EQ(result("document.digest"), digest);
    second->setValueForKey(TCValue(3.0), TCKey("start"));
    EXPECT_NE(result("document.digest"), digest);
}

// MARK: Listing and selection

TEST_F(ScriptingModelCommandsTest, ListingsDescribeStripsObjectsAndEvents)
{
    EXPECT_EQ(text(result("strips.list")), R"({"activeStrip":null,"strips":[]})");
    EXPECT_EQ(text(result("objects.list")), "[]");
    // Without an "object" the command takes the one shown by the active layer of the active strip;
    // there is no strip yet, so it finds none.
    EXPECT_EQ(failure("events.list"), "-32000 No such object");

    // Each value tests a conversion. NaN has no JSON form and becomes null, and the flag in "pan"
    // is listed as 1 while "locked" stays a flag. Pitch 60 is followed by frequency 440, and the
    // listing shows 69, the MIDI note number of 440 Hz.
    TesselObjectPtr note = object("n1", "Note",
        {{"start", TCValue(0.5)}, {"duration", TCValue(2)}, {"volume", TCValue(std::nan(""))},
            {"pitch", TCValue(QStringLiteral("60"))}, {"frequency", TCValue(QStringLiteral("440"))},
            {"pan", TCValue(true)}, {"locked", TCValue(true)}});
    // A name that is not text is left out of the event's entry, but appears as an empty text when
    // this object is itself the one listed.
    TesselObjectPtr nameless = withChildren(object("n2", {}, {{"name", TCValue(3)}}), {object("deep", "Deep")});
    TesselObjectPtr sequence = withChildren(object("s", "Melody"), {note, nameless});
    doc->model().objects() = {sequence, object("f", {})};
    doc->resetObjectIndex();
    doc->strips().setStrips(
        {strip("st", "Piano", {layer("l1", "Main", QStringLiteral("s")), layer("l2", "Empty", std::nullopt)},
             QStringLiteral("l1")),
            strip("st2", "Other", {}, std::nullopt)});
    doc->strips().setActiveStripID(QStringLiteral("st"));

    EXPECT_EQ(text(result("strips.list")),
        R"({"activeStrip":"st","strips":[{"activeLayer":"l1","id":"st","layers":[{"hidden":false,"id":"l1","name":"Main","object":"s","type":"Piano"},{"hidden":false,"id":"l2","name":"Empty","object":null,"type":"Piano"}],"name":"Piano"},{"activeLayer":null,"id":"st2","layers":[],"name":"Other"}]})");
    EXPECT_EQ(text(result("objects.list")),
        R"([{"children":2,"id":"s","name":"Melody","type":"TesselObject"},{"children":0,"id":"f","name":"","type":"TesselObject"}])");
    // Strip "st" is active, its active layer is l1, and l1 shows "s", so the melody is listed. The
    // second event shows which fields are given even when unset: duration, locked, start and
    // volume. Pitch, frequency and pan appear only when there is a value.
    EXPECT_EQ(text(result("events.list")),
        R"({"events":[{"children":0,"duration":2,"frequency":440,"id":"n1","locked":true,"name":"Note","pan":1,"pitch":69,"pitchF":69,"start":0.5,"type":"TesselObject","volume":null},{"children":1,"duration":0,"id":"n2","locked":false,"start":0,"type":"TesselObject","volume":0}],"name":"Melody","object":"s"})");
    // An object at any depth can be named, not just those of the top level or those shown by a
    // layer.
    EXPECT_EQ(text(result("events.list", R"({"object":"n2"})")),
        R"({"events":[{"children":0,"duration":0,"id":"deep","locked":false,"name":"Deep","start":0,"type":"TesselObject","volume":0}],"name":"","object":"n2"})");
    EXPECT_EQ(text(result("events.list", R"({"object":"deep"})")), R"({"events":[],"name":"Deep","object":"deep"})");
    // An id of the right type that matches nothing is a -32000 failure; a value of the wrong type
    // is -32602.
    EXPECT_EQ(failure("events.list", R"({"object":"missing"})"), "-32000 No such object");
    EXPECT_EQ(failure("events.list", R"({"object":4})"), "-32602 'object' must be a string");
}

TEST_F(ScriptingModelCommandsTest, SelectionsAreSetAndReadAsSets)
{
    doc->model().objects()
        = {object("b", "B"), withChildren(object("a", "A"), {object("nested", "N")}), object("c", "C")};
    doc->resetObjectIndex();
    // The cases run in order on one document, so each row also states what earlier rows left. The
    // reply to objects.select holds only ids of top-level objects, while the stored selection
    // keeps every text id: "ghost" and "nested" are missing from the reply yet read back. Ids come
    // sorted and without repeats, and elements that are not text are skipped.
    const struct
    {
        const char *method;
        const char *parameters;
        const char *reply;
        const char *poolAfter;
        // Setting a selection of events clears the objects selected in the pool, but only when it
        // is not empty: the row with "ids":[] leaves "nested" selected. Selecting objects leaves
        // the events alone.
        const char *eventsAfter;
    } cases[] = {
        {"objects.select", R"({"ids":["c","a","a",3,"ghost"]})", R"(["a","c"])", R"(["a","c","ghost"])", "[]"},
        {"objects.select", R"({"ids":["nested"]})", "[]", R"(["nested"])", "[]"},
        {"selection.set", R"({"ids":[]})", "[]", R"(["nested"])", "[]"},
        {"selection.set", R"({"ids":["z","e1",null]})", R"(["e1","z"])", "[]", R"(["e1","z"])"},
        {"objects.select", R"({"ids":["b"]})", R"(["b"])", R"(["b"])", R"(["e1","z"])"},
        {"selection.set", R"({"ids":"e1"})", "-32602 'ids' must be an array", R"(["b"])", R"(["e1","z"])"},
        {"objects.select", R"({})", "-32602 'ids' must be an array", R"(["b"])", R"(["e1","z"])"},
        {"objects.select", R"({"ids":[]})", "[]", "[]", R"(["e1","z"])"},
    };
    for (const auto &c : cases) {
        // Uses reply() and not result(), because some rows expect a failure; those are written as
        // the code and the message.
        const ScriptValue answer = reply(c.method, c.parameters);
        const std::string got = answer["result"] ? text(*answer["result"])
                                                 : (QString::number(*(*answer["error"])["code"]->intValue()) + u' '
                                                     + *(*answer["error"])["message"]->stringValue())
                                                       .toStdString();
        EXPECT_EQ(got, c.reply) << c.method << " " << c.parameters;
        // Both selections are read after each row, failures included, to show that a refused call
        // changes neither.
        EXPECT_EQ(text(result("objects.selected")), c.poolAfter) << c.method << " " << c.parameters;
        EXPECT_EQ(text(result("selection.get")), c.eventsAfter) << c.method << " " << c.parameters;
    }
}

// MARK: Functions

class TwoInputs : public Function
{
    TESSEL_FUNCTION(TwoInputs)
    void perform() override { }
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        // Two inputs of the right type still give "onSelection" false, since one selection cannot
        // fill both.
        return {TesselInputDescriptor::descriptorWithPurpose("left", "TesselObject"),
            TesselInputDescriptor::descriptorWithPurpose("right", "TesselObject")};
    }
};
class EnvelopeOnly : public Function
{
    TESSEL_FUNCTION(EnvelopeOnly)
    void perform() override { }
    std::vector<TesselInputDescriptor> inputDescriptors() const override
    {
        // The single input wants an Envelope and not a general object, so this function is not
        // offered on a selection either.
        return {TesselInputDescriptor::descriptorWithPurpose("source", "Envelope")};
    }
};
class Plain : public Function
{
    // Declares no inputs of its own and so shows the inherited default: one "source" of type
    // TesselObject, the only case here with "onSelection" true.
    TESSEL_FUNCTION(Plain)
    void perform() override { }
};
class Maker : public Function
{
    TESSEL_FUNCTION(Maker)
    void perform() override { }
    // Needs no input at all, which the listing must tell apart from a function whose inputs are
    // merely unknown.
    bool needsInput() const override { return false; }
    std::vector<TesselInputDescriptor> inputDescriptors() const override { return {}; }
};

// The function catalog is computed once a process, at first use, so the case runs in a child
// process where its own registrations come first.
TEST_F(ScriptingModelCommandsTest, TheFunctionListDescribesEachFunctionMadeFresh)
{
    // The parent process only starts the child and checks that it passed; what follows runs in the
    // child alone.
    if (!TesselTest::isChildRun()) {
        const TesselTest::ProgramResult child = TesselTest::runCurrentTestInChild();
        EXPECT_TRUE(TesselTest::childPassed(child)) << child.describe();
        return;
    }
    // Registered out of alphabetical order on purpose of the check: the listing comes back sorted
    // by name.
    TesselFunctionRegistry::unregisterAll();
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<TwoInputs>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Plain>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<EnvelopeOnly>());
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Maker>());
    // Closes the document the fixture opened, so the listing is shown to work without one.
    controller->close(*controller->documents().first());
    const std::string listed = text(result("functions.list"));
    EXPECT_EQ(listed,
        R"([{"inputs":[{"purpose":"source","type":"Envelope"}],"name":"EnvelopeOnly","needsInput":true,"onSelection":false,"parameters":[]},{"inputs":[],"name":"Maker","needsInput":false,"onSelection":false,"parameters":[]},{"inputs":[{"purpose":"source","type":"TesselObject"}],"name":"Plain","needsInput":true,"onSelection":true,"parameters":[]},{"inputs":[{"purpose":"left","type":"TesselObject"},{"purpose":"right","type":"TesselObject"}],"name":"TwoInputs","needsInput":true,"onSelection":false,"parameters":[]}])");

    // The catalog is kept; a function the registry can no longer make keeps only its name.
    TesselFunctionRegistry::unregisterAll();
    // Only Plain can still be made. The other three names come from the kept catalog, while inputs
    // and flags come from a function made for this call, so they are absent there.
    TesselFunctionRegistry::registerFunctionClass(TesselFunctionClass::of<Plain>());
    EXPECT_EQ(text(result("functions.list")),
        R"([{"name":"EnvelopeOnly"},{"name":"Maker"},{"inputs":[{"purpose":"source","type":"TesselObject"}],"name":"Plain","needsInput":true,"onSelection":true,"parameters":[]},{"name":"TwoInputs"}])");
    TesselFunctionRegistry::unregisterAll();
}

} // namespace
