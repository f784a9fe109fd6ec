#pragma once

#include <QtWidgets/QWidget>

class CodeEditorView;

/// The line numbers beside a code editor: one per line of text, next to its first wrapped line.
class CodeEditorRuler : public QWidget
{
    Q_OBJECT

public:
    explicit CodeEditorRuler(CodeEditorView *editor);

    QSize sizeHint() const override;

    /// The numbers painted last and their label rectangles' vertical centres, top to bottom.
    struct Label
    {
        int number = 0;
        double centreY = 0;
    };
    const QList<Label> &lastLabels() const { return m_lastLabels; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class CodeEditorView;
    CodeEditorView *m_editor;
    QList<Label> m_lastLabels;
};
