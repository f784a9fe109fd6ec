#pragma once

#include <QtWidgets/QToolButton>

/// One segment of a segmented picker: a checkable button whose chosen state is drawn plainly
/// filled, as the style's sunken tool button is all but invisible on the dark palette.
class SegmentButton : public QToolButton
{
public:
    /// The room on either side of the label.
    static constexpr int margin = 6;

    explicit SegmentButton(const QString &title, QWidget *parent = nullptr);

    /// The label and the margin it is painted with, not the style's tool button padding.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
