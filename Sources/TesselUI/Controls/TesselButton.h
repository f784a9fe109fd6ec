#pragma once

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>

/// The kit's painted buttons: small and outlined, small without outline (for icons), and the larger
/// outlined action button. They dim to 0.6 while pressed and to 0.4 while disabled (also when a
/// container is), and have no hover look.
class TesselButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Style { small, smallIcon, action };

    struct Look
    {
        int horizontalPadding;
        int verticalPadding;
        /// 0: no outline.
        double cornerRadius;
        double outlineOpacity;
        bool primaryForeground;
    };
    static Look look(Style style);

    explicit TesselButton(Style style, const QString &text = {}, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    /// The icon after the text instead of before it (a menu's chevron).
    void setTrailingIcon(bool trailing)
    {
        m_trailingIcon = trailing;
        update();
    }
    /// The opacity of the whole look in the button's state now.
    double opacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &position) const override { return rect().contains(position); }

private:
    QSize labelSize() const;

    Style m_style;
    bool m_trailingIcon = false;
    /// Text widths in the current font: a button switches between a few labels ("Hide", "Show"),
    /// and shaping one again costs more than the rest of a layout pass.
    mutable QHash<QString, double> m_textWidths;
    /// The line height in the current font, kept with the widths.
    mutable std::optional<double> m_lineHeight;

    /// What the look was last drawn with, and its name for the kept pixels (see paintEvent).
    struct LookInputs
    {
        Style style = Style::small;
        bool trailingIcon = false;
        double opacity = 0;
        QRgb foreground = 0;
        QRgb outline = 0;
        QFont font;
        QString text;
        qint64 icon = 0;
        QSize iconSize;

        friend bool operator==(const LookInputs &a, const LookInputs &b)
        {
            return a.style == b.style && a.trailingIcon == b.trailingIcon && a.opacity == b.opacity
                && a.foreground == b.foreground && a.outline == b.outline && a.icon == b.icon
                && a.iconSize == b.iconSize && a.text == b.text && a.font == b.font;
        }
    };
    LookInputs m_lookInputs;
    QByteArray m_lookKey;
};
