#pragma once

#include "TesselApp/Csound/CsoundAutomationCache.h"
#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselPlayback/CsoundAutomationTable.h"
#include "TesselPlayback/CsoundExport.h"
#include "TesselPlayback/CsoundLogLines.h"
#include "TesselPlayback/CsoundPreparer.h"
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <memory>
#include <optional>

#include <QtCore/QObject>

class Automation;
class FilePanelService;
class TesselObject;
struct Strip;
class TesselDocument;

/// The document's Csound patch, its background preparer, its log state and the header and missing-file alerts.
class DocumentCsound : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QVariant csoundHeaderAlert READ csoundHeaderAlert WRITE setCsoundHeaderAlert NOTIFY csoundHeaderAlertChanged)
    Q_PROPERTY(QString csoundHeaderAlertTitle READ csoundHeaderAlertTitle WRITE setCsoundHeaderAlertTitle NOTIFY
            csoundHeaderAlertTitleChanged)
    Q_PROPERTY(std::optional<CsoundDocumentPatch::MissingFile> csoundMissingFile READ csoundMissingFile WRITE
            setCsoundMissingFile NOTIFY csoundMissingFileChanged)

public:
    explicit DocumentCsound(TesselDocument &document);
    ~DocumentCsound() override;

    // The user's answers to a missing file.
    /// Leaves the missing Csound file missing for now; the next one is announced on a later turn.
    void dismissMissingCsoundFile();
    /// Asks for the missing file with an Open panel and points the patch at the chosen file; the
    /// next missing file is announced on a later turn, whatever the answer.
    void locateMissingCsoundFile(const CsoundDocumentPatch::MissingFile &missingFile);
    /// "Locate the p-field matrix file" or "Locate the patch file", a blank and the file's name
    /// in straight double quotes.
    static QString locatePanelMessage(const CsoundDocumentPatch::MissingFile &missingFile);
    /// The missing file's folder when it exists, else the document's folder, else empty (the
    /// panel's own default).
    static QString locateStartFolder(
        const CsoundDocumentPatch::MissingFile &missingFile, const std::optional<QString> &documentPath);
    /// The panels the answers use; none means the installed service (and without one every
    /// panel counts as cancelled).
    FilePanelService *filePanels = nullptr;

    const QVariant &csoundHeaderAlert() const { return m_csoundHeaderAlert; }
    void setCsoundHeaderAlert(const QVariant &value)
    {
        if (m_csoundHeaderAlert == value)
            return;
        m_csoundHeaderAlert = value;
        emit csoundHeaderAlertChanged();
    }
    const QString &csoundHeaderAlertTitle() const { return m_csoundHeaderAlertTitle; }
    void setCsoundHeaderAlertTitle(const QString &value)
    {
        if (m_csoundHeaderAlertTitle == value)
            return;
        m_csoundHeaderAlertTitle = value;
        emit csoundHeaderAlertTitleChanged();
    }
    const std::optional<CsoundDocumentPatch::MissingFile> &csoundMissingFile() const { return m_csoundMissingFile; }
    void setCsoundMissingFile(const std::optional<CsoundDocumentPatch::MissingFile> &value)
    {
        if (m_csoundMissingFile == value)
            return;
        m_csoundMissingFile = value;
        emit csoundMissingFileChanged();
    }

    CsoundDocumentPatch &csoundPatch() const { return *m_patch; }
    CsoundPreparer &csoundPreparer() const { return *m_preparer; }
    const std::shared_ptr<CsoundPreparer> &sharedCsoundPreparer() const { return m_preparer; }
    /// Asks the preparer to compile the patch when some strip plays Csound and the patch has an
    /// orchestra text; returns at once.
    void prepareCsoundInBackground();

    // Automation sources and tables.
    /// An automation curve of an audible Csound strip's layer, under the key it is read by.
    struct CsoundAutomationSource
    {
        std::shared_ptr<Automation> automation;
        QString key;
        QString rawName;
    };
    /// A table of more values than this is not made (an hour at 48 kHz and ksmps 1 would take 1.4 GB).
    static constexpr qint64 maximumTableValues = 16777216;
    static constexpr int prewarmDelayMilliseconds = 600;
    CsoundAutomationCache csoundAutomationCache;
    /// Each automation of an audible Csound strip's layers once, in strip then layer order.
    std::vector<CsoundAutomationSource> csoundAutomationSources() const;
    /// The sources sampled at sr / ksmps, reusing unchanged tables; none unless both are above 0.
    std::vector<CsoundAutomationTable> csoundAutomationTables(double sampleRate, int ksmps);
    /// What every object id on an audible Csound strip's layers names now, in strip then layer order.
    std::vector<std::pair<QString, std::weak_ptr<const TesselObject>>> csoundAutomationLookups() const;
    /// The tables of the last call when the strips, the rate, those lookups and every curve are as
    /// they were then and every table is still cached.
    std::optional<std::vector<CsoundAutomationTable>> tablesAsLastCalled(const CsoundAutomationCache::Rate &rate);
    static size_t csoundAutomationFingerprint(const Automation &automation, const QString &key);
    /// Samples the tables 0.6 s after the last call, once playback has asked for tables.
    void scheduleCsoundAutomationPrewarm();
    /// Whether some strip, audible or not, plays Csound.
    bool hasCsoundStrips() const;

    // Score and .csd export.
    /// The `i` statement of one event on a strip; none without a Csound instrument.
    std::optional<CsoundExport::ScoreRow> csoundScoreRow(const TesselObject &event, const Strip &strip);
    /// The rows of every audible Csound strip's events, written as the format asks.
    void exportCsound(const QString &path, CsoundExport::Format format, bool keepIncludes);
    /// Writes the score or the .csd (and the score's companion orchestra) and reports through the
    /// document's error message or notice.
    void writeCsoundExport(
        std::vector<CsoundExport::ScoreRow> rows, const QString &path, CsoundExport::Format format, bool keepIncludes);
    /// The key (source, patch path, include folders) `csoundDeclaredInstruments` was parsed under.
    std::optional<QStringList> csoundDeclaredInstrumentsCache;
    QList<CsoundInstrumentID> csoundDeclaredInstruments;
    // The Csound log: collected text is cut into lines, and complete lines wait here until one
    // publishing, at most every quarter second, hands them to the log view together.
    /// Feeds Csound text in; when lines arrived and no publishing is queued, queues one 0.25 s on.
    void collectCsoundLog(const QString &text);
    /// On the next turn of the event loop: the unfinished line joins the pending ones, which are
    /// published at once.
    void flushCsoundLog();
    /// Appends the pending lines to the document's Csound log in one change; clears the queued flag
    /// first, also when nothing is pending.
    void publishCsoundLog();
    static constexpr int csoundLogPublishDelayMilliseconds = 250;
    CsoundLogLines csoundLogLines;
    QStringList unpublishedCsoundLog;
    bool csoundLogPublishScheduled = false;
    /// Paths announced once in this document's life.
    QSet<QString> announcedMissingCsoundFiles;

signals:
    void csoundHeaderAlertChanged();
    void csoundHeaderAlertTitleChanged();
    void csoundMissingFileChanged();

private:
    /// The rate the pending prewarm samples at, taken when it was scheduled.
    std::optional<CsoundAutomationCache::Rate> prewarmRate;
    TesselDocument &m_document;
    QVariant m_csoundHeaderAlert{};
    QString m_csoundHeaderAlertTitle{QStringLiteral("The Csound patch doesn't match playback")};
    std::optional<CsoundDocumentPatch::MissingFile> m_csoundMissingFile{};
    std::unique_ptr<CsoundDocumentPatch> m_patch;
    std::shared_ptr<CsoundPreparer> m_preparer;
};
