#pragma once

#include <QtWidgets/QAbstractButton>

/// A plain icon button: one of the kit's symbols in a 16 × 16 frame, all of it clickable, drawn in
/// the secondary (or tertiary) foreground at a given opacity; 0.4 of that while disabled.
class TesselSymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Tone { secondary, tertiary };

    explicit TesselSymbolButton(const QString &symbol, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setTone(Tone tone);
    void setIconOpacity(double opacity);
    double iconOpacity() const { return m_opacity; }
    /// Shifts the drawn symbol down by that many points inside its frame.
    void setVerticalShift(double shift);

    /// The symbol tinted with `colour`, `size` points square, for painters that draw it themselves.
    static QImage tinted(const QString &symbol, const QColor &colour, QSize size, double devicePixelRatio);

    QSize sizeHint() const override { return {16, 16}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QString m_symbol;
    Tone m_tone = Tone::secondary;
    double m_opacity = 1;
    double m_shift = 0;
};
