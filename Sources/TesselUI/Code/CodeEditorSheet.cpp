/*
 * Builds an editing panel around a CodeEditorView and hands the text back through a commit
 * callback. Typing reaches the sheet through the editor's onTextChanged, which just sets m_edited;
 * the text itself stays in the editor until committedText() reads it. Done commits and then
 * dismisses, while Cancel and Escape dismiss without a commit. The sheet neither hides nor deletes
 * itself: that is left to the dismiss callback.
 */
#include "Code/CodeEditorSheet.h"

#include "Controls/SegmentButton.h"
#include "Controls/TesselKitColours.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <algorithm>

namespace {

/// A picker segment's label and a margin on either side.
int segmentWidth(const QToolButton &segment)
{
    return segment.sizeHint().width();
}

QFont semiboldFixed(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The line has no parent yet; adding it to the sheet's column layout gives it one, and with it an
// owner.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

void setSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TesselKitColours::secondary(palette));
    label->setPalette(palette);
}

/// A label that elides its text in the middle to the width it is given.
class ElidedLabel : public QLabel
{
public:
    // The label stays empty until its first resize, because only then is there a width to elide
    // to.
    explicit ElidedLabel(const QString &text)
        : m_full(text)
    {
        setMinimumWidth(40);
        // The Ignored policy keeps the layout from asking for the text's own width, so a long key
        // cannot widen the panel and setText() in resizeEvent() does not lead to another width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(QString());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    // Kept apart from QLabel's text, which holds the shortened form: eliding that again would lose
    // characters for good when the label grows.
    QString m_full;
};

} // namespace

// One "\r\n" anywhere in the value makes it the line break for the whole edited text: "a\r\nb\nc"
// is committed with two "\r\n" after a change. A value without one, even an empty value, gets
// "\n".
CodeEditorSheet::CodeEditorSheet(const Contents &contents, std::function<void(const QString &)> onCommit,
    std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_contents(contents)
    , m_language(contents.language.value_or(SyntaxLanguages::detect(contents.key)))
    , m_lineBreak(contents.value.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n"))
    , m_onCommit(std::move(onCommit))
    , m_onDismiss(std::move(onDismiss))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto *key = new ElidedLabel(contents.key);
    key->setFont(semiboldFixed(12));
    header->addWidget(key, 1);
    if (contents.readOnly) {
        m_readOnlyLabel = new QLabel(QStringLiteral("read-only"));
        QFont caption = m_readOnlyLabel->font();
        caption.setPixelSize(10);
        m_readOnlyLabel->setFont(caption);
        setSecondary(m_readOnlyLabel);
        header->addWidget(m_readOnlyLabel);
    }
    auto *pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(0);
    m_picker = new QButtonGroup(this);
    m_picker->setExclusive(true);
    const QList<SyntaxLanguage> &languages = SyntaxLanguages::allCases();
    QList<QToolButton *> segments;
    int needed = 0;
    for (qsizetype i = 0; i < languages.size(); ++i) {
        auto *segment = new SegmentButton(SyntaxLanguages::label(languages[i]));
        segment->setChecked(languages[i] == m_language);
        // Without this a click on a segment could take the keyboard focus away from the text.
        segment->setFocusPolicy(Qt::NoFocus);
        // The id is the index into allCases(), by which the click handler finds the language
        // again.
        m_picker->addButton(segment, int(i));
        pickerRow->addWidget(segment);
        segments.append(segment);
        needed += segmentWidth(*segment);
    }
    // Each segment gets its label's width and an even share of the rest of the picker's width, so
    // that a long label such as "JavaScript" is never cut.
    const int spare = std::max(0, pickerWidth - needed);
    // The integer division's remainder goes to the last segment. If four segments need 190 of the
    // 220 pixels, 30 are spare: each gains 7 and the last 2 more, so the row fills its width
    // exactly.
    for (qsizetype i = 0; i < segments.size(); ++i)
        segments[i]->setFixedWidth(segmentWidth(*segments[i]) + spare / int(segments.size())
            + (i == segments.size() - 1 ? spare % int(segments.size()) : 0));
    header->addLayout(pickerRow);
    column->addLayout(header);
    column->addWidget(divider());

    // Presence counts, not content: an empty but present prefix still makes this row and still
    // turns the line numbers off below.
    if (contents.equationPrefix) {
        auto *prefixRow = new QHBoxLayout;
        prefixRow->setContentsMargins(12, 8, 12, 0);
        m_prefix = new QLabel(*contents.equationPrefix);
        m_prefix->setFont(semiboldFixed(12));
        setSecondary(m_prefix);
        prefixRow->addWidget(m_prefix);
        prefixRow->addStretch(1);
        column->addLayout(prefixRow);
    }

    m_editor
        = new CodeEditorView({contents.value, m_language, !contents.readOnly, !contents.equationPrefix.has_value()});
    m_editor->setMinimumSize(560, 360);
    // The constructor takes no actions, so this second call installs the callback. If it sets the
    // text again, the editor does not report that as a change, and m_edited stays false.
    m_editor->setInputs({contents.value, m_language, !contents.readOnly, !contents.equationPrefix.has_value()},
        {[this](const QString &) { m_edited = true; }});
    column->addWidget(m_editor, 1);
    column->addWidget(divider());

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CodeEditorSheet::cancel);
    buttons->addWidget(m_cancel);
    if (!contents.readOnly) {
        m_done = new QPushButton(QStringLiteral("Done"));
        m_done->setDefault(true);
        connect(m_done, &QPushButton::clicked, this, &CodeEditorSheet::done);
        buttons->addWidget(m_done);
    }
    column->addLayout(buttons);

    // The picker only re-colours; the caller never hears of it.
    connect(m_picker, &QButtonGroup::idClicked, this, [this](int id) {
        // An id outside the list falls back to Plain. The editor's own text is passed back in, so
        // setInputs() finds it unchanged and leaves the undo history alone; the callback must be
        // passed again because setInputs() replaces the actions.
        m_language = SyntaxLanguages::allCases().value(id, SyntaxLanguage::Plain);
        m_editor->setInputs(
            {m_editor->joinedText(), m_language, !m_contents.readOnly, !m_contents.equationPrefix.has_value()},
            {[this](const QString &) { m_edited = true; }});
    });
}

QString CodeEditorSheet::committedText() const
{
    // m_edited is never cleared, so text that was typed and then removed again still takes the
    // joined path.
    return m_edited ? m_editor->joinedText(m_lineBreak) : m_contents.value;
}

void CodeEditorSheet::done()
{
    // There is no Done button for read-only contents, but this method is public and can be called
    // without one.
    if (m_contents.readOnly)
        return;
    // The commit comes before the dismissal, and either callback may be empty.
    if (m_onCommit)
        m_onCommit(committedText());
    if (m_onDismiss)
        m_onDismiss();
}

void CodeEditorSheet::cancel()
{
    if (m_onDismiss)
        m_onDismiss();
}

void CodeEditorSheet::keyPressEvent(QKeyEvent *event)
{
    // Return reaches here only when the focus is not in the text, which takes it as a line feed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancel();
        return;
    }
    // For read-only contents m_done is null, so Return is passed on to QWidget instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_done) {
        done();
        return;
    }
    QWidget::keyPressEvent(event);
}
