/*
 * Shows one layer of a strip and passes the user's actions on to the strip's callbacks. The
 * constructor builds all widgets and connections once; after that setLook is the single way in for
 * new data and touches only the parts whose values differ. Handlers and painting read m_look when
 * they run, so they need no rewiring when the look changes. The body, highlight and border are
 * plain widgets painted from eventFilter. The strip reads typeRowWidth, a cached measure that the
 * type row's layout clears whenever it is invalidated.
 */
#include "Strips/LayerCell.h"

#include "Controls/TesselButton.h"
#include "Controls/TesselHorizontalDivider.h"
#include "Controls/TesselKitColours.h"
#include "Controls/TesselSmallMenu.h"
#include "Controls/TesselSymbol.h"
#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltipHost.h"
#include "Controls/TesselTooltips.h"
#include "Pool/PoolDragSession.h"
#include "Strips/ReorderGrip.h"
#include "Strips/SnapButton.h"
#include "Strips/StripView.h"
#include "Text/TesselFont.h"
#include "Texture/TesselNoiseTexture.h"
#include "Values/ReorderStep.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

const QString emDash = QStringLiteral("\u2014");

/// The type row's layout, which tells its cell when its measure is out of date: every change of a
/// child's size (text, visibility, font, style) invalidates the widget's own layout.
class TypeRowLayout : public QHBoxLayout
{
public:
    TypeRowLayout(QWidget *parent, std::function<void()> invalidated)
        : QHBoxLayout(parent)
        , m_invalidated(std::move(invalidated))
    { }
    void invalidate() override
    {
        QHBoxLayout::invalidate();
        if (m_invalidated)
            m_invalidated();
    }

private:
    std::function<void()> m_invalidated;
};

void setForeground(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

/// A reorder drag of this strip's own grips: text, and no pool object on its way.
bool acceptsReorder(const QMimeData *mime)
{
    return !PoolDragSession::draggedID && mime && mime->hasText();
}

} // namespace

// Measures the default font at 9 pixels: an ascent of 8.4, a descent of 2.1 and no leading make
// 10.5, which gives 11.
int LayerCell::removeSymbolMinimumHeight()
{
    QFont font;
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    // Qt's descent is positive already: the sum is the line height.
    return int(std::round(metrics.ascent() + metrics.descent() + metrics.leading()));
}

LayerCell::LayerCell(StripView *strip, QWidget *parent)
    : QWidget(parent)
    , m_strip(strip)
{
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_body = new QWidget(this);
    m_body->installEventFilter(this);
    m_dimming = new QGraphicsOpacityEffect(m_body);
    m_dimming->setOpacity(1);
    // The effect is switched on only below full opacity, as an enabled one makes Qt draw the whole
    // body through an offscreen image.
    m_dimming->setEnabled(false);
    m_body->setGraphicsEffect(m_dimming);
    outer->addWidget(m_body);
    // The active highlight carries the grain: a band behind the cell's controls.
    m_highlight = new QWidget(m_body);
    // Clicks fall through to the body, which activates the layer. The highlight is in no layout:
    // eventFilter gives it the body's size on every resize.
    m_highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_highlight->installEventFilter(this);
    m_highlight->lower();
    m_highlight->hide();
    tesselNoiseTexture(m_highlight);
    outer->addWidget(new TesselHorizontalDivider(this));

    auto *lines = new QVBoxLayout(m_body);
    lines->setContentsMargins(marginX, marginY, marginX, marginY);
    lines->setSpacing(lineSpacing);

    auto *first = new QHBoxLayout;
    first->setSpacing(4);
    m_number = new QLabel(m_body);
    m_number->setMinimumWidth(12);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyTesselFont(m_number, TesselFontRole::detail, QFont::DemiBold);
    first->addWidget(m_number);
    m_grip = new ReorderGrip(m_body);
    first->addWidget(m_grip);
    // A long name is elided before the cell grows past its column and pushes the buttons out of view.
    m_name = new ElidedLabel(Qt::ElideRight, m_body);
    applyTesselFont(m_name, TesselFontRole::label, QFont::Medium);
    first->addWidget(m_name, 1);
    first->addStretch(1);
    m_remove = new TesselButton(TesselButton::Style::small, QString(), m_body);
    const int symbolHeight = removeSymbolMinimumHeight();
    m_remove->setIconSize(QSize(symbolHeight, symbolHeight));
    tesselTooltip(m_remove, QStringLiteral("Remove this layer"));
    first->addWidget(m_remove);
    lines->addLayout(first);

    m_typeRow = new QWidget(m_body);
    // Clearing the cache here is what makes typeRowWidth measure again. setLook has to allow for
    // it: a width stored before an invalidation is lost.
    auto *typeRow = new TypeRowLayout(m_typeRow, [this] { m_typeRowWidth.reset(); });
    typeRow->setContentsMargins(0, 0, 0, 0);
    typeRow->setSpacing(0);
    auto *group = new QHBoxLayout;
    m_typeGroup = group;
    group->setSpacing(4);
    m_typeMenu = new TesselSmallMenu(m_typeRow);
    const QString typeHelp = QStringLiteral("Container type");
    tesselTooltip(m_typeMenu, typeHelp);
    m_typeMenu->setAccessibleName(typeHelp);
    group->addWidget(m_typeMenu);
    m_hide = new TesselButton(TesselButton::Style::small, QStringLiteral("Hide"), m_typeRow);
    m_hideTip = new TesselTooltipHost(m_hide);
    group->addWidget(m_hide);
    m_snap = new SnapButton(m_typeRow);
    group->addWidget(m_snap);
    typeRow->addLayout(group);
    // While Load is shown, this spacer's stretch of 1 takes the spare width and moves Load to the
    // trailing edge. It is hidden together with Load, and the closing stretch is then left to take
    // the slack.
    m_loadSpacer = new QWidget(m_typeRow);
    m_loadSpacer->setMinimumWidth(4);
    m_loadSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    typeRow->addWidget(m_loadSpacer, 1);
    m_load = new TesselButton(TesselButton::Style::small, QStringLiteral("Load"), m_typeRow);
    typeRow->addWidget(m_load);
    typeRow->addStretch(0);
    lines->addWidget(m_typeRow);

    // A child of the cell and not of the body, so the drop border keeps its full strength while
    // the body is dimmed.
    m_border = new QWidget(this);
    m_border->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_border->installEventFilter(this);
    m_border->hide();

    // Gives null once the cell or its strip is gone. The callbacks are looked up at each action,
    // so a set that the strip replaces later is used without connecting again.
    const QPointer<LayerCell> self(this);
    auto callbacks = [self]() -> const StripViewCallbacks * {
        return self && self->m_strip ? &self->m_strip->callbacks() : nullptr;
    };
    connect(m_remove, &QAbstractButton::clicked, this, [this, callbacks] {
        if (const auto *c = callbacks(); c && c->onRemoveLayer)
            callCopied(c->onRemoveLayer, m_look.row.id);
    });
    connect(m_hide, &QAbstractButton::clicked, this, [this, callbacks] {
        if (const auto *c = callbacks(); c && c->onToggleLayerHidden)
            callCopied(c->onToggleLayerHidden, m_look.row.id);
    });
    connect(m_load, &QAbstractButton::clicked, this, [this, callbacks] {
        if (const auto *c = callbacks(); c && c->onLoadSelection)
            callCopied(c->onLoadSelection, m_look.row.id);
    });
    // A selection without a type is dropped; the callback gets only real types.
    m_typeMenu->setOnSelect([this, callbacks](const std::optional<QString> &type) {
        if (!type)
            return;
        if (const auto *c = callbacks(); c && c->onSetContainerType)
            callCopied(c->onSetContainerType, m_look.row.id, *type);
    });
    m_snap->setOnSetSnap([callbacks](const QString &id, bool xOn, double xStep, bool yOn, double yStep) {
        if (const auto *c = callbacks(); c && c->onSetSnap)
            callCopied(c->onSetSnap, id, xOn, xStep, yOn, yStep);
    });
    // The first handler tells the strip about the drag before the grip starts it and returns the
    // layer id as the drag's text; no value means no drag. The second holds the strip and not the
    // cell, because the cell may be deleted while the drag runs.
    m_grip->setHandlers(
        [this]() -> std::optional<QString> {
            if (!m_strip || !m_look.canDrag)
                return std::nullopt;
            m_strip->beginLayerDrag(m_look.row.id);
            return m_look.row.id;
        },
        [strip = m_strip] {
            if (strip)
                strip->endLayerDrag();
        });
}

void LayerCell::setLook(const LayerCellLook &look)
{
    // m_configured matters for a first look that equals the default one: by comparison alone it
    // would be skipped, and the labels and icon would never be filled.
    if (m_configured && look == m_look)
        return;
    const bool first = !m_configured;
    // Copied before m_look is overwritten, as every test below compares the two.
    const LayerCellLook old = m_look;
    m_configured = true;
    m_look = look;
    const LayerRow &row = look.row;

    // Only what changed is touched: a new row for one layer leaves the other cells alone.
    if (first || old.number != look.number)
        m_number->setText(QString::number(look.number));
    if (first || old.row.name != row.name)
        m_name->setFullText(row.name);
    if (first || old.canDrag != look.canDrag)
        m_grip->setActive(look.canDrag);
    if (first) {
        const QColor secondary = TesselKitColours::secondary(palette());
        setForeground(m_number, secondary);
        setForeground(m_name, secondary);
        const QSize size = m_remove->iconSize();
        const double ratio = devicePixelRatioF();
        // The key holds colour, size and pixel ratio, all that the drawing depends on besides the
        // symbol, so cells that agree in these can share one icon.
        m_remove->setIcon(TesselSymbol::sharedIcon(QStringLiteral("layer/minus/%1/%2x%3/%4")
                                                       .arg(secondary.rgba(), 0, 16)
                                                       .arg(size.width())
                                                       .arg(size.height())
                                                       .arg(ratio),
            [&] {
                return QIcon(
                    QPixmap::fromImage(TesselSymbolButton::tinted(QStringLiteral("minus"), secondary, size, ratio)));
            }));
    }
    if (first || old.containerTypes != look.containerTypes || old.row.typeName != row.typeName) {
        QList<TesselSmallMenuOption> options;
        options.reserve(look.containerTypes.size());
        for (const QString &type : look.containerTypes)
            options.append({type, type});
        m_typeMenu->setInputs(options, row.typeName, emDash, std::nullopt, TesselSmallMenuSize::compact);
    }
    bool typeRowChanged = first;
    // A flip of Hide/Show alone moves the row's measure by the label's own change: the button is
    // fixed, so the row takes its hint as it is, and the row is not measured again.
    std::optional<double> shiftedTypeRowWidth;
    if (first || old.row.hidden != row.hidden) {
        // Read before setText, because the new text invalidates the row's layout and that clears
        // the cache. With a measure of 180 and a button hint going from 34 to 38, the shifted
        // width is 180 + 4 = 184. If the cache is already empty there is nothing to shift, and the
        // row is measured at the next request.
        const std::optional<double> measured = m_typeRowWidth;
        const int before = m_hide->sizeHint().width();
        m_hide->setText(row.hidden ? QStringLiteral("Show") : QStringLiteral("Hide"));
        m_hideTip->setText(row.hidden ? QStringLiteral("Show this layer") : QStringLiteral("Hide this layer"));
        typeRowChanged = true;
        if (!first && measured)
            shiftedTypeRowWidth = *measured + (m_hide->sizeHint().width() - before);
    }
    // The same test that refilled the type menu above. A new menu text may change the row's width
    // too, so the shifted value is then not used.
    const bool typeMenuChanged = old.containerTypes != look.containerTypes || old.row.typeName != row.typeName;
    if (first || old.row.snapYUnit.isEmpty() != row.snapYUnit.isEmpty()) {
        m_snap->setVisible(!row.snapYUnit.isEmpty());
        typeRowChanged = true;
        // A part that appears or goes changes the width by more than the Hide label does, so the
        // shift is given up for a full measure.
        shiftedTypeRowWidth.reset();
    }
    if (first || old.row != row)
        m_snap->setRow(row);
    if (first || old.showLoadButton != look.showLoadButton) {
        m_loadSpacer->setVisible(look.showLoadButton);
        m_load->setVisible(look.showLoadButton);
        typeRowChanged = true;
        shiftedTypeRowWidth.reset();
    }
    if (first || old.canLoadSelection != look.canLoadSelection)
        m_load->setEnabled(look.canLoadSelection);
    if (first || old.loadButtonHelp != look.loadButtonHelp)
        tesselTooltip(m_load, look.loadButtonHelp);
    if (typeRowChanged) {
        // Hidden parts change the row's width: its nested layout keeps a measure of its own.
        m_typeGroup->invalidate();
        // This clears the cached width through the layout's callback, so the shifted width can be
        // stored only after it. In the other order the shortcut would be lost each time.
        m_typeRow->layout()->invalidate();
        if (shiftedTypeRowWidth && !typeMenuChanged)
            m_typeRowWidth = shiftedTypeRowWidth;
    }

    // The factors do not multiply: a hidden layer that is being dragged gets 0.4, not 0.4 * 0.55.
    const double dimming = look.dimming();
    m_dimming->setOpacity(dimming);
    m_dimming->setEnabled(dimming < 1);
    m_border->setVisible(look.poolDropHighlight);
    // The border and highlight take their colour from m_look when they paint, so a new colour
    // needs only a repaint.
    if (old.poolDropHighlight != look.poolDropHighlight || old.selectionColour != look.selectionColour)
        m_border->update();
    if (first || old.active != look.active) {
        m_highlight->setVisible(look.active);
        m_highlight->lower();
    }
    if (old.selectionColour != look.selectionColour)
        m_highlight->update();
}

// A row hint of 170 gives 170 + 2 * 6 = 182.
double LayerCell::typeRowWidth() const
{
    // A strip asks every cell for this after any one cell changes; only a changed row measures again.
    if (!m_typeRowWidth)
        m_typeRowWidth = m_typeRow->sizeHint().width() + 2 * marginX;
    return *m_typeRowWidth;
}

void LayerCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBorder();
}

// The border is in no layout, so its place is copied from the body; the divider below stays
// outside it. Raising it keeps it above the body. Both the cell's and the body's resize lead here,
// as either may change that geometry.
void LayerCell::placeBorder()
{
    m_border->setGeometry(m_body->geometry());
    m_border->raise();
}

// Returning true ends the event here, so the widget's own handler does not run. The resize branch
// falls through instead, because the body still has to handle its resize.
bool LayerCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_body && event->type() == QEvent::Paint) {
        QPainter painter(m_body);
        const QRect area = m_body->rect();
        painter.fillRect(area, TesselKitColours::faded(TesselKitColours::primary(palette()), 0.05));
        return true;
    }
    if (watched == m_highlight && event->type() == QEvent::Paint) {
        QPainter painter(m_highlight);
        // The opaque base colour goes first, so the body's tint does not show through the
        // selection colour at 0.82.
        painter.fillRect(m_highlight->rect(), palette().color(QPalette::Base));
        painter.fillRect(m_highlight->rect(), TesselKitColours::faded(m_look.selectionColour, 0.82));
        return true;
    }
    if (watched == m_body && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_strip
            && m_strip->callbacks().onActivateLayer)
            callCopied(m_strip->callbacks().onActivateLayer, m_look.row.id);
        // Presses of other buttons are swallowed as well and do not travel on to the strip. A
        // press that an inactive grip ignores does come up to the body and activates the layer.
        return true;
    }
    if (watched == m_body && event->type() == QEvent::Resize) {
        m_highlight->setGeometry(m_body->rect());
        placeBorder();
    }
    if (watched == m_border && event->type() == QEvent::Paint) {
        QPainter painter(m_border);
        painter.setPen(QPen(m_look.selectionColour, 1));
        // A 1-pixel pen is centred on its path, so half a pixel of inset keeps the line inside: in
        // a 100 by 30 widget it runs from 0.5 to 99.5 and from 0.5 to 29.5.
        painter.drawRect(QRectF(m_border->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Only a drag of this strip's own layers is taken here; any other drag goes on to the strip, which
// may be reordering strips.
bool LayerCell::takesDrag(QDropEvent *event) const
{
    // Besides answering, this marks the event as accepted or ignored. A true result also means
    // that m_strip is set, which the handlers below rely on.
    return ReorderGrip::takeMove(event, acceptsReorder(event->mimeData()) && m_strip && m_strip->draggingLayerID());
}

void LayerCell::dragEnterEvent(QDragEnterEvent *event)
{
    // The strip hears of the new place on entry, before any drop.
    if (takesDrag(event))
        m_strip->layerDragEntered(m_look.row.id);
}

void LayerCell::dragMoveEvent(QDragMoveEvent *event)
{
    // Called for its effect on the event alone; the answer is not needed.
    takesDrag(event);
}

void LayerCell::dropEvent(QDropEvent *event)
{
    // The grip's end handler calls endLayerDrag as well once the drag returns, so a drop here
    // leads to two calls.
    if (takesDrag(event))
        m_strip->endLayerDrag();
}
