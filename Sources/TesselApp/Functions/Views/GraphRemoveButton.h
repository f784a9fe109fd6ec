#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <functional>

/// The graph editor's small remove buttons (a node's, the selected wire's): a white cross on a
/// filled circle, painted directly, since a canvas of hundreds of cards repaints them often.
class GraphRemoveButton : public QAbstractButton
{
public:
    /// The circle's colour, read from the palette at each paint.
    using Fill = std::function<QColor(const QPalette &)>;

    GraphRemoveButton(int diameter, Fill fill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Fill m_fill;
};
