#pragma once

#include "TesselApp/Notation/NotationPreview.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <optional>

class QProcess;
class TesselPreferences;

/// A document window's notation preview: engraves a sequence with lilypond in a private work folder
/// and publishes the newest PDF with a status text. The export to LilyPond text runs on a worker
/// over a deep copy of the sequence and lilypond is a child driven from the main thread, so the
/// main thread only keeps books. Outcomes older than the newest regeneration are dropped. Main thread.
class LilyPondPreviewEngine : public NotationPreview
{
    Q_OBJECT

public:
    static constexpr int debounceMilliseconds = 700;
    static constexpr int engravingLimitMilliseconds = 180000;
    /// The copy of a sequence is made in slices of about this long, one per turn of the event loop.
    static constexpr int copySliceMilliseconds = 4;

    /// What the newest regeneration cost the main thread: in all, and in its longest turn.
    struct MainThreadCost
    {
        double totalMilliseconds = 0;
        double longestTurnMilliseconds = 0;
    };

    /// The sixteen export parameters the notation settings give, read afresh on every call.
    static TCDictionary notationExportDefaults(const TesselPreferences &preferences);
    /// The work folders' parent: "$XDG_RUNTIME_DIR/tessel", else "~/.cache/Tessel".
    static QString workFolderParent();

    explicit LilyPondPreviewEngine(QObject *parent = nullptr);
    ~LilyPondPreviewEngine() override;

    /// The PDF of the newest successful engraving; empty when none is on show.
    QString pdfPath() const { return m_pdfPath; }
    /// Raised whenever another PDF goes on show (or the PDF is taken off).
    quint64 pdfRevision() const { return m_pdfRevision; }
    QString lastLyPath() const { return m_lyPath; }
    bool isCompiling() const { return m_compiling; }
    bool isScheduled() const { return m_scheduled; }
    std::optional<QString> statusMessage() const { return m_status; }
    QString workDirectory() const { return m_workDirectory; }
    qint64 generation() const { return m_generation; }
    MainThreadCost lastMainThreadCost() const { return m_cost; }
    /// Tests shorten the time an engraving may take.
    void setEngravingLimitForTesting(int milliseconds) { m_limit = milliseconds; }

    /// A regeneration 0.7 s from now, replacing an earlier request; without a sequence the preview
    /// is cleared at once. Nothing starts while auto-update is off or lilypond is missing; while the
    /// first search for lilypond runs, the request waits for it.
    void scheduleRegenerate(const TesselObjectPtr &sequence, const TesselPreferences *preferences);
    /// Regenerates at once; `regenerationEnded` follows when its outcome is applied or dropped.
    /// Answers the regeneration's number.
    qint64 regenerateNow(const TesselObjectPtr &sequence, const TesselPreferences *preferences);

    /// Copies the PDF on show (or the last source) over the destination, through a temporary file
    /// beside it, so a failed copy leaves an earlier file alone.
    bool exportPDF(const QString &destination);
    bool exportLilyPondSource(const QString &destination);
    /// Writes MusicXML of the sequence; true only when this run wrote the file.
    bool exportMusicXML(
        const TesselObjectPtr &sequence, const TesselPreferences *preferences, const QString &destination);

    /// The message of a failed engraving from lilypond's standard error (see the status table).
    static QString failureMessage(const QByteArray &standardError, int exitStatus);

signals:
    void stateChanged();
    void pdfChanged();
    void regenerationEnded(qint64 number);

private:
    /// The copy the worker exports, made a slice of top-level children per turn; begun again when
    /// the sequence changes meanwhile, so the worker gets one consistent state.
    struct Copying
    {
        qint64 number = 0;
        TesselObjectPtr original;
        TesselObjectPtr root;
        qsizetype next = 0;
        std::uint64_t revision = 0;
        int restarts = 0;
        TCDictionary parameters;
        QString source;
        QString program;
    };

    struct Request
    {
        TesselObjectPtr sequence;
        QPointer<const TesselPreferences> preferences;
    };

    void setCompiling(bool compiling);
    void setScheduled(bool scheduled);
    void setStatus(const std::optional<QString> &status);
    void clearPreview();
    void end(qint64 number);
    void copyStep();
    /// Ends a copy still being made (a newer regeneration or no sequence).
    void dropCopying();
    void startExport(Copying copying);
    void account(double milliseconds);
    bool exported(qint64 number, const QStringList &errors, const QStringList &notices, const QString &source);
    void startEngraving(qint64 number, const QString &program, const QString &source);
    void engraved(qint64 number, QProcess *process, const std::optional<QString> &failure);
    void applyPDF(const QString &pdf);
    void cleanUp(qint64 number);
    void terminateRunning();
    bool copyOver(const QString &source, const QString &destination);

    QString m_pdfPath;
    quint64 m_pdfRevision = 0;
    QString m_lyPath;
    bool m_compiling = false;
    bool m_scheduled = false;
    std::optional<QString> m_status;
    QString m_workDirectory;
    qint64 m_generation = 0;
    QTimer m_debounce;
    Request m_debounced;
    /// The regeneration the debounce started, whose end lowers `isScheduled`.
    qint64 m_awaited = 0;
    /// A request that came while the first search for lilypond was running.
    std::optional<Request> m_waitingForSearch;
    QPointer<QProcess> m_running;
    int m_limit = engravingLimitMilliseconds;
    std::optional<Copying> m_copying;
    QTimer m_copyTimer;
    MainThreadCost m_cost;
};
