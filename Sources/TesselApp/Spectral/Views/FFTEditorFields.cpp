/*
 * Binds numeric settings to a text field and to a slider with such a field beside it. Neither
 * widget owns its value: both read it through a getter and write it through a setter, so the owner
 * must call refresh when the value changes elsewhere.
 */
#include "TesselApp/Spectral/Views/FFTEditorFields.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtGui/QDoubleValidator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <algorithm>
#include <cmath>

FFTNumberField::FFTNumberField(const QString &unit, double width, double lo, double hi, std::function<double()> get,
    std::function<void(double)> set, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
    , m_lo(lo)
    , m_hi(hi)
    , m_get(std::move(get))
    , m_set(std::move(set))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    m_edit->setFixedWidth(static_cast<int>(width));
    // Its unit is the only label beside it, so assistive tools read that.
    m_edit->setAccessibleName(unit);
    m_edit->setAlignment(Qt::AlignRight);
    // The wide limits only restrict what can be typed; the field's real range is applied in
    // commit, so an entry out of range is clamped, not refused.
    auto *validator = new QDoubleValidator(-1e9, 1e9, 2, m_edit);
    // Matches the C locale used by commit and text, so the decimal sign is a point on any system.
    validator->setLocale(QLocale::c());
    validator->setNotation(QDoubleValidator::StandardNotation);
    m_edit->setValidator(validator);
    QFont font = m_edit->font();
    font.setPixelSize(11);
    m_edit->setFont(font);
    row->addWidget(m_edit);
    if (!unit.isEmpty()) {
        auto *label = new QLabel(unit);
        QFont small = label->font();
        small.setPixelSize(10);
        label->setFont(small);
        label->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(label);
    }
    connect(m_edit, &QLineEdit::editingFinished, this, &FFTNumberField::commit);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // One turn later, so the commit has run before the keys go back to the window.
        QTimer::singleShot(0, this, [this] {
            if (m_edit->hasFocus())
                m_edit->clearFocus();
        });
    });
    refresh();
}

QString FFTNumberField::text(double value)
{
    QString s = QString::number(value, 'f', 2);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

// Takes effect at the next commit; the current value is not clamped.
void FFTNumberField::setRange(double lo, double hi)
{
    m_lo = lo;
    m_hi = hi;
}

void FFTNumberField::refresh()
{
    if (m_edit->hasFocus())
        return;
    const QString shown = text(m_get());
    // Setting equal text would still reset the caret and the undo history.
    if (m_edit->text() != shown)
        m_edit->setText(shown);
}

// With a range of 0 to 100, typing 150 stores 100. Text that is no number stores nothing, and
// reading the getter again shows what was really kept.
void FFTNumberField::commit()
{
    bool ok = false;
    const double typed = QLocale::c().toDouble(m_edit->text().trimmed(), &ok);
    if (ok && std::isfinite(typed))
        m_set(std::clamp(typed, m_lo, m_hi));
    m_edit->setText(text(m_get()));
}

FFTSliderField::FFTSliderField(const QString &unit, double lo, double hi, double step, double fieldLo, double fieldHi,
    std::function<double()> get, std::function<void(double)> set, QWidget *parent)
    : QWidget(parent)
    , m_slider(new QSlider(Qt::Horizontal))
    , m_lo(lo)
    , m_hi(hi)
    , m_step(step)
    , m_get(get)
    , m_set(set)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_slider->setFixedWidth(70);
    m_slider->setAccessibleName(unit);
    // The slider counts whole steps: −60 to 0 by 0.5 gives positions 0 to 120.
    m_slider->setRange(0, static_cast<int>(std::round((hi - lo) / step)));
    row->addWidget(m_slider);
    m_field = new FFTNumberField(unit, 40, fieldLo, fieldHi, get, set);
    row->addWidget(m_field);
    row->addStretch(1);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_refreshing)
            return;
        const double v = m_lo + position * m_step;
        // Snaps to multiples of the step counted from zero, not from the lower end.
        m_set(std::round(v / m_step) * m_step);
    });
    refresh();
}

void FFTSliderField::refresh()
{
    // setValue emits valueChanged, which without the flag would write the slider's clamped value
    // back: a 150 typed in the field would turn into 100 on a slider ending there.
    m_refreshing = true;
    const double v = std::clamp(m_get(), m_lo, m_hi);
    m_slider->setValue(static_cast<int>(std::round((v - m_lo) / m_step)));
    m_refreshing = false;
    m_field->refresh();
}
