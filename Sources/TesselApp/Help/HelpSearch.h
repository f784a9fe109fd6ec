#pragma once

#include "TesselApp/Help/FunctionReferenceLibrary.h"
#include "TesselApp/Help/ManualWebLibrary.h"

#include <functional>

#include <optional>

/// The help browser's search and its See Also links, without views.
namespace HelpSearch {
/// The sidebar's overview row.
inline constexpr char overviewTitle[] = "How Running a Function Works";

/// True when the trimmed, lower-cased query is empty or lies inside one of `texts`, lower-cased.
bool matches(const QString &search, const QStringList &texts);
/// What a function's row is found by: its id, summary, facts and parameters.
QStringList searchedTexts(const FunctionReferenceEntry &entry);
/// The groups reduced to the entries matching `search`; emptied groups dropped.
QList<FunctionReferenceLibrary::CategoryGroup> filtered(
    const QList<FunctionReferenceLibrary::CategoryGroup> &groups, const QString &search);

/// The manual chapter that is never listed nor followed: the reference has its own rows.
inline constexpr char functionReferenceChapter[] = "function-reference";
/// The chapters whose title or page text matches `search`, in their order, without the reference
/// chapter. `pageText` gives a chapter's lower-cased text (the manual's cache in the window).
QList<ManualChapter> filteredChapters(const QList<ManualChapter> &chapters, const QString &search,
    const std::function<QString(const ManualChapter &)> &pageText = &ManualWebLibrary::searchableText);

/// A See Also item: the function it names (letters, digits and underscores before the first
/// space) and the text after the name, space included.
struct SeeAlsoBullet
{
    QString name;
    QString rest;
};
/// The named function and the rest, or none when the item names no function in `known`.
std::optional<SeeAlsoBullet> seeAlsoLink(const QString &item, const QHash<QString, FunctionReferenceEntry> &known);
} // namespace HelpSearch
