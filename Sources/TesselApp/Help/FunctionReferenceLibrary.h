#pragma once

#include "TesselApp/Help/FunctionReferenceEntry.h"

#include <QtCore/QHash>
#include <QtCore/QPair>

#include <optional>

/// The function reference: one Markdown file per function in the resources' "FunctionReference"
/// folder, read once per process. Any thread.
namespace FunctionReferenceLibrary {
using CategoryGroup = QPair<QString, QList<FunctionReferenceEntry>>;

/// Every entry, in ascending order of id.
const QList<FunctionReferenceEntry> &all();
const QHash<QString, FunctionReferenceEntry> &byID();
/// The entry named exactly `name`, if any.
std::optional<FunctionReferenceEntry> entry(const QString &name);
/// (category, entries) pairs, by category and then id; the uncategorised group first.
QList<CategoryGroup> groupedByCategory();
/// The example picture's path in the reference folder, or empty when there is no such file.
QString exampleImagePath(const QString &filename);

/// One reference file's text as an entry; `baseName` is its id until a title names it.
FunctionReferenceEntry parse(const QString &text, const QString &baseName);
/// The entry of a reference file; none when it cannot be read as UTF-8.
std::optional<FunctionReferenceEntry> parseFile(const QString &path);
/// The entries of every ".md" file of `folder` (not its subfolders), sorted.
QList<FunctionReferenceEntry> load(const QString &folder);
/// `text` without spaces and tabs at either end (other white space stays).
QString trimmedOfSpacesAndTabs(QStringView text);
/// Ascending: canonical composition, then code points.
bool ascending(const QString &left, const QString &right);
} // namespace FunctionReferenceLibrary
