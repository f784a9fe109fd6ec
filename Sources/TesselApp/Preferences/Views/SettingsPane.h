#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

/// One pane of the settings window. Its raw value is its title and its identity.
struct SettingsPane
{
    enum Case {
        appearance,
        timeline,
        shortcuts,
        analysis,
        notation,
        transport,
        audio,
        midi,
        oscShell,
        video,
        externalPrograms,
        updates,
        dmx
    };

    Case value = appearance;

    /// Every pane, in declared order.
    static const QList<SettingsPane> &allCases();
    /// The sidebar's panes: all of them but DMX while its feature switch is off.
    static QList<SettingsPane> offered();
    /// The pane titled exactly `text`; none otherwise.
    static std::optional<SettingsPane> fromRawValue(QStringView text);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    /// The bundled symbol's name.
    QString icon() const;

    friend bool operator==(const SettingsPane &, const SettingsPane &) = default;
};
