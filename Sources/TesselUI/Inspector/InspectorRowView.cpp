/*
 * Paints one inspector row and runs its editing, tool tips, context menu and parameter drags. New
 * state arrives through setInputs, which compares it with the held inputs, measures again what
 * changed, then places the field and picker. Painting records where the linked name and the detail
 * marks lie, and the mouse and tool-tip handlers read those frames, so they answer for the last
 * paint. An edit goes from the mouse press through openField to commit and closeField. The row
 * never changes its own value: it reports through callbacks and shows the result once new inputs
 * come in.
 */
#include "Inspector/InspectorRowView.h"

#include "Controls/TesselSymbol.h"
#include "Controls/TesselTooltips.h"
#include "Input/LogicalModifiers.h"
#include "Inspector/InspectorChoicePicker.h"
#include "Inspector/InspectorFileRowFit.h"
#include "Inspector/InspectorRowMenu.h"
#include "Inspector/ParameterLinkDropDelegate.h"
#include "Layout/PaintedTextLog.h"
#include "Menus/NativeMenuPresenter.h"
#include "Text/ShownText.h"
#include "Text/TesselFont.h"
#include "Text/TesselFontScope.h"
#include "Windows/KitDialogs.h"

#include <QtCore/QEvent>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QFontMetricsF>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>

#include <cmath>
#include <map>
#include <memory>

namespace {

// InspectorRowRules and fileNameFitsOnKeyRow write these distances as plain numbers: 16 is twice
// the horizontal padding and 6 is the cluster spacing. Changing one here means changing it there
// too.
constexpr double horizontalPadding = 8;
constexpr double verticalPadding = 4;
constexpr double lineSpacing = 2;
constexpr double clusterSpacing = 6;

} // namespace

/// The row's fonts at one text size, made once for each size: long lists measure and paint them for
/// every row.
struct InspectorRowFonts
{
    explicit InspectorRowFonts(int adjustment)
        : label(tesselFont(TesselFontRole::label, adjustment))
        , slanted([this] {
            QFont font = label;
            font.setItalic(true);
            return font;
        }())
        , value(tesselFont(TesselFontRole::value, adjustment))
        , type(tesselFont(TesselFontRole::label, adjustment, QFont::Normal))
        , labelMetrics(label)
        , slantedMetrics(slanted)
        , valueMetrics(value)
        , typeMetrics(type)
        , keyLineHeight(std::ceil(std::max(labelMetrics.height(), valueMetrics.height() + 4)))
    { }

    const QFont &labelFont(bool italic) const { return italic ? slanted : label; }
    const QFontMetricsF &metrics(bool italic) const { return italic ? slantedMetrics : labelMetrics; }

    /// The width kept for one symbol: the "link" glyph's at the label size (the roles are set in pixels).
    double iconWidth() const
    {
        // pixelSize() is -1 for a font set in points, hence the fallback to the point size. The
        // icon helper takes an offset from 10, so a 12-pixel label passes 2.
        const double size = std::max(label.pixelSize() > 0 ? double(label.pixelSize()) : label.pointSizeF(), 6.0);
        return InspectorFileRowFit::linkIconWidth(size - 10);
    }

    static const InspectorRowFonts &at(int adjustment)
    {
        // Main thread only, as every view.
        static std::map<int, std::unique_ptr<InspectorRowFonts>> made;
        // The first request for a size inserts a null pointer, which is then filled. Entries are
        // never removed, so the references handed out stay valid while rows use them.
        std::unique_ptr<InspectorRowFonts> &fonts = made[adjustment];
        if (!fonts)
            fonts = std::make_unique<InspectorRowFonts>(adjustment);
        return *fonts;
    }

    // Members are initialised in this order, whatever the constructor's list says: the slanted
    // font copies the label, the metrics need their fonts, and the line height needs the metrics.
    // Keep the order when adding one.
    QFont label;
    QFont slanted;
    QFont value;
    QFont type;
    QFontMetricsF labelMetrics;
    QFontMetricsF slantedMetrics;
    QFontMetricsF valueMetrics;
    QFontMetricsF typeMetrics;
    double keyLineHeight;
};

namespace {

// A lock is 11.7 wide at every text size, while the other marks grow with the label font. A mode
// mark adds 4 for the part that sticks out, which paintEvent takes off again to find the symbol
// itself.
double badgeWidth(const InspectorRowRules::Badge &badge, const InspectorRowFonts &fonts)
{
    using Role = InspectorRowRules::Badge::Role;
    if (badge.role == Role::lock)
        return 1.3 * 9;
    return fonts.iconWidth() + (badge.modeMark.isEmpty() ? 0 : 4);
}

void paintSymbol(QPainter &painter, const QRectF &rect, const QString &name, const QColor &colour, double opacity)
{
    const double side = std::min(rect.width(), rect.height());
    // The square sits at the left edge and is centred vertically: in a frame 12 wide and 18 high
    // it is 12 by 12 and starts 3 below the top.
    const QRectF square(rect.left(), rect.center().y() - side / 2, side, side);
    const double before = painter.opacity();
    // Multiplied with the painter's opacity rather than replacing it, so a mark fades along with a
    // row that is being dragged.
    painter.setOpacity(before * opacity);
    TesselSymbol::paint(painter, square, name, colour);
    painter.setOpacity(before);
}

} // namespace

InspectorRowView::InspectorRowView(QWidget *parent)
    : QWidget(parent)
{
    // The fixed vertical policy makes sizeHint decide the height, so whatever adds or removes a
    // line must call updateGeometry. Mouse tracking is needed because the hand cursor over a
    // linked name follows moves with no button held.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void InspectorRowView::makeField()
{
    // Made on the first edit: a long list of rows would otherwise carry a field each.
    if (m_field != nullptr)
        return;
    m_field = new QLineEdit(this);
    m_field->setFont(fonts().value);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->hide();
    // The filter is how a loss of focus becomes a commit; see eventFilter.
    m_field->installEventFilter(this);
    m_field->setAccessibleName(m_inputs.row.key);
    // textEdited fires for typing but not for setText, so code that sets the field's text must
    // also set m_text itself.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_text = text; });
    // The commit must come first: closeField hides the field in a state where the event filter no
    // longer commits, so the draft would otherwise go unwritten.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        commit();
        closeField();
    });
}

// Returns a reference to one shared runner, so replacing it changes how the menus of all rows are
// run. dragRunner works the same way; both defaults block until the menu or drag has ended.
std::function<void(QMenu &, const QPoint &)> &InspectorRowView::menuRunner()
{
    static std::function<void(QMenu &, const QPoint &)> runner = [](QMenu &menu, const QPoint &at) { menu.exec(at); };
    return runner;
}

std::function<Qt::DropAction(QDrag &)> &InspectorRowView::dragRunner()
{
    static std::function<Qt::DropAction(QDrag &)> runner = [](QDrag &drag) { return drag.exec(Qt::MoveAction); };
    return runner;
}

void InspectorRowView::setInputs(InspectorRowInputs inputs, InspectorRowCallbacks callbacks)
{
    // These comparisons need the old inputs and must stay above the move into m_inputs. A negative
    // m_labelWidth counts as never measured and forces the first full pass.
    const bool ownerChanged = inputs.inspectedObjectID != m_inputs.inspectedObjectID;
    const bool valueChanged = inputs.row.value != m_inputs.row.value;
    const bool sizeChanged = m_labelWidth < 0 || inputs.row.linkedToName != m_inputs.row.linkedToName
        || inputs.row.linkable != m_inputs.row.linkable || inputs.availableWidth != m_inputs.availableWidth
        || inputs.row.refusal != m_inputs.row.refusal;
    const bool labelChanged
        = m_labelWidth < 0 || inputs.row.key != m_inputs.row.key || inputs.row.removable != m_inputs.row.removable;
    const bool unchanged = m_labelWidth >= 0 && inputs.row == m_inputs.row && inputs.editable == m_inputs.editable
        && !ownerChanged && inputs.linkColour == m_inputs.linkColour && !sizeChanged
        && inputs.automationCandidates == m_inputs.automationCandidates
        && inputs.parameterLinkCandidates == m_inputs.parameterLinkCandidates
        && inputs.currentAudioFileName == m_inputs.currentAudioFileName
        && inputs.currentVideoFileName == m_inputs.currentVideoFileName
        && inputs.audioFileCandidates == m_inputs.audioFileCandidates
        && inputs.videoFileCandidates == m_inputs.videoFileCandidates && inputs.drag == m_inputs.drag;
    m_inputs = std::move(inputs);
    if (labelChanged) {
        m_labelWidth = fonts().metrics(m_inputs.row.removable).horizontalAdvance(m_inputs.row.displayLabel());
        // Assistive tools find a row, its field and its pop-up by the key, as its label reads.
        setAccessibleName(m_inputs.row.key);
        if (m_field != nullptr)
            m_field->setAccessibleName(m_inputs.row.key);
        if (m_picker != nullptr)
            m_picker->setAccessibleName(m_inputs.row.key);
    }
    // The reason a typed text was refused is read out with the row, as it shows beside the field.
    if (accessibleDescription() != m_inputs.row.refusal.value_or(QString()))
        setAccessibleDescription(m_inputs.row.refusal.value_or(QString()));
    // A new list that leaves this row as it was costs nothing more: no layout, no paint.
    m_callbacks = std::move(callbacks);
    // The callbacks have been replaced by now even for an unchanged row, since function objects
    // cannot be compared. Rows with choices carry on regardless, because the picker holds its own
    // copy of onEdit that placePicker has to renew.
    if (unchanged && !m_editingUI && !m_inputs.row.choices)
        return;
    if (m_editingUI) {
        // A draft is bound to the object it was loaded for: a new object reloads it, so the old
        // object's text can never be written to the new one.
        if (ownerChanged) {
            // Mixed values reload as an empty draft, the same start that openField gives them.
            m_text = m_inputs.row.isMultipleValues ? QString() : m_inputs.row.value;
            m_textOwnerID = m_inputs.inspectedObjectID;
            m_field->setText(m_text);
        } else if (valueChanged && !m_field->hasFocus()) {
            // Reached only while the field lacks focus, so a new value from outside does not
            // overwrite what the user is typing.
            m_text = m_inputs.row.value;
            m_field->setText(m_text);
        }
        // Asks whether the new inputs would still show a field. If the row has become read-only,
        // say, the field closes and its draft is dropped without a commit.
        if (InspectorRowRules::valueCase(m_inputs.row, m_inputs.editable, true) != InspectorRowRules::ValueCase::field)
            closeField();
    }
    // measureValueLine updates m_valueBelow as well as reporting a change, and it has to run
    // before the field and picker are placed, because both take their line from that flag.
    const bool lineChanged = (sizeChanged || valueChanged || labelChanged) && measureValueLine();
    if (sizeChanged || lineChanged)
        updateGeometry();
    // Taking drops needs the drag state shared by the rows; a row with choices never takes part in
    // parameter links.
    if (const bool drops = m_inputs.drag != nullptr && !m_inputs.row.choices; drops != acceptDrops())
        setAcceptDrops(drops);
    placeField();
    placePicker();
    update();
}

void InspectorRowView::placePicker()
{
    const InspectorRow &row = m_inputs.row;
    // The picker is hidden rather than deleted, so a row that gets its choices back reuses it.
    if (InspectorRowRules::valueCase(row, m_inputs.editable, m_editingUI) != InspectorRowRules::ValueCase::choices) {
        if (m_picker != nullptr)
            m_picker->hide();
        return;
    }
    const bool made = m_picker == nullptr;
    if (made) {
        m_picker = new InspectorChoicePicker(this);
        m_picker->setAccessibleName(row.key);
    }
    // The handler keeps copies of the key and callback, so it does not depend on m_inputs, which
    // the edit it reports may replace.
    const QString key = row.key;
    const auto onEdit = m_callbacks.onEdit;
    m_picker->setChoices(*row.choices, row.value, [key, onEdit](const QString &option) {
        if (onEdit)
            onEdit(key, option);
    });
    // Its width decides whether it fits beside the key.
    if (made && measureValueLine())
        updateGeometry();
    const QSize size = m_picker->sizeHint();
    const double line = m_valueBelow ? keyLineHeight() + lineSpacing : 0;
    // Centres the picker on its line. With a key line of 18 and a picker 24 high, the top is 4 +
    // (18 - 24) / 2 = 1; a taller one would go negative and is held at 0 below.
    const double top = verticalPadding + line + (keyLineHeight() - size.height()) / 2;
    m_picker->setGeometry(
        int(width() - horizontalPadding - size.width()), int(std::max(top, 0.0)), size.width(), size.height());
    m_picker->show();
}

const InspectorRowFonts &InspectorRowView::fonts() const
{
    return InspectorRowFonts::at(m_fontAdjustment);
}

double InspectorRowView::keyLineHeight() const
{
    return fonts().keyLineHeight;
}

// Runs when the row is shown and when its font changes, and does nothing if the adjustment is the
// same. The label is measured first because the value's line depends on where the key's cluster
// ends. Geometry is updated even if the value stays on its line, since the line heights themselves
// have changed.
void InspectorRowView::followTextSize()
{
    const TesselFontScope *scope = TesselFontScope::of(this);
    const int adjustment = scope != nullptr ? scope->adjustment() : 0;
    if (adjustment == m_fontAdjustment)
        return;
    m_fontAdjustment = adjustment;
    m_labelWidth = fonts().metrics(m_inputs.row.removable).horizontalAdvance(m_inputs.row.displayLabel());
    if (m_field != nullptr)
        m_field->setFont(fonts().value);
    measureValueLine();
    updateGeometry();
    placeField();
    placePicker();
    update();
}

// Zero means that there is nothing to move below the key. File names give zero because
// showsDetailLine decides their place, and choices give zero until the picker exists, which is why
// placePicker measures again after making it.
double InspectorRowView::valueNeededWidth() const
{
    using namespace InspectorRowRules;
    const InspectorRow &row = m_inputs.row;
    switch (valueCase(row, m_inputs.editable, m_editingUI)) {
    case ValueCase::text:
    case ValueCase::readOnlyText:
    case ValueCase::field:
        // The field opens where the text was, so the row does not jump when an edit starts.
        return (row.key == QStringLiteral("type") ? fonts().typeMetrics : fonts().valueMetrics)
            .horizontalAdvance(ShownText::capped(row.value));
    case ValueCase::choices:
        return m_picker != nullptr ? m_picker->sizeHint().width() : 0;
    case ValueCase::fileName:
        break;
    }
    return 0;
}

// Moves the value down only if it does not fit and little of the line is left. At 300 wide the
// line is 284: a cluster ending at 220 leaves 66, under 40 percent (113.6), so a value needing 80
// goes below. A cluster ending at 100 leaves 186, so a value needing 250 stays and is elided.
bool InspectorRowView::valueBelowKey() const
{
    const double available = m_inputs.availableWidth > 0 ? m_inputs.availableWidth : double(width());
    const double line = available - 2 * horizontalPadding;
    const double needed = valueNeededWidth();
    // The negations also catch NaN, so a row without a usable width keeps its value on the key
    // line.
    if (!(line > 0) || !(needed > 0))
        return false;
    // Where a good part of the line is left beside the key, the value is cut there at its tail.
    const double room = horizontalPadding + line - clusterRight() - clusterSpacing;
    return needed > room && room < 0.4 * line;
}

// True only when the value has changed lines. The caller must then call updateGeometry, because
// sizeHint reads the flag stored here.
bool InspectorRowView::measureValueLine()
{
    const bool below = valueBelowKey();
    if (below == m_valueBelow)
        return false;
    m_valueBelow = below;
    return true;
}

// Adds up the same lines that paintEvent draws: key, value below it, link detail, refusal. A line
// added in one place and not in the other would be clipped or leave a gap.
QSize InspectorRowView::sizeHint() const
{
    double height = 2 * verticalPadding + keyLineHeight();
    if (m_valueBelow)
        height += lineSpacing + keyLineHeight();
    if (showsDetailLine())
        height += lineSpacing + fonts().labelMetrics.height();
    if (m_inputs.row.refusal)
        height += lineSpacing + double(refusalLines().size()) * fonts().labelMetrics.height();
    const double width
        = 2 * horizontalPadding + InspectorRowRules::leadingClusterMinWidth(m_inputs.row) + clusterSpacing + 40;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// Used by both sizeHint and paintEvent, so the height reserved and the lines drawn come from the
// same wrapping. At 300 available, a line is 300 - 16 - 6 = 278 wide.
QStringList InspectorRowView::refusalLines() const
{
    if (!m_inputs.row.refusal)
        return {};
    const double available = m_inputs.availableWidth > 0 ? m_inputs.availableWidth : double(width());
    const double line = available - 2 * horizontalPadding - clusterSpacing;
    QStringList lines;
    // With no usable width the reason stays one unwrapped line, so it still takes up height.
    if (!(line > 0))
        return {*m_inputs.row.refusal};
    QTextLayout layout(*m_inputs.row.refusal, fonts().label);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine next = layout.createLine(); next.isValid(); next = layout.createLine()) {
        // The width has to be set before the range is read, since it decides how much text the
        // line takes. createLine returns an invalid line once the text is used up, which ends the
        // loop.
        next.setLineWidth(line);
        lines.append(layout.text().mid(next.textStart(), next.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize InspectorRowView::minimumSizeHint() const
{
    // A minimum width of zero lets a narrow panel squeeze the row, while its full height is kept.
    return QSize(0, sizeHint().height());
}

bool InspectorRowView::fileNameFitsOnKeyRow() const
{
    const InspectorRow &row = m_inputs.row;
    if (!row.linkedToName || row.linkable)
        return false;
    const double available = m_inputs.availableWidth;
    // Before the list has measured the row the name is assumed to fit, which avoids a detail line
    // that might vanish at once.
    if (available <= 0 || !std::isfinite(available - 16))
        return true;
    const double keyWidth = fonts().metrics(row.removable).horizontalAdvance(row.displayLabel());
    const double nameWidth = fonts().valueMetrics.horizontalAdvance(*row.linkedToName);
    const double icon = fonts().iconWidth();
    // Starts at 1 for the link mark itself. The broken mark counts even without an inherited link,
    // because paintEvent then draws a warning beside the name.
    int icons = 1;
    icons += row.inheritedLinkKind ? 1 : 0;
    icons += row.linkBrokenReason ? 1 : 0;
    icons += row.parameterLinkedToName ? 1 : 0;
    icons += row.isLocked() ? 1 : 0;
    // With a key of 60, a name of 100 and one 12-wide icon, the right side is 60 + 18 + 6 + 100 +
    // 1 = 185, so the name fits from an available width of 201.
    return available - 16 >= keyWidth + (icon + 6) * icons + 6 + nameWidth + 1;
}

bool InspectorRowView::showsDetailLine() const
{
    const InspectorRow &row = m_inputs.row;
    // A linkable row always names its link on a line of its own, as its key line still shows the
    // value. A file link gets one only when its name does not fit beside the key.
    return row.linkedToName && (row.linkable || !fileNameFitsOnKeyRow());
}

void InspectorRowView::placeField()
{
    if (!m_editingUI)
        return;
    const double lineHeight = keyLineHeight();
    const double ideal = InspectorRowRules::valueFieldIdealWidth(m_text);
    const bool below = m_valueBelow;
    const std::optional<double> maxWidth = below ? std::optional<double>(width() - 2 * horizontalPadding)
                                                 : InspectorRowRules::valueMaxWidth(m_inputs.row, double(width()));
    // The floor is applied last, so 26 wins even where valueMaxWidth answers its own minimum of
    // 20. Five characters ask for 51.5 and get it if the room allows.
    const double fieldWidth = std::max(std::min(maxWidth.value_or(ideal), ideal), 26.0);
    const double top = verticalPadding + (below ? lineHeight + lineSpacing : 0);
    m_field->setGeometry(QRectF(width() - horizontalPadding - fieldWidth, top, fieldWidth, lineHeight).toAlignedRect());
}

void InspectorRowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a width from the list the row measures against its own.
    if (!(m_inputs.availableWidth > 0) && (measureValueLine() || m_inputs.row.refusal))
        updateGeometry();
    // Both children hang from the right edge, so they must be moved whenever the width changes.
    placeField();
    placePicker();
}

QRectF InspectorRowView::labelFrame() const
{
    return QRectF(horizontalPadding, verticalPadding, m_labelWidth, keyLineHeight());
}

// Worked out afresh on each call and shared by painting, tool tips and clusterRight, so hits match
// what is drawn. If the label ends at 68 and icons are 12 wide, the first mark spans 74 to 86 and
// the next starts at 92.
QList<std::pair<InspectorRowRules::Badge, QRectF>> InspectorRowView::badgeFrames() const
{
    QList<std::pair<InspectorRowRules::Badge, QRectF>> frames;
    const QRectF label = labelFrame();
    double x = label.right();
    const QList<InspectorRowRules::Badge> badges = InspectorRowRules::leadingBadges(
        m_inputs.row, m_inputs.linkColour, palette().color(QPalette::PlaceholderText));
    for (const InspectorRowRules::Badge &badge : badges) {
        x += clusterSpacing;
        const double width = badgeWidth(badge, fonts());
        frames.append({badge, QRectF(x, label.top(), width, label.height())});
        x += width;
    }
    return frames;
}

double InspectorRowView::clusterRight() const
{
    const QList<std::pair<InspectorRowRules::Badge, QRectF>> frames = badgeFrames();
    const double natural = frames.isEmpty() ? labelFrame().right() : frames.last().second.right();
    const InspectorRow &row = m_inputs.row;
    // A file link's cluster keeps its natural width, so the name can sit beside it.
    if (row.linkedToName && !row.linkable)
        return natural;
    // Takes the larger of the measured width and the character estimate. A 10-character label
    // measuring 62 ends at 70, but its estimate of 79 puts the cluster's end at 87.
    return std::max(natural, horizontalPadding + InspectorRowRules::leadingClusterMinWidth(row));
}

QString InspectorRowView::tooltipAt(const QPointF &point) const
{
    // The linked name is tried first, then the key's marks, then the marks and refusal lines
    // recorded by the last paint. The first frame hit decides, even if its tool tip is empty.
    const InspectorRow &row = m_inputs.row;
    if (row.linkedToName && m_callbacks.onSelectLinkedFile && m_linkedNameFrame.contains(point))
        return InspectorRowRules::selectLinkedFileTooltip(*row.linkedToName);
    for (const auto &[badge, frame] : badgeFrames()) {
        if (!frame.contains(point))
            continue;
        if (badge.role == InspectorRowRules::Badge::Role::parameterLink)
            return QString();
        return badge.tooltip;
    }
    for (const auto &[frame, tooltip] : m_detailTooltips)
        if (frame.contains(point))
            return tooltip;
    return QString();
}

void InspectorRowView::paintEvent(QPaintEvent *)
{
    using namespace InspectorRowRules;
    const InspectorRow &row = m_inputs.row;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    // The row being dragged as a parameter fades until the drag ends.
    const double base = m_inputs.drag != nullptr && m_inputs.drag->draggingParameterKey == row.key ? 0.4 : 1.0;
    // Every later change of opacity has to multiply by this base and return to it, or the rest of
    // the row would lose the drag fade.
    painter.setOpacity(base);
    const QPalette &colours = palette();
    const double lineHeight = keyLineHeight();
    const QRectF keyLine(horizontalPadding, verticalPadding, width() - 2 * horizontalPadding, lineHeight);

    painter.setFont(fonts().labelFont(row.removable));
    painter.setPen(colours.color(QPalette::PlaceholderText));
    painter.drawText(labelFrame(), Qt::AlignLeft | Qt::AlignVCenter, row.displayLabel());
    PaintedTextLog::note(
        this, row.displayLabel(), labelFrame(), fonts().labelFont(row.removable), false, TesselFontRole::label);
    for (const auto &[badge, frame] : badgeFrames()) {
        const QRectF symbol(
            frame.left(), frame.top(), frame.width() - (badge.modeMark.isEmpty() ? 0 : 4), frame.height());
        const double side = badge.role == Badge::Role::lock ? std::min(symbol.width(), 9 * 1.3) : symbol.width();
        paintSymbol(painter, QRectF(symbol.left(), symbol.top(), side, symbol.height()), badge.symbol, badge.colour,
            badge.opacity);
        if (!badge.modeMark.isEmpty()) {
            const double mark = 6 * 1.3;
            // Centred on the symbol's right edge with the bottoms level: for a 12-wide symbol
            // ending at 86 and centred at height 13, the 7.8 square starts at 82.1 across and 11.2
            // down.
            const QRectF corner(symbol.right() - mark / 2, symbol.center().y() + side / 2 - mark, mark, mark);
            paintSymbol(painter, corner, badge.modeMark, badge.colour, 1);
        }
    }
    const double clusterEnd = clusterRight();

    const bool below = m_valueBelow;
    const std::optional<double> maxWidth = below ? std::nullopt : valueMaxWidth(row, m_inputs.availableWidth);
    const double room = below ? keyLine.width() : keyLine.right() - clusterEnd - clusterSpacing;
    const bool typeKey = row.key == QStringLiteral("type");
    const QFont &textFont = typeKey ? fonts().type : fonts().value;
    // The width limit estimates text at a narrower font than this one: a value that fits the room
    // the key leaves shows whole.
    const ValueCase shown = valueCase(row, m_inputs.editable, m_editingUI);
    const bool isText = shown == ValueCase::text || shown == ValueCase::readOnlyText;
    const QString shownValue = isText ? ShownText::capped(row.value) : QString();
    const double textWidth = isText ? QFontMetricsF(textFont).horizontalAdvance(shownValue) : 0.0;
    // The estimate may be widened to the real text but never past the room. In a 300-wide row with
    // an estimate of 199, a text of 150 and a cluster ending at 94, the room of 192 wins. Negative
    // room becomes zero in the rectangle below.
    const double valueWidth = std::min(std::max(maxWidth.value_or(keyLine.width()), textWidth), room);
    const QRectF valueRect(keyLine.right() - std::max(valueWidth, 0.0),
        below ? keyLine.bottom() + lineSpacing : keyLine.top(), std::max(valueWidth, 0.0), lineHeight);
    const QColor tint = linkTint(row, m_inputs.linkColour);
    // Cleared before anything is drawn, so that a link or mark that is gone leaves no spot behind
    // that still answers to the pointer.
    m_linkedNameFrame = QRectF();
    m_detailTooltips.clear();

    switch (shown) {
    case ValueCase::fileName:
        // If the name does not fit, nothing is drawn here and the detail line further down shows
        // it.
        if (fileNameFitsOnKeyRow()) {
            QFont font = fonts().value;
            font.setStrikeOut(bool(row.linkBrokenReason));
            painter.setFont(font);
            painter.setPen(row.linkBrokenReason ? QColor(Qt::red) : tint);
            QRectF nameRect = valueRect;
            if (row.linkBrokenReason) {
                const QRectF warning(
                    valueRect.right() - fonts().iconWidth(), valueRect.top(), fonts().iconWidth(), lineHeight);
                paintSymbol(painter, warning, QStringLiteral("exclamationmark.triangle.fill"), Qt::red, 1);
                m_detailTooltips.append({warning, *row.linkBrokenReason});
                // The warning keeps the right edge and the name gives way to it, so the elision
                // below works with the narrower width.
                nameRect.setRight(warning.left() - clusterSpacing);
            }
            const QString name
                = QFontMetricsF(font).elidedText(*row.linkedToName, Qt::ElideMiddle, std::max(nameRect.width(), 0.0));
            painter.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter, name);
            const double nameWidth = QFontMetricsF(font).horizontalAdvance(name);
            // Covers only the drawn text, so a click in the empty space to its left does not
            // select the file.
            m_linkedNameFrame = QRectF(nameRect.right() - nameWidth, nameRect.top(), nameWidth, lineHeight);
        }
        break;
    case ValueCase::readOnlyText:
    case ValueCase::text: {
        painter.setFont(textFont);
        painter.setPen(colours.color(QPalette::WindowText));
        // Multiplied with the base: a locked row that is being dragged shows its value at 0.4 ×
        // 0.45 = 0.18.
        painter.setOpacity(base * valueOpacity(row));
        painter.drawText(valueRect, Qt::AlignRight | Qt::AlignVCenter,
            QFontMetricsF(textFont).elidedText(shownValue, Qt::ElideRight, valueRect.width()));
        // The half pixel of tolerance keeps rounding from counting as text that is too wide.
        PaintedTextLog::note(this, shownValue, valueRect, textFont, textWidth > valueRect.width() + 0.5,
            typeKey ? TesselFontRole::label : TesselFontRole::value);
        painter.setOpacity(base);
        break;
    }
    // The picker and the field are child widgets and draw themselves.
    case ValueCase::choices:
    case ValueCase::field:
        break;
    }

    if (row.refusal) {
        // The last lines, under the value and any link line: the reason the typed text was not taken,
        // wrapped at the row's width.
        const QFont &font = fonts().label;
        const double lineH = fonts().labelMetrics.height();
        const QStringList lines = refusalLines();
        painter.setFont(font);
        painter.setPen(QColor(Qt::red));
        // Measured up from the bottom edge: in a row 60 high, two lines of 14 start at 60 - 4 - 28
        // = 28. This relies on the height reserved by sizeHint.
        double top = height() - verticalPadding - double(lines.size()) * lineH;
        // A single line sits at the right under the value; a wrapped one reads from the left.
        const Qt::Alignment side = lines.size() > 1 ? Qt::AlignLeft : Qt::AlignRight;
        for (const QString &line : lines) {
            const QRectF reason(keyLine.left() + clusterSpacing, top, keyLine.width() - clusterSpacing, lineH);
            painter.drawText(reason, side | Qt::AlignVCenter, line);
            PaintedTextLog::note(this, line, reason, font, false, TesselFontRole::label);
            m_detailTooltips.append({reason, *row.refusal});
            top += lineH;
        }
    }
    if (showsDetailLine()) {
        const std::optional<QString> broken = row.brokenLinkTooltip();
        QFont font = fonts().label;
        font.setStrikeOut(bool(broken));
        painter.setFont(font);
        const QColor colour = broken ? QColor(Qt::red) : tint;
        painter.setPen(colour);
        const double top = (below ? valueRect.bottom() : keyLine.bottom()) + lineSpacing;
        const double lineH = QFontMetricsF(font).height();
        const bool transfer = row.linkTransfer && !row.linkTransfer->isEmpty();
        // The marks' room is set aside before the name is elided, so they cannot be pushed out of
        // the row. With 12-wide icons, both marks take 36 and a 260-wide line leaves 224 for the
        // name.
        const double marks = (broken ? fonts().iconWidth() + clusterSpacing : 0)
            + (transfer ? fonts().iconWidth() + clusterSpacing : 0);
        const double indent = row.linkable ? 20 : clusterSpacing;
        const QRectF detail(keyLine.left() + indent, top, keyLine.width() - indent, lineH);
        const QString name
            = QFontMetricsF(font).elidedText(*row.linkedToName, Qt::ElideRight, std::max(detail.width() - marks, 0.0));
        const double nameWidth = QFontMetricsF(font).horizontalAdvance(name);
        // Automation names sit at the left, file names at the right edge.
        const double left = row.linkable ? detail.left() : detail.right() - nameWidth - marks;
        m_linkedNameFrame = QRectF(left, top, nameWidth, lineH);
        painter.drawText(m_linkedNameFrame, Qt::AlignLeft | Qt::AlignVCenter, name);
        double x = m_linkedNameFrame.right();
        if (broken) {
            const QRectF warning(x + clusterSpacing, top, fonts().iconWidth(), lineH);
            paintSymbol(painter, warning, QStringLiteral("exclamationmark.triangle.fill"), Qt::red, 1);
            m_detailTooltips.append({warning, *broken});
            x = warning.right();
        }
        if (transfer) {
            const QRectF function(x + clusterSpacing, top, fonts().iconWidth(), lineH);
            paintSymbol(painter, function, QStringLiteral("function"), tint, 1);
            m_detailTooltips.append({function, transferFunctionTooltip()});
        }
    }
}

void InspectorRowView::mousePressEvent(QMouseEvent *event)
{
    const InspectorRow &row = m_inputs.row;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Tested before editing, so on a linkable row a click on the name selects the link's target
    // and a click elsewhere opens the field.
    if (row.linkedToName && m_callbacks.onSelectLinkedFile && !m_linkedNameFrame.isEmpty()
        && m_linkedNameFrame.contains(event->position())) {
        m_callbacks.onSelectLinkedFile(row.key, *row.linkedToName);
        return;
    }
    const bool command = LogicalModifiers::from(event->modifiers()).command;
    // Only remembers where the press was; mouseMoveEvent starts the drag once the pointer has gone
    // far enough.
    if (command && !row.choices)
        m_commandPress = event->position().toPoint();
    if (!InspectorRowRules::clickEdits(row, m_inputs.editable, m_editingUI, command))
        return;
    if (row.isMultipleValues) {
        // "Edit" first, so that it is the default button (Return) and "Cancel" the one Escape takes.
        // Asked without waiting: the row may be gone (the window closed) before it is answered.
        const QPointer<InspectorRowView> self(this);
        KitDialogs::installed().ask(this, InspectorRowRules::multiEditTitle(),
            InspectorRowRules::multiEditMessage(row.key), {QStringLiteral("Edit"), QStringLiteral("Cancel")},
            [self](int answer) {
                // Answer 0 is the first button, "Edit". The row may have received other inputs
                // while the question was open, so it must still hold differing values. The field
                // then opens empty, and commitWrites refuses an empty draft, so leaving it at that
                // changes nothing.
                if (self && answer == 0 && self->m_inputs.row.isMultipleValues)
                    self->openField(QString());
            });
        return;
    }
    openField(row.value);
}

void InspectorRowView::openField(const QString &text)
{
    // The draft and its owner are set together, so text typed at once is never lost to a reload.
    m_text = text;
    m_textOwnerID = m_inputs.inspectedObjectID;
    // A new edit may write the same text as the one before it, for instance after the value was
    // changed elsewhere in between.
    m_lastCommittedText.reset();
    // Must be set before placeField, which returns at once while no edit is open.
    m_editingUI = true;
    makeField();
    m_field->setText(text);
    placeField();
    m_field->show();
    m_field->setFocus(Qt::MouseFocusReason);
    update();
}

void InspectorRowView::closeField()
{
    if (!m_editingUI || m_closing)
        return;
    // Hiding a focused field sends it a focus-out event. Both flags are in place before that, so
    // eventFilter does not commit a draft that is being dropped.
    m_closing = true;
    m_editingUI = false;
    m_field->hide();
    m_closing = false;
    update();
}

void InspectorRowView::commit()
{
    const InspectorRowRules::CommitState state{m_text, m_textOwnerID, m_lastCommittedText};
    if (!InspectorRowRules::commitWrites(m_inputs.row, m_inputs.inspectedObjectID, state))
        return;
    // Recorded before the callback, which may lead back into this row. After "12" is written over
    // "10", a second commit finds the same text and stops, even though row.value still reads "10".
    m_lastCommittedText = m_text;
    if (m_callbacks.onEdit)
        m_callbacks.onEdit(m_inputs.row.key, m_text);
}

bool InspectorRowView::eventFilter(QObject *watched, QEvent *event)
{
    // A loss of focus commits like Return does. The event still goes on to the field, which needs
    // it for its own state.
    if (watched == m_field && m_field != nullptr && event->type() == QEvent::FocusOut && m_editingUI && !m_closing) {
        commit();
        closeField();
    }
    return QWidget::eventFilter(watched, event);
}

bool InspectorRowView::event(QEvent *event)
{
    // The text-size scope is looked up when the row is shown, so a row made earlier picks up the
    // right size before it is seen.
    if (event->type() == QEvent::Show || event->type() == QEvent::FontChange)
        followTextSize();
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = TesselTooltips::isEnabled() ? tooltipAt(help->pos()) : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        QToolTip::hideText();
        // Qt offers an ignored tool-tip event to the parent widgets, so one of them can show its
        // own tip where the row has none.
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void InspectorRowView::mouseMoveEvent(QMouseEvent *event)
{
    const InspectorRow &row = m_inputs.row;
    const bool overName
        = row.linkedToName && m_callbacks.onSelectLinkedFile && m_linkedNameFrame.contains(event->position());
    if (overName)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (m_commandPress && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_commandPress).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag starts, so one press gives at most one drag.
        m_commandPress.reset();
        // The Command key is read again at the start of the drag.
        if (LogicalModifiers::from(event->modifiers()).command)
            startParameterDrag();
        // Nothing may touch the row after this point: the drag runs its own event loop, during
        // which the row can be deleted.
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void InspectorRowView::mouseReleaseEvent(QMouseEvent *event)
{
    m_commandPress.reset();
    QWidget::mouseReleaseEvent(event);
}

void InspectorRowView::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void InspectorRowView::startParameterDrag()
{
    InspectorDragState *state = m_inputs.drag;
    const InspectorRow &row = m_inputs.row;
    if (state == nullptr || !row.parameterLinkTargetable || row.choices)
        return;
    // A copy, because new inputs may replace the row while the drag runs.
    const QString key = row.key;
    // Has to be set before the drag starts: the rows it passes over compare the dragged key with
    // this one and refuse anything else. Listeners are told at once, so they see the drag from its
    // beginning.
    state->draggingParameterKey = key;
    state->dragCursorPoint.reset();
    state->notify();
    update();
    auto *data = new QMimeData;
    data->setText(key);
    data->setData(QString::fromLatin1(ParameterLinkDropDelegate::mimeType), key.toUtf8());
    // The drag is a child of this row and may be deleted along with it, hence the guarded pointer
    // and the test before deleteLater.
    QPointer<QDrag> drag = new QDrag(this);
    drag->setMimeData(data);
    // A transparent pixel stands in for the drag picture, so no image follows the pointer.
    QPixmap clear(1, 1);
    clear.fill(Qt::transparent);
    drag->setPixmap(clear);
    const QPointer<InspectorRowView> self(this);
    dragRunner()(*drag);
    // However the drag ended, it is over: a key left behind would make a later text drag a link.
    if (self) {
        state->draggingParameterKey.reset();
        state->dragCursorPoint.reset();
        state->notify();
        update();
    }
    if (drag)
        drag->deleteLater();
}

// Takes only the parameter drag now running: the data must have the link type and the same key as
// the shared state. A yes also means that m_inputs.drag is set, which the move and drop handlers
// rely on when they dereference it.
bool InspectorRowView::carriesDraggedKey(const QMimeData &data) const
{
    const InspectorDragState *state = m_inputs.drag;
    const QString type = QString::fromLatin1(ParameterLinkDropDelegate::mimeType);
    return state != nullptr && !m_inputs.row.choices && state->draggingParameterKey && data.hasFormat(type)
        && QString::fromUtf8(data.data(type)) == *state->draggingParameterKey;
}

void InspectorRowView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesDraggedKey(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->accept();
    // The move handler gives the final answer, so a row that cannot take this key refuses it on
    // entry and not just at the first movement.
    dragMoveEvent(event);
}

void InspectorRowView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!carriesDraggedKey(*event->mimeData())) {
        event->ignore();
        return;
    }
    // Made afresh for each event; what has to last from one move to the next lives in the shared
    // drag state. The row's frame is passed only if the list has recorded one for this key.
    ParameterLinkDropDelegate delegate(m_inputs.row, m_inputs.inspectedObjectID, *m_inputs.drag,
        m_inputs.drag->rowFrames.contains(m_inputs.row.key)
            ? std::optional(m_inputs.drag->rowFrames.value(m_inputs.row.key))
            : std::nullopt,
        m_callbacks.onSetParameterLink);
    if (delegate.dropUpdated(event->position()) == Qt::MoveAction) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void InspectorRowView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_inputs.drag != nullptr) {
        ParameterLinkDropDelegate delegate(
            m_inputs.row, m_inputs.inspectedObjectID, *m_inputs.drag, std::nullopt, m_callbacks.onSetParameterLink);
        // Told without checking the dragged key, because leaving must clear up whatever the drag
        // had shown here.
        delegate.dropExited();
    }
    QWidget::dragLeaveEvent(event);
}

void InspectorRowView::dropEvent(QDropEvent *event)
{
    if (!carriesDraggedKey(*event->mimeData())) {
        event->ignore();
        return;
    }
    // Copies: the link's answer may replace this row's inputs.
    const InspectorRow row = m_inputs.row;
    const auto link = m_callbacks.onSetParameterLink;
    ParameterLinkDropDelegate delegate(row, m_inputs.inspectedObjectID, *m_inputs.drag, std::nullopt, link);
    if (delegate.performDrop()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

MenuEntries InspectorRowView::menuEntries()
{
    const QPointer<InspectorRowView> self(this);
    // The menu's value editor can outlive the row, so the closure holds a guarded pointer and does
    // nothing once the row is gone.
    return InspectorRowMenu::build(m_inputs, m_callbacks, [self](const QString &text) {
        if (!self)
            return;
        // Kept even when no field is open. m_text is set directly because setText does not report
        // back through textEdited; the field exists whenever m_editingUI is true, as openField
        // makes it.
        self->m_text = text;
        if (self->m_editingUI)
            self->m_field->setText(text);
    });
}

void InspectorRowView::contextMenuEvent(QContextMenuEvent *event)
{
    // With choices only the cluster holds the menu; the pop-up keeps its own clicks.
    if (m_inputs.row.choices && event->pos().x() > clusterRight()) {
        // Ignoring the event passes it on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    const MenuEntries entries = menuEntries();
    if (entries.isEmpty())
        return;
    QMenu *menu = NativeMenuPresenter::makeMenu(entries, this);
    menuRunner()(*menu, event->globalPos());
    // Deleted later rather than at once, so that events still queued for the menu can be delivered
    // first.
    menu->deleteLater();
}
