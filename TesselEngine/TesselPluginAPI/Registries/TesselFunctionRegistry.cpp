/*
 * Keeps a locked hash of function classes by name and, beside it, a fixed map from old names to
 * current ones. Registration fills the hash; making an instance or asking whether a name is
 * registered goes through one look-up, which tries the exact name first and the old-name map
 * second. The three current… methods use only fixed strings and their arguments, so they take no
 * lock. A stored graph's parameters must be converted with the name as it was stored, before that
 * name is replaced by its current form.
 */
#include "TesselFunctionRegistry.h"

#include "TesselPluginsLogging.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QHash>

#include <algorithm>
#include <mutex>

namespace {

// The mutex guards `classes`; code that touches the hash locks it first and holds it for as long
// as it uses an iterator into the hash.
struct FunctionTable
{
    std::mutex mutex;
    QHash<QString, TesselFunctionClass> classes;
};

// Built on the first call, so a registration made from another file's static initialiser already
// finds a working table.
FunctionTable &functionTable()
{
    static FunctionTable table;
    return table;
}

// The map is constant once built, so it is read without the mutex. It is applied one step deep:
// none of the current names on the right is itself a key on the left, and a new entry should keep
// it so.
const QHash<QString, QString> &legacyNames()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("ApplyPitchCurve"), QStringLiteral("ApplyPitchContour")},
        {QStringLiteral("FFT2PitchCurve"), QStringLiteral("FFT2PitchContour")},
        {QStringLiteral("ImportColl"), QStringLiteral("Coll2Seq")},
        {QStringLiteral("ImportFrequencies"), QStringLiteral("Freq2Seq")},
        {QStringLiteral("JoinByFrequency"), QStringLiteral("JoinSimilar")},
        {QStringLiteral("Normalize"), QStringLiteral("Normalise")},
        {QStringLiteral("NormalizeEnvelope"), QStringLiteral("NormaliseEnvelope")},
        {QStringLiteral("PitchQuantization"), QStringLiteral("PitchQuantisation")},
        {QStringLiteral("Seq2PitchCurve"), QStringLiteral("Seq2PitchContour")},
        {QStringLiteral("TimeQuantization"), QStringLiteral("TimeQuantisation")},
    };
    return names;
}

// Expects a current name. "PitchQuantization" would not match here, so callers translate it to
// "PitchQuantisation" first; SplitWithSeq and WarpToGrid have no old name in the map.
bool renamedVictimToSource(const QString &currentName)
{
    return currentName == u"PitchQuantisation" || currentName == u"TimeQuantisation" || currentName == u"SplitWithSeq"
        || currentName == u"WarpToGrid";
}

/// A value as the platform's "%@" shows it: text as itself, numbers in their shortest form.
QString describeForFormat(const TCValue &value)
{
    switch (value.type()) {
    case TCValueType::Text:
        return value.text();
    case TCValueType::Integer:
        // An unsigned integer goes through its own accessor, because a signed 64-bit value cannot
        // hold numbers above 2^63 − 1.
        return value.isUnsignedInteger() ? QString::number(value.unsignedIntegerValue())
                                         : QString::number(value.integerValue());
    case TCValueType::Real:
        return TCFormatDouble(value.realValue());
    case TCValueType::Boolean:
        // A boolean becomes a digit, not the words true or false.
        return value.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.debugDescription();
    }
}

/// The platform's integerValue / doubleValue of a stored value: numbers as numbers, text read
/// leniently, anything else 0.
std::int64_t integerOf(const TCValue &value)
{
    if (value.isText())
        return TCLenientInteger(value.textView());
    return value.integerValue();
}

double realOf(const TCValue &value)
{
    if (value.isText())
        return TCLenientDouble(value.textView());
    return value.realValue();
}

} // namespace

void TesselFunctionRegistry::registerFunctionClass(const TesselFunctionClass &functionClass)
{
    // The null test comes first, so the later questions are put only to a real class. An empty
    // name is refused too: look-up answers the null class for an empty name, so such an entry
    // could never be found.
    if (functionClass.isNull() || functionClass.isFunctionItself() || functionClass.name().isEmpty()) {
        qCWarning(TesselPluginsLog).noquote()
            << QStringLiteral("TesselFunctionRegistry: refusing to register %1 — not a Function subclass")
                   .arg(functionClass.describe());
        return;
    }
    const QString name = functionClass.name();
    FunctionTable &table = functionTable();
    // Held from the search to the insertion, so two threads registering the same name cannot both
    // find it free.
    std::lock_guard lock(table.mutex);
    auto found = table.classes.constFind(name);
    if (found != table.classes.constEnd()) {
        if (!(*found == functionClass)) {
            qCWarning(TesselPluginsLog).noquote()
                << QStringLiteral("TesselFunctionRegistry: '%1' already registered to %2 — keeping the first")
                       .arg(name, found->name());
        }
        return;
    }
    table.classes.insert(name, functionClass);
}

// An exact match wins, so a class registered under an old name is found before the renamed one.
// Otherwise "Normalize" is translated to "Normalise" and searched again; the null class comes back
// if that is not registered either.
TesselFunctionClass TesselFunctionRegistry::functionClassNamed(const QString &name)
{
    if (name.isEmpty())
        return TesselFunctionClass();
    FunctionTable &table = functionTable();
    std::lock_guard lock(table.mutex);
    auto found = table.classes.constFind(name);
    if (found != table.classes.constEnd())
        return *found;
    auto legacy = legacyNames().constFind(name);
    if (legacy != legacyNames().constEnd()) {
        found = table.classes.constFind(*legacy);
        if (found != table.classes.constEnd())
            return *found;
    }
    return TesselFunctionClass();
}

FunctionPtr TesselFunctionRegistry::makeFunctionNamed(const QString &name)
{
    // Made outside the lock: a constructor may look functions up itself.
    return functionClassNamed(name).make();
}

// Also true for an old name whose current class is registered, although registeredFunctionNames
// lists only the names actually held in the table.
bool TesselFunctionRegistry::isRegistered(const QString &name)
{
    return !functionClassNamed(name).isNull();
}

QStringList TesselFunctionRegistry::registeredFunctionNames()
{
    QStringList names;
    {
        FunctionTable &table = functionTable();
        std::lock_guard lock(table.mutex);
        // The keys are copied under the lock and sorted after it is released. The sort is needed
        // because a QHash gives its keys in no defined order.
        names = table.classes.keys();
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Empties the classes only; old names are still translated afterwards.
void TesselFunctionRegistry::unregisterAll()
{
    FunctionTable &table = functionTable();
    std::lock_guard lock(table.mutex);
    table.classes.clear();
}

QString TesselFunctionRegistry::currentFunctionName(const QString &name)
{
    return legacyNames().value(name, name);
}

// The function name may be old or current. For example, "victim" with "TimeQuantization" is first
// translated to "TimeQuantisation", which is on the list, and gives "source"; other purposes and
// functions keep the purpose as it is.
QString TesselFunctionRegistry::currentPurpose(const QString &purpose, const QString &functionName)
{
    if (purpose == u"victim" && renamedVictimToSource(currentFunctionName(functionName)))
        return QStringLiteral("source");
    return purpose;
}

// Matches the stored name literally: passing "Coll2Seq" instead of "ImportColl" would skip the
// conversion. For the two converted names, absent parameters are treated as an empty dictionary,
// so the result then always holds a value.
std::optional<TCDictionary> TesselFunctionRegistry::currentParameters(
    const std::optional<TCDictionary> &parameters, const QString &storedName)
{
    // Two old parameters become one column description: position 3 with parameterName "pitchF"
    // gives columns "3=pitchF", and with neither stored the result is "1=frequency".
    if (storedName == u"ImportColl") {
        TCDictionary current = parameters.value_or(TCDictionary());
        const TCValue *storedParameterName = current.find(u"parameterName");
        const QString parameterName
            = storedParameterName ? describeForFormat(*storedParameterName) : QStringLiteral("frequency");
        const TCValue *storedPosition = current.find(u"position");
        const std::int64_t position = storedPosition ? integerOf(*storedPosition) : 1;
        // Removed only after both values have been read, since the pointers from find refer to
        // entries of `current`.
        current.remove(u"parameterName");
        current.remove(u"position");
        // Both texts are filled in by a single arg call, so a parameter name that itself contains
        // "%1" or "%2" is not substituted again.
        current.insert(
            TCKey(u"columns"), TCValue(QStringLiteral("%1=%2").arg(QString::number(position), parameterName)));
        return current;
    }
    // The old limit in cents is divided by 100, so maxCent 50 becomes tolerance 0.5. The added
    // entries state explicitly what the old function name implied.
    if (storedName == u"JoinByFrequency") {
        TCDictionary current = parameters.value_or(TCDictionary());
        const double maxCent = realOf(current.value(u"maxCent"));
        const double maxTimeGap = realOf(current.value(u"maxTimeGap"));
        current.remove(u"maxCent");
        current.insert(TCKey(u"parameter"), TCValue(QStringLiteral("pitchF")));
        current.insert(TCKey(u"tolerance"), TCValue(maxCent / 100.0));
        current.insert(TCKey(u"compareWith"), TCValue(QStringLiteral("First of run")));
        current.insert(TCKey(u"limitTimeGap"), TCValue(true));
        // The key stays the same while its value shrinks by two nanounits: 0.05 becomes
        // 0.049999998.
        current.insert(TCKey(u"maxTimeGap"), TCValue(maxTimeGap - 0.000000002));
        return current;
    }
    return parameters;
}
