#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

/// The function sheet's fixed per-function tables, keyed by registered function name.
namespace FunctionSheetTables {

using KeyPurposes = QHash<QString, QHash<QString, QString>>;

/// Parameters naming a key the input's objects already carry (function → key → input purpose).
const KeyPurposes &existingKeyParameterPurposes();
/// Parameters naming a key to write, existing or new; the sheet will not run while one is empty.
const KeyPurposes &existingOrNewKeyParameterPurposes();
/// The number parameter shown as factor, semitones and cents.
const QHash<QString, QString> &transpositionParameters();
/// The text parameter that selects audio channels.
const QHash<QString, QString> &channelSelectionParameters();
/// The text parameter that is a formula.
const QHash<QString, QString> &equationStyleParameters();
/// The parameter whose field takes the focus when the sheet opens.
const QHash<QString, QString> &focusedOnOpen();

/// The keys offered for JoinSimilar's "parameter": the given keys, the whole pitch family when one
/// of it is there, "pitchF", sorted, then the gap key last.
QStringList joinSimilarKeys(const QStringList &present);

} // namespace FunctionSheetTables
