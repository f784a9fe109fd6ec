#pragma once

#include <QtWidgets/QWidget>

class QGraphicsOpacityEffect;
class QParallelAnimationGroup;

/// The notice at the top of a document window: the text in a translucent capsule with a faint
/// outline, 40 points below the top edge. It slides in from the top while fading in and leaves the
/// same way; a click on it asks for it to go. Floats over the content without taking part in its
/// layout.
class NoticePill : public QWidget
{
    Q_OBJECT

public:
    static constexpr int topInset = 40;
    static constexpr int paddingX = 12;
    static constexpr int paddingY = 7;
    static constexpr double borderOpacity = 0.3;
    static constexpr int animationMilliseconds = 250;

    explicit NoticePill(QWidget *parent);

    /// Shows the text (animated in when hidden), or animates out for none.
    void setText(const std::optional<QString> &text);
    const QString &text() const { return m_text; }
    /// Where the pill rests while shown, in its parent.
    QPoint restingPosition() const;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void animate(bool in);

    QString m_text;
    bool m_shown = false;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QParallelAnimationGroup *m_animation = nullptr;
};
