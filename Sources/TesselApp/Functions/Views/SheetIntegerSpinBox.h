#pragma once

#include <QtWidgets/QSpinBox>

#include <functional>
#include <optional>

/// A whole-number field of a function sheet that reads typed text by the sheet's number rule: any
/// text may be typed; a fraction is rounded and said so; text that is no finite number, or lies
/// outside the field's range, is refused with its reason and the value before stays. A plain spin
/// box drops the keys it cannot take, so "6.5" became 65 and "1e308" 1308 without a word.
class SheetIntegerSpinBox : public QSpinBox
{
public:
    /// What to show beside the field after each commit of typed text (none to clear it), and whether
    /// it is a refusal rather than a note of rounding.
    using Said = std::function<void(const std::optional<QString> &message, bool refused)>;
    explicit SheetIntegerSpinBox(Said said, QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &text, int &position) const override;
    int valueFromText(const QString &text) const override;

private:
    std::optional<double> readable(const QString &text) const;

    Said m_said;
    std::optional<QString> m_typed;
};
