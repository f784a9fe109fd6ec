#pragma once

#include "TesselApp/Document/SelectionComparator.h"
#include "TesselPlayback/CsoundInstrumentID.h"

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

class FFT;
class TesselDocument;

/// One condition of the "Select by Parameter" filter: the object's own number under `key`
/// compared with `threshold`, within 1e-9.
struct SelectionCondition
{
    QString key;
    SelectionComparator comparator = SelectionComparator::equal;
    double threshold = 0;
};

/// One object of a value chain, compared by identity, with its value revision.
struct ValueChainEntry
{
    const TesselObject *object = nullptr;
    quint64 revision = 0;
    friend bool operator==(const ValueChainEntry &, const ValueChainEntry &) = default;
};

/// Questions about the object tree that change nothing. Every upward walk starts at the object
/// itself and ends at the first object without a parent.
namespace ObjectTreeQueries {

/// The top of the object's chain of parents (the object itself at the top level).
const TesselObject &topLevelRoot(const TesselObject &object);
/// The first of the object and its ancestors that has a value for `key`.
TesselObjectPtr nearestAncestor(const QString &key, const TesselObject &from);
/// Whether the object or an ancestor has a "muted" number or stored boolean reading true.
bool isEffectivelyMuted(const TesselObject &object);
/// (identity, value revision) from the object up to its top-level root, the object first.
std::vector<ValueChainEntry> valueChain(const TesselObject &object);
/// The names from the top-level root down to the object ("untitled" for a name that is not
/// text); at most 500 objects, counted from the object upwards.
QStringList poolPath(const TesselObject &object);
/// The nearest "csoundInstrument", else the nearest "csoundInstrumentNumber", read as an instrument.
std::optional<CsoundInstrumentID> csoundInstrumentID(const TesselObject &object);
/// Whether an unedited spectrum with magnitudes and its audio file's name lacks only its phases.
bool needsPhaseOnly(const FFT &fft);
/// "start" + "duration" when both are numbers.
std::optional<double> inspectorEnd(const TesselObject &object);
/// Adds every key of the object and, in child order, of all its descendants.
void collectKeys(const TesselObject &object, QSet<QString> &keys);

/// One comparison within the tolerance of 1e-9.
bool compare(double value, SelectionComparator comparator, double threshold);
/// Whether the object passes every condition, in order; no conditions pass.
bool passes(const TesselObject &object, const QList<SelectionCondition> &conditions);
/// Every id names an object whose own "muted" is a number or boolean reading true; true for none.
bool allMuted(TesselDocument &document, const QSet<QString> &ids);
/// Every id names an object locked itself (not through an ancestor); true for none.
bool allLocked(TesselDocument &document, const QSet<QString> &ids);
} // namespace ObjectTreeQueries
