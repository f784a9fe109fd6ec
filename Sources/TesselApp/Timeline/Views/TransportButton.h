#pragma once

#include <QtWidgets/QAbstractButton>

/// A transport button: a bundled symbol at a point size in a bordered, rounded box.
class TransportButton : public QAbstractButton
{
    Q_OBJECT

public:
    TransportButton(const QString &symbol, double symbolSize, QSize box, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override { return m_box; }
    QSize minimumSizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    double m_symbolSize;
    QSize m_box;
};
