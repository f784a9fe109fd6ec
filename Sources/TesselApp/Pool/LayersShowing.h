#pragma once

#include "TesselApp/Document/ClearedAliases.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

struct Strip;

/// The strip's layers that show one of `ids`, in layer order: what a delete clears and its undo
/// gives back.
QList<ClearedLayer> layersShowing(const Strip &strip, const QSet<QString> &ids);
