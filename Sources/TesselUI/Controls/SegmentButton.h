#pragma once

#include <QtWidgets/QToolButton>

/// One segment of a segmented picker: a checkable button whose chosen state is drawn plainly
/// filled, as the style's sunken tool button is all but invisible on the dark palette.
class SegmentButton : public QToolButton
{
public:
    explicit SegmentButton(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
