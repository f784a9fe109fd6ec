/*
 * Turns the document's Csound strips into a score or a complete .csd on disk. exportCsound gathers
 * one row per playable event and hands the rows to writeCsoundExport, which adds the strips'
 * automation, builds the text and writes it. Automation needs the patch's control rate, so the
 * rate is settled before anything is generated. Problems go to the document's notices rather than
 * to the caller, and the early returns all come before the target file is written.
 */
#include "TesselApp/Csound/DocumentCsound.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselPlayback/CsoundAutomation.h"
#include "TesselPlayback/CsoundHeaderProblem.h"
#include "TesselPlayback/CsoundHeaderRate.h"
#include "TesselPlayback/CsoundPlayer.h"

#include <TesselCore/TCFiles.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

// Builds one "i" statement: instrument, start, duration, then optional extra fields. An event
// whose values hold no readable "csoundInstrument" gives nullopt, and the caller leaves it out of
// the score.
std::optional<CsoundExport::ScoreRow> DocumentCsound::csoundScoreRow(const TesselObject &event, const Strip &strip)
{
    const TCDictionary values = m_document.playback().csoundValues(event, strip);
    const TCValue *stored = values.find(u"csoundInstrument");
    const std::optional<CsoundInstrumentID> instrument = stored ? CsoundInstrumentID::fromValue(*stored) : std::nullopt;
    if (!instrument)
        return std::nullopt;
    const double start = event.absoluteStart();
    // A duration that yields no number is written as 0, so the row still has its third field and
    // later fields keep their positions.
    const double duration = DocumentPlayback::number(event.valueForKey(u"duration")).value_or(0);
    QString line = QStringLiteral("i ") + instrument->scoreField() + u' ' + CsoundExport::rowNumber(start) + u' '
        + CsoundExport::rowNumber(duration);
    // The extra fields are all or nothing. A list of two numbers becomes p4 and p5, while a list
    // with one non-number among them adds none, because dropping only that entry would shift the
    // later ones to the wrong p-field. An empty list passes the test and adds nothing.
    if (const TCValue *fields = values.find(u"csoundPFields"); fields && fields->isArray()) {
        const TCArray &array = fields->array();
        const bool numbers = std::all_of(array.begin(), array.end(), [](const TCValue &v) { return v.isNumber(); });
        if (numbers)
            for (const TCValue &field : array)
                line += u' ' + CsoundExport::rowNumber(field.realValue());
    }
    return CsoundExport::ScoreRow{start, line};
}

void DocumentCsound::exportCsound(const QString &path, CsoundExport::Format format, bool keepIncludes)
{
    std::vector<CsoundExport::ScoreRow> rows;
    DocumentPlayback &playback = m_document.playback();
    for (const Strip &strip : m_document.strips().strips()) {
        // Strips with another player, and strips that playback does not count as audible,
        // contribute no rows, so the export follows the current audible state.
        if (strip.playerKind != QStringLiteral("csound") || !playback.isStripAudible(strip.id))
            continue;
        for (const TesselObjectPtr &leaf : playback.playbackLeaves(strip))
            if (std::optional<CsoundExport::ScoreRow> row = csoundScoreRow(*leaf, strip))
                rows.push_back(std::move(*row));
    }
    writeCsoundExport(std::move(rows), path, format, keepIncludes);
}

void DocumentCsound::writeCsoundExport(
    std::vector<CsoundExport::ScoreRow> rows, const QString &path, CsoundExport::Format format, bool keepIncludes)
{
    DocumentNotices &notices = m_document.notices();
    CsoundDocumentPatch &patch = *m_patch;
    // Must come before the first read of the patch: it writes edits still waiting for their delay
    // and re-reads the side files, so the source, path and file problem used below are current.
    patch.reloadFromDisk();
    CsoundExport::Generated generated = CsoundExport::Generated::none();
    // The rate is needed only for automation. Without automation sources this block is skipped,
    // and a score can be exported with no rate known.
    if (!csoundAutomationSources().empty()) {
        const QString fileLocation = patch.patchFileURL().value_or(QString());
        std::optional<CsoundPlayer::Rate> rate;
        // The rate is sought in two steps. The header is read first, which needs no installed
        // Csound; only if that gives nothing is Csound asked through probeRate.
        if (const auto header = CsoundHeaderRate::read(patch.source(), fileLocation, patch.effectiveIncludeDirs()))
            rate = CsoundPlayer::Rate{header->sampleRate, static_cast<int>(header->ksmps)};
        const bool available = rate || CsoundPlayer::isAvailable();
        if (!rate && available)
            rate = CsoundPlayer::probeRate(patch.source(), patch.patchFileURL(), patch.effectiveIncludeDirs());
        // Csound is available here but the probe gave no rate, so the message points at the patch
        // itself. The next test is then reached without a rate only when Csound is unavailable.
        if (!rate && available) {
            notices.setErrorMessage(QStringLiteral(
                "Export Csound: the Csound strips hold automation, which is written at the patch's own control rate "
                "(sr / ksmps), but the patch does not compile, so that rate is unknown. Check the Csound Log after "
                "pressing Play, or take the automation out of the Csound strips."));
            return;
        }
        if (!rate) {
            notices.setErrorMessage(
                QStringLiteral("Export Csound: the Csound strips hold automation, which is written at the patch's own "
                               "control rate (sr / ksmps), and Tessel needs Csound itself to read that rate from the "
                               "patch. ")
                + CsoundHeaderProblem::notInstalled(CsoundPlayer::installedVersion()).message());
            return;
        }
        const std::vector<CsoundAutomationTable> tables = csoundAutomationTables(rate->sampleRate, rate->ksmps);
        // The second argument is the control rate: 48000 samples per second with ksmps 32 gives
        // 1500 control periods per second.
        generated = CsoundAutomation::exportPart(tables, rate->sampleRate / rate->ksmps);
    }
    // Automation alone is enough to export; only when both rows and generated part are empty is
    // there nothing to write. The test has to precede the move of the rows below.
    if (rows.empty() && generated == CsoundExport::Generated::none()) {
        notices.setFunctionNotice(
            QStringLiteral("Export Csound: no audible Csound-player strips with playable events"));
        return;
    }
    const QString scoreText
        = CsoundExport::score(patch.settings().scorePreamble, generated, std::move(rows));
    // For the score format this is already the final text; the .csd branch replaces it with a
    // document that embeds the score.
    QString text = scoreText;
    if (format == CsoundExport::Format::csd) {
        // These two checks apply to the .csd alone, since it carries the orchestra. A file problem
        // is reported first, so an unreadable patch file is not described as a missing patch.
        if (patch.fileProblem()) {
            notices.setErrorMessage(*patch.fileProblem());
            return;
        }
        if (patch.source().trimmed().isEmpty()) {
            notices.setErrorMessage(QStringLiteral(
                "Export Csound: the document has no Csound patch, so a .csd would have no orchestra. Export the "
                "score alone, or set up the patch with Players \u25b8 Csound Patch\u2026."));
            return;
        }
        // The user's include folders are passed without the patch file's own folder, because the
        // patch path goes in as a separate argument.
        const QStringList &includeDirs = patch.settings().includeDirs;
        try {
            text = CsoundExport::csd(
                patch.source(), patch.patchFileURL(), includeDirs, keepIncludes, scoreText, generated);
        } catch (const CsoundExport::MissingIncludes &missing) {
            notices.setErrorMessage(
                QStringLiteral("Export Csound: the patch includes files that can't be found, so the .csd would be "
                               "incomplete: ")
                + missing.names.join(QStringLiteral(", "))
                + QStringLiteral(
                    ". Add the folder they are in under #Include Search Paths in the Csound Patch window."));
            return;
        }
    }
    TesselError error;
    if (!TCWriteFileAtomically(path, text.toUtf8(), &error)) {
        notices.setErrorMessage(QStringLiteral("Export Csound: couldn't save \u2014 ") + error.message());
        return;
    }
    // A score has no place for orchestra code, so generated instruments go to a second file in the
    // score's folder. Its name does not depend on the score's name, and the notice tells the user
    // which file to include. A .csd received the generated part above.
    if (format == CsoundExport::Format::score && !generated.orchestra.isEmpty()) {
        const QString name = QString::fromLatin1(CsoundAutomation::scoreCompanionFileName);
        const QString companion = QFileInfo(path).absoluteDir().filePath(name);
        if (!TCWriteFileAtomically(companion, generated.orchestra.toUtf8(), &error)) {
            notices.setErrorMessage(QStringLiteral("Export Csound: couldn't save \u2014 ") + error.message());
            return;
        }
        notices.setFunctionNotice(QStringLiteral("Export Csound: the automation instruments are in ") + name
            + QStringLiteral(" beside the score. #include it in the orchestra you render the score with."));
    }
}
