#pragma once

#include "Values/SyntaxLanguage.h"

#include <QtWidgets/QPlainTextEdit>

#include <functional>

class CodeEditorRuler;

/// A monospaced plain-text editor that colours its whole text after every change, with an
/// optional ruler numbering the lines. It keeps its own undo history in its document.
class CodeEditorView : public QPlainTextEdit
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString text;
        SyntaxLanguage language = SyntaxLanguage::Plain;
        bool editable = true;
        bool showsLineNumbers = true; // read at creation only
    };
    struct Actions
    {
        std::function<void(const QString &text)> onTextChanged;
    };

    static constexpr int rulerWidth = 36;

    /// `showsLineNumbers` of the first inputs decides whether the ruler exists.
    explicit CodeEditorView(const Inputs &inputs, QWidget *parent = nullptr);
    ~CodeEditorView() override;

    void setInputs(const Inputs &inputs, Actions actions);

    /// The text as blocks joined by `lineBreak`: unlike toPlainText, no-break spaces stay.
    QString joinedText(const QString &lineBreak = QStringLiteral("\n")) const;
    /// How many times the whole text was coloured; for tests of redundant work.
    int recolourCount() const { return m_recolourCount; }
    CodeEditorRuler *ruler() const { return m_ruler; }
    /// The text's left edge in viewport coordinates' parent (the editor), in logical pixels.
    int textLeft() const;

    void paintRuler(QPaintEvent *event);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void recolour();
    void onContentsChange(int position, int removed, int added);

    Inputs m_inputs;
    Actions m_actions;
    CodeEditorRuler *m_ruler = nullptr;
    bool m_applyingFormats = false;
    bool m_settingText = false;
    int m_recolourCount = 0;
};
