// The manual's LaTeX chapters: headings and labels, the section ranges, the body and inline
// conversions with their edge cases, the label titles across chapters, and the shipped chapters.
#include <TesselApp/Help/ManualChapterLibrary.h>
#include <TesselApp/Help/ManualTopics.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace ManualChapterLibrary;

namespace {

// Turns paragraphs into plain strings, with "# " in front of headings, so one list comparison
// checks kind, text and order.
QStringList texts(const QList<ManualParagraph> &paragraphs)
{
    QStringList out;
    // The parentheses around the conditional matter: without them the text would be added to the
    // empty string only, and headings would lose theirs.
    for (const ManualParagraph &paragraph : paragraphs)
        out << (paragraph.kind == ManualParagraph::Kind::heading ? QStringLiteral("# ") : QString()) + paragraph.text;
    return out;
}

// The conversion takes lines, so the literal is split at the line feeds; blank lines stay in the
// list as empty strings and separate paragraphs.
QStringList body(const QString &latex)
{
    return texts(convertBody(latex.split(u'\n')));
}

} // namespace

TEST(ManualChapterLibrary, HeadingsAndTheirLabels)
{
    const QStringList lines{
        "\\chapter{Playback}", // 0
        "", // 1
        "\\label{ch:p}", // 2
        "\\section*{Intro}", // 3
        " \\label{sec:indented}", // 4
        "\\section{A}\\label{sec:same} tail}", // 5
        "  \\section{Indented}", // 6
        "\\subsection{B \\texttt{x}}", // 7
        "\\label{sec:b}\r", // 8
    };
    const QList<Heading> found = headings(lines);
    // The headings are at 0, 3, 5 and 7. The one at 6 is indented and does not count. The test
    // stops on another size because the indexes below rely on it.
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].level, 1);
    EXPECT_EQ(found[0].label, QStringLiteral("ch:p")) << "a blank line between heading and label";
    EXPECT_EQ(found[1].title, QStringLiteral("Intro"));
    EXPECT_EQ(found[1].level, 2);
    EXPECT_EQ(found[1].label, std::nullopt) << "an indented label is not the heading's";
    // The title reaches to the last closing brace of its line, so the label on that line becomes
    // part of the title and is not found as a label.
    EXPECT_EQ(found[2].title, QStringLiteral("A}\\label{sec:same} tail")) << "greedy to the last brace";
    EXPECT_EQ(found[2].label, std::nullopt);
    EXPECT_EQ(found[3].lineIndex, 7);
    EXPECT_EQ(found[3].level, 3);
    EXPECT_EQ(found[3].label, QStringLiteral("sec:b")) << "the carriage return counts as trailing space";
}

TEST(ManualChapterLibrary, SectionRanges)
{
    const QString chapter = QStringLiteral("\\chapter{C}\n\\label{ch:c}\nIntro.\n"
                                           "\\section{One}\n\\label{sec:one}\nFirst.\n"
                                           "\\subsection{Sub}\n\\label{sec:sub}\nInner.\n"
                                           "\\subsection{Sub2}\n\\label{sec:sub2}\nInner two.\n"
                                           "\\section{Two}\n\\label{sec:two}\nLast.\nline");
    const std::optional<ManualSection> one = extractSection(chapter, QStringLiteral("sec:one"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, QStringLiteral("One"));
    // A section runs to the next heading of its own or a higher level. One therefore keeps both
    // subsections and ends at Two.
    EXPECT_EQ(texts(one->paragraphs), (QStringList{"First.", "# Sub", "Inner.", "# Sub2", "Inner two."}));
    // Sub2 has the same level as Sub and ends it.
    EXPECT_EQ(texts(extractSection(chapter, QStringLiteral("sec:sub"))->paragraphs), QStringList{"Inner."});
    // The last section runs to the end of the text, even without a final line feed.
    EXPECT_EQ(texts(extractSection(chapter, QStringLiteral("sec:two"))->paragraphs), QStringList{"Last. line"});
    EXPECT_EQ(extractSection(chapter, QStringLiteral("sec:none")), std::nullopt);
    // The chapter's own heading is left out. Three section headings, or rather One, Sub, Sub2 and
    // Two, make four paragraphs, and the five texts bring the total to nine.
    EXPECT_EQ(extractSection(chapter, QStringLiteral("ch:c"))->paragraphs.size(), 9);

    // Equality ignores the paragraph ids, which are fresh for every conversion.
    const std::optional<ManualSection> again = extractSection(chapter, QStringLiteral("sec:one"));
    EXPECT_EQ(again, one);
    EXPECT_NE(again->paragraphs[0].id, one->paragraphs[0].id);
}

TEST(ManualChapterLibrary, BodyConversions)
{
    struct Case
    {
        const char *latex;
        QStringList paragraphs;
    };
    // Bullets belong to the innermost open list: enumerate items get none, the nested itemize
    // gives "- inner", and "outer" is plain again. A blank line inside an item or a warning box
    // does not split it. A screenshot call goes with its whole caption, even across a blank line,
    // so "A" and "B" keep both blanks. Without a brace it is no call, and only the macro name is
    // dropped. An unknown environment such as figure leaves its name behind as text, and a stray
    // list end is ignored.
    const QList<Case> cases{
        {"One\ntwo\n\nThree", {"One two", "Three"}},
        {"\\begin{description}\n\\item[Speed] sets the rate\n\\end{description}", {"- **Speed** sets the rate"}},
        {"\\begin{description}\n\\item[\\texttt{x}] y\n\\end{description}", {"- **\\texttt{x}** y"}},
        {"\\begin{itemize}[nosep]\nBefore\n\\item a\n\ncontinued\n\\item[b\n\\end{itemize}",
            {"Before", "- a continued", "- [b"}},
        {"\\begin{enumerate}\n\\item one\n\\begin{itemize}\n\\item inner\n\\end{itemize}\n\\item "
         "outer\n\\end{enumerate}",
            {"one", "- inner", "outer"}},
        {"\\begin{itemize}\n\\item never closed\nmore", {"never closed more"}},
        {"\\begin{warningbox}\nMind\n\nthe gap\n\\end{warningbox}", {"**Caution:** Mind the gap"}},
        {"A \\screenshot{a.png}{Caption} B\n\\screenshot[width=5cm]{a}{two\n\nlines} C", {"A  B C"}},
        {"\\screenshot x", {"x"}},
        {"\\begin{figure}\nPicture\n\\end{figure}", {"figure Picture figure"}},
        {"\\label{sec:x}\n\\clearpage\nText\n\\subsection{Head}\nMore", {"Text", "# Head", "More"}},
        {"\\end{itemize}\nprose", {"prose"}},
    };
    for (const Case &c : cases) {
        // Names the case in every failure message until the end of this pass.
        SCOPED_TRACE(c.latex);
        EXPECT_EQ(body(QString::fromUtf8(c.latex)), c.paragraphs);
    }
}

TEST(ManualChapterLibrary, InlineConversions)
{
    struct Case
    {
        const char *latex;
        const char *markdown;
    };
    // The first two results come from titles in the shipped manual; unknown labels fall back to a
    // general phrase, with "chapter" only after the word Chapter. An escaped dollar stays while
    // math dollars go, and a written-out tilde stays while a bare one becomes a no-break space.
    // Three hyphens have to be handled before two, or "a---b" would end up with a short dash and a
    // hyphen. Unknown macros keep their argument, but only one level is unwrapped, so "{x}" keeps
    // the outer braces.
    const QList<Case> cases{
        {"see Section~\\ref{sec:output-setup}", "see Output Setup"},
        {"see Chapter~\\ref{ch:playback}", "see Playback"},
        {"see Chapter~\\ref{nowhere}", "see the relevant chapter"},
        {"see Section~\\ref{nowhere}", "see the relevant section"},
        {"see \\ref{nowhere}", "see the relevant section"},
        {"\\textbf{\\texttt{x}}", "`x`"},
        {"\\emph{a} \\uilabel{b} \\key{Ctrl} \\keycode{K} \\menu{File}", "**a** **b** `Ctrl` `K` File"},
        {"\\$5 and $x$", "$5 and x"},
        {"\\textasciitilde{} and a~b", "~ and a\u00A0b"},
        {"\\texttt{--flag}", "`\u2013flag`"},
        {"a---b ``q'' \\ldots 5\\,kHz", "a\u2014b \u201Cq\u201D \u2026 5\u202FkHz"},
        {"A \\textrightarrow{} B \\textrightarrow C", "A \u2192 B \u2192 C"},
        {"\\& \\% \\# \\_ \\textasciicircum{} \\textbackslash{}", "& % # _ ^ \\"},
        {"\\unknown{arg} \\alone word\t ", "arg  word"},
        {"\\outer{\\inner{x}}", "{x}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latex);
        EXPECT_EQ(convertInline(QString::fromUtf8(c.latex)), QString::fromUtf8(c.markdown));
    }
    // Unlike the inline conversion, a plain title gets no backticks for code. The escaped
    // ampersand stays as written, and a macro without an argument is dropped.
    EXPECT_EQ(plainTitle(QStringLiteral(" \\texttt{A} \\& \\b ")), QStringLiteral("A \\&"));
}

TEST(ManualChapterLibrary, StrippingMacroCalls)
{
    struct Case
    {
        const char *text;
        int arguments;
        const char *stripped;
    };
    // The number counts brace groups only; an optional bracket is skipped on top. Nested braces
    // are balanced, so "{x{y}}" is one group, and a third group stays. With no brace or bracket
    // after the name the text is left alone. Once a call has begun, missing groups do not save it,
    // and an unclosed one takes the rest of the text with it.
    const QList<Case> cases{
        {"a\\shot{x}{y}b", 2, "ab"},
        {"a\\shot[w]{x{y}}{z}b", 2, "ab"},
        {"a\\shot{x}{y}{z}b", 2, "a{z}b"},
        {"a\\shot b", 2, "a\\shot b"},
        {"a\\shot", 2, "a\\shot"},
        {"a\\shot{never closed", 2, "a"},
        {"a\\shot[never closed", 2, "a"},
        {"a\\shot{x}", 2, "a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stripBalancedMacroCalls(QString::fromUtf8(c.text), QStringLiteral("shot"), c.arguments),
            QString::fromUtf8(c.stripped));
    }
}

TEST(ManualChapterLibrary, TheFirstChapterByFileNameKeepsALabel)
{
    QTemporaryDir folder;
    // ASSERT_TRUE returns without a value, so it works only in a function that returns void, and
    // it leaves just this lambda. The file is closed when the lambda ends, before the folder is
    // read.
    const auto write = [&](const char *name, const char *text) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // Written ahead of a.tex, so the order of creation cannot be what makes a.tex win.
    write("b.tex", "\\section{From B}\n\\label{sec:x}\n\\section{Only B \\texttt{code}}\n\\label{sec:b}\n");
    // The label occurs twice here as well; within one file the first heading keeps it.
    write("a.tex", "\\section{From A}\n\\label{sec:x}\n\\section{Again in A}\n\\label{sec:x}\n");
    write("c.tex", "\\section{Broken \xff}\n\\label{sec:c}\n");
    write("notes.txt", "\\section{Ignored}\n\\label{sec:t}\n");
    const QHash<QString, QString> titles = labelTitlesIn(folder.path());
    EXPECT_EQ(titles.value(QStringLiteral("sec:x")), QStringLiteral("From A"));
    EXPECT_EQ(titles.value(QStringLiteral("sec:b")), QStringLiteral("Only B code"));
    EXPECT_FALSE(titles.contains(QStringLiteral("sec:c"))) << "a file that is not UTF-8 is skipped";
    EXPECT_FALSE(titles.contains(QStringLiteral("sec:t")));
    EXPECT_TRUE(labelTitlesIn(folder.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(ManualChapterLibrary, EveryTopicOpensASectionOfTheShippedManual)
{
    EXPECT_EQ(ManualTopics::all().size(), 26);
    // The same size as the list above means that no two topics share an id.
    EXPECT_EQ(ManualTopics::byID().size(), 26);
    for (const ManualTopic &topic : ManualTopics::all()) {
        SCOPED_TRACE(topic.id.toStdString());
        const std::optional<QString> text = chapterText(topic.chapter);
        // A failed assertion ends the whole test, so the topics after it are not checked; the
        // trace names the one that failed.
        ASSERT_TRUE(text);
        const std::optional<ManualSection> section = extractSection(*text, topic.label);
        ASSERT_TRUE(section);
        EXPECT_FALSE(section->title.isEmpty());
        ASSERT_FALSE(section->paragraphs.isEmpty());
        for (const ManualParagraph &paragraph : section->paragraphs) {
            EXPECT_FALSE(paragraph.text.contains(u'\\')) << "unconverted LaTeX: " << paragraph.text.toStdString();
            // This phrase is what an unresolved reference turns into, so every reference in these
            // sections must lead to a known label.
            EXPECT_FALSE(paragraph.text.contains(QStringLiteral("the relevant"))) << paragraph.text.toStdString();
        }
    }
    EXPECT_EQ(chapterText(QStringLiteral("no-such-chapter")), std::nullopt);
    // A name with path steps in it yields no chapter.
    EXPECT_EQ(chapterText(QStringLiteral("../chapters/11-playback")), std::nullopt);
}
