#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// The frame the options sheets share: a fixed-width window-modal dialog with a headline, a
/// secondary caption, a grid of right-aligned labels and a Cancel / default button row. Escape
/// is Cancel and Return presses the default button.
class OptionsSheet : public QDialog
{
    Q_OBJECT

public:
    OptionsSheet(QWidget *parent, int width, const QString &headline, const QString &caption);

    /// Adds a grid row; an empty label leaves the first column blank. Returns the row's label.
    QLabel *addRow(const QString &label, QWidget *control);
    /// Adds a widget to the sheet's column, below the grid.
    void addToColumn(QWidget *widget);
    /// Puts a widget at the right end of the headline's row.
    void addToHeader(QWidget *widget);
    /// Ends the sheet with Cancel (which only closes it) and the default button.
    QPushButton *addButtons(const QString &defaultTitle);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *defaultButton() const { return m_default; }

    /// A 50-point right-aligned number field in the C locale. `apply` receives each edit that
    /// parses; other text keeps the previous value.
    static QLineEdit *numberField(bool decimal, const QString &text, std::function<void(double)> apply);
    /// Text in the secondary style.
    static QLabel *secondaryLabel(const QString &text);
    /// A row of widgets 4 points apart.
    static QWidget *row(std::initializer_list<QWidget *> widgets);

private:
    QHBoxLayout *m_header = nullptr;
    QGridLayout *m_grid = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_default = nullptr;
};
