#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <utility>

class TesselUserDefaults;

/// What works on this machine and what is missing, in plain sentences: Csound, LilyPond, Tessel's
/// own folders, the plug-ins and the audio output. `gather` collects the facts (blocking: worker
/// threads only); the item builders, `overall` and `report` are pure and run anywhere.
namespace InstallationCheck {

enum class Status { ok = 0, warning = 1, problem = 2 };

struct Item
{
    QString id;
    QString title;
    Status status = Status::ok;
    QString detail;
    QString advice;
    std::optional<QUrl> link;

    bool operator==(const Item &other) const = default;
};

struct FolderProbe
{
    QString name;
    /// None when the folder can be written.
    std::optional<QString> error;

    bool operator==(const FolderProbe &other) const = default;
};

struct Environment
{
    int csoundVersion = 0;
    std::optional<QString> lilyPondPath;
    std::optional<QString> lilyPondVersion;
    QList<FolderProbe> folders;
    QStringList pluginFiles;
    QStringList pluginFailures;
    bool hasOutputDevice = false;
    /// The desktop entry that opens PDF files ("org.gnome.Evince.desktop"), or none.
    std::optional<QString> pdfViewer;
    QString version;
    /// The system's own name for itself ("Debian GNU/Linux 12 (bookworm)").
    QString system;
    QString model;
};

/// The facts the check reads, each a seam tests replace.
struct Sources
{
    std::function<QString()> baseFolder;
    std::function<int()> csoundVersion;
    std::function<bool()> hasOutputDevice;
    /// None without the seam.
    std::function<std::optional<QString>()> pdfViewer;
};
/// The machine's own: the per-user data folder (the temporary folder when there is none), the
/// Csound loader, the default output device and the desktop's PDF viewer (xdg-mime's default).
Sources defaultSources();
Environment gather(const Sources &sources = defaultSources());

Item csound(const Environment &env);
Item lilyPond(const Environment &env);
Item folders(const Environment &env);
Item plugins(const Environment &env);
Item audio(const Environment &env);
/// What Help ▸ Open User Manual (PDF) opens the manual with.
Item pdfViewer(const Environment &env);
/// The six items in their order: Csound, LilyPond, folders, plug-ins, audio, PDF viewer.
QList<Item> items(const Environment &env);
/// The highest status; ok for none.
Status overall(const QList<Item> &items);
/// Plain text for a feedback message: version, system and model, an empty line, one line per item.
QString report(const QList<Item> &items, const Environment &env);
/// "OK", "!!" or "XX".
QString tag(Status status);

/// (display name, folder) for "Tessel" and its four plug-in folders below `base`.
QList<std::pair<QString, QString>> tesselFolders(const QString &base);
/// None when a probe file can be created in the folder (made first) and removed, else the reason.
std::optional<QString> writeProblem(const QString &folder);
/// The "*.so" files in the folders, each library once through links, sorted by code point.
QStringList pluginFiles(const QStringList &folders);

inline constexpr const char *lastCheckedVersionKey = "installationCheck.lastCheckedVersion";
/// After the automatic check at start-up: whether the window should open (something the work
/// needs is not ok, a missing PDF viewer aside, and this version has not been checked automatically
/// before); stores the version in any case.
bool recordAutomaticCheck(const Environment &env, TesselUserDefaults &defaults);

/// The window's headline for an overall status.
QString headline(Status status);

} // namespace InstallationCheck
