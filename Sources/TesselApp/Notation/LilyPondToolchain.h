#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Finds the lilypond program, reads its version and accepts a program picked by hand. The search
/// result is cached for the process under one lock; nothing here reports errors: every failure is
/// no path or no version. Any thread.
namespace LilyPondToolchain {

/// Searched in this order after the chosen program.
QStringList fixedLocations();
/// Folders holding unpacked downloads ("lilypond-<version>/bin/lilypond"): "/opt", then ~/Applications.
QStringList archiveFolders();
/// The user's choice ("pref.lilyPondPath" of the standard store); none when absent or empty.
std::optional<QString> chosenPath();
/// The program of the highest-numbered download folder in `folders` (digit runs compare by value).
std::optional<QString> archiveBinary(const QStringList &folders);
/// The search itself; touches no cache.
std::optional<QString> resolve();
/// The cached result; the first call searches (under the lock).
std::optional<QString> executablePath();
/// Searches again and replaces the cached result, also with none.
std::optional<QString> refresh();
/// The first non-empty line the program prints for "--version", trimmed; none when it fails.
std::optional<QString> version(const QString &program);
/// The program a picked file or folder stands for: itself, its "bin/lilypond" or its "lilypond".
std::optional<QString> program(const QString &chosen);

inline constexpr const char *downloadURL = "https://lilypond.org/download.html";
inline constexpr const char *siteName = "lilypond.org";

/// What the notation preview says when no program is found.
QString notFoundText();

} // namespace LilyPondToolchain
