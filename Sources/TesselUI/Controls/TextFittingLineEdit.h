#pragma once

#include <QtWidgets/QLineEdit>

/// A text field that asks for the width of its whole text (or its placeholder) at its font, up to
/// half the screen, so that a long default reads from its start at every text size instead of
/// showing only the tail its alignment keeps in view. It is never narrower than `leastWidth`.
class TextFittingLineEdit : public QLineEdit
{
public:
    explicit TextFittingLineEdit(int leastWidth = 0, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    int textWidth() const;

    int m_leastWidth;
};
