#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

/// The Csound opcode names the highlighter colours as built-ins; exact and case-sensitive.
namespace CsoundOpcodes {

/// The names in their stored (byte) order.
const QStringList &orderedNames();
/// Built once, on first use, from the ordered list.
const QSet<QString> &names();

} // namespace CsoundOpcodes
