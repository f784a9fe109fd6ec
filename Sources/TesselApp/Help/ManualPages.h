#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// The HTML manual made from the LaTeX chapters: one page per chapter and "introduction.html" with
/// the table of contents, wrapped in the web site's chrome. The shipped pages are made with this
/// (tessel-manual-pages) and checked against it.
namespace ManualPages {
struct Source
{
    /// The chapter's file name without ".tex"; also its page's name.
    QString name;
    QString text;
};

/// The chapter's title: its first chapter heading, plain.
QString chapterTitle(const QString &text);
/// The page of `chapters[index]`; the others give the contents and the links to either side.
QString chapterPage(const QList<Source> &chapters, qsizetype index);
QString introduction(const QList<Source> &chapters);
/// A chapter's headings and paragraphs, without the page around them.
QString chapterBody(const QList<Source> &chapters, qsizetype index);
/// The whole manual as one document, for print: the opening, the contents, every chapter on new pages.
QString book(const QList<Source> &chapters);
/// The ".tex" chapters of `folder` in file-name order; none (and `error`) when one cannot be read.
std::optional<QList<Source>> readChapters(const QString &folder, QString *error);
/// Paragraphs with inline marks as HTML: "- " items as a list, "**" bold, "`" code.
QString paragraphsHTML(const QStringList &paragraphs);
} // namespace ManualPages
