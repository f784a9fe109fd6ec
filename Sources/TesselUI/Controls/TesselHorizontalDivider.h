#pragma once

#include <QtWidgets/QWidget>

/// A 1 pt rule across the offered width in the kit's divider grey.
class TesselHorizontalDivider : public QWidget
{
    Q_OBJECT

public:
    static QColor colour() { return QColor(65, 65, 65); }

    explicit TesselHorizontalDivider(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
