#pragma once

#include "TesselApp/Csound/CsoundInstrumentComposition.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TesselDocument;

/// The model of the inspector's Csound instrument row: the class and category of the inspected
/// event (or of the smallest selected id), the number they make with the strip's group, and the
/// write of a choice.
namespace CsoundClassPicker {

struct Current
{
    CsoundInstrumentCategory category = CsoundInstrumentCategory::none;
    CsoundInstrumentClass shapeClass = CsoundInstrumentClass::rest;
    friend bool operator==(const Current &, const Current &) = default;
};

/// "Csound Instrument (Group N)".
QString headerText(qint64 group);
inline const QString hideHelp = QStringLiteral("Hide this section (the strip's player popover shows it again)");
inline const QString placeholder = QStringLiteral("\u2014");

/// The target's own or inherited instrument split into its digits; a name, no value or no target
/// gives (none, rest).
Current current(TesselDocument &document);
/// The decimal number; none when it would not fit in 64 bits.
std::optional<QString> numberText(qint64 group, const Current &current);
/// Whether the row shows: the KLV plug-in, the document's switch and a group whose every number fits.
std::optional<qint64> shownGroup(TesselDocument &document);
/// The class (category) names of the names in use, indexed by raw value.
QStringList classNames(TesselDocument &document);
QStringList categoryNames(TesselDocument &document);
/// A menu id read as a decimal integer (an optional sign, then digits only) within 0 to count - 1.
std::optional<qint64> rawValueFromID(const QString &id, int count);
/// Stores the number on the inspected object, or on every selected one with two or more selected;
/// nothing when it would not fit.
void write(TesselDocument &document, qint64 group, const Current &chosen);
/// The menus' choices: the other digit is read afresh.
void chooseClass(TesselDocument &document, qint64 group, const QString &id);
void chooseCategory(TesselDocument &document, qint64 group, const QString &id);

} // namespace CsoundClassPicker
