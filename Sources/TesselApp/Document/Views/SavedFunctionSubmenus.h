#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

class QMenu;
class TesselDocument;

/// Adds "Function Graphs" and "Custom" to the Selection submenu of the event context menu, one
/// item per saved graph or custom script at this moment, each run on `selection` when chosen.
void addSavedFunctionSubmenus(QMenu &selectionMenu, TesselDocument &document, const QSet<QString> &selection);
