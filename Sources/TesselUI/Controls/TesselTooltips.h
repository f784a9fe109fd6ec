#pragma once

#include <QtCore/QObject>

/// The one switch of every tool tip of the application. Main thread only.
class TesselTooltips : public QObject
{
    Q_OBJECT

public:
    /// The name under which the application forwards `didChange` to its notification centre.
    static constexpr const char *didChangeName = "tessel.tooltips.didChange";

    static TesselTooltips &shared();

    static bool isEnabled() { return shared().m_enabled; }
    /// Emits `didChange` only when the value really changes.
    static void setEnabled(bool enabled);

signals:
    void didChange(bool enabled);

private:
    TesselTooltips() = default;

    bool m_enabled = true;
};

class QWidget;
class QString;

/// Gives the widget a tool tip that follows the switch: shown while it is on and the text is not
/// empty, cleared while it is off. Calling it again replaces the text. Input reaches the widget as
/// before, since nothing is laid over it.
void tesselTooltip(QWidget *widget, const QString &text);
