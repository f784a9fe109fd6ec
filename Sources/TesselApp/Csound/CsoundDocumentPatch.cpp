#include "TesselApp/Csound/CsoundDocumentPatch.h"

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
        bool ok = true;
        if (key == u"inlineSource" || key == u"scorePreamble")
            ok = field->isText();
        else if (key == u"file" || key == u"matrixFile" || key == u"namesFile" || key == u"lookFile")
            ok = isFileReference(*field);
        else if (key == u"includeDirs")
            ok = isTextList(*field);
        else if (key == u"inlineInstruments")
            ok = field->isArray();
        else
            ok = field->isDictionary();
        if (!ok)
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

void CsoundDocumentPatch::setSetting(const QString &key, const TCValue &value)
{
    if (!settingsKeys().contains(key))
        return;
    if (const TCValue *current = m_settings.find(key); current != nullptr && *current == value)
        return;
    m_settings.insert(TCKey(key), value);
    if (markDocumentChanged)
        markDocumentChanged();
    // A copy: an observer may remove itself.
    const QList<std::function<void()>> observers = settingsEditObservers;
    for (const std::function<void()> &observer : observers)
        observer();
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
    for (const TCValue &folder : m_settings.value(u"includeDirs").array())
        folders.append(folder.text());
    return folders;
}
