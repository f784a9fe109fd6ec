#pragma once

#include <QtCore/QMap>
#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include <optional>

/// The row-frame log of the inspector, on when the process has TESSEL_LOG_INSPECTOR_ROWS set: a table
/// of every row's frame and its key label's, written again only when a position or height changes.
namespace InspectorRowDiagnostics {

using Frames = QMap<QString, QRectF>;

/// The keys, then every row top and height, then every label's, as shortest round-trip numbers.
QString signature(const Frames &rows, const Frames &labels);
/// The header and one line per row, by top y.
QStringList lines(const Frames &rows, const Frames &labels);
/// Logs the table when asked, both maps hold frames and the signature is new; answers whether it did.
bool logIfAsked(const Frames &rows, const Frames &labels);
/// The label frames any inspector reported last, shared by all inspectors of the process.
Frames &lastLabelFrames();
/// Forgets the last signature, so the next table is written (for tests).
void resetSignature();

} // namespace InspectorRowDiagnostics
