#pragma once

#include "Values/MenuEntry.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

class TesselDocument;

/// The pool commands of the Edit menu as a `MenuEntry` tree, built afresh from the focused
/// document each time the menu opens. Actions hold the document weakly and capture what the build
/// computed; the commands that act on the selection read it again when they run.
namespace PoolMenuModel {

/// The pool selection when it is not empty, else the event selection; empty without a document.
QSet<QString> selection(TesselDocument *document);
/// The pool selection, else the event selection, else the active layer's object, else nothing.
QSet<QString> lockTargets(
    const QSet<QString> &pool, const QSet<QString> &events, const std::optional<QString> &activeLayerObject);
/// The ids muting or unmuting acts on: no plain file unless it is already muted.
QSet<QString> muteTargets(TesselDocument &document, const QSet<QString> &ids);
/// Every target's "muted" (`locked`) is a true number; true over an empty set.
bool allMuted(TesselDocument &document, const QSet<QString> &targets);
bool allLocked(TesselDocument &document, const QSet<QString> &targets);

/// The items in menu order; `colourPanelStart` is the colour the panel opens at.
MenuEntries build(TesselDocument *document, const std::optional<QColor> &colourPanelStart = std::nullopt);

} // namespace PoolMenuModel
