/*
 * Turns values into inspector text and answers which keys can be linked, offered as choices or
 * suggested. Numbers are formatted by inspectorValueDisplayString, while the channel readout
 * derives its own text from pan and the output setup. The link test combines type and key
 * exclusions with a check that the value reads as a number. Default texts come straight from the
 * document settings.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/ParameterRepertoire.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselPlayback/OutputSetup.h"
#include "Values/ContainerGeometry.h"
#include "Values/InspectorBlanks.h"

#include <TesselCore/LocalizedStandardComparison.h>
#include <TesselCore/TCNumberFormatting.h>
#include <TesselPluginAPI/Registries/TesselInspectorChoiceRegistry.h>

#include <algorithm>
#include <cmath>

namespace {

/// Two decimals, halves away from zero.
double roundedToHundredths(double x)
{
    return std::round(x * 100) / 100;
}

} // namespace

QString DocumentInspector::inspectorValueDisplayString(const TCValue &value, qint64 decimalPlaces)
{
    // With fewer than one decimal place, numbers take the same route as other values. Otherwise
    // whole numbers lose their decimals: at three places 2 shows as "2" and 2.5 as "2.500".
    if (decimalPlaces >= 1 && value.isNumber()) {
        const double x = value.realValue();
        if (x == std::round(x))
            return TCFormat("%.0f", x);
        // The limit is applied while the count is still 64 bits wide, so the conversion to int
        // cannot overflow.
        return TCFormat("%.*f", int(std::min<qint64>(decimalPlaces, 4096)), x);
    }
    return InspectorKeyTables::displayString(value);
}

bool DocumentInspector::isLinkableInspectorKey(const QString &key, const TesselObject &object)
{
    return isLinkableInspectorKey(key, object, object.valueForKey(key));
}

bool DocumentInspector::isLinkableInspectorKey(const QString &key, const TesselObject &object, const TCValue &value)
{
    const QString type = object.type();
    // Objects of these types take no links, whatever the key or value.
    if (DocumentPool::narrowLeafTypes().contains(type) || DocumentPool::plainFileTypes().contains(type))
        return false;
    if (InspectorKeyTables::inspectorReadOnly().contains(key))
        return false;
    if (InspectorKeyTables::neverLinkableKeys().contains(key) || InspectorKeyTables::isNeverLinkableBySuffix(key))
        return false;
    // Passing the value separately lets a caller test one other than the stored value; the shorter
    // overload supplies the stored one.
    return isNumericValue(value);
}

std::optional<QStringList> DocumentInspector::inspectorChoices(const QString &key, const TesselObject &object)
{
    return TesselInspectorChoiceRegistry::choicesForKey(key, object.type());
}

QString DocumentInspector::trimmedChannelText(double channel)
{
    QString text = TCFormat("%.2f", channel);
    // Only zeros after the decimal point go: "2.50" becomes "2.5", and "10.00" becomes "10." and
    // then "10", because the loop stops at the point.
    while (text.contains(u'.') && text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

std::optional<QString> DocumentInspector::inspectorChannelReadout(const TesselObject &object, const OutputSetup &setup)
{
    const TCValue pan = object.valueForKey(u"pan");
    // A non-finite pan points at no channel, and would carry NaN into the arithmetic below.
    if (!pan.isNumber() || !std::isfinite(pan.realValue()))
        return std::nullopt;
    const double p = pan.realValue();
    const qint64 n = setup.channels;
    // With fewer than two channels the readout is "1" for any finite pan. The return also keeps
    // the bounds of the clamp below in order, as std::clamp requires.
    if (n < 2)
        return QStringLiteral("1");
    const double period = double(n);
    if (n > 2 && setup.ring) {
        // Rounding can move a position onto the end of the ring's range, so the rounded value goes
        // through the channel mapping a second time.
        const double c = roundedToHundredths(ContainerGeometry::channel(p, period));
        return trimmedChannelText(ContainerGeometry::channel(c, period));
    }
    // Without a ring, and for two channels in any case, pan is held between 1 and the channel
    // count: with four channels 5.3 gives "4" and 0.4 gives "1".
    return trimmedChannelText(roundedToHundredths(std::clamp(p, 1.0, period)));
}

bool DocumentInspector::isNumericValue(const TCValue &value)
{
    if (value.isNumber())
        return true;
    // Text counts as numeric when it parses after its surrounding blanks are removed.
    return value.isText() && InspectorKeyTables::readNumber(InspectorBlanks::trimmed(value.textView())).has_value();
}

QStringList DocumentInspector::alphabetical(const QSet<QString> &strings)
{
    // A set has no defined order, so the list is sorted before it is shown.
    QStringList list(strings.begin(), strings.end());
    std::stable_sort(list.begin(), list.end(), localizedStandardLess);
    return list;
}

QList<InspectorKeySuggestion> DocumentInspector::repertoireSuggestionItems(
    const QList<RepertoireEntry> &entries, const QSet<QString> &present)
{
    QList<InspectorKeySuggestion> items;
    items.reserve(qsizetype(entries.size()));
    // Entries keep their order, and keys already present are flagged, not left out.
    for (const RepertoireEntry &entry : entries)
        items.append(InspectorKeySuggestion{entry.key, QString(), entry.detail, present.contains(entry.key)});
    return items;
}

QString DocumentInspector::documentDefaultText(const QString &key) const
{
    const DocumentSettings &s = m_document.settings();
    // Each table entry must set exactly one of the two pointers. The lookup takes the integer
    // whenever text is null, so an entry with neither would dereference a null pointer. They point
    // into the live settings and are used only during this call.
    struct Entry
    {
        const char16_t *key;
        const QString *text;
        const qint64 *integer;
    };
    const Entry table[] = {
        {u"midiMessage", &s.defaultMIDIMessage, nullptr},
        {u"midiChannel", nullptr, &s.defaultMIDIChannel},
        {u"oscIPAddress", &s.defaultOSCIPAddress, nullptr},
        {u"oscPort", nullptr, &s.defaultOSCPort},
        {u"oscAddress", &s.defaultOSCAddress, nullptr},
        {u"oscValueSource", &s.defaultOSCValueSource, nullptr},
        {u"shellKind", &s.defaultShellKind, nullptr},
        {u"dmxTransport", &s.defaultDMXTransport, nullptr},
        {u"dmxChannel", nullptr, &s.defaultDMXChannel},
        {u"dmxUniverse", nullptr, &s.defaultDMXUniverse},
        {u"dmxValueSource", &s.defaultDMXValueSource, nullptr},
        {u"dmxIPAddress", &s.defaultDMXIPAddress, nullptr},
        {u"dmxPort", nullptr, &s.defaultDMXPort},
        {u"dmxSerialDevice", &s.defaultDMXSerialDevice, nullptr},
    };
    // A key outside the table falls through to an empty text.
    for (const Entry &entry : table)
        if (key == QStringView(entry.key))
            return entry.text != nullptr ? *entry.text : QString::number(*entry.integer);
    return QString();
}
