#pragma once

#include <QtWidgets/QWidget>

#include <functional>

class TesselSymbolButton;

/// The help row at the top of an editor window: a question-mark button at the right that opens the
/// manual on `topic`. 20 points high, padded 12 left and right and 8 top and bottom.
class EditorHelpRow : public QWidget
{
    Q_OBJECT

public:
    EditorHelpRow(QString topic, const QString &tooltip, QWidget *parent = nullptr);

    const QString &topic() const { return m_topic; }
    TesselSymbolButton *button() const { return m_button; }
    /// Called with the topic when the button is pressed.
    std::function<void(const QString &topic)> onHelp;

private:
    QString m_topic;
    TesselSymbolButton *m_button;
};
