#pragma once

#include <QtCore/QList>
#include <QtWidgets/QLayout>

#include <functional>

/// The transport bar's three groups: the left one at the left edge, the right one at the right
/// edge and the middle one centred, moved aside when it would run into either (the left group
/// wins when the bar is too narrow for both).
class TransportBarLayout : public QLayout
{
    Q_OBJECT

public:
    explicit TransportBarLayout(double gap, QWidget *parent = nullptr);
    ~TransportBarLayout() override;

    /// The widths above 0 with a gap between each two of them.
    static double minimumWidth(const QList<double> &widths, double gap);
    /// The leading x of each group in minX … maxX.
    static QList<double> positions(const QList<double> &widths, double minX, double maxX, double gap);

    /// Called with max(⌈W + 20⌉, 470) at every measurement, W the groups' minimum width.
    void setOnMeasured(std::function<void(double)> onMeasured) { m_onMeasured = std::move(onMeasured); }

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<double> idealWidths() const;
    double measure() const;

    double m_gap;
    QList<QLayoutItem *> m_items;
    std::function<void(double)> m_onMeasured;
};
