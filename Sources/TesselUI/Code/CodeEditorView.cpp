/*
 * Keeps a plain-text editor, its colours and its line numbers in step. A user's edit arrives
 * through contentsChange in onContentsChange(), which recolours the whole text, refreshes the
 * ruler and then tells the owner. Text set by the constructor or setInputs() takes another path:
 * m_settingText silences that handler and the caller recolours once itself. Colours are written to
 * the block layouts and not to the document, so they never enter the undo history. The ruler is a
 * child widget in the viewport's left margin, and its painting is done here, where the block
 * geometry can be reached.
 */
#include "Code/CodeEditorView.h"

#include "Code/CodeEditorRuler.h"
#include "Code/SyntaxHighlighter.h"
#include "Controls/TesselKitColours.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtWidgets/QScrollBar>

namespace {

QFont fixedFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// The text's inset is the viewport margin plus the document margin on every side.
constexpr int documentMargin = 6;
// Insets are measured to the text, so the viewport margin is the inset less the document margin: 8
// - 6 = 2 at the top and, without a ruler, 12 - 6 = 6 at the left.
constexpr int topInset = 8;
constexpr int leftInsetWithoutRuler = 12;
constexpr int labelRightInset = 6;
constexpr double fallbackLineHeight = 14;

} // namespace

CodeEditorView::CodeEditorView(const Inputs &inputs, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_inputs(inputs)
{
    setFont(fixedFont(12));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    document()->setDocumentMargin(documentMargin);
    if (inputs.showsLineNumbers) {
        m_ruler = new CodeEditorRuler(this);
        setViewportMargins(rulerWidth, topInset - documentMargin, 0, 0);
        // The editor also sends updateRequest when it scrolls, which moves the numbers although
        // the text is the same.
        connect(this, &QPlainTextEdit::updateRequest, m_ruler, [this] { m_ruler->update(); });
    } else {
        setViewportMargins(leftInsetWithoutRuler - documentMargin, topInset - documentMargin, 0, 0);
    }
    connect(document(), &QTextDocument::contentsChange, this, &CodeEditorView::onContentsChange);
    setReadOnly(!inputs.editable);
    // These flags must follow setReadOnly(), which sets flags of its own. They let read-only text
    // be selected with the keyboard as well as the mouse.
    setTextInteractionFlags(
        inputs.editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The contentsChange handler is already connected; without the flag this first text would be
    // coloured twice.
    m_settingText = true;
    setPlainText(inputs.text);
    m_settingText = false;
    recolour();
}

CodeEditorView::~CodeEditorView() = default;

void CodeEditorView::setInputs(const Inputs &inputs, Actions actions)
{
    // Taken over before the early return below, so new callbacks hold even when neither text nor
    // language changed.
    m_actions = std::move(actions);
    if (inputs.editable != m_inputs.editable) {
        setReadOnly(!inputs.editable);
        setTextInteractionFlags(
            inputs.editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    // Compared with the document, because typing does not update m_inputs.text. A text with "\r\n"
    // differs from the "\n" join and is therefore set again.
    const bool textChanged = inputs.text != joinedText();
    const bool languageChanged = inputs.language != m_inputs.language;
    // The ruler is made in the constructor or not at all, so the first value is carried over
    // whatever the new inputs say.
    const bool showsLineNumbers = m_inputs.showsLineNumbers;
    m_inputs = inputs;
    m_inputs.showsLineNumbers = showsLineNumbers;
    if (!textChanged && !languageChanged)
        return;
    if (textChanged) {
        // setPlainText() drops the undo history and the caret position, which is why it runs only
        // for a text that differs.
        m_settingText = true;
        setPlainText(inputs.text);
        m_settingText = false;
    }
    // Formats live on the layouts, so the caret and selection stay where they are.
    recolour();
    if (m_ruler)
        m_ruler->update();
}

// The break goes between blocks and not after the last: blocks "a", "" and "b" give "a\n\nb", and
// an empty document gives an empty string.
QString CodeEditorView::joinedText(const QString &lineBreak) const
{
    QString text;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += lineBreak;
        text += block.text();
    }
    return text;
}

// With the ruler this is 36 + 6 = 42, without it 6 + 6 = 12.
int CodeEditorView::textLeft() const
{
    return viewport()->geometry().left() + int(document()->documentMargin());
}

void CodeEditorView::recolour()
{
    ++m_recolourCount;
    // The join must use "\n": blockFormats() splits at that character, so its list number n
    // belongs to block number n.
    const QString text = joinedText();
    const QList<SyntaxHighlighter::Span> spans = SyntaxHighlighter::highlight(text, m_inputs.language);
    const auto formats = SyntaxHighlighter::blockFormats(text, spans, font(), palette());
    m_applyingFormats = true;
    qsizetype index = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++index) {
        const QList<QTextLayout::FormatRange> wanted
            = index < formats.size() ? formats[index] : QList<QTextLayout::FormatRange>{};
        QTextLayout *layout = block.layout();
        // Skipping blocks whose formats are unchanged spares them a new layout, so a keystroke
        // usually touches few blocks.
        if (layout->formats() == wanted)
            continue;
        layout->setFormats(wanted);
        document()->markContentsDirty(block.position(), block.length());
    }
    m_applyingFormats = false;
}

void CodeEditorView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // Comments take the palette's secondary colour: a new palette (another appearance, or the
    // window the editor is placed in) colours them again.
    if (event->type() == QEvent::PaletteChange)
        recolour();
}

void CodeEditorView::onContentsChange(int, int, int)
{
    if (m_applyingFormats || m_settingText)
        return;
    recolour();
    if (m_ruler)
        m_ruler->update();
    if (m_actions.onTextChanged)
        m_actions.onTextChanged(joinedText());
}

// The ruler is in no layout, so it has to be placed by hand whenever the editor's size changes.
void CodeEditorView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_ruler) {
        const QRect area = contentsRect();
        m_ruler->setGeometry(area.left(), area.top(), rulerWidth, area.height());
    }
}

// Must run inside the ruler's paint event, since Qt lets a widget be painted only there, and needs
// m_ruler to exist. The event's region is ignored: all visible numbers are drawn, so m_lastLabels
// is complete after each call.
void CodeEditorView::paintRuler(QPaintEvent *)
{
    QPainter painter(m_ruler);
    painter.fillRect(m_ruler->rect(), palette().color(QPalette::Base));
    const QFont labelFont = fixedFont(10);
    painter.setFont(labelFont);
    painter.setPen(TesselKitColours::secondary(palette()));
    const QFontMetricsF metrics(labelFont);
    const double labelHeight = metrics.height();
    // Viewport coordinates into the ruler's: the ruler spans the editor's contents from the top.
    const double offsetY = viewport()->geometry().top() - m_ruler->geometry().top();
    const double bottom = m_ruler->height();
    m_ruler->m_lastLabels.clear();
    QTextBlock block = firstVisibleBlock();
    double top = blockBoundingGeometry(block).translated(contentOffset()).top() + offsetY;
    while (block.isValid() && top <= bottom) {
        if (block.isVisible()) {
            const QTextLayout *layout = block.layout();
            double lineTop = top;
            double lineHeight = fallbackLineHeight;
            if (layout && layout->lineCount() > 0) {
                lineTop = top + layout->lineAt(0).y();
                lineHeight = layout->lineAt(0).height();
            }
            const QString label = QString::number(block.blockNumber() + 1);
            const double width = metrics.horizontalAdvance(label);
            const double y = lineTop + (lineHeight - labelHeight) * 0.5;
            // Right-aligned at 36 - 6 = 30, so a label 14 wide starts at 16. drawText() expects
            // the baseline, hence the added ascent.
            painter.drawText(QPointF(rulerWidth - labelRightInset - width, y + metrics.ascent()), label);
            m_ruler->m_lastLabels.append({block.blockNumber() + 1, y + labelHeight * 0.5});
        }
        // The height covers all wrapped lines of the block, which leads to the top of the next
        // one.
        top += blockBoundingRect(block).height();
        block = block.next();
    }
}
