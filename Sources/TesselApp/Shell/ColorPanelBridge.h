#pragma once

#include <QtGui/QColor>

#include <functional>
#include <optional>

/// The one way into the shared, non-modal colour panel. Every client (pool menu, event colours,
/// envelope and contour containers) opens it through here and writes what it reports while it is
/// up. The window layer installs the panel; headless runs have none.
class ColorPanelBridge
{
public:
    using ChangeHandler = std::function<void(const QColor &)>;
    using CloseHandler = std::function<void()>;

    virtual ~ColorPanelBridge() = default;

    /// Shows the panel (or brings it forward) for a new client, at `initial` when given. An
    /// earlier client still served is closed first (its `onClose` runs once), so that its edit
    /// ends. `onChange` is called for every colour the panel reports, `onClose` once when it goes
    /// away or another client takes it over.
    virtual void open(const std::optional<QColor> &initial, ChangeHandler onChange, CloseHandler onClose) = 0;

    /// The installed panel, or none.
    static ColorPanelBridge *shared();
    /// Not owned; nullptr removes it.
    static void install(ColorPanelBridge *bridge);
};
