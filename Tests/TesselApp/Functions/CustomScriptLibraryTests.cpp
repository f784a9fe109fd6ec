/*
 * Exercises the library of custom scripts and the drafts its parameters are edited in, against
 * real files in a temporary folder. Tests put property lists or JavaScript files on disk, let the
 * library read them through refresh or importScript, and check the records that come back by id.
 * The other direction goes through save and exportScript, whose files are compared byte for byte
 * or read by Python. Files written behind the library's back stay unknown to it until refresh
 * runs, so that call has to come between writing and loading. The header parser and the drafts are
 * checked with tables of typed text and the values expected from it.
 */
#include "TesselApp/Functions/CustomScriptLibrary.h"
#include "TesselApp/Functions/ParameterDraft.h"

#include "TesselTestSupport.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>

#include <cerrno>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// True only if the file opened and took the full byte count; a failed open skips the write.
// WriteOnly truncates, so an existing file loses its former content.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array, so a comparison proves something
// only when the expected bytes are not empty.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray plist(const TCDictionary &root)
{
    return TCPropertyList::writeXML(TCValue(root));
}

// Builds one entry of a script's "parameters" array. The label is the key in capitals, so "n" gets
// "N". Without a value the "default" key is left out altogether, which makes the reader choose a
// default for the kind.
TCDictionary parameterForm(const QString &key, const QString &kind, std::optional<TCValue> value = std::nullopt)
{
    TCDictionary form{
        {TCKey("key"), TCValue(key)}, {TCKey("label"), TCValue(key.toUpper())}, {TCKey("kind"), TCValue(kind)}};
    if (value)
        form.insert(TCKey("default"), *value);
    return form;
}

// Leaves the record's id unset, so the id passed to save, or its absence, decides which file is
// written.
CustomScript named(const QString &name, QList<TesselParameter> parameters = {})
{
    CustomScript script;
    script.name = name;
    script.source = QStringLiteral("function run(input) {}");
    script.parameters = std::move(parameters);
    return script;
}

// Keeps the order of entries(), so a comparison with a fixed list checks the sorting as well as
// the content.
QStringList names(const CustomScriptLibrary &library)
{
    QStringList result;
    for (const CustomScript &script : library.entries())
        result.append(script.name);
    return result;
}

// Names the library folder but does not create it, so a test can see the library make it or put
// something else in its place. GoogleTest builds a new fixture for each test, so no files carry
// over from one to the next.
class CustomScriptLibraryTest : public ::testing::Test
{
protected:
    QString folder() const { return m_folder.filePath(QStringLiteral("CustomFunctions")); }
    QString file(const QString &name) const { return QDir(folder()).filePath(name); }

    TesselTest::TemporaryFolder m_folder;
};

// Follows one library from an empty folder through refresh, save, overwrite and removal. The later
// steps count on the entries the earlier ones left.
TEST_F(CustomScriptLibraryTest, RefreshListsScriptFilesByName)
{
    CustomScriptLibrary library(folder());
    EXPECT_TRUE(library.entries().isEmpty());
    EXPECT_TRUE(QDir(folder()).exists()) << "the folder exists afterwards";

    // Gives the bytes of a script file with a fixed source. Without the argument the root has no
    // "parameters" key, which differs from an empty array.
    const auto script = [](const QString &name, std::optional<TCArray> parameters = std::nullopt) {
        TCDictionary root{{TCKey("name"), TCValue(name)}, {TCKey("source"), TCValue(QStringLiteral("x"))}};
        if (parameters)
            root.insert(TCKey("parameters"), TCValue(*parameters));
        return plist(root);
    };
    ASSERT_TRUE(writeBytes(file("A.tesselscript"), script("script 9")));
    ASSERT_TRUE(writeBytes(file("B.tesselscript"), script("Script 10")));
    // The suffix is matched by case: this file is complete otherwise, yet "capitals" is missing
    // from the expected names.
    ASSERT_TRUE(writeBytes(file("C.TESSELSCRIPT"), script("capitals")));
    // A file without "source" is skipped as a whole, so "no source" never shows up in the list.
    ASSERT_TRUE(writeBytes(file("D.tesselscript"), plist({{TCKey("name"), TCValue(QStringLiteral("no source"))}})));
    // Six forms go in and five come out. The last has a key but neither label nor kind and is
    // dropped alone, without harm to its neighbours.
    ASSERT_TRUE(writeBytes(file("E.tesselscript"),
        script("kinds",
            TCArray{TCValue(parameterForm("odd", "Number", TCValue(QStringLiteral("kept")))),
                TCValue(parameterForm("n", "number")), TCValue(parameterForm("l", "integerList")),
                TCValue(parameterForm("c", "choice")), TCValue([] {
                    TCDictionary form = parameterForm("i", "integer", TCValue(qint64(3)));
                    form.insert(TCKey("choices"), TCValue(TCArray{TCValue(QStringLiteral("x"))}));
                    return form;
                }()),
                TCValue(TCDictionary{{TCKey("key"), TCValue(QStringLiteral("dropped"))}})})));
    // One element that is not a dictionary voids the whole parameter list, even the valid "n"
    // before it. The script itself stays listed.
    ASSERT_TRUE(writeBytes(file("F.tesselscript"),
        script("not only dictionaries", TCArray{TCValue(parameterForm("n", "number")), TCValue(qint64(1))})));
    ASSERT_TRUE(writeBytes(file("G.tesselscript"), "not a property list"));
    // A.tesselscript is already on disk here, but refresh has not run since it was written.
    EXPECT_FALSE(library.load(QStringLiteral("A"))) << "load reads memory only";
    library.refresh();
    // Order ignores case and compares digits as numbers: 9 comes before 10, where a plain
    // character comparison would put "Script 10" first.
    EXPECT_EQ(names(library), (QStringList{"kinds", "not only dictionaries", "script 9", "Script 10"}));
    // The id is the file name without its suffix, so "E" finds the script named "kinds".
    ASSERT_TRUE(library.load(QStringLiteral("E")));
    const QList<TesselParameter> parameters = library.load(QStringLiteral("E"))->parameters;
    ASSERT_EQ(parameters.size(), 5);
    // "Number" with a capital is an unknown kind word and falls back to String, and the stored
    // default survives the fallback.
    EXPECT_EQ(parameters[0].kind(), TesselParameterKind::String) << "kind words are case-sensitive";
    EXPECT_EQ(parameters[0].defaultValue(), TCValue(QStringLiteral("kept")));
    // A number form without a default gets an integer zero, not 0.0; the type is asserted
    // separately on the next line.
    EXPECT_EQ(parameters[1].defaultValue(), TCValue(qint64(0)));
    EXPECT_TRUE(parameters[1].defaultValue().isInteger());
    EXPECT_EQ(parameters[2].defaultValue(), TCValue(TCArray()));
    // A choice form without choices still has a list, an empty one. The integer form below has no
    // list at all, although its file contains one.
    EXPECT_EQ(parameters[3].choices(), QStringList());
    EXPECT_FALSE(parameters[4].choices()) << "choices are read only for choice parameters";
    EXPECT_TRUE(library.load(QStringLiteral("F"))->parameters.isEmpty());

    // Saving: an id overwrites its file, none makes a new one; deleting a missing id is no fault.
    const std::optional<QString> id = library.save(named(QStringLiteral("Gain")));
    ASSERT_TRUE(id);
    // A generated id is a UUID in capitals without braces, and it also serves as the file's base
    // name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(*id)
                    .hasMatch());
    // This is a copy, so the new name reaches the library only through the save below.
    CustomScript renamed = *library.load(*id);
    renamed.name = QStringLiteral("Louder");
    EXPECT_EQ(library.save(renamed, *id), *id);
    EXPECT_EQ(library.load(*id)->name, QStringLiteral("Louder"));
    EXPECT_NE(library.save(renamed), *id) << "no id: always a new file, whatever the record's id";
    // Counted after the extra copy was saved, so the comparison shows that removing an unknown id
    // drops nothing.
    const qsizetype count = library.entries().size();
    library.remove(QStringLiteral("nothing"));
    EXPECT_EQ(library.entries().size(), count);
    library.remove(*id);
    EXPECT_FALSE(library.load(*id));

    // Equality ignores labels, kinds, defaults and choices.
    CustomScript a = named(QStringLiteral("x"),
        {TesselParameter::parameterWithKey(
            QStringLiteral("k"), QStringLiteral("one"), TesselParameterKind::Number, TCValue(1.0))});
    // The copy keeps name, source and the parameter's key "k"; label, kind and default are then
    // changed, and the two must still compare equal.
    CustomScript b = a;
    b.parameters = {TesselParameter::parameterWithKey(
        QStringLiteral("k"), QStringLiteral("two"), TesselParameterKind::String, TCValue(QStringLiteral("s")))};
    EXPECT_EQ(a, b);
}

// Reads the files with an independent parser, so a mistake shared by the library's own writer and
// reader would not go unnoticed.
TEST_F(CustomScriptLibraryTest, SavedFilesReadInPythonsPlistlib)
{
    CustomScriptLibrary library(folder());
    const std::optional<QString> id = library.save(named(QStringLiteral("Double"),
        {TesselParameter::parameterWithKey(
             QStringLiteral("factor"), QStringLiteral("Factor"), TesselParameterKind::Number, TCValue(2.0)),
            TesselParameter::choiceParameterWithKey(QStringLiteral("mode"), QStringLiteral("Mode"),
                {QStringLiteral("soft"), QStringLiteral("hard")}, TCValue(QStringLiteral("soft")))}));
    ASSERT_TRUE(id);
    const QString js = m_folder.filePath(QStringLiteral("steps.js"));
    // The first comment line declares the parameters. "int" and "bool" must arrive as the kinds
    // "integer" and "bool", and "on", which has no default, as False.
    ASSERT_TRUE(writeBytes(js, "// parameters: steps(int, default 4), on(bool)\nfunction run(input) {}\n"));
    const std::optional<QString> imported = library.importScript(js);
    ASSERT_TRUE(imported);

    QProcess python;
    // With -c, the arguments after the program text become sys.argv[1:], so Python prints one line
    // per file in the order given here.
    python.start(QStringLiteral(TESSEL_SYSTEM_PYTHON),
        {QStringLiteral("-c"),
            QStringLiteral("import plistlib, sys\n"
                           "for p in sys.argv[1:]:\n"
                           "    d = plistlib.load(open(p, 'rb'))\n"
                           "    print(d['name'], [(x['key'], x['kind'], x['default'], "
                           "x.get('choices')) for x in d['parameters']])\n"),
            *library.fileOf(*id), *library.fileOf(*imported)});
    // The exit code and the output are complete only once the process has ended; after 30 s the
    // test gives up.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Python prints 2.0 for a real and 4 for an integer, so the text also proves which number type
    // was stored. None means the entry has no "choices" key.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()),
        QStringLiteral("Double [('factor', 'number', 2.0, None), ('mode', 'choice', 'soft', ['soft', 'hard'])]\n"
                       "steps [('steps', 'integer', 4, None), ('on', 'bool', False, None)]\n"));
}

// Runs the header parser on bare source text, without a library or a file.
TEST(CustomScriptHeader, DeclarationsOfTheHeaderComment)
{
    struct Case
    {
        const char *source;
        QStringList expected; // "key kind default"
    };
    // Writes a parameter as "key kind default", with "i" after an integer and "r" after a real, so
    // that 0 and 0.0 differ in the comparison. Values of other types fall through to text().
    const auto text = [](const TesselParameter &p) {
        const TCValue &v = p.defaultValue();
        const QString value = v.isBoolean() ? (v.boolValue() ? "true" : "false")
            : v.isInteger()                 ? QString::number(v.integerValue()) + "i"
            : v.isReal()                    ? QString::number(v.realValue()) + "r"
                                            : v.text();
        return p.key() + u' ' + TesselParameterKindWord(p.kind()) + u' ' + value;
    };
    // In the first row kind words match in any case and "boolean" and "double" are accepted. An
    // integer default of 2.5 is refused and becomes 0, "choice" gives a string parameter, and
    // n(number, Default 3) and x(int32) give nothing. The rows below set where a list ends: at a
    // full stop, a blank line or a carriage return, while a line break inside the parentheses does
    // not end it. Code before the comment means no parameters. An unknown word, as in "see
    // (below)", gives a string with an empty default.
    const std::vector<Case> cases{
        {"// parameters: gain(number, default 0.5), steps(Int,default 4), s2(int, default 2.5), reverse(bool), "
         "loud(boolean, default Yes), title(text, default 'Fade out'), mode(choice, default soft), ratio ( double , "
         "default 1e-3 ), n(number, Default 3), x(int32)\nfunction run() {}",
            {"gain number 0.5r", "steps integer 4i", "s2 integer 0i", "reverse bool false", "loud bool true",
                "title string Fade out", "mode string soft", "ratio number 0.001r"}},
        {"// A title\n// Some description\n\n// Parameters: a(number)\n// b(int).\n// c(bool)\n",
            {"a number 0r", "b integer 0i"}},
        {"// parameters: a(number).\n// b(int)\n", {"a number 0r"}},
        {"var x;\n// parameters: a(number)\n", {}},
        {"// parameters: a(number)\r\n// b(int)\n", {"a number 0r"}},
        {"// parameters: gain(number,\n// default 2)\n", {"gain number 2r"}},
        {"// parameters: a(number)\n\n// b(int)\n", {"a number 0r"}},
        {"// parameters: see (below)\n", {"see string "}},
        {"//parameters:\n// a(number, default 0x10)\n", {"a number 16r"}},
    };
    for (const Case &c : cases) {
        // Adds the source to a failure message, as the rows share one assertion.
        SCOPED_TRACE(c.source);
        QStringList found;
        for (const TesselParameter &parameter : CustomScriptLibrary::headerParameters(QString::fromUtf8(c.source)))
            found.append(text(parameter));
        EXPECT_EQ(found, c.expected);
    }
}

// Covers names given on import, copies made by export, and what is left behind when either fails.
TEST_F(CustomScriptLibraryTest, ImportExportAndUniqueNames)
{
    CustomScriptLibrary library(folder());
    ASSERT_TRUE(library.save(named(QStringLiteral("Gain"))));
    ASSERT_TRUE(library.save(named(QStringLiteral("Gain 2"))));
    // "Gain" and "Gain 2" are taken, so counting goes on to 3. The comparison respects case, which
    // leaves "gain" free as it stands.
    EXPECT_EQ(library.uniqueName(QStringLiteral("Gain")), QStringLiteral("Gain 3"));
    EXPECT_EQ(library.uniqueName(QStringLiteral("gain")), QStringLiteral("gain"));

    // The suffix is recognised in capitals here, and only the last one is cut: chords.final.JS
    // becomes "chords.final".
    const QString js = m_folder.filePath(QStringLiteral("chords.final.JS"));
    ASSERT_TRUE(writeBytes(js, "function run(input) {}\n"));
    const std::optional<QString> first = library.importScript(js);
    // Importing the same file twice makes a second record with its own id and a numbered name; it
    // does not replace the first.
    const std::optional<QString> second = library.importScript(js);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(library.load(*first)->name, QStringLiteral("chords.final"));
    EXPECT_EQ(library.load(*second)->name, QStringLiteral("chords.final 2"));

    // A script file under any other name is read as a property list.
    const QString exported = m_folder.filePath(QStringLiteral("Gain.tesselscript"));
    ASSERT_TRUE(library.exportScript(*first, exported));
    EXPECT_EQ(readBytes(exported), readBytes(*library.fileOf(*first)));
    const QString renamedFile = m_folder.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(QFile::copy(exported, renamedFile));
    const std::optional<QString> third = library.importScript(renamedFile);
    ASSERT_TRUE(third);
    // The name comes from the property list, not from the file name "plain", and is then made
    // unique: "chords.final" and "chords.final 2" exist already.
    EXPECT_EQ(library.load(*third)->name, QStringLiteral("chords.final 3"));

    QString message;
    // Taken before the two refused imports, to show below that neither leaves an entry behind.
    const qsizetype count = library.entries().size();
    ASSERT_TRUE(writeBytes(m_folder.filePath(QStringLiteral("bad.tesselscript")), "<plist>"));
    EXPECT_FALSE(library.importScript(m_folder.filePath(QStringLiteral("bad.tesselscript")), &message));
    EXPECT_EQ(message, QStringLiteral("\"bad.tesselscript\" is not a Tessel custom script."));
    // The byte e9 followed by a line feed is not valid UTF-8, so the source cannot be decoded and
    // the import is refused.
    ASSERT_TRUE(writeBytes(m_folder.filePath(QStringLiteral("latin.js")), "// caf\xe9\n"));
    EXPECT_FALSE(library.importScript(m_folder.filePath(QStringLiteral("latin.js")), &message));
    EXPECT_EQ(message, QStringLiteral("\"latin.js\" is not a Tessel custom script."));
    EXPECT_EQ(library.entries().size(), count);

    // Exporting over a file replaces it; a failing export keeps the old one.
    ASSERT_TRUE(writeBytes(exported, "old"));
    // An unknown id fails with a message and leaves the target file as it was.
    EXPECT_FALSE(library.exportScript(QStringLiteral("no such id"), exported, &message));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(readBytes(exported), QByteArray("old"));
    // Lets the other file steps pass and fails the write with "no space left". The hook outlasts
    // this statement, so it is cleared right after the export, before it can affect later file
    // work.
    TCSetFileFailureInjection([](TCFileStep step) { return step == TCFileStep::Write ? ENOSPC : 0; });
    EXPECT_FALSE(library.exportScript(*first, exported, &message));
    TCSetFileFailureInjection(nullptr);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't write \"") + exported)) << message.toStdString();
    EXPECT_EQ(readBytes(exported), QByteArray("old")) << "the old file survives the failed write";
}

TEST_F(CustomScriptLibraryTest, AFailedWriteIsReportedNotSilent)
{
    // The library folder replaced by a plain file: every write fails, with the file named.
    ASSERT_TRUE(writeBytes(folder(), "in the way"));
    // Built after the plain file is in place, so the library finds its folder path already taken.
    CustomScriptLibrary library(folder());
    QString message;
    // The fixed id makes the file name predictable, so the message can be checked for the full
    // path.
    EXPECT_FALSE(library.save(named(QStringLiteral("Typed")), QStringLiteral("ID"), &message));
    EXPECT_TRUE(message.contains(file(QStringLiteral("ID.tesselscript")))) << message.toStdString();
    // A save that fails on disk must not leave the script in memory either.
    EXPECT_TRUE(library.entries().isEmpty());

    const QString js = m_folder.filePath(QStringLiteral("a.js"));
    ASSERT_TRUE(writeBytes(js, "function run(input) {}\n"));
    EXPECT_FALSE(library.importScript(js, &message)) << "an import whose write fails is a failed file";
    // The import generates its own id, so only the suffix of the file it tried to write is known
    // here.
    EXPECT_TRUE(message.contains(u".tesselscript")) << message.toStdString();

    // Without a per-user data folder there is no library folder at all, and no fallback.
    CustomScriptLibrary nowhere;
    EXPECT_FALSE(nowhere.directoryURL());
    EXPECT_FALSE(nowhere.save(named(QStringLiteral("x")), std::nullopt, &message));
    EXPECT_FALSE(message.isEmpty());
}

// Checks both directions: typed text to a stored parameter, then stored parameters back to the
// text of the fields.
TEST(ParameterDrafts, StoredFromWhatWasTyped)
{
    struct Case
    {
        TesselParameterKind kind;
        const char *defaultText;
        const char *choicesText;
        TCValue stored;
        QStringList choices;
    };
    using K = TesselParameterKind;
    // Text that does not parse gives the kind's zero: " 2" fails on its leading space, "7.5" is no
    // integer, and only the exact word "true" counts as true. For choices, "a, b;;c , " splits at
    // commas and semicolons and is trimmed; the double semicolon adds no entry but the end leaves
    // an empty one. The default "x" is not among them, so the first choice replaces it. An integer
    // list skips the word "x" and stores reals. Kind 9 is treated as a string.
    const std::vector<Case> cases{
        {K::Number, "abc", "", TCValue(0.0), {}},
        {K::Number, " 2", "", TCValue(0.0), {}},
        {K::Number, "2e3", "", TCValue(2000.0), {}},
        {K::Integer, "+7", "", TCValue(qint64(7)), {}},
        {K::Integer, "7.5", "", TCValue(qint64(0)), {}},
        {K::Integer, "-", "", TCValue(qint64(0)), {}},
        {K::Bool, "TRUE", "", TCValue(false), {}},
        {K::Bool, "true", "", TCValue(true), {}},
        {K::Choice, "x", "a, b;;c , ", TCValue(QStringLiteral("a")), {"a", "b", "c", ""}},
        {K::Choice, "x", "", TCValue(QStringLiteral("x")), {}},
        {K::IntegerList, "1, 2;x 3", "", TCValue(TCArray{TCValue(1.0), TCValue(2.0), TCValue(3.0)}), {}},
        {static_cast<K>(9), "s", "", TCValue(QStringLiteral("s")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.defaultText) + " / " + c.choicesText);
        ParameterDraft draft;
        draft.key = QStringLiteral("k");
        draft.kind = c.kind;
        draft.defaultText = QString::fromUtf8(c.defaultText);
        draft.choicesText = QString::fromUtf8(c.choicesText);
        const std::optional<TesselParameter> parameter = draft.toParameter();
        ASSERT_TRUE(parameter);
        EXPECT_EQ(parameter->defaultValue(), c.stored);
        // Compared on its own, so an integer stored in place of a real fails whatever equality
        // makes of the two.
        EXPECT_EQ(parameter->defaultValue().type(), c.stored.type());
        if (c.kind == K::Choice) {
            EXPECT_EQ(parameter->choices(), c.choices);
        }
    }
    // A new draft has no key yet, so it cannot become a parameter; the title falls back to a fixed
    // text meanwhile.
    ParameterDraft keyless = ParameterDraft::added();
    EXPECT_FALSE(keyless.toParameter());
    EXPECT_EQ(keyless.title(), QStringLiteral("New Parameter"));
    EXPECT_EQ(ParameterDraft::kindTitle(keyless.kind), QStringLiteral("Number"));
    EXPECT_EQ(keyless.defaultText, QStringLiteral("0"));
    EXPECT_EQ(ParameterDraft::kindTitle(static_cast<TesselParameterKind>(9)), QStringLiteral("String"));

    const QList<ParameterDraft> loaded = ParameterDraft::drafts({
        TesselParameter::parameterWithKey(QStringLiteral("a"), QString(), K::Number, TCValue(0.5)),
        TesselParameter::parameterWithKey(QStringLiteral("b"), QStringLiteral("B"), K::Bool, TCValue(true)),
        TesselParameter::parameterWithKey(QStringLiteral("c"), QString(), K::Bool, TCValue(QStringLiteral("yes"))),
        TesselParameter::parameterWithKey(
            QStringLiteral("d"), QString(), K::NumberList, TCValue(TCArray{TCValue(1.5), TCValue(qint64(2))})),
        TesselParameter::choiceParameterWithKey(
            QStringLiteral("e"), QString(), {"x", "y"}, TCValue(QStringLiteral("y"))),
        TesselParameter::parameterWithKey(QStringLiteral("f"), QString(), K::Integer, TCValue(qint64(3))),
    });
    QStringList texts;
    for (const ParameterDraft &draft : loaded)
        texts.append(draft.id + u'=' + draft.defaultText + u'|' + draft.choicesText);
    // Each text starts with the draft's id, which equals the key here. A Bool whose stored default
    // is the string "yes" shows as false, and lists and choices are joined with a comma and a
    // space, so 1.5 and 2 become "1.5, 2".
    EXPECT_EQ(texts, (QStringList{"a=0.5|", "b=true|", "c=false|", "d=1.5, 2|", "e=y|x, y", "f=3|"}));
}

} // namespace
