/*
 * Shows a text in one reusable plain editor window and hands the edited text to a commit handler
 * on Save. `show` creates the window when there is none and fills it through `setContents`, which
 * also records the original text and its line break; `save` passes on what `committedText`
 * rebuilds from these and the editor's blocks.
 */
#include "TesselApp/Pool/Views/PlainCodeEditor.h"

#include <QtGui/QAction>
#include <QtGui/QFontDatabase>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

PlainCodeEditorWindow::PlainCodeEditorWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_prefix(new QLabel(this))
    , m_editor(new QPlainTextEdit(this))
    , m_save(new QAction(tr("Save"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_prefix);
    layout->addWidget(m_editor);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_prefix->setFont(fixed);
    m_prefix->setTextFormat(Qt::PlainText);
    m_prefix->hide();
    m_editor->setFont(fixed);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_save->setShortcut(QKeySequence::Save);
    m_save->setShortcutContext(Qt::WindowShortcut);
    connect(m_save, &QAction::triggered, this, &PlainCodeEditorWindow::save);
    addAction(m_save);
    resize(720, 540);
}

void PlainCodeEditorWindow::setContents(const QString &key, const QString &value, bool readOnly,
    const std::optional<QString> &prefix, CodeEditorPresenter::CommitHandler onCommit)
{
    setWindowTitle(key);
    m_value = value;
    // One "\r\n" anywhere chooses that break for every line of an edited text; a text without any
    // gets "\n".
    m_lineBreak = value.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    m_onCommit = std::move(onCommit);
    m_prefix->setText(prefix.value_or(QString()));
    m_prefix->setVisible(prefix.has_value());
    m_editor->setPlainText(value);
    // Cleared after the text is set, so that the flag later stands for edits and not for the
    // filling.
    m_editor->document()->setModified(false);
    m_editor->setReadOnly(readOnly);
    m_save->setEnabled(!readOnly);
}

QString PlainCodeEditorWindow::committedText() const
{
    // The editor keeps lines as blocks and loses the break between them; its plain text also turns
    // no-break spaces into spaces. Neither may reach the file.
    const QTextDocument *document = m_editor->document();
    // An untouched text goes back exactly as it came, mixed line breaks included.
    if (!document->isModified())
        return m_value;
    QString text;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Breaks go between blocks only: "a\r\nb\r\n" makes three blocks, the last one empty, and
        // is rebuilt with its two breaks.
        if (block != document->begin())
            text += m_lineBreak;
        text += block.text();
    }
    return text;
}

void PlainCodeEditorWindow::save()
{
    if (m_editor->isReadOnly() || !m_onCommit)
        return;
    // A copy: the handler may show another text in this window.
    const CodeEditorPresenter::CommitHandler handler = m_onCommit;
    handler(committedText());
}

PlainCodeEditor::PlainCodeEditor() = default;

PlainCodeEditor::~PlainCodeEditor()
{
    // The window is made without a parent, so no parent widget deletes it; if none was ever shown,
    // deleting the null pointer does nothing.
    delete m_window.data();
}

void PlainCodeEditor::show(const QString &key, const QString &value, bool readOnly,
    const std::optional<QString> &equationPrefix, const std::optional<QString> &language, CommitHandler onCommit)
{
    // Colouring by language belongs to the full editor; this one shows plain text.
    Q_UNUSED(language);
    if (!m_window)
        m_window = new PlainCodeEditorWindow();
    m_window->setContents(key, value, readOnly, equationPrefix, std::move(onCommit));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
