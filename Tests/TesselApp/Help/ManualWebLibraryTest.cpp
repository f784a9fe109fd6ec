// The HTML manual: the chapter list from a table of contents, plain text and page text, the chrome
// taken out of a page, and the shipped pages (each listed chapter has its page, made from its chapter).
#include <TesselApp/Help/HelpSearch.h>
#include <TesselApp/Help/ManualPageChrome.h>
#include <TesselApp/Help/ManualPages.h>
#include <TesselApp/Help/ManualWebLibrary.h>
#include <TesselApp/Help/TesselResources.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace ManualWebLibrary;

// The sample lists the page 03-pitch.html three times: as a chapter, as a section link below it
// with a fragment, and as a second chapter item. One chapter may come of it. The other items vary
// the markup: a line break before the link, attributes in another order, a query after the page
// name, and doubled spaces inside a span tag.
TEST(ManualWebLibrary, ChapterListFromTheTableOfContents)
{
    const QString toc = QStringLiteral(
        "<ul><li class=\"chapter\"><a href=\"03-pitch.html\"><span class=\"toc-section-number\">3</span> Pitch "
        "&amp; Time</a>\n<ul><li class=\"section\"><a href=\"03-pitch.html#s\">Sub</a></li></ul></li>\n"
        "<li class=\"chapter\"><a class=\"x\" href=\"03-pitch.html#again\">Twice</a></li>\n"
        "<li class=\"chapter\">\n  <a href=\"intro-2.html?q=1\" title=\"t\">&amp;lt;Start&gt; &quot;A&quot; &#39;B&#39;"
        "</a></li>\n<li class=\"chapter\"><a href=\"Upper.html\">Refused id</a></li>\n"
        "<li class=\"chapter\"><a href=\"04-last.html\"><span  class=\"toc-section-number\">4</span>Last</a></li>");
    const QList<ManualChapter> chapters = parseChapters(toc);
    ASSERT_EQ(chapters.size(), 3) << "the first link to a page wins";
    // The number comes from the section number span and stays out of the title. "&amp;amp;" is
    // decoded and the space around the title is trimmed.
    EXPECT_EQ(chapters[0], (ManualChapter{"03-pitch", "3", "Pitch & Time"}));
    // "intro-2.html?q=1" gives the id "intro-2", and with no number span the number stays empty.
    // The title's "&amp;amp;lt;" ends as "<", so the decoded ampersand takes part in the decoding
    // of "&amp;lt;"; another order of replacement would leave "&amp;lt;Start>".
    EXPECT_EQ(chapters[1], (ManualChapter{"intro-2", "", "<Start> \"A\" 'B'"}));
    // A link item refused for its page name does not hide the next chapter.
    EXPECT_EQ(chapters[2], (ManualChapter{"04-last", "4", "Last"}));
}

TEST(ManualWebLibrary, PlainAndPageText)
{
    // A tag counts as a space, or "a" and "b" would run together into one word. Runs of white
    // space then shrink to one space and the ends are trimmed. Each entity is decoded once:
    // "&amp;amp;amp;" becomes "&amp;amp;" and not "&".
    EXPECT_EQ(plain(QStringLiteral("  <b>a</b>b\n\t&amp;amp; <i x=\"1\">c</i>  ")), QStringLiteral("a b &amp; c"));
    // The text reaches to the closing tag of the outer main, so " Three" after the nested one
    // still counts, while the menu and footer drop out. The result is lower case, ready for a
    // search that ignores case.
    EXPECT_EQ(pageText(QStringLiteral("<nav>Menu</nav><main>One <main>Two</main> Three</main><footer>F</footer>")),
        QStringLiteral("one two three"));
    // A page without a main element is read whole.
    EXPECT_EQ(pageText(QStringLiteral("<html><body><H1>No Main</H1></body></html>")), QStringLiteral("no main"));
}

TEST(ManualWebLibrary, ChromeIsTakenOutOfAPage)
{
    // Elements are matched with their nesting: the header holds a div inside a div and must go up
    // to its own end. Classes are matched as whole words, so "layout wide" counts as the layout,
    // but "tocx" and "toc-section-number" are not "toc" and stay.
    const QString page = QStringLiteral(
        "<body><header class=\"masthead\"><div>Site <div>nested</div></div></header>"
        "<button class=\"toc-toggle\">Contents</button><div class=\"layout wide\"><nav class=\"toc\"><ul><li "
        "class=\"chapter\">x</li></ul></nav><main><p class=\"tocx\">kept</p><span class=\"toc-section-number\">1"
        "</span> Text<div>inner</div></main></div><footer class=\"site-footer\">F</footer><p>after</p></body>");
    // The layout div is only unwrapped: its two tags go and its content stays. The closing tag to
    // remove is the one after main, not the one that ends the "inner" div.
    EXPECT_EQ(ManualPageChrome::strip(page),
        QStringLiteral("<body><main><p class=\"tocx\">kept</p><span class=\"toc-section-number\">1</span> "
                       "Text<div>inner</div></main><p>after</p></body>"));
}

TEST(ManualWebLibrary, TheShippedManualListsEveryChapterWithItsPage)
{
    ASSERT_FALSE(directory().isEmpty());
    const QList<ManualChapter> listed = chapters();
    const QDir sources(TesselResources::locate(QStringLiteral("chapters")));
    // Sorting by name puts the numbered sources in chapter order; the loop below pairs listed
    // chapter i with file i.
    const QStringList files = sources.entryList({QStringLiteral("*.tex")}, QDir::Files, QDir::Name);
    // This has to stop the test on a mismatch, since the loop uses an index into the listed
    // chapters for the sources too.
    ASSERT_EQ(listed.size(), files.size());
    QList<ManualPages::Source> chapterSources;
    for (const QString &file : files) {
        QFile in(sources.filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Cutting four characters takes off ".tex", so "04-strips-layers.tex" gives the name
        // "04-strips-layers", which must equal the chapter's id.
        chapterSources.append({file.chopped(4), QString::fromUtf8(in.readAll())});
    }
    // A file that can't be opened reads as an empty text, so a missing page shows as a difference
    // from its generated text.
    const auto read = [](const QString &path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    };
    // The introduction is made from all the sources, so an edit to a chapter can make this page
    // stale as well as the chapter's own.
    EXPECT_EQ(read(QDir(directory()).filePath(QStringLiteral("introduction.html"))),
        ManualPages::introduction(chapterSources))
        << "remake the pages: tessel-manual-pages Resources/Help/chapters Resources/Help/Manual";
    for (qsizetype i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].id.toStdString());
        EXPECT_EQ(listed[i].id, chapterSources[i].name);
        // Numbers follow the position from 1 without gaps: the chapter at index 0 must carry "1".
        EXPECT_EQ(listed[i].number, QString::number(i + 1));
        EXPECT_EQ(listed[i].title, ManualPages::chapterTitle(chapterSources[i].text));
        // The fragment must come through with its colon. The local path taken from the same
        // address below leaves the fragment out, so it can be opened as a file.
        const QUrl page = url(listed[i].id, QStringLiteral("sec:x"));
        EXPECT_EQ(page.fragment(), QStringLiteral("sec:x"));
        EXPECT_EQ(read(page.toLocalFile()), ManualPages::chapterPage(chapterSources, i));
        const QString text = searchableText(listed[i]);
        EXPECT_TRUE(text.contains(listed[i].title.toLower()));
        EXPECT_FALSE(text.contains(QStringLiteral("the tessel user manual"))) << "the footer is outside main";
        // Asking again for the same chapter must give the same text.
        EXPECT_EQ(searchableText(listed[i]), text);
    }
    EXPECT_EQ(searchableText({QStringLiteral("no-such-page"), {}, {}}), QString());
    // A query of spaces counts as no query and keeps the whole list.
    EXPECT_EQ(HelpSearch::filteredChapters(listed, QStringLiteral("  ")).size(), listed.size());
    const QList<ManualChapter> found = HelpSearch::filteredChapters(listed, QStringLiteral("LOUDSPEAKER"));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_EQ(found.first().id, QStringLiteral("04-strips-layers")) << "found by its page text";
    // The function reference is left out of the chapter results even when the query is empty or
    // matches its title.
    const QList<ManualChapter> withReference{{QStringLiteral("function-reference"), {}, QStringLiteral("Functions")}};
    EXPECT_TRUE(HelpSearch::filteredChapters(withReference, QString()).isEmpty());
    EXPECT_TRUE(HelpSearch::filteredChapters(withReference, QStringLiteral("functions")).isEmpty());
}

TEST(ManualWebLibrary, TheWordsOfAFirstPieceFindTheGettingStartedChapter)
{
    const QList<ManualChapter> &listed = chapters();
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.first().title, QStringLiteral("Getting Started")) << "the help opens on it";
    // Each phrase must put the first chapter at the head of the results; later chapters may match
    // as well. The mixed upper and lower case shows that case does not matter.
    for (const char *words : {"pitch layer", "New Event", "P-Field Matrix", "parse", "volume in dB", "first point",
             "Bounce to Disk", "snap"}) {
        const QList<ManualChapter> found = HelpSearch::filteredChapters(listed, QString::fromLatin1(words));
        ASSERT_FALSE(found.isEmpty()) << words;
        EXPECT_EQ(found.first().id, QStringLiteral("01-getting-started")) << words;
    }
    // The reference's entries are searched beside the chapters.
    const auto functions = HelpSearch::filtered(FunctionReferenceLibrary::groupedByCategory(), QStringLiteral("transpose"));
    // Results are grouped by category, each a pair of a category and its entries. The next line
    // reads the first entry of the first group, so a group that is kept must have at least one
    // match.
    ASSERT_FALSE(functions.isEmpty());
    EXPECT_EQ(functions.first().second.first().id, QStringLiteral("Transpose"));
}
