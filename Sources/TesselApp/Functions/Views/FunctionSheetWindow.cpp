/*
 * Builds and runs the window in which a function's inputs and parameters are edited. The
 * constructor lays out the fixed frame, opens the model, makes empty rows and then refreshes;
 * after that, model changes lead back into `refresh`, which remakes a row's field when its shape
 * changes and otherwise refills it. Fields hold no state of their own: edits go to the model, and
 * the row's `update` reads them back. Running ends any editing first, then commits in a queued
 * call that hands the request on and closes the window.
 */
#include "TesselApp/Functions/Views/FunctionSheetWindow.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Functions/ChannelSelection.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Functions/SheetNumberField.h"
#include "TesselApp/Functions/Transposition.h"
#include "TesselApp/Functions/Views/CollColumnMatrix.h"
#include "TesselApp/Functions/Views/SheetIntegerSpinBox.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"

#include <TesselPlugins/Grids/TesselTimeGrid.h>

#include <Controls/TesselButton.h>
#include <Controls/TesselFieldFrame.h>
#include <Controls/TesselGreyToggle.h>
#include <Controls/TesselHorizontalDivider.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselTooltips.h>
#include <Controls/TextFittingLineEdit.h>
#include <Controls/TimeGridPreview.h>
#include <Menus/NativeMenuPresenter.h>
#include <Text/TesselFont.h>

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace PB = ParameterBindings;
using Kind = FunctionSheetModel::RowKind;

namespace {

/// The user's locale, trailing zeros trimmed within `fractionDigits`.
QString localNumber(double value, int fractionDigits)
{
    // Infinities, NaN and very large values skip the fixed notation, which would write out long
    // runs of digits; 17 significant digits are enough to tell any two doubles apart.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15)
        return QLocale().toString(value, 'g', 17);
    QString text = QLocale().toString(value, 'f', fractionDigits);
    const QString point = QLocale().decimalPoint();
    // Zeros are trimmed only behind a decimal point, or 100 shown with no fraction digits would
    // shrink to 1. With four digits, 1.5 is first written 1.5000 and ends as 1.5, while 2 goes
    // from 2.0000 over "2." to 2.
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

/// Shows the current value in a field as it takes focus. Refreshes pass over the focused field, so a
/// field tabbed into while a neighbour commits would otherwise keep, and on leaving commit, a stale value.
class RefreshOnFocus final : public QObject
{
public:
    RefreshOnFocus(QLineEdit *field, std::function<QString()> current)
        : QObject(field)
        , m_field(field)
        , m_current(std::move(current))
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Text the user has begun to change is left alone. The filter runs before the field
        // handles the event itself, so a select-all on tabbing in covers the fresh text.
        if (watched == m_field && event->type() == QEvent::FocusIn && !m_field->isModified()) {
            const QString text = m_current();
            if (m_field->text() != text)
                m_field->setText(text);
        }
        // The event is never consumed: the field must still take the focus in its usual way.
        return false;
    }

private:
    QLineEdit *m_field;
    std::function<QString()> m_current;
};

void setTextUnlessFocused(QLineEdit *field, const QString &text)
{
    // A null field is allowed, for rows that have no name field in their present mode. The focused
    // field is passed over so that a refresh set off by typing does not replace the text or move
    // the cursor under the user. `setText` emits neither `textEdited` nor `editingFinished`, so a
    // refresh is not taken for an edit.
    if (field && !field->hasFocus() && field->text() != text) {
        field->setText(text);
        // A text longer than the field shows its start, where it is read from, not its tail.
        field->setCursorPosition(0);
    }
}

QLabel *secondaryLabel(const QString &text, TesselFontRole role = TesselFontRole::label)
{
    auto *label = new QLabel(text);
    applyTesselFont(label, role);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QList<TesselSmallMenuOption> menuOptions(const QList<FunctionSheetModel::MenuOption> &options)
{
    QList<TesselSmallMenuOption> list;
    for (const FunctionSheetModel::MenuOption &option : options)
        list.append({option.id, option.title});
    return list;
}

QFont monospaced(TesselFontRole role)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes the size of the role's font, so that fixed-width text sits level with the labels
    // around it.
    font.setPixelSize(tesselFont(role).pixelSize());
    return font;
}

} // namespace

/// One parameter's row: its label and the field made for its current shape.
struct FunctionSheetWindow::Row
{
    explicit Row(TesselParameter p)
        : parameter(std::move(p))
    { }
    TesselParameter parameter;
    QLabel *label = nullptr;
    // Stays for the row's whole life and keeps its place in the form, while the field inside it is
    // replaced. Hiding or disabling it acts on whatever field it holds at the time.
    QWidget *holder = nullptr;
    /// A line under the row across both columns (the formula's legend).
    QWidget *extra = nullptr;
    QWidget *field = nullptr;
    /// What the field was made for: a change of any of these makes it again.
    Kind kind = Kind::none;
    bool newKeyMode = false;
    std::int64_t channelCount = 0;
    QList<FunctionSheetModel::MenuOption> options;
    // Copies the model's current value into the field's widgets. It captures pointers to those
    // widgets, so it has to be replaced together with the field; a call to an old one after a
    // remake would reach deleted widgets.
    std::function<void(const FunctionSheetModel::ParameterRow &)> update;
};

FunctionSheetWindow::FunctionSheetWindow(
    TesselDocument &document, FunctionSheetModel::Setup setup, const TesselPreferences *preferences, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FunctionSheetWindow"));
    // Closing destroys the window, so a pointer kept to it elsewhere has to be a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    // The title has to be read before the next line moves `setup` into the model.
    setWindowTitle(setup.title);
    m_model = new FunctionSheetModel(document, std::move(setup), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(16, 16, 16, 4);
    auto *title = new QLabel(
        m_model->isBatch() ? QStringLiteral("Batch: ") + m_model->functionName() : m_model->functionName());
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titleBar->addWidget(title);
    titleBar->addStretch();
    auto *help = new QToolButton;
    help->setObjectName(QStringLiteral("functionReference"));
    help->setIcon(QIcon(QStringLiteral(":/kitchen/help.svg")));
    help->setAutoRaise(true);
    tesselTooltip(help, QStringLiteral("Function reference"));
    connect(help, &QToolButton::clicked, this,
        [name = m_model->functionName()] { HelpTopicPresenter::showFunctionReference(name); });
    titleBar->addWidget(help);
    outer->addLayout(titleBar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *formHolder = new QWidget;
    m_form = new QVBoxLayout(formHolder);
    m_form->setContentsMargins(16, 8, 16, 8);
    scroll->setWidget(formHolder);
    outer->addWidget(scroll, 1);

    m_context = secondaryLabel(QString());
    m_context->setObjectName(QStringLiteral("selectionContext"));
    QFont callout = m_context->font();
    callout.setPixelSize(12);
    m_context->setFont(callout);
    m_form->addWidget(m_context);
    m_inputsBox = new QGroupBox(QStringLiteral("Inputs"));
    m_inputsBox->setObjectName(QStringLiteral("inputsSection"));
    m_inputsLayout = new QFormLayout(m_inputsBox);
    m_form->addWidget(m_inputsBox);
    m_parametersBox = new QGroupBox(QStringLiteral("Parameters"));
    m_parametersBox->setObjectName(QStringLiteral("parametersSection"));
    m_parametersLayout = new QFormLayout(m_parametersBox);
    m_form->addWidget(m_parametersBox);
    m_noParameters = secondaryLabel(QString());
    m_noParameters->setObjectName(QStringLiteral("noParameters"));
    m_form->addWidget(m_noParameters);
    // For other functions the preview widgets are not made, and `refreshPreview` takes a null
    // `m_preview` as the sign to do nothing.
    if (m_model->functionName() == u"CreateTimeGrid") {
        m_previewBox = new QGroupBox(QStringLiteral("Preview"));
        m_previewBox->setObjectName(QStringLiteral("previewSection"));
        auto *previewLayout = new QVBoxLayout(m_previewBox);
        previewLayout->setSpacing(6);
        m_previewLine = new QLabel;
        m_previewLine->setObjectName(QStringLiteral("previewLine"));
        QFont caption = m_previewLine->font();
        caption.setPixelSize(10);
        m_previewLine->setFont(caption);
        previewLayout->addWidget(m_previewLine);
        m_preview = new TimeGridPreview;
        m_preview->setObjectName(QStringLiteral("timeGridPreview"));
        previewLayout->addWidget(m_preview);
        m_previewBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        previewLayout->addStretch();
        m_form->addWidget(m_previewBox);
    }
    m_form->addStretch();

    // The kit's rule: a plain frame line is drawn in the text colour, a white bar over the buttons.
    outer->addWidget(new TesselHorizontalDivider);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_run = new QPushButton(QStringLiteral("Run"));
    m_run->setObjectName(QStringLiteral("runButton"));
    // This window is a plain widget and not a dialog, so Qt does not press the default button on
    // Return by itself; `keyPressEvent` does that part.
    m_run->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_run);
    outer->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_run, &QPushButton::clicked, this, &FunctionSheetWindow::run);

    // The order matters. The model is opened first, so that the rows are built from its settled
    // state; the rows must exist before the first refresh fills them; and the signal is connected
    // last, so that changes made while opening do not refresh a half-built window.
    const std::optional<QString> focusKey = m_model->open(preferences);
    buildInputs();
    buildParameters();
    refresh();
    connect(m_model, &FunctionSheetModel::changed, this, &FunctionSheetWindow::refresh);
    // The field is looked up when the timer fires and not now, since a refresh in between may have
    // replaced it. With the window as the timer's context, closing it within the 100 ms cancels
    // the call.
    if (focusKey)
        QTimer::singleShot(100, this, [this, key = *focusKey] {
            if (QWidget *field = fieldFor(key))
                field->setFocus(Qt::OtherFocusReason);
        });
}

FunctionSheetWindow::~FunctionSheetWindow()
{
    // The rows are plain structs that no widget owns. The widgets they point to belong to the
    // window and go with it, so they are not deleted here.
    qDeleteAll(m_rows);
}

QWidget *FunctionSheetWindow::fieldFor(const QString &key) const
{
    // Looks inside the row's field for the widget that takes text, since the field itself is just
    // a container. An integer row yields the line edit inside its spin box. A row without a text
    // widget yields the container, and an unknown key or a field not yet made yields null.
    for (const Row *row : m_rows)
        if (row->parameter.key() == key) {
            if (auto *line = row->field ? row->field->findChild<QLineEdit *>() : nullptr)
                return line;
            if (auto *text = row->field ? row->field->findChild<QPlainTextEdit *>() : nullptr)
                return text;
            return row->field;
        }
    return nullptr;
}

void FunctionSheetWindow::buildInputs()
{
    // The menus are made once, here, and remembered by purpose. `refresh` finds them again by that
    // purpose and gives them their options, so they stay empty until then.
    for (const FunctionSheetModel::InputRow &input : m_model->inputRows()) {
        auto *menu = new TesselSmallMenu;
        menu->setObjectName(QStringLiteral("input:") + input.purpose);
        // The menu may report no choice at all; that leaves the model's choice as it was.
        menu->setOnSelect([this, purpose = input.purpose](const std::optional<QString> &id) {
            if (id)
                m_model->setInputChoice(purpose, *id);
        });
        auto *label = secondaryLabel(input.label);
        label->setObjectName(QStringLiteral("inputLabel:") + input.purpose);
        m_inputsLayout->addRow(label, menu);
        m_inputMenus.insert(input.purpose, menu);
    }
}

void FunctionSheetWindow::buildParameters()
{
    // Makes one row per parameter, in schema order, with an empty holder. The order has to stay
    // the one in which the model describes its rows, because `refresh` pairs the two lists by
    // position. The fields come later, in `refreshRow`, when the shape is known.
    for (const TesselParameter &parameter : m_model->fn().parameterSchema()) {
        auto *row = new Row(parameter);
        row->label = secondaryLabel(parameter.label());
        row->holder = new QWidget;
        auto *holderLayout = new QVBoxLayout(row->holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        m_parametersLayout->addRow(row->label, row->holder);
        row->extra = new QWidget;
        auto *extraLayout = new QVBoxLayout(row->extra);
        extraLayout->setContentsMargins(0, 0, 0, 0);
        row->extra->hide();
        // Added without a label, so the form lets it span both columns. It stays hidden until a
        // kind of field has something to put there.
        m_parametersLayout->addRow(row->extra);
        m_rows.append(row);
    }
}

void FunctionSheetWindow::refresh()
{
    // The line on the selection is shown for sheets that act on the selection alone; for the
    // others the text is empty and the label takes no room.
    const QString context = m_model->setup().selectionOnly ? m_model->selectionContext() : QString();
    m_context->setText(context);
    m_context->setVisible(!context.isEmpty());
    m_inputsBox->setVisible(m_model->showsInputs());
    // The map holds plain widget pointers, but `buildInputs` puts nothing except `TesselSmallMenu`
    // in it, which is what makes the static cast valid. A purpose that had no menu then is passed
    // over.
    for (const FunctionSheetModel::InputRow &input : m_model->inputRows())
        if (auto *menu = static_cast<TesselSmallMenu *>(m_inputMenus.value(input.purpose)))
            menu->setInputs(menuOptions(input.options), input.shownChoice, QStringLiteral("\u2014 none on hand \u2014"),
                std::nullopt, TesselSmallMenuSize::action);
    m_parametersBox->setVisible(m_model->showsParameters());
    const QString none = m_model->noParametersLine();
    m_noParameters->setText(none);
    m_noParameters->setVisible(!none.isEmpty());
    const QList<FunctionSheetModel::ParameterRow> descriptions = m_model->parameterRows();
    // Bounded by both lists, so a model that describes fewer rows than were built leaves the
    // remaining ones as they are instead of reading past the end.
    for (qsizetype i = 0; i < m_rows.size() && i < descriptions.size(); ++i)
        refreshRow(*m_rows[i], descriptions.at(i));
    refreshPreview();
    m_run->setEnabled(m_model->canRun());
    // Comes after the rows, because refreshing them may have replaced fields, and a replaced field
    // has lost its place in the Tab order.
    orderTabs();
}

// The fields are made when their rows change kind, after the buttons: their order of making is not
// the order they are read in, so Tab is given the reading order (inputs, rows, Cancel, Run).
void FunctionSheetWindow::orderTabs()
{
    QList<QWidget *> chain;
    // Walks the children depth first and stops at a widget that takes Tab itself, so that the
    // inner parts of a compound control are not listed apart from it. A widget that passes its
    // focus to a proxy is searched instead, since the proxy is the one to list.
    const std::function<void(QWidget *)> collect = [&](QWidget *widget) {
        for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Popup menus are children of their buttons but windows of their own, and have no part
            // in this window's Tab order.
            if (child->isWindow())
                continue;
            if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
                chain.append(child);
            else
                collect(child);
        }
    };
    for (const FunctionSheetModel::InputRow &input : m_model->inputRows())
        if (QWidget *menu = m_inputMenus.value(input.purpose))
            collect(menu);
    for (const Row *row : m_rows) {
        if (!row->field)
            continue;
        const qsizetype first = chain.size();
        collect(row->field);
        // The row's label is beside the row, not the field inside it: assistive tools get it as the name.
        for (qsizetype i = first; i < chain.size(); ++i) {
            // Names that are already set, such as "Semitones", are kept, and so are buttons with a
            // text of their own: "All" or a channel number says more than the row's label would.
            const auto *button = qobject_cast<QAbstractButton *>(chain.at(i));
            if (chain.at(i)->accessibleName().isEmpty() && (!button || button->text().isEmpty()))
                chain.at(i)->setAccessibleName(row->parameter.label());
        }
    }
    chain.append(m_cancel);
    chain.append(m_run);
    // Qt takes the order in pairs: a chain of a, b, c becomes a before b, then b before c. Going
    // forward matters, as each call places the second widget right behind the first.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void FunctionSheetWindow::refreshRow(Row &row, const FunctionSheetModel::ParameterRow &description)
{
    // A field is remade only when something it was built around has changed; a remake costs the
    // focus and any text being typed. The options count just for the kind with a "+" menu, because
    // that menu is filled when the field is made, whereas the picker beside it gets its options on
    // each update.
    const bool reshape = !row.field || row.kind != description.kind || row.newKeyMode != description.newKeyMode
        || row.channelCount != description.channelCount
        || (description.kind == Kind::existingOrNewKey && row.options != description.options);
    if (reshape) {
        // Deleted later and not at once, since this refresh may have been set off by the old
        // field's own signal, whose handler is still running.
        if (row.field)
            row.field->deleteLater();
        for (QWidget *old : row.extra->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            old->deleteLater();
        row.extra->hide();
        row.kind = description.kind;
        row.newKeyMode = description.newKeyMode;
        row.channelCount = description.channelCount;
        row.options = description.options;
        row.field = makeField(row, description);
        row.holder->layout()->addWidget(row.field);
        // These two kinds label their own parts, so the row's label would say the same twice.
        const bool ownLabels = description.kind == Kind::transposition || description.kind == Kind::collMatrix;
        row.label->setVisible(!ownLabels && description.kind != Kind::none);
        row.holder->setVisible(description.kind != Kind::none);
    }
    // Set on each refresh, with or without a remake: whether a row is enabled can change while its
    // shape stays the same.
    row.holder->setEnabled(description.enabled);
    if (row.update)
        row.update(description);
}

QWidget *FunctionSheetWindow::makeField(Row &row, const FunctionSheetModel::ParameterRow &description)
{
    // Builds the container for one kind of value and sets `row.update` to match. The small lambdas
    // below are called only during this method and may capture by reference; the handlers they
    // connect live on with the widgets, so those copy the model pointer and the key.
    auto *field = new QWidget;
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QString key = row.parameter.key();
    FunctionSheetModel *model = m_model;
    // Dropped first, because the old function points to the widgets about to be deleted, and a
    // kind without a value, such as `Kind::none`, sets no new one.
    row.update = nullptr;

    // Why the last typed number was refused, or how it was rounded: under the row's fields, hidden
    // while there is nothing to say.
    auto *fieldMessage = new QLabel;
    fieldMessage->setObjectName(QStringLiteral("fieldMessage"));
    fieldMessage->setWordWrap(true);
    applyTesselFont(fieldMessage, TesselFontRole::label);
    {
        QPalette red = fieldMessage->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        fieldMessage->setPalette(red);
    }
    fieldMessage->hide();
    // What beside the row's fields says; a refusal also keeps the sheet from running, since its
    // run would take a value other than the one the field shows.
    const auto say = [model, key, fieldMessage](const std::optional<QString> &message, bool refused) {
        fieldMessage->setText(message.value_or(QString()));
        fieldMessage->setVisible(message.has_value());
        // The model is told in both cases. A note on rounding is shown but clears an earlier
        // refusal, so that the sheet can run again.
        model->setRefusal(key, refused ? message : std::nullopt);
    };
    // Makes a number field and returns it with the function that refreshes it. `shown` is asked
    // for the value each time and not once, so the field follows changes made elsewhere. `commit`
    // writes the typed value and returns a note to show, or nothing.
    const auto numberField = [&](int fractionDigits, std::function<double()> shown,
                                 std::function<std::optional<QString>(const QString &, double)> commit) {
        auto *line = new QLineEdit;
        line->setAlignment(Qt::AlignRight);
        // Only typed text commits: passing through a field must not round its value to the digits shown.
        connect(line, &QLineEdit::editingFinished, line, [line, commit, say] {
            // `editingFinished` also comes when the field is left untouched. With two digits
            // shown, a stored 3.14159 would otherwise become 3.14 just by tabbing through. The
            // flag is cleared right after, so that Return followed by leaving the field commits
            // once.
            if (!line->isModified())
                return;
            line->setModified(false);
            const SheetNumberField typed = SheetNumberField::read(line->text(), false);
            // Text that is no number does not reach the model, which keeps its earlier value.
            if (!typed.value) {
                say(typed.message, true);
                return;
            }
            say(commit(line->text(), *typed.value), false);
        });
              // The helper is a child of the line edit and installs itself on it, so it needs no
              // pointer here and is deleted with the field.
              new RefreshOnFocus(line, [shown, fractionDigits] { return localNumber(shown(), fractionDigits); });
              return std::make_pair(line,
                  [line, shown, fractionDigits] { setTextUnlessFocused(line, localNumber(shown(), fractionDigits)); });
          };
    const auto textField = [&](const QString &placeholder) {
        auto *line = new TextFittingLineEdit;
        line->setAlignment(Qt::AlignRight);
        line->setPlaceholderText(placeholder);
        return line;
    };
    const auto keyMenu = [&](const QString &placeholder) {
        auto *menu = new TesselSmallMenu;
        // Goes through `pickKey` and not `setText`, so that the model can tell a pick from the
        // menu from a typed name.
        menu->setOnSelect([model, key](const std::optional<QString> &id) {
            if (id)
                model->pickKey(key, *id);
        });
        return std::make_pair(menu, [menu, placeholder](const FunctionSheetModel::ParameterRow &d) {
            menu->setInputs(
                menuOptions(d.options), d.selection, placeholder, std::nullopt, TesselSmallMenuSize::action);
        });
    };
    // Adds the "+" menu and the name field to a layout and returns the name field, which the
    // caller needs for its update. `present` holds the keys that count as already there; a
    // suggestion among them carries that mark into its menu entry.
    const auto newKeyControls = [&](QLayout *into, const QStringList &present) {
        auto *suggestions = new QToolButton;
        suggestions->setText(QStringLiteral("+"));
        suggestions->setPopupMode(QToolButton::InstantPopup);
        tesselTooltip(suggestions, QStringLiteral("Add one of the parameters Tessel itself uses"));
        MenuEntries entries;
        const QList<InspectorKeySuggestionGroup> groups
            = DocumentInspector::repertoireSuggestionGroups(QSet<QString>(present.begin(), present.end()));
        for (const InspectorKeySuggestionGroup &group : groups) {
            MenuEntries items;
            for (const InspectorKeySuggestion &suggestion : group.suggestions)
                items.append(MenuEntry::item(
                    suggestion.key, [model, key, picked = suggestion.key] { model->setText(key, picked); },
                    suggestion.alreadyPresent));
            entries.append(MenuEntry::submenu(group.name, items));
        }
        suggestions->setEnabled(!groups.isEmpty());
        suggestions->setMenu(NativeMenuPresenter::makeMenu(entries, suggestions));
        auto *name = new QLineEdit;
        name->setAlignment(Qt::AlignRight);
        name->setPlaceholderText(QStringLiteral("New parameter name"));
        // Its placeholder whole, in whatever font the sheet has: the text margins and the frame beside it.
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(name->placeholderText()) + 16);
        // `textEdited` comes from the user's typing alone. With `textChanged`, the refresh that
        // sets the text would write to the model again.
        connect(name, &QLineEdit::textEdited, name, [model, key](const QString &text) { model->setText(key, text); });
        into->addWidget(suggestions);
        into->addWidget(name);
        return name;
    };

    switch (description.kind) {
    case Kind::none:
        break;
    case Kind::number: {
        // Fifteen fraction digits are as many as a double can be trusted to hold for a value near
        // one: 0.1 is written 0.100000000000000 and trimmed to 0.1, without the stray digits
        // further out.
        auto [line, update] = numberField(
            15, [model, key] { return PB::number(model->paramValues(), key); },
            [model, key](const QString &typed, double value) {
                model->setNumber(key, value);
                return model->adjustmentOfTyped(key, typed, value);
            });
        layout->addWidget(line);
        row.update = [update](const FunctionSheetModel::ParameterRow &) { update(); };
        break;
    }
    case Kind::transposition: {
        auto *grid = new QFormLayout;
        layout->addLayout(grid);
        // The three fields are views of this one stored factor and keep nothing themselves. It is
        // read from the model at each call, so an edit in one field shows in the other two at the
        // next refresh.
        const auto factor = [model, key] { return PB::number(model->paramValues(), key); };
        auto [f, updateF] = numberField(6, factor, [model, key](const QString &, double value) {
            model->setNumber(key, value);
            return std::optional<QString>();
        });
        auto [s, updateS] = numberField(
            4, [factor] { return Transposition::semitones(factor()); },
            [model, key, factor](const QString &, double value) {
                // The current factor goes in along with the typed semitones, and the result is a
                // whole new factor. When none can be made from the two, the stored one stays.
                if (const std::optional<double> next = Transposition::factorForSemitones(value, factor()))
                    model->setNumber(key, *next);
                return std::optional<QString>();
            });
        auto [c, updateC] = numberField(
            2, [factor] { return Transposition::cents(factor()); },
            [model, key, factor](const QString &, double value) {
                if (const std::optional<double> next = Transposition::factorForCents(value, factor()))
                    model->setNumber(key, *next);
                return std::optional<QString>();
            });
        s->setObjectName(QStringLiteral("semitones"));
        c->setObjectName(QStringLiteral("cents"));
        // Assistive tools read each field by the label beside it.
        f->setAccessibleName(row.parameter.label());
        s->setAccessibleName(QStringLiteral("Semitones"));
        c->setAccessibleName(QStringLiteral("Cents"));
        grid->addRow(secondaryLabel(row.parameter.label()), f);
        grid->addRow(secondaryLabel(QStringLiteral("Semitones")), s);
        grid->addRow(secondaryLabel(QStringLiteral("Cents")), c);
        row.update = [updateF, updateS, updateC](const FunctionSheetModel::ParameterRow &) {
            updateF();
            updateS();
            updateC();
        };
        break;
    }
    case Kind::integer: {
        // A spin box, so the value takes typed digits and Tab stops on it; arrows step it.
        auto *spin = new SheetIntegerSpinBox(say);
        spin->setObjectName(QStringLiteral("integerValue"));
        spin->setAccessibleName(row.parameter.label());
        spin->setAlignment(Qt::AlignRight);
        spin->setRange(-100000, 100000);
        spin->setGroupSeparatorShown(false);
        // Typed digits commit when the field is left or Return is pressed, not one keystroke at a time.
        spin->setKeyboardTracking(false);
        // A value the arrows step to is taken: what was said of an earlier text no longer holds.
        connect(spin, &QSpinBox::valueChanged, spin, [model, key, say](int next) {
            say(std::nullopt, false);
            model->setInteger(key, next);
        });
        layout->addWidget(spin, 0, Qt::AlignRight);
        row.update = [model, key, spin](const FunctionSheetModel::ParameterRow &) {
            const std::int64_t current = PB::integer(model->paramValues(), key);
            // Set only on a difference, so that a refresh does not disturb the text for nothing.
            // The blocker keeps `setValue` from coming back through `valueChanged` as if the user
            // had stepped the value. The clamp is done in 64 bits, so the cast to int cannot
            // overflow.
            if (spin->value() != current) {
                const QSignalBlocker quiet(spin);
                spin->setValue(int(std::clamp<std::int64_t>(current, spin->minimum(), spin->maximum())));
            }
        };
        break;
    }
    case Kind::flag: {
        auto *toggle = new TesselGreyToggle;
        toggle->setCheckable(true);
        // `clicked` is sent for the user's click but not for `setChecked`, so the update below can
        // set the state without writing it back.
        connect(toggle, &QAbstractButton::clicked, toggle, [model, key](bool on) { model->setFlag(key, on); });
        layout->addWidget(toggle, 0, Qt::AlignRight);
        row.update = [model, key, toggle](const FunctionSheetModel::ParameterRow &) {
            toggle->setChecked(PB::flag(model->paramValues(), key));
        };
        break;
    }
    case Kind::choice: {
        auto *menu = new TesselSmallMenu;
        menu->setOnSelect([model, key](const std::optional<QString> &id) {
            if (id)
                model->setChoice(key, *id);
        });
        layout->addWidget(menu, 0, Qt::AlignRight);
        // The selection comes from the row's description and not from the menu, so a choice the
        // model did not accept is shown as it was before.
        row.update = [menu](const FunctionSheetModel::ParameterRow &d) {
            menu->setInputs(menuOptions(d.options), d.selection, QStringLiteral("\u2014"), std::nullopt,
                TesselSmallMenuSize::action);
        };
        break;
    }
    case Kind::integerList:
    case Kind::numberList: {
        const bool integers = description.kind == Kind::integerList;
        auto *line = textField(QStringLiteral("comma-separated"));
        // A list with a piece that is no finite number is kept from the model, and the field says why.
        connect(line, &QLineEdit::textEdited, line, [model, key, integers, say](const QString &text) {
            // Read at each keystroke, unlike the single numbers, which wait for the end of
            // editing. While the text does not read as a list, the model keeps the last good one
            // and the refusal holds back the run.
            const SheetNumberListField typed = SheetNumberListField::read(text, integers);
            say(typed.message, !typed.values);
            if (typed.values)
                model->setList(key, *typed.values);
        });
        layout->addWidget(line);
        row.update = [model, key, line, integers](const FunctionSheetModel::ParameterRow &) {
            const TCValue value = model->paramValues().value(key);
            // The list is written out afresh from the model once the field has lost the focus, so
            // the spacing the user typed may change then, but not during typing.
            setTextUnlessFocused(line, integers ? PB::integerListText(value) : PB::numberListText(value));
        };
        break;
    }
    case Kind::channels: {
        // The boxes and the handlers below are fixed to this count. A change of `channelCount`
        // therefore makes `refreshRow` build the whole field again.
        const std::int64_t count = description.channelCount;
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        auto *all = new TesselButton(TesselButton::Style::small, QStringLiteral("All"));
        auto *none = new TesselButton(TesselButton::Style::small, QStringLiteral("None"));
        all->setObjectName(QStringLiteral("allChannels"));
        none->setObjectName(QStringLiteral("noChannels"));
        buttons->addWidget(all);
        buttons->addWidget(none);
        buttons->addStretch();
        layout->addLayout(buttons);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(2);
        QList<QCheckBox *> boxes;
        for (std::int64_t channel = 1; channel <= count; ++channel) {
            auto *box = new QCheckBox(QString::number(channel));
            box->setObjectName(QStringLiteral("channel%1").arg(channel));
            applyTesselFont(box, TesselFontRole::detail);
            box->setFixedWidth(44);
            connect(box, &QCheckBox::clicked, box, [model, key, channel, count](bool on) {
                // The set is read from the stored text at each click, changed by one channel and
                // written back. The boxes are never read, so they cannot disagree with the model
                // for long: the next update sets them from the same text.
                QSet<std::int64_t> set = ChannelSelection::channels(PB::text(model->paramValues(), key), count);
                if (on)
                    set.insert(channel);
                else
                    set.remove(channel);
                model->setText(key, ChannelSelection::text(set, count));
            });
            // Eight boxes to a row, with channels counted from 1 and cells from 0: channel 8 lands
            // in row 0, column 7, and channel 9 in row 1, column 0.
            grid->addWidget(box, int((channel - 1) / 8), int((channel - 1) % 8), Qt::AlignLeft);
            boxes.append(box);
        }
        layout->addLayout(grid);
        auto *nothing = secondaryLabel(
            QStringLiteral("Nothing selected \u2014 every channel will be analysed."), TesselFontRole::detail);
        layout->addWidget(nothing);
        connect(all, &QAbstractButton::clicked, all, [model, key, count] {
            QSet<std::int64_t> every;
            for (std::int64_t channel = 1; channel <= count; ++channel)
                every.insert(channel);
            model->setText(key, ChannelSelection::text(every, count));
        });
        connect(none, &QAbstractButton::clicked, none,
            [model, key, count] { model->setText(key, ChannelSelection::text({}, count)); });
        row.update = [model, key, count, boxes, all, none, nothing](const FunctionSheetModel::ParameterRow &) {
            const QSet<std::int64_t> set = ChannelSelection::channels(PB::text(model->paramValues(), key), count);
            // Box i stands for channel i + 1, which holds because the boxes were appended in
            // channel order.
            for (qsizetype i = 0; i < boxes.size(); ++i)
                boxes[i]->setChecked(set.contains(i + 1));
            // Each button is offered only when it would change something. With no channels at all,
            // both are disabled, since the empty set is then also the full one.
            all->setEnabled(set.size() != count);
            none->setEnabled(!set.isEmpty());
            nothing->setVisible(set.isEmpty());
        };
        break;
    }
    case Kind::existingKey: {
        auto [menu, update] = keyMenu(QStringLiteral("Choose a parameter\u2026"));
        layout->addWidget(menu, 0, Qt::AlignRight);
        row.update = update;
        break;
    }
    case Kind::existingOrNewKey: {
        auto [menu, update] = keyMenu(QStringLiteral("Choose a parameter\u2026"));
        layout->addWidget(menu, 0, Qt::AlignRight);
        QLineEdit *name = nullptr;
        // The name row is there only while a new key is being named. Switching the mode changes
        // the row's shape, so the field is remade and `name` is either a live widget or null for
        // the field's whole life.
        if (description.newKeyMode) {
            auto *nameRow = new QHBoxLayout;
            nameRow->setSpacing(4);
            nameRow->addWidget(secondaryLabel(QStringLiteral("New parameter name")));
            nameRow->addStretch();
            name = newKeyControls(nameRow, description.offeredKeys);
            layout->addLayout(nameRow);
        }
        row.update = [update, name, model, key](const FunctionSheetModel::ParameterRow &d) {
            update(d);
            // In picking mode `name` is null and this call does nothing.
            setTextUnlessFocused(name, PB::text(model->paramValues(), key));
        };
        break;
    }
    case Kind::newKey: {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addStretch();
        // No keys are passed as present, so no suggestion is marked as already there.
        QLineEdit *name = newKeyControls(line, {});
        layout->addLayout(line);
        row.update = [name, model, key](const FunctionSheetModel::ParameterRow &) {
            setTextUnlessFocused(name, PB::text(model->paramValues(), key));
        };
        break;
    }
    case Kind::formula: {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        auto *prefix = secondaryLabel(QStringLiteral("v ="));
        prefix->setFont(monospaced(TesselFontRole::label));
        line->addWidget(prefix, 0, Qt::AlignTop);
        auto *editor = new QPlainTextEdit;
        // Tab moves on to the next field, as in every other row.
        editor->setTabChangesFocus(true);
        editor->setFont(monospaced(TesselFontRole::label));
        // The editor grows between three and ten lines, plus 8 pixels for its margins: with a line
        // spacing of 16 that is 56 to 168 pixels.
        const int lineHeight = QFontMetrics(editor->font()).lineSpacing();
        editor->setMinimumHeight(3 * lineHeight + 8);
        editor->setMaximumHeight(10 * lineHeight + 8);
        connect(editor, &QPlainTextEdit::textChanged, editor, [editor, model, key] {
            // `textChanged` also fires when the update below sets the text, unlike a line edit's
            // `textEdited`. Asking for the focus tells the two apart, as the update writes only
            // while the editor does not have it.
            if (editor->hasFocus())
                model->setText(key, editor->toPlainText());
        });
        line->addWidget(tesselFieldFrame(editor, 4), 1);
        layout->addLayout(line);
        auto *legend = secondaryLabel(QStringLiteral("x  the parameter's value    t  the event's start (s)\n"
                                                     "d  the event's duration    T  the whole input's duration"));
        QFont caption = monospaced(TesselFontRole::detail);
        caption.setPixelSize(10);
        legend->setFont(caption);
        legend->setAlignment(Qt::AlignRight);
        // Under the whole row, at the trailing edge; a narrow window cuts its start rather than scrolling.
        legend->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Goes into the row's `extra` line and not into the field, so a remake has to clear it
        // separately, which `refreshRow` does before it calls this method.
        row.extra->layout()->addWidget(legend);
        row.extra->show();
        row.update = [editor, model, key](const FunctionSheetModel::ParameterRow &) {
            const QString text = PB::text(model->paramValues(), key);
            // Setting the text would put the cursor back to the start and clear the undo history,
            // so it is done only when the text differs and nobody is typing in it.
            if (!editor->hasFocus() && editor->toPlainText() != text)
                editor->setPlainText(text);
        };
        break;
    }
    case Kind::text: {
        auto *line = textField(QString());
        connect(line, &QLineEdit::textEdited, line, [model, key](const QString &text) { model->setText(key, text); });
        layout->addWidget(line);
        row.update = [line, model, key](const FunctionSheetModel::ParameterRow &) {
            setTextUnlessFocused(line, PB::text(model->paramValues(), key));
        };
        break;
    }
    case Kind::collMatrix: {
        auto *matrix = new CollColumnMatrix(row.parameter.label());
        matrix->setOnColumnsChanged([model, key](const QString &text) { model->setText(key, text); });
        layout->addWidget(matrix);
        // The matrix gets the preview and the column text together, since both can change while
        // the row keeps its shape.
        row.update = [matrix, model, key](const FunctionSheetModel::ParameterRow &) {
            matrix->setInputs(model->collPreview(), PB::text(model->paramValues(), key));
        };
        break;
    }
    }
    // Added after the switch, so that it stands below whatever the case has put in.
    layout->addWidget(fieldMessage);
    return field;
}

void FunctionSheetWindow::refreshPreview()
{
    if (!m_preview)
        return;
    const FunctionSheetModel::TimeGridValues values = m_model->timeGridValues();
    TimeGridPreviewInputs inputs;
    TCArray positive;
    // Zero, negative and NaN dividers are left out of both the rows and the block length, so a
    // half-filled list still previews the part that makes sense. `positive` and `inputs.rows` are
    // filled side by side and stay in step.
    for (const double divider : values.dividers)
        if (divider > 0) {
            positive.append(TCValue(divider));
            const TesselTimeGrid::Fraction fraction
                = TesselTimeGrid::fractionForDivider(divider, values.maxDenominator);
            inputs.rows.append({fraction.numerator, fraction.denominator, TimeGridPreview::displayNumber(divider)});
        }
    // The drawing gets at least one block, even when the count is zero or negative; the text below
    // goes by the value as entered.
    inputs.blocks = std::max<std::int64_t>(values.blocks, 1);
    QString line;
    QString colour;
    if (positive.isEmpty()) {
        line = QStringLiteral("Enter at least one positive divider.");
    } else {
        TesselError error;
        inputs.blockLength = TesselTimeGrid::blockLengthForDividers(positive, values.maxDenominator, &error);
        // A length below 1 means that no common block could be found. The reason given is shown,
        // or a general line when there is none.
        if (inputs.blockLength < 1) {
            line = error.message().isEmpty() ? QStringLiteral("Can't build a grid from these dividers.")
                                             : error.message();
            colour = QStringLiteral("color: red;");
        } else if (const QString refusal = m_model->timeGridRefusal(); !refusal.isEmpty()) {
            line = refusal;
            colour = QStringLiteral("color: red;");
            // A valid length can still be refused by the model. Setting it to zero hides the
            // drawing through the same test that covers a failed length.
            inputs.blockLength = 0;
        } else if (values.blocks < 2) {
            line = QStringLiteral("Smallest block length: ") + QString::number(inputs.blockLength)
                + QStringLiteral(" s");
        } else {
            // Multiplied as doubles, so that a large length and a large count cannot overflow an
            // integer. Four blocks of 12 s give 48 s in total.
            const double total = double(inputs.blockLength) * double(values.blocks);
            line = QStringLiteral("Smallest block length: ") + QString::number(inputs.blockLength)
                + QStringLiteral(" s  \u00d7") + QString::number(values.blocks) + QStringLiteral(" = ")
                + PB::numberText(total) + QStringLiteral(" s total");
        }
    }
    m_previewLine->setText(line);
    // Set each time, also when empty, so that the red of an earlier error goes away once the
    // dividers are valid.
    m_previewLine->setStyleSheet(colour);
    if (colour.isEmpty())
        m_previewLine->setForegroundRole(QPalette::PlaceholderText);
    m_preview->setVisible(inputs.blockLength >= 1);
    // The rows were gathered before the length was known, so they are dropped here when there is
    // no grid to draw them in.
    if (inputs.blockLength < 1)
        inputs.rows.clear();
    m_preview->setInputs(inputs);
}

void FunctionSheetWindow::run()
{
    if (m_committed || !m_model->canRun())
        return;
    // Clearing the focus ends the editing, so the field's editingFinished writes its value first.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Queued, so that what the field's last commit sets off can finish before the request is made.
    // The text may be refused in that commit, which is why `runCommitted` asks `canRun` again.
    QMetaObject::invokeMethod(this, &FunctionSheetWindow::runCommitted, Qt::QueuedConnection);
}

void FunctionSheetWindow::runCommitted()
{
    // Two quick presses can queue this twice before the window closes. The first call sets
    // `m_committed` and the second returns here, so the function starts once.
    if (m_committed || !m_model->canRun())
        return;
    m_committed = true;
    const FunctionSheetModel::RunRequest request = m_model->commit();
    // A runner, where one is set, takes the request in place of the usual start. Without one the
    // document is checked first, as it may have gone while the sheet was open; the sheet then
    // closes without starting anything.
    if (m_runner)
        m_runner(request);
    else if (TesselDocument *document = m_model->document())
        FunctionSheetModel::start(*document, request);
    // Comes last, because closing leads to the window's deletion.
    close();
}

void FunctionSheetWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys arrive here when the focused widget has not used them. Return in a line edit commits
    // the field and then comes here to run, while in the formula editor it starts a new line and
    // goes no further.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_run->isEnabled())
            run();
        // Return is used up even when the sheet cannot run, so it does not travel on to a parent
        // widget.
        return;
    }
    QWidget::keyPressEvent(event);
}
