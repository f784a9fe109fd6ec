/*
 * Carries out the p-field matrix's commands: adding, moving, deleting and editing instrument rows,
 * copying field maps, and loading or saving them through file panels. An edit copies the patch,
 * changes the copy and passes it to the private apply, which skips copies that equal the current
 * patch and decides whether an undo step is named. Row edits reach the whole selection through
 * targetIDs. m_typingField links successive setField calls on one cell, and other edits that pass
 * through apply end that link. Results of file commands go to importExportSummary, which
 * statusPieces shows.
 */
#include "TesselApp/Csound/PFieldMatrixEditing.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundFieldMap.h"
#include "TesselApp/Csound/CsoundPanelFilters.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <TesselCore/TCFiles.h>

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Position of the row with this id, or -1. Ids are looked up afresh in each snapshot because
// positions shift when rows are moved or deleted.
qsizetype indexOfID(const QList<CsoundInstrumentMapping> &instruments, const QString &id)
{
    const auto found = std::find_if(instruments.begin(), instruments.end(),
        [&](const CsoundInstrumentMapping &mapping) { return mapping.id == id; });
    return found == instruments.end() ? -1 : found - instruments.begin();
}

QString plural(qsizetype count, const QString &word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

PFieldMatrixEditing::PFieldMatrixEditing(CsoundDocumentPatch *patch)
    : m_patch(patch)
{ }

qsizetype PFieldMatrixEditing::columnCount(const QList<CsoundInstrumentMapping> &instruments)
{
    // The longest field map sets the width: maps of 3, 5 and 0 keys need 5 columns, and no
    // instruments need none. Shorter rows keep their own length.
    qsizetype count = 0;
    for (const CsoundInstrumentMapping &mapping : instruments)
        count = std::max(count, mapping.fieldMap.size());
    return count;
}

QStringList PFieldMatrixEditing::statusPieces() const
{
    QStringList pieces{plural(m_patch ? m_patch->instruments().size() : 0, QStringLiteral("instrument"))};
    // Starts at two because targetIDs widens an edit beyond its own row only when more than one
    // row is selected.
    if (selectedInstrumentIDs.size() >= 2)
        pieces.append(QStringLiteral("\u2022 ") + QString::number(selectedInstrumentIDs.size())
            + QStringLiteral(" selected (edits apply to all)"));
    if (copiedFromNumber)
        pieces.append(QStringLiteral("\u2022 Copied from instr ") + copiedFromNumber->description());
    if (importExportSummary)
        pieces.append(QStringLiteral("\u2022 ") + *importExportSummary);
    return pieces;
}

QString PFieldMatrixEditing::deleteActionName(qsizetype removed)
{
    return removed == 1 ? QStringLiteral("Delete Instrument") : QStringLiteral("Delete Instruments");
}

std::optional<CsoundInstrumentID> PFieldMatrixEditing::instrumentToAdd() const
{
    if (!m_patch)
        return std::nullopt;
    // Spaces and tabs only: a line break is part of the text and makes it no instrument.
    QStringView text(newInstrumentNumberText);
    // Trimming narrows the view and leaves newInstrumentNumberText as the user typed it.
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text = text.mid(1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    const QList<CsoundInstrumentMapping> &instruments = m_patch->instruments();
    std::optional<CsoundInstrumentID> instrument;
    if (text.isEmpty()) {
        // Proposes one past the largest number and doesn't fill gaps: 1, 2 and 7 give 8.
        // Instruments without a number are passed over, so a patch with none that are numbered
        // starts at 1.
        qint64 largest = 0;
        for (const CsoundInstrumentMapping &mapping : instruments)
            if (mapping.instrument.isNumber())
                largest = std::max(largest, mapping.instrument.numberValue());
        instrument = CsoundInstrumentID::number(largest + 1);
    } else {
        instrument = CsoundInstrumentID::fromText(text);
    }
    if (!instrument)
        return std::nullopt;
    // An instrument already in the matrix is refused, whether its number was typed or not, so
    // adding can't create a second row for it.
    for (const CsoundInstrumentMapping &mapping : instruments)
        if (mapping.instrument == *instrument)
            return std::nullopt;
    return instrument;
}

bool PFieldMatrixEditing::addInstrument()
{
    // Gives none without a patch as well, so m_patch can be used unchecked below.
    const std::optional<CsoundInstrumentID> instrument = instrumentToAdd();
    if (!instrument)
        return false;
    CsoundPatch snapshot = m_patch->patch();
    snapshot.instruments.append(CsoundInstrumentMapping{CsoundInstrumentMapping::newID(), *instrument, {}});
    apply(snapshot, QStringLiteral("Add Instrument"));
    // Cleared only after a successful add, so text that was refused stays in the field for
    // correction. The empty field then makes the next add take the next free number after the
    // largest.
    newInstrumentNumberText.clear();
    return true;
}

void PFieldMatrixEditing::moveInstrument(const QString &id, qsizetype offset)
{
    if (!m_patch)
        return;
    CsoundPatch snapshot = m_patch->patch();
    const qsizetype from = indexOfID(snapshot.instruments, id);
    if (from < 0)
        return;
    const qsizetype to = from + offset;
    // A move past either end is ignored, not clamped: in a list of 4, row 3 with offset 1 would
    // land on 4 and stays where it is.
    if (to < 0 || to >= snapshot.instruments.size() || to == from)
        return;
    // The two rows trade places. With an offset of 2 the row between them doesn't shift, unlike a
    // move that takes a row out and inserts it again.
    snapshot.instruments.swapItemsAt(from, to);
    apply(snapshot, QStringLiteral("Move Instrument"));
}

QStringList PFieldMatrixEditing::targetIDs(const QString &id) const
{
    // A row outside the selection is edited alone, even while others are selected. A row inside a
    // selection of several brings all of them along.
    if (selectedInstrumentIDs.contains(id) && selectedInstrumentIDs.size() > 1) {
        QStringList ids(selectedInstrumentIDs.begin(), selectedInstrumentIDs.end());
        return ids;
    }
    return {id};
}

void PFieldMatrixEditing::apply(const CsoundPatch &snapshot, const QString &actionName, bool joinsTyping)
{
    // The typing link is cut before the comparison below, so even a command that changes nothing
    // ends it, and the next keystroke starts a step of its own. Callers must have checked m_patch
    // already.
    if (!joinsTyping)
        m_typingField.reset();
    // Stops edits without effect from adding an empty undo step.
    if (snapshot == m_patch->patch())
        return;
    // A joined keystroke passes neither a name nor the undo manager, so it gets no step beside the
    // one its first keystroke made.
    if (joinsTyping)
        m_patch->apply(snapshot);
    else
        m_patch->apply(snapshot, actionName, undoManager);
}

void PFieldMatrixEditing::updateInstruments(const QString &id, const QString &actionName,
    const std::function<void(CsoundInstrumentMapping &)> &change)
{
    if (!m_patch)
        return;
    // All target rows change in one snapshot that is applied once, so an edit of five selected
    // rows is a single undo step. Ids that no longer match a row are skipped.
    CsoundPatch snapshot = m_patch->patch();
    for (const QString &target : targetIDs(id)) {
        const qsizetype index = indexOfID(snapshot.instruments, target);
        if (index >= 0)
            change(snapshot.instruments[index]);
    }
    apply(snapshot, actionName);
}

void PFieldMatrixEditing::setField(const QString &id, qsizetype index, const QString &key)
{
    if (!m_patch)
        return;
    const std::pair<QString, qsizetype> field{id, index};
    // Joined when the change before was to the same cell, meaning the same row id and the same
    // column. Typing "a" and then "am" in one cell makes a named step for the first and joins the
    // second to it.
    const bool joins = m_typingField == field;
    CsoundPatch snapshot = m_patch->patch();
    for (const QString &target : targetIDs(id)) {
        const qsizetype found = indexOfID(snapshot.instruments, target);
        if (found < 0)
            continue;
        QStringList &keys = snapshot.instruments[found].fieldMap;
        // Keys stay without gaps. In a row with 3 keys, index 1 replaces the second, index 3
        // appends a fourth, and index 4 leaves the row alone. Selected rows differ in length, so
        // one call may do all three.
        if (index < keys.size())
            keys[index] = key;
        else if (index == keys.size())
            keys.append(key);
    }
    // Must be worked out before apply, because afterwards the patch may already equal the
    // snapshot.
    const bool changes = snapshot != m_patch->patch();
    apply(snapshot, fieldActionName(index), joins);
    // Set after apply, which clears m_typingField for a change that doesn't join. Set earlier, the
    // link would be lost and each keystroke would become its own undo step.
    if (changes)
        m_typingField = field;
}

void PFieldMatrixEditing::appendField(const QString &id)
{
    // Each target row grows by one empty key at its own end, so rows of different lengths stay
    // different.
    updateInstruments(id, QStringLiteral("Add P-Field"),
        [](CsoundInstrumentMapping &mapping) { mapping.fieldMap.append(QString()); });
}

void PFieldMatrixEditing::removeLastField(const QString &id)
{
    updateInstruments(id, QStringLiteral("Remove P-Field"), [](CsoundInstrumentMapping &mapping) {
        if (!mapping.fieldMap.isEmpty())
            mapping.fieldMap.removeLast();
    });
}

void PFieldMatrixEditing::deleteSelected()
{
    if (!m_patch || selectedInstrumentIDs.isEmpty())
        return;
    CsoundPatch snapshot = m_patch->patch();
    const qsizetype before = snapshot.instruments.size();
    snapshot.instruments.removeIf(
        [&](const CsoundInstrumentMapping &mapping) { return selectedInstrumentIDs.contains(mapping.id); });
    // Counts rows really removed, not ids selected. If two ids are selected but one matches no
    // row, the undo name is the singular "Delete Instrument".
    const qsizetype removed = before - snapshot.instruments.size();
    apply(snapshot, deleteActionName(removed));
    selectedInstrumentIDs.clear();
}

void PFieldMatrixEditing::copySelected()
{
    // Needs exactly one selected row, since one field map is copied. The row's id stays out of the
    // clipboard, so pasting leaves the target rows' identities alone.
    if (!m_patch || selectedInstrumentIDs.size() != 1)
        return;
    const QList<CsoundInstrumentMapping> &instruments = m_patch->instruments();
    const qsizetype index = indexOfID(instruments, *selectedInstrumentIDs.begin());
    if (index < 0)
        return;
    if (writeClipboard)
        writeClipboard(instruments.at(index).fieldMap);
    copiedFromNumber = instruments.at(index).instrument;
}

void PFieldMatrixEditing::pasteToSelected()
{
    if (!m_patch || !readClipboard)
        return;
    const std::optional<QStringList> keys = readClipboard();
    if (!keys || selectedInstrumentIDs.isEmpty())
        return;
    CsoundPatch snapshot = m_patch->patch();
    for (const QString &id : std::as_const(selectedInstrumentIDs)) {
        const qsizetype index = indexOfID(snapshot.instruments, id);
        // The whole map is replaced, not merged: pasting 2 keys over a row of 5 leaves 2, and an
        // empty list clears the row.
        if (index >= 0)
            snapshot.instruments[index].fieldMap = *keys;
    }
    apply(snapshot, QStringLiteral("Paste Field Map"));
}

void PFieldMatrixEditing::selectAll()
{
    // Clearing first also drops ids of rows that are gone, and leaves the selection empty when
    // there is no patch.
    selectedInstrumentIDs.clear();
    if (m_patch)
        for (const CsoundInstrumentMapping &mapping : m_patch->instruments())
            selectedInstrumentIDs.insert(mapping.id);
}

void PFieldMatrixEditing::chooseMatrixFile()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!m_patch || panels == nullptr)
        return;
    FilePanelService::OpenRequest request;
    request.nameFilters = CsoundPanelFilters::pfieldsOpen();
    const QStringList chosen = panels->chooseFilesToOpen(request);
    // The patch is tested again because it may have gone while the panel was open.
    if (chosen.isEmpty() || !m_patch)
        return;
    m_patch->chooseMatrixFile(chosen.first());
    selectedInstrumentIDs.clear();
    importExportSummary.reset();
}

void PFieldMatrixEditing::saveMatrixAs()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!m_patch || panels == nullptr)
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = QStringLiteral("p-fields.tesselpfields");
    request.nameFilters = CsoundPanelFilters::pfieldsSave();
    // The panel starts in the patch file's folder, else in the document's, else wherever it
    // chooses. documentURL is a callback that may be unset, so it is tested before the call.
    if (const std::optional<QString> patchFile = m_patch->patchFileURL())
        request.startFolder = QFileInfo(*patchFile).absolutePath();
    else if (const std::optional<QString> document = m_patch->documentURL ? m_patch->documentURL() : std::nullopt)
        request.startFolder = QFileInfo(*document).absolutePath();
    const std::optional<QString> chosen = panels->chooseSaveDestination(request);
    if (!chosen || !m_patch)
        return;
    TesselError error;
    // Success removes an older message, so a failure shown earlier doesn't linger in the status
    // line.
    if (m_patch->saveMatrix(*chosen, &error))
        importExportSummary.reset();
    else
        importExportSummary = QStringLiteral("Couldn't save the matrix: ") + error.message();
}

void PFieldMatrixEditing::exportFieldMap()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!m_patch || panels == nullptr || m_patch->instruments().isEmpty())
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = CsoundFieldMap::proposedFileName(m_patch->patch().name);
    request.nameFilters = {CsoundPanelFilters::json()};
    // The overload taking a path checks the patch and the instruments again, which covers both
    // direct calls and changes made while the panel was open.
    if (const std::optional<QString> chosen = panels->chooseSaveDestination(request))
        exportFieldMap(*chosen);
}

void PFieldMatrixEditing::exportFieldMap(const QString &path)
{
    if (!m_patch)
        return;
    // One copy of the list serves both the file and the count in the summary, so the two agree.
    const QList<CsoundInstrumentMapping> instruments = m_patch->instruments();
    if (instruments.isEmpty())
        return;
    // Atomically: a failed write leaves the file that was there as it was.
    TesselError error;
    if (TCWriteFileAtomically(path, CsoundFieldMap::fileBytes(instruments), &error))
        importExportSummary = CsoundFieldMap::exportSummary(instruments.size());
    else
        importExportSummary = QStringLiteral("Export failed: ") + error.message();
}

void PFieldMatrixEditing::importFieldMap()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!m_patch || panels == nullptr)
        return;
    FilePanelService::OpenRequest request;
    request.nameFilters = {CsoundPanelFilters::json()};
    const QStringList chosen = panels->chooseFilesToOpen(request);
    if (!chosen.isEmpty())
        importFieldMap(chosen.first());
}

void PFieldMatrixEditing::importFieldMap(const QString &path)
{
    if (!m_patch)
        return;
    // The patch as it was before the file is read: its instruments are the ones kept.
    CsoundPatch snapshot = m_patch->patch();
    QByteArray bytes;
    std::optional<QList<CsoundFieldMap::Entry>> entries;
    // A file that can't be read, or is over the size limit, and one that can't be parsed both
    // leave entries unset. They end in the same message with the patch unchanged.
    if (TCReadRegularFile(path, CsoundFieldMap::maximumFileBytes, &bytes))
        entries = CsoundFieldMap::entries(bytes);
    if (!entries) {
        importExportSummary = CsoundFieldMap::importFailure();
        return;
    }
    QSet<CsoundInstrumentID> existing;
    for (const CsoundInstrumentMapping &mapping : std::as_const(snapshot.instruments))
        existing.insert(mapping.instrument);
    qsizetype added = 0;
    qsizetype skipped = 0;
    for (const CsoundFieldMap::Entry &entry : std::as_const(*entries)) {
        // Rows already in the patch win over the file. With instruments 1 and 2 present and 2, 3
        // and 4 in the file, two are added, one is skipped, and row 2 keeps its field map.
        if (existing.contains(entry.instrument)) {
            ++skipped;
            continue;
        }
        snapshot.instruments.append(
            CsoundInstrumentMapping{CsoundInstrumentMapping::newID(), entry.instrument, entry.fieldMap});
        ++added;
    }
    // When all entries were skipped there is nothing to apply, but the summary below still reports
    // the count.
    if (added > 0)
        apply(snapshot, QStringLiteral("Import Field Map"));
    importExportSummary = CsoundFieldMap::importSummary(added, skipped);
}
