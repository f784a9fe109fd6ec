#pragma once

#include <Values/ContainerEvent.h>

#include <QtCore/QList>

#include <optional>
#include <utility>

/// The value window of the bird's-eye command: all of a strip's events with a tenth of their span
/// added on each side.
namespace BirdsEyeFit {

/// None for no events. Events all on one value get a window of `fallbackValueSpan` (the strip's
/// default window width, at least 1e-9) centred on it.
std::optional<std::pair<double, double>> valueWindow(const QList<ContainerEvent> &events, double fallbackValueSpan);

} // namespace BirdsEyeFit
