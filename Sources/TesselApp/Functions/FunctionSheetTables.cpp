/*
 * Answers which parameters of a function need special treatment, from constant tables built on
 * first use and handed out by reference, so those references stay valid while the program runs.
 * Lookups match names exactly, case included, and a function without an entry gets the ordinary
 * treatment. The JoinSimilar key list is the exception: it is computed afresh from the keys passed
 * in.
 */
#include "TesselApp/Functions/FunctionSheetTables.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselPlugins/Reductions/JoinSimilar.h>

#include <QtCore/QSet>

#include <algorithm>

namespace {

// Both arguments are read as Latin-1, one character per byte, so they have to stay within that
// range.
QHash<QString, QString> one(const char *key, const char *purpose)
{
    return {{QString::fromLatin1(key), QString::fromLatin1(purpose)}};
}

} // namespace

const FunctionSheetTables::KeyPurposes &FunctionSheetTables::existingKeyParameterPurposes()
{
    static const KeyPurposes table{
        {QStringLiteral("RemoveParameter"), one("key", "source")},
        {QStringLiteral("ExportParameterListing"), one("parameter", "source")},
        {QStringLiteral("ApplyValuesFromSeq"), one("parameter", "source")},
        {QStringLiteral("FoldByParameter"), one("parameter", "source")},
        {QStringLiteral("JoinSimilar"), one("parameter", "source")},
        {QStringLiteral("CopyValues"), one("sourceKey", "source")},
        {QStringLiteral("MapValues"), one("sourceKey", "source")},
        {QStringLiteral("Sort"), one("parameter", "source")},
        {QStringLiteral("ExportLilyPond"), one("annotationKey", "source")},
        {QStringLiteral("ExportMusicXML"), one("annotationKey", "source")},
    };
    return table;
}

const FunctionSheetTables::KeyPurposes &FunctionSheetTables::existingOrNewKeyParameterPurposes()
{
    // CopyValues and MapValues stand in both key tables under different keys: "sourceKey" is read
    // and must exist, while "targetKey" is written and may be new. ApplyValueList draws its keys
    // from the "target" input, not from "source".
    static const KeyPurposes table{
        {QStringLiteral("SetParameter"), one("key", "source")},
        {QStringLiteral("CopyValues"), one("targetKey", "source")},
        {QStringLiteral("MapValues"), one("targetKey", "source")},
        {QStringLiteral("ApplyValueList"), one("parameter", "target")},
    };
    return table;
}

const QHash<QString, QString> &FunctionSheetTables::transpositionParameters()
{
    static const QHash<QString, QString> table{{QStringLiteral("Transpose"), QStringLiteral("transposeFactor")}};
    return table;
}

const QHash<QString, QString> &FunctionSheetTables::channelSelectionParameters()
{
    static const QHash<QString, QString> table{{QStringLiteral("Audio2Envelope"), QStringLiteral("channels")},
        {QStringLiteral("Audio2FFT"), QStringLiteral("channels")}};
    return table;
}

const QHash<QString, QString> &FunctionSheetTables::equationStyleParameters()
{
    static const QHash<QString, QString> table{{QStringLiteral("ApplyFormula"), QStringLiteral("expression")}};
    return table;
}

const QHash<QString, QString> &FunctionSheetTables::focusedOnOpen()
{
    static const QHash<QString, QString> table{{QStringLiteral("SetCSInstr"), QStringLiteral("value")}};
    return table;
}

QStringList FunctionSheetTables::joinSimilarKeys(const QStringList &present)
{
    QSet<QString> keys(present.begin(), present.end());
    const QSet<QString> family = TesselObject::keysLockedTogetherWithKey(QStringLiteral("pitchF"));
    if (keys.intersects(family))
        keys.unite(family);
    // Added even when no key of the family is present, so an empty input still yields "pitchF"
    // followed by the gap key.
    keys.insert(QStringLiteral("pitchF"));
    QStringList sorted(keys.begin(), keys.end());
    // A QSet has no defined order, so without sorting the menu could change from call to call. The
    // gap key is appended afterwards to keep it last whatever its spelling.
    std::sort(sorted.begin(), sorted.end());
    sorted.append(TesselJoinSimilarGapParameter);
    return sorted;
}
