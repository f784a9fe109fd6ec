/*
 * Converts the manual's LaTeX chapters into headings and Markdown-like paragraphs.
 * extractSection() finds a labelled heading through headings(), cuts out its lines and passes them
 * to convertBody(), which removes screenshot calls and feeds the rest to a BodyConverter line by
 * line. Each finished paragraph goes through convertInline(), a fixed sequence of replacements in
 * which the order matters. Cross-references are resolved from labelTitles(), a table built once
 * per process from all chapter files; the code that builds it must not call convertInline(), which
 * reads that table.
 */
#include "TesselApp/Help/ManualChapterLibrary.h"

#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/TesselResources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <mutex>

namespace {

struct Patterns
{
    // Compiled once, without options: "^" and "$" anchor at the ends of the text matched.
    QRegularExpression heading{QStringLiteral(R"(^\\(chapter|section|subsection|subsubsection)\*?\{(.*)\}\s*$)")};
    QRegularExpression label{QStringLiteral(R"(^\\label\{([^}]*)\}\s*$)")};
    // Captures the word as well as the label, so that an unknown label can still be worded as a
    // chapter or a section.
    QRegularExpression crossRef{QStringLiteral(R"((Section|Chapter)~\\ref\{([^}]*)\})")};
    QRegularExpression bareRef{QStringLiteral(R"(\\ref\{([^}]*)\})")};
    // The argument may hold no braces, so in nested macros only the innermost one matches.
    QRegularExpression simpleMacro{QStringLiteral(R"(\\(textbf|emph|uilabel)\{([^{}]*)\})")};
    QRegularExpression monoMacro{QStringLiteral(R"(\\(texttt|key|keycode)\{([^{}]*)\})")};
    QRegularExpression menuMacro{QStringLiteral(R"(\\menu\{([^{}]*)\})")};
    QRegularExpression genericMacro{QStringLiteral(R"(\\[a-zA-Z]+\{([^{}]*)\})")};
    QRegularExpression bareMacro{QStringLiteral(R"(\\[a-zA-Z]+)")};
};

const Patterns &patterns()
{
    static const Patterns compiled;
    return compiled;
}

QString trimmed(QStringView text)
{
    return FunctionReferenceLibrary::trimmedOfSpacesAndTabs(text);
}

// The pattern's own anchors make this a whole-line test; an unanchored pattern would match
// anywhere in the text.
bool matchesWhole(const QRegularExpression &pattern, const QString &text)
{
    return pattern.match(text).hasMatch();
}

// A smaller number is a higher rank; extractSection() compares these to find where a section ends.
// The heading pattern admits four commands, so the last return stands for subsubsection.
int levelOf(QStringView command)
{
    if (command == u"chapter")
        return 1;
    if (command == u"section")
        return 2;
    if (command == u"subsection")
        return 3;
    return 4;
}

const QStringList &environments()
{
    static const QStringList names{QStringLiteral("itemize"), QStringLiteral("enumerate"),
        QStringLiteral("description"), QStringLiteral("warningbox")};
    return names;
}

/// The body converter's running state: pending lines, the item's prefix and the mode.
class BodyConverter
{
public:
    // Decides whether headings are recognised, whether a blank line ends a paragraph, and which
    // prefix the closing line gives the pending text.
    enum class Mode { prose, list, warningBox };

    // Takes the lines in order and emits a paragraph when something ends it: a heading, an
    // environment's begin or end, the next item or, in prose, a blank line. Until then the text
    // waits in `m_buffer`.
    void line(const QString &raw)
    {
        const QString t = trimmed(raw);
        if (t.startsWith(QStringLiteral("\\label{")) || t.startsWith(QStringLiteral("\\clearpage")))
            return;
        if (m_mode == Mode::prose) {
            // Matched on the trimmed line, so an indented heading counts here although headings()
            // passes over it.
            const QRegularExpressionMatch heading = patterns().heading.match(t);
            if (heading.hasMatch()) {
                flushProse();
                m_paragraphs.append(ManualParagraph::heading(ManualChapterLibrary::convertInline(heading.captured(2))));
                return;
            }
        }
        // Prose before the environment is emitted first, or it would run into the first item or
        // the box.
        if (const std::optional<QString> name = ManualChapterLibrary::beginEnvironment(t)) {
            flushProse();
            m_mode = *name == u"warningbox" ? Mode::warningBox : Mode::list;
            return;
        }
        if (ManualChapterLibrary::isEndEnvironment(t)) {
            if (m_mode == Mode::warningBox)
                flush(QStringLiteral("**Caution:** "));
            else if (m_mode == Mode::list)
                flushItem();
            m_mode = Mode::prose;
            return;
        }
        if (t.isEmpty()) {
            // A blank line ends a prose paragraph; an item or a box runs on across it.
            if (m_mode == Mode::prose)
                flushProse();
            return;
        }
        // Outside a list, an item command is kept as ordinary text and loses its name in
        // convertInline().
        if (m_mode == Mode::list && t.startsWith(QStringLiteral("\\item"))) {
            // The previous item must go out before `m_itemPrefix` is overwritten, or it would
            // carry this item's term.
            flushItem();
            // Five is the length of "\item". For "\item[Foo] bar" the rest is "[Foo] bar" with the
            // bracket closing at 4, so the prefix becomes "- **Foo** " and "bar" goes into the
            // buffer.
            QString rest = t.mid(5);
            const qsizetype close = rest.indexOf(u']');
            if (rest.startsWith(u'[') && close >= 0) {
                // The term goes in as written, without inline conversion.
                m_itemPrefix = QStringLiteral("- **") + rest.mid(1, close - 1) + QStringLiteral("** ");
                rest = rest.mid(close + 1);
            } else
                m_itemPrefix = QStringLiteral("- ");
            // Appended even when empty: the buffer then counts as filled, so an item with only a
            // term still yields its paragraph.
            m_buffer.append(trimmed(rest));
            return;
        }
        m_buffer.append(t);
    }

    // Call after the last line; text not followed by a blank line is still pending until then.
    QList<ManualParagraph> finish()
    {
        flushProse();
        return m_paragraphs;
    }

private:
    void flushProse() { flush(QString()); }
    void flushItem()
    {
        if (m_buffer.isEmpty())
            return;
        // Text in a list before its first item has no prefix and becomes a plain paragraph.
        flush(m_itemPrefix.value_or(QString()));
        m_itemPrefix.reset();
    }
    void flush(const QString &prefix)
    {
        if (m_buffer.isEmpty())
            return;
        // The lines are joined before the inline conversion, so a macro whose argument wraps onto
        // the next line is still matched.
        m_paragraphs.append(ManualParagraph::body(prefix + ManualChapterLibrary::convertInline(m_buffer.join(u' '))));
        m_buffer.clear();
    }

    QList<ManualParagraph> m_paragraphs;
    QStringList m_buffer;
    std::optional<QString> m_itemPrefix;
    Mode m_mode = Mode::prose;
};

} // namespace

std::optional<QString> ManualChapterLibrary::chapterText(const QString &name)
{
    // A slash is refused, so the name cannot point into another folder.
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    return TesselResources::readUtf8(
        TesselResources::locate(QStringLiteral("chapters/") + name + QStringLiteral(".tex")));
}

QList<ManualChapterLibrary::Heading> ManualChapterLibrary::headings(const QStringList &lines)
{
    QList<Heading> found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Matched untrimmed: an indented command is not a heading.
        const QRegularExpressionMatch match = patterns().heading.match(lines[i]);
        if (!match.hasMatch())
            continue;
        Heading heading{i, levelOf(match.capturedView(1)), match.captured(2), std::nullopt};
        // The label belongs to the heading if only blank lines lie between them; any other line in
        // between leaves the heading without a label.
        qsizetype j = i + 1;
        while (j < lines.size() && trimmed(lines[j]).isEmpty())
            ++j;
        if (j < lines.size()) {
            const QRegularExpressionMatch label = patterns().label.match(lines[j]);
            if (label.hasMatch())
                heading.label = label.captured(1);
        }
        found.append(heading);
    }
    return found;
}

std::optional<ManualSection> ManualChapterLibrary::extractSection(const QString &text, const QString &label)
{
    const QStringList lines = text.split(u'\n');
    const QList<Heading> all = headings(lines);
    // A heading without a label holds no value and so equals no label, not even an empty one.
    const auto at = std::find_if(all.begin(), all.end(), [&](const Heading &h) { return h.label == label; });
    if (at == all.end())
        return std::nullopt;
    // Deeper headings stay inside the section: for a section at level 2, a subsection at 3 is
    // included, while the next section at 2 or chapter at 1 ends it.
    const auto next = std::find_if(at + 1, all.end(), [&](const Heading &h) { return h.level <= at->level; });
    const qsizetype end = next == all.end() ? lines.size() : next->lineIndex;
    qsizetype start = at->lineIndex + 1;
    if (start < lines.size() && matchesWhole(patterns().label, lines[start]))
        ++start;
    // The count is kept from going negative because mid() would take -1 as everything to the end.
    return ManualSection{convertInline(at->title), convertBody(lines.mid(start, std::max<qsizetype>(0, end - start)))};
}

QList<ManualParagraph> ManualChapterLibrary::convertBody(const QStringList &lines)
{
    // A screenshot call may span lines; it goes as a whole before the text is taken line by line.
    const QString joined = stripBalancedMacroCalls(lines.join(u'\n'), QStringLiteral("screenshot"), 2);
    BodyConverter converter;
    for (const QString &line : joined.split(u'\n'))
        converter.line(line);
    return converter.finish();
}

QString ManualChapterLibrary::convertInline(const QString &text)
{
    const Patterns &p = patterns();
    // References go first: the general macro step further down would otherwise replace a reference
    // with its raw label. The form with a leading word precedes the bare one, or "Section" would
    // be left standing before the title.
    QString out = replace(p.crossRef, text, [](const QStringList &groups) {
        const QString title = labelTitles().value(groups.value(1));
        if (!title.isNull())
            return title;
        return groups.value(0) == u"Chapter" ? QStringLiteral("the relevant chapter")
                                             : QStringLiteral("the relevant section");
    });
    out = replace(p.bareRef, out, [](const QStringList &groups) {
        const QString title = labelTitles().value(groups.value(0));
        return title.isNull() ? QStringLiteral("the relevant section") : title;
    });
    out = replace(p.simpleMacro, out,
        [](const QStringList &groups) { return QStringLiteral("**") + groups.value(1) + QStringLiteral("**"); });
    out = replace(p.monoMacro, out, [](const QStringList &groups) { return u'`' + groups.value(1) + u'`'; });
    out = replace(p.menuMacro, out, [](const QStringList &groups) { return groups.value(0); });
    // Applied from top to bottom. "\$5 and $x$" hides the escaped dollar as a null character,
    // drops the math dollars and restores the first, giving "$5 and x". "---" must precede "--",
    // and "\textasciitilde{}" must follow "~", or its tilde would become a no-break space.
    static const QList<QPair<QString, QString>> literals{
        {QStringLiteral("\\$"), QString(QChar(0))},
        {QStringLiteral("$"), QString()},
        {QString(QChar(0)), QStringLiteral("$")},
        {QStringLiteral("---"), QStringLiteral("\u2014")},
        {QStringLiteral("--"), QStringLiteral("\u2013")},
        {QStringLiteral("``"), QStringLiteral("\u201C")},
        {QStringLiteral("''"), QStringLiteral("\u201D")},
        {QStringLiteral("\\ldots"), QStringLiteral("\u2026")},
        {QStringLiteral("~"), QStringLiteral("\u00A0")},
        {QStringLiteral("\\,"), QStringLiteral("\u202F")},
        {QStringLiteral("\\textrightarrow{}"), QStringLiteral("\u2192")},
        {QStringLiteral("\\textrightarrow"), QStringLiteral("\u2192")},
        {QStringLiteral("\\&"), QStringLiteral("&")},
        {QStringLiteral("\\%"), QStringLiteral("%")},
        {QStringLiteral("\\#"), QStringLiteral("#")},
        {QStringLiteral("\\_"), QStringLiteral("_")},
        {QStringLiteral("\\textasciitilde{}"), QStringLiteral("~")},
        {QStringLiteral("\\textasciicircum{}"), QStringLiteral("^")},
        {QStringLiteral("\\textbackslash{}"), QStringLiteral("\\")},
    };
    for (const auto &[from, to] : literals)
        out.replace(from, to);
    // Strips what the named steps left, outer macros included: "\textbf{\emph{a}}" has become
    // "\textbf{**a**}" by now and ends as "**a**". The literals come earlier because the next step
    // would delete "\ldots" and the arrow.
    out = replace(p.genericMacro, out, [](const QStringList &groups) { return groups.value(0); });
    out = replace(p.bareMacro, out, [](const QStringList &) { return QString(); });
    return trimmed(out);
}

// Used to build the label table, so it must stay independent of convertInline(): that reads
// labelTitles(), which would be entered again while its own call_once is still running.
QString ManualChapterLibrary::plainTitle(const QString &title)
{
    QString out = replace(patterns().genericMacro, title, [](const QStringList &groups) { return groups.value(0); });
    out = replace(patterns().bareMacro, out, [](const QStringList &) { return QString(); });
    return trimmed(out);
}

// Copies the text without the calls of `macro`, each an optional bracket and up to `argCount`
// brace groups with nothing between them. With two arguments, "a\screenshot[x]{b{c}}{d}e" gives
// "ae". A bracket or brace that is never closed drops everything after the call's start.
QString ManualChapterLibrary::stripBalancedMacroCalls(const QString &text, const QString &macro, int argCount)
{
    const QString needle = u'\\' + macro;
    const qsizetype size = text.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        qsizetype j = i + needle.size();
        // An opening bracket or brace must follow at once, so a longer macro name beginning with
        // the same letters is left alone.
        if (j < size && QStringView(text).sliced(i).startsWith(needle) && (text[j] == u'{' || text[j] == u'[')) {
            if (text[j] == u'[') {
                const qsizetype close = text.indexOf(u']', j);
                j = close < 0 ? size : close + 1;
            }
            for (int argument = 0; argument < argCount && j < size && text[j] == u'{'; ++argument) {
                // Counts nesting so that "{b{c}}" ends at its second closing brace, not its first.
                int depth = 0;
                qsizetype k = j;
                for (; k < size; ++k) {
                    if (text[k] == u'{')
                        ++depth;
                    else if (text[k] == u'}' && --depth == 0)
                        break;
                }
                j = k < size ? k + 1 : size;
            }
            if (j >= size)
                break;
            i = j;
            continue;
        }
        result.append(text[i]);
        ++i;
    }
    return result;
}

std::optional<QString> ManualChapterLibrary::beginEnvironment(const QString &line)
{
    // Only the start of the line is compared, so options after the name, as in
    // "\begin{enumerate}[x]", are accepted.
    for (const QString &name : environments())
        if (line.startsWith(QStringLiteral("\\begin{") + name + u'}'))
            return name;
    return std::nullopt;
}

bool ManualChapterLibrary::isEndEnvironment(const QString &line)
{
    return std::any_of(environments().begin(), environments().end(),
        [&](const QString &name) { return line.startsWith(QStringLiteral("\\end{") + name + u'}'); });
}

// Copies the text between matches and puts the transform's result in place of each match. Results
// are not scanned again in the same pass. Groups are passed without the whole match, so `groups`
// starts with capture 1 at index 0.
QString ManualChapterLibrary::replace(const QRegularExpression &pattern, const QString &text,
    const std::function<QString(const QStringList &groups)> &transform)
{
    QString result;
    qsizetype cursor = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).sliced(cursor, match.capturedStart() - cursor);
        QStringList groups;
        // A group that took no part in the match is skipped, which moves later groups down an
        // index; a pattern with optional groups would need care here.
        for (int group = 1; group <= pattern.captureCount(); ++group)
            if (match.capturedStart(group) >= 0)
                groups.append(match.captured(group));
        result += transform(groups);
        cursor = match.capturedEnd();
    }
    result += QStringView(text).sliced(cursor);
    return result;
}

QHash<QString, QString> ManualChapterLibrary::labelTitlesIn(const QString &folder)
{
    QHash<QString, QString> titles;
    if (folder.isEmpty())
        return titles;
    QStringList files = QDir(folder).entryList({QStringLiteral("*.tex")}, QDir::Files, QDir::NoSort);
    // The first file to define a label keeps it, so the order must be fixed and not left to the
    // file system.
    std::stable_sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
    });
    for (const QString &file : files) {
        const std::optional<QString> text = TesselResources::readUtf8(QDir(folder).filePath(file));
        // A chapter that cannot be read is passed over; references to its labels then get the
        // general wording.
        if (!text)
            continue;
        for (const Heading &heading : headings(text->split(u'\n')))
            if (heading.label && !titles.contains(*heading.label))
                titles.insert(*heading.label, plainTitle(heading.title));
    }
    return titles;
}

const QHash<QString, QString> &ManualChapterLibrary::labelTitles()
{
    static std::once_flag once;
    static QHash<QString, QString> titles;
    // If no folder is found, the table stays empty for the rest of the run.
    std::call_once(once, [] { titles = labelTitlesIn(TesselResources::locate(QStringLiteral("chapters"))); });
    return titles;
}
