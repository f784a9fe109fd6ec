#pragma once

#include <QtCore/QStringList>

#include <functional>

/// The functions a key may be bound to, which the shortcuts pane offers. They come from the function
/// catalog, on a floor above the preferences: main.cpp has it fill the source at start-up, and until
/// then none is offered. Main thread.
namespace ShortcutFunctions {

/// Replaces the source; an empty one offers nothing.
void install(std::function<QStringList()> source);
/// What the source answers now, in its order.
QStringList names();

} // namespace ShortcutFunctions
