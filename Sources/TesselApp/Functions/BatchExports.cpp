/*
 * Gives out file and folder paths for one batch run, asking for the export folder at the first
 * request and reusing that answer, a refusal included, afterwards. Both kinds of request share one
 * naming step, which cleans the current item's name, numbers it past names already given out or
 * present on disk, and remembers the result. A file path is only a promise, as nothing is created
 * for it, so the remembered names are what keep two requests apart.
 */
#include "TesselApp/Functions/BatchExports.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// Leaves 55 of a name's 255 bytes for the number and the extension, which freeFileName appends
// without measuring them.
constexpr qsizetype maximumStemBytes = 200;

bool isSpaceOrTab(char32_t c)
{
    // The horizontal white space of Unicode: tab, space and the Zs separators.
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

QList<char32_t> trimmed(QList<char32_t> scalars)
{
    while (!scalars.isEmpty() && isSpaceOrTab(scalars.first()))
        scalars.removeFirst();
    while (!scalars.isEmpty() && isSpaceOrTab(scalars.last()))
        scalars.removeLast();
    return scalars;
}

qsizetype utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

BatchExports::BatchExports(FolderQuestion askForFolder)
    : m_askForFolder(std::move(askForFolder))
{ }

QString BatchExports::safeFileStem(const QString &text)
{
    QList<char32_t> scalars;
    // Going by whole code points keeps the later cut from splitting a surrogate pair.
    for (const char32_t c : text.toUcs4()) {
        if (c == u'/' || c == u':')
            scalars.append(u'-');
        else if (const QChar::Category kind = QChar::category(c);
                 kind != QChar::Other_Control && kind != QChar::Other_Format)
            scalars.append(c);
    }
    scalars = trimmed(scalars);
    while (!scalars.isEmpty() && scalars.first() == u'.')
        scalars.removeFirst();
    QList<char32_t> kept;
    qsizetype bytes = 0;
    for (const char32_t c : std::as_const(scalars)) {
        // With 199 bytes kept, a two-byte "é" would make 201, so the stem ends before it.
        if (bytes + utf8Length(c) > maximumStemBytes)
            break;
        bytes += utf8Length(c);
        kept.append(c);
    }
    // Dropping dots or cutting can expose a space again: ". a" has become " a" by now.
    kept = trimmed(kept);
    if (kept.isEmpty())
        return QStringLiteral("untitled");
    return QString::fromUcs4(kept.constData(), kept.size());
}

QString BatchExports::freeFileName(
    const QString &object, const QString &pathExtension, const std::function<bool(const QString &)> &isTaken)
{
    const QString stem = safeFileStem(object);
    const QString ending = pathExtension.isEmpty() ? QString() : u'.' + pathExtension;
    QString candidate = stem + ending;
    for (int n = 2; isTaken(candidate); ++n)
        candidate = stem + u' ' + QString::number(n) + ending;
    return candidate;
}

bool BatchExports::askIfNeeded()
{
    if (!m_asked) {
        // Set before asking, so that a refusal is remembered and the question never comes twice.
        m_asked = true;
        m_folder = m_askForFolder ? m_askForFolder() : std::nullopt;
        if (m_folder && m_folder->isEmpty())
            m_folder.reset();
        m_cancelled = !m_folder.has_value();
    }
    return m_folder.has_value();
}

QString BatchExports::nextURL(const QString &pathExtension)
{
    // Needs a folder, so callers go through askIfNeeded first.
    const QDir folder(*m_folder);
    const QString name = freeFileName(object, pathExtension, [&](const QString &candidate) {
        // Lower case makes "Kick.wav" and "kick.wav" collide, since some file systems treat them
        // as one file.
        return m_taken.contains(candidate.toLower()) || QFileInfo::exists(folder.filePath(candidate));
    });
    m_taken.insert(name.toLower());
    return folder.filePath(name);
}

std::optional<QString> BatchExports::file(const QString &pathExtension)
{
    if (!askIfNeeded())
        return std::nullopt;
    const QString path = nextURL(pathExtension);
    m_given.append({object, false, path});
    return path;
}

std::optional<QString> BatchExports::subfolder()
{
    if (!askIfNeeded())
        return std::nullopt;
    const QString path = nextURL(QString());
    if (!QDir().mkdir(path))
        return std::nullopt;
    m_given.append({object, true, path});
    return path;
}
