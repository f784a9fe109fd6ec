/*
 * Edits the class and category names of one patch and lets the user keep them in the document or
 * in a names file. A field's commit goes through commitName() to the patch; the patch's signals
 * then request refresh() a turn later, which fills the fields, the location row and the buttons
 * from the patch. The dialog holds no names beyond the fields' texts, so the patch stays the
 * source. Handlers test m_patch first and do nothing once it is null.
 */
#include "TesselApp/Csound/Views/CsoundInstrumentNamesEditor.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundPanelFilters.h"
#include "TesselApp/Csound/Views/CsoundCommitField.h"
#include "TesselApp/Csound/Views/CsoundWindowParts.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselTooltips.h>
#include <Text/ElidedLabel.h>
#include <Text/TesselFont.h>

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

CsoundInstrumentNamesEditor::CsoundInstrumentNamesEditor(
    CsoundDocumentPatch &patch, TCUndoManager *undo, QWidget *parent)
    : QDialog(parent)
    , m_patch(&patch)
    , m_undo(undo)
    , m_refresh(this, [this] { refresh(); })
{
    using namespace CsoundWindowParts;
    setObjectName(QStringLiteral("CsoundInstrumentNamesEditor"));
    setWindowTitle(QStringLiteral("Instrument Names"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    // Builds one column and appends its fields by position, so that field i edits entry i of its
    // name list; refresh() and commitName() both depend on this. The lambda captures locals by
    // reference, so it may run only inside the constructor.
    const auto column = [&](const QString &title, int count, bool classes, QList<CsoundCommitField *> &fields) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(4);
        auto *heading = new QLabel(title, this);
        heading->setFont(tesselFont(TesselFontRole::title));
        stack->addWidget(heading);
        for (int i = 0; i < count; ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            QLabel *number = label(QString::number(i), TesselFontRole::value, false, this);
            number->setFixedWidth(14);
            number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(number);
            // Empty names are not allowed here, so a cleared field returns to the shown name
            // instead of committing.
            auto *field = new CsoundCommitField(false, this);
            field->setObjectName(QStringLiteral("%1Name%2").arg(classes ? u"class" : u"category").arg(i));
            field->setFont(tesselFont(TesselFontRole::label, 0, QFont::Normal));
            field->setMinimumWidth(200);
            field->commit = [this, classes, i](const QString &name) { commitName(classes, i, name); };
            row->addWidget(field);
            stack->addLayout(row);
            fields.append(field);
        }
        stack->addStretch();
        columns->addLayout(stack);
    };
    // Class is the last decimal digit of an instrument number, so it needs the ten rows 0 to 9;
    // Category gets rows 0 to 4.
    column(QStringLiteral("Class"), 10, true, m_classFields);
    column(QStringLiteral("Category"), 5, false, m_categoryFields);
    columns->addStretch();
    layout->addLayout(columns);
    layout->addWidget(horizontalDivider(this));

    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    m_location = pathLabel(TesselFontRole::label, this);
    m_location->setObjectName(QStringLiteral("namesLocation"));
    // Ignoring the width hint keeps a long path from widening the dialog; the label takes the room
    // the buttons leave.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locationRow->addWidget(m_location, 1);
    m_saveAs = actionButton(QStringLiteral("Save Names As\u2026"), {}, this);
    m_choose = actionButton(QStringLiteral("Choose Names File\u2026"), {}, this);
    m_keep = actionButton(QStringLiteral("Keep in Document"),
        QStringLiteral("Copy the file's names into the document and stop using the file"), this);
    locationRow->addWidget(m_saveAs);
    locationRow->addWidget(m_choose);
    locationRow->addWidget(m_keep);
    auto *location = new QVBoxLayout;
    location->setSpacing(4);
    location->addLayout(locationRow);
    m_problem = warning(this);
    location->addWidget(m_problem);
    layout->addLayout(location);

    auto *buttons = new QHBoxLayout;
    m_builtIn = actionButton(QStringLiteral("Built-in Names"), {}, this);
    TesselButton *done = actionButton(QStringLiteral("Done"), {}, this);
    buttons->addWidget(m_builtIn);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);

    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_builtIn, &QAbstractButton::clicked, this, [this] {
        if (m_patch)
            m_patch->setInstrumentNames(CsoundInstrumentNames::defaults(), m_undo);
    });
    connect(m_choose, &QAbstractButton::clicked, this, [this] {
        FilePanelService *panels = FilePanelService::installed();
        if (!m_patch || panels == nullptr)
            return;
        FilePanelService::OpenRequest request;
        request.nameFilters = CsoundPanelFilters::namesOpen();
        const QStringList chosen = panels->chooseFilesToOpen(request);
        // An empty list means that nothing was chosen. The patch is tested again because it may
        // have gone while the panel was open.
        if (!chosen.isEmpty() && m_patch)
            m_patch->chooseNamesFile(chosen.first());
    });
    connect(m_saveAs, &QAbstractButton::clicked, this, [this] {
        FilePanelService *panels = FilePanelService::installed();
        if (!m_patch || panels == nullptr)
            return;
        FilePanelService::SaveRequest request;
        request.proposedName = QStringLiteral("names.tesselklvnames");
        request.nameFilters = CsoundPanelFilters::namesSave();
        // documentURL is a hook that may be unset, and it may also return no path; in both cases
        // the request keeps its default start folder. A document in /music makes the panel start
        // in /music.
        if (m_patch->documentURL)
            if (const std::optional<QString> document = m_patch->documentURL())
                request.startFolder = QFileInfo(*document).absolutePath();
        const std::optional<QString> chosen = panels->chooseSaveDestination(request);
        TesselError error;
        // A failed write changes nothing; the patch's problem line says why.
        if (chosen && m_patch && !m_patch->saveNames(*chosen, &error))
            CsoundWindowParts::setWarning(m_problem, QStringLiteral("Couldn't save the names: ") + error.message());
    });
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        if (m_patch)
            m_patch->keepNamesInDocument();
    });
    // The redraw is only requested here, so it runs after the patch has finished its change rather
    // than inside the signal.
    const auto changed = [this] { m_refresh.request(); };
    connect(&patch, &CsoundDocumentPatch::settingsChanged, this, changed);
    connect(&patch, &CsoundDocumentPatch::fileNamesChanged, this, changed);
    connect(&patch, &CsoundDocumentPatch::fileProblemChanged, this, changed);
    refresh();
}

// QLineEdit lets Return travel on to its parent after emitting returnPressed, so without the focus
// test one Return would both apply a name and close the dialog. Other keys, such as Escape, keep
// QDialog's handling.
void CsoundInstrumentNamesEditor::keyPressEvent(QKeyEvent *event)
{
    // "Done" is the default button; Return in a text field applies the field instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && qobject_cast<QLineEdit *>(focusWidget()) == nullptr) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CsoundInstrumentNamesEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Reading from disk before refresh() lets a names file that changed meanwhile show its new
    // names as the dialog appears.
    if (m_patch)
        m_patch->reloadFromDisk();
    refresh();
}

void CsoundInstrumentNamesEditor::refresh()
{
    if (!m_patch)
        return;
    const CsoundInstrumentNames &names = m_patch->instrumentNames();
    // setShownText() leaves the text of a focused field alone, so a redraw doesn't disturb typing.
    // value() yields an empty text where a list is shorter than its column of fields.
    for (qsizetype i = 0; i < m_classFields.size(); ++i)
        m_classFields[i]->setShownText(names.classes.value(i));
    for (qsizetype i = 0; i < m_categoryFields.size(); ++i)
        m_categoryFields[i]->setShownText(names.categories.value(i));
    const std::optional<QString> file = m_patch->namesFileURL();
    if (file)
        CsoundWindowParts::setPath(m_location, QStringLiteral("Names file: "), *file);
    else {
        m_location->setText(QStringLiteral("The names are kept in the document."));
        m_location->setToolTip(QString());
    }
    // Saving to a file is offered while the names are in the document, and keeping them in the
    // document while a file is used; the button for choosing a file stays visible in both cases.
    m_saveAs->setVisible(!file);
    m_keep->setVisible(file.has_value());
    CsoundWindowParts::setWarning(m_problem, m_patch->fileProblem().value_or(QString()));
    m_builtIn->setEnabled(!(names == CsoundInstrumentNames::defaults()));
}

void CsoundInstrumentNamesEditor::commitName(bool classes, int index, const QString &name)
{
    if (!m_patch)
        return;
    // Changes one entry in a copy and hands the whole set back in one call. With `classes` false,
    // index 2 and the name "Bell", only categories[2] differs.
    CsoundInstrumentNames names = m_patch->instrumentNames();
    QStringList &list = classes ? names.classes : names.categories;
    // The lists can be shorter than the columns of ten and five fields; a name for an entry that
    // doesn't exist is dropped.
    if (index < 0 || index >= list.size())
        return;
    list[index] = name;
    m_patch->setInstrumentNames(names, m_undo);
}
