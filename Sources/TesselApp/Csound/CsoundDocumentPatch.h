#pragma once

#include "TesselApp/Csound/CsoundLookAndNames.h"
#include "TesselPlayback/CsoundInstrumentID.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

/// One row of the p-field matrix: the instrument and the event keys that become p4 onwards.
struct CsoundInstrumentMapping
{
    QString id;
    CsoundInstrumentID instrument = CsoundInstrumentID::number(1);
    QStringList fieldMap;
    friend bool operator==(const CsoundInstrumentMapping &, const CsoundInstrumentMapping &) = default;
};

/// The document's Csound patch: its settings (the ten stored keys, kept verbatim), the six hooks
/// the document installs on it, and the operations the document core calls. The editing and
/// compiling side of the patch is not here yet; the calls it receives are recorded in `calls`.
class CsoundDocumentPatch
{
public:
    struct MissingFile
    {
        enum class Kind { patch, matrix };
        Kind kind = Kind::patch;
        QString path;
        friend bool operator==(const MissingFile &, const MissingFile &) = default;
    };

    /// The ten keys of the stored settings, in their written order.
    static const QStringList &settingsKeys();
    /// The settings record with its key types checked; none when a present key has a wrong type
    /// or a file reference lacks "absolutePath". Keys outside the ten are dropped.
    static std::optional<TCDictionary> settingsFromValue(const TCValue &value);
    /// The settings of a new document's patch: empty source and preamble, no files, folders,
    /// instruments, names or look.
    static TCDictionary emptySettings();

    explicit CsoundDocumentPatch(const TCDictionary &settings = emptySettings());

    // Hooks, filled by the document.
    std::function<std::optional<QString>()> documentURL;
    std::function<void()> markDocumentChanged;
    std::function<qint64()> outputChannelCount;
    std::function<void(const QString &line)> log;
    std::function<void()> applied;
    std::function<void()> drawingChanged;

    const TCDictionary &settings() const { return m_settings; }
    /// True when any part of the settings is set.
    bool hasAnything() const;
    /// The settings as they are saved.
    TCDictionary settingsForSaving() const;
    /// Takes the settings of a session record and re-reads the patch's files.
    void restore(const TCDictionary &settings);
    /// Whether `value` has the stored type of the setting `key` (one of the ten keys): text for
    /// the source and the preamble, a file reference with "absolutePath" (and "relativePath"
    /// text when present) for the four files, a list of texts for the include folders, a list for
    /// the inline instruments, a dictionary for the inline names and look.
    static bool isValidSetting(const QString &key, const TCValue &value);
    /// The settings that may be absent: the four files and the inline names and look.
    static bool isOptionalSetting(const QString &key);
    /// Edits one stored setting and tells the document and the edit observers; an unchanged
    /// value is no edit. A null value removes an optional setting. False, changing nothing, for
    /// a key outside the ten or a value of the wrong type (null for a setting that is always
    /// stored).
    bool setSetting(const QString &key, const TCValue &value);
    /// Points the p-field matrix at the file: drops what was read from the previous matrix
    /// file, marks the document changed and reloads the patch from disk.
    void chooseMatrixFile(const QString &path);
    /// Writes pending edits out, points the patch at that orchestra or .csd file (relative to
    /// the document plus the absolute path), drops the text read from the previous file, marks
    /// the document changed and reloads the patch from disk.
    void choosePatchFile(const QString &path);
    /// A file reference of the stored form: "relativePath" (when the document has a location)
    /// and "absolutePath", both of the cleaned path.
    static TCDictionary fileReference(const QString &path, const std::optional<QString> &documentPath);
    /// The path of `target` from `folder`: ".." for each folder component below the shared
    /// leading ones, then the rest of the target, joined with "/" (exact, case-sensitive).
    static QString relativePath(const QString &target, const QString &folder);
    /// Called after every edit of the settings (never after `restore`).
    QList<std::function<void()>> settingsEditObservers;
    void flushPendingWrites();
    void rebase(const QString &documentPath);
    void reloadFromDisk();

    /// The orchestra text used for compiling (the inline source of this stand-in).
    QString source() const;
    std::optional<QString> patchFileURL() const;
    QStringList effectiveIncludeDirs() const;

    // Look and instrument names handed to the KLV drawing plug-in; tests may set them.
    KLVLook &look() { return m_look; }
    const KLVLook &look() const { return m_look; }
    const CsoundInstrumentNames &instrumentNames() const { return m_instrumentNames; }
    void setInstrumentNames(const CsoundInstrumentNames &names) { m_instrumentNames = names; }

    /// The p-field matrix rows, in order; tests set them.
    QList<CsoundInstrumentMapping> instruments;
    /// Why the patch file cannot be read, when it cannot; tests set it.
    std::optional<QString> fileProblem;
    /// Referenced files that cannot be found, in the patch's order; tests set it.
    QList<MissingFile> missingFiles;
    /// Every operation above that was called, by name ("restore", "rebase:<path>", "reloadFromDisk", ...).
    QStringList calls;

private:
    void storeSetting(const QString &key, const TCValue &value);
    void settingsEdited();

    TCDictionary m_settings;
    KLVLook m_look;
    CsoundInstrumentNames m_instrumentNames = CsoundInstrumentNames::defaults();
};
