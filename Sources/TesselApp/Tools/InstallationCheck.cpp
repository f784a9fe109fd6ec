/*
 * Checks what the program needs from the computer and turns the findings into items with a status,
 * a detail text and advice. gather does the probing, partly through the functions in Sources, and
 * stores the results in an Environment; the item functions then judge those results. overall
 * reduces the items to the highest status, which also decides whether an automatic check asks for
 * the window. Gathering is not free of side effects: it creates missing folders, writes and
 * removes a probe file in each, and can wait seconds for another program.
 */
#include "TesselApp/Tools/InstallationCheck.h"

#include "TesselApp/Plugins/PluginLibraryLoader.h"
#include "TesselApp/Plugins/PluginLoadReport.h"
#include "TesselApp/Shell/LilyPondToolchain.h"
#include "TesselApp/Shell/TesselVersion.h"
#include "TesselApp/Tools/FeedbackLink.h"

#include "TesselPlayback/CsoundPlayer.h"
#include "TesselPlayback/TesselAudioDevices.h"

#include <TesselCore/TCIdentifier.h>
#include <TesselCore/TesselUserDefaults.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace InstallationCheck {
namespace {

/// How the folders read to the user, whatever base folder the check used.
const QString displayBase = QStringLiteral("~/.local/share/Tessel");

// The last digit is the patch level, the two before it the minor version and the rest the major
// one: 6180 gives 6, 18 and 0, so "6.18.0".
QString csoundVersionText(int v)
{
    return QStringLiteral("%1.%2.%3").arg(v / 1000).arg(v / 10 % 100).arg(v % 10);
}

// The status keeps the default of Item. The checks rely on that when all is in order, and set a
// status only for a warning or a problem.
Item begun(const QString &id, const QString &title)
{
    Item item;
    item.id = id;
    item.title = title;
    return item;
}

} // namespace

Sources defaultSources()
{
    // The functions are given by position, so their order must match the members of Sources: base
    // folder, Csound version, output device, PDF viewer.
    return {[] {
                const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
                // An empty base would make the folder paths relative to the working directory, so
                // the temporary folder stands in for it.
                return data.isEmpty() ? QDir::tempPath() : data;
            },
        [] { return CsoundPlayer::installedVersion(); },
        // Audio backends number their devices from 0, so only a missing default means no device.
        [] { return TesselAudioDevices::defaultOutputDeviceID().has_value(); },
        []() -> std::optional<QString> {
            QProcess query;
            query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
            // The wait fails both when xdg-mime can't be started and when it takes longer than
            // five seconds. The exit status and code mean something only after the process has
            // finished, so they are tested after it.
            if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
                query.kill();
                // Waiting after the kill lets QProcess collect the ended process before the object
                // is destroyed, for at most one more second.
                query.waitForFinished(1000);
                return std::nullopt;
            }
            const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
            // A run that succeeds but prints nothing counts as no viewer.
            return entry.isEmpty() ? std::nullopt : std::optional<QString>(entry);
        }};
}

Environment gather(const Sources &sources)
{
    Environment env;
    const QList<std::pair<QString, QString>> folderList = tesselFolders(sources.baseFolder());
    // The toolchain is refreshed before its path is read, and the version is asked for only when
    // there is a path.
    LilyPondToolchain::refresh();
    env.lilyPondPath = LilyPondToolchain::executablePath();
    env.csoundVersion = sources.csoundVersion();
    if (env.lilyPondPath)
        env.lilyPondVersion = LilyPondToolchain::version(*env.lilyPondPath);
    // Only the display name goes into the environment; the real path is used for the probe alone.
    for (const auto &[name, folder] : folderList)
        env.folders.append({name, writeProblem(folder)});
    QStringList pluginFolders;
    // Entry 0 is the main folder, and the plug-in folders follow it in the order tesselFolders
    // gives, so the loop starts at 1.
    for (qsizetype i = 1; i < folderList.size(); ++i)
        pluginFolders.append(folderList[i].second);
    // This comes after the write probes, which have created the plug-in folders where that was
    // possible; a folder that still doesn't exist is skipped.
    env.pluginFiles = pluginFiles(pluginFolders);
    env.pluginFailures = PluginLoadReport::shared().lines();
    env.hasOutputDevice = sources.hasOutputDevice();
    // The PDF viewer function may be left out, and then the viewer counts as missing. The other
    // three are called without a test and must be set.
    if (sources.pdfViewer)
        env.pdfViewer = sources.pdfViewer();
    env.version = TesselVersion::full();
    env.system = FeedbackLink::systemVersion();
    env.model = FeedbackLink::modelIdentifier();
    return env;
}

Item csound(const Environment &env)
{
    Item item = begun(QStringLiteral("csound"), QStringLiteral("Csound"));
    // Versions with major number 6 or 7 pass. Any other number, 0 included, gets the same warning
    // as a missing Csound.
    if (env.csoundVersion >= 6000 && env.csoundVersion <= 7999) {
        item.detail = QStringLiteral("Csound ") + csoundVersionText(env.csoundVersion);
        return item;
    }
    item.status = Status::warning;
    item.detail = QStringLiteral("Not installed. Strips set to the Csound player stay silent; everything else works.");
    item.advice = QStringLiteral("Install Csound 6.18 (Debian package libcsound64-6.0), then click Check Again.");
    const QUrl link(QString::fromLatin1(CsoundPlayer::downloadPage), QUrl::StrictMode);
    // The link is set only if the text parses strictly, so a malformed address leaves the item
    // without one.
    if (link.isValid())
        item.link = link;
    return item;
}

Item lilyPond(const Environment &env)
{
    Item item = begun(QStringLiteral("lilypond"), QStringLiteral("LilyPond"));
    // There are three outcomes: path and version mean it works, a path without a version means it
    // was found but doesn't run, and no path means it wasn't found.
    if (env.lilyPondPath && env.lilyPondVersion) {
        item.detail = *env.lilyPondVersion + QStringLiteral(", ") + *env.lilyPondPath;
        return item;
    }
    item.status = Status::warning;
    item.link = QUrl(QString::fromLatin1(LilyPondToolchain::downloadURL));
    if (env.lilyPondPath) {
        item.detail = QStringLiteral("Found at ") + *env.lilyPondPath + QStringLiteral(", but it doesn't run.");
        item.advice = QStringLiteral("Reinstall LilyPond, or choose another copy in Preferences ▸ External Programs.");
    } else {
        item.detail
            = QStringLiteral("Not found. The Notation Preview and the PDF export need it; everything else works.");
        item.advice = LilyPondToolchain::installAdvice();
    }
    return item;
}

Item folders(const Environment &env)
{
    Item item = begun(QStringLiteral("folders"), QStringLiteral("Tessel's folders"));
    QStringList failing;
    // Only the folders with an error are listed, and a single one is enough for the problem
    // status. No other check here goes beyond a warning, so overall can reach problem only through
    // this one.
    for (const FolderProbe &probe : env.folders)
        if (probe.error)
            failing.append(probe.name + QStringLiteral(": ") + *probe.error);
    if (failing.isEmpty()) {
        item.detail = QStringLiteral("Settings, custom functions and plug-ins can be saved.");
        return item;
    }
    item.status = Status::problem;
    item.detail = QStringLiteral("Tessel can't write to:\n") + failing.join(QLatin1Char('\n'));
    item.advice = QStringLiteral("Custom functions, Csound patches and plug-ins can't be saved or installed there. "
                                 "Check the folder's permissions in your file manager (Properties ▸ Permissions): "
                                 "you need read and write access.");
    return item;
}

Item plugins(const Environment &env)
{
    Item item = begun(QStringLiteral("plugins"), QStringLiteral("Plug-ins"));
    // Reported failures take precedence, and the number of files is then not shown. Without them
    // the count comes from the files found in the folders, not from the loader.
    if (!env.pluginFailures.isEmpty()) {
        item.status = Status::warning;
        item.detail = QStringLiteral("Not loaded:\n") + env.pluginFailures.join(QLatin1Char('\n'));
        item.advice = QStringLiteral("The functions or displays these plug-ins add are missing. Ask the plug-in's "
                                     "developer for a version for this Tessel, or remove the file from the folder.");
        return item;
    }
    const qsizetype n = env.pluginFiles.size();
    if (n == 0)
        item.detail = QStringLiteral("No external plug-ins installed.");
    else if (n == 1)
        item.detail = QStringLiteral("1 external plug-in loaded.");
    else
        item.detail = QString::number(n) + QStringLiteral(" external plug-ins loaded.");
    return item;
}

Item audio(const Environment &env)
{
    Item item = begun(QStringLiteral("audio"), QStringLiteral("Audio output"));
    if (env.hasOutputDevice) {
        item.detail = QStringLiteral("An output device is available.");
        return item;
    }
    item.status = Status::warning;
    item.detail = QStringLiteral("This computer has no audio output device. Playback stays silent.");
    item.advice = QStringLiteral("Connect or choose an output in your desktop's sound settings, or start the JACK or "
                                 "PulseAudio server, then check again.");
    return item;
}

Item pdfViewer(const Environment &env)
{
    Item item = begun(QStringLiteral("pdfviewer"), QStringLiteral("PDF viewer"));
    if (env.pdfViewer) {
        QString name = *env.pdfViewer;
        // The suffix ".desktop" has 8 characters, so "evince.desktop" reads as "evince".
        if (name.endsWith(QStringLiteral(".desktop")))
            name.chop(8);
        item.detail = QStringLiteral("The user manual opens with ") + name + u'.';
        return item;
    }
    item.status = Status::warning;
    item.detail = QStringLiteral("No program opens PDF files, so Help ▸ Open User Manual (PDF) can only say where "
                                 "the manual is. Tessel Help shows the same chapters.");
    item.advice = QStringLiteral("Install a PDF viewer (Debian or Ubuntu: sudo apt install evince), then click Check "
                                 "Again.");
    return item;
}

QList<Item> items(const Environment &env)
{
    // The order here is also the order of the lines in the report.
    return {csound(env), lilyPond(env), folders(env), plugins(env), audio(env), pdfViewer(env)};
}

Status overall(const QList<Item> &items)
{
    Status highest = Status::ok;
    // Taking the maximum relies on the enumerators of Status being declared from ok through
    // warning to problem. An empty list gives ok.
    for (const Item &item : items)
        highest = std::max(highest, item.status);
    return highest;
}

QString tag(Status status)
{
    switch (status) {
    case Status::ok:
        return QStringLiteral("OK");
    case Status::warning:
        return QStringLiteral("!!");
    case Status::problem:
        return QStringLiteral("XX");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status isn't handled.
    return {};
}

QString report(const QList<Item> &items, const Environment &env)
{
    // The empty third text puts a blank line between the heading and the items.
    QStringList lines{
        QStringLiteral("Tessel ") + env.version, env.system + QStringLiteral(", ") + env.model, QString()};
    // Each item takes exactly one line, so line breaks within a detail become semicolons. The
    // detail is copied first because replace() changes the string in place. Advice and links are
    // left out.
    for (const Item &item : items)
        lines.append(QStringLiteral("[") + tag(item.status) + QStringLiteral("] ") + item.title + QStringLiteral(": ")
            + QString(item.detail).replace(QLatin1Char('\n'), QStringLiteral("; ")));
    return lines.join(QLatin1Char('\n'));
}

// Tells whether the window should open by itself, and notes the version as checked in either case.
// A version therefore opens it at most once, on its first check: if "1.2" is stored and "1.3" runs
// with a Csound warning, the result is true, and the next call gives false.
bool recordAutomaticCheck(const Environment &env, TesselUserDefaults &defaults)
{
    const QString key = QString::fromLatin1(lastCheckedVersionKey);
    const std::optional<QString> stored = defaults.stringValue(key);
    QList<Item> needed = items(env);
    // The manual reads in Tessel Help as well, so a missing viewer is no reason to open the window.
    needed.removeIf([](const Item &item) { return item.id == u"pdfviewer"; });
    // With nothing stored yet, the empty optional differs from any version, so a first run counts
    // as a new version. The stored value has to be read before the next line overwrites it.
    const bool open = overall(needed) != Status::ok && stored != env.version;
    defaults.setString(key, env.version);
    return open;
}

QString headline(Status status)
{
    switch (status) {
    case Status::ok:
        return QStringLiteral("Everything is in order.");
    case Status::warning:
        return QStringLiteral("Tessel works, but some parts need software or settings this computer doesn't have yet.");
    case Status::problem:
        return QStringLiteral("Something needs fixing before you start working.");
    }
    return {};
}

// Pairs the name shown to the user with the real path. The main folder must stay first, because
// gather takes everything after it as plug-in folders.
QList<std::pair<QString, QString>> tesselFolders(const QString &base)
{
    const QDir dir(base);
    QList<std::pair<QString, QString>> list{{displayBase, dir.filePath(QStringLiteral("Tessel"))}};
    for (const QString &leaf : PluginLibraryLoader::folderLeaves())
        list.append({displayBase + QStringLiteral("/Plugins/") + leaf,
            dir.filePath(PluginLibraryLoader::relativeFolder(leaf))});
    return list;
}

// Finds out by trying: it creates the folder, writes a file in it and removes that again, and the
// first step that fails supplies the text. No value means the folder can be used, and it then
// exists.
std::optional<QString> writeProblem(const QString &folder)
{
    std::error_code error;
    // The overload with an error code reports a failure there instead of throwing for it, and a
    // folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Not a folder");
    // The generated identifier keeps the probe from hitting an existing file, which opening for
    // writing would empty.
    QFile probe(QDir(folder).filePath(QStringLiteral(".tessel-write-check-") + TCMakeIdentifier()));
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.close();
    // A folder where files can be created but not removed counts as failing too.
    if (!probe.remove())
        return probe.errorString();
    return std::nullopt;
}

// Lists the names of the shared libraries in the folders and counts each real file once, however
// many links lead to it. Different files with the same name in two folders both stay in the list.
QStringList pluginFiles(const QStringList &folders)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        // The canonical path is empty for a folder that doesn't exist, so such a folder is passed
        // over.
        const QString resolved = QFileInfo(folder).canonicalFilePath();
        if (resolved.isEmpty())
            continue;
        const QDir dir(resolved);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
            // The length test drops a file named just ".so".
            if (!name.endsWith(QLatin1String(".so")) || name.size() <= 3)
                continue;
            const QString target = QFileInfo(dir.filePath(name)).canonicalFilePath();
            // A broken link has no canonical path and is skipped. If two names lead to the same
            // file, the first one met is kept.
            if (target.isEmpty() || seen.contains(target))
                continue;
            seen.insert(target);
            names.append(name);
        }
    }
    // The entries were read unsorted and folder by folder, so sorting at the end gives one order
    // for the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace InstallationCheck
