#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

bool isFileReference(const TCValue &value)
{
    if (!value.isDictionary())
        return false;
    const TCDictionary &reference = value.dictionary();
    const TCValue *absolute = reference.find(u"absolutePath");
    const TCValue *relative = reference.find(u"relativePath");
    return absolute != nullptr && absolute->isText() && (relative == nullptr || relative->isText());
}

bool isTextList(const TCValue &value)
{
    if (!value.isArray())
        return false;
    for (const TCValue &element : value.array())
        if (!element.isText())
            return false;
    return true;
}

} // namespace

const QStringList &CsoundDocumentPatch::settingsKeys()
{
    static const QStringList keys{QStringLiteral("inlineSource"), QStringLiteral("file"), QStringLiteral("includeDirs"),
        QStringLiteral("inlineInstruments"), QStringLiteral("matrixFile"), QStringLiteral("scorePreamble"),
        QStringLiteral("inlineInstrumentNames"), QStringLiteral("namesFile"), QStringLiteral("inlineLook"),
        QStringLiteral("lookFile")};
    return keys;
}

TCDictionary CsoundDocumentPatch::emptySettings()
{
    return TCDictionary{{TCKey("inlineSource"), TCValue(QString())}, {TCKey("includeDirs"), TCValue(TCArray())},
        {TCKey("inlineInstruments"), TCValue(TCArray())}, {TCKey("scorePreamble"), TCValue(QString())}};
}

std::optional<TCDictionary> CsoundDocumentPatch::settingsFromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const TCDictionary &record = value.dictionary();
    TCDictionary settings = emptySettings();
    for (const QString &key : settingsKeys()) {
        const TCValue *field = record.find(key);
        if (field == nullptr)
            continue;
        if (!isValidSetting(key, *field))
            return std::nullopt;
        settings.insert(TCKey(key), *field);
    }
    // Keep the written order of the ten keys.
    TCDictionary ordered;
    for (const QString &key : settingsKeys())
        if (const TCValue *field = settings.find(key))
            ordered.insert(TCKey(key), *field);
    return ordered;
}

CsoundDocumentPatch::CsoundDocumentPatch(const TCDictionary &settings)
    : m_settings(settings)
{ }

bool CsoundDocumentPatch::hasAnything() const
{
    for (const TCDictionaryEntry &entry : m_settings) {
        const TCValue &v = entry.value;
        if ((v.isText() && !v.textView().isEmpty()) || (v.isArray() && !v.array().isEmpty()) || v.isDictionary())
            return true;
    }
    return false;
}

TCDictionary CsoundDocumentPatch::settingsForSaving() const
{
    return m_settings;
}

void CsoundDocumentPatch::restore(const TCDictionary &settings)
{
    calls.append(QStringLiteral("restore"));
    m_settings = settings;
    reloadFromDisk();
}

bool CsoundDocumentPatch::isValidSetting(const QString &key, const TCValue &value)
{
    if (key == u"inlineSource" || key == u"scorePreamble")
        return value.isText();
    if (key == u"file" || key == u"matrixFile" || key == u"namesFile" || key == u"lookFile")
        return isFileReference(value);
    if (key == u"includeDirs")
        return isTextList(value);
    if (key == u"inlineInstruments")
        return value.isArray();
    if (key == u"inlineInstrumentNames" || key == u"inlineLook")
        return value.isDictionary();
    return false;
}

bool CsoundDocumentPatch::isOptionalSetting(const QString &key)
{
    return key == u"file" || key == u"matrixFile" || key == u"inlineInstrumentNames" || key == u"namesFile"
        || key == u"inlineLook" || key == u"lookFile";
}

bool CsoundDocumentPatch::setSetting(const QString &key, const TCValue &value)
{
    if (!settingsKeys().contains(key))
        return false;
    const bool removes = value.isNull();
    if (removes ? !isOptionalSetting(key) : !isValidSetting(key, value))
        return false;
    const TCValue *current = m_settings.find(key);
    if (removes ? current == nullptr : current != nullptr && *current == value)
        return true;
    if (removes)
        m_settings.remove(key);
    else
        storeSetting(key, value);
    settingsEdited();
    return true;
}

void CsoundDocumentPatch::storeSetting(const QString &key, const TCValue &value)
{
    // A setting that appears takes its place in the written order of the ten keys.
    TCDictionary ordered;
    for (const QString &name : settingsKeys()) {
        if (name == key)
            ordered.insert(TCKey(name), value);
        else if (const TCValue *field = m_settings.find(name))
            ordered.insert(TCKey(name), *field);
    }
    m_settings = ordered;
}

void CsoundDocumentPatch::settingsEdited()
{
    if (markDocumentChanged)
        markDocumentChanged();
    // A copy: an observer may remove itself.
    const QList<std::function<void()>> observers = settingsEditObservers;
    for (const std::function<void()> &observer : observers)
        observer();
}

QString CsoundDocumentPatch::relativePath(const QString &target, const QString &folder)
{
    const auto components = [](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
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

TCDictionary CsoundDocumentPatch::fileReference(const QString &path, const std::optional<QString> &documentPath)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    TCDictionary reference;
    if (documentPath)
        reference.insert(
            TCKey("relativePath"), TCValue(relativePath(absolute, QFileInfo(*documentPath).absolutePath())));
    reference.insert(TCKey("absolutePath"), TCValue(absolute));
    return reference;
}

void CsoundDocumentPatch::chooseMatrixFile(const QString &path)
{
    calls.append(QStringLiteral("chooseMatrixFile:") + path);
    const std::optional<QString> document = documentURL ? documentURL() : std::nullopt;
    storeSetting(QStringLiteral("matrixFile"), TCValue(fileReference(path, document)));
    settingsEdited();
    reloadFromDisk();
}

void CsoundDocumentPatch::choosePatchFile(const QString &path)
{
    calls.append(QStringLiteral("choosePatchFile:") + path);
    flushPendingWrites();
    const std::optional<QString> document = documentURL ? documentURL() : std::nullopt;
    storeSetting(QStringLiteral("file"), TCValue(fileReference(path, document)));
    settingsEdited();
    reloadFromDisk();
}

void CsoundDocumentPatch::flushPendingWrites()
{
    calls.append(QStringLiteral("flushPendingWrites"));
}

void CsoundDocumentPatch::rebase(const QString &documentPath)
{
    calls.append(QStringLiteral("rebase:") + documentPath);
}

void CsoundDocumentPatch::reloadFromDisk()
{
    calls.append(QStringLiteral("reloadFromDisk"));
}

QString CsoundDocumentPatch::source() const
{
    return m_settings.value(u"inlineSource").text();
}

std::optional<QString> CsoundDocumentPatch::patchFileURL() const
{
    const TCValue file = m_settings.value(u"file");
    if (!file.isDictionary())
        return std::nullopt;
    return file.value(u"absolutePath").text();
}

QStringList CsoundDocumentPatch::effectiveIncludeDirs() const
{
    QStringList folders;
    // The patch file's own folder is searched before the patch's include folders.
    if (const std::optional<QString> file = patchFileURL())
        folders.append(QFileInfo(*file).absolutePath());
    for (const TCValue &folder : m_settings.value(u"includeDirs").array())
        folders.append(folder.text());
    return folders;
}
