#pragma once

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

/// One titled group of a settings pane: the header, the rows on a rounded box and an optional
/// footer. Rows are added to the box in order.
class PrefSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int spacing = 6;
    static constexpr int headerPointSize = 11;
    static constexpr int footerPointSize = 10;
    static constexpr double cornerRadius = 8;
    /// Of the faint foreground, which is itself the text colour at `faintAlpha`.
    static constexpr double boxOpacity = 0.25;
    static constexpr double faintAlpha = 0.18;

    PrefSection(const QString &header, const std::optional<QString> &footer = std::nullopt, QWidget *parent = nullptr);

    void addRow(QWidget *row);

    QLabel *headerLabel() const { return m_header; }
    /// Null without a footer.
    QLabel *footerLabel() const { return m_footer; }
    QWidget *box() const { return m_box; }
    QVBoxLayout *boxLayout() const { return m_boxLayout; }

private:
    QLabel *m_header = nullptr;
    QLabel *m_footer = nullptr;
    QWidget *m_box = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
};
