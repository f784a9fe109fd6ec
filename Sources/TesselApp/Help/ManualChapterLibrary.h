#pragma once

#include "TesselApp/Help/ManualSection.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

/// The manual's LaTeX chapters ("chapters/<name>.tex" in the help resources): one labelled section
/// cut out and converted to paragraphs with inline Markdown. Reads a small subset of LaTeX; the rest
/// is unwrapped or dropped by fixed rules, never an error. Any thread.
namespace ManualChapterLibrary {
/// A heading line of a chapter: its zero-based line, level (chapter 1 … subsubsection 4), raw title
/// and the label on the next non-blank line.
struct Heading
{
    qsizetype lineIndex = 0;
    int level = 0;
    QString title;
    std::optional<QString> label;
};

/// The chapter's source read as UTF-8; none when it is missing or not UTF-8.
std::optional<QString> chapterText(const QString &name);
/// The section whose heading carries `label`, up to the next heading of its level or an outer one.
std::optional<ManualSection> extractSection(const QString &text, const QString &label);
QList<Heading> headings(const QStringList &lines);
QList<ManualParagraph> convertBody(const QStringList &lines);
/// One paragraph's LaTeX as text with "**" and "`" marks; references read as their section's title.
QString convertInline(const QString &text);
/// A raw heading title as plain text, as cross-references show it.
QString plainTitle(const QString &title);
/// `text` without the calls of `\macro`, each with its optional "[…]" and `argCount` brace groups.
QString stripBalancedMacroCalls(const QString &text, const QString &macro, int argCount);
/// "itemize", "enumerate", "description" or "warningbox" when the trimmed line begins one.
std::optional<QString> beginEnvironment(const QString &line);
bool isEndEnvironment(const QString &line);
/// Every match of `pattern` replaced by what `transform` makes of its participating groups.
QString replace(const QRegularExpression &pattern, const QString &text,
    const std::function<QString(const QStringList &groups)> &transform);

/// Label to plain title over every chapter of the resources, built once; the chapter whose file
/// name sorts first keeps a label defined twice.
const QHash<QString, QString> &labelTitles();
/// The same map over the ".tex" files of `folder`.
QHash<QString, QString> labelTitlesIn(const QString &folder);
} // namespace ManualChapterLibrary
