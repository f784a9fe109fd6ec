#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>

class QAction;
class QMenu;

/// A row's fixed values as a pop-up: the value and a chevron in a rounded border; a click lists
/// every option, the current one checked. A pick always writes, the same value included.
class InspectorChoicePicker : public QWidget
{
public:
    explicit InspectorChoicePicker(QWidget *parent = nullptr);

    void setChoices(const QStringList &options, const QString &value, std::function<void(const QString &)> onPick);
    const QString &value() const { return m_value; }

    /// Runs the pop-up; tests put a function in its place that picks an action.
    static std::function<QAction *(QMenu &, const QPoint &)> &menuRunner();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QStringList m_options;
    QString m_value;
    std::function<void(const QString &)> m_onPick;
};
