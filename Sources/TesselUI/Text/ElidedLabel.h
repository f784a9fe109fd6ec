#pragma once

#include <QtWidgets/QLabel>

/// A one-line label that shows its text elided (in the middle or at the end) to the width it is
/// given after layout, and elides again whenever that width changes. It asks for the whole text's
/// width but accepts less (down to a few letters); the whole text is kept in its "fullText" property.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};
