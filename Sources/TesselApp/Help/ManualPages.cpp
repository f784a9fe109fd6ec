/*
 * Builds HTML documents from LaTeX chapter sources by string assembly. A chapter is split into
 * lines and cut at its headings; ManualChapterLibrary turns each stretch into paragraphs with
 * inline marks, which become HTML here. The web pages share one frame with a contents list, while
 * the print document has a plain frame of its own. Chapter numbers come from the position in the
 * list, so its order fixes both the numbering and the links between neighbours. ManualWebLibrary's
 * patterns read the list items and the main element written here, so the two have to change
 * together.
 */
#include "TesselApp/Help/ManualPages.h"

#include "TesselApp/Help/ManualChapterLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

// Escaping comes first, because later it would turn the inserted tags into visible text; it leaves
// asterisks and backquotes alone. For "**`a` < b**" the result is strong text around code, with
// the "<" as an entity.
QString inlineHTML(const QString &marked)
{
    static const QRegularExpression bold(QStringLiteral(R"(\*\*(.+?)\*\*)"));
    static const QRegularExpression code(QStringLiteral("`([^`]+)`"));
    QString html = marked.toHtmlEscaped();
    html.replace(code, QStringLiteral("<code>\\1</code>"));
    html.replace(bold, QStringLiteral("<strong>\\1</strong>"));
    return html;
}

QString plainOf(const QString &marked)
{
    return QString(marked).remove(QStringLiteral("**")).remove(u'`');
}

// The number is the index plus one, not the digits of the file name: "07b-fft-editor" still gets a
// whole number of its own.
QString contents(const QList<ManualPages::Source> &chapters, const QString &indent)
{
    QString list;
    for (qsizetype i = 0; i < chapters.size(); ++i)
        list += indent
            + QStringLiteral(
                "<li class=\"chapter\"><a href=\"%1.html\"><span class=\"toc-section-number\">%2</span> %3</a></li>\n")
                  .arg(chapters[i].name, QString::number(i + 1),
                      ManualPages::chapterTitle(chapters[i].text).toHtmlEscaped());
    return list;
}

QString page(const QList<ManualPages::Source> &chapters, const QString &title, const QString &main)
{
    // The three-argument arg fills all places in one pass. Chained calls would also replace a "%2"
    // or "%3" that happens to occur in a title or in chapter text.
    return QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
        "</head>\n<body>\n<header class=\"masthead\"><a href=\"introduction.html\">Tessel Manual</a></header>\n"
        "<button class=\"toc-toggle\">Contents</button>\n<div class=\"layout\">\n<nav class=\"toc\">\n<ul>\n"
        "%2</ul>\n</nav>\n<main>\n%3</main>\n</div>\n"
        "<footer class=\"site-footer\">The Tessel user manual</footer>\n</body>\n</html>\n")
        .arg(title.toHtmlEscaped(), contents(chapters, QString()), main);
}

} // namespace

QString ManualPages::chapterTitle(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    for (const ManualChapterLibrary::Heading &heading : ManualChapterLibrary::headings(lines))
        if (heading.level == 1)
            return plainOf(ManualChapterLibrary::convertInline(heading.title));
    return {};
}

QString ManualPages::paragraphsHTML(const QStringList &paragraphs)
{
    QString html;
    bool inList = false;
    for (const QString &paragraph : paragraphs) {
        const bool item = paragraph.startsWith(QStringLiteral("- "));
        // Neighbouring items share one list: for text, "- a", "- b", text it opens before a and
        // closes before the second text.
        if (item && !inList)
            html += QStringLiteral("<ul>\n");
        if (!item && inList)
            html += QStringLiteral("</ul>\n");
        inList = item;
        if (item)
            html += QStringLiteral("<li>") + inlineHTML(paragraph.mid(2)) + QStringLiteral("</li>\n");
        else
            html += QStringLiteral("<p>") + inlineHTML(paragraph) + QStringLiteral("</p>\n");
    }
    // A list that runs to the last paragraph has no following text to close it.
    if (inList)
        html += QStringLiteral("</ul>\n");
    return html;
}

QString ManualPages::chapterBody(const QList<Source> &chapters, qsizetype index)
{
    const Source &chapter = chapters[index];
    const QStringList lines = chapter.text.split(u'\n');
    const QList<ManualChapterLibrary::Heading> headings = ManualChapterLibrary::headings(lines);
    QString main;
    auto body = [&](qsizetype from, qsizetype to) {
        QStringList paragraphs;
        for (const ManualParagraph &paragraph : ManualChapterLibrary::convertBody(lines.mid(from, to - from)))
            paragraphs << paragraph.text;
        main += paragraphsHTML(paragraphs);
    };
    // Text before the first heading is kept; without headings the whole chapter is one body.
    body(0, headings.isEmpty() ? lines.size() : headings.first().lineIndex);
    for (qsizetype h = 0; h < headings.size(); ++h) {
        const ManualChapterLibrary::Heading &heading = headings[h];
        const int level = std::min(heading.level, 4);
        const QString title = inlineHTML(ManualChapterLibrary::convertInline(heading.title));
        // A chapter heading shows its number and gets no id. Lower headings carry their label as
        // id, so a URL fragment such as "sec:pan-spread" can point at them.
        if (level == 1)
            main += QStringLiteral("<h1><span class=\"toc-section-number\">%1</span> %2</h1>\n")
                        .arg(QString::number(index + 1), title);
        else
            main += QStringLiteral("<h%1 id=\"%2\">%3</h%1>\n")
                        .arg(QString::number(level), heading.label.value_or(QString()).toHtmlEscaped(), title);
        // The body ends right before the next heading of whatever level, so a section's text is
        // not repeated for its subsections.
        body(heading.lineIndex + 1, h + 1 < headings.size() ? headings[h + 1].lineIndex : lines.size());
    }
    return main;
}

QString ManualPages::chapterPage(const QList<Source> &chapters, qsizetype index)
{
    const Source &chapter = chapters[index];
    QString main = chapterBody(chapters, index);
    QStringList sides;
    if (index > 0)
        sides << QStringLiteral("Previous: <a href=\"%1.html\">%2</a>")
                     .arg(chapters[index - 1].name, chapterTitle(chapters[index - 1].text).toHtmlEscaped());
    if (index + 1 < chapters.size())
        sides << QStringLiteral("Next: <a href=\"%1.html\">%2</a>")
                     .arg(chapters[index + 1].name, chapterTitle(chapters[index + 1].text).toHtmlEscaped());
    if (!sides.isEmpty())
        main += QStringLiteral("<p class=\"chapter-nav\">") + sides.join(QStringLiteral(" &middot; "))
            + QStringLiteral("</p>\n");
    return page(chapters, chapterTitle(chapter.text) + QStringLiteral(" \u2014 Tessel Manual"), main);
}

namespace {
// The contents list is left open: introduction and book each add their own items and the closing
// tag.
const QString openingText = QStringLiteral(
    "<h1>The Tessel Manual</h1>\n<p>Tessel arranges sound files, MIDI, OSC, shell commands, Csound and video on "
    "one timeline of strips and layers, and makes new material with functions. The first chapter makes a "
    "first piece step by step; the others describe the parts of the application that have help buttons of "
    "their own; the function reference in Tessel Help describes every built-in function.</p>\n"
    "<ul class=\"contents\">\n");
} // namespace

QString ManualPages::introduction(const QList<Source> &chapters)
{
    return page(chapters, QStringLiteral("Tessel Manual"),
        openingText + contents(chapters, QString()) + QStringLiteral("</ul>\n"));
}

QString ManualPages::book(const QList<Source> &chapters)
{
    // One document for print: the contents name the chapters without links, each chapter starts a page.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                                  "<title>Tessel Manual</title>\n</head>\n<body>\n")
        + openingText;
    for (qsizetype i = 0; i < chapters.size(); ++i)
        html += QStringLiteral("<li>%1 %2</li>\n")
                    .arg(QString::number(i + 1), chapterTitle(chapters[i].text).toHtmlEscaped());
    html += QStringLiteral("</ul>\n");
    for (qsizetype i = 0; i < chapters.size(); ++i)
        html += QStringLiteral("<div style=\"page-break-before: always\">\n") + chapterBody(chapters, i)
            + QStringLiteral("</div>\n");
    return html + QStringLiteral("</body>\n</html>\n");
}

// A folder without chapters gives an empty list, not none. One unreadable file discards the
// chapters already read, so the numbering cannot silently skip one.
std::optional<QList<ManualPages::Source>> ManualPages::readChapters(const QString &folder, QString *error)
{
    const QDir chapters(folder);
    QStringList files = chapters.entryList({QStringLiteral("*.tex")}, QDir::Files, QDir::Name);
    // Comparing by code unit keeps the order independent of the locale: "07-envelope-fft.tex"
    // precedes "07b-fft-editor.tex" because "-" is below "b". Numbers below ten need their leading
    // zero, since "9-" would sort after "11-".
    std::sort(files.begin(), files.end());
    QList<Source> sources;
    for (const QString &file : files) {
        QFile in(chapters.filePath(file));
        if (!in.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("cannot read ") + in.fileName();
            return std::nullopt;
        }
        sources.append({file.chopped(4), QString::fromUtf8(in.readAll())});
    }
    return sources;
}
