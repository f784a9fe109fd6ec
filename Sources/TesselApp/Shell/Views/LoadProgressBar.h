#pragma once

#include <QtWidgets/QWidget>

/// A thin bar of a long task's progress: a faint capsule track with the accent capsule over it,
/// as wide as the fraction (held to 0…1). Screen readers hear one value, "42 percent".
class LoadProgressBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 6;

    explicit LoadProgressBar(QWidget *parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    /// The nearest whole percent, halves away from zero (not held to 0…100).
    static long percent(double fraction);

    QSize sizeHint() const override { return QSize(100, barHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0;
};
