#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Announces that a search for the program has stored its result (from any thread; receivers
/// connected with a context on the main thread hear it there).
class LilyPondToolchainEvents : public QObject
{
    Q_OBJECT

signals:
    void resolved();
};

/// Finds the lilypond program, reads its version and accepts a program picked by hand. The search
/// result is cached for the process under one lock; nothing here reports errors: every failure is
/// no path or no version. Any thread, except where a function says otherwise.
namespace LilyPondToolchain {

/// Where the search looks after the chosen program; tests put in places of their own.
struct SearchPlaces
{
    /// Programs tried in order; their folders are the supplementary PATH folders.
    QStringList fixedPrograms;
    /// Folders holding unpacked downloads ("lilypond-<version>/bin/lilypond"), in order.
    QStringList archiveFolders;
    /// The login shell asked last ("-l", "-c", "command -v lilypond").
    QString shell;
};
/// The places of this machine: the four fixed programs, "/opt" and the home folder, the user's shell.
SearchPlaces defaultSearchPlaces();
SearchPlaces searchPlaces();
/// None restores the defaults.
void setSearchPlacesForTesting(std::optional<SearchPlaces> places);
/// The login shell of the account; "/bin/sh" when there is none, or for csh and tcsh (whose "-c"
/// with "-l" does not work).
QString loginShell();

/// Children that neither answer nor exit are killed after this.
inline constexpr int childTimeoutMilliseconds = 10000;

/// The user's choice ("pref.lilyPondPath" of the standard store); none when absent or empty.
std::optional<QString> chosenPath();
/// The program of the highest-numbered download folder in `folders` (digit runs compare by value,
/// the first found wins a tie).
std::optional<QString> archiveBinary(const QStringList &folders);
/// The search itself; touches no cache.
std::optional<QString> resolve();
/// The cached result; the first call searches (under the lock), so the main thread asks
/// `isAvailableNow`/`cachedPath` instead.
std::optional<QString> executablePath();
/// Searches again and replaces the cached result, also with none.
std::optional<QString> refresh();
bool isAvailable();
/// Whether a search has stored its result; never waits.
bool isResolved();
/// The cached path without searching; none while unresolved. Never waits for a search.
std::optional<QString> cachedPath();
/// `cachedPath` is present.
bool isAvailableNow();
/// Fills the cache on a worker thread (the application's start-up); `events().resolved` follows.
void resolveInBackground();
LilyPondToolchainEvents &events();
/// The program's folder (when one is found) followed by the fixed programs' folders, duplicates kept.
QStringList supplementaryPathDirectories();
/// The first non-empty line the program prints for "--version", trimmed; none when it fails.
std::optional<QString> version(const QString &program);
/// The program a picked file or folder stands for: itself, its "bin/lilypond" or its "lilypond".
std::optional<QString> program(const QString &chosen);
/// Text comparison with runs of digits compared by value (2.24.10 after 2.24.9); no locale.
int compareNumerically(QStringView a, QStringView b);

inline constexpr const char *downloadURL = "https://lilypond.org/download.html";
inline constexpr const char *siteName = "lilypond.org";

/// The install advice's lines after its first: the Debian package and the download archive.
QStringList installLines();
/// The installation check's advice: "Install it in one of these ways, then click Check Again:" and
/// the install lines.
QString installAdvice();
/// What the notation preview says when no program is found.
QString notFoundText();

} // namespace LilyPondToolchain
