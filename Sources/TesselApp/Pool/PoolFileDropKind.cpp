#include "TesselApp/Pool/PoolFileDropKind.h"

#include "TesselApp/Document/TesselContentTypes.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QLatin1StringView>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMimeType>
#include <QtCore/QStringList>

#include <mutex>

namespace {

using Kind = PoolFileDropKind::Kind;

const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}

/// Extensions the MIME tables file under a container or do not know, though they hold sound.
std::optional<Kind> overriddenKind(const QString &extension)
{
    static constexpr QLatin1StringView audioExtensions[]
        = {QLatin1StringView("ogg"), QLatin1StringView("oga"), QLatin1StringView("opus"), QLatin1StringView("caf")};
    for (QLatin1StringView candidate : audioExtensions)
        if (extension == candidate)
            return Kind::audio;
    return std::nullopt;
}

/// The database's answer depends on the extension alone, and a drop of many files repeats a few
/// extensions, so answers are kept; bounded, because a script may name any number of odd ones.
class RememberedKinds
{
public:
    std::optional<Kind> find(const QString &extension)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_kinds.constFind(extension);
        return found == m_kinds.constEnd() ? std::nullopt : std::optional<Kind>(found.value());
    }
    void remember(const QString &extension, Kind kind)
    {
        const std::lock_guard lock(m_mutex);
        if (m_kinds.size() >= capacity)
            m_kinds.clear();
        m_kinds.insert(extension, kind);
    }

private:
    static constexpr qsizetype capacity = 512;
    std::mutex m_mutex;
    QHash<QString, Kind> m_kinds;
};

RememberedKinds &rememberedKinds()
{
    static RememberedKinds kinds;
    return kinds;
}

bool anyUnder(const QString &name, const QStringList &ancestors, QLatin1StringView prefix)
{
    if (name.startsWith(prefix))
        return true;
    for (const QString &ancestor : ancestors)
        if (ancestor.startsWith(prefix))
            return true;
    return false;
}

/// That type or one derived from it (`QMimeType::inherits` with the ancestors fetched once).
bool conformsTo(const QString &name, const QStringList &ancestors, QLatin1StringView type)
{
    return name == type || ancestors.contains(type);
}

Kind kindOfMimeType(const QString &extension)
{
    // By extension only, so that whole-name globs ("Makefile") and contents never decide.
    const QMimeType type
        = mimeDatabase().mimeTypeForFile(QLatin1StringView("x.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return Kind::other;
    const QString typeName = type.name();
    const QStringList ancestors = type.allAncestors();
    if (conformsTo(typeName, ancestors, QLatin1StringView(TesselContentTypes::tesselFFTFile.mimeType)))
        return Kind::fftFile;
    if (conformsTo(typeName, ancestors, QLatin1StringView("audio/midi")))
        return Kind::midi;
    if (anyUnder(typeName, ancestors, QLatin1StringView("video/")))
        return Kind::video;
    if (anyUnder(typeName, ancestors, QLatin1StringView("audio/")))
        return Kind::audio;
    if (conformsTo(typeName, ancestors, QLatin1StringView("text/plain")))
        return Kind::text;
    if (conformsTo(typeName, ancestors, QLatin1StringView("text/csv"))
        || conformsTo(typeName, ancestors, QLatin1StringView("text/tab-separated-values")))
        return Kind::text;
    return Kind::other;
}

} // namespace

std::optional<PoolFileDropKind::Kind> PoolFileDropKind::kind(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::nullopt;
    return kindForExtension(info.suffix().toLower());
}

PoolFileDropKind::Kind PoolFileDropKind::kindForExtension(const QString &extension)
{
    if (extension == u"musicxml" || extension == u"mxl" || extension == u"xml")
        return Kind::musicXML;
    if (extension == u"tesselfft")
        return Kind::fftFile;
    // A document of this application becomes a plain data file: a drop never opens one.
    if (extension == u"tessel")
        return Kind::other;
    if (extension.isEmpty())
        return Kind::other;
    if (const std::optional<Kind> overridden = overriddenKind(extension))
        return *overridden;

    if (const std::optional<Kind> remembered = rememberedKinds().find(extension))
        return *remembered;
    const Kind looked = kindOfMimeType(extension);
    rememberedKinds().remember(extension, looked);
    return looked;
}

const char *PoolFileDropKind::name(Kind kind)
{
    switch (kind) {
    case Kind::audio:
        return "audio";
    case Kind::video:
        return "video";
    case Kind::midi:
        return "midi";
    case Kind::musicXML:
        return "musicXML";
    case Kind::fftFile:
        return "fftFile";
    case Kind::text:
        return "text";
    case Kind::other:
        return "other";
    }
    return "other";
}
