#include "TesselApp/Help/HelpSearch.h"

#include <algorithm>

bool HelpSearch::matches(const QString &search, const QStringList &texts)
{
    const QString query = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(search).toLower();
    if (query.isEmpty())
        return true;
    return std::any_of(
        texts.begin(), texts.end(), [&query](const QString &text) { return text.toLower().contains(query); });
}

QStringList HelpSearch::searchedTexts(const FunctionReferenceEntry &entry)
{
    return QStringList{entry.id, entry.summary} + entry.factLines + entry.parameterLines;
}

QList<FunctionReferenceLibrary::CategoryGroup> HelpSearch::filtered(
    const QList<FunctionReferenceLibrary::CategoryGroup> &groups, const QString &search)
{
    QList<FunctionReferenceLibrary::CategoryGroup> result;
    for (const auto &group : groups) {
        QList<FunctionReferenceEntry> kept;
        for (const FunctionReferenceEntry &entry : group.second)
            if (matches(search, searchedTexts(entry)))
                kept.append(entry);
        if (!kept.isEmpty())
            result.append({group.first, kept});
    }
    return result;
}

QList<ManualChapter> HelpSearch::filteredChapters(const QList<ManualChapter> &chapters, const QString &search,
    const std::function<QString(const ManualChapter &)> &pageText)
{
    QList<ManualChapter> kept;
    const bool everything = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(search).isEmpty();
    for (const ManualChapter &chapter : chapters)
        if (chapter.id != QLatin1String(functionReferenceChapter)
            && (everything || matches(search, {chapter.title, pageText(chapter)})))
            kept.append(chapter);
    return kept;
}

std::optional<HelpSearch::SeeAlsoBullet> HelpSearch::seeAlsoLink(
    const QString &item, const QHash<QString, FunctionReferenceEntry> &known)
{
    const QString bare = FunctionReferenceLibrary::trimmedOfSpacesAndTabs(item);
    if (bare.isEmpty())
        return std::nullopt;
    const qsizetype space = bare.indexOf(u' ');
    SeeAlsoBullet bullet{space < 0 ? bare : bare.left(space), space < 0 ? QString() : bare.mid(space)};
    // Only a plain name links: Markdown, punctuation or a colon after the name leave the item as text.
    if (space >= 0 && !std::all_of(bullet.name.begin(), bullet.name.end(), [](QChar c) {
            return c.isLetterOrNumber() || c == u'_';
        }))
        return std::nullopt;
    if (!known.contains(bullet.name))
        return std::nullopt;
    return bullet;
}
