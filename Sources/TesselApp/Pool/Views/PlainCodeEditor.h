#pragma once

#include "TesselApp/Pool/CodeEditorPresenter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QAction;
class QLabel;
class QPlainTextEdit;

/// A plain editor window: the text in a fixed-pitch QPlainTextEdit, titled with its key, and a
/// Save action (Ctrl+S) that hands the whole text to the commit handler.
class PlainCodeEditorWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PlainCodeEditorWindow(QWidget *parent = nullptr);

    /// Replaces what the window shows; the handler of an earlier text is dropped.
    void setContents(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &prefix,
        CodeEditorPresenter::CommitHandler onCommit);
    /// The text a save commits. Untouched, it is the value given, byte for byte; edited, its lines
    /// are joined with the line break the value used ("\r\n" or "\n") and no character is changed.
    QString committedText() const;
    /// Commits the text (the Save action).
    void save();

    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *prefixLabel() const { return m_prefix; }
    QAction *saveAction() const { return m_save; }

private:
    /// The equation prefix, shown above the text and not part of it.
    QLabel *m_prefix = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QAction *m_save = nullptr;
    QString m_value;
    QString m_lineBreak;
    CodeEditorPresenter::CommitHandler m_onCommit;
};

/// The code editor the window layer installs: one shared window, made on first use and reused.
class PlainCodeEditor : public CodeEditorPresenter
{
public:
    PlainCodeEditor();
    ~PlainCodeEditor() override;

    void show(const QString &key, const QString &value, bool readOnly, const std::optional<QString> &equationPrefix,
        const std::optional<QString> &language, CommitHandler onCommit) override;

    /// The window, none before the first show.
    PlainCodeEditorWindow *window() const { return m_window.data(); }

private:
    QPointer<PlainCodeEditorWindow> m_window;
};
