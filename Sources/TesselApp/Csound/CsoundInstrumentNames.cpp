/*
 * Supplies the display names of classes and categories, and reads and writes them as JSON. What is
 * read passes through `fitted`, which fills gaps from the built-in names, so a partial object
 * still gives complete lists. Only a wrong kind of value makes reading fail. Writing does no
 * fitting, so a blank name is stored blank and comes back as its default on the next read.
 */
#include "TesselApp/Csound/CsoundInstrumentNames.h"

#include "TesselApp/Csound/CsoundSideFileJSON.h"

#include <TesselCore/TCFiles.h>

const CsoundInstrumentNames &CsoundInstrumentNames::defaults()
{
    // The order is the enum's raw value, since names are found by position; moving an entry would
    // label another class or category.
    static const CsoundInstrumentNames names{
        {QStringLiteral("Rest / Mute"), QStringLiteral("Static"), QStringLiteral("Crescendo"),
            QStringLiteral("Decrescendo"), QStringLiteral("Static + Modulation"),
            QStringLiteral("Crescendo + Modulation"), QStringLiteral("Decrescendo + Modulation"),
            QStringLiteral("Static, Pulses Ramp Up"), QStringLiteral("Static, Pulses Ramp Down"),
            QStringLiteral("(unassigned)")},
        {QStringLiteral("None"), QStringLiteral("Pulse Count (fitted)"), QStringLiteral("Pulse Frequency (fitted)"),
            QStringLiteral("Pulse Count (unfitted)"), QStringLiteral("Pulse Frequency (unfitted)")}};
    return names;
}

const QStringList &CsoundInstrumentNames::retiredDefaults()
{
    static const QStringList names{QStringLiteral("Static + Tremolo"), QStringLiteral("Crescendo + Tremolo"),
        QStringLiteral("Decrescendo + Tremolo")};
    return names;
}

// The length follows `defaults` alone. With the class defaults, {" Quiet ", "", "Static +
// Tremolo"} gives "Quiet", "Static", "Crescendo" and then the remaining seven defaults.
QStringList CsoundInstrumentNames::fitted(const QStringList &read, const QStringList &defaults)
{
    QStringList result;
    result.reserve(defaults.size());
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        const QString candidate = i < read.size() ? read[i].trimmed() : QString();
        // The comparison comes after trimming and ignores position: a retired name yields the
        // default of the place where it was found, not of the place it once had.
        result.append(candidate.isEmpty() || retiredDefaults().contains(candidate) ? defaults[i] : candidate);
    }
    return result;
}

namespace {

// False means a wrong kind of value, and `out` may then hold the elements read so far; the caller
// drops both lists in that case.
bool readList(const TCDictionary &object, QStringView key, QStringList *out)
{
    const TCValue *member = object.find(key);
    // Absent and null count as an empty list, so an empty object reads as the full defaults.
    if (member == nullptr || member->isNull())
        return true;
    if (!member->isArray())
        return false;
    for (const TCValue &element : member->array()) {
        if (!element.isText())
            return false;
        out->append(element.text());
    }
    return true;
}

TCArray textArray(const QStringList &texts)
{
    TCArray array;
    for (const QString &text : texts)
        array.append(TCValue(text));
    return array;
}

} // namespace

std::optional<CsoundInstrumentNames> CsoundInstrumentNames::fromValue(const TCValue &value)
{
    if (!value.isDictionary())
        return std::nullopt;
    QStringList classes;
    QStringList categories;
    if (!readList(value.dictionary(), u"classes", &classes)
        || !readList(value.dictionary(), u"categories", &categories))
        return std::nullopt;
    return CsoundInstrumentNames{fitted(classes, defaults().classes), fitted(categories, defaults().categories)};
}

std::optional<CsoundInstrumentNames> CsoundInstrumentNames::fromJSON(const QByteArray &bytes)
{
    const std::optional<TCValue> value = CsoundSideFileJSON::read(bytes);
    if (!value)
        return std::nullopt;
    return fromValue(*value);
}

TCValue CsoundInstrumentNames::toValue() const
{
    return TCValue(TCDictionary{
        {TCKey("classes"), TCValue(textArray(classes))}, {TCKey("categories"), TCValue(textArray(categories))}});
}

bool CsoundInstrumentNames::write(const QString &path, TesselError *error) const
{
    QString fault;
    const std::optional<QByteArray> bytes = CsoundSideFileJSON::write(toValue(), &fault);
    if (!bytes) {
        TesselError::set(error, TCFileErrorDomain(), 0, fault);
        return false;
    }
    return TCWriteFileAtomically(path, *bytes, error);
}
