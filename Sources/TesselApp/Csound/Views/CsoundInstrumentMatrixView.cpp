/*
 * Shows the patch's numbered instruments as a read-only table and opens the two sheets for their
 * names and look. The hub follower calls refresh() after a patch change, and refresh() rebuilds
 * the whole model from the patch. The sheets are given the patch, not the table, so an edit comes
 * back through the patch's signals. Both sheets get the undo manager of m_undo, and both close
 * when the hub moves to another patch.
 */
#include "TesselApp/Csound/Views/CsoundInstrumentMatrixView.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundInstrumentComposition.h"
#include "TesselApp/Csound/CsoundInstrumentMatrixRows.h"
#include "TesselApp/Csound/Views/CsoundHubFollower.h"
#include "TesselApp/Csound/Views/CsoundInstrumentNamesEditor.h"
#include "TesselApp/Csound/Views/CsoundWindowParts.h"
#include "TesselApp/Csound/Views/CsoundWindowUndo.h"
#include "TesselApp/Csound/Views/KLVLookEditor.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselKitColours.h>

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

CsoundInstrumentMatrixView::CsoundInstrumentMatrixView(QWidget *parent)
    : QWidget(parent)
    , m_undo(new CsoundWindowUndo(this))
    , m_model(new QStandardItemModel(this))
{
    using namespace CsoundWindowParts;
    setObjectName(QStringLiteral("CsoundInstrumentMatrix"));
    setMinimumSize(600, 360);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the placeholder and page 1 the content. refresh() selects them by index, so the
    // order of the addWidget() calls matters; m_tablePages is built the same way.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);
    m_pages->addWidget(placeholder(QStringLiteral("square.grid.3x3.fill"), QStringLiteral("No Document Open"),
        QStringLiteral("Open or create a document first.")));

    auto *content = new QWidget;
    m_pages->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    m_namedNote = label(QString(), TesselFontRole::detail, true, content);
    m_namedNote->setObjectName(QStringLiteral("namedNote"));
    header->addWidget(m_namedNote);
    header->addStretch();
    header->addWidget(label(QStringLiteral("Number = Group \u00d7 100 + Category \u00d7 10 + Class"),
        TesselFontRole::detail, true, content));
    TesselButton *names = actionButton(QStringLiteral("Edit Names\u2026"), {}, content);
    TesselButton *look = actionButton(
        QStringLiteral("Edit Look\u2026"), QStringLiteral("How each Class and Category is drawn"), content);
    header->addWidget(names);
    header->addWidget(look);
    column->addLayout(header);
    column->addWidget(horizontalDivider(content));
    m_tablePages = new QStackedWidget(content);
    m_tablePages->addWidget(placeholder(QStringLiteral("square.grid.3x3.fill"), QStringLiteral("No Instruments Yet"),
        QStringLiteral("Add one in Players \u25b8 Csound Patch\u2026 \u25b8 P-Field Matrix\u2026.")));
    m_table = new QTableView(m_tablePages);
    m_table->setObjectName(QStringLiteral("instrumentTable"));
    m_table->setModel(m_model);
    // The cells are derived from the numbers and names at every refresh, so text typed into them
    // would be lost.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setMinimumSectionSize(110);
    m_table->setWordWrap(false);
    m_tablePages->addWidget(m_table);
    column->addWidget(m_tablePages, 1);

    connect(names, &QAbstractButton::clicked, this, &CsoundInstrumentMatrixView::editNames);
    connect(look, &QAbstractButton::clicked, this, &CsoundInstrumentMatrixView::editLook);
    // The follower is made after the widgets because its callbacks use them. It doesn't draw on
    // construction, hence the refresh() at the end.
    m_hub = new CsoundHubFollower(
        this,
        {&CsoundDocumentPatch::settingsChanged, &CsoundDocumentPatch::fileInstrumentsChanged,
            &CsoundDocumentPatch::fileNamesChanged},
        [this] { refresh(); },
        [this](CsoundDocumentPatch *) {
            // A sheet edits the patch it was opened on; another document's patch closes it.
            if (m_names)
                m_names->close();
            if (m_look)
                m_look->close();
        });
    refresh();
}

CsoundDocumentPatch *CsoundInstrumentMatrixView::patch() const
{
    // Null until the constructor has made the follower, and while the hub has no patch.
    return m_hub != nullptr ? m_hub->patch() : nullptr;
}

void CsoundInstrumentMatrixView::refresh()
{
    m_pages->setCurrentIndex(patch() ? 1 : 0);
    if (!patch())
        return;
    const QList<CsoundInstrumentMapping> &instruments = patch()->instruments();
    const QString note = CsoundInstrumentMatrixRows::namedNote(CsoundInstrumentMatrixRows::namedCount(instruments));
    m_namedNote->setText(note);
    m_namedNote->setVisible(!note.isEmpty());
    const QList<CsoundInstrumentMatrixRow> rows = CsoundInstrumentMatrixRows::rows(instruments);
    m_tablePages->setCurrentIndex(rows.isEmpty() ? 0 : 1);
    const CsoundInstrumentNames &names = patch()->instrumentNames();
    // clear() drops the header labels along with the rows, so the labels have to be set after it.
    m_model->clear();
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Instrument #"), QStringLiteral("Group"), QStringLiteral("Category"), QStringLiteral("Class")});
    const QColor secondary = TesselKitColours::secondary(palette());
    for (const CsoundInstrumentMatrixRow &row : rows) {
        // By the formula in the window's header, 342 splits into group 3, category 4 and class 2.
        // The group is shown as a number, the other two by name. value() gives an empty text for a
        // position beyond the list, so a short name list leaves the cell blank.
        const CsoundInstrumentComposition::Parts parts = CsoundInstrumentComposition::decompose(row.number);
        auto *number = new QStandardItem(QString::number(row.number));
        number->setForeground(secondary);
        // The id goes into the first column's item, so that a table row can be traced back to its
        // instrument.
        number->setData(row.id, Qt::UserRole);
        m_model->appendRow({number, new QStandardItem(QString::number(parts.group)),
            new QStandardItem(names.categories.value(CsoundInstrumentComposition::rawValue(parts.category))),
            new QStandardItem(names.classes.value(CsoundInstrumentComposition::rawValue(parts.shapeClass)))});
    }
    // The first three columns are fitted to their contents; the last one stretches over the
    // remaining width.
    for (int column = 0; column < 3; ++column)
        m_table->resizeColumnToContents(column);
}

CsoundInstrumentNamesEditor *CsoundInstrumentMatrixView::editNames()
{
    if (!patch())
        return nullptr;
    // While the sheet exists, the same one is opened again. WA_DeleteOnClose deletes it after
    // closing, which empties the QPointer, so a later call makes a new sheet for the patch current
    // by then.
    if (!m_names) {
        m_names = new CsoundInstrumentNamesEditor(*patch(), &m_undo->manager(), this);
        m_names->setAttribute(Qt::WA_DeleteOnClose);
        m_undo->takeKeysIn(m_names);
    }
    // open() returns at once instead of waiting for the sheet to close. The returned sheet deletes
    // itself later, so a caller that keeps the pointer needs a guard such as QPointer.
    m_names->open();
    return m_names;
}

KLVLookEditor *CsoundInstrumentMatrixView::editLook()
{
    if (!patch())
        return nullptr;
    // Same life cycle as in editNames(): the sheet is bound to the patch it was made for, which is
    // why a patch switch closes it.
    if (!m_look) {
        m_look = new KLVLookEditor(*patch(), &m_undo->manager(), this);
        m_look->setAttribute(Qt::WA_DeleteOnClose);
        m_undo->takeKeysIn(m_look);
    }
    m_look->open();
    return m_look;
}
