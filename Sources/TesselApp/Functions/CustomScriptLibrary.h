#pragma once

#include <TesselCore/TCValue.h>
#include <TesselPluginAPI/Functions/TesselParameter.h>

#include <QtCore/QCollator>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

/// One custom script of the library.
struct CustomScript
{
    /// The base name of its file; empty until saved.
    QString id;
    QString name;
    QString source;
    QList<TesselParameter> parameters;
    /// The file's modification date when the library read it.
    QDateTime modifiedAt;

    bool declaresParameters() const { return !parameters.isEmpty(); }
    /// Labels, kinds, defaults and choices of the parameters take no part.
    friend bool operator==(const CustomScript &a, const CustomScript &b);
};

/// The user's custom scripts, one property-list file each in one folder, listed by name. Bound to
/// the main thread. A library without a folder (no per-user data folder) is empty and every save
/// fails.
class CustomScriptLibrary : public QObject
{
    Q_OBJECT

public:
    /// The file name extension of script files (case-sensitive).
    static QString fileExtension() { return QStringLiteral("tesselscript"); }
    /// "Tessel/CustomFunctions" in the per-user data folder; none when there is no such folder.
    static std::optional<QString> defaultDirectory();

    explicit CustomScriptLibrary(std::optional<QString> directory = std::nullopt);

    /// The scripts, sorted by name.
    virtual QList<CustomScript> entries() const { return m_entries; }
    /// The first entry with that id as of the last refresh; never reads the disk.
    virtual std::optional<CustomScript> load(const QString &id) const;
    const std::optional<QString> &directoryURL() const { return m_directory; }
    /// The file of an id.
    std::optional<QString> fileOf(const QString &id) const;

    /// Re-reads the folder; files whose (modification time, size) did not change are not parsed again.
    void refresh();
    /// Writes the script's name, source and parameters to the file of `id` (a new UUID when none) and
    /// refreshes. Answers the id, or none with `errorMessage` naming the file and the fault.
    std::optional<QString> save(
        const CustomScript &script, const std::optional<QString> &id = std::nullopt, QString *errorMessage = nullptr);
    /// Removes the file of that id (a missing one is no fault) and refreshes.
    void remove(const QString &id);

    /// Imports a script file or a plain .js file as a new script; answers its id, or none with the
    /// message of the failure (unreadable, or the write that failed).
    std::optional<QString> importScript(const QString &path, QString *errorMessage = nullptr);
    /// Copies the script's file to `destination`; the file there survives any failure.
    bool exportScript(const QString &id, const QString &destination, QString *errorMessage = nullptr);
    /// The proposed name, or it followed by " 2", " 3"… when an entry has it (exact comparison).
    QString uniqueName(const QString &proposed) const;
    /// The parameters a JavaScript file's leading "parameters:" comment declares.
    static QList<TesselParameter> headerParameters(const QString &source);

    /// The record a script file's property list holds (id and date unset); none when it is no script.
    static std::optional<CustomScript> scriptFromValue(const TCValue &value);
    static TCValue valueOfScript(const CustomScript &script);

    /// The application-wide library; main thread. The application installs the library of the
    /// default folder at start-up; until then, and after `setShared(nullptr)`, it is empty.
    static std::shared_ptr<CustomScriptLibrary> shared() { return slot(); }
    static void setShared(std::shared_ptr<CustomScriptLibrary> library);

signals:
    void entriesChanged();

private:
    struct CachedFile
    {
        qint64 modifiedNanoseconds = 0;
        qint64 size = -1;
        std::optional<CustomScript> script;
        /// The name's sort key, made once per read.
        std::optional<QCollatorSortKey> sortKey;
    };

    static std::shared_ptr<CustomScriptLibrary> &slot();

    std::optional<QString> m_directory;
    QList<CustomScript> m_entries;
    QHash<QString, CachedFile> m_cache;
};
