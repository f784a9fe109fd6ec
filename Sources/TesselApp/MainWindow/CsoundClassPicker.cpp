/*
 * Translates between an event's instrument number and the class and category menus. Reading goes
 * from the target object through its parameter value to the two parts; a choice goes the other
 * way, from menu id to raw value, into the parts just read, and through numberText to the
 * inspector. An id or a number that does not fit ends that path before the document is changed.
 */
#include "TesselApp/MainWindow/CsoundClassPicker.h"

#include "TesselApp/Csound/CsoundDocumentPatch.h"
#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Plugins/ChildViewPluginLoader.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPlayback/CsoundInstrumentID.h>

#include <algorithm>

namespace CsoundClassPicker {

namespace Composition = CsoundInstrumentComposition;

QString headerText(qint64 group)
{
    return QStringLiteral("Csound Instrument (Group ") + QString::number(group) + u')';
}

Current current(TesselDocument &document)
{
    std::optional<QString> target = document.inspector().inspectedID();
    if (!target) {
        const QSet<QString> &selection = document.strips().selection();
        if (selection.isEmpty())
            return {};
        // A set has no fixed order, so the smallest id keeps the target the same from call to
        // call. Ids compare as text: "e10" comes before "e2".
        target = *std::min_element(selection.begin(), selection.end());
    }
    const TesselObjectPtr object = document.objectIndex().value(*target);
    if (!object)
        return {};
    // The value may come from an ancestor, so the row can show an instrument the object does not
    // carry itself.
    const std::optional<CsoundInstrumentID> id
        = CsoundInstrumentID::fromParameterValue(object->nearestValueForKey(u"csoundInstrument"));
    if (!id || !id->isNumber())
        return {};
    const Composition::Parts parts = Composition::decompose(id->numberValue());
    return {parts.category, parts.shapeClass};
}

std::optional<QString> numberText(qint64 group, const Current &current)
{
    const std::optional<qint64> number = Composition::compose(group, current.category, current.shapeClass);
    return number ? std::optional<QString>(QString::number(*number)) : std::nullopt;
}

std::optional<qint64> shownGroup(TesselDocument &document)
{
    if (!ChildViewPluginLoader::shared().hasKLV() || !document.viewState().showsCsoundClassPicker())
        return std::nullopt;
    const std::optional<qint64> group = document.inspector().inspectedStripCsoundGroup();
    // A group read from a document can be anything: the row is only offered while every choice
    // makes a number that fits.
    if (!group
        || !Composition::compose(*group, CsoundInstrumentCategory::frequencyUnfitted, CsoundInstrumentClass::reserved9))
        return std::nullopt;
    return group;
}

QStringList classNames(TesselDocument &document)
{
    return document.csound().csoundPatch().instrumentNames().classes;
}

QStringList categoryNames(TesselDocument &document)
{
    return document.csound().csoundPatch().instrumentNames().categories;
}

// The digits are checked by hand because toLongLong also accepts white space around a number. With
// a count of 10, "+3" gives 3 and "-0" gives 0, while " 3", "-1" and "10" give none.
std::optional<qint64> rawValueFromID(const QString &id, int count)
{
    QStringView digits(id);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // Parses the id with its sign; a run of digits too long for 64 bits clears ok.
    const qint64 value = id.toLongLong(&ok, 10);
    if (!ok || value < 0 || value >= count)
        return std::nullopt;
    return value;
}

void write(TesselDocument &document, qint64 group, const Current &chosen)
{
    // The number is made before anything is stored, so a group that is too large leaves the
    // document as it was.
    const std::optional<QString> text = numberText(group, chosen);
    if (!text)
        return;
    const QString key = QStringLiteral("csoundInstrument");
    if (document.strips().selection().size() >= 2)
        document.inspector().setParameterForSelection(key, *text);
    else
        document.inspector().setParameter(key, *text);
}

void chooseClass(TesselDocument &document, qint64 group, const QString &id)
{
    const std::optional<qint64> raw = rawValueFromID(id, Composition::classCount);
    if (!raw)
        return;
    // With several objects selected, the category comes from the single target and is written to
    // them all along with the new class.
    Current chosen = current(document);
    // The dereference relies on rawValueFromID having limited raw to 0 to classCount - 1.
    chosen.shapeClass = *Composition::shapeClass(*raw);
    write(document, group, chosen);
}

// The counterpart of chooseClass: the class is kept from the target, and the dereference rests on
// the check against categoryCount.
void chooseCategory(TesselDocument &document, qint64 group, const QString &id)
{
    const std::optional<qint64> raw = rawValueFromID(id, Composition::categoryCount);
    if (!raw)
        return;
    Current chosen = current(document);
    chosen.category = *Composition::category(*raw);
    write(document, group, chosen);
}

} // namespace CsoundClassPicker
