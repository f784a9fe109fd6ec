/*
 * Keeps custom scripts as property-list files in one folder and holds a sorted list of them in
 * memory. refresh builds that list from the folder, while save and remove change the disk first
 * and then call refresh, so the list follows the files and not the arguments of a call. A script's
 * id is its file name without the extension and is not stored inside the file, so fileOf and
 * refresh have to agree on how the name is formed. scriptFromValue and valueOfScript are the two
 * directions of the file format and change together.
 */
#include "TesselApp/Functions/CustomScriptLibrary.h"

#include <TesselCore/LocalizedStandardComparison.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr qint64 maximumScriptFileBytes = qint64(16) << 20;

// Gives a non-null value for every kind; the default branch covers text and choices, among others.
// Used in both directions, when a file lacks a default and when a parameter has none to write.
TCValue fallbackDefault(TesselParameterKind kind)
{
    switch (kind) {
    case TesselParameterKind::Number:
    case TesselParameterKind::Integer:
        return TCValue(qint64(0));
    case TesselParameterKind::Bool:
        return TCValue(false);
    case TesselParameterKind::IntegerList:
    case TesselParameterKind::NumberList:
        return TCValue(TCArray());
    default:
        return TCValue(QString());
    }
}

// Key, label and kind must be text, or the parameter is dropped. An unknown kind word is read as
// String, so the parameter itself survives.
std::optional<TesselParameter> parameterFromValue(const TCValue &value)
{
    const TCValue key = value.value(u"key");
    const TCValue label = value.value(u"label");
    const TCValue kindWord = value.value(u"kind");
    if (!key.isText() || !label.isText() || !kindWord.isText())
        return std::nullopt;
    const TesselParameterKind kind
        = TesselParameterKindForWord(kindWord.textView()).value_or(TesselParameterKind::String);
    const TCValue stored = value.value(u"default");
    const TCValue defaultValue = stored.isNull() ? fallbackDefault(kind) : stored;
    if (kind == TesselParameterKind::Choice) {
        QStringList choices;
        // Held here: the loop must not walk the array of a value already destroyed.
        const TCValue listed = value.value(u"choices");
        for (const TCValue &choice : listed.array())
            choices.append(choice.text());
        return TesselParameter::choiceParameterWithKey(key.text(), label.text(), choices, defaultValue);
    }
    return TesselParameter::parameterWithKey(key.text(), label.text(), kind, defaultValue);
}

TCValue valueOfParameter(const TesselParameter &parameter)
{
    TCDictionary form;
    form.insert(TCKey("key"), TCValue(parameter.key()));
    form.insert(TCKey("label"), TCValue(parameter.label()));
    const QString word = TesselParameterKindWord(parameter.kind());
    form.insert(TCKey("kind"), TCValue(word.isEmpty() ? QStringLiteral("string") : word));
    // Property lists hold no null: a parameter without a default stores its kind's fallback.
    form.insert(TCKey("default"),
        parameter.defaultValue().isNull() ? fallbackDefault(parameter.kind()) : parameter.defaultValue());
    // Written for a parameter of whatever kind that has choices, though parameterFromValue reads
    // them back for Choice alone.
    if (parameter.choices()) {
        TCArray choices;
        for (const QString &choice : *parameter.choices())
            choices.append(TCValue(choice));
        form.insert(TCKey("choices"), TCValue(choices));
    }
    return TCValue(form);
}

} // namespace

// Parameters are compared by key and position: two scripts that differ just in a parameter's
// label, kind, default or choices are equal here, while the same keys in another order are not.
bool operator==(const CustomScript &a, const CustomScript &b)
{
    if (a.id != b.id || a.name != b.name || a.source != b.source || a.modifiedAt != b.modifiedAt
        || a.parameters.size() != b.parameters.size())
        return false;
    for (qsizetype i = 0; i < a.parameters.size(); ++i)
        if (a.parameters[i].key() != b.parameters[i].key())
            return false;
    return true;
}

// Nothing is returned when the platform reports no data folder. A library built on that lists no
// scripts, and its save fails with a message.
std::optional<QString> CustomScriptLibrary::defaultDirectory()
{
    // No fallback to the temporary folder: scripts are code, and anyone can write there.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return QDir(data).filePath(QStringLiteral("Tessel/CustomFunctions"));
}

// Fills the list at once, so a new library can be used without a separate refresh.
CustomScriptLibrary::CustomScriptLibrary(std::optional<QString> directory)
    : m_directory(std::move(directory))
{
    refresh();
}

std::optional<CustomScript> CustomScriptLibrary::load(const QString &id) const
{
    for (const CustomScript &script : entries())
        if (script.id == id)
            return script;
    return std::nullopt;
}

// Builds the path without looking at the disk, so save can use it for a script that has no file
// yet.
std::optional<QString> CustomScriptLibrary::fileOf(const QString &id) const
{
    if (!m_directory)
        return std::nullopt;
    return QDir(*m_directory).filePath(id + u'.' + fileExtension());
}

// Name and source are required. The id and modification time stay unset, because they belong to
// the file and refresh fills them in.
std::optional<CustomScript> CustomScriptLibrary::scriptFromValue(const TCValue &value)
{
    const TCValue name = value.value(u"name");
    const TCValue source = value.value(u"source");
    if (!value.isDictionary() || !name.isText() || !source.isText())
        return std::nullopt;
    CustomScript script;
    script.name = name.text();
    script.source = source.text();
    const TCValue parameters = value.value(u"parameters");
    // Refers into parameters, which therefore has to stay a named value until the loop is done.
    const TCArray &forms = parameters.array();
    // One element that is not a dictionary discards the whole list, whereas a dictionary without a
    // usable key, label or kind loses just itself.
    if (parameters.isArray()
        && std::all_of(forms.begin(), forms.end(), [](const TCValue &form) { return form.isDictionary(); }))
        for (const TCValue &form : forms)
            if (std::optional<TesselParameter> parameter = parameterFromValue(form))
                script.parameters.append(*parameter);
    return script;
}

TCValue CustomScriptLibrary::valueOfScript(const CustomScript &script)
{
    TCArray parameters;
    for (const TesselParameter &parameter : script.parameters)
        parameters.append(valueOfParameter(parameter));
    TCDictionary root;
    root.insert(TCKey("name"), TCValue(script.name));
    root.insert(TCKey("source"), TCValue(script.source));
    root.insert(TCKey("parameters"), TCValue(parameters));
    return TCValue(root);
}

// Lists the folder, parses new or changed files, sorts by name and announces the result. Files
// that are unchanged since the last refresh come from m_cache with their parsed script and sort
// key.
void CustomScriptLibrary::refresh()
{
    // One fstatat per entry and no more: a refresh runs after every edit in the editor.
    QHash<QString, CachedFile> seen;
    std::vector<QString> listed;
    if (m_directory) {
        QDir().mkpath(*m_directory);
        const QByteArray folder = QFile::encodeName(*m_directory);
        if (DIR *directory = opendir(folder.constData())) {
            const QString suffix = u'.' + fileExtension();
            while (const dirent *entry = readdir(directory)) {
                const QString name = QFile::decodeName(entry->d_name);
                // The size test skips a file named with the bare extension, which would give an
                // empty id.
                if (!name.endsWith(suffix) || name.size() == suffix.size())
                    continue;
                struct stat info = {};
                // Flag 0 follows symbolic links, so a link to a regular file counts as a script,
                // while a folder whose name ends in the extension is skipped.
                if (fstatat(dirfd(directory), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
                // The cast comes before the multiplication to keep it in 64 bits: 1 s and 5 ns
                // give 1,000,000,005.
                const qint64 modifiedNanoseconds = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
                CachedFile cached = m_cache.value(name);
                if (cached.size != qint64(info.st_size) || cached.modifiedNanoseconds != modifiedNanoseconds) {
                    cached.modifiedNanoseconds = modifiedNanoseconds;
                    cached.size = qint64(info.st_size);
                    QByteArray bytes;
                    const QString path = *m_directory + u'/' + name;
                    // A failed read or parse leaves the script empty. Such a file is neither
                    // listed nor put in seen, so the next refresh tries it again.
                    cached.script = TCReadRegularFile(path, maximumScriptFileBytes, &bytes)
                        ? scriptFromValue(TCPropertyList::read(bytes))
                        : std::nullopt;
                    cached.sortKey.reset();
                    if (cached.script) {
                        cached.script->id = name.chopped(suffix.size());
                        cached.script->modifiedAt
                            = QDateTime::fromMSecsSinceEpoch(modifiedNanoseconds / 1000000, QTimeZone::utc());
                        // Set exactly when there is a script; the sort below dereferences the key
                        // without a check.
                        cached.sortKey = localizedStandardSortKey(cached.script->name);
                    }
                }
                if (cached.script) {
                    seen.insert(name, cached);
                    listed.push_back(name);
                }
            }
            closedir(directory);
        }
    }
    // Replacing the whole cache drops deleted files. It has to happen before the pointers below
    // are taken, since they point into m_cache.
    m_cache = seen;
    // In the listing's order, so that a stable sort keeps equal names as the folder gave them.
    std::vector<const CachedFile *> order;
    order.reserve(listed.size());
    // Each listed name was put in seen as well, so the lookup succeeds. constFind does not detach
    // the hash, which would move the entries away from pointers already stored.
    for (const QString &name : listed)
        order.push_back(&*m_cache.constFind(name));
    std::stable_sort(order.begin(), order.end(),
        [](const CachedFile *a, const CachedFile *b) { return a->sortKey->compare(*b->sortKey) < 0; });
    QList<CustomScript> scripts;
    scripts.reserve(qsizetype(order.size()));
    for (const CachedFile *file : order)
        scripts.append(*file->script);
    // Assigned before the signal, so receivers find the new list. The signal is sent even when
    // nothing changed, so a directly connected slot that always calls refresh, save or remove
    // would recurse without end.
    m_entries = scripts;
    emit entriesChanged();
}

// With an id the file of that id is replaced; without one a new upper-case UUID names the file.
// Returns the id used, or nothing on failure.
std::optional<QString> CustomScriptLibrary::save(
    const CustomScript &script, const std::optional<QString> &id, QString *errorMessage)
{
    const QString identifier = id.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const std::optional<QString> path = fileOf(identifier);
    const auto fail = [&](const QString &message) -> std::optional<QString> {
        if (errorMessage)
            *errorMessage = message;
        // A failure re-reads the folder too, so the list shows what is on disk and not the edit
        // that was lost.
        refresh();
        return std::nullopt;
    };
    if (!path)
        return fail(QStringLiteral("There is no folder for custom functions: the per-user data folder is missing."));
    TesselError error;
    const QByteArray bytes = TCPropertyList::writeXML(valueOfScript(script), &error);
    // Empty output is taken as the sign that the script could not be written as a property list.
    if (bytes.isEmpty())
        return fail(QStringLiteral("\"") + *path + QStringLiteral("\": ") + error.message());
    // The folder may have been deleted since the last refresh created it.
    QDir().mkpath(*m_directory);
    if (!TCWriteFileAtomically(*path, bytes, &error))
        return fail(QStringLiteral("\"") + *path + QStringLiteral("\": ") + error.message());
    // Runs before the return, so the caller can look up the id it receives.
    refresh();
    return identifier;
}

// A missing file is no error. The list is read again in either case, so a script whose file could
// not be deleted stays listed.
void CustomScriptLibrary::remove(const QString &id)
{
    if (const std::optional<QString> path = fileOf(id))
        QFile::remove(*path);
    refresh();
}

// Null puts back a library on the default folder, so the slot is not left empty. Holders of the
// previous library keep it alive through their own pointers.
void CustomScriptLibrary::setShared(std::shared_ptr<CustomScriptLibrary> library)
{
    if (!library)
        library = std::make_shared<CustomScriptLibrary>();
    slot() = std::move(library);
}

// The library is built on the first call, which also reads its folder, and even when that call
// comes from setShared. Returning a reference lets setShared replace the pointer in place.
std::shared_ptr<CustomScriptLibrary> &CustomScriptLibrary::slot()
{
    static std::shared_ptr<CustomScriptLibrary> library = std::make_shared<CustomScriptLibrary>();
    return library;
}
