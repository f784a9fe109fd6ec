#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class QWidget;

/// Keeps the tool-tip text of one widget (a child object of it, not a widget) and sets the widget's
/// tool tip from it and the switch, again on every change of the switch. A button without a title is
/// given the text as its accessible name.
class TesselTooltipHost : public QObject
{
    Q_OBJECT

public:
    explicit TesselTooltipHost(QWidget *widget);

    QString text() const { return m_text; }
    void setText(const QString &text);

private:
    void applyText();

    QWidget *m_widget;
    QString m_text;
    /// The accessible name this host gave, so that a later text replaces it.
    QString m_namedAs;
};
