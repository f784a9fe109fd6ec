/*
 * Builds a tab header, a text area with an empty-state row, and a footer, then fills them from the
 * inputs it is handed. Clicks go out through the stored actions; the view itself changes tab or
 * content when `setInputs` is called again. That call stores the inputs first, since the helpers
 * read them, then refreshes the tabs and passes the selected log to `showLines`, which appends to
 * the document when it can and rewrites it otherwise. The hidden vertical scroll bar remains the
 * source of the scroll position, and its signals drive the knob. The minimum width is held back
 * until the view is first shown.
 */
#include "Logs/LogWindowView.h"

#include "Controls/TesselSymbolButton.h"
#include "Controls/TesselTooltips.h"
#include "Logs/LogScrollKnob.h"
#include "Logs/LogTabButton.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

namespace {

// Both the row's layout and `minimumTabWidth` use these two sizes, so the computed minimum follows
// the real row.
constexpr int tabSpacing = 14;
constexpr int helpSize = 16;

void setColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, background);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    widget->setPalette(palette);
    // Without this a plain child widget would let its parent's background show through instead of
    // painting the colour set above.
    widget->setAutoFillBackground(true);
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    setColours(line, LogWindowView::dim(), LogWindowView::dim());
    return line;
}

// Line format is stored per block, so each inserted block has to be given this one to keep the gap
// even.
QTextBlockFormat spacedBlock()
{
    QTextBlockFormat format;
    format.setLineHeight(LogWindowView::lineGap, QTextBlockFormat::LineDistanceHeight);
    return format;
}

} // namespace

QColor LogWindowView::background()
{
    return QColor::fromRgbF(0.075f, 0.078f, 0.086f);
}

QColor LogWindowView::headerBackground()
{
    return QColor::fromRgbF(0.11f, 0.115f, 0.125f);
}

QColor LogWindowView::foreground()
{
    return QColor::fromRgbF(0.86f, 0.86f, 0.86f);
}

// Being translucent, it blends with whichever of the two backgrounds it is drawn on.
QColor LogWindowView::dim()
{
    QColor colour = foreground();
    colour.setAlphaF(0.4f);
    return colour;
}

// The size is in pixels, so it doesn't vary with the screen's point-to-pixel setting.
QFont LogWindowView::monoFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

LogWindowView::LogWindowView(QWidget *parent)
    : QWidget(parent)
{
    setColours(this, background(), foreground());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(tabSpacing);
    for (LogTab tab : LogTabs::allCases()) {
        auto *button = new LogTabButton;
        button->setText(LogTabs::title(tab));
        // The tab is captured by value because the loop variable is gone by the time of the click.
        // Selecting just notifies the owner; the underline moves with the next `setInputs`.
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (m_actions.onSelect)
                m_actions.onSelect(tab);
        });
        m_tabs.append(button);
        rowLayout->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_help = new QToolButton;
    m_help->setAutoRaise(true);
    // The symbol is a black shape; it takes the header's foreground colour.
    QIcon help;
    // The icon gets one pixmap for each ratio, so it has a sharp one on ordinary and on
    // double-density screens.
    for (const double ratio : {1.0, 2.0})
        help.addPixmap(QPixmap::fromImage(TesselSymbolButton::tinted(
            QStringLiteral("questionmark.circle"), foreground(), QSize(helpSize, helpSize), ratio)));
    m_help->setIcon(help);
    m_help->setIconSize(QSize(helpSize, helpSize));
    m_help->setFixedSize(helpSize, helpSize);
    m_help->setFocusPolicy(Qt::NoFocus);
    // The selection is read at the time of the click, so one connection serves whichever log is
    // showing.
    connect(m_help, &QToolButton::clicked, this, [this] {
        if (m_actions.onOpenTopic)
            m_actions.onOpenTopic(LogTabs::topicId(m_inputs.selection));
    });
    rowLayout->addWidget(m_help, 0, Qt::AlignVCenter);
    rowLayout->addStretch(1);

    auto *headerBox = new QWidget;
    setColours(headerBox, headerBackground(), foreground());
    auto *headerLayout = new QHBoxLayout(headerBox);
    // The left and right margins add up to the 24 that `minimumWidthFor` adds to the row's width;
    // change them together.
    headerLayout->setContentsMargins(12, 10, 12, 8);
    m_header = new QScrollArea;
    m_header->setFrameShape(QFrame::NoFrame);
    m_header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_header->setWidgetResizable(true);
    m_header->setWidget(row);
    setColours(m_header->viewport(), headerBackground(), foreground());
    setColours(row, headerBackground(), foreground());
    // Measured once the tabs and the help button are in the row, as their heights decide it.
    m_header->setFixedHeight(row->sizeHint().height());
    headerLayout->addWidget(m_header);
    column->addWidget(headerBox);
    column->addWidget(divider());

    m_text = new QTextEdit;
    m_text->setReadOnly(true);
    // Set after `setReadOnly`, which replaces the interaction flags with its own.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar doesn't stop it from tracking range and value, which the knob depends on.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setFont(monoFont());
    m_text->document()->setDefaultFont(monoFont());
    m_text->document()->setDocumentMargin(12);
    setColours(m_text, background(), foreground());
    setColours(m_text->viewport(), background(), foreground());
    // A child of the text edit rather than of its viewport, so that scrolling the viewport's
    // contents doesn't carry the knob along.
    m_knob = new LogScrollKnob(m_text);
    connect(m_text->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateKnob(); });
    // Added lines or a new wrap width can change the range while the value stays put, so both
    // signals are needed.
    connect(m_text->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateKnob(); });

    m_emptyRow = new QWidget;
    setColours(m_emptyRow, background(), dim());
    auto *emptyLayout = new QHBoxLayout(m_emptyRow);
    emptyLayout->setContentsMargins(12, 12, 12, 12);
    emptyLayout->setSpacing(6);
    auto *dollar = new QLabel(QStringLiteral("$"));
    m_emptyMessage = new QLabel;
    m_emptyMessage->setWordWrap(true);
    for (QLabel *label : {dollar, m_emptyMessage}) {
        label->setFont(monoFont());
        setColours(label, background(), dim());
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    emptyLayout->addWidget(dollar, 0, Qt::AlignTop);
    emptyLayout->addWidget(m_emptyMessage, 1, Qt::AlignTop);
    auto *area = new QWidget;
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    areaLayout->addWidget(m_text, 1);
    areaLayout->addWidget(m_emptyRow);
    // With the text hidden this takes the spare height and keeps the empty message at the top;
    // with the text visible, the text's stretch of 1 claims it.
    areaLayout->addStretch(0);
    column->addWidget(area, 1);
    column->addWidget(divider());

    auto *footer = new QWidget;
    setColours(footer, headerBackground(), foreground());
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 6, 12, 6);
    footerLayout->setSpacing(0);
    footerLayout->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("clear"));
    m_clear->setFlat(true);
    m_clear->setFont(monoFont());
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Points at the stored action instead of copying it. An unset action makes the click do
        // nothing.
        const std::function<void()> *clear = nullptr;
        switch (m_inputs.selection) {
        case LogTab::Player:
            clear = &m_actions.onClearPlayer;
            break;
        case LogTab::Csound:
            clear = &m_actions.onClearCsound;
            break;
        case LogTab::Script:
            clear = &m_actions.onClearScript;
            break;
        case LogTab::Shell:
            clear = &m_actions.onClearShell;
            break;
        }
        if (clear && *clear)
            (*clear)();
    });
    footerLayout->addWidget(m_clear);
    column->addWidget(footer);

    // Fills in the tab states, tooltip and empty message before an owner supplies anything. No
    // width is reported here, since the view hasn't been shown.
    setInputs(m_inputs, {});
}

const QStringList &LogWindowView::lines(LogTab tab) const
{
    switch (tab) {
    case LogTab::Player:
        return m_inputs.player;
    case LogTab::Csound:
        return m_inputs.csound;
    case LogTab::Script:
        return m_inputs.script;
    case LogTab::Shell:
        return m_inputs.shell;
    }
    // Reached if the value is none of the four cases, so a valid reference is returned even then.
    return m_inputs.player;
}

// Relies on the buttons having been added in the order of `allCases`. A tab not in that list gives
// a null pointer.
LogTabButton *LogWindowView::tabButton(LogTab tab) const
{
    return m_tabs.value(LogTabs::allCases().indexOf(tab));
}

// Counts are left out so that the minimum doesn't shift as logs grow. With four tabs whose titles
// total 180, the row is 16 + 4 × 14 + 180 = 252, and the result 276.
double LogWindowView::minimumTabWidth() const
{
    double row = helpSize + tabSpacing * double(m_tabs.size());
    for (LogTab tab : LogTabs::allCases())
        row += LogTabButton::titleWidth(LogTabs::title(tab), tab == m_inputs.selection);
    return minimumWidthFor(row);
}

void LogWindowView::setInputs(const Inputs &inputs, Actions actions)
{
    m_inputs = inputs;
    m_actions = std::move(actions);
    for (LogTab tab : LogTabs::allCases()) {
        LogTabButton *button = tabButton(tab);
        const qsizetype count = lines(tab).size();
        button->setText(
            count > 0 ? QStringLiteral("%1 [%2]").arg(LogTabs::title(tab)).arg(count) : LogTabs::title(tab));
        button->setSelected(tab == inputs.selection);
        button->updateGeometry();
    }
    tesselTooltip(m_help, LogTabs::topicId(inputs.selection) + QStringLiteral(" reference"));
    const bool empty = lines(inputs.selection).isEmpty();
    m_clear->setEnabled(!empty);
    QPalette palette = m_clear->palette();
    // This sets the colour for all palette groups, so the disabled colour has to come after it or
    // it would be overwritten.
    palette.setColor(QPalette::ButtonText, empty ? dim() : foreground());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, dim());
    m_clear->setPalette(palette);
    showLines();
    if (m_shown)
        reportMinimumWidth();
}

void LogWindowView::showLines()
{
    const LogTab tab = m_inputs.selection;
    const QStringList &shown = lines(tab);
    // Visibility is settled before the early return below, so it is right even when the text needs
    // no change.
    m_emptyRow->setVisible(shown.isEmpty());
    m_text->setVisible(!shown.isEmpty());
    m_emptyMessage->setText(LogTabs::emptyMessage(tab));
    QScrollBar *bar = m_text->verticalScrollBar();
    // Editing the document can move the bar, so its position is saved here and put back at the
    // end.
    const int keep = bar->value();
    // Logs only grow or are emptied: the same tab, more lines, and the last shown one in place.
    const bool extends = m_shownTab == tab && m_shownCount > 0 && shown.size() >= m_shownCount
        && shown[m_shownCount - 1] == m_shownLast;
    // Count and last line stand in for comparing the whole log, which holds as long as earlier
    // lines are left unaltered.
    if (extends && shown.size() == m_shownCount)
        return;
    QTextCursor cursor(m_text->document());
    if (extends) {
        cursor.movePosition(QTextCursor::End);
        // Grouping the insertions lets the document handle them as one change instead of one per
        // line.
        cursor.beginEditBlock();
        // With 3 lines shown and 5 handed in, this adds indexes 3 and 4. The block comes first
        // because the last shown line has no empty block after it.
        for (qsizetype i = m_shownCount; i < shown.size(); ++i) {
            cursor.insertBlock(spacedBlock());
            cursor.insertText(shown[i]);
        }
        cursor.endEditBlock();
    } else {
        m_text->document()->clear();
        cursor.beginEditBlock();
        // A cleared document still has one empty block. It takes the first line, so it is
        // formatted here and the loop starts new blocks from the second line on.
        cursor.setBlockFormat(spacedBlock());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (i > 0)
                cursor.insertBlock(spacedBlock());
            cursor.insertText(shown[i]);
        }
        cursor.endEditBlock();
    }
    // Recorded after the edit, as the next call's test for appending compares against what the
    // document now holds.
    m_shownTab = tab;
    m_shownCount = shown.size();
    m_shownLast = shown.isEmpty() ? QString() : shown.last();
    // The bar limits the value to its range, so a shorter log ends up at its lowest position.
    bar->setValue(keep);
    updateKnob();
}

void LogWindowView::updateKnob()
{
    const QScrollBar *bar = m_text->verticalScrollBar();
    const double viewport = m_text->viewport()->height();
    m_knob->setGeometry(m_text->viewport()->geometry());
    // A height of 0 for hidden text makes the knob's geometry empty, so nothing is painted over
    // the empty message.
    m_knob->setMetrics(bar->value(), m_text->document()->size().height(), m_text->isHidden() ? 0 : viewport);
}

void LogWindowView::reportMinimumWidth()
{
    const double width = minimumTabWidth();
    // Rounded up so that the whole-pixel minimum isn't narrower than the row; the callback below
    // gets the unrounded width, and only when it differs from the last one reported.
    setMinimumWidth(int(std::ceil(width)));
    if (m_reportedWidth == width)
        return;
    m_reportedWidth = width;
    if (m_actions.onMinimumWidthChange)
        m_actions.onMinimumWidthChange(width);
}

void LogWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag makes this the first report; later ones come from `setInputs`.
    if (!m_shown) {
        m_shown = true;
        reportMinimumWidth();
    }
    updateKnob();
}

// A new width rewraps the lines and a new height alters the viewport, so the knob is measured
// again.
void LogWindowView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateKnob();
}
