#pragma once

#include "TesselApp/Csound/CsoundPatchSettings.h"

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <optional>

class QTimer;
class TCUndoManager;

/// A value snapshot of the patch, read and applied back by the editors.
struct CsoundPatch
{
    QString name;
    QString sourceCode;
    QStringList includeDirs;
    QList<CsoundInstrumentMapping> instruments;
    friend bool operator==(const CsoundPatch &, const CsoundPatch &) = default;
};

/// The document's Csound patch: its stored settings, what was read from its side files, which
/// value of each part is in use, the delayed writes of side-file edits and the file problems.
/// Main thread only.
class CsoundDocumentPatch : public QObject
{
    Q_OBJECT

public:
    struct MissingFile
    {
        enum class Kind { patch, matrix };
        Kind kind = Kind::patch;
        QString path;
        friend bool operator==(const MissingFile &, const MissingFile &) = default;
    };

    /// The four parts that may live in a side file, in their write order.
    enum class Part { source, matrix, names, look };

    static constexpr qsizetype maximumOrchestraBytes = qsizetype(32) << 20;
    static constexpr qsizetype maximumSideFileBytes = qsizetype(16) << 20;

    /// The ten keys of the stored settings, in their written order.
    static const QStringList &settingsKeys() { return CsoundPatchSettings::keys(); }
    /// The decoder of the session record's "csoundPatch" entry.
    static std::optional<CsoundPatchSettings> settingsFromValue(const TCValue &value)
    {
        return CsoundPatchSettings::fromValue(value);
    }

    /// Reads nothing from disk.
    explicit CsoundDocumentPatch(const CsoundPatchSettings &settings = {}, QObject *parent = nullptr);
    ~CsoundDocumentPatch() override;

    // Hooks, filled by the document.
    std::function<std::optional<QString>()> documentURL;
    std::function<void()> markDocumentChanged;
    std::function<qint64()> outputChannelCount;
    std::function<void(const QString &line)> log;
    std::function<void()> applied;
    std::function<void()> drawingChanged;
    /// Called after every edit of the settings (never after `restore` or `rebase`).
    QList<std::function<void()>> settingsEditObservers;

    /// The path of `target` from `folder` (see CsoundFileReference).
    static QString relativePath(const QString &target, const QString &folder)
    {
        return CsoundFileReference::relativePathFrom(target, folder);
    }

    // Published state.
    const CsoundPatchSettings &settings() const { return m_settings; }
    const std::optional<QString> &fileSource() const { return m_fileSource; }
    const std::optional<QList<CsoundInstrumentMapping>> &fileInstruments() const { return m_fileInstruments; }
    const std::optional<CsoundInstrumentNames> &fileNames() const { return m_fileNames; }
    const std::optional<KLVLook> &fileLook() const { return m_fileLook; }
    const std::optional<QString> &fileProblem() const { return m_fileProblem; }

    // The values in use.
    std::optional<QString> patchFileURL() const { return resolved(m_settings.file); }
    std::optional<QString> matrixFileURL() const { return resolved(m_settings.matrixFile); }
    std::optional<QString> namesFileURL() const { return resolved(m_settings.namesFile); }
    std::optional<QString> lookFileURL() const { return resolved(m_settings.lookFile); }
    QString source() const;
    const QList<CsoundInstrumentMapping> &instruments() const;
    const CsoundInstrumentNames &instrumentNames() const;
    const KLVLook &look() const;
    /// The KLV plug-in's configuration: the look's `configurationChanges` with "classNames" and
    /// "categoryNames" from the names in use; built once until either changes.
    const TCDictionary &klvConfiguration() const;
    /// The patch file's folder, then the include folders, empty and repeated entries skipped.
    QStringList effectiveIncludeDirs() const;
    CsoundPatch patch() const;
    /// Whether the document has a patch to store; include folders alone do not count.
    bool hasAnything() const;
    /// The referenced patch and matrix files found at neither their relative nor absolute place.
    QList<MissingFile> missingFiles() const;

    // The document's life.
    /// Takes the settings of a session record, drops what was read, and reads the files again.
    void restore(const CsoundPatchSettings &settings);
    /// Writes pending edits, then re-reads every referenced side file.
    void reloadFromDisk();
    /// Re-reads the side files when one of them changed on disk since they were last read (another
    /// program edited the orchestra); nothing while an edit of this patch waits to be written.
    /// Answers whether it read them again.
    bool reloadIfChangedOnDisk();
    /// Rewrites the file references after the document moved from `oldDocumentPath`.
    void rebase(const QString &oldDocumentPath);
    /// The settings with each reference rebuilt from where it now resolves.
    CsoundPatchSettings settingsForSaving() const;

    // Edits.
    void setSource(const QString &text);
    void setScorePreamble(const QString &text);
    void setIncludeDirs(const QStringList &folders);
    void setInstruments(const QList<CsoundInstrumentMapping> &instruments);
    /// Registers "Rename" on `undo` when given.
    void setInstrumentNames(const CsoundInstrumentNames &names, TCUndoManager *undo = nullptr);
    /// Registers "Change Look" on `undo` when given.
    void setLook(const KLVLook &look, TCUndoManager *undo = nullptr);
    void apply(const CsoundPatch &patch);
    /// Applies and registers `actionName` on `undo`, or without it on the key window's undo manager
    /// when there is one.
    void apply(const CsoundPatch &patch, const QString &actionName, TCUndoManager *undo = nullptr);

    // Delayed writes.
    int writeDelayMilliseconds() const { return m_writeDelayMilliseconds; }
    void setWriteDelayMilliseconds(int milliseconds);
    bool hasPendingWrite(Part part) const;
    /// Runs every waiting write now: source, matrix, names, look.
    void flushPendingWrites();
    static bool writeMatrix(
        const QList<CsoundInstrumentMapping> &instruments, const QString &path, TesselError *error = nullptr);

    // Side files.
    void choosePatchFile(const QString &path);
    void chooseMatrixFile(const QString &path);
    void chooseNamesFile(const QString &path);
    void chooseLookFile(const QString &path);
    /// The part in use written to `path`; on failure false with `error` and nothing changed.
    bool savePatch(const QString &path, TesselError *error = nullptr);
    bool saveMatrix(const QString &path, TesselError *error = nullptr);
    bool saveNames(const QString &path, TesselError *error = nullptr);
    bool saveLook(const QString &path, TesselError *error = nullptr);
    void keepPatchInDocument();
    void keepMatrixInDocument();
    void keepNamesInDocument();
    void keepLookInDocument();
    /// The editor's text: the new-patch template while there is no orchestra at all.
    QString sourceForEditing(double sampleRate) const;
    static QString starterSource(double sampleRate, qint64 channels);

signals:
    void settingsChanged();
    void fileSourceChanged();
    void fileInstrumentsChanged();
    void fileNamesChanged();
    void fileLookChanged();
    void fileProblemChanged();

private:
    std::optional<QString> resolved(const std::optional<CsoundFileReference> &reference) const;
    std::optional<QString> currentDocumentPath() const;
    void settingsEdited();
    void setSettings(const CsoundPatchSettings &settings);
    /// Stores `value` in one of the settings' own fields as an edit, unless it is there already.
    template <class T> void editSetting(T CsoundPatchSettings::*field, const T &value);
    void setFileSource(const std::optional<QString> &value);
    void setFileInstruments(const std::optional<QList<CsoundInstrumentMapping>> &value);
    void setFileNames(const std::optional<CsoundInstrumentNames> &value);
    void setFileLook(const std::optional<KLVLook> &value);
    void setFileProblem(const std::optional<QString> &value);
    /// After an edit of a side-file part: a delayed write, or (while the file could not be read)
    /// the note that it is left alone.
    void sideFileEdited(Part part);
    void writeNow(Part part);
    void writeSourceNow();
    std::optional<CsoundFileReference> &reference(Part part);
    static std::optional<CsoundFileReference> CsoundPatchSettings::*referenceField(Part part);
    /// Flushes, points the part at `path`, sets its file value, marks the document and reloads.
    void adoptFile(Part part, const QString &path, const std::function<void()> &setFileValue);
    /// Flushes, stores the part in use inline, drops the reference, marks the document and reloads.
    void keepInDocument(Part part, const std::function<void(CsoundPatchSettings &)> &storeInline);
    void clearFileValue(Part part);
    /// A step on `undo` that gives back `from`, and whose redo gives back the patch as it is when undone.
    void registerSnapshotUndo(const QString &actionName, const CsoundPatch &from, TCUndoManager &undo);

    CsoundPatchSettings m_settings;
    std::optional<QString> m_fileSource;
    std::optional<QList<CsoundInstrumentMapping>> m_fileInstruments;
    std::optional<CsoundInstrumentNames> m_fileNames;
    std::optional<KLVLook> m_fileLook;
    std::optional<QString> m_fileProblem;
    int m_writeDelayMilliseconds = 400;
    std::array<QTimer *, 4> m_pendingWrites{};
    /// Per part: the file exists but its last read failed, so edits must not replace it.
    std::array<bool, 4> m_readFailed{};
    /// Per part: edits made while its file could not be read, kept in memory across reloads.
    std::array<bool, 4> m_unwritten{};
    /// Each side file's path, size and time of change as last read; none for a part kept inline.
    std::array<std::optional<QString>, 4> diskStamps() const;
    std::array<std::optional<QString>, 4> sideFilePaths() const;
    void takeDiskStamps();
    /// Whether a side file changed lately was rewritten since its stamp at the same size and time.
    bool changedUnderSameStamps();
    std::array<std::optional<QString>, 4> m_readStamps{};
    /// Per part: the digest of a file whose time of change was too recent to tell a rewrite by.
    std::array<std::optional<QByteArray>, 4> m_unsettledDigests{};
    mutable std::optional<TCDictionary> m_klvConfiguration;
};
