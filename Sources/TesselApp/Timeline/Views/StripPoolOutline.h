#pragma once

#include <QtWidgets/QWidget>

/// The 1-point outline over a whole strip while a dragged pool object would land in it. It never
/// takes the pointer.
class StripPoolOutline : public QWidget
{
    Q_OBJECT

public:
    explicit StripPoolOutline(QWidget *parent = nullptr);

    void setLit(bool lit, const QColor &colour);
    bool isLit() const { return m_lit; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lit = false;
    QColor m_colour;
};
