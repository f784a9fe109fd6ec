#pragma once

#include <QtCore/QChar>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

class TesselDocument;
class TesselPreferences;

/// A key typed on a canvas: runs the function bound to it on the selection, or asks for its
/// parameter sheet when it has parameters. False when no function is bound or nothing can run;
/// true at once otherwise, before the function has run.
bool runShortcut(TesselDocument &document, const TesselPreferences *prefs, QChar key);
/// The same with the binding and the catalog's functions with parameters handed in (tests).
bool runShortcut(
    TesselDocument &document, const std::optional<QString> &function, const QSet<QString> &functionsWithParameters);
