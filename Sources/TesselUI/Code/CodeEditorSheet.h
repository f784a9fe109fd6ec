#pragma once

#include "Code/CodeEditorView.h"
#include "Values/SyntaxLanguage.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;

/// The panel of the code editor window: the key, a language picker, an optional prefix, the
/// editor, and Cancel and Done. The text leaves only through the commit callback, on Done.
class CodeEditorSheet : public QWidget
{
    Q_OBJECT

public:
    struct Contents
    {
        QString key;
        QString value;
        bool readOnly = false;
        std::optional<QString> equationPrefix;
        std::optional<SyntaxLanguage> language; // none: detected from the key
    };

    /// The language picker's width, its segments together.
    static constexpr int pickerWidth = 220;

    CodeEditorSheet(const Contents &contents, std::function<void(const QString &)> onCommit,
        std::function<void()> onDismiss, QWidget *parent = nullptr);

    /// What Done commits. Untouched, the value byte for byte; edited, the lines joined by the
    /// value's own line break ("\r\n" or "\n"), every other character as typed.
    QString committedText() const;
    SyntaxLanguage language() const { return m_language; }

    void done();
    void cancel();

    CodeEditorView *editor() const { return m_editor; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *cancelButton() const { return m_cancel; }
    QButtonGroup *picker() const { return m_picker; }
    QLabel *prefixLabel() const { return m_prefix; }
    QLabel *readOnlyLabel() const { return m_readOnlyLabel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Contents m_contents;
    SyntaxLanguage m_language;
    QString m_lineBreak;
    bool m_edited = false;
    std::function<void(const QString &)> m_onCommit;
    std::function<void()> m_onDismiss;
    CodeEditorView *m_editor = nullptr;
    QPushButton *m_done = nullptr;
    QPushButton *m_cancel = nullptr;
    QButtonGroup *m_picker = nullptr;
    QLabel *m_prefix = nullptr;
    QLabel *m_readOnlyLabel = nullptr;
};
