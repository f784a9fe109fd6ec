#pragma once

#include <TesselCore/TCValue.h>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

/// The fixed key tables of the inspector and the links: which keys are hidden, read-only,
/// non-removable or never linked, and how a value reads as plain text. Built once, shared by the
/// whole process.
namespace InspectorKeyTables {

/// Not shown as rows for plain files ("DataFile", "TextFile").
const QSet<QString> &plainFileHidden();
/// Never rows, never common keys, never link sources (24 keys).
const QSet<QString> &inspectorHidden();
/// Rows without a remove action; removing them is refused (17 keys).
const QSet<QString> &inspectorNonRemovable();
/// Read-only rows: never locked, linked, link targets or edited.
const QSet<QString> &inspectorReadOnly();
/// Never linked to an automation curve.
const QSet<QString> &neverLinkableKeys();
/// Never the target of a parameter link.
const QSet<QString> &neverParameterLinkTargetableKeys();
/// Keys the application reads although the parameter repertoire does not list them.
const QSet<QString> &appConsumedKeysOutsideRepertoire();
/// Class names of the pool's file objects.
const QSet<QString> &poolFileObjectTypes();
/// The shape and exponent keys of an automation point's segment.
const QSet<QString> &progressionKeys();
/// Keys of an automation point that never make a curve: the never-linkable and progression keys.
const QSet<QString> &automationPointNonCurveKeys();
/// "frequency", "pitch", "cent", "pitchF": one underlying value, so at most one of them is linked.
const QSet<QString> &crossComputedFrequencyFamily();

// Relay keys: the values that travel from an alias to its target.
/// Travel summed over the alias leaf and its edited ancestors.
const QSet<QString> &ancestorSummedRelayKeys();
/// Only the alias leaf's own change travels.
const QSet<QString> &directOnlyRelayKeys();
/// Both sets: what a new alias copies from its target.
const QSet<QString> &allRelayKeys();

/// Keys ending in "Offset" or "Link" are never rows.
bool isHiddenBySuffix(QStringView key);
/// Keys ending in "Link" are never linkable.
bool isNeverLinkableBySuffix(QStringView key);

/// The plain text of a value: whole numbers below 10^15 as integers, other numbers in the "%g"
/// form, texts as they are, lists as their elements joined with ", "; nothing gives "".
QString displayString(const TCValue &value);

/// Whole-text number reading of typed values: finite results only (hexadecimal included).
std::optional<double> readNumber(QStringView text);
/// A number as it is; a text when the whole text, untouched, reads as a finite number; none otherwise.
std::optional<double> coerceNumber(const TCValue &value);

} // namespace InspectorKeyTables
