#pragma once

#include <QtWidgets/QAbstractButton>

/// A flat tab of the log view: its title, and a 1.5 pt underline when selected.
class LogTabButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LogTabButton(QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    /// The width of a title in the tab's font, semibold when selected.
    static double titleWidth(const QString &title, bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};
