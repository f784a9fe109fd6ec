#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

/// A chapter of the HTML manual as its table of contents lists it.
struct ManualChapter
{
    /// The page's file name without ".html".
    QString id;
    /// As the table of contents prints it; empty when it prints none.
    QString number;
    QString title;

    friend bool operator==(const ManualChapter &, const ManualChapter &) = default;
};

/// The HTML manual: the "Manual" folder of the help resources, one page per chapter beside
/// "introduction.html", whose table of contents lists the chapters. Folder and chapter list are read
/// once per run; a chapter's searchable text once per chapter.
namespace ManualWebLibrary {
/// The manual folder, or empty when the resources have none with an "introduction.html".
QString directory();
/// The chapters in table-of-contents order; empty without a manual.
const QList<ManualChapter> &chapters();
/// The chapter page's file URL with `anchor` as its fragment; empty without a manual.
QUrl url(const QString &chapterID, const std::optional<QString> &anchor = std::nullopt);
/// The page's main text, plain and lower-cased; "" when it cannot be read. Cached for the run.
QString searchableText(const ManualChapter &chapter);

/// The chapters a table of contents lists; the first link to a page wins.
QList<ManualChapter> parseChapters(const QString &introduction);
/// An HTML page's searchable text: its <main> element's content (else the whole page), plain and
/// lower-cased.
QString pageText(const QString &html);
/// An HTML fragment without tags, the five basic entities decoded, white space collapsed.
QString plain(const QString &html);
} // namespace ManualWebLibrary
