/*
 * Builds one strip: a header with title, player slot, layer list and toolbar beside a content
 * slot, and a band at the bottom that drags the height. State comes in through setInputs, which
 * compares it with the last inputs and refreshes the parts that differ; user actions go out
 * through callbacks, and new inputs bring their result. The layer cells are made page by page as
 * the list is scrolled near them. commitTitle and heightDragEnded check a QPointer before they go
 * on, since their callback may destroy the strip.
 */
#include "Strips/StripView.h"

#include "Controls/TesselHorizontalDivider.h"
#include "Controls/TesselKitColours.h"
#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"
#include "Strips/LayerCell.h"
#include "Strips/ReorderGrip.h"
#include "Text/TesselFont.h"
#include "Texture/TesselNoiseTexture.h"
#include "Values/ReorderStep.h"

#include <QtCore/QThread>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

/// The strip's title: "Strip" when empty, semibold detail, shrinking to 0.7 of its size before it
/// is cut short. A double click opens the editor.
class StripTitleLabel : public QWidget
{
public:
    StripTitleLabel(StripView *strip, QWidget *parent)
        : QWidget(parent)
        , m_strip(strip)
    {
        applyTesselFont(this, TesselFontRole::detail, QFont::DemiBold);
        // The layout disregards the label's wished width, so a long title cannot widen the header;
        // paintEvent fits the text to whatever width is left.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setTitle(const QString &title)
    {
        if (title == m_title)
            return;
        m_title = title;
        update();
    }
    QString shownText() const { return m_title.isEmpty() ? QStringLiteral("Strip") : m_title; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(shownText()))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QFont shrunk = font();
        const double natural = QFontMetricsF(shrunk).horizontalAdvance(shownText());
        if (natural > width() && natural > 0) {
            // A title 200 wide in a label of 160 is drawn at 0.8 of its size. In a label of 100 it
            // would need 0.5, stops at 0.7 and is still too wide, so elidedText cuts it.
            const double scale = std::max(0.7, width() / natural);
            shrunk.setPointSizeF(-1);
            shrunk.setPixelSize(std::max(1, int(std::floor(font().pixelSize() * scale))));
        }
        painter.setFont(shrunk);
        painter.setPen(TesselKitColours::secondary(palette()));
        const QFontMetricsF metrics(shrunk);
        painter.drawText(
            rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(shownText(), Qt::ElideRight, width()));
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_strip)
            m_strip->beginTitleEdit();
    }

private:
    QPointer<StripView> m_strip;
    QString m_title;
};

/// The band at the strip's bottom edge that drags its height, in global positions.
class StripResizeHandle : public QWidget
{
public:
    explicit StripResizeHandle(StripView *strip)
        : QWidget(strip)
        , m_strip(strip)
    {
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // The handle moves with the strip's bottom edge while the height changes, so global
        // positions are needed to measure the pointer's own way.
        m_pressY = event->globalPosition().y();
        // A drag of no distance: the press is its first change.
        report(event, false);
    }
    void mouseMoveEvent(QMouseEvent *event) override { report(event, false); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        report(event, true);
        m_pressY.reset();
    }

private:
    // Works only once a left press has set m_pressY and while the strip exists; otherwise nothing
    // goes out. Pressed at 500 and now at 520, the translation is 20.
    void report(QMouseEvent *event, bool ended)
    {
        if (!m_pressY || !m_strip)
            return;
        const double translation = event->globalPosition().y() - *m_pressY;
        if (ended)
            m_strip->heightDragEnded(translation);
        else
            m_strip->heightDragChanged(translation);
    }

    QPointer<StripView> m_strip;
    std::optional<double> m_pressY;
};

namespace {

// True when the rows carry exactly these ids in this order; setInputs uses it to tell whether the
// cells can stay where they are.
bool sameOrder(const QList<LayerRow> &rows, const QStringList &ids)
{
    if (rows.size() != ids.size())
        return false;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows[i].id != ids[i])
            return false;
    return true;
}

TesselSymbolButton *toolButton(const QString &symbol, const QString &tip, QWidget *parent)
{
    auto *button = new TesselSymbolButton(symbol, parent);
    if (!tip.isEmpty())
        tesselTooltip(button, tip);
    return button;
}

QWidget *paintedBackground(QWidget *widget)
{
    widget->setAutoFillBackground(false);
    return widget;
}

} // namespace

StripView::StripView(QWidget *parent)
    : QWidget(parent)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_header = paintedBackground(new QWidget(this));
    m_header->setObjectName(QStringLiteral("stripHeader"));
    m_header->installEventFilter(this);
    m_headerDimming = new QGraphicsOpacityEffect(m_header);
    m_headerDimming->setOpacity(0.4);
    // Disabled at rest: while the effect is on, the whole header is drawn through an off-screen
    // picture.
    m_headerDimming->setEnabled(false);
    m_header->setGraphicsEffect(m_headerDimming);

    m_contentFrame = new QWidget(this);
    m_contentFrame->setObjectName(QStringLiteral("stripContent"));
    auto *contentLayout = new QVBoxLayout(m_contentFrame);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // An opacity effect leaves opaque children (the lanes fill their background) undimmed: the
    // content is dimmed by a veil of the strip's background at 0.6, which gives the same pixels
    // over that background.
    m_contentDimming = new QWidget(this);
    m_contentDimming->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_contentDimming->installEventFilter(this);
    m_contentDimming->hide();

    buildHeader();
    tesselNoiseTexture(m_header);

    // The rules and the handle lie outside the dimming, so they keep full strength.
    m_topDivider = new TesselHorizontalDivider(this);
    m_bottomDivider = new TesselHorizontalDivider(this);
    m_handle = new StripResizeHandle(this);
    setFixedHeight(int(std::round(m_inputs.height)));
    refreshToolbar();
    placeChildren();
}

// What the slots hold goes with the strip as its children: handing each back to no parent would walk
// the window's focus chain once per widget, which made closing a piece of many strips quadratic.
StripView::~StripView() = default;

// Fills the header from top to bottom: title row, player slot, rule, layer list, rule, toolbar.
// headerMinimumHeight walks this same column, so a part added here counts towards the strip's
// least height.
void StripView::buildHeader()
{
    auto *column = new QVBoxLayout(m_header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleRow = new QWidget(m_header);
    auto *title = new QHBoxLayout(titleRow);
    title->setContentsMargins(6, 3, 6, 3);
    title->setSpacing(4);
    m_stripGrip = new ReorderGrip(titleRow);
    title->addWidget(m_stripGrip);
    m_titleLabel = new StripTitleLabel(this, titleRow);
    title->addWidget(m_titleLabel, 1);
    m_titleEditor = new QLineEdit(titleRow);
    m_titleEditor->setPlaceholderText(QStringLiteral("strip"));
    applyTesselFont(m_titleEditor, TesselFontRole::detail, QFont::Normal);
    // Label and editor share one place in the row; beginTitleEdit and cancelTitle show one and
    // hide the other.
    m_titleEditor->hide();
    m_titleEditor->installEventFilter(this);
    title->addWidget(m_titleEditor, 1);
    m_addLayer = toolButton(QStringLiteral("rectangle.stack.badge.plus"), QStringLiteral("Add a layer"), titleRow);
    m_addLayer->setVerticalShift(1.5);
    title->addWidget(m_addLayer);
    m_removeStrip = toolButton(QStringLiteral("trash"), QStringLiteral("Remove this strip"), titleRow);
    title->addWidget(m_removeStrip);
    column->addWidget(titleRow);

    m_playerBlock = new QWidget(m_header);
    auto *player = new QHBoxLayout(m_playerBlock);
    player->setContentsMargins(6, 2, 6, 2);
    column->addWidget(m_playerBlock);
    column->addWidget(new TesselHorizontalDivider(m_header));

    m_layerScroll = new QScrollArea(m_header);
    m_layerScroll->setFrameShape(QFrame::NoFrame);
    m_layerScroll->setWidgetResizable(true);
    m_layerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layerScroll->viewport()->setAutoFillBackground(false);
    m_layerScroll->verticalScrollBar()->installEventFilter(this);
    // Scrolling can bring a page into reach that has no cells yet.
    connect(m_layerScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillPagesNearView(); });
    m_layerListBody = new QWidget;
    m_layerListBody->setAutoFillBackground(false);
    m_layerListLayout = new QVBoxLayout(m_layerListBody);
    m_layerListLayout->setContentsMargins(0, 0, 0, 0);
    m_layerListLayout->setSpacing(0);
    // The stretch stays last and keeps a short list at the top; syncCells inserts the pages before
    // it.
    m_layerListLayout->addStretch(1);
    m_layerScroll->setWidget(m_layerListBody);
    // setWidget fills the list's background; the header's own shows through instead.
    m_layerListBody->setAutoFillBackground(false);
    column->addWidget(m_layerScroll, 1);
    column->addWidget(new TesselHorizontalDivider(m_header));

    m_toolbar = new QWidget(m_header);
    m_toolbar->setFixedHeight(int(tesselStripToolbarRowHeight));
    auto *tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(6, 2, 6, 6);
    tools->setSpacing(8);
    m_zoomOut = toolButton(QStringLiteral("minus.circle"), QStringLiteral("Zoom out (Y axis)"), m_toolbar);
    m_zoomOut->setAccessibleName(QStringLiteral("Zoom out (Y axis)"));
    m_zoomIn = toolButton(QStringLiteral("plus.circle"), QStringLiteral("Zoom in (Y axis)"), m_toolbar);
    m_zoomIn->setAccessibleName(QStringLiteral("Zoom in (Y axis)"));
    m_reset = toolButton(
        QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset the Y-axis range and strip height"), m_toolbar);
    m_birdsEye = toolButton(QStringLiteral("binoculars"),
        QStringLiteral("Bird's eye: fit the Y-axis range to this strip's events"), m_toolbar);
    m_grid = toolButton(QStringLiteral("square.grid.2x2"), QStringLiteral("Show the grid"), m_toolbar);
    for (QWidget *button : {m_zoomOut, m_zoomIn, m_reset, m_birdsEye, m_grid})
        tools->addWidget(button);
    tools->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_optionsHolder = new QWidget(m_toolbar);
    auto *options = new QHBoxLayout(m_optionsHolder);
    options->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_optionsHolder);
    column->addWidget(m_toolbar);

    // The grip's handlers may run after a drag during which the strip was removed, so they hold a
    // guarded pointer instead of this.
    const QPointer<StripView> self(this);
    connect(m_addLayer, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onAddLayer); });
    connect(m_removeStrip, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onRemoveStrip); });
    connect(m_zoomOut, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onZoomValueOut); });
    connect(m_zoomIn, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onZoomValueIn); });
    connect(m_reset, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onResetValueWindow); });
    connect(m_birdsEye, &QAbstractButton::clicked, this, [this] { callCopied(m_callbacks.onBirdsEye); });
    // Asks for the opposite of the grid state last handed in; the button's picture changes only
    // when new inputs bring that state.
    connect(m_grid, &QAbstractButton::clicked, this,
        [this] { callCopied(m_callbacks.onToggleShowGrid, !m_inputs.showGrid); });
    connect(m_titleEditor, &QLineEdit::textEdited, this, [this](const QString &text) { m_draftTitle = text; });
    connect(m_titleEditor, &QLineEdit::returnPressed, this, &StripView::commitTitle);
    m_stripGrip->setHandlers(
        [self]() -> std::optional<QString> {
            if (!self)
                return std::nullopt;
            // A copy keeps the function alive while it runs, even if it leads to a setInputs that
            // replaces m_callbacks.
            const auto onDragStrip = self->m_callbacks.onDragStrip;
            return onDragStrip ? onDragStrip() : QString();
        },
        [self] {
            if (self)
                callCopied(self->m_callbacks.onStripDragEnded);
        });
}

QSize StripView::sizeHint() const
{
    return {int(m_inputs.controlsWidth) + 400, std::max(int(std::round(m_inputs.height)), headerMinimumHeight())};
}

void StripView::setInputs(const StripViewInputs &inputs, StripViewCallbacks callbacks)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Whether there is a bird's-eye callback decides if its button shows. Callbacks cannot be
    // compared, so its presence is noted before and after the swap.
    const bool hadBirdsEye = bool(m_callbacks.onBirdsEye);
    m_callbacks = std::move(callbacks);
    const bool birdsEyeChanged = hadBirdsEye != bool(m_callbacks.onBirdsEye);
    // Equal inputs end here, with the new callbacks already in place. A bird's-eye callback that
    // came or went still goes on, for the toolbar's sake.
    if (m_configured && inputs == m_inputs && !birdsEyeChanged)
        return;
    const bool first = !m_configured;
    const StripViewInputs old = std::exchange(m_inputs, inputs);
    m_configured = true;

    if (first || old.title != inputs.title)
        static_cast<StripTitleLabel *>(m_titleLabel)->setTitle(inputs.title);
    if (first || old.height != inputs.height || old.showControls != inputs.showControls)
        applyHeight();
    // These values go into the look of each cell, so a change in one of them refreshes all cells
    // rather than single rows.
    const bool lookInputsChanged = first || old.activeID != inputs.activeID
        || old.containerTypes != inputs.containerTypes || old.showLoadButton != inputs.showLoadButton
        || old.canLoadSelection != inputs.canLoadSelection || old.loadButtonHelp != inputs.loadButtonHelp
        || old.selectionColour != inputs.selectionColour || old.stripID != inputs.stripID;
    bool widthsChanged = lookInputsChanged;
    if (lookInputsChanged || !sameOrder(inputs.rows, m_cellOrder)) {
        // The cells must exist and stand in order before refreshLooks hands them their looks.
        if (!sameOrder(inputs.rows, m_cellOrder))
            syncCells();
        refreshLooks();
        widthsChanged = true;
    } else {
        // The same layers in the same order: only the cells whose row changed are touched.
        for (qsizetype i = 0; i < inputs.rows.size(); ++i) {
            // m_cellOrder was taken from the old rows, so index i means the same layer in both
            // lists.
            const LayerRow &before = old.rows[i];
            const LayerRow &now = inputs.rows[i];
            if (before == now)
                continue;
            refreshLook(int(i));
            // Only a new type name, a changed hidden state or a unit that appears or goes calls
            // for a new measuring: from no unit to ms does, from ms to another unit does not.
            widthsChanged = widthsChanged || before.typeName != now.typeName || before.hidden != now.hidden
                || before.snapYUnit.isEmpty() != now.snapYUnit.isEmpty();
        }
    }
    if (first || old.isBeingDragged != inputs.isBeingDragged) {
        m_headerDimming->setEnabled(inputs.isBeingDragged);
        m_contentDimming->setVisible(inputs.isBeingDragged);
    }
    const bool toolbarChanged
        = first || birdsEyeChanged || old.showGrid != inputs.showGrid || old.gridAvailable != inputs.gridAvailable;
    if (toolbarChanged)
        refreshToolbar();
    if (first || old.showControls != inputs.showControls || old.controlsWidth != inputs.controlsWidth)
        placeChildren();
    if (widthsChanged || toolbarChanged)
        updateMinimumWidth();
}

QStringList StripView::layerIDs() const
{
    QStringList ids;
    ids.reserve(m_inputs.rows.size());
    for (const LayerRow &row : m_inputs.rows)
        ids.append(row.id);
    return ids;
}

// Brings pages and cells in line with the rows: adds missing pages, chooses which ones get cells,
// makes those cells, puts them in order, and only then drops surplus pages. Cells it makes have no
// look yet, so both callers go on to refreshLooks.
void StripView::syncCells()
{
    const QStringList ids = layerIDs();
    // The rows stand in pages of a few dozen: the toolkit weighs each repaint against the siblings
    // above it, which for one list of thousands of rows grew with the square of their number. A page
    // gets its cells once it comes near the list's view; until then it only holds their room.
    const qsizetype pageCount = (ids.size() + cellsPerPage - 1) / cellsPerPage;
    while (m_cellPages.size() < pageCount) {
        auto *page = new QWidget(m_layerListBody);
        auto *rows = new QVBoxLayout(page);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        m_layerListLayout->insertWidget(int(m_cellPages.size()), page);
        page->show();
        m_cellPages << page;
        m_pageFilled << false;
    }
    const auto [nearFrom, nearTo] = pagesNearView(pageCount);
    QStringList made;
    made.reserve(ids.size());
    for (qsizetype p = 0; p < pageCount; ++p) {
        // A page once filled stays filled. The first page is always filled, because the row height
        // is measured on the first cell.
        m_pageFilled[p] = m_pageFilled[p] || p == 0 || (p >= nearFrom && p <= nearTo);
        if (m_pageFilled[p])
            made << ids.mid(p * cellsPerPage, cellsPerPage);
    }
    const int before = m_cells.madeCount();
    m_cells.sync(made, [this](const QString &) {
        auto *cell = new LayerCell(this, m_layerListBody);
        cell->installEventFilter(this);
        return cell;
    });
    // The same cells in their new order: nothing is rebuilt, a drag in progress keeps its grip.
    for (qsizetype p = 0; p < pageCount; ++p) {
        QWidget *page = m_cellPages[p];
        auto *rows = static_cast<QVBoxLayout *>(page->layout());
        const qsizetype first = p * cellsPerPage;
        const qsizetype end = std::min<qsizetype>(first + cellsPerPage, ids.size());
        if (!m_pageFilled[p]) {
            while (QLayoutItem *item = rows->takeAt(0))
                delete item;
            // A page without cells holds the room of its rows, so that the scroll bar spans the
            // whole list: 10 rows of 60 make a page of 600.
            page->setFixedHeight(int(end - first) * m_rowHeight);
            continue;
        }
        // Undoes the fixed height of a page that had no cells until now, so that its cells decide
        // its size.
        page->setMinimumHeight(0);
        page->setMaximumHeight(QWIDGETSIZE_MAX);
        bool inPlace = rows->count() == end - first;
        for (qsizetype i = first; inPlace && i < end; ++i)
            inPlace = rows->itemAt(int(i - first))->widget() == m_cells.find(ids[i]);
        if (inPlace)
            continue;
        // Deleting a layout item leaves its widget alive, so the cells survive and are added again
        // below.
        while (QLayoutItem *item = rows->takeAt(0))
            delete item;
        for (qsizetype i = first; i < end; ++i) {
            LayerCell *cell = m_cells.find(ids[i]);
            // setParent hides a widget, so a cell changes parent only when it changes page, and
            // show follows.
            if (cell->parentWidget() != page)
                cell->setParent(page);
            rows->addWidget(cell);
            cell->show();
        }
    }
    // Only once every cell stands in its page: a page's children go with it.
    while (m_cellPages.size() > pageCount) {
        delete m_cellPages.takeLast();
        m_pageFilled.removeLast();
    }
    // At least 1, since pagesNearView divides by a multiple of it.
    if (const LayerCell *first = ids.isEmpty() ? nullptr : m_cells.find(ids.first()))
        m_rowHeight = std::max(1, first->sizeHint().height());
    m_cellOrder = ids;
    applyHeight();
    // The first filling is left out: only cells made when there were some already are announced.
    if (m_cells.madeCount() != before && before > 0)
        callCopied(m_callbacks.onLayerCellsMade);
}

// Answers the pages within one view height above and below the visible part. With pages of 400 and
// a view of 300 scrolled to 1000, from is 700 / 400 = 1 and to is 1600 / 400 = 4, or the last page
// if there are fewer. No pages give 0 to -1, an empty range.
std::pair<qsizetype, qsizetype> StripView::pagesNearView(qsizetype pageCount) const
{
    if (pageCount == 0)
        return {0, -1};
    const int pageHeight = int(cellsPerPage) * m_rowHeight;
    const int shown = std::max(1, m_layerScroll->viewport()->height());
    const int top = m_layerScroll->verticalScrollBar()->value();
    const qsizetype from = std::max(0, top - shown) / pageHeight;
    const qsizetype to = std::min<qsizetype>(pageCount - 1, (top + 2 * shown) / pageHeight);
    return {from, to};
}

// Runs on every scroll step and resize, so it returns early unless a page in reach has no cells.
// New cells then need their looks and may be wider than those measured so far.
void StripView::fillPagesNearView()
{
    const auto [from, to] = pagesNearView(m_cellPages.size());
    bool missing = false;
    for (qsizetype p = from; p <= to && p < m_pageFilled.size(); ++p)
        missing = missing || !m_pageFilled[p];
    if (!missing)
        return;
    syncCells();
    refreshLooks();
    updateMinimumWidth();
}

void StripView::refreshLooks()
{
    for (int i = 0; i < int(m_inputs.rows.size()); ++i)
        refreshLook(i);
}

void StripView::refreshLook(int index)
{
    // Read-only access: a writable one would copy the rows the caller handed in.
    const LayerRow &row = std::as_const(m_inputs.rows)[index];
    LayerCell *cell = m_cells.find(row.id);
    // Layers on pages not yet filled have no cell; they get their look when fillPagesNearView has
    // made it.
    if (!cell)
        return;
    LayerCellLook look;
    look.row = row;
    look.number = index + 1;
    look.canDrag = m_inputs.rows.size() >= 2;
    look.active = m_inputs.activeID && *m_inputs.activeID == row.id;
    look.dragged = m_draggingLayerID && *m_draggingLayerID == row.id;
    look.poolDropHighlight = poolDropHighlights(row.id);
    look.containerTypes = m_inputs.containerTypes;
    look.showLoadButton = m_inputs.showLoadButton;
    look.canLoadSelection = m_inputs.canLoadSelection;
    look.loadButtonHelp = m_inputs.loadButtonHelp;
    look.selectionColour = m_inputs.selectionColour;
    cell->setLook(look);
}

void StripView::refreshToolbar()
{
    m_birdsEye->setVisible(bool(m_callbacks.onBirdsEye));
    // The filled picture needs both: a grid that is wanted but not available shows the plain,
    // disabled button.
    const bool filled = m_inputs.showGrid && m_inputs.gridAvailable;
    m_grid->setSymbol(filled ? QStringLiteral("square.grid.2x2.fill") : QStringLiteral("square.grid.2x2"));
    m_grid->setIconOpacity(filled ? TesselIconWeight::filledToggleOpacity : 1.0);
    m_grid->setEnabled(m_inputs.gridAvailable);
}

// The least height at which the header still shows one whole layer: the layer list counts as a
// single row, every other part that is not hidden with its own hint. With other parts of 80 in all
// and a row of 60 it is 140. It is 0 while the header is hidden or there are no layers.
int StripView::headerMinimumHeight() const
{
    if (!m_inputs.showControls || m_cellOrder.isEmpty())
        return 0;
    const QLayout *column = m_header->layout();
    int needed = 0;
    for (int index = 0; index < column->count(); ++index) {
        const QWidget *part = column->itemAt(index)->widget();
        if (part == m_layerScroll)
            needed += m_rowHeight;
        else if (part != nullptr && !part->isHidden())
            needed += column->itemAt(index)->sizeHint().height();
    }
    return needed;
}

void StripView::applyHeight()
{
    // A wished height of 120 with a header that needs 140 gives 140.
    const int height = std::max(int(std::round(m_inputs.height)), headerMinimumHeight());
    // The second test tells whether the height is fixed already; heightApplied goes out only when
    // one of the two was not yet so.
    if (height == this->height() && minimumHeight() == maximumHeight())
        return;
    setFixedHeight(height);
    emit heightApplied();
}

void StripView::placeChildren()
{
    const int w = width();
    const int h = height();
    const int headerWidth = m_inputs.showControls ? int(std::round(m_inputs.controlsWidth)) : 0;
    const int contentLeft = m_inputs.showControls ? headerWidth : int(tesselCollapsedGutter);
    m_header->setVisible(m_inputs.showControls);
    m_header->setGeometry(0, 0, headerWidth, h);
    m_contentFrame->setGeometry(contentLeft, 0, std::max(0, w - contentLeft), h);
    m_contentDimming->setGeometry(m_contentFrame->geometry());
    // The order of the raises sets the stacking: the veil over the content, the rules over the
    // veil, the handle on top, so that it gets the mouse at the bottom edge.
    m_contentDimming->raise();
    m_topDivider->setGeometry(0, 0, w, 1);
    m_bottomDivider->setGeometry(0, h - 1, w, 1);
    const int band = int(tesselStripResizeHandleHeight);
    m_handle->setGeometry(0, h - band, w, band);
    m_topDivider->raise();
    m_bottomDivider->raise();
    m_handle->raise();
}

void StripView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
    if (m_configured)
        fillPagesNearView();
}

// Puts a widget into its holder in place of the one there. The old one is hidden and left without
// a parent, not deleted, so from then on its lifetime is the caller's matter. Null empties the
// slot. The event filter lets a LayoutRequest of the widget lead to a new measuring.
void StripView::setSlot(QPointer<QWidget> &slot, QWidget *widget, QWidget *holder)
{
    if (slot == widget)
        return;
    if (slot) {
        holder->layout()->removeWidget(slot);
        slot->removeEventFilter(this);
        slot->hide();
        slot->setParent(nullptr);
    }
    slot = widget;
    if (widget) {
        holder->layout()->addWidget(widget);
        widget->installEventFilter(this);
        widget->show();
    }
    updateMinimumWidth();
}

void StripView::setContent(QWidget *content)
{
    setSlot(m_content, content, m_contentFrame);
}

void StripView::setPlayerRow(QWidget *playerRow)
{
    setSlot(m_playerRow, playerRow, m_playerBlock);
}

void StripView::setOptionsButton(QWidget *optionsButton)
{
    setSlot(m_optionsButton, optionsButton, m_optionsHolder);
}

void StripView::updateMinimumWidth()
{
    double widest = ControlsMinWidthKey::defaultValue;
    // 12 is the player block's left and right margin, 6 each.
    if (m_playerRow)
        widest = ControlsMinWidthKey::reduce(widest, m_playerRow->sizeHint().width() + 12);
    widest = ControlsMinWidthKey::reduce(widest, m_toolbar->sizeHint().width());
    // A short strip's layers scroll: their rows keep their width beside the scroll bar.
    const QScrollBar *bar = m_layerScroll->verticalScrollBar();
    // isVisibleTo leaves the strip's own visibility out, so the bar counts even before the strip
    // is shown.
    const int beside = bar->isVisibleTo(m_layerScroll) ? bar->sizeHint().width() : 0;
    m_cells.forEach([&widest, beside](LayerCell *cell) {
        widest = ControlsMinWidthKey::reduce(widest, cell->typeRowWidth() + beside);
    });
    if (widest == m_controlsMinimumWidth)
        return;
    // The width is stored before it is reported, so a callback that leads back here with the same
    // width ends at the test above instead of going round.
    m_controlsMinimumWidth = widest;
    callCopied(m_callbacks.onControlsMinimumWidth, widest);
}

void StripView::setStripDropDelegate(std::optional<StripDropDelegate> delegate)
{
    m_stripDrop = std::move(delegate);
    setAcceptDrops(m_stripDrop.has_value());
}

void StripView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!ReorderGrip::takeMove(event, m_stripDrop && StripDropDelegate::validate(event->mimeData())))
        return;
    // onReorder may lead to setStripDropDelegate; the copy keeps the delegate whole while it runs.
    const StripDropDelegate delegate = *m_stripDrop;
    delegate.entered();
}

void StripView::dragMoveEvent(QDragMoveEvent *event)
{
    ReorderGrip::takeMove(event, m_stripDrop && StripDropDelegate::validate(event->mimeData()));
}

void StripView::dropEvent(QDropEvent *event)
{
    if (ReorderGrip::takeMove(event, m_stripDrop && StripDropDelegate::validate(event->mimeData())))
        m_stripDrop->perform();
}

void StripView::setPoolHover(const std::optional<StripPoolHover> &hover)
{
    if (hover == m_poolHover)
        return;
    m_poolHover = hover;
    refreshLooks();
}

bool StripView::poolDropHighlights(const QString &layerID) const
{
    // isLayer comes before the reading of layerID below. The callback is asked last, and only for
    // the one layer under the pointer; without a callback nothing is highlighted.
    if (!m_inputs.stripID || !m_poolHover || !m_poolHover->target.isLayer())
        return false;
    if (m_poolHover->target.stripID != *m_inputs.stripID || *m_poolHover->target.layerID != layerID)
        return false;
    return m_callbacks.canAcceptPoolObject && m_callbacks.canAcceptPoolObject(m_poolHover->objectID, layerID);
}

void StripView::beginLayerDrag(const QString &layerID)
{
    m_draggingLayerID = layerID;
    refreshLooks();
}

void StripView::endLayerDrag()
{
    if (!m_draggingLayerID)
        return;
    m_draggingLayerID.reset();
    refreshLooks();
}

void StripView::layerDragEntered(const QString &targetID)
{
    // The step is worked out on the order as it stands. The cells move only when the owner hands
    // in the rows in their new order.
    const std::optional<int> destination = reorderDestination(layerIDs(), m_draggingLayerID, targetID);
    if (destination)
        callCopied(m_callbacks.onReorderLayer, *m_draggingLayerID, *destination);
}

void StripView::beginTitleEdit()
{
    // textEdited fires only for the user's typing, not for setText, so the draft is set here;
    // Return without an edit then hands back the old title.
    m_draftTitle = m_inputs.title;
    m_editingTitle = true;
    m_titleEditor->setText(m_draftTitle);
    m_titleLabel->hide();
    m_titleEditor->show();
    m_titleEditor->selectAll();
    m_titleEditor->setFocus(Qt::OtherFocusReason);
}

void StripView::commitTitle()
{
    if (!m_editingTitle)
        return;
    // Renaming may destroy the strip. If it still stands, cancelTitle puts the label back, whose
    // text changes when inputs bring the new title.
    const QPointer<StripView> self(this);
    callCopied(m_callbacks.onRenameStrip, m_draftTitle);
    if (self)
        self->cancelTitle();
}

void StripView::cancelTitle()
{
    m_editingTitle = false;
    m_titleEditor->hide();
    m_titleLabel->show();
}

void StripView::heightDragChanged(double translation)
{
    // The height at the start of the drag stays the base. From 120, translations of 10 and then 20
    // give 130 and 140; added to a height already resized live, the second would give 150.
    const double base = m_dragStartHeight.value_or(m_inputs.height);
    if (!m_dragStartHeight)
        m_dragStartHeight = base;
    callCopied(
        m_callbacks.onLiveResizeHeight, std::optional<double>(tesselStripHeightRange.clamped(base + translation)));
}

void StripView::heightDragEnded(double translation)
{
    const double base = m_dragStartHeight.value_or(m_inputs.height);
    const double final = tesselStripHeightRange.clamped(base + translation);
    m_dragStartHeight.reset();
    const QPointer<StripView> self(this);
    // Copied before onResizeHeight runs, which may replace the callbacks. The call with no value
    // comes after the final height is reported.
    const auto live = m_callbacks.onLiveResizeHeight;
    callCopied(m_callbacks.onResizeHeight, final);
    if (self)
        callCopied(live, std::optional<double>());
}

bool StripView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::Paint) {
        QPainter(m_header).fillRect(m_header->rect(), m_header->palette().color(QPalette::Base));
        // false lets the header go on to paint itself over this fill; the veil below answers true,
        // because the fill is all it draws.
        return false;
    }
    if (watched == m_contentDimming && event->type() == QEvent::Paint) {
        QPainter(m_contentDimming)
            .fillRect(m_contentDimming->rect(), TesselKitColours::faded(palette().color(QPalette::Window), 0.6));
        return true;
    }
    if (watched == m_titleEditor && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        cancelTitle();
        return true;
    }
    // The header's filter is installed before buildHeader makes the scroll area, hence the null
    // check. The bar's showing or hiding changes the room beside the cells, which
    // updateMinimumWidth adds.
    if ((event->type() == QEvent::LayoutRequest && watched != m_header)
        || ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && m_layerScroll != nullptr
            && watched == m_layerScroll->verticalScrollBar()))
        updateMinimumWidth();
    // A new text size changes the header's rows: the strip keeps room for one whole cell.
    if (event->type() == QEvent::LayoutRequest && !m_cellOrder.isEmpty()) {
        // Only the first cell is measured; its height stands for all rows.
        if (watched == m_cells.find(m_cellOrder.first())) {
            m_rowHeight = std::max(1, static_cast<QWidget *>(watched)->sizeHint().height());
            applyHeight();
        } else if (watched == m_header) {
            applyHeight();
        }
    }
    return QWidget::eventFilter(watched, event);
}
