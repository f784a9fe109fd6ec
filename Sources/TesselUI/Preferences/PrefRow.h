#pragma once

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

/// One line of a settings section: the label (with its help as tool tip), a stretch of at least
/// `minimumSpacing`, then the control at the trailing edge. A row with an empty label shows the
/// control alone and never its help.
class PrefRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int verticalPadding = 6;
    static constexpr int minimumSpacing = 8;
    static constexpr int labelPointSize = 11;

    PrefRow(const QString &label, const std::optional<QString> &help, QWidget *control, QWidget *parent = nullptr);

    /// Null for an empty label.
    QLabel *label() const { return m_label; }
    QWidget *control() const { return m_control; }

private:
    QLabel *m_label = nullptr;
    QWidget *m_control = nullptr;
};
