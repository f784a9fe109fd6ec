/*
 * Converts a document's Csound patch settings to and from a keyed value and finds side files after
 * a document has moved. A file reference keeps an absolute path and, where the document has a
 * location, a relative one; resolving tries the relative one first, so a folder moved as a whole
 * still finds its files. Reading is all or nothing: one malformed field rejects the whole record,
 * while an absent field keeps its default. Writing leaves out unset optional fields, so they read
 * back as unset.
 */
#include "TesselApp/Csound/CsoundPatchSettings.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

CsoundFileReference::CsoundFileReference(const QString &path, const std::optional<QString> &documentPath)
    : absolutePath(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    // Without a document path there is no folder to measure from, so just the absolute path is
    // recorded.
    if (documentPath)
        relativePath = relativePathFrom(absolutePath, QFileInfo(*documentPath).absolutePath());
}

// From "/a/b/c" to "/a/x/f.orc" the component lists are [/, a, b, c] and [/, a, x, f.orc]; two are
// shared, so two ".." come before "x/f.orc", giving "../../x/f.orc".
QString CsoundFileReference::relativePathFrom(const QString &target, const QString &folder)
{
    const auto components = [](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
        // The root is kept as a component of its own, so an absolute and a relative path share no
        // leading component.
        if (clean.startsWith(u'/'))
            parts.prepend(QStringLiteral("/"));
        return parts;
    };
    const QStringList to = components(target);
    const QStringList from = components(folder);
    qsizetype shared = 0;
    while (shared < to.size() && shared < from.size() && to[shared] == from[shared])
        ++shared;
    QStringList result;
    for (qsizetype i = shared; i < from.size(); ++i)
        result.append(QStringLiteral(".."));
    result.append(to.mid(shared));
    return result.join(u'/');
}

QString CsoundFileReference::resolve(const std::optional<QString> &documentPath) const
{
    if (relativePath && documentPath) {
        const QString folder = QFileInfo(*documentPath).absolutePath();
        const QString candidate = QDir::cleanPath(folder + u'/' + *relativePath);
        // The disk is asked at each call, so the result can change between calls. The absolute
        // path is returned without such a test, so the caller may get a path where no file exists.
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return absolutePath;
}

std::optional<CsoundFileReference> CsoundFileReference::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCValue *absolute = value.dictionary().find(u"absolutePath");
    const TCValue *relative = value.dictionary().find(u"relativePath");
    // A missing relative path is accepted, as for a document without a location, but one of a
    // wrong type rejects the reference.
    if (absolute == nullptr || !absolute->isText() || (relative != nullptr && !relative->isText()))
        return std::nullopt;
    CsoundFileReference reference;
    reference.absolutePath = absolute->text();
    if (relative != nullptr)
        reference.relativePath = relative->text();
    return reference;
}

TCValue CsoundFileReference::toValue() const
{
    TCDictionary reference;
    if (relativePath)
        reference.insert(TCKey("relativePath"), TCValue(*relativePath));
    reference.insert(TCKey("absolutePath"), TCValue(absolutePath));
    return TCValue(std::move(reference));
}

const QStringList &CsoundPatchSettings::keys()
{
    static const QStringList keys{QStringLiteral("inlineSource"), QStringLiteral("file"), QStringLiteral("includeDirs"),
        QStringLiteral("inlineInstruments"), QStringLiteral("matrixFile"), QStringLiteral("scorePreamble"),
        QStringLiteral("inlineInstrumentNames"), QStringLiteral("namesFile"), QStringLiteral("inlineLook"),
        QStringLiteral("lookFile")};
    return keys;
}

namespace {

// Returns false just for a present field that `read` rejects, and `out` is then empty; an absent
// field leaves `out` as it was.
template <typename T, typename Read>
bool readOptional(const TCDictionary &record, QStringView key, std::optional<T> &out, Read read)
{
    const TCValue *field = record.find(key);
    if (field == nullptr)
        return true;
    out = read(*field);
    return out.has_value();
}

bool readText(const TCDictionary &record, QStringView key, QString &out)
{
    const TCValue *field = record.find(key);
    if (field == nullptr)
        return true;
    if (!field->isText())
        return false;
    out = field->text();
    return true;
}

} // namespace

std::optional<CsoundPatchSettings> CsoundPatchSettings::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &record = value.dictionary();
    CsoundPatchSettings s;
    // These two go through local optionals because the settings hold plain lists; an absent key
    // becomes an empty list at the end.
    std::optional<QStringList> includeDirs;
    std::optional<QList<CsoundInstrumentMapping>> instruments;
    const auto readFolders = [](const TCValue &v) -> std::optional<QStringList> {
        if (!v.isArray())
            return std::nullopt;
        QStringList folders;
        for (const TCValue &folder : v.array()) {
            if (!folder.isText())
                return std::nullopt;
            folders.append(folder.text());
        }
        return folders;
    };
    // The chain stops at the first failure and leaves `s` partly filled, so it must not be
    // returned then.
    const bool ok = readText(record, u"inlineSource", s.inlineSource)
        && readOptional(record, u"file", s.file, CsoundFileReference::fromValue)
        && readOptional(record, u"includeDirs", includeDirs, readFolders)
        && readOptional(record, u"inlineInstruments", instruments, CsoundInstrumentMapping::listFromValue)
        && readOptional(record, u"matrixFile", s.matrixFile, CsoundFileReference::fromValue)
        && readText(record, u"scorePreamble", s.scorePreamble)
        && readOptional(record, u"inlineInstrumentNames", s.inlineInstrumentNames, CsoundInstrumentNames::fromValue)
        && readOptional(record, u"namesFile", s.namesFile, CsoundFileReference::fromValue)
        && readOptional(record, u"inlineLook", s.inlineLook, KLVLook::fromValue)
        && readOptional(record, u"lookFile", s.lookFile, CsoundFileReference::fromValue);
    if (!ok)
        return std::nullopt;
    s.includeDirs = includeDirs.value_or(QStringList());
    s.inlineInstruments = instruments.value_or(QList<CsoundInstrumentMapping>());
    return s;
}

// A new field needs an insert here and a read in `fromValue`, or it is lost between writing and
// reading; the inserts keep the order of `keys()`.
TCDictionary CsoundPatchSettings::toValue() const
{
    TCArray folders;
    for (const QString &folder : includeDirs)
        folders.append(TCValue(folder));
    TCDictionary record;
    record.insert(TCKey("inlineSource"), TCValue(inlineSource));
    if (file)
        record.insert(TCKey("file"), file->toValue());
    record.insert(TCKey("includeDirs"), TCValue(std::move(folders)));
    record.insert(TCKey("inlineInstruments"), TCValue(CsoundInstrumentMapping::listValue(inlineInstruments)));
    if (matrixFile)
        record.insert(TCKey("matrixFile"), matrixFile->toValue());
    record.insert(TCKey("scorePreamble"), TCValue(scorePreamble));
    if (inlineInstrumentNames)
        record.insert(TCKey("inlineInstrumentNames"), inlineInstrumentNames->toValue());
    if (namesFile)
        record.insert(TCKey("namesFile"), namesFile->toValue());
    if (inlineLook)
        record.insert(TCKey("inlineLook"), inlineLook->toValue());
    if (lookFile)
        record.insert(TCKey("lookFile"), lookFile->toValue());
    return record;
}
