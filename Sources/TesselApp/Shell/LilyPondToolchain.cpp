/*
 * Locates the lilypond program in a fixed order of preference: the user's choice, known paths,
 * unpacked archives, then the login shell. `resolve` does the search and `executablePath` or
 * `refresh` puts its outcome in a cache guarded by a mutex. `cachedPath` and `isResolved` only try
 * that mutex, so they return at once while a first search holds it. The `resolved` signal goes out
 * after the mutex is released. Version reading and the shell step share one child-process helper
 * with time limits.
 */
#include "TesselApp/Shell/LilyPondToolchain.h"

#include <TesselCore/TesselUserDefaults.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>

#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace LilyPondToolchain {
namespace {

// `resolved` with an empty `path` means the search ran and found nothing. That outcome is cached
// too, so a failed search is not repeated until `refresh`.
struct Cache
{
    std::mutex lock;
    bool resolved = false;
    std::optional<QString> path;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

// Has a lock of its own because `resolve` reads the places while `executablePath` holds the cache
// lock. The order is cache first, then places; taking them the other way round could deadlock.
struct Places
{
    std::mutex lock;
    std::optional<SearchPlaces> override;
};

Places &places()
{
    static Places instance;
    return instance;
}

/// A regular file the user may execute.
bool isExecutableFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // The `isFile` test is needed because X_OK also succeeds on a folder the user may enter.
    return !path.isEmpty() && QFileInfo(path).isFile() && ::access(native.constData(), X_OK) == 0;
}

/// The standard output of a finished, successful run, decoded as UTF-8; none otherwise. stdin is
/// the null device, so a program that waits for a terminal reads end of file; one that hangs
/// anyway is killed at the limit.
std::optional<QString> runForOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    // Start and finish have separate limits, so a call can last about twice
    // `childTimeoutMilliseconds`, plus the second allowed after a kill.
    if (!process.waitForStarted(childTimeoutMilliseconds))
        return std::nullopt;
    if (!process.waitForFinished(childTimeoutMilliseconds)) {
        process.kill();
        // Gives the killed child time to be reaped before `process` is destroyed.
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(process.readAllStandardOutput());
    // Invalid UTF-8 rejects the whole output, since a path with replacement characters would name
    // another file.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void store(const std::optional<QString> &found)
{
    Cache &c = cache();
    {
        std::lock_guard guard(c.lock);
        c.path = found;
        c.resolved = true;
    }
    // Emitted outside the guarded block: a directly connected receiver may call `executablePath`,
    // which would deadlock on a lock this thread still held.
    emit events().resolved();
}

} // namespace

LilyPondToolchainEvents &events()
{
    // Allocated once and not deleted, so a worker still searching during process exit has a live
    // object to emit from.
    static LilyPondToolchainEvents *instance = new LilyPondToolchainEvents;
    return *instance;
}

QString loginShell()
{
    const passwd *entry = ::getpwuid(::getuid());
    QString shell = entry && entry->pw_shell ? QFile::decodeName(entry->pw_shell) : QString();
    // Compares the file name alone, so "/bin/tcsh" and "/usr/local/bin/tcsh" are both replaced.
    const QString name = QFileInfo(shell).fileName();
    if (shell.isEmpty() || name == u"csh" || name == u"tcsh")
        shell = QStringLiteral("/bin/sh");
    return shell;
}

SearchPlaces defaultSearchPlaces()
{
    return {{QStringLiteral("/usr/local/bin/lilypond"), QStringLiteral("/usr/bin/lilypond"),
                QDir::home().filePath(QStringLiteral(".local/bin/lilypond")), QStringLiteral("/snap/bin/lilypond")},
        {QStringLiteral("/opt"), QDir::homePath()}, loginShell()};
}

SearchPlaces searchPlaces()
{
    Places &p = places();
    std::lock_guard guard(p.lock);
    // Returns a copy, which lets callers walk the lists without holding the lock.
    return p.override ? *p.override : defaultSearchPlaces();
}

void setSearchPlacesForTesting(std::optional<SearchPlaces> override)
{
    Places &p = places();
    std::lock_guard guard(p.lock);
    p.override = std::move(override);
}

// Does not check that the file exists or can run; `resolve` does that.
std::optional<QString> chosenPath()
{
    const std::optional<QString> stored
        = TesselUserDefaults::standard().stringValue(QStringLiteral("pref.lilyPondPath"));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

// Walks both texts together, taking digit runs whole and other characters one by one. For
// "2.24.10" and "2.24.9" the runs 2 and 24 match, then "10" has more digits than "9", so the
// result is 1.
int compareNumerically(QStringView a, QStringView b)
{
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && digit(a[endA]))
                ++endA;
            while (endB < b.size() && digit(b[endB]))
                ++endB;
            QStringView runA = a.mid(i, endA - i);
            QStringView runB = b.mid(j, endB - j);
            // Leading zeros are dropped but one digit stays, so "000" and "0" are equal. A result
            // of 0 therefore does not mean identical texts: "2.04" equals "2.4".
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // Without leading zeros the longer run is the larger number. No conversion to an
            // integer takes place, so long runs cannot overflow.
            if (runA.size() != runB.size())
                return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0)
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other, or they are equal; the one with characters left comes
    // later, so "2.24" precedes "2.24.1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

std::optional<QString> archiveBinary(const QStringList &folders)
{
    std::optional<std::pair<QString, QString>> best; // version, path
    for (const QString &folder : folders) {
        const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1String("lilypond-")))
                continue;
            const QString candidate = QDir(folder).filePath(name + QStringLiteral("/bin/lilypond"));
            // Tested before the version comparison, so a newer folder without a runnable program
            // does not hide an older one that works.
            if (!isExecutableFile(candidate))
                continue;
            const QString version = name.mid(int(qstrlen("lilypond-")));
            // The strict comparison keeps the earlier find on a tie, which gives earlier entries
            // of `folders` precedence.
            if (!best || compareNumerically(best->first, version) < 0)
                best = std::pair(version, candidate);
        }
    }
    if (!best)
        return std::nullopt;
    return best->second;
}

std::optional<QString> resolve()
{
    // A chosen program that is gone or not executable is passed over and the search goes on; the
    // stored preference stays untouched.
    if (const std::optional<QString> chosen = chosenPath(); chosen && isExecutableFile(*chosen))
        return chosen;
    const SearchPlaces where = searchPlaces();
    for (const QString &location : where.fixedPrograms)
        if (isExecutableFile(location))
            return location;
    if (std::optional<QString> archived = archiveBinary(where.archiveFolders))
        return archived;
    // A login shell knows the user's own PATH additions.
    const std::optional<QString> output = runForOutput(
        where.shell, {QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("command -v lilypond")});
    if (!output)
        return std::nullopt;
    const QString path = output->trimmed();
    // `command -v` can also print an alias definition, and a login profile can print text of its
    // own. Such output is no executable file's path and counts as not found.
    if (path.isEmpty() || !isExecutableFile(path))
        return std::nullopt;
    return path;
}

std::optional<QString> executablePath()
{
    Cache &c = cache();
    bool searched = false;
    std::optional<QString> path;
    {
        // The lock covers the whole search, so threads that ask meanwhile wait and share its
        // result instead of starting a second one.
        std::lock_guard guard(c.lock);
        if (!c.resolved) {
            c.path = resolve();
            c.resolved = true;
            searched = true;
        }
        path = c.path;
    }
    // Just the caller that searched announces the result, and it does so after unlocking.
    if (searched)
        emit events().resolved();
    return path;
}

std::optional<QString> refresh()
{
    // Searches without the cache lock, so `cachedPath` keeps giving the previous result until
    // `store` swaps in the new one.
    std::optional<QString> found = resolve();
    store(found);
    return found;
}

bool isAvailable()
{
    return executablePath().has_value();
}

bool isResolved()
{
    Cache &c = cache();
    // Held for a whole first search: that one is not resolved yet.
    std::unique_lock guard(c.lock, std::try_to_lock);
    // Ownership is tested first because `resolved` may be read only under the lock. False can also
    // mean that another thread held the lock at that instant.
    return guard.owns_lock() && c.resolved;
}

std::optional<QString> cachedPath()
{
    Cache &c = cache();
    // The first search holds the lock for as long as the login shell takes; the main thread
    // must not wait for it.
    std::unique_lock guard(c.lock, std::try_to_lock);
    if (!guard.owns_lock() || !c.resolved)
        return std::nullopt;
    return c.path;
}

bool isAvailableNow()
{
    return cachedPath().has_value();
}

void resolveInBackground()
{
    // Creates the events object on the calling thread; otherwise it could first be created on, and
    // belong to, a pool thread.
    events();
    (void)QtConcurrent::run([] { executablePath(); });
}

// May run the first search and block for it, since it asks `executablePath`. A program at
// "/usr/bin/lilypond" puts "/usr/bin" first, and the default fixed list then adds it again.
QStringList supplementaryPathDirectories()
{
    QStringList folders;
    if (const std::optional<QString> path = executablePath())
        folders.append(QFileInfo(*path).path());
    for (const QString &program : searchPlaces().fixedPrograms)
        folders.append(QFileInfo(program).path());
    return folders;
}

std::optional<QString> version(const QString &program)
{
    const std::optional<QString> output = runForOutput(program, {QStringLiteral("--version")});
    if (!output)
        return std::nullopt;
    // Returns during its first pass; the loop form just covers output without a line.
    for (const QString &line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype start = 0;
        qsizetype end = line.size();
        const auto blank = [&line](qsizetype at) { return line[at] == u' ' || line[at] == u'\t'; };
        while (start < end && blank(start))
            ++start;
        while (end > start && blank(end - 1))
            --end;
        return line.mid(start, end - start);
    }
    return std::nullopt;
}

std::optional<QString> program(const QString &chosen)
{
    // Order matters: a picked program matches as itself, while a folder fails the file test and is
    // searched inside. "/opt/lilypond-2.24.4" thus becomes "/opt/lilypond-2.24.4/bin/lilypond".
    const QString candidates[] = {chosen, QDir(chosen).filePath(QStringLiteral("bin/lilypond")),
        QDir(chosen).filePath(QStringLiteral("lilypond"))};
    for (const QString &candidate : candidates)
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    return std::nullopt;
}

// Shared by `installAdvice` and `notFoundText`, so both give the same instructions.
QStringList installLines()
{
    return {QStringLiteral("• Debian or Ubuntu: sudo apt install lilypond"),
        QStringLiteral("• From ") + QLatin1String(siteName)
            + QStringLiteral(": download the Linux archive and unpack it into your home folder or /opt "
                             "(lilypond-2.24.4, for instance).")};
}

QString installAdvice()
{
    return (QStringList{QStringLiteral("Install it in one of these ways, then click Check Again:")} + installLines())
        .join(QLatin1Char('\n'));
}

QString notFoundText()
{
    return (
        QStringList{QStringLiteral("The Notation Preview uses LilyPond, and Tessel can't find it. Install it in one "
                                   "of these ways, then click Check Again:"),
            QString()}
        + installLines())
        .join(QLatin1Char('\n'));
}

} // namespace LilyPondToolchain
