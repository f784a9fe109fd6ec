#pragma once

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <utility>

class TCUndoManager;

/// The p-field matrix window's state and every edit it makes, without widgets: the selection (row
/// ids), the copied-from instrument, the add field's text and the report line, and the operations
/// on the patch's instrument list. Each edit writes the patch back once and is one undo step on the
/// key window, so that Undo there never takes back an earlier edit instead. Main thread.
class PFieldMatrixEditing
{
public:
    explicit PFieldMatrixEditing(CsoundDocumentPatch *patch = nullptr);

    CsoundDocumentPatch *patch() const { return m_patch.data(); }
    /// Follows another patch; the view state stays.
    void setPatch(CsoundDocumentPatch *patch) { m_patch = patch; }

    QSet<QString> selectedInstrumentIDs;
    std::optional<CsoundInstrumentID> copiedFromNumber;
    QString newInstrumentNumberText;
    std::optional<QString> importExportSummary;

    /// The undo manager of the window that edits, which takes every step whichever window is key;
    /// none: the key window's.
    TCUndoManager *undoManager = nullptr;
    /// The clipboard, filled by the window layer; empty hooks copy nothing and paste nothing.
    std::function<void(const QStringList &keys)> writeClipboard;
    std::function<std::optional<QStringList>()> readClipboard;

    /// The p-field columns: the longest key list.
    static qsizetype columnCount(const QList<CsoundInstrumentMapping> &instruments);
    /// "p4", "p5", … for column `index`.
    static QString columnTitle(qsizetype index) { return QStringLiteral("p") + QString::number(index + 4); }
    /// The status line's texts, in order: the count, then the selection, copy and report pieces that apply.
    QStringList statusPieces() const;
    static QString deleteActionName(qsizetype removed);
    /// "Edit p4", "Edit p5", … for the key at `index`.
    static QString fieldActionName(qsizetype index) { return QStringLiteral("Edit ") + columnTitle(index); }
    /// The instrument the add field's text stands for, or none when it adds nothing.
    std::optional<CsoundInstrumentID> instrumentToAdd() const;

    /// From `newInstrumentNumberText`; true when an instrument was added.
    bool addInstrument();
    void moveInstrument(const QString &id, qsizetype offset);
    /// The keystrokes typed into one cell are one step: each write after the first joins it until
    /// `endFieldTyping()` or another edit.
    void setField(const QString &id, qsizetype index, const QString &key);
    /// The cell's editor closed, or the window undid or redid: the next keystroke starts a step.
    void endFieldTyping() { m_typingField.reset(); }
    void appendField(const QString &id);
    void removeLastField(const QString &id);
    void deleteSelected();
    void copySelected();
    void pasteToSelected();
    void selectAll();
    void clearSelection() { selectedInstrumentIDs.clear(); }

    // Through the file panels.
    void chooseMatrixFile();
    void saveMatrixAs();
    void exportFieldMap();
    void importFieldMap();
    /// The export and import once the file is known.
    void exportFieldMap(const QString &path);
    void importFieldMap(const QString &path);

    /// The targets of a row edit: the whole selection when the row is in a selection of several,
    /// else the row alone.
    QStringList targetIDs(const QString &id) const;

private:
    /// Applies `change` to the first instrument of each target id and writes back once.
    void updateInstruments(const QString &id, const QString &actionName,
        const std::function<void(CsoundInstrumentMapping &)> &change);
    /// Writes `snapshot` back as the step `actionName`, or, for another keystroke of the cell being
    /// typed into, as part of its step.
    void apply(const CsoundPatch &snapshot, const QString &actionName, bool joinsTyping = false);

    QPointer<CsoundDocumentPatch> m_patch;
    /// The row and key position whose keystrokes make the step now on top.
    std::optional<std::pair<QString, qsizetype>> m_typingField;
};
