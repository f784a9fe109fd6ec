/*
 * Builds a window-modal sheet that edits a document patch's look, one grid row per class or
 * category. The constructor makes each control through makeControl(), which also queues a closure
 * that reads the control's value back. User input goes to m_editing together with the undo
 * manager, so controls do not write to the patch themselves. The patch's change signals ask
 * m_refresh for a refresh, and refresh() runs the queued closures and updates names, file location
 * and buttons. The patch and the undo manager are held weakly, so handlers that use the patch
 * check it first.
 */
#include "TesselApp/Csound/Views/KLVLookEditor.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/CsoundPanelFilters.h"
#include "TesselApp/Csound/Views/CsoundCommitField.h"
#include "TesselApp/Csound/Views/CsoundWindowParts.h"
#include "TesselApp/Shell/ColorPanelBridge.h"
#include "TesselApp/Shell/FilePanelService.h"

#include <Controls/TesselButton.h>
#include <Controls/TesselTooltips.h>
#include <Text/ElidedLabel.h>
#include <Text/TesselFont.h>

#include <TesselCore/TCUndoManager.h>

#include <QtCore/QFileInfo>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

/// A colour swatch without opacity; a click opens the shared colour panel.
class ColourWell : public QAbstractButton
{
public:
    explicit ColourWell(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(44, 22);
    }
    void setColour(const QColor &colour)
    {
        // Only changes what is drawn; no signal is sent, so refresh() can call this without
        // causing a store.
        m_colour = colour;
        update();
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Button));
        // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps it sharp
        // under antialiasing.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setBrush(m_colour);
        painter.drawRect(QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5));
    }

private:
    QColor m_colour = Qt::white;
};

// Names a control by list, row and key: row 3 of the classes with key "x" becomes "class3.x", and
// the same row of the categories "category3.x". makeControl() sets the name and control() searches
// for it, so both must use this function.
QString controlName(KLVLook::List list, int index, const QString &key)
{
    return QStringLiteral("%1%2.%3").arg(list == KLVLook::List::classes ? u"class" : u"category").arg(index).arg(key);
}

} // namespace

KLVLookEditor::KLVLookEditor(CsoundDocumentPatch &patch, TCUndoManager *undo, QWidget *parent, KLVLookDefaults defaults)
    : QDialog(parent)
    , m_patch(&patch)
    , m_undo(undo)
    , m_editing(&patch, std::move(defaults))
    , m_refresh(this, [this] { refresh(); })
{
    using namespace CsoundWindowParts;
    setObjectName(QStringLiteral("KLVLookEditor"));
    setWindowTitle(QStringLiteral("KLV Look"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(980);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    // Adds one heading and its table to the sheet. Column 0 holds the row number, column 1 the
    // name, and setting c goes to column c + 2; row 0 is the header, so entry i sits in row i + 1.
    // The name labels are collected in `names` because their text is filled in by refresh().
    const auto grid = [&](KLVLook::List list, const QString &title, int rows, QList<QLabel *> &names) {
        auto *heading = new QLabel(title, this);
        heading->setFont(tesselFont(TesselFontRole::title));
        layout->addWidget(heading);
        auto *cells = new QGridLayout;
        cells->setHorizontalSpacing(10);
        cells->setVerticalSpacing(4);
        cells->setAlignment(Qt::AlignLeft);
        const QList<KLVLookEditing::Column> &columns = KLVLookEditing::columns(list);
        cells->addWidget(label(QStringLiteral("Name"), TesselFontRole::detail, false, this), 0, 1, Qt::AlignLeft);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            QLabel *header = label(columns[c].title, TesselFontRole::detail, false, this);
            if (!columns[c].help.isEmpty())
                tesselTooltip(header, columns[c].help);
            cells->addWidget(header, 0, int(c) + 2, Qt::AlignLeft);
        }
        for (int i = 0; i < rows; ++i) {
            cells->addWidget(label(QString::number(i), TesselFontRole::value, false, this), i + 1, 0, Qt::AlignLeft);
            auto *name = new QLabel(this);
            name->setFont(tesselFont(TesselFontRole::label));
            names.append(name);
            cells->addWidget(name, i + 1, 1, Qt::AlignLeft);
            for (qsizetype c = 0; c < columns.size(); ++c)
                cells->addWidget(makeControl(list, i, columns[c]), i + 1, int(c) + 2, Qt::AlignLeft);
        }
        layout->addLayout(cells);
    };
    grid(KLVLook::List::classes, QStringLiteral("Class"), 10, m_classNames);
    layout->addWidget(horizontalDivider(this));
    grid(KLVLook::List::categories, QStringLiteral("Category"), 5, m_categoryNames);
    layout->addWidget(horizontalDivider(this));

    auto *location = new QVBoxLayout;
    location->setSpacing(4);
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(8);
    m_location = pathLabel(TesselFontRole::label, this);
    m_location->setObjectName(QStringLiteral("lookLocation"));
    // The label's own width hint is ignored, so a long path is shortened to the space left over
    // instead of widening the sheet.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locationRow->addWidget(m_location, 1);
    m_saveAs = actionButton(QStringLiteral("Save Look As\u2026"), {}, this);
    TesselButton *choose = actionButton(QStringLiteral("Choose Look File\u2026"), {}, this);
    m_keep = actionButton(QStringLiteral("Keep in Document"),
        QStringLiteral("Copy the file's look into the document and stop using the file"), this);
    locationRow->addWidget(m_saveAs);
    locationRow->addWidget(choose);
    locationRow->addWidget(m_keep);
    location->addLayout(locationRow);
    m_problem = warning(this);
    location->addWidget(m_problem);
    layout->addLayout(location);

    auto *buttons = new QHBoxLayout;
    m_reset = actionButton(
        QStringLiteral("KLV Look"), QStringLiteral("Undo every change: draw as KLV does by itself"), this);
    TesselButton *done = actionButton(QStringLiteral("Done"), {}, this);
    buttons->addWidget(m_reset);
    buttons->addStretch();
    buttons->addWidget(done);
    layout->addLayout(buttons);

    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_editing.reset(m_undo); });
    connect(choose, &QAbstractButton::clicked, this, [this] {
        FilePanelService *panels = FilePanelService::installed();
        if (!m_patch || panels == nullptr)
            return;
        FilePanelService::OpenRequest request;
        request.nameFilters = CsoundPanelFilters::lookOpen();
        const QStringList chosen = panels->chooseFilesToOpen(request);
        // The patch is checked again because the document can close while the panel is up, which
        // clears the weak pointer.
        if (!chosen.isEmpty() && m_patch)
            m_patch->chooseLookFile(chosen.first());
    });
    connect(m_saveAs, &QAbstractButton::clicked, this, [this] {
        FilePanelService *panels = FilePanelService::installed();
        if (!m_patch || panels == nullptr)
            return;
        FilePanelService::SaveRequest request;
        request.proposedName = QStringLiteral("look.tesselklvlook");
        request.nameFilters = CsoundPanelFilters::lookSave();
        // The callable itself may be unset, and a document without a path returns none; in both
        // cases the request keeps its default start folder.
        if (m_patch->documentURL)
            if (const std::optional<QString> document = m_patch->documentURL())
                request.startFolder = QFileInfo(*document).absolutePath();
        const std::optional<QString> chosen = panels->chooseSaveDestination(request);
        TesselError error;
        // A cancelled panel gives no destination, so it neither saves nor warns.
        if (chosen && m_patch && !m_patch->saveLook(*chosen, &error))
            CsoundWindowParts::setWarning(m_problem, QStringLiteral("Couldn't save the look: ") + error.message());
    });
    connect(m_keep, &QAbstractButton::clicked, this, [this] {
        if (m_patch)
            m_patch->keepLookInDocument();
    });
    const auto changed = [this] { m_refresh.request(); };
    // The four signals must have the same signature, since the list gives them one common pointer
    // type.
    for (auto signal : {&CsoundDocumentPatch::settingsChanged, &CsoundDocumentPatch::fileLookChanged,
             &CsoundDocumentPatch::fileNamesChanged, &CsoundDocumentPatch::fileProblemChanged})
        connect(&patch, signal, this, changed);
    // Fills the controls once now; until this call they show their widgets' defaults, not the
    // look.
    refresh();
}

// Creates the control for one setting and wires it both ways: a handler that stores what the user
// enters, and a closure in m_updates that shows the stored value. The handlers use signals sent
// for user actions, so a refresh does not store values again. A new control kind needs both
// halves, and must set `control`, which is used after the switch.
QWidget *KLVLookEditor::makeControl(KLVLook::List list, int index, const KLVLookEditing::Column &column)
{
    const QString key = column.key;
    QWidget *control = nullptr;
    switch (column.control) {
    case KLVLookEditing::Control::colour: {
        auto *well = new ColourWell(this);
        connect(well, &QAbstractButton::clicked, this, [this, well, index] {
            ColorPanelBridge *panel = ColorPanelBridge::shared();
            if (panel == nullptr)
                return;
            // The panel is shared and can outlive this sheet, so its callback holds a weak pointer
            // and ignores colours that arrive after the sheet is gone.
            const QPointer<KLVLookEditor> self(this);
            panel->open(
                well->colour(),
                [self, index](const QColor &colour) {
                    if (self)
                        self->colourPicked(index, colour);
                },
                [] {});
        });
        // Reads the colour as three components from 0 to 1; 1, 0.5 and 0 give an orange well.
        m_updates.append([this, well, list, index] {
            const std::array<double, 3> rgb = m_editing.colourValue(list, index);
            well->setColour(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2])));
        });
        control = well;
        break;
    }
    case KLVLookEditing::Control::popUp: {
        auto *menu = new QComboBox(this);
        menu->setFixedWidth(120);
        // The option's first part is the stored value and its second the visible title; the lookup
        // in the update closure relies on the value being the item's data.
        for (const KLVLookEditing::Option &option : column.options)
            menu->addItem(option.second, option.first);
        // activated is sent when the user picks an entry, not when setCurrentIndex() runs during a
        // refresh.
        connect(menu, &QComboBox::activated, this, [this, menu, list, index, key](int chosen) {
            m_editing.store(list, index, key, KLVLookValue::text(menu->itemData(chosen).toString()), m_undo);
        });
        m_updates.append([this, menu, list, index, key] {
            const int found = menu->findData(m_editing.popUpValue(list, index, key));
            // A value that matches no entry gives -1, which becomes 0, so the menu shows its first
            // entry instead of a blank. The stored value is not changed by this.
            menu->setCurrentIndex(std::max(found, 0));
        });
        control = menu;
        break;
    }
    case KLVLookEditing::Control::checkbox: {
        auto *box = new QCheckBox(this);
        // clicked, unlike toggled, is not sent by setChecked(), which the update closure calls.
        connect(box, &QAbstractButton::clicked, this, [this, list, index, key](bool checked) {
            m_editing.store(list, index, key, KLVLookValue::flag(checked), m_undo);
        });
        m_updates.append([this, box, list, index, key] { box->setChecked(m_editing.checkboxValue(list, index, key)); });
        control = box;
        break;
    }
    case KLVLookEditing::Control::text: {
        // The column decides whether an empty text may be entered in this field.
        auto *field = new CsoundCommitField(column.allowsEmpty, this);
        field->setFixedWidth(110);
        field->setFont(tesselFont(TesselFontRole::label, 0, QFont::Normal));
        field->commit = [this, list, index, key](const QString &text) {
            m_editing.store(list, index, key, KLVLookValue::text(text), m_undo);
        };
        m_updates.append(
            [this, field, list, index, key] { field->setShownText(m_editing.textValue(list, index, key)); });
        control = field;
        break;
    }
    }
    control->setObjectName(controlName(list, index, key));
    return control;
}

// Returns null when no control has that list, row and key.
QWidget *KLVLookEditor::control(KLVLook::List list, int index, const QString &key) const
{
    return findChild<QWidget *>(controlName(list, index, key));
}

void KLVLookEditor::colourPicked(int index, const QColor &colour)
{
    // A colour may arrive in another model such as HSV; converting first means the components
    // stored below are red, green and blue. An invalid colour stays invalid and is dropped.
    const QColor rgb = colour.toRgb();
    if (!rgb.isValid())
        return;
    m_editing.storeColour(index, rgb.redF(), rgb.greenF(), rgb.blueF(), m_undo);
}

// Closes the sheet on Return or Enter unless one of its text fields has the focus. Other keys go
// to QDialog, which keeps Escape closing the sheet as rejected.
void KLVLookEditor::keyPressEvent(QKeyEvent *event)
{
    // "Done" is the default button; Return in a text field applies the field instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && qobject_cast<QLineEdit *>(focusWidget()) == nullptr) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Reads the patch's files again before filling the controls, so a look file edited while the sheet
// was closed is shown as it is now. The refresh is direct because it must happen even when the
// reload changes nothing and sends no signal.
void KLVLookEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_patch)
        m_patch->reloadFromDisk();
    refresh();
}

// Brings the whole sheet in line with the patch and can be called at any time; once the patch is
// gone it leaves the last state on screen.
void KLVLookEditor::refresh()
{
    if (!m_patch)
        return;
    // One closure per control, in the order the controls were made; each reads through m_editing.
    for (const std::function<void()> &update : std::as_const(m_updates))
        update();
    const CsoundInstrumentNames &names = m_patch->instrumentNames();
    // value() gives an empty string past the end of the list: with three class names, rows 3 to 9
    // stay blank.
    for (qsizetype i = 0; i < m_classNames.size(); ++i)
        m_classNames[i]->setText(names.classes.value(i));
    for (qsizetype i = 0; i < m_categoryNames.size(); ++i)
        m_categoryNames[i]->setText(names.categories.value(i));
    const std::optional<QString> file = m_patch->lookFileURL();
    if (file)
        CsoundWindowParts::setPath(m_location, QStringLiteral("Look file: "), *file);
    else {
        m_location->setText(QStringLiteral("The look is kept in the document."));
        m_location->setToolTip(QString());
    }
    // The two buttons exclude each other: a look kept in the document can be saved to a file, and
    // a look from a file can be taken into the document.
    m_saveAs->setVisible(!file);
    m_keep->setVisible(file.has_value());
    // No problem becomes an empty text, which hides the warning line.
    CsoundWindowParts::setWarning(m_problem, m_patch->fileProblem().value_or(QString()));
    // The button is enabled only while there is something to reset.
    m_reset->setEnabled(m_editing.canReset());
}
