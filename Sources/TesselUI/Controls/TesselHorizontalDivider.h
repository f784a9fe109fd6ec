#pragma once

#include <QtWidgets/QWidget>

/// A 1-point rule in the timeline's divider grey, as wide as it is offered.
class TesselHorizontalDivider : public QWidget
{
    Q_OBJECT

public:
    explicit TesselHorizontalDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
