/*
 * Holds typed text in `m_typed` until editingFinished takes it out and reports on it. readable()
 * applies one test of number and range for validate(), valueFromText() and the report, so the
 * message and the resulting value agree.
 */
#include "TesselApp/Functions/Views/SheetIntegerSpinBox.h"

#include "TesselApp/Functions/SheetNumberField.h"

#include <QtWidgets/QLineEdit>

#include <cmath>

SheetIntegerSpinBox::SheetIntegerSpinBox(Said said, QWidget *parent)
    : QSpinBox(parent)
    , m_said(std::move(said))
{
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { m_typed = text; });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (!m_typed)
            return;
        // Taking the text out leaves nothing pending, so a second editingFinished without new
        // typing reports nothing.
        const QString typed = *std::exchange(m_typed, std::nullopt);
        const SheetNumberField read = SheetNumberField::read(typed, true, locale());
        // A number was read but lies outside the range; text that is no number falls through to
        // the reader's own message.
        if (read.value && !readable(typed)) {
            m_said(QStringLiteral("\u201C") + typed.trimmed()
                + QStringLiteral("\u201D is outside this field\u2019s range, ") + locale().toString(minimum())
                + QStringLiteral(" to ") + locale().toString(maximum()),
                true);
            return;
        }
        m_said(read.message, !read.value);
    });
}

std::optional<double> SheetIntegerSpinBox::readable(const QString &text) const
{
    const std::optional<double> value = SheetNumberField::read(text, true, locale()).value;
    if (!value || *value < minimum() || *value > maximum())
        return std::nullopt;
    return value;
}

QValidator::State SheetIntegerSpinBox::validate(QString &text, int &) const
{
    // Whatever is typed stays in the field until it is committed; a text that does not read then
    // gives the value back.
    return readable(text) ? QValidator::Acceptable : QValidator::Intermediate;
}

int SheetIntegerSpinBox::valueFromText(const QString &text) const
{
    // value() still holds the number from before the edit, so refused text restores it.
    return int(readable(text).value_or(value()));
}
