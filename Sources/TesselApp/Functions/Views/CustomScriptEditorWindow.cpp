/*
 * Lists a library's custom scripts beside a form that edits the selected one. m_selectedID says
 * which script is open, and selectedScript fetches its record afresh for each edit. Edits run
 * through rename, setSource or setDrafts into write, which saves at once, so there is no separate
 * save step. The library's entriesChanged signal rebuilds the list and refreshes the name and
 * preview. The parameter rows follow another path: they are built from m_drafts, and only when the
 * selection changes or a row is added, removed or given another kind.
 */
#include "TesselApp/Functions/Views/CustomScriptEditorWindow.h"

#include "TesselApp/Shell/CodeEditorPresenter.h"
#include "TesselApp/Shell/FilePanelService.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Shell/Views/ApplicationHooks.h"

#include <Controls/EditorHelpRow.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>

#include <QtCore/QUuid>

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace {

// Keeps the script's id on its list item, since the display text carries only the name and the
// parameter count.
constexpr int idRole = Qt::UserRole + 1;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Scales the point size, so a 10 pt font gives an 8.5 pt caption. The delegate takes this font for
// both measuring and painting, which keeps the second line's height the same in both.
QFont captionFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

/// A script's row: its name, and under it the parameter count in the caption style. The row's text
/// keeps both lines, for assistive tools.
class ScriptRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two passes: the style paints the item's background and selection, then the two
    // lines are drawn over it by hand.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With its text left in, the style would paint both lines as well, underneath the ones
        // drawn below.
        background.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        const QString text = index.data().toString();
        // The margin of 6 leaves 6 pixels at each side but 3 above and 3 below, which is the one
        // margin that sizeHint adds to the height.
        const QRect area = option.rect.adjusted(margin, margin / 2, -margin, -margin / 2);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorGroup group
            = option.state.testFlag(QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        const QFontMetrics nameMetrics(option.font);
        // The view uses the same painter for its other rows, so the font and pen set here have to
        // be restored at the end.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // The name is everything before the first line break; one too long for the row ends in an
        // ellipsis.
        painter->drawText(QRect(area.left(), area.top(), area.width(), nameMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(text.section(u'\n', 0, 0), Qt::ElideRight, area.width()));
        const QFont small = captionFont(option.font);
        painter->setFont(small);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        painter->drawText(
            QRect(area.left(), area.top() + nameMetrics.height(), area.width(), QFontMetrics(small).height()),
            Qt::AlignLeft | Qt::AlignVCenter, text.section(u'\n', 1));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics name(option.font);
        const QFontMetrics small(captionFont(option.font));
        const QString text = index.data().toString();
        // Each line is measured in the font it is painted with, and the wider one sets the width.
        const int width = std::max(
            name.horizontalAdvance(text.section(u'\n', 0, 0)), small.horizontalAdvance(text.section(u'\n', 1)));
        return {width + 2 * margin, name.height() + small.height() + margin};
    }

private:
    static constexpr int margin = 6;
};

QString parameterCount(const CustomScript &script)
{
    // Gives "no parameters", "1 parameter" or, for three, "3 parameters".
    const qsizetype count = script.parameters.size();
    if (count == 0)
        return QStringLiteral("no parameters");
    return QString::number(count) + QStringLiteral(" parameter") + (count == 1 ? QString() : QStringLiteral("s"));
}

/// A caption above a text field of the given width.
QWidget *captionedField(const QString &title, QLineEdit *field, bool monospaced, int width)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption(title));
    if (monospaced)
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field->setFixedWidth(width);
    // The layout makes the column the field's parent, so callers can hand over a field that has
    // none yet.
    layout->addWidget(field);
    return column;
}

} // namespace

void CustomScriptEditorWindow::installWindowContents()
{
    auto &contents = ApplicationHooks::shared().windowContents;
    // The hook installed before is copied into the new one and asked about identifiers other than
    // "customScriptEditor". The capture is made before the assignment, so earlier is the former
    // hook and not this one; with no former hook the answer is null.
    contents = [earlier = contents](const QString &identifier) -> QWidget * {
        if (identifier == u"customScriptEditor")
            return new CustomScriptEditorWindow;
        return earlier ? earlier(identifier) : nullptr;
    };
}

QString CustomScriptEditorWindow::templateSource()
{
    // Starts a new script with the run function that the form's help text demands. At three lines
    // it fits whole in the six-line preview.
    return QStringLiteral("function run(input, params) {\n"
                          "    // input.children, input.get(\"volume\")/input.set(\"volume\", ...), etc.\n"
                          "}");
}

// Builds the sidebar, the detail column and the bottom bar, then connects them. The call to
// entriesChanged has to come last: it fills the list and, through showSelection, touches the
// buttons, the page stack and the form fields, which must all exist by then.
CustomScriptEditorWindow::CustomScriptEditorWindow(std::shared_ptr<CustomScriptLibrary> library, QWidget *parent)
    : QSplitter(parent)
    , m_library(std::move(library))
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("CustomScriptEditor"));
    setMinimumSize(720, 460);
    setChildrenCollapsible(false);
    // Import and export report their failures through this function; the box blocks until it is
    // dismissed. Failed saves go to the status line instead, so typing is not interrupted.
    alert = [this](const QString &message, const QString &informative) {
        QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::Ok, this);
        box.setInformativeText(informative);
        box.exec();
    };

    // Sidebar.
    auto *sidebar = new QWidget;
    sidebar->setMinimumWidth(180);
    auto *sideLayout = new QVBoxLayout(sidebar);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    auto *tools = new QWidget;
    auto *toolLayout = new QHBoxLayout(tools);
    toolLayout->setContentsMargins(12, 8, 12, 8);
    toolLayout->setSpacing(10);
    auto *add = new TesselSymbolButton(QStringLiteral("plus"));
    add->setAccessibleName(QStringLiteral("New"));
    tesselTooltip(add, QStringLiteral("New Custom Function"));
    m_delete = new TesselSymbolButton(QStringLiteral("trash"));
    m_delete->setAccessibleName(QStringLiteral("Delete"));
    tesselTooltip(m_delete, QStringLiteral("Delete Custom Function"));
    toolLayout->addWidget(add);
    toolLayout->addWidget(m_delete);
    toolLayout->addStretch(1);
    sideLayout->addWidget(tools);
    sideLayout->addWidget(divider());
    m_list = new QListView;
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of its delegate, so the list is made its parent.
    m_list->setItemDelegate(new ScriptRowDelegate(m_list));
    sideLayout->addWidget(m_list, 1);
    addWidget(sidebar);

    // Detail.
    auto *detailColumn = new QWidget;
    auto *detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_help = new EditorHelpRow(
        QStringLiteral("Custom Function Editor"), QStringLiteral("Custom Function Editor reference"));
    m_help->onHelp = [](const QString &topic) { HelpTopicPresenter::showTopic(topic); };
    detailLayout->addWidget(m_help);
    detailLayout->addWidget(divider());
    m_detail = new QStackedWidget;

    auto *placeholder = new QWidget;
    auto *placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->addStretch(1);
    auto *braces = new TesselSymbolButton(QStringLiteral("curlybraces"));
    braces->setEnabled(false);
    placeholderLayout->addWidget(braces, 0, Qt::AlignHCenter);
    m_placeholderTitle = new QLabel(QStringLiteral("No Custom Function Selected"));
    QFont titleFont = m_placeholderTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_placeholderTitle->setFont(titleFont);
    placeholderLayout->addWidget(m_placeholderTitle, 0, Qt::AlignHCenter);
    // The full width, centred inside: a wrapping label placed by alignment gets one line's height.
    QLabel *pick = caption(QStringLiteral("Pick a script on the left, or create a new one."));
    pick->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeholderLayout->addWidget(pick);
    placeholderLayout->addStretch(1);
    // This is page 0 and the form's scroll area becomes page 1; showSelection switches by these
    // numbers, so the order of the two calls matters.
    m_detail->addWidget(placeholder);

    auto *scroll = new QScrollArea;
    // The form follows the width of the visible area, which is what lets the wrapping labels
    // inside it wrap.
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *formLayout = new QVBoxLayout(form);
    auto *identity = new QGroupBox(QStringLiteral("Custom Function"));
    auto *identityLayout = new QFormLayout(identity);
    m_name = new QLineEdit;
    identityLayout->addRow(QStringLiteral("Name"), m_name);
    formLayout->addWidget(identity);
    auto *sourceBox = new QGroupBox(QStringLiteral("Source (JavaScript)"));
    auto *sourceLayout = new QVBoxLayout(sourceBox);
    m_preview = new QLabel;
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    m_preview->setFont(mono);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long source line wraps in the column instead of widening the form past it.
    m_preview->setWordWrap(true);
    sourceLayout->addWidget(m_preview);
    auto *editSource = new QPushButton(QStringLiteral("Edit Source Code\u2026"));
    sourceLayout->addWidget(editSource, 0, Qt::AlignLeft);
    sourceLayout->addWidget(caption(QStringLiteral(
        "A script must define a top-level function run(input, params) { \u2026 }. input is the selected sequence "
        "(get/set any parameter, plus .children/.addChild()/.removeChild(child)/.fold(children)/.unfold(group)/"
        ".isFolded); params holds this function's own declared parameters below. "
        "Tessel.fToM/.fToMD/.fToC/.mToF/.centDifference/.referenceFrequency are always available too. "
        "console.log/warn/error write to the Log window's \"Script Console\" tab.")));
    formLayout->addWidget(sourceBox);
    auto *parametersBox = new QGroupBox(QStringLiteral("Parameters"));
    auto *parametersLayout = new QVBoxLayout(parametersBox);
    m_noParameters = caption(QStringLiteral("None \u2014 this function just runs, with no parameter sheet."));
    parametersLayout->addWidget(m_noParameters);
    m_rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    parametersLayout->addWidget(m_rows);
    auto *addParameter = new QPushButton(QStringLiteral("Add Parameter"));
    parametersLayout->addWidget(addParameter, 0, Qt::AlignLeft);
    formLayout->addWidget(parametersBox);
    formLayout->addStretch(1);
    scroll->setWidget(form);
    m_detail->addWidget(scroll);
    detailLayout->addWidget(m_detail, 1);
    detailLayout->addWidget(divider());

    auto *bottom = new QWidget;
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 12, 12, 12);
    m_status = caption(savedStatus());
    bottomLayout->addWidget(m_status, 1);
    auto *import = new QPushButton(QStringLiteral("Import\u2026"));
    tesselTooltip(import, QStringLiteral("Add .tesselscript files from anywhere on disk to your Custom Functions"));
    m_export = new QPushButton(QStringLiteral("Export\u2026"));
    tesselTooltip(m_export, QStringLiteral("Save the selected Custom Function as a .tesselscript file"));
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    bottomLayout->addWidget(import);
    bottomLayout->addWidget(m_export);
    bottomLayout->addWidget(done);
    detailLayout->addWidget(bottom);
    addWidget(detailColumn);
    setStretchFactor(1, 1);
    // The starting widths add up to the minimum width of 720. The stretch factor above sends extra
    // width to the detail column.
    setSizes({200, 520});

    connect(add, &QAbstractButton::clicked, this, &CustomScriptEditorWindow::newScript);
    connect(m_delete, &QAbstractButton::clicked, this, &CustomScriptEditorWindow::deleteSelected);
    connect(import, &QPushButton::clicked, this, &CustomScriptEditorWindow::importScripts);
    connect(m_export, &QPushButton::clicked, this, &CustomScriptEditorWindow::exportSelected);
    // This widget is a splitter that may sit inside a window, so the top-level window is closed
    // rather than the splitter itself.
    connect(done, &QPushButton::clicked, this, [this] { window()->close(); });
    // textEdited is sent for typing only, so the setText in showSelection does not come back as a
    // rename.
    connect(m_name, &QLineEdit::textEdited, this, &CustomScriptEditorWindow::rename);
    connect(editSource, &QPushButton::clicked, this, [this] {
        const std::optional<CustomScript> script = selectedScript();
        CodeEditorPresenter *presenter = CodeEditorPresenter::installed();
        if (!script || !presenter)
            return;
        // The callback can be called after this window is gone, so it holds a guarded pointer and
        // the id by value.
        const QPointer<CustomScriptEditorWindow> self(this);
        const QString id = script->id;
        presenter->show(QStringLiteral("customScriptSource"), script->source, false, std::nullopt, std::nullopt,
            [self, id](const QString &text) {
                // Text for a script that is no longer the selected one is dropped; setSource
                // writes to the current selection and would put it into the wrong script.
                if (self && self->m_selectedID == id)
                    self->setSource(text);
            });
    });
    connect(addParameter, &QPushButton::clicked, this, [this] {
        QList<ParameterDraft> drafts = m_drafts;
        // The longer list counts as a new shape in setDrafts, which therefore builds a row for the
        // added draft.
        drafts.append(ParameterDraft::added());
        setDrafts(drafts);
    });
    // The selection, not the current row: the list's first focus makes a row current without
    // choosing it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // entriesChanged moves the selection itself to match m_selectedID; those changes are not
        // choices by the user.
        if (m_updatingList)
            return;
        const QModelIndexList chosen = m_list->selectionModel()->selectedIndexes();
        select(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.first().data(idRole).toString()));
    });
    connect(m_library.get(), &CustomScriptLibrary::entriesChanged, this, &CustomScriptEditorWindow::entriesChanged);
    entriesChanged();
}

// Returns the record that edits start from. One whose last save failed comes before the library's
// copy, so the next keystroke builds on what was typed and not on the older saved state.
std::optional<CustomScript> CustomScriptEditorWindow::selectedScript() const
{
    if (!m_selectedID)
        return std::nullopt;
    if (m_unsaved && m_unsaved->id == *m_selectedID)
        return m_unsaved;
    return m_library->load(*m_selectedID);
}

void CustomScriptEditorWindow::select(const std::optional<QString> &id)
{
    // Choosing the open script again must not reload it: the drafts would be replaced by the saved
    // parameters and the rows rebuilt under the cursor.
    if (id == m_selectedID)
        return;
    // The order matters from here: selectedScript reads m_selectedID, rebuildRows reads m_drafts,
    // and entriesChanged then marks the list row and fills the form.
    m_selectedID = id;
    m_unsaved.reset();
    const std::optional<CustomScript> script = selectedScript();
    m_drafts = script ? ParameterDraft::drafts(script->parameters) : QList<ParameterDraft>();
    rebuildRows();
    entriesChanged();
}

// Saves a whole record under the selected id, whatever id it came with. Each edit ends here, so a
// name typed with five keystrokes is saved five times.
void CustomScriptEditorWindow::write(CustomScript script)
{
    if (!m_selectedID)
        return;
    script.id = *m_selectedID;
    QString message;
    // Cleared before the save, so that a list rebuild set off while saving reads the library's
    // record and not an outdated unsaved one.
    m_unsaved.reset();
    if (m_library->save(script, *m_selectedID, &message)) {
        m_status->setText(savedStatus());
    } else {
        // Nothing typed is lost: the record stays on screen until a write succeeds.
        m_unsaved = script;
        m_status->setText(QStringLiteral("Couldn't save the script: ") + message);
        // Refreshes the list and form from the record just kept, since the library holds no change
        // to announce.
        entriesChanged();
    }
}

void CustomScriptEditorWindow::rename(const QString &name)
{
    // Loads the full record, replaces one member and writes all of it back, so source and
    // parameters keep their values. Without a readable script nothing is written.
    if (std::optional<CustomScript> script = selectedScript()) {
        script->name = name;
        write(*script);
    }
}

void CustomScriptEditorWindow::setSource(const QString &source)
{
    if (std::optional<CustomScript> script = selectedScript()) {
        script->source = source;
        write(*script);
    }
}

// Takes the complete new list, keeps it as the drafts and saves the parameters made from it.
// Typing in a key, label, default or choices field leaves ids and kinds as they were, so the rows
// stay and the field keeps its focus and cursor.
void CustomScriptEditorWindow::setDrafts(const QList<ParameterDraft> &drafts)
{
    // The sizes are compared first because this form of std::equal reads as many elements from
    // m_drafts as drafts has.
    const bool shapeChanged = drafts.size() != m_drafts.size()
        || !std::equal(drafts.begin(), drafts.end(), m_drafts.begin(),
            [](const ParameterDraft &a, const ParameterDraft &b) { return a.id == b.id && a.kind == b.kind; });
    // Must come before rebuildRows, which builds from m_drafts.
    m_drafts = drafts;
    if (shapeChanged)
        rebuildRows();
    if (std::optional<CustomScript> script = selectedScript()) {
        script->parameters = ParameterDraft::parameters(m_drafts);
        write(*script);
    }
}

// Saves the template under a fresh id first and selects it only once it is stored, so a failed
// save leaves no half-made script open.
void CustomScriptEditorWindow::newScript()
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    CustomScript script;
    script.id = id;
    script.name = newScriptName();
    script.source = templateSource();
    script.modifiedAt = QDateTime::currentDateTime();
    QString message;
    const std::optional<QString> saved = m_library->save(script, id, &message);
    if (!saved) {
        // select comes before the message, and the placeholder page then shows beside the reason
        // in the status line.
        select(std::nullopt);
        m_status->setText(QStringLiteral("Couldn't save the script: ") + message);
        return;
    }
    m_status->setText(savedStatus());
    // Uses the id that save returned, not the one proposed to it.
    select(*saved);
}

void CustomScriptEditorWindow::deleteSelected()
{
    if (!m_selectedID)
        return;
    m_library->remove(*m_selectedID);
    // With no selection the placeholder page returns and the parameter rows are cleared.
    select(std::nullopt);
}

// Imports each chosen file on its own, so one failure does not stop the rest. The messages are
// gathered and shown in a single alert after the loop; with no file chosen, nothing happens.
void CustomScriptEditorWindow::importScripts()
{
    FilePanelService *panels = FilePanelService::installed();
    if (!panels)
        return;
    FilePanelService::OpenRequest request;
    request.allowsMultipleFiles = true;
    request.nameFilters = {QStringLiteral("Custom functions (*.tesselscript *.js)")};
    const QStringList chosen = panels->chooseFilesToOpen(request);
    QStringList failures;
    for (const QString &path : chosen) {
        QString message;
        // Each imported script is selected in turn, so after three successful files the third one
        // is open.
        if (const std::optional<QString> id = m_library->importScript(path, &message))
            select(*id);
        else
            failures.append(message);
    }
    if (failures.isEmpty())
        return;
    alert(failures.size() == 1 ? QStringLiteral("A file could not be imported.")
                               : QStringLiteral("Some files could not be imported."),
        failures.join(u'\n'));
}

// Needs a readable selected script and an installed panel service, and ends quietly without them
// or when no destination comes back. Only a failed export raises an alert.
void CustomScriptEditorWindow::exportSelected()
{
    const std::optional<CustomScript> script = selectedScript();
    FilePanelService *panels = FilePanelService::installed();
    if (!script || !panels)
        return;
    FilePanelService::SaveRequest request;
    request.proposedName = script->name + QStringLiteral(".tesselscript");
    request.nameFilters = {QStringLiteral("Custom functions (*.tesselscript)")};
    request.defaultSuffix = QStringLiteral("tesselscript");
    const std::optional<QString> destination = panels->chooseSaveDestination(request);
    if (!destination)
        return;
    QString message;
    if (!m_library->exportScript(script->id, *destination, &message))
        alert(message, QString());
}

// Rebuilds the whole list from the library and puts the selection back by id, since clearing the
// model loses it. Runs on the library's signal, after a change of selection and after a failed
// save.
void CustomScriptEditorWindow::entriesChanged()
{
    // Stays set until the selection is restored, so that the list's selection handler ignores what
    // happens in between.
    m_updatingList = true;
    m_model->clear();
    QModelIndex selected;
    for (const CustomScript &entry : m_library->entries()) {
        // A record whose save failed stands in for the library's entry, so the row shows the name
        // and parameter count as typed.
        const CustomScript shown = m_unsaved && m_unsaved->id == entry.id ? *m_unsaved : entry;
        auto *item = new QStandardItem(shown.name + u'\n' + parameterCount(shown));
        item->setData(shown.id, idRole);
        m_model->appendRow(item);
        if (m_selectedID && shown.id == *m_selectedID)
            selected = item->index();
    }
    if (selected.isValid())
        m_list->setCurrentIndex(selected);
    else
        m_list->clearSelection();
    m_updatingList = false;
    showSelection();
}

void CustomScriptEditorWindow::showSelection()
{
    // Brings the buttons, the page and the form in line with the selected script. The parameter
    // rows are left out on purpose of this refresh, because it also runs while one of their fields
    // is being typed in.
    const std::optional<CustomScript> script = selectedScript();
    // Deleting needs only an id, while exporting needs a record that could be loaded.
    m_delete->setEnabled(m_selectedID.has_value());
    m_export->setEnabled(script.has_value());
    m_detail->setCurrentIndex(script ? 1 : 0);
    if (!script)
        return;
    // The focused field is the one being typed in: it is left alone.
    if (!m_name->hasFocus() && m_name->text() != script->name)
        m_name->setText(script->name);
    // Shows the first six lines at most: a source of ten lines shows lines one to six, and a
    // shorter one shows whole.
    const QStringList lines = script->source.split(u'\n');
    m_preview->setText(script->source.isEmpty() ? QStringLiteral("(empty)") : lines.mid(0, 6).join(u'\n'));
    m_preview->setForegroundRole(script->source.isEmpty() ? QPalette::PlaceholderText : QPalette::WindowText);
}

void CustomScriptEditorWindow::rebuildRows()
{
    // takeAt hands over the layout item but not the widget it holds, so the two are disposed of
    // separately. The widget goes later because the rebuild can start from a signal of a button or
    // menu in that very row.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        m_rowsLayout->addWidget(row(i));
        // Dividers go between rows only: three drafts give three rows and two dividers.
        if (i + 1 < m_drafts.size())
            m_rowsLayout->addWidget(divider());
    }
    m_noParameters->setVisible(m_drafts.isEmpty());
}

// Builds the controls for one draft and wires them to its id. The index is used only to read the
// draft now; the callbacks search by id, because removing an earlier row shifts the positions.
QWidget *CustomScriptEditorWindow::row(qsizetype index)
{
    const ParameterDraft draft = m_drafts[index];
    const QString id = draft.id;
    auto *widget = new QWidget;
    widget->setMaximumWidth(360);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);

    // Every change edits the draft of this id and commits the whole list.
    const auto change = [this, id](const std::function<void(ParameterDraft &)> &edit) {
        QList<ParameterDraft> drafts = m_drafts;
        for (ParameterDraft &candidate : drafts)
            if (candidate.id == id)
                edit(candidate);
        // An edit that changes nothing, or an id no longer in the list, leaves the copies equal
        // and causes no save.
        if (drafts != m_drafts)
            setDrafts(drafts);
    };

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(draft.title());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    auto *remove = new TesselSymbolButton(QStringLiteral("minus.circle"));
    tesselTooltip(remove, QStringLiteral("Remove this parameter"));
    header->addWidget(remove);
    column->addLayout(header);

    auto *names = new QHBoxLayout;
    names->setSpacing(16);
    auto *key = new QLineEdit(draft.key);
    auto *label = new QLineEdit(draft.label);
    names->addWidget(captionedField(QStringLiteral("Key"), key, true, 140));
    names->addWidget(captionedField(QStringLiteral("Label"), label, false, 140));
    names->addStretch(1);
    column->addLayout(names);

    auto *values = new QHBoxLayout;
    values->setSpacing(16);
    auto *kindColumn = new QVBoxLayout;
    kindColumn->setSpacing(2);
    kindColumn->addWidget(caption(QStringLiteral("Kind")));
    auto *kind = new TesselSmallMenu;
    QList<TesselSmallMenuOption> options;
    // The title serves as both the option's value and its text; the selection callback below turns
    // it back into a kind.
    for (const QString &kindTitle : ParameterDraft::kindTitles())
        options.append({kindTitle, kindTitle});
    kind->setInputs(options, ParameterDraft::kindTitle(draft.kind), QStringLiteral("\u2014"), std::nullopt,
        TesselSmallMenuSize::action);
    kind->setFixedWidth(140);
    kindColumn->addWidget(kind);
    values->addLayout(kindColumn);
    // The kind at build time decides which controls the row has, which is why setDrafts rebuilds
    // the rows when a kind changes.
    if (draft.kind == TesselParameterKind::Bool) {
        auto *switchColumn = new QVBoxLayout;
        switchColumn->setSpacing(2);
        switchColumn->addWidget(caption(QStringLiteral("Default")));
        auto *toggle = new QCheckBox;
        // Set before the signal is connected, so showing the stored default does not commit it
        // again. Any text other than "true" shows as off.
        toggle->setChecked(draft.defaultText == u"true");
        switchColumn->addWidget(toggle);
        values->addLayout(switchColumn);
        connect(toggle, &QCheckBox::toggled, this, [change](bool on) {
            change([on](ParameterDraft &d) { d.defaultText = on ? QStringLiteral("true") : QStringLiteral("false"); });
        });
    } else {
        auto *value = new QLineEdit(draft.defaultText);
        values->addWidget(captionedField(QStringLiteral("Default"), value, false, 140));
        // The inner lambda can hold text by reference because change runs it before returning.
        connect(value, &QLineEdit::textEdited, this,
            [change](const QString &text) { change([&](ParameterDraft &d) { d.defaultText = text; }); });
    }
    values->addStretch(1);
    column->addLayout(values);
    if (draft.kind == TesselParameterKind::Choice) {
        auto *choices = new QLineEdit(draft.choicesText);
        // The width of 296 is two fields of 140 and the spacing of 16 between them, so the field
        // ends level with the pair above.
        column->addWidget(captionedField(QStringLiteral("Choices (comma-separated)"), choices, false, 296));
        connect(choices, &QLineEdit::textEdited, this,
            [change](const QString &text) { change([&](ParameterDraft &d) { d.choicesText = text; }); });
    }

    // Typing does not rebuild the row, so the heading is updated by hand. It is worked out from
    // the new key and the label as it stands in its field; the label's handler below does the same
    // the other way round.
    connect(key, &QLineEdit::textEdited, this, [change, title, label](const QString &text) {
        change([&](ParameterDraft &d) { d.key = text; });
        ParameterDraft shown;
        shown.key = text;
        shown.label = label->text();
        title->setText(shown.title());
    });
    connect(label, &QLineEdit::textEdited, this, [change, title, key](const QString &text) {
        change([&](ParameterDraft &d) { d.label = text; });
        ParameterDraft shown;
        shown.key = key->text();
        shown.label = text;
        title->setText(shown.title());
    });
    kind->setOnSelect([change](const std::optional<QString> &chosen) {
        if (!chosen)
            return;
        // A new kind makes setDrafts replace this row, menu included, while the menu's callback is
        // still running; the delayed deletion in rebuildRows keeps the menu alive until it
        // returns.
        if (const std::optional<TesselParameterKind> picked = ParameterDraft::kindForTitle(*chosen))
            change([&](ParameterDraft &d) { d.kind = *picked; });
    });
    // Goes straight to setDrafts, since change can only edit a draft and not take it out. The
    // shorter list makes the rows rebuild without this one.
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        QList<ParameterDraft> drafts = m_drafts;
        drafts.removeIf([&](const ParameterDraft &d) { return d.id == id; });
        setDrafts(drafts);
    });
    return widget;
}
