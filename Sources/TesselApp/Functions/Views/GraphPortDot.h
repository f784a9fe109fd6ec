#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QPainter;

/// The 8-point handle of one port on a node card: a filled circle with a 1-point border drawn inside
/// it. The card answers the pointer within the 18-point circle around it (`hitDiameter`), so the dot
/// itself takes no mouse input.
class GraphPortDot : public QWidget
{
public:
    static constexpr double diameter = 8;
    static constexpr double hitDiameter = 18;

    explicit GraphPortDot(const QColor &colour, QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    QColor colour() const { return m_colour; }
    /// Paints a dot of that colour centred on `centre`.
    static void paint(QPainter &painter, const QPointF &centre, const QColor &colour, const QColor &border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};
