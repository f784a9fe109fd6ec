#pragma once

#include <QtWidgets/QAbstractButton>

/// A checkable switch painted in grey, with its label on the right. The mini variant is smaller
/// and sets its label in the 10-point system font.
class TesselGreyToggle : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Size { regular, mini };

    explicit TesselGreyToggle(const QString &text = {}, Size size = Size::regular, QWidget *parent = nullptr);

    Size size() const { return m_size; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QSize trackSize() const;

    Size m_size;
};
