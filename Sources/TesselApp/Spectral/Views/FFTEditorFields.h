#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

/// One real setting as a small right-aligned text field with its unit: C-locale numbers with up to
/// two decimals, clamped to the range on commit; Return gives the keys back to the window.
class FFTNumberField : public QWidget
{
public:
    FFTNumberField(const QString &unit, double width, double lo, double hi, std::function<double()> get,
        std::function<void(double)> set, QWidget *parent = nullptr);

    void setRange(double lo, double hi);
    /// Shows the bound value unless the field is being edited.
    void refresh();
    QLineEdit *lineEdit() const { return m_edit; }
    /// The text of a value: up to two decimals, no trailing zeros.
    static QString text(double value);

private:
    void commit();

    QLineEdit *m_edit;
    double m_lo;
    double m_hi;
    std::function<double()> m_get;
    std::function<void(double)> m_set;
};

/// A mini slider over the common span, stepped, beside a number field over a wider range.
class FFTSliderField : public QWidget
{
public:
    FFTSliderField(const QString &unit, double lo, double hi, double step, double fieldLo, double fieldHi,
        std::function<double()> get, std::function<void(double)> set, QWidget *parent = nullptr);

    void refresh();
    QSlider *slider() const { return m_slider; }
    FFTNumberField *field() const { return m_field; }

private:
    QSlider *m_slider;
    FFTNumberField *m_field;
    double m_lo;
    double m_hi;
    double m_step;
    std::function<double()> m_get;
    std::function<void(double)> m_set;
    bool m_refreshing = false;
};
