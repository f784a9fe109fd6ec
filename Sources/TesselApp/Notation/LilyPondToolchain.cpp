/*
 * Looks for the program on disk and remembers the outcome for the whole process. A search tries
 * the stored choice, fixed paths, unpacked archive folders and last a login shell, and the first
 * executable file found wins. One entry point fills the locked cache on first use, another
 * replaces it. Child processes run through a single helper that turns a timeout, crash, non-zero
 * exit or malformed UTF-8 into no result.
 */
#include "TesselApp/Notation/LilyPondToolchain.h"

#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>

#include <mutex>

namespace LilyPondToolchain {
namespace {

/// A program that neither answers nor exits is given up after this.
constexpr int processTimeoutMilliseconds = 20000;

// The flag tells a search that found nothing from one not yet made, so a missing program does not
// cost a new search on each call.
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

bool isExecutableFile(const QString &path)
{
    // Directories usually carry the execute bit too, so they are ruled out explicitly.
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && info.isExecutable();
}

/// The standard output of a finished, successful run, decoded as UTF-8; none otherwise.
std::optional<QString> runForOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    // Starting and finishing each get the full limit, so a call can block for about twice that
    // time.
    if (!process.waitForStarted(processTimeoutMilliseconds))
        return std::nullopt;
    if (!process.waitForFinished(processTimeoutMilliseconds)) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts when its result becomes a QString, so the error flag below means
    // something only after this line.
    const QString text = decoder.decode(process.readAllStandardOutput());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// Texts compared with their runs of digits by value (2.24.10 after 2.24.9), everything else by
/// code unit; no locale.
int compareNumerically(QStringView a, QStringView b)
{
    // Each text has its own index, because equal numbers can differ in length: "07" and "7" match
    // but advance by two and one. For "2.24.10" and "2.24.9" the loop reaches the runs "10" and
    // "9", and the longer run wins.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView runA = a.mid(i, endA - i);
            QStringView runB = b.mid(j, endB - j);
            // Leading zeros go, but the last digit stays, so "000" becomes "0" and not an empty
            // run.
            while (runA.size() > 1 && runA.front() == u'0')
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0')
                runB = runB.mid(1);
            // Without leading zeros the longer run is the larger number. Nothing is converted to
            // an integer, so long runs cannot overflow.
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
    // A text that continues after the other has ended sorts later: "2.24" comes before "2.24.1".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

QStringList fixedLocations()
{
    return {QStringLiteral("/usr/local/bin/lilypond"), QStringLiteral("/usr/bin/lilypond"),
        QStringLiteral("/opt/lilypond/bin/lilypond")};
}

QStringList archiveFolders()
{
    return {QStringLiteral("/opt"), QDir::home().filePath(QStringLiteral("Applications"))};
}

std::optional<QString> chosenPath()
{
    const std::optional<QString> stored
        = TesselUserDefaults::standard().stringValue(QStringLiteral("pref.lilyPondPath"));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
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
            // A folder without a usable program is passed over, so a half-unpacked newer version
            // does not hide an older one that works.
            if (!isExecutableFile(candidate))
                continue;
            const QString version = name.mid(int(qstrlen("lilypond-")));
            // The strict comparison keeps the first find among equal versions, so an earlier
            // folder in the list wins a tie.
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
    // A stored choice that is no longer executable does not end the search; it falls through to
    // the other places.
    if (const std::optional<QString> chosen = chosenPath(); chosen && isExecutableFile(*chosen))
        return chosen;
    for (const QString &location : fixedLocations())
        if (isExecutableFile(location))
            return location;
    if (std::optional<QString> archived = archiveBinary(archiveFolders()))
        return archived;
    // A login shell knows the user's own PATH additions.
    const std::optional<QString> output = runForOutput(
        QStringLiteral("/bin/sh"), {QStringLiteral("-l"), QStringLiteral("-c"), QStringLiteral("command -v lilypond")});
    if (!output)
        return std::nullopt;
    // Trimming removes the newline after the path. Login scripts may print text of their own and
    // the shell may answer with an alias, so the output counts only if it names an executable
    // file.
    const QString path = output->trimmed();
    if (path.isEmpty() || !isExecutableFile(path))
        return std::nullopt;
    return path;
}

std::optional<QString> executablePath()
{
    Cache &c = cache();
    // The lock is held through the first search, so threads that ask meanwhile wait for its result
    // and do not search themselves. That wait can include the login shell.
    std::lock_guard guard(c.lock);
    if (!c.resolved) {
        c.path = resolve();
        c.resolved = true;
    }
    return c.path;
}

std::optional<QString> refresh()
{
    // The search runs before the lock is taken, so other threads can still read an earlier result
    // while it lasts.
    std::optional<QString> found = resolve();
    Cache &c = cache();
    std::lock_guard guard(c.lock);
    c.path = found;
    c.resolved = true;
    return found;
}

std::optional<QString> version(const QString &program)
{
    const std::optional<QString> output = runForOutput(program, {QStringLiteral("--version")});
    if (!output)
        return std::nullopt;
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
    // A picked folder fails the first test because directories are rejected, so
    // "/opt/lilypond-2.24.4" leads to "/opt/lilypond-2.24.4/bin/lilypond".
    const QString candidates[] = {chosen, QDir(chosen).filePath(QStringLiteral("bin/lilypond")),
        QDir(chosen).filePath(QStringLiteral("lilypond"))};
    for (const QString &candidate : candidates)
        if (isExecutableFile(candidate))
            return QDir::cleanPath(candidate);
    return std::nullopt;
}

QString notFoundText()
{
    return QStringList{
        QStringLiteral("The Notation Preview uses LilyPond, and Tessel can't find it. Install it in one of these ways, "
                       "then click Check Again:"),
        QString(),
        QStringLiteral("• Debian or Ubuntu: sudo apt install lilypond"),
        QStringLiteral("• Fedora: sudo dnf install lilypond"),
        QStringLiteral("• From ") + QLatin1String(siteName)
            + QStringLiteral(": download the Linux archive, unpack it, and move its folder (lilypond-2.24.4, for "
                             "instance) into /opt."),
    }
        .join(QLatin1Char('\n'));
}

} // namespace LilyPondToolchain
