/*
 * Turns a folder of Markdown pages into entries and serves them from tables built once per
 * process. load() hands each file to parseFile(), which decodes it and passes the text to parse(),
 * a line-by-line state machine over the page's sections. all() caches the sorted list, byID()
 * builds its index from that list, and groupedByCategory() regroups it on each call. The two
 * caches do not change once filled, so references to them stay valid.
 */
#include "TesselApp/Help/FunctionReferenceLibrary.h"

#include "TesselApp/Help/TesselResources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <mutex>

namespace {

// Says where the next ordinary line goes; headings switch it, in whatever order the page has them.
enum class Section { beforeTitle, summary, glance, parameters, inputs, example, seeAlso };

// Only a dash in the first column starts an item: "- a" followed by "  b" gives "a b", and an
// indented "  - c" is joined on as text as well. Lines before the first bullet are dropped, and a
// blank line does not end an item.
void appendBulletOrContinuation(const QString &line, QList<QString> &items)
{
    const QString bare = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(line);
    if (bare.isEmpty())
        return;
    if (line.startsWith(QStringLiteral("- ")))
        items.append(line.mid(2));
    else if (!items.isEmpty())
        items.last() += u' ' + bare;
}

// Joins wrapped lines: "a", "b", "", "c" become the two paragraphs "a b" and "c". Several blank
// lines in a row count as one break.
QString collapseParagraphs(const QList<QString> &lines)
{
    QStringList paragraphs;
    QString current;
    for (const QString &line : lines) {
        const QString bare = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(line);
        if (bare.isEmpty()) {
            if (!current.isEmpty())
                paragraphs << current;
            current.clear();
        } else
            current = current.isEmpty() ? bare : current + u' ' + bare;
    }
    // The last paragraph may have no blank line after it to close it.
    if (!current.isEmpty())
        paragraphs << current;
    return paragraphs.join(QStringLiteral("\n\n"));
}

const QRegularExpression &imagePattern()
{
    // The label may be empty, but the file name needs at least one character, which keeps
    // `filename` from ever being empty.
    static const QRegularExpression pattern(QStringLiteral(R"(^!\[([^\]]*)\]\(([^)]+)\))"));
    return pattern;
}

QString referenceFolder()
{
    return TesselResources::locate(QStringLiteral("FunctionReference"));
}

} // namespace

QString FunctionReferenceLibrary::trimmedOfSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Spaces are every space separator (no-break and narrow ones too); line breaks are not trimmed.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.sliced(start, end - start).toString();
}

bool FunctionReferenceLibrary::ascending(const QString &left, const QString &right)
{
    // Code points are compared because UTF-16 order differs: U+1F600 starts with the unit D83D and
    // would sort before U+FF21, though its code point is higher.
    const QList<uint> a = left.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = right.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

FunctionReferenceEntry FunctionReferenceLibrary::parse(const QString &text, const QString &baseName)
{
    FunctionReferenceEntry entry;
    entry.id = baseName;
    QList<QString> summaryLines;
    Section section = Section::beforeTitle;
    // These are matched as prefixes, so "## Examples" opens the example section too.
    static const std::pair<const char *, Section> headings[]
        = {{"## At a Glance", Section::glance}, {"## Parameters", Section::parameters}, {"## Inputs", Section::inputs},
            {"## Example", Section::example}, {"## See Also", Section::seeAlso}};
    for (const QString &line : text.split(u'\n')) {
        // Tested before the section is looked at, so the category line may stand anywhere, even
        // above the title. If there are several, the last one wins.
        if (line.startsWith(QStringLiteral("Category:"))) {
            entry.category = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(QStringView(line).mid(9));
            continue;
        }
        // A further "# " line renames the entry and sends the following lines back to the summary.
        if (line.startsWith(QStringLiteral("# "))) {
            entry.id = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(QStringView(line).mid(2));
            section = Section::summary;
            continue;
        }
        const auto heading = std::find_if(std::begin(headings), std::end(headings),
            [&line](const auto &known) { return line.startsWith(QLatin1String(known.first)); });
        if (heading != std::end(headings)) {
            section = heading->second;
            continue;
        }
        // An unknown heading is dropped but the text below it joins the summary. A "### " line
        // does not match, since its third character is no space, and is treated as ordinary text.
        if (line.startsWith(QStringLiteral("## "))) {
            section = Section::summary;
            continue;
        }
        switch (section) {
        case Section::beforeTitle:
            break;
        case Section::summary:
            summaryLines << line;
            break;
        case Section::glance:
            appendBulletOrContinuation(line, entry.factLines);
            break;
        case Section::parameters:
            appendBulletOrContinuation(line, entry.parameterLines);
            break;
        case Section::inputs:
            appendBulletOrContinuation(line, entry.inputLines);
            break;
        case Section::seeAlso:
            appendBulletOrContinuation(line, entry.seeAlsoLines);
            break;
        // Only pictures and the layout line count here; other text in the section is ignored.
        case Section::example: {
            const QString bare = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(line);
            const QRegularExpressionMatch image = imagePattern().match(bare);
            if (image.hasMatch())
                entry.exampleImages.append({image.captured(1), image.captured(2)});
            if (bare == u"layout: stacked")
                entry.stacksExamples = true;
            break;
        }
        }
    }
    entry.summary = collapseParagraphs(summaryLines);
    return entry;
}

std::optional<FunctionReferenceEntry> FunctionReferenceLibrary::parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file an error instead of a state kept
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts lazily: assigning to a QString runs the conversion, and hasError()
    // tells nothing before that.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return parse(text, QFileInfo(path).completeBaseName());
}

QList<FunctionReferenceEntry> FunctionReferenceLibrary::load(const QString &folder)
{
    QList<FunctionReferenceEntry> entries;
    if (folder.isEmpty())
        return entries;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        if (std::optional<FunctionReferenceEntry> entry = parseFile(dir.filePath(name)))
            entries.append(std::move(*entry));
    // Stable, so entries with equal ids keep their file-name order, on which byID() relies when it
    // picks the first.
    std::stable_sort(entries.begin(), entries.end(),
        [](const FunctionReferenceEntry &a, const FunctionReferenceEntry &b) { return ascending(a.id, b.id); });
    return entries;
}

const QList<FunctionReferenceEntry> &FunctionReferenceLibrary::all()
{
    static std::once_flag once;
    static QList<FunctionReferenceEntry> entries;
    // Runs once even if nothing was found: an empty list is kept and the folder is not looked up
    // again.
    std::call_once(once, [] { entries = load(referenceFolder()); });
    return entries;
}

const QHash<QString, FunctionReferenceEntry> &FunctionReferenceLibrary::byID()
{
    static std::once_flag once;
    static QHash<QString, FunctionReferenceEntry> table;
    std::call_once(once, [] {
        // Two files with one title: the first by name keeps it.
        for (const FunctionReferenceEntry &entry : all())
            if (!table.contains(entry.id))
                table.insert(entry.id, entry);
    });
    return table;
}

std::optional<FunctionReferenceEntry> FunctionReferenceLibrary::entry(const QString &name)
{
    const auto found = byID().constFind(name);
    if (found == byID().constEnd())
        return std::nullopt;
    return *found;
}

QList<FunctionReferenceLibrary::CategoryGroup> FunctionReferenceLibrary::groupedByCategory()
{
    QList<CategoryGroup> groups;
    for (const FunctionReferenceEntry &entry : all()) {
        // Categories are compared exactly, so names differing in case form separate groups.
        // Entries without a category line share the empty one.
        auto group = std::find_if(groups.begin(), groups.end(),
            [&entry](const CategoryGroup &known) { return known.first == entry.category; });
        if (group == groups.end())
            groups.append({entry.category, {entry}});
        else
            group->second.append(entry);
    }
    // The entries arrive sorted by id, so each group is too; only the groups need ordering.
    std::stable_sort(groups.begin(), groups.end(),
        [](const CategoryGroup &a, const CategoryGroup &b) { return ascending(a.first, b.first); });
    return groups;
}

QString FunctionReferenceLibrary::exampleImagePath(const QString &filename)
{
    const QString folder = referenceFolder();
    // A name with a slash is refused, so a page cannot name a picture in a subfolder.
    if (folder.isEmpty() || filename.isEmpty() || filename.contains(u'/'))
        return {};
    const QFileInfo file(QDir(folder).filePath(filename));
    return file.isFile() ? file.filePath() : QString();
}
