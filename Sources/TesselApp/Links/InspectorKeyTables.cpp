/*
 * Serves the fixed key sets behind the inspector and the links, and converts between values and
 * text. Each table lives in a function-local static that is filled on the first call and then
 * handed out by reference, so lookups cost no copy and callers can keep the reference. Tables that
 * combine others call their functions, which builds the parts first whatever the order of use. The
 * suffix tests cover key families too open to list. displayString turns a value into text, while
 * coerceNumber and readNumber go from a value or typed text to a number.
 */
#include "TesselApp/Links/InspectorKeyTables.h"

#include <TesselCore/TCArray.h>
#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QStringList>

#include <cmath>

namespace InspectorKeyTables {

namespace {

// Reads each literal up to its terminating zero; a key listed twice ends up in the set once.
QSet<QString> setOf(std::initializer_list<const char16_t *> keys)
{
    QSet<QString> set;
    set.reserve(qsizetype(keys.size()));
    for (const char16_t *key : keys)
        set.insert(QString::fromUtf16(key));
    return set;
}

} // namespace

const QSet<QString> &plainFileHidden()
{
    static const QSet<QString> keys = setOf({u"start", u"duration", u"volume"});
    return keys;
}

const QSet<QString> &inspectorHidden()
{
    static const QSet<QString> keys = setOf({u"id", u"date", u"subObjects", u"offsetKeys", u"compatible", u"dictionary",
        u"isFolded", u"resizingX", u"_defaults", u"_FBP", u"inputDescriptors", u"output", u"nonStandardReadIn",
        u"registeredLinkedObjectIDS", u"registeredLinkedObjects", u"sampleData", u"sampleCount", u"envelope", u"curve",
        u"resampled", u"isEdited", u"lockedKeys", u"_sourceID", u"parameters"});
    return keys;
}

const QSet<QString> &inspectorNonRemovable()
{
    static const QSet<QString> keys = setOf({u"name", u"type", u"description", u"start", u"duration", u"sampleRate",
        u"channelCount", u"bitDepth", u"recipeName", u"jellyID", u"pantryID", u"autoShape", u"autoExp", u"panShape",
        u"panExp", u"samplesPerWindow", u"windowDuration"});
    return keys;
}

const QSet<QString> &inspectorReadOnly()
{
    static const QSet<QString> keys = setOf({u"type", u"sampleRate", u"channelCount", u"bitDepth", u"targetID",
        u"recipeName", u"jellyID", u"pantryID", u"samplesPerWindow", u"windowDuration"});
    return keys;
}

const QSet<QString> &neverLinkableKeys()
{
    static const QSet<QString> keys = setOf({u"start", u"duration", u"compatible"});
    return keys;
}

const QSet<QString> &neverParameterLinkTargetableKeys()
{
    static const QSet<QString> keys = setOf({u"compatible"});
    return keys;
}

const QSet<QString> &appConsumedKeysOutsideRepertoire()
{
    static const QSet<QString> keys = setOf({u"audioFile", u"videoFile", u"sourceFile", u"csoundInstrumentNumber"});
    return keys;
}

const QSet<QString> &poolFileObjectTypes()
{
    static const QSet<QString> keys = setOf({u"AudioFile", u"VideoFile", u"DataFile", u"TextFile"});
    return keys;
}

const QSet<QString> &progressionKeys()
{
    static const QSet<QString> keys = setOf({u"autoShape", u"autoExp", u"panShape", u"panExp"});
    return keys;
}

const QSet<QString> &automationPointNonCurveKeys()
{
    // Derived from the two tables, so a key added to either is left out of curves too, with no
    // edit here.
    static const QSet<QString> keys = neverLinkableKeys() + progressionKeys();
    return keys;
}

const QSet<QString> &crossComputedFrequencyFamily()
{
    static const QSet<QString> keys = setOf({u"frequency", u"pitch", u"cent", u"pitchF"});
    return keys;
}

bool isHiddenBySuffix(QStringView key)
{
    // The comparison is case-sensitive: "startOffset" and "volumeLink" match, "volumelink" does
    // not.
    return key.endsWith(u"Offset") || key.endsWith(u"Link");
}

bool isNeverLinkableBySuffix(QStringView key)
{
    return key.endsWith(u"Link");
}

QString displayString(const TCValue &value)
{
    if (value.isNull())
        return QString();
    if (value.isNumber()) {
        // The bound of 1e15 keeps the cast to qint64 in range and sends infinities to the "%g"
        // form; NaN equals nothing, itself included, and goes there too. So 3.0 gives "3", while
        // 1234.5678 gives "1234.57".
        const double x = value.realValue();
        // std::round rounds halves away from zero.
        if (x == std::round(x) && std::fabs(x) < 1e15)
            return QString::number(qint64(x));
        return TCFormat("%g", x);
    }
    if (value.isText())
        return value.text();
    // Nested lists flatten into the same separators: [1, [2, 3]] gives "1, 2, 3". A null element
    // leaves an empty piece, and an empty list gives "".
    if (value.isArray()) {
        QStringList parts;
        for (const TCValue &element : value.array())
            parts.append(element.isText() ? element.text() : displayString(element));
        return parts.join(QStringLiteral(", "));
    }
    return value.debugDescription();
}

const QSet<QString> &ancestorSummedRelayKeys()
{
    static const QSet<QString> keys{QStringLiteral("start"), QStringLiteral("volume"), QStringLiteral("cent"),
        QStringLiteral("pitchF"), QStringLiteral("frequency"), QStringLiteral("opacity"), QStringLiteral("positionY"),
        QStringLiteral("pan")};
    return keys;
}

const QSet<QString> &directOnlyRelayKeys()
{
    static const QSet<QString> keys{QStringLiteral("duration")};
    return keys;
}

const QSet<QString> &allRelayKeys()
{
    static const QSet<QString> keys = ancestorSummedRelayKeys() | directOnlyRelayKeys();
    return keys;
}

std::optional<double> readNumber(QStringView text)
{
    // Finite results only: the reading refuses "nan", "inf" and overflowing exponents.
    TCStrictDoubleForms forms;
    // Lets a typed "0x10" read as 16; the other forms keep the parser's defaults.
    forms.hexadecimal = true;
    return TCParseStrictDouble(text, forms);
}

std::optional<double> coerceNumber(const TCValue &value)
{
    // A stored number is passed on without a test for finiteness; the finite-only rule applies to
    // texts, through readNumber.
    if (value.isNumber())
        return value.realValue();
    if (value.isText())
        return readNumber(value.textView());
    return std::nullopt;
}

} // namespace InspectorKeyTables
