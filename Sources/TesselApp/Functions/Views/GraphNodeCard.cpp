/*
 * Shows one node of a function graph as a card on the canvas and turns gestures on it into calls
 * to the editor. The card holds a copy of its node: build() makes the widgets from it, and
 * setNode() swaps the copy and then rebuilds, refreshes values or moves, as the change needs.
 * Edits go from a control to the editor, not into the copy; what the controls show is read back
 * from the copy by the stored refreshers. Dragging the header moves the node, and dragging from
 * the output dot draws a connection. framesMoved() announces that positions changed, and
 * collectFrames() reports them.
 */
#include "TesselApp/Functions/Views/GraphNodeCard.h"

#include "TesselApp/Functions/GraphNodeRowText.h"
#include "TesselApp/Functions/ParameterBindings.h"
#include "TesselApp/Functions/SheetNumberField.h"
#include "TesselApp/Functions/Views/GraphPortDot.h"
#include "TesselApp/Functions/Views/GraphRemoveButton.h"
#include "TesselApp/Functions/Views/GraphSpriteCache.h"
#include "TesselApp/Preferences/TesselPreferences.h"

#include <Controls/TesselFieldFrame.h>
#include <Controls/TesselKitColours.h>
#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <Inspector/InspectorKeySuggestionMenu.h>
#include <PoolGraph/PoolGraphColours.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

constexpr double cornerRadius = 7;

// Replaces the size and weight and keeps the family and the rest of the base font. A pixel size
// overrides any point size the base had.
QFont sized(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// At opacity 1 the palette is left alone, so the label goes on inheriting its parent's colours. A
// fainter label gets a text colour worked out here, when it is made.
QLabel *label(const QString &text, int pixels, double opacity, QWidget *parent)
{
    auto *shown = new QLabel(text, parent);
    shown->setFont(sized(shown->font(), pixels));
    if (opacity < 1) {
        QPalette palette = shown->palette();
        palette.setColor(QPalette::WindowText, TesselKitColours::faded(TesselKitColours::primary(palette), opacity));
        shown->setPalette(palette);
    }
    return shown;
}

/// A one-point line across the card.
class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        // Lets a press on the line fall through to the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), TesselKitColours::faded(TesselKitColours::primary(palette()), 0.15));
    }
};

/// The header: its own background, and the move gesture (the card filters its events).
class Header : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // 0.25 * 0.4 makes a tenth of the primary colour's strength.
        painter.fillRect(rect(), TesselKitColours::faded(TesselKitColours::primary(palette()), 0.25 * 0.4));
    }
};

/// A card's flag: still reached and toggled with the keyboard, but drawn without the style's focus
/// frame, as the card's text fields keep their plain border while edited.
class PlainCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.state &= ~QStyle::State_HasFocus;
        painter.drawControl(QStyle::CE_CheckBox, option);
    }
};

// Hands back two things: the box to add to the column, and through rows the layout to fill. rows
// must not be null, as it is written without a test.
QWidget *section(QWidget *parent, QVBoxLayout **rows)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(7, 5, 7, 5);
    layout->setSpacing(4);
    *rows = layout;
    return box;
}

// The layout is installed on owner, which then owns it, so owner must not have a layout yet. The
// margins are zero; the header sets its own afterwards.
QHBoxLayout *row(QWidget *owner, int spacing = 5)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

/// A frameless field in the shared field frame, never drawn as focused.
QLineEdit *field(int width, int pixels, QWidget **framed)
{
    // The caller needs both results: the frame goes into the row, while signals and text belong to
    // the edit inside it.
    auto *edit = new QLineEdit;
    edit->setFrame(false);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setFont(sized(edit->font(), pixels));
    TesselFieldFrame *frame = tesselFieldFrame(edit, 1);
    // Without this filter the frame no longer hears of the edit's focus changes, which is what
    // keeps it plain during typing.
    edit->removeEventFilter(frame);
    frame->setFixedWidth(width);
    *framed = frame;
    return edit;
}

QColor green()
{
    return tesselNamedColour(TesselNamedColour::green);
}

} // namespace

QString GraphNodeCard::typeDisplayName(const QString &type)
{
    // For display only: ports keep the type name they came with, and names other than this one
    // pass through unchanged.
    return type == u"TesselObject" ? QStringLiteral("Sequence") : type;
}

// The canvas becomes the parent and so owns the card, while the editor is held by reference and
// must outlive it. build() has to run before place(), which needs the size hint of the finished
// layout.
GraphNodeCard::GraphNodeCard(FunctionGraphEditor &editor, const FunctionGraphEditor::Node &node, QWidget *canvas)
    : QWidget(canvas)
    , m_editor(editor)
    , m_node(node)
{
    setObjectName(QStringLiteral("card:") + node.id);
    setFixedWidth(int(FunctionGraphEditor::cardWidth));
    setAttribute(Qt::WA_Hover);
    build();
    place();
}

void GraphNodeCard::build()
{
    // Rows are made once per shape of the node; values are refreshed in place.
    delete layout();
    for (QObject *child : children())
        if (child->isWidgetType())
            delete child;
    // These still point at widgets of the previous build. A refresher left behind would write into
    // a deleted field, and m_remove and m_outputDot are tested for null elsewhere to learn whether
    // the card has those parts.
    m_inputDots.clear();
    m_controls.clear();
    m_refreshers.clear();
    m_outputDot = nullptr;
    m_remove = nullptr;

    using Kind = FunctionGraphEditor::Node::Kind;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The card's size is tied to the layout's size hint, so it grows and shrinks with its rows.
    // The header's fixed width below keeps that hint from falling under the card width.
    m_column->setSizeConstraint(QLayout::SetFixedSize);

    m_header = new Header(this);
    m_header->setFixedWidth(int(FunctionGraphEditor::cardWidth));
    // Presses on the header are handled in eventFilter(), since the header itself has no mouse
    // code.
    m_header->installEventFilter(this);
    auto *headerRow = row(m_header, 4);
    headerRow->setContentsMargins(7, 4, 7, 4);
    if (m_node.subgraph) {
        auto *badge = new QLabel(m_header);
        badge->setPixmap(QPixmap::fromImage(TesselSymbolButton::tinted(QStringLiteral("square.stack.3d.up"),
            TesselKitColours::secondary(palette()), QSize(9, 9), devicePixelRatioF())));
        tesselTooltip(badge, QStringLiteral("A saved graph, embedded as one node"));
        headerRow->addWidget(badge);
    }
    m_title = new QLabel(m_node.functionName, m_header);
    m_title->setFont(sized(m_title->font(), 10, QFont::DemiBold));
    // A press on the name has to reach the header behind it, or the card could not be dragged by
    // its title.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setMinimumWidth(0);
    // The label's own width is ignored, so a long function name is cut off instead of widening the
    // card.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(m_title, 1);
    headerRow->addSpacing(4);
    // The answer comes from the editor and not from the node, so it can change while the node
    // stays the same; setNode() checks for that.
    if (m_editor.canRemoveNode(m_node.id)) {
        m_remove = new GraphRemoveButton(
            13, [](const QPalette &palette) { return TesselKitColours::secondary(palette); }, m_header);
        m_remove->setObjectName(QStringLiteral("removeNode"));
        tesselTooltip(m_remove, QStringLiteral("Remove this node"));
        // The id is copied because the queued call runs after this handler has returned; it needs
        // neither the card nor its node.
        const QString id = m_node.id;
        QObject::connect(m_remove, &QAbstractButton::clicked, &m_editor, [editor = &m_editor, id] {
            // Later: the removal deletes this card.
            QMetaObject::invokeMethod(
                editor, [editor, id] { editor->removeNode(id); }, Qt::QueuedConnection);
        });
        headerRow->addWidget(m_remove);
    }
    m_column->addWidget(m_header);

    // An input node gets no section for incoming ports. Other nodes do, with a line of text in
    // place of the ports when they have none.
    if (m_node.kind != Kind::input) {
        m_column->addWidget(new Divider(this));
        QVBoxLayout *rows = nullptr;
        m_column->addWidget(section(this, &rows));
        if (m_node.inputDescriptors.isEmpty())
            rows->addWidget(label(QStringLiteral("no inputs"), 8, 0.35, this));
        for (const FunctionGraphEditor::Port &port : std::as_const(m_node.inputDescriptors)) {
            auto *line = new QWidget(this);
            QHBoxLayout *layout = row(line);
            auto *dot = new GraphPortDot(green(), line);
            // The purpose is the key under which collectFrames() and the tooltip find the dot
            // again, so it has to be unique within the node.
            m_inputDots.insert(port.purpose, dot);
            layout->addWidget(dot);
            layout->addWidget(label(port.label, 9, 1, line));
            layout->addStretch(1);
            layout->addSpacing(4);
            if (m_node.kind != Kind::output)
                layout->addWidget(label(typeDisplayName(port.type), 8, 0.35, line));
            rows->addWidget(line);
        }
    }
    if (!m_node.parameterSchema.empty()) {
        m_column->addWidget(new Divider(this));
        QVBoxLayout *rows = nullptr;
        m_column->addWidget(section(this, &rows));
        for (const TesselParameter &parameter : m_node.parameterSchema)
            rows->addWidget(parameterRow(parameter));
    }
    // An output node ends the graph and gets no dot here; m_outputDot then stays null, and the hit
    // test, the tooltip and the frames all allow for that.
    if (m_node.kind != Kind::output) {
        m_column->addWidget(new Divider(this));
        QVBoxLayout *rows = nullptr;
        m_column->addWidget(section(this, &rows));
        auto *line = new QWidget(this);
        QHBoxLayout *layout = row(line);
        layout->addStretch(1);
        if (m_node.kind != Kind::input)
            layout->addWidget(label(m_node.outputType, 8, 0.35, line));
        m_outputDot = new GraphPortDot(TesselPreferences::tesselDefaultSelectionColour().toQColor(), line);
        layout->addWidget(m_outputDot);
        rows->addWidget(line);
    }
    // A dot can shift inside the card when its row moves, without the card itself moving.
    // Listening to the descendants lets eventFilter() announce that too. The header already has
    // the filter.
    for (QWidget *child : findChildren<QWidget *>())
        if (child != m_header)
            child->installEventFilter(this);
    // The controls were made blank: their text, check marks and menu entries arrive only with this
    // call. The size is settled after it.
    refreshValues();
    adjustSize();
}

// Makes one row, with the title on the left and a control chosen by the parameter's kind. Each
// control gets a way to write to the editor and a refresher that reads the node; refreshValues()
// later runs the refreshers.
QWidget *GraphNodeCard::parameterRow(const TesselParameter &parameter)
{
    auto *line = new QWidget(this);
    QHBoxLayout *layout = row(line);
    QLabel *title = label(parameter.label(), 9, 0.55, line);
    // As with the card's name, a long title gives way so that the control keeps its fixed width.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);
    layout->addSpacing(4);
    const QString key = parameter.key();
    const QString id = m_node.id;
    FunctionGraphEditor *editor = &m_editor;
    // Looks at m_node anew on each call, so a refresher made once still shows the values that a
    // later setNode() brought.
    const auto stored = [this] { return m_node.parameters; };
    QWidget *control = nullptr;
    using PK = TesselParameterKind;

    // Returns the frame to lay out and the edit to connect. The lambdas that outlive this call
    // take their captures by value.
    const auto textField
        = [&](int width, int pixels, std::function<QString()> shown, std::function<void(const QString &)> write) {
              QWidget *framed = nullptr;
              QLineEdit *edit = field(width, pixels, &framed);
              edit->setObjectName(QStringLiteral("field:") + key);
              // textEdited is sent for typing but not for setText(), so a refresh is not written
              // back to the editor as if the user had made it.
              QObject::connect(edit, &QLineEdit::textEdited, this, write);
              m_refreshers.insert(key, [edit, shown] {
                  // The field being typed in keeps its text; the others show what is stored.
                  if (!edit->hasFocus() && edit->text() != shown())
                      edit->setText(shown());
              });
              return std::pair{framed, edit};
          };

    // Why the typed text was refused, or how it was rounded, as the field's tip.
    const auto explainTyping = [](QLineEdit *edit, bool whole) {
        // Runs at each keystroke. Text that reads without a message gives an empty tip, which
        // clears the one left by earlier text.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, whole](const QString &text) {
            edit->setToolTip(SheetNumberField::read(text, whole).message.value_or(QString()));
        });
    };

    switch (parameter.kind()) {
    case PK::Number: {
        // Text that does not parse, such as a field just emptied, is not passed on: the stored
        // number stays as it was while the user goes on typing.
        auto [framed, edit] = textField(
            52, 10, [stored, key] { return GraphNodeRowText::numberText(ParameterBindings::number(stored(), key)); },
            [editor, id, key](const QString &text) {
                if (const std::optional<double> value = GraphNodeRowText::parseNumber(text))
                    editor->setParameter(id, key, TCValue(*value));
            });
        explainTyping(edit, false);
        control = framed;
        break;
    }
    case PK::Integer: {
        auto [framed, edit] = textField(
            40, 10, [stored, key] { return GraphNodeRowText::integerText(ParameterBindings::integer(stored(), key)); },
            [editor, id, key](const QString &text) {
                // A fraction is rounded, and the field's tip says so.
                if (const std::optional<double> value = SheetNumberField::read(text, true).value)
                    editor->setParameter(id, key, TCValue(qint64(*value)));
            });
        explainTyping(edit, true);
        control = framed;
        break;
    }
    case PK::Bool: {
        auto *box = new PlainCheckBox(line);
        box->setObjectName(QStringLiteral("field:") + key);
        // clicked, unlike toggled, is not sent by setChecked(), so the refresher below cannot
        // trigger a write.
        QObject::connect(box, &QCheckBox::clicked, this,
            [editor, id, key](bool checked) { editor->setParameter(id, key, TCValue(checked)); });
        m_refreshers.insert(key, [box, stored, key] { box->setChecked(ParameterBindings::flag(stored(), key)); });
        control = box;
        break;
    }
    case PK::String: {
        // This one parameter holds a key to compare by, so it gets a menu of suggestions beside
        // its field. Other text parameters get the plain field and are stored as typed.
        const bool compareKey = m_node.functionName == u"JoinSimilar" && key == u"parameter";
        if (!compareKey) {
            auto [framed, edit] = textField(
                66, 10, [stored, key] { return ParameterBindings::text(stored(), key); },
                [editor, id, key](const QString &text) { editor->setParameter(id, key, TCValue(text)); });
            control = framed;
            break;
        }
        // The key has a shown and a stored form. Reading goes through shownCompareKey(), and both
        // typing and picking go through storedCompareKey(), so the two ways of entering a key
        // store it alike. The field is 10 narrower than the plain one.
        auto [framed, edit] = textField(
            56, 10, [stored, key] { return GraphNodeRowText::shownCompareKey(ParameterBindings::text(stored(), key)); },
            [editor, id, key](const QString &text) {
                editor->setParameter(id, key, TCValue(GraphNodeRowText::storedCompareKey(text)));
            });
        auto *menu = new InspectorKeySuggestionMenu(line);
        menu->setObjectName(QStringLiteral("compareKeys"));
        InspectorKeySuggestionGroup group;
        group.name = QStringLiteral("Parameter");
        for (const auto &[suggested, detail] : {std::pair{QStringLiteral("pitchF"), QStringLiteral("Fractional pitch")},
                 std::pair{QStringLiteral("start"), QStringLiteral("Start time, in seconds")},
                 std::pair{QStringLiteral("Gap"), QStringLiteral("The silence before the next event, in seconds")}}) {
            InspectorKeySuggestion suggestion;
            suggestion.key = suggested;
            suggestion.detail = detail;
            group.suggestions.append(suggestion);
        }
        menu->setInputs(
            {group}, QStringLiteral("Choose what to compare"), [editor, id, key](const InspectorKeySuggestion &picked) {
                editor->setParameter(id, key, TCValue(GraphNodeRowText::storedCompareKey(picked.key)));
            });
        // Added before the control, which joins the layout at the end of the method, so the menu
        // stands to the left of the field.
        layout->addWidget(menu);
        control = framed;
        break;
    }
    case PK::Choice: {
        auto *menu = new TesselSmallMenu(line);
        menu->setObjectName(QStringLiteral("field:") + key);
        menu->setFixedWidth(70);
        // Two parallel lists in the same order: choices is what the bindings work with, options is
        // what the menu shows. A parameter without choices leaves both empty.
        TCArray choices;
        QList<TesselSmallMenuOption> options;
        for (const QString &choice : parameter.choices().value_or(QStringList())) {
            choices.append(TCValue(choice));
            options.append({choice, choice});
        }
        menu->setOnSelect([editor, id, key, choices](const std::optional<QString> &chosen) {
            if (!chosen)
                return;
            // A scratch dictionary: setChoice() decides in what form the choice is kept, and only
            // the value under this key is handed on to the editor.
            TCDictionary values;
            ParameterBindings::setChoice(values, key, choices, *chosen);
            editor->setParameter(id, key, values.value(key));
        });
        // The menu's entries are set here and nowhere else, together with the current choice, so
        // it has none until the first refresh.
        m_refreshers.insert(key, [menu, options, choices, stored, key] {
            menu->setInputs(options, ParameterBindings::choice(stored(), key, choices), QStringLiteral("\u2014"),
                std::nullopt, TesselSmallMenuSize::compact);
        });
        control = menu;
        break;
    }
    case PK::IntegerList:
    case PK::NumberList: {
        // Fixed once per row and captured by the lambdas, so showing, reading and the tip all
        // treat the list as the same kind.
        const bool integers = parameter.kind() == PK::IntegerList;
        auto [framed, edit] = textField(
            66, 9,
            [stored, key, integers] {
                const TCValue value = stored().value(key);
                return integers ? ParameterBindings::integerListText(value) : ParameterBindings::numberListText(value);
            },
            [editor, id, key, integers](const QString &text) {
                // A list with a piece that is no finite number is not taken; the field's tip says why.
                if (const std::optional<TCArray> values = SheetNumberListField::read(text, integers).values)
                    editor->setParameter(id, key, TCValue(*values));
            });
        // Lists have a reader of their own, so explainTyping(), which reads a single number, does
        // not serve here.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, integers](const QString &text) {
            edit->setToolTip(SheetNumberListField::read(text, integers).message.value_or(QString()));
        });
        edit->setPlaceholderText(QStringLiteral("comma-sep"));
        control = framed;
        break;
    }
    default:
        break;
    }
    // A kind not handled above leaves control null: the row then shows its title alone and is not
    // entered in m_controls.
    if (control) {
        layout->addWidget(control);
        m_controls.insert(key, control);
    }
    return line;
}

// Refreshers read m_node, so it must hold the new values before this is called. Their order does
// not matter, as each touches only its own control.
void GraphNodeCard::refreshValues()
{
    for (const auto &refresh : std::as_const(m_refreshers))
        refresh();
}

// Decides whether the present widgets can stay. Position and parameter values are not compared,
// because place() and refreshValues() bring those up to date without a rebuild.
struct GraphNodeCard::Shape
{
    static bool same(
        const FunctionGraphEditor::Node &a, const FunctionGraphEditor::Node &b, bool removable, bool hasRemove)
    {
        // For the subgraph only its presence counts, since all it adds is the badge. Whether the
        // node is removable is checked against the button the card now has. Equal schema sizes are
        // settled here, so the loop below can index both.
        if (a.kind != b.kind || a.functionName != b.functionName || bool(a.subgraph) != bool(b.subgraph)
            || a.inputDescriptors != b.inputDescriptors || a.outputType != b.outputType
            || a.parameterSchema.size() != b.parameterSchema.size() || removable != hasRemove)
            return false;
        for (size_t index = 0; index < a.parameterSchema.size(); ++index)
            if (a.parameterSchema[index].key() != b.parameterSchema[index].key()
                || a.parameterSchema[index].kind() != b.parameterSchema[index].kind())
                return false;
        return true;
    }
};

// All three comparisons need the old node, so they are made before it is overwritten; build(),
// refreshValues() and place() then work from the new one.
void GraphNodeCard::setNode(const FunctionGraphEditor::Node &node)
{
    const bool sameShape = Shape::same(m_node, node, m_editor.canRemoveNode(node.id), m_remove != nullptr);
    const bool valuesChanged = !(m_node.parameters == node.parameters);
    const bool moved = m_node.position != node.position;
    m_node = node;
    // build() ends with a refresh of its own, so changed values need handling only when the
    // widgets are kept.
    if (!sameShape)
        build();
    else if (valuesChanged)
        refreshValues();
    // A rebuilt card may have another height, and then its corner moves even if the node's
    // position did not.
    if (moved || !sameShape)
        place();
}

// A node's position is the centre of its card, while a widget is moved by its top left corner. A
// 160 by 91 card at (200, 150) has its corner at (120, 104.5), which rounds to (120, 105). The
// size hint is used because the card may not have been resized to its layout yet.
void GraphNodeCard::place()
{
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    const QPointF topLeft = m_node.position - QPointF(size.width() / 2.0, size.height() / 2.0);
    move(int(std::lround(topLeft.x())), int(std::lround(topLeft.y())));
}

// Adds to the given hash without clearing it, so several cards can fill the same one. All frames
// are in canvas coordinates: for a card at (120, 105), a dot at (7, 30) inside it is entered at
// (127, 135).
void GraphNodeCard::collectFrames(QHash<QString, QRectF> &frames) const
{
    frames.insert(FunctionGraphEditor::nodeKey(m_node.id), QRectF(geometry()));
    const auto frameOf = [this](const QWidget *dot) {
        return QRectF(QPointF(dot->mapTo(this, QPoint(0, 0))) + QPointF(pos()), QSizeF(dot->size()));
    };
    for (auto dot = m_inputDots.cbegin(); dot != m_inputDots.cend(); ++dot)
        frames.insert(FunctionGraphEditor::inputKey(m_node.id, dot.key()), frameOf(dot.value()));
    if (m_outputDot)
        frames.insert(FunctionGraphEditor::outputKey(m_node.id), frameOf(m_outputDot));
}

// The mapping is done on whole points and the lost fraction is put back. With the canvas starting
// at 100, a global 300.6 rounds to 301, maps to 201, and adding -0.4 gives 200.6.
QPointF GraphNodeCard::toCanvas(const QPointF &global) const
{
    return QPointF(parentWidget()->mapFromGlobal(global.toPoint())) + (global - global.toPoint());
}

bool GraphNodeCard::nearOutputDot(const QPointF &local) const
{
    if (!m_outputDot)
        return false;
    // The dot sits in nested rows, so its corner is mapped to the card first, the system local is
    // in. The target is a circle around the dot's centre, edge included.
    const QPointF centre
        = QRectF(QPointF(m_outputDot->mapTo(this, QPoint(0, 0))), QSizeF(m_outputDot->size())).center();
    const QPointF offset = local - centre;
    return std::hypot(offset.x(), offset.y()) <= GraphPortDot::hitDiameter / 2;
}

bool GraphNodeCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                break;
            // Kept in canvas coordinates, because the card moves under the pointer during the drag
            // and points relative to it would shift along.
            m_pressAt = toCanvas(mouse->globalPosition());
            m_moveStart.reset();
            m_moving = false;
            return true;
        }
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_pressAt || !(mouse->buttons() & Qt::LeftButton))
                break;
            const QPointF translation = toCanvas(mouse->globalPosition()) - *m_pressAt;
            // Shorter travel is swallowed, so a click does not nudge the node: (6, 7) is about 9.2
            // and waits, (6, 8) is exactly 10 and starts the move. Once m_moving is set, coming
            // back within that distance still moves the card.
            if (!m_moving && std::hypot(translation.x(), translation.y()) < 10)
                return true;
            m_moving = true;
            // The start is remembered once. Each event adds the whole translation to it, so later
            // changes of m_node.position are not counted twice.
            if (!m_moveStart)
                m_moveStart = m_node.position;
            const std::optional<QRectF> frame = m_editor.nodeFrame(m_node.id);
            // These limits are for the centre and keep the card's corner at least 8 from the
            // canvas's left and top edges: a 160 by 90 frame cannot go below (88, 53). There is no
            // limit to the right or downwards.
            const double minimumX = frame ? frame->width() / 2 + 8 : 8;
            const double minimumY = frame ? frame->height() / 2 + 8 : 8;
            const QPointF moved = *m_moveStart + translation;
            m_editor.moveNode(m_node.id, QPointF(std::max(moved.x(), minimumX), std::max(moved.y(), minimumY)));
            return true;
        }
        // With m_pressAt empty, further mouse moves are no longer taken as a drag.
        case QEvent::MouseButtonRelease:
            m_pressAt.reset();
            m_moveStart.reset();
            m_moving = false;
            return true;
        default:
            break;
        }
    }
    // Header events that were not consumed above get here as well. The card's own moves and
    // resizes are left to moveEvent() and resizeEvent(), which emit the signal themselves.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && watched != this)
        emit framesMoved();
    return QWidget::eventFilter(watched, event);
}

bool GraphNodeCard::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString tip;
        const QPointF at = help->pos();
        // The same circle as for starting a connection, so the tip appears wherever the dot counts
        // as hit.
        const auto near = [&](const GraphPortDot *dot) {
            const QPointF centre = QRectF(QPointF(dot->mapTo(this, QPoint(0, 0))), QSizeF(dot->size())).center();
            return std::hypot(at.x() - centre.x(), at.y() - centre.y()) <= GraphPortDot::hitDiameter / 2;
        };
        // The loop does not stop at the first hit: if circles overlap, the later port's text
        // replaces the earlier one, and the output's text below replaces both.
        for (const FunctionGraphEditor::Port &port : std::as_const(m_node.inputDescriptors))
            if (const GraphPortDot *dot = m_inputDots.value(port.purpose); dot && near(dot))
                tip = port.label + QStringLiteral(": ") + typeDisplayName(port.type);
        if (m_outputDot && near(m_outputDot))
            tip = QStringLiteral("output: ") + m_node.outputType;
        if (!tip.isEmpty() && TesselTooltips::isEnabled())
            QToolTip::showText(help->globalPos(), tip, this);
        else
            QToolTip::hideText();
        // Handled even when there is nothing to say; in that case the hideText() above has removed
        // a tip still showing from another dot.
        return true;
    }
    return QWidget::event(event);
}

void GraphNodeCard::mousePressEvent(QMouseEvent *event)
{
    // Connections start at the output dot only. Any other press goes to QWidget, which does not
    // accept it, so it can travel on to the canvas.
    if (event->button() == Qt::LeftButton && nearOutputDot(event->position())) {
        m_connecting = true;
        m_editor.setPendingConnection(
            FunctionGraphEditor::PendingConnection{m_node.id, toCanvas(event->globalPosition())});
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void GraphNodeCard::mouseMoveEvent(QMouseEvent *event)
{
    // The pending connection is replaced as a whole each time, with its free end at the pointer.
    if (m_connecting) {
        m_editor.setPendingConnection(
            FunctionGraphEditor::PendingConnection{m_node.id, toCanvas(event->globalPosition())});
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void GraphNodeCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_connecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The drag is ended and the id, editor and end point are taken into locals before connect() is
    // called. The local reference is bound to the editor itself, so it stays valid without the
    // card.
    m_connecting = false;
    const QString from = m_node.id;
    FunctionGraphEditor &editor = m_editor;
    const QPointF end = toCanvas(event->globalPosition());
    // Connecting may remake this card (a new validation, new frames): nothing of it is used after.
    if (const std::optional<FunctionGraphEditor::PortLocation> port = editor.inputPort(end))
        editor.connect(from, port->nodeID, port->purpose);
    // Done whether or not a port was hit, so letting go over empty canvas simply drops the pending
    // line.
    editor.setPendingConnection(std::nullopt);
}

void GraphNodeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QColor fill = palette().color(QPalette::Window);
    const QColor border = TesselKitColours::faded(TesselKitColours::secondary(palette()), 0.35);
    // The look is built from the size and both colours. Together with the constant corner radius,
    // that is all the picture depends on; anything new that the lambda draws with should go into
    // the look as well.
    GraphSpriteCache::draw(painter, QPointF(), bounds,
        GraphSpriteCache::look({1, bounds.width(), bounds.height()}, {fill, border}), [&](QPainter &on) {
            QPainterPath shape;
            shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
            on.fillPath(shape, fill);
            // The border lies inside the card.
            on.setPen(QPen(border, 1));
            on.setBrush(Qt::NoBrush);
            // A pen of width 1 is centred on its path, so the path is pulled in by half of that.
            // The radius shrinks by the same half: 6.5 plus 0.5 puts the border's outer edge on
            // the fill's curve of 7.
            on.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
        });
}

void GraphNodeCard::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit framesMoved();
}

// Growing from the top left corner would shift the centre away from the node's position, so the
// card is placed again before the new frames are announced. place() only moves the card, so it
// does not lead back here.
void GraphNodeCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
    emit framesMoved();
}
