// The reference files' parser, the loaded reference and the reference shipped with Tessel.
#include "TesselTestSupport.h"

#include <TesselApp/Help/FunctionReferenceLibrary.h>
#include <TesselApp/Help/ManualChapterLibrary.h>
#include <TesselApp/Help/ManualWebLibrary.h>
#include <TesselApp/Help/TesselResources.h>

#include <TesselPluginAPI/Functions/TesselInputDescriptor.h>
#include <TesselPluginAPI/Functions/TesselParameter.h>
#include <TesselPlugins/Registration/TesselPlugins.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8 before parsing. The base name only becomes the id when the text has
// no title line, so most tests leave the default.
FunctionReferenceEntry parsed(const char *text, const char *baseName = "File")
{
    return FunctionReferenceLibrary::parse(QString::fromUtf8(text), QString::fromUtf8(baseName));
}

} // namespace

TEST(FunctionReferenceParser, ReadsTheExampleFile)
{
    // In the last line the three hex escapes are the UTF-8 bytes of a dash. A hex escape swallows
    // every hex digit after it, so the blank before "gives" has to stay.
    const FunctionReferenceEntry entry
        = parsed("Category: Pitch\n"
                 "# Transpose\n"
                 "Multiplies the frequency of every event by a factor.\n"
                 "\n"
                 "The factor can be given in octaves, semitones and cents.\n"
                 "## At a Glance\n"
                 "- **Input:** one sequence\n"
                 "- **Output:** one sequence\n"
                 "- **Operates in place:** yes\n"
                 "## Parameters\n"
                 "- factor: the frequency ratio,\n"
                 "  for example 2 for an octave up.\n"
                 "## Example\n"
                 "![Before and after](transpose-example.png)\n"
                 "layout: stacked\n"
                 "## See Also\n"
                 "- Legato \xE2\x80\x94 gives each event the duration up to the next one\n");
    // Fields not set here, such as inputLines, keep their defaults in the expected entry.
    FunctionReferenceEntry expected;
    expected.id = QStringLiteral("Transpose");
    expected.category = QStringLiteral("Pitch");
    // The blank line in the source survives as a paragraph break, while the line ends around it do
    // not.
    expected.summary = QStringLiteral("Multiplies the frequency of every event by a factor.\n\n"
                                      "The factor can be given in octaves, semitones and cents.");
    expected.factLines = {QStringLiteral("**Input:** one sequence"), QStringLiteral("**Output:** one sequence"),
        QStringLiteral("**Operates in place:** yes")};
    // The item loses its "- ", and the indented second line joins it with one space: "ratio," and
    // "for example" become "ratio, for example".
    expected.parameterLines = {QStringLiteral("factor: the frequency ratio, for example 2 for an octave up.")};
    expected.exampleImages = {{QStringLiteral("Before and after"), QStringLiteral("transpose-example.png")}};
    expected.seeAlsoLines = {QStringLiteral("Legato \u2014 gives each event the duration up to the next one")};
    expected.stacksExamples = true;
    EXPECT_EQ(entry, expected);
}

TEST(FunctionReferenceParser, LineTestsAndSections)
{
    // Titles, headings by prefix, unknown headings back to the summary, a late category.
    FunctionReferenceEntry entry = parsed("#NotATitle\n"
                                          "ignored before the title\n"
                                          "#   Spaced \t\n"
                                          "first\n"
                                          "## Input\n"
                                          "joins the summary\n"
                                          "## Inputs and more\n"
                                          "- a sequence\n"
                                          "## Notes\n"
                                          "### not a heading\n"
                                          "## Examples\n"
                                          "  ![](a.png) trailing text\n"
                                          "![no file]()\n"
                                          "Layout: stacked\n"
                                          "layout:stacked\n"
                                          "Category: \tLate  \n");
    // A title needs a blank after the hash, so "#NotATitle" is no title and it is dropped with the
    // line after it. The blanks around "Spaced" are trimmed.
    EXPECT_EQ(entry.id, QStringLiteral("Spaced"));
    // The category line counts even at the end of the examples section, and its value is trimmed.
    EXPECT_EQ(entry.category, QStringLiteral("Late"));
    // "## Input" is too short for the known heading, so its text goes to the summary, while "##
    // Inputs and more" matches by prefix. "## Notes" is unknown and switches back to the summary,
    // which then takes the "###" line as plain text. None of these switches starts a new
    // paragraph.
    EXPECT_EQ(entry.summary, QStringLiteral("first joins the summary ### not a heading"));
    EXPECT_EQ(entry.inputLines, QList<QString>{QStringLiteral("a sequence")});
    // Leading blanks and text after the closing parenthesis do not matter, but an image with an
    // empty path is dropped.
    ASSERT_EQ(entry.exampleImages.size(), 1);
    EXPECT_EQ(entry.exampleImages[0], (FunctionReferenceExampleImage{QString(), QStringLiteral("a.png")}));
    // The layout line must match in case and spacing: neither the capital L nor the missing blank
    // after the colon is accepted.
    EXPECT_FALSE(entry.stacksExamples);

    // No title: the base name; "layout: stacked" outside the examples is text.
    entry = parsed("## Parameters\n- x\nlayout: stacked\n", "Base");
    EXPECT_EQ(entry.id, QStringLiteral("Base"));
    EXPECT_TRUE(entry.category.isEmpty());
    // With an item open, a line that means nothing special in this section continues that item.
    EXPECT_EQ(entry.parameterLines, QList<QString>{QStringLiteral("x layout: stacked")});
    EXPECT_FALSE(entry.stacksExamples);
}

TEST(FunctionReferenceParser, ItemsContinuationsAndParagraphs)
{
    const FunctionReferenceEntry entry = parsed("# F\n"
                                                "one\n"
                                                "  two\t\n"
                                                "\n\n\n"
                                                "three\n"
                                                "\n"
                                                "## At a Glance\n"
                                                "lost before the first item\n"
                                                "- kept trailing  \n"
                                                "\n"
                                                "   - indented continues\n"
                                                "* star continues\n"
                                                "-no space continues\n");
    // Lines of one paragraph are trimmed and joined by a space. Three blank lines still make a
    // single break, and the one before the next heading adds nothing.
    EXPECT_EQ(entry.summary, QStringLiteral("one two\n\nthree"));
    // Only "- " in the first column starts an item. The blank line does not end it, and the item's
    // own two trailing spaces stay, so with the joining space there are three before "- indented".
    // Text ahead of the first item has nothing to join and is lost.
    EXPECT_EQ(entry.factLines,
        QList<QString>{QStringLiteral("kept trailing   - indented continues * star continues -no space continues")});
    EXPECT_TRUE(parsed("# Empty\n\n\n").summary.isEmpty());
}

TEST(FunctionReferenceLibrary, LoadsSortsGroupsAndSkipsUnreadableFiles)
{
    TesselTest::TemporaryFolder folder;
    // The file names run against the titles (a.md holds Zeta), so an order taken from the files
    // would not pass.
    folder.write(QStringLiteral("b.md"), "Category: pitch\n# beta\n");
    folder.write(QStringLiteral("a.md"), "Category: Time\n# Zeta\n");
    folder.write(QStringLiteral("c.md"), "# Alpha\n");
    folder.write(QStringLiteral("d.md"), "Category: Time\n# Gamma\n");
    // The bytes FF and FE never occur in UTF-8, so this file cannot be decoded and is left out as
    // a whole.
    folder.write(QStringLiteral("bad.md"), "# Bad\xff\xfe\n");
    folder.write(QStringLiteral("notes.txt"), "# Text\n");
    // Files in subfolders are not loaded. The folder must exist before the write below.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("deeper")));
    folder.write(QStringLiteral("deeper/e.md"), "# Deeper\n");

    const QList<FunctionReferenceEntry> entries = FunctionReferenceLibrary::load(folder.path());
    QStringList ids;
    for (const FunctionReferenceEntry &entry : entries)
        ids << entry.id;
    // The order is by title and case-sensitive: capitals come before small letters, so "beta"
    // follows "Zeta". The category plays no part, and Alpha loads without one.
    EXPECT_EQ(ids,
        (QStringList{
            QStringLiteral("Alpha"), QStringLiteral("Gamma"), QStringLiteral("Zeta"), QStringLiteral("beta")}));
    EXPECT_TRUE(FunctionReferenceLibrary::load(folder.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(FunctionReferenceLibrary::ascending(QStringLiteral("B"), QStringLiteral("a")));
    // Composed and decomposed forms compare equal.
    EXPECT_FALSE(FunctionReferenceLibrary::ascending(QStringLiteral("\u00e9"), QStringLiteral("e\u0301")));
    // Both directions are needed: a single false could also mean that the first text sorts after
    // the second.
    EXPECT_FALSE(FunctionReferenceLibrary::ascending(QStringLiteral("e\u0301"), QStringLiteral("\u00e9")));
}

TEST(FunctionReferenceLibrary, ShippedReferenceCoversEveryBuiltInAndItsParameters)
{
    ASSERT_FALSE(TesselResources::directory().isEmpty());
    const auto &byID = FunctionReferenceLibrary::byID();
    EXPECT_EQ(byID.size(), FunctionReferenceLibrary::all().size()) << "two files carry one title";
    int documented = 0;
    for (const TesselFunctionClass &functionClass : TesselPlugins::functionClasses()) {
        const auto found = byID.constFind(functionClass.name());
        if (found == byID.constEnd()) {
            // Records the gap and goes on, so one run names every undocumented function. The
            // continue also keeps the end iterator from being dereferenced below.
            ADD_FAILURE() << "no reference entry for " << functionClass.name().toStdString();
            continue;
        }
        ++documented;
        EXPECT_FALSE(found->category.isEmpty()) << functionClass.name().toStdString();
        EXPECT_FALSE(found->summary.isEmpty()) << functionClass.name().toStdString();
        // One joined text lets each fact be looked for without knowing which item holds it.
        const QString facts = found->factLines.join(u'\n');
        for (const char *fact : {"**Input:**", "**Output:**", "**Operates in place:**"})
            EXPECT_TRUE(facts.contains(QLatin1String(fact))) << functionClass.name().toStdString() << " " << fact;
        const FunctionPtr function = functionClass.make();
        const auto inputs = function->inputDescriptors();
        // The expected answer comes from the function itself: it needs input, works on the
        // selection and has exactly one input of type TesselObject. With two inputs the reference
        // has to say "no". The size test comes before front(), which must not be called on an
        // empty list.
        const bool inPlace = function->needsInput() && function->worksOnSelection() && inputs.size() == 1
            && inputs.front().type() == u"TesselObject";
        EXPECT_TRUE(facts.contains(
            inPlace ? QStringLiteral("**Operates in place:** yes") : QStringLiteral("**Operates in place:** no")))
            << functionClass.name().toStdString();
        QStringList keys;
        for (const QString &item : found->parameterLines)
            keys << item.section(u' ', 0, 0).remove(u'`');
        QStringList expected;
        for (const TesselParameter &parameter : function->parameterSchema())
            expected << parameter.key();
        EXPECT_EQ(keys, expected) << functionClass.name().toStdString();
    }
    // This count falls short when a function has no entry; the next check fails when the reference
    // holds an entry too many.
    EXPECT_EQ(documented, static_cast<int>(TesselPlugins::rowCount));
    EXPECT_EQ(FunctionReferenceLibrary::all().size(), static_cast<qsizetype>(TesselPlugins::rowCount));
    const QList<FunctionReferenceLibrary::CategoryGroup> groups = FunctionReferenceLibrary::groupedByCategory();
    qsizetype grouped = 0;
    for (const auto &group : groups)
        grouped += group.second.size();
    // An entry lost or repeated while grouping would change this sum.
    EXPECT_EQ(grouped, FunctionReferenceLibrary::all().size());
}

// Run in a child process of the suite: the resources are resolved once per process.
TEST(HelpResourcesChild, MissingFolderReadsAsEmpty)
{
    // Both tests of this suite match the filter the parents pass, and the variable's value picks
    // the one that runs. In a normal run of the whole program both are skipped.
    if (qEnvironmentVariable("TESSEL_HELP_RESOURCES_CHILD") != u"1")
        GTEST_SKIP() << "runs only as the child of MissingResourcesLeaveTheHelpEmpty";
    EXPECT_TRUE(TesselResources::directory().isEmpty());
    EXPECT_TRUE(FunctionReferenceLibrary::all().isEmpty());
    EXPECT_FALSE(FunctionReferenceLibrary::entry(QStringLiteral("Transpose")));
    EXPECT_TRUE(FunctionReferenceLibrary::groupedByCategory().isEmpty());
    EXPECT_TRUE(FunctionReferenceLibrary::exampleImagePath(QStringLiteral("a.png")).isEmpty());
    // The manual is missing too: no chapters, pages, sections or PDF, and references read generically.
    EXPECT_TRUE(ManualWebLibrary::chapters().isEmpty());
    EXPECT_TRUE(ManualWebLibrary::url(QStringLiteral("11-playback")).isEmpty());
    EXPECT_EQ(ManualChapterLibrary::chapterText(QStringLiteral("11-playback")), std::nullopt);
    // With the shipped manual the same reference reads "Output Setup"; without chapters there is
    // no title to look up.
    EXPECT_EQ(ManualChapterLibrary::convertInline(QStringLiteral("see Section~\\ref{sec:output-setup}")),
        QStringLiteral("see the relevant section"));
    EXPECT_TRUE(TesselResources::manualPDFPath().isEmpty());
    // Asks once more on purpose: the parent counts the log message and expects one in spite of the
    // repeated lookups.
    EXPECT_TRUE(TesselResources::directory().isEmpty());
}

TEST(HelpResourcesChild, BundledManualPDFIsFound)
{
    if (qEnvironmentVariable("TESSEL_HELP_RESOURCES_CHILD") != u"pdf")
        GTEST_SKIP() << "runs only as the child of TheManualPDFComesFromTheResources";
    EXPECT_EQ(TesselResources::manualPDFPath(),
        QDir(qEnvironmentVariable("TESSEL_RESOURCES_DIR")).filePath(QStringLiteral("tessel-manual.pdf")));
}

TEST(FunctionReferenceLibrary, TheManualPDFComesFromTheResources)
{
    // This process has already settled on its own resources, so a folder with a PDF can only be
    // tried in a new process.
    EXPECT_TRUE(TesselResources::manualPDFPath().isEmpty()) << "this build bundles none";
    TesselTest::TemporaryFolder folder;
    QFile pdf(folder.filePath(QStringLiteral("tessel-manual.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    // Closing writes out the buffered bytes before the child looks at the folder.
    pdf.close();
    QProcess child;
    // The environment set on a process replaces the inherited one, so it starts as a copy of the
    // current one and gains only the two variables.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSEL_HELP_RESOURCES_CHILD"), QStringLiteral("pdf"));
    // The child builds its expected path from this variable and compares it as text, so the folder
    // is passed in its canonical spelling.
    environment.insert(QStringLiteral("TESSEL_RESOURCES_DIR"), QDir(folder.path()).canonicalPath());
    child.setProcessEnvironment(environment);
    // The child is this same test program. The filter also keeps it from running the present test
    // again and starting children without end.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HelpResourcesChild.*")});
    // Waits up to 60 seconds. Without a finished process the exit code below would mean nothing,
    // so the test stops here.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is 0 even when every test was skipped, and skipped tests do not count as
    // passed. This line proves that the wanted one really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(FunctionReferenceLibrary, MissingResourcesLeaveTheHelpEmptyAndAreLoggedOnce)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSEL_HELP_RESOURCES_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TESSEL_RESOURCES_DIR"), QStringLiteral("/nonexistent/tessel-help"));
    // The offscreen platform lets the child start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=HelpResourcesChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // Both output channels were joined above, so the message is counted whichever one carries it.
    EXPECT_EQ(output.count(QStringLiteral("de.dravolt.tessel.help: No help resources")), 1) << output.toStdString();
}
