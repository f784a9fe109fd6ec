#pragma once

#include <QtGui/QColor>

#include <functional>

/// Opens the shared colour panel at `initial`, reporting each change and the panel's close; the
/// application binds it to its colour-panel bridge.
using ContourColourOpener = std::function<void(
    const QColor &initial, std::function<void(const QColor &)> onChange, std::function<void()> onClose)>;

/// Callbacks of a recolourable layer view; never compared.
struct ContourColourCallbacks
{
    std::function<void(const QColor &)> onColourChange;
    std::function<void()> onColourEditEnd;
    ContourColourOpener openColourPanel;
};
