/*
 * Finds the HTML manual on disk, reads its chapter list out of the introduction page and turns
 * pages into plain text for searching. Everything starts from the folder: chapter list, page URLs
 * and search text come out empty when it is not found. Results are kept, so a file that changes
 * after it was read is not noticed. The HTML is read with regular expressions fitted to the markup
 * that ManualPages writes.
 */
#include "TesselApp/Help/ManualWebLibrary.h"

#include "TesselApp/Help/TesselResources.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <mutex>

QString ManualWebLibrary::directory()
{
    static std::once_flag once;
    static QString folder;
    // A failed search is remembered too: the flag is set once the lambda returns, whether or not
    // it found a folder.
    std::call_once(once, [] {
        const QString candidate = TesselResources::locate(QStringLiteral("Manual"));
        if (!candidate.isEmpty() && QFileInfo(QDir(candidate).filePath(QStringLiteral("introduction.html"))).isFile())
            folder = candidate;
    });
    return folder;
}

const QList<ManualChapter> &ManualWebLibrary::chapters()
{
    static std::once_flag once;
    static QList<ManualChapter> list;
    std::call_once(once, [] {
        const QString folder = directory();
        if (folder.isEmpty())
            return;
        if (const std::optional<QString> page
            = TesselResources::readUtf8(QDir(folder).filePath(QStringLiteral("introduction.html"))))
            list = parseChapters(*page);
    });
    return list;
}

QList<ManualChapter> ManualWebLibrary::parseChapters(const QString &introduction)
{
    // The id takes lower-case letters, digits and hyphens, so a page named otherwise is not
    // listed. A fragment after ".html" is accepted and dropped.
    static const QRegularExpression link(
        QStringLiteral(R"(<li class="chapter">.*?<a [^>]*href="([a-z0-9-]+)\.html[^"]*"[^>]*>(.*?)</a>)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression number(QStringLiteral(R"(toc-section-number">([^<]*)<)"));
    static const QRegularExpression numberSpan(QStringLiteral(R"(<span\s+class="toc-section-number">[^<]*<\/span>)"));
    QList<ManualChapter> found;
    QRegularExpressionMatchIterator matches = link.globalMatch(introduction);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(1) < 0 || match.capturedStart(2) < 0)
            continue;
        const QString id = match.captured(1);
        // The introduction made by ManualPages lists its chapters twice, in the navigation and in
        // the main text.
        if (std::any_of(found.begin(), found.end(), [&](const ManualChapter &c) { return c.id == id; }))
            continue;
        const QString inner = match.captured(2);
        // Number and title share the link. With 3 in the number span and Layers after it, the
        // number is read as "3", then the span is cut out so that the title is just "Layers".
        const QRegularExpressionMatch printed = number.match(inner);
        found.append(
            {id, printed.hasMatch() ? printed.captured(1) : QString(), plain(QString(inner).remove(numberSpan))});
    }
    return found;
}

QUrl ManualWebLibrary::url(const QString &chapterID, const std::optional<QString> &anchor)
{
    const QString folder = directory();
    if (folder.isEmpty())
        return {};
    QUrl page = QUrl::fromLocalFile(QDir(folder).filePath(chapterID + QStringLiteral(".html")));
    if (anchor)
        page.setFragment(*anchor);
    return page;
}

QString ManualWebLibrary::searchableText(const ManualChapter &chapter)
{
    static std::mutex lock;
    static QHash<QString, QString> cache;
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto cached = cache.constFind(chapter.id);
        if (cached != cache.cend())
            return *cached;
    }
    // The page is read without the lock, so slow file access does not hold up other callers. Two
    // threads may both read the same page; the later insert then replaces the earlier one.
    const QUrl page = url(chapter.id);
    const std::optional<QString> html = page.isEmpty() ? std::nullopt : TesselResources::readUtf8(page.toLocalFile());
    // An unreadable page stays unsearchable for the run.
    const QString text = html ? pageText(*html) : QString();
    const std::lock_guard<std::mutex> hold(lock);
    cache.insert(chapter.id, text);
    return text;
}

QString ManualWebLibrary::pageText(const QString &html)
{
    // Greedy: from the first <main> to the last </main>.
    static const QRegularExpression mainElement(QStringLiteral(R"((?s)<main>(.*)<\/main>)"));
    const QRegularExpressionMatch match = mainElement.match(html);
    return plain(match.hasMatch() ? match.captured(1) : html).toLower();
}

QString ManualWebLibrary::plain(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // A space in place of each tag keeps words apart: adjacent paragraphs a and b give "a b", not
    // "ab". Tags go before the entities are decoded, or an escaped "&lt;b&gt;" in the text would
    // be taken for a tag.
    QString text = QString(html).replace(tag, QStringLiteral(" "));
    // "&amp;" first, so "&amp;lt;" reads "<".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return text.simplified();
}
