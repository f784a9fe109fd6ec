#include "TesselApp/Help/HelpSearch.h"

#include <QtCore/QHash>
#include <QtCore/QStringMatcher>

#include <algorithm>
#include <mutex>

namespace {

QString loweredQuery(const QString &search)
{
    return FunctionReferenceLibrary::trimmedOfSpacesAndTabs(search).toLower();
}

/// Case-blind without lower-casing a copy of every text on every keystroke.
bool containsLowered(QStringView text, const QString &query)
{
    return text.contains(query, Qt::CaseInsensitive);
}

/// Joins an entry's searched texts; no query holds it, so no match spans two texts.
constexpr QChar textSeparator = QChar(0x1);

/// An entry's searched texts, lower-cased and joined once per entry and kept for the run: the
/// entries are the same on every keystroke. An entry that differs from the one kept is made afresh.
class LoweredTexts
{
public:
    QString of(const FunctionReferenceEntry &entry)
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        auto kept = m_texts.find(entry.id);
        // Copies of one entry share their data, so this mostly compares pointers.
        if (kept == m_texts.end() || !(kept->first == entry))
            kept = m_texts.insert(entry.id, {entry, HelpSearch::searchedTexts(entry).join(textSeparator).toLower()});
        return kept->second;
    }

private:
    std::mutex m_lock;
    QHash<QString, std::pair<FunctionReferenceEntry, QString>> m_texts;
};

bool entryMatches(const FunctionReferenceEntry &entry, const QString &query, const QStringMatcher &matcher)
{
    static LoweredTexts lowered;
    if (query.contains(textSeparator))
        return HelpSearch::matches(query, HelpSearch::searchedTexts(entry));
    return matcher.indexIn(lowered.of(entry)) >= 0;
}

} // namespace

bool HelpSearch::matches(const QString &search, const QStringList &texts)
{
    const QString query = loweredQuery(search);
    if (query.isEmpty())
        return true;
    return std::any_of(
        texts.begin(), texts.end(), [&query](const QString &text) { return containsLowered(text, query); });
}

QStringList HelpSearch::searchedTexts(const FunctionReferenceEntry &entry)
{
    return QStringList{entry.id, entry.summary} + entry.factLines + entry.parameterLines;
}

QList<FunctionReferenceLibrary::CategoryGroup> HelpSearch::filtered(
    const QList<FunctionReferenceLibrary::CategoryGroup> &groups, const QString &search)
{
    const QString query = loweredQuery(search);
    if (query.isEmpty())
        return groups;
    // One matcher per keystroke: its tables are made once for every text searched.
    const QStringMatcher matcher(query);
    QList<FunctionReferenceLibrary::CategoryGroup> result;
    for (const auto &group : groups) {
        QList<FunctionReferenceEntry> kept;
        for (const FunctionReferenceEntry &entry : group.second)
            if (entryMatches(entry, query, matcher))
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
    const QString query = loweredQuery(search);
    const QStringMatcher matcher(query);
    for (const ManualChapter &chapter : chapters)
        // The page text comes lower-cased.
        if (chapter.id != QLatin1String(functionReferenceChapter)
            && (query.isEmpty() || containsLowered(chapter.title, query) || matcher.indexIn(pageText(chapter)) >= 0))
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
