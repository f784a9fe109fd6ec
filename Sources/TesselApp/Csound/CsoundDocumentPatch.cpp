/*
 * Keeps the parts of a document's Csound patch (source, instrument matrix, names and look) in use,
 * whether they sit inline in the settings or in a side file that the settings refer to. Getters
 * pick the inline value or the one held from the file. Edits go to the settings or, for a part
 * with a file, into memory first and then to disk through a single-shot timer per part. Reading
 * back from disk gathers the problems into one text and takes stamps, against which later looks
 * for changes compare. A file that exists but couldn't be read is left alone by the delayed
 * writes. Pending writes must go out before a reference changes, because a write looks up its path
 * when it runs.
 */
#include "TesselApp/Csound/CsoundDocumentPatch.h"

#include "TesselApp/Shell/ActiveWindowUndo.h"
#include "TesselPlayback/CsoundCSD.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCUndoManager.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimer>

#include <cmath>

namespace {

// Part values serve as positions in the per-part arrays, and loops cast positions back to Part, so
// the enum must stay dense and start at zero.
constexpr std::size_t index(CsoundDocumentPatch::Part part)
{
    return static_cast<std::size_t>(part);
}

/// Strict UTF-8, else ISO Latin-1.
QString decodeText(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held for more input. A lone byte E9, "é" in Latin-1, therefore fails here and takes
    // the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works lazily: converting to QString runs it, so hasError() has an answer only
    // after this line. Keeping the result in an auto variable would test too early.
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives a character for any byte, so this can't fail. Writes use UTF-8, so such a file
    // changes its encoding when its source is next written.
    return QString::fromLatin1(bytes);
}

// No value means the file could not be read; an empty file gives an empty string, which is a valid
// source.
std::optional<QString> readText(const QString &path)
{
    QByteArray bytes;
    if (!TCReadRegularFile(path, CsoundDocumentPatch::maximumOrchestraBytes, &bytes))
        return std::nullopt;
    return decodeText(bytes);
}

std::optional<QByteArray> readSideFile(const QString &path)
{
    QByteArray bytes;
    if (!TCReadRegularFile(path, CsoundDocumentPatch::maximumSideFileBytes, &bytes))
        return std::nullopt;
    return bytes;
}

/// The kernel stamps a file's time of change from a clock that moves in ticks of milliseconds: a
/// file changed this recently may change again at the same size and time, so its bytes are compared.
constexpr qint64 unsettledMilliseconds = 2000;

// An unreadable file gives an empty array, while an empty file gives a 20-byte digest, so the two
// compare as different and losing access counts as a change.
QByteArray sideFileDigest(const QString &path)
{
    const std::optional<QByteArray> bytes = readSideFile(path);
    return bytes ? QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1) : QByteArray();
}

// A file changed at 10000 and looked at at 11500 is 1500 ms old and unsettled; at 12000 it is
// settled. A change time in the future gives a negative age and counts as unsettled too.
bool settled(const QFileInfo &file, qint64 now)
{
    return now - file.lastModified().toMSecsSinceEpoch() >= unsettledMilliseconds;
}

QString quoted(const QString &before, const QString &path, const QString &after)
{
    return before + u'"' + path + u'"' + after;
}

// The names end in a space because quoted() puts the path straight after them.
QString partFileName(CsoundDocumentPatch::Part part)
{
    switch (part) {
    case CsoundDocumentPatch::Part::source:
        return QStringLiteral("The patch file ");
    case CsoundDocumentPatch::Part::matrix:
        return QStringLiteral("The p-field matrix file ");
    case CsoundDocumentPatch::Part::names:
        return QStringLiteral("The names file ");
    case CsoundDocumentPatch::Part::look:
        return QStringLiteral("The look file ");
    }
    return {};
}

/// What becomes of edits to a part whose file could not be read.
QString unwrittenNote(CsoundDocumentPatch::Part part, const QString &path)
{
    return quoted(partFileName(part), path,
        QStringLiteral(": your changes to it are kept only while this document is open and the file stays "
                       "unreadable. To keep them, keep them in the document or save them to another file."));
}

QString writeFailure(CsoundDocumentPatch::Part part, const QString &path, const TesselError &error)
{
    // Looked up by index(part), so the order here must follow the enum: source, matrix, names,
    // look.
    static const char *const before[] = {"Couldn't write the patch file ", "Couldn't write the p-field matrix file ",
        "Couldn't write the names file ", "Couldn't write the look file "};
    return quoted(QString::fromLatin1(before[index(part)]), path, QStringLiteral(": ") + error.message());
}

} // namespace

// Reads nothing from disk: a part that refers to a file shows its empty or default value until
// restore() or reloadFromDisk() has run.
CsoundDocumentPatch::CsoundDocumentPatch(const CsoundPatchSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    for (std::size_t i = 0; i < m_pendingWrites.size(); ++i) {
        // The timers are children of this object and go with it. Building one for each array slot
        // lets the rest of the code use the pointers without a null check.
        QTimer *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(m_writeDelayMilliseconds);
        const Part part = static_cast<Part>(i);
        connect(timer, &QTimer::timeout, this, [this, part] { writeNow(part); });
        m_pendingWrites[i] = timer;
    }
    // Every change of the names or the look in use passes through one of these.
    const auto forgetConfiguration = [this] { m_klvConfiguration.reset(); };
    // Qt calls slots in the order of connection, so these run before slots connected from outside,
    // and an observer that asks for klvConfiguration() during the signal gets a rebuilt one.
    connect(this, &CsoundDocumentPatch::settingsChanged, this, forgetConfiguration);
    connect(this, &CsoundDocumentPatch::fileNamesChanged, this, forgetConfiguration);
    connect(this, &CsoundDocumentPatch::fileLookChanged, this, forgetConfiguration);
}

// Nothing is written here: the timers end with the object, so an edit still waiting reaches its
// file only if flushPendingWrites() ran before.
CsoundDocumentPatch::~CsoundDocumentPatch() = default;

// MARK: Values in use

std::optional<QString> CsoundDocumentPatch::currentDocumentPath() const
{
    // An unset callback gives the same answer as a document that has no path.
    return documentURL ? documentURL() : std::nullopt;
}

// Worked out anew at each call, because the result can depend on where the document is now.
std::optional<QString> CsoundDocumentPatch::resolved(const std::optional<CsoundFileReference> &reference) const
{
    if (!reference)
        return std::nullopt;
    return reference->resolve(currentDocumentPath());
}

// A file reference wins even when its file could not be read: the result is then empty, not the
// inline source, so a caller never takes one for the other.
QString CsoundDocumentPatch::source() const
{
    if (m_settings.file)
        return m_fileSource.value_or(QString());
    return m_settings.inlineSource;
}

// Returns a reference, hence the static empty list for a file that was not read. Copy the result
// before changing settings or file values, since the reference points into them.
const QList<CsoundInstrumentMapping> &CsoundDocumentPatch::instruments() const
{
    static const QList<CsoundInstrumentMapping> none;
    if (m_settings.matrixFile)
        return m_fileInstruments ? *m_fileInstruments : none;
    return m_settings.inlineInstruments;
}

// Defaults stand in both for a names file without a readable value and for a document that stores
// no names of its own.
const CsoundInstrumentNames &CsoundDocumentPatch::instrumentNames() const
{
    const std::optional<CsoundInstrumentNames> &chosen
        = m_settings.namesFile ? m_fileNames : m_settings.inlineInstrumentNames;
    return chosen ? *chosen : CsoundInstrumentNames::defaults();
}

const KLVLook &CsoundDocumentPatch::look() const
{
    const std::optional<KLVLook> &chosen = m_settings.lookFile ? m_fileLook : m_settings.inlineLook;
    return chosen ? *chosen : KLVLook::unchanged();
}

// Built on first use and kept until one of the three signals connected in the constructor drops
// it. A new input to this dictionary needs its own signal there, or callers go on getting the old
// one.
const TCDictionary &CsoundDocumentPatch::klvConfiguration() const
{
    if (!m_klvConfiguration) {
        const auto textArray = [](const QStringList &texts) {
            TCArray array;
            for (const QString &text : texts)
                array.append(TCValue(text));
            return TCValue(std::move(array));
        };
        // The inserts detach this copy from the look's own cached dictionary.
        TCDictionary configuration = look().configurationChanges();
        configuration.insert(TCKey("classNames"), textArray(instrumentNames().classes));
        configuration.insert(TCKey("categoryNames"), textArray(instrumentNames().categories));
        m_klvConfiguration = std::move(configuration);
    }
    return *m_klvConfiguration;
}

// The patch file's own folder comes first, then the listed ones without empties and repeats. With
// the patch at /a/b/x.orc and the list "", /lib, /a/b the result is /a/b, /lib.
QStringList CsoundDocumentPatch::effectiveIncludeDirs() const
{
    QStringList folders;
    if (const std::optional<QString> file = patchFileURL())
        folders.append(QFileInfo(*file).path());
    for (const QString &folder : m_settings.includeDirs)
        if (!folder.isEmpty() && !folders.contains(folder))
            folders.append(folder);
    return folders;
}

// Carries the include folders from the settings, not the effective ones; otherwise applying this
// patch again, as undo does, would store the patch file's folder in the settings.
CsoundPatch CsoundDocumentPatch::patch() const
{
    const std::optional<QString> file = patchFileURL();
    return CsoundPatch{
        file ? QFileInfo(*file).fileName() : QStringLiteral("Patch"), source(), m_settings.includeDirs, instruments()};
}

// A file reference counts even if its file is missing or empty. Include folders on their own do
// not count.
bool CsoundDocumentPatch::hasAnything() const
{
    return m_settings.file || !m_settings.inlineSource.isEmpty() || !instruments().isEmpty() || m_settings.matrixFile
        || !m_settings.scorePreamble.isEmpty() || m_settings.inlineInstrumentNames || m_settings.namesFile
        || m_settings.inlineLook || m_settings.lookFile;
}

// Names and look are left out: they have defaults to fall back on. Existence is tested on the
// resolved path, while the report carries the absolute path stored in the reference.
QList<CsoundDocumentPatch::MissingFile> CsoundDocumentPatch::missingFiles() const
{
    QList<MissingFile> missing;
    if (m_settings.file && !QFileInfo::exists(*patchFileURL()))
        missing.append(MissingFile{MissingFile::Kind::patch, m_settings.file->absolutePath});
    if (m_settings.matrixFile && !QFileInfo::exists(*matrixFileURL()))
        missing.append(MissingFile{MissingFile::Kind::matrix, m_settings.matrixFile->absolutePath});
    return missing;
}

// MARK: Published setters (only on a change)

void CsoundDocumentPatch::setSettings(const CsoundPatchSettings &settings)
{
    if (m_settings == settings)
        return;
    // Stored before the signal, so that slots calling the getters see the new value. The setters
    // below keep the same order.
    m_settings = settings;
    emit settingsChanged();
}

void CsoundDocumentPatch::setFileSource(const std::optional<QString> &value)
{
    if (m_fileSource == value)
        return;
    m_fileSource = value;
    emit fileSourceChanged();
}

void CsoundDocumentPatch::setFileInstruments(const std::optional<QList<CsoundInstrumentMapping>> &value)
{
    if (m_fileInstruments == value)
        return;
    m_fileInstruments = value;
    emit fileInstrumentsChanged();
}

void CsoundDocumentPatch::setFileNames(const std::optional<CsoundInstrumentNames> &value)
{
    // No value and a value equal to the defaults differ here, so the signal can go out though
    // instrumentNames() gives the same answer.
    if (m_fileNames == value)
        return;
    m_fileNames = value;
    emit fileNamesChanged();
}

void CsoundDocumentPatch::setFileLook(const std::optional<KLVLook> &value)
{
    if (m_fileLook == value)
        return;
    m_fileLook = value;
    emit fileLookChanged();
}

// Replaces the whole text. Separate problems are separate lines, which sideFileEdited() relies on
// when it splits them.
void CsoundDocumentPatch::setFileProblem(const std::optional<QString> &value)
{
    if (m_fileProblem == value)
        return;
    m_fileProblem = value;
    emit fileProblemChanged();
}

// Called after the new settings are in place. Restoring, reloading and rebasing do not call it, so
// they neither mark the document changed nor reach these observers.
void CsoundDocumentPatch::settingsEdited()
{
    if (markDocumentChanged)
        markDocumentChanged();
    // A copy: an observer may remove itself.
    const QList<std::function<void()>> observers = settingsEditObservers;
    for (const std::function<void()> &observer : observers)
        observer();
}

// MARK: Life

void CsoundDocumentPatch::restore(const CsoundPatchSettings &settings)
{
    setSettings(settings);
    // Emptied before the reload, whose flush would otherwise write. writeNow() skips a part
    // without a value, so an edit still waiting under the former settings can't land in a file the
    // new settings name.
    setFileSource(std::nullopt);
    setFileInstruments(std::nullopt);
    setFileNames(std::nullopt);
    setFileLook(std::nullopt);
    // Without this, a file that fails to read would be treated as having edits to keep, though
    // their value was just cleared.
    m_unwritten.fill(false);
    reloadFromDisk();
}

void CsoundDocumentPatch::reloadFromDisk()
{
    // Goes first, because reading would replace edits still in memory with the older contents on
    // disk.
    flushPendingWrites();
    // Stamped before the reads: a change made while they go on shows at the next look.
    takeDiskStamps();
    QStringList problems;
    const auto failed = [&](Part part, const QString &path, const QString &after) {
        problems.append(quoted(partFileName(part), path, after));
        // Set only for a file that exists: a missing one may be created by the next write, while
        // one that is there but can't be read must not be overwritten.
        m_readFailed[index(part)] = QFileInfo::exists(path);
        if (m_unwritten[index(part)])
            problems.append(unwrittenNote(part, path));
    };
    // Edits made while a file could not be read stay while it still cannot be; once it reads, its
    // contents come back in their place, and the user is told so.
    const auto keepsEdits = [&](Part part) { return m_unwritten[index(part)]; };
    const auto readAgain = [&](Part part, const QString &path) {
        if (!m_unwritten[index(part)])
            return;
        // Cleared so that the message appears once, on the first reload that reads the file again.
        m_unwritten[index(part)] = false;
        problems.append(quoted(partFileName(part), path,
            QStringLiteral(" can be read again: its contents replaced the changes made while it could not be read.")));
    };
    // Not earlier: the flush above goes by the flags of the previous read. Parts that fail below
    // set theirs again.
    m_readFailed.fill(false);

    if (const std::optional<QString> path = patchFileURL()) {
        const std::optional<QString> text = readText(*path);
        if (!text) {
            if (!keepsEdits(Part::source))
                setFileSource(std::nullopt);
            failed(Part::source, *path, QStringLiteral(" can't be found or read."));
        } else if (CsoundCSD::isCSD(*path)) {
            // For a CSD only the instruments section is the source. A file without one counts as
            // failed, which also stops delayed writes to it.
            const std::optional<QString> section = CsoundCSD::instruments(*text);
            // A section found replaces the value in any case; a failed read empties it only when
            // no unwritten edits are held.
            if (section || !keepsEdits(Part::source))
                setFileSource(section);
            if (!section)
                failed(Part::source, *path, QStringLiteral(" has no <CsInstruments> section."));
            else
                readAgain(Part::source, *path);
        } else {
            setFileSource(text);
            readAgain(Part::source, *path);
        }
    } else {
        setFileSource(std::nullopt);
    }

    if (const std::optional<QString> path = matrixFileURL()) {
        const std::optional<QByteArray> bytes = readSideFile(*path);
        // Bytes that don't parse end up the same way as a file that can't be read: no value.
        std::optional<QList<CsoundInstrumentMapping>> read = bytes ? CsoundMatrixFile::mappings(*bytes) : std::nullopt;
        if (!read) {
            if (!keepsEdits(Part::matrix))
                setFileInstruments(std::nullopt);
            failed(Part::matrix, *path, QStringLiteral(" can't be found or read."));
        } else {
            readAgain(Part::matrix, *path);
            // Rows keep their identity across reloads while their instrument stays, so selections hold.
            const QList<CsoundInstrumentMapping> current = m_fileInstruments.value_or(QList<CsoundInstrumentMapping>());
            // Rows are matched by position, and only when the count is the same. If rows for
            // instruments 1, 2 are read back as 1, 3, the first keeps its id and the second gets
            // the id of the new read. takenBack() also tells rows apart by id.
            if (current.size() == read->size())
                for (qsizetype i = 0; i < read->size(); ++i)
                    if ((*read)[i].instrument == current[i].instrument)
                        (*read)[i].id = current[i].id;
            setFileInstruments(read);
        }
    } else {
        setFileInstruments(std::nullopt);
    }

    // Copies, because the getters return references into values the reads below may replace.
    const CsoundInstrumentNames namesBefore = instrumentNames();
    const KLVLook lookBefore = look();

    if (const std::optional<QString> path = namesFileURL()) {
        const std::optional<QByteArray> bytes = readSideFile(*path);
        const std::optional<CsoundInstrumentNames> read
            = bytes ? CsoundInstrumentNames::fromJSON(*bytes) : std::nullopt;
        if (read || !keepsEdits(Part::names))
            setFileNames(read);
        if (!read)
            failed(Part::names, *path, QStringLiteral(" can't be found or read."));
        else
            readAgain(Part::names, *path);
    } else {
        setFileNames(std::nullopt);
    }

    if (const std::optional<QString> path = lookFileURL()) {
        const std::optional<QByteArray> bytes = readSideFile(*path);
        const std::optional<KLVLook> read = bytes ? KLVLook::fromJSON(*bytes) : std::nullopt;
        if (read || !keepsEdits(Part::look))
            setFileLook(read);
        if (!read)
            failed(Part::look, *path, QStringLiteral(" can't be found or read."));
        else
            readAgain(Part::look, *path);
    } else {
        setFileLook(std::nullopt);
    }

    // Compares the values in use, not the file values: a file of default names that disappears
    // changes nothing on screen and asks for no redraw.
    if ((namesBefore != instrumentNames() || lookBefore != look()) && drawingChanged)
        drawingChanged();
    // Set once at the end, so observers see one complete text. With no problems it also clears an
    // older message, such as one from a failed write.
    setFileProblem(problems.isEmpty() ? std::nullopt : std::optional<QString>(problems.join(u'\n')));
}

std::array<std::optional<QString>, 4> CsoundDocumentPatch::sideFilePaths() const
{
    // The stamps and digests are matched to these paths by position, so the order must be the same
    // for taking and comparing.
    return {patchFileURL(), matrixFileURL(), namesFileURL(), lookFileURL()};
}

void CsoundDocumentPatch::takeDiskStamps()
{
    m_readStamps = diskStamps();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::array<std::optional<QString>, 4> paths = sideFilePaths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A digest is held only for a file that exists and is still unsettled. For the others size
        // and time are enough, and their bytes need no extra read.
        m_unsettledDigests[i].reset();
        if (paths[i] && QFileInfo(*paths[i]).exists() && !settled(QFileInfo(*paths[i]), now))
            m_unsettledDigests[i] = sideFileDigest(*paths[i]);
    }
}

// Asked when the stamps are equal. For a file changed at 0 and read at 500, a look at 1500
// compares the bytes and keeps the digest; a look at 2500 compares once more and drops it.
bool CsoundDocumentPatch::changedUnderSameStamps()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::array<std::optional<QString>, 4> paths = sideFilePaths();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!m_unsettledDigests[i] || !paths[i])
            continue;
        // Checked before the bytes, so that a change made after a settled look has a later time.
        const bool nowSettled = settled(QFileInfo(*paths[i]), now);
        if (sideFileDigest(*paths[i]) != *m_unsettledDigests[i])
            return true;
        // Dropped only after the bytes matched; from here on the stamps alone tell of a change.
        if (nowSettled)
            m_unsettledDigests[i].reset();
    }
    return false;
}

std::array<std::optional<QString>, 4> CsoundDocumentPatch::diskStamps() const
{
    std::array<std::optional<QString>, 4> stamps;
    const std::array<std::optional<QString>, 4> paths = sideFilePaths();
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (!paths[i])
            continue;
        const QFileInfo file(*paths[i]);
        // Gives "/p/a.orc|120|5000" for 120 bytes changed at 5000, or "/p/a.orc|absent". The path
        // is part of the stamp, so a reference that now resolves elsewhere counts as a change, as
        // does a file that appears or vanishes.
        stamps[i] = *paths[i] + u'|'
            + (file.exists() ? QString::number(file.size()) + u'|'
                       + QString::number(file.lastModified().toMSecsSinceEpoch())
                             : QStringLiteral("absent"));
    }
    return stamps;
}

// A waiting write on any part puts the look off, so edits in memory are not disturbed. Delayed
// writes take no new stamps, so the next look after one normally reloads what was just written;
// setters whose value is equal then stay silent.
bool CsoundDocumentPatch::reloadIfChangedOnDisk()
{
    for (const Part part : {Part::source, Part::matrix, Part::names, Part::look})
        if (hasPendingWrite(part))
            return false;
    // The stamps come first because they are cheap; bytes are read only when the stamps agree.
    if (diskStamps() == m_readStamps && !changedUnderSameStamps())
        return false;
    reloadFromDisk();
    return true;
}

// To be called once the document has its new path. Resolving against the old path and building the
// reference anew against the current one keeps it pointing at the same file.
void CsoundDocumentPatch::rebase(const QString &oldDocumentPath)
{
    const std::optional<QString> now = currentDocumentPath();
    for (std::optional<CsoundFileReference> CsoundPatchSettings::*field : {&CsoundPatchSettings::file,
             &CsoundPatchSettings::matrixFile, &CsoundPatchSettings::namesFile, &CsoundPatchSettings::lookFile}) {
        const std::optional<CsoundFileReference> &reference = m_settings.*field;
        if (!reference)
            continue;
        CsoundPatchSettings next = m_settings;
        // Resolved before setSettings(), since `reference` points into the settings that call
        // replaces.
        next.*field = CsoundFileReference(reference->resolve(oldDocumentPath), now);
        setSettings(next);
    }
}

// Works on a copy, so saving emits no signal. References are rebuilt against the document's
// present path, as in rebase().
CsoundPatchSettings CsoundDocumentPatch::settingsForSaving() const
{
    const std::optional<QString> document = currentDocumentPath();
    CsoundPatchSettings saved = m_settings;
    for (std::optional<CsoundFileReference> *reference :
        {&saved.file, &saved.matrixFile, &saved.namesFile, &saved.lookFile})
        if (*reference)
            *reference = CsoundFileReference((*reference)->resolve(document), document);
    return saved;
}

// MARK: Edits

template <class T> void CsoundDocumentPatch::editSetting(T CsoundPatchSettings::*field, const T &value)
{
    if (m_settings.*field == value)
        return;
    // The change is made in a copy because setSettings() compares with m_settings: edited in
    // place, the two would be equal and no signal would go out.
    CsoundPatchSettings next = m_settings;
    next.*field = value;
    setSettings(next);
    settingsEdited();
}

void CsoundDocumentPatch::setSource(const QString &text)
{
    if (m_settings.file) {
        // An unread file holds no value, which is unequal to any text, so even setting an empty
        // text then counts as an edit.
        if (m_fileSource == text)
            return;
        // The value goes in before sideFileEdited(), because the delayed write takes what is in
        // memory when it runs.
        setFileSource(text);
        sideFileEdited(Part::source);
        return;
    }
    editSetting(&CsoundPatchSettings::inlineSource, text);
}

void CsoundDocumentPatch::setScorePreamble(const QString &text)
{
    editSetting(&CsoundPatchSettings::scorePreamble, text);
}

void CsoundDocumentPatch::setIncludeDirs(const QStringList &folders)
{
    editSetting(&CsoundPatchSettings::includeDirs, folders);
}

void CsoundDocumentPatch::setInstruments(const QList<CsoundInstrumentMapping> &instruments)
{
    if (m_settings.matrixFile) {
        if (m_fileInstruments == instruments)
            return;
        setFileInstruments(instruments);
        sideFileEdited(Part::matrix);
        return;
    }
    editSetting(&CsoundPatchSettings::inlineInstruments, instruments);
}

void CsoundDocumentPatch::setInstrumentNames(const CsoundInstrumentNames &names, TCUndoManager *undo)
{
    // A copy, because the getter's reference may point into what changes below, and the undo step
    // needs the old names later.
    const CsoundInstrumentNames old = instrumentNames();
    if (names == old)
        return;
    if (m_settings.namesFile) {
        setFileNames(names);
        sideFileEdited(Part::names);
    } else {
        CsoundPatchSettings next = m_settings;
        // Default names are stored as no value, so going back to them leaves no names in the
        // document.
        next.inlineInstrumentNames
            = names == CsoundInstrumentNames::defaults() ? std::nullopt : std::optional<CsoundInstrumentNames>(names);
        setSettings(next);
        settingsEdited();
    }
    if (drawingChanged)
        drawingChanged();
    if (undo != nullptr) {
        const QPointer<CsoundDocumentPatch> self(this);
        // Undo runs this same method with the old names, and the step it registers in turn is the
        // redo. The guarded pointer makes the step do nothing once this object is gone.
        undo->registerUndo(this, [self, old, undo] {
            if (self)
                self->setInstrumentNames(old, undo);
        });
        undo->setActionName(QStringLiteral("Rename"));
    }
}

void CsoundDocumentPatch::setLook(const KLVLook &look, TCUndoManager *undo)
{
    const KLVLook old = this->look();
    if (look == old)
        return;
    if (m_settings.lookFile) {
        setFileLook(look);
        sideFileEdited(Part::look);
    } else {
        CsoundPatchSettings next = m_settings;
        // An unchanged look is stored as no value, like default names.
        next.inlineLook = look == KLVLook::unchanged() ? std::nullopt : std::optional<KLVLook>(look);
        setSettings(next);
        settingsEdited();
    }
    if (drawingChanged)
        drawingChanged();
    if (undo != nullptr) {
        const QPointer<CsoundDocumentPatch> self(this);
        undo->registerUndo(this, [self, old, undo] {
            if (self)
                self->setLook(old, undo);
        });
        undo->setActionName(QStringLiteral("Change Look"));
    }
}

// Registers no undo and ignores the patch's file name. The setters skip equal values, so only what
// differs marks the document or starts a write.
void CsoundDocumentPatch::apply(const CsoundPatch &patch)
{
    setSource(patch.sourceCode);
    setIncludeDirs(patch.includeDirs);
    setInstruments(patch.instruments);
}

void CsoundDocumentPatch::apply(const CsoundPatch &patch, const QString &actionName, TCUndoManager *undo)
{
    const CsoundPatch before = this->patch();
    apply(patch);
    // Without a manager from the caller the active window's is used; if there is none either, the
    // patch stays applied without an undo step.
    if (undo == nullptr)
        undo = ActiveWindowUndo::current();
    // Registered after applying, because the state the step leaves is read from the object at that
    // moment.
    if (undo != nullptr)
        registerSnapshotUndo(actionName, before, *undo);
}

namespace {

/// `now` with what a step changed from `from` to `left` given back, and nothing else: a source
/// typed since in the patch window, or instruments a parse of the source added since, stay.
CsoundPatch takenBack(const CsoundPatch &now, const CsoundPatch &from, const CsoundPatch &left)
{
    CsoundPatch back = now;
    if (from.sourceCode != left.sourceCode)
        back.sourceCode = from.sourceCode;
    if (from.includeDirs != left.includeDirs)
        back.includeDirs = from.includeDirs;
    if (from.instruments != left.instruments) {
        back.instruments = from.instruments;
        // Ids the step knew before or after are not added again. With rows a before, a and b
        // after, and a, b, c now, the result is a and c: b was the step's own doing, c came later.
        QSet<QString> known;
        for (const QList<CsoundInstrumentMapping> *list : {&from.instruments, &left.instruments})
            for (const CsoundInstrumentMapping &mapping : *list)
                known.insert(mapping.id);
        for (const CsoundInstrumentMapping &mapping : now.instruments)
            if (!known.contains(mapping.id))
                back.instruments.append(mapping);
    }
    return back;
}

} // namespace

void CsoundDocumentPatch::registerSnapshotUndo(const QString &actionName, const CsoundPatch &from, TCUndoManager &undo)
{
    const QPointer<CsoundDocumentPatch> self(this);
    const CsoundPatch left = patch();
    // The redo goes to the manager that undoes, whichever window is active by then.
    undo.registerUndo(this, [self, actionName, from, left, manager = &undo] {
        if (!self)
            return;
        // The patch as it is now, not as the step left it: keystrokes that joined the step since
        // are part of what redo brings back.
        const CsoundPatch now = self->patch();
        self->apply(takenBack(now, from, left));
        // Registered after apply(), so that the state just restored becomes the new `left` and
        // `now` the state to go back to. Undo and redo thus keep exchanging the two.
        self->registerSnapshotUndo(actionName, now, *manager);
    });
    undo.setActionName(actionName);
}

// MARK: Delayed writes

void CsoundDocumentPatch::setWriteDelayMilliseconds(int milliseconds)
{
    m_writeDelayMilliseconds = milliseconds;
    // Qt restarts a running timer when its interval is set, so a waiting write then waits the
    // whole new delay from here.
    for (QTimer *timer : m_pendingWrites)
        timer->setInterval(milliseconds);
}

bool CsoundDocumentPatch::hasPendingWrite(Part part) const
{
    // The timer is the sole record of a waiting write. Being single-shot, it is already inactive
    // when its timeout runs writeNow().
    return m_pendingWrites[index(part)]->isActive();
}

// Call after the new value is set. A part whose file was read, or was missing, gets a delayed
// write; one whose file exists but is unreadable gets a note instead.
void CsoundDocumentPatch::sideFileEdited(Part part)
{
    if (!m_readFailed[index(part)]) {
        // Restarting the timer is the coalescing: one write, a delay after the last edit.
        m_pendingWrites[index(part)]->start();
        return;
    }
    // Tells the next reload that this value exists only in memory and must outlast another failed
    // read.
    m_unwritten[index(part)] = true;
    const std::optional<QString> path = resolved(reference(part));
    // The notes join the problems already shown. Since this runs at each edit, a line already
    // there is not added again.
    QStringList lines = m_fileProblem ? m_fileProblem->split(u'\n') : QStringList();
    for (const QString &note : {quoted(partFileName(part), path.value_or(QString()),
                                    QStringLiteral(" was not overwritten: Tessel could not read it.")),
             unwrittenNote(part, path.value_or(QString()))})
        if (!lines.contains(note))
            lines.append(note);
    setFileProblem(lines.join(u'\n'));
}

void CsoundDocumentPatch::flushPendingWrites()
{
    for (std::size_t i = 0; i < m_pendingWrites.size(); ++i) {
        if (!m_pendingWrites[i]->isActive())
            continue;
        // Stopped before the write, or the timer would write the same value a second time.
        m_pendingWrites[i]->stop();
        writeNow(static_cast<Part>(i));
    }
}

void CsoundDocumentPatch::writeNow(Part part)
{
    // Covers the flush and the timers alike, so an existing file that could not be read is not
    // overwritten by either.
    if (m_readFailed[index(part)])
        return;
    TesselError error;
    switch (part) {
    case Part::source:
        writeSourceNow();
        return;
    case Part::matrix:
        // The path is resolved now, not when the edit was made. Without a path or a value nothing
        // is written, so an emptied value can't empty a file. On failure the value stays in
        // memory.
        if (const std::optional<QString> path = matrixFileURL(); path && m_fileInstruments)
            if (!writeMatrix(*m_fileInstruments, *path, &error))
                setFileProblem(writeFailure(part, *path, error));
        return;
    case Part::names:
        if (const std::optional<QString> path = namesFileURL(); path && m_fileNames)
            if (!m_fileNames->write(*path, &error))
                setFileProblem(writeFailure(part, *path, error));
        return;
    case Part::look:
        if (const std::optional<QString> path = lookFileURL(); path && m_fileLook)
            if (!m_fileLook->write(*path, &error))
                setFileProblem(writeFailure(part, *path, error));
        return;
    }
}

void CsoundDocumentPatch::writeSourceNow()
{
    const std::optional<QString> path = patchFileURL();
    if (!path || !m_fileSource)
        return;
    QString content = *m_fileSource;
    if (CsoundCSD::isCSD(*path)) {
        // Only the instruments change: options and score stay as they are on disk now.
        const std::optional<QString> onDisk = readText(*path);
        const std::optional<QString> replaced
            = onDisk ? CsoundCSD::replacingInstruments(*onDisk, *m_fileSource) : std::nullopt;
        // Reached both when the file can't be read now and when its section is gone. Nothing is
        // written then, as there is no document to put the source into.
        if (!replaced) {
            setFileProblem(quoted(QStringLiteral("Couldn't write the patch: "), *path,
                QStringLiteral(" has no <CsInstruments> section any more.")));
            return;
        }
        content = *replaced;
    }
    TesselError error;
    if (!TCWriteFileAtomically(*path, content.toUtf8(), &error))
        setFileProblem(writeFailure(Part::source, *path, error));
}

bool CsoundDocumentPatch::writeMatrix(
    const QList<CsoundInstrumentMapping> &instruments, const QString &path, TesselError *error)
{
    return CsoundMatrixFile::write(instruments, path, error);
}

// MARK: Side files

std::optional<CsoundFileReference> &CsoundDocumentPatch::reference(Part part)
{
    // Gives direct access to the settings, so a caller that assigns through it goes past
    // setSettings() and has to emit settingsChanged() itself, as adoptFile() does.
    return m_settings.*referenceField(part);
}

// A member pointer rather than a reference, so that keepInDocument() can use it on a copy of the
// settings.
std::optional<CsoundFileReference> CsoundPatchSettings::*CsoundDocumentPatch::referenceField(Part part)
{
    switch (part) {
    case Part::source:
        return &CsoundPatchSettings::file;
    case Part::matrix:
        return &CsoundPatchSettings::matrixFile;
    case Part::names:
        return &CsoundPatchSettings::namesFile;
    case Part::look:
        break;
    }
    return &CsoundPatchSettings::lookFile;
}

void CsoundDocumentPatch::clearFileValue(Part part)
{
    switch (part) {
    case Part::source:
        setFileSource(std::nullopt);
        return;
    case Part::matrix:
        setFileInstruments(std::nullopt);
        return;
    case Part::names:
        setFileNames(std::nullopt);
        return;
    case Part::look:
        setFileLook(std::nullopt);
        return;
    }
}

void CsoundDocumentPatch::adoptFile(Part part, const QString &path, const std::function<void()> &setFileValue)
{
    // Before the reference changes, so that waiting edits go to the old file and not into the one
    // being adopted.
    flushPendingWrites();
    reference(part) = CsoundFileReference(path, currentDocumentPath());
    // Both flags speak of the former file. Left set, they would block writes to the new one or
    // hold the old file's edits over it.
    m_readFailed[index(part)] = false;
    m_unwritten[index(part)] = false;
    emit settingsChanged();
    // Either empties the value, so the old file's contents don't pass for the new one's, or puts
    // in the value just saved, so the part doesn't look empty until the reload.
    setFileValue();
    settingsEdited();
    reloadFromDisk();
}

void CsoundDocumentPatch::keepInDocument(Part part, const std::function<void(CsoundPatchSettings &)> &storeInline)
{
    if (!reference(part))
        return;
    // The file gets its last edits while the settings still refer to it.
    flushPendingWrites();
    CsoundPatchSettings next = m_settings;
    // Runs while m_settings still refers to the file, so the getters it calls return the file's
    // value, including edits that could not be written. The reference is dropped only in the copy.
    storeInline(next);
    (next.*referenceField(part)).reset();
    m_readFailed[index(part)] = false;
    m_unwritten[index(part)] = false;
    // The new settings come before the clearing: the other way round, observers would see the part
    // empty for a moment.
    setSettings(next);
    clearFileValue(part);
    settingsEdited();
    // Takes stamps and gathers problems again, now without this part.
    reloadFromDisk();
}

void CsoundDocumentPatch::choosePatchFile(const QString &path)
{
    adoptFile(Part::source, path, [this] { clearFileValue(Part::source); });
}

void CsoundDocumentPatch::chooseMatrixFile(const QString &path)
{
    adoptFile(Part::matrix, path, [this] { clearFileValue(Part::matrix); });
}

void CsoundDocumentPatch::chooseNamesFile(const QString &path)
{
    adoptFile(Part::names, path, [this] { clearFileValue(Part::names); });
}

void CsoundDocumentPatch::chooseLookFile(const QString &path)
{
    adoptFile(Part::look, path, [this] { clearFileValue(Part::look); });
}

bool CsoundDocumentPatch::savePatch(const QString &path, TesselError *error)
{
    const QString text = source();
    // A CSD is written as a whole new document around the source; what the file at that path held
    // before is not merged in, unlike in writeSourceNow().
    const QString content = CsoundCSD::isCSD(path) ? CsoundCSD::document(QString(), text, QString()) : text;
    // A failed write returns before adoption, so the document goes on using the source where it
    // was. The other save methods do the same.
    if (!TCWriteFileAtomically(path, content.toUtf8(), error))
        return false;
    adoptFile(Part::source, path, [this, text] { setFileSource(text); });
    return true;
}

bool CsoundDocumentPatch::saveMatrix(const QString &path, TesselError *error)
{
    const QList<CsoundInstrumentMapping> value = instruments();
    if (!writeMatrix(value, path, error))
        return false;
    // Putting the rows in first gives the reload something to match, so they keep their ids when
    // read back.
    adoptFile(Part::matrix, path, [this, value] { setFileInstruments(value); });
    return true;
}

// Writes the names in use, so a document without names of its own saves the defaults.
bool CsoundDocumentPatch::saveNames(const QString &path, TesselError *error)
{
    const CsoundInstrumentNames value = instrumentNames();
    if (!value.write(path, error))
        return false;
    adoptFile(Part::names, path, [this, value] { setFileNames(value); });
    return true;
}

bool CsoundDocumentPatch::saveLook(const QString &path, TesselError *error)
{
    const KLVLook value = look();
    if (!value.write(path, error))
        return false;
    adoptFile(Part::look, path, [this, value] { setFileLook(value); });
    return true;
}

void CsoundDocumentPatch::keepPatchInDocument()
{
    keepInDocument(Part::source, [this](CsoundPatchSettings &next) { next.inlineSource = source(); });
}

void CsoundDocumentPatch::keepMatrixInDocument()
{
    keepInDocument(Part::matrix, [this](CsoundPatchSettings &next) { next.inlineInstruments = instruments(); });
}

void CsoundDocumentPatch::keepNamesInDocument()
{
    keepInDocument(Part::names, [this](CsoundPatchSettings &next) {
        const CsoundInstrumentNames &names = instrumentNames();
        // Same rule as in setInstrumentNames(): defaults are kept as no value.
        next.inlineInstrumentNames
            = names == CsoundInstrumentNames::defaults() ? std::nullopt : std::optional<CsoundInstrumentNames>(names);
    });
}

void CsoundDocumentPatch::keepLookInDocument()
{
    keepInDocument(Part::look, [this](CsoundPatchSettings &next) {
        const KLVLook &value = look();
        next.inlineLook = value == KLVLook::unchanged() ? std::nullopt : std::optional<KLVLook>(value);
    });
}

// The starter text is offered only when there is no file and no inline source, and is not stored
// here. A patch file that is empty or unread shows as empty.
QString CsoundDocumentPatch::sourceForEditing(double sampleRate) const
{
    if (!m_settings.file && m_settings.inlineSource.isEmpty())
        return starterSource(sampleRate, outputChannelCount ? outputChannelCount() : 2);
    return source();
}

QString CsoundDocumentPatch::starterSource(double sampleRate, qint64 channels)
{
    // Zero, negative and NaN rates fail the comparison and become 48000.
    const double rate = sampleRate > 0 ? sampleRate : 48000;
    // Whole rates print without a decimal part: 44100 gives "44100", while 44100.5 goes through
    // TCFormatDouble(). The upper bound keeps the cast within qint64 and also turns away infinity,
    // which equals its own floor.
    const QString rateText = rate == std::floor(rate) && std::fabs(rate) < 9.0e15
        ? QString::number(static_cast<qint64>(rate))
        : TCFormatDouble(rate);
    return QStringLiteral("sr = ") + rateText + QStringLiteral("\nksmps = 32\nnchnls = ")
        + QString::number(std::max<qint64>(channels, 1)) + QStringLiteral("\n0dbfs = 1\n\n; instr 1 \u2026 endin\n");
}
