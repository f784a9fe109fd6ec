#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

/// How a parameter is edited and how its value is encoded. The numbers are part of the plug-in
/// interface; the words are those custom scripts write.
enum class TesselParameterKind : std::int32_t {
    Number = 0, ///< real
    Integer = 1, ///< integer
    Bool = 2, ///< boolean
    String = 3, ///< text
    Choice = 4, ///< text, one of the choices
    IntegerList = 5, ///< array of integers
    NumberList = 6, ///< array of reals
};

/// "number", "integer", "bool", "string", "choice", "integerList", "numberList"; empty for a number
/// outside the table.
TESSEL_PLUGIN_API QString TesselParameterKindWord(TesselParameterKind kind);
/// The kind a word names, if any (exact, case-sensitive).
TESSEL_PLUGIN_API std::optional<TesselParameterKind> TesselParameterKindForWord(QStringView word);

/// One parameter of a function or recipe. Immutable.
class TESSEL_PLUGIN_API TesselParameter
{
public:
    /// A parameter whose choices stay null. A null default leaves the key absent from new functions.
    static TesselParameter parameterWithKey(
        const QString &key, const QString &label, TesselParameterKind kind, const TCValue &defaultValue);
    /// A parameter of kind Choice offering `choices`.
    static TesselParameter choiceParameterWithKey(
        const QString &key, const QString &label, const QStringList &choices, const TCValue &defaultValue);

    const QString &key() const { return m_key; }
    const QString &label() const { return m_label; }
    TesselParameterKind kind() const { return m_kind; }
    const TCValue &defaultValue() const { return m_defaultValue; }
    /// Set only for choice parameters.
    const std::optional<QStringList> &choices() const { return m_choices; }

private:
    TesselParameter(const QString &key, const QString &label, TesselParameterKind kind, const TCValue &defaultValue,
        std::optional<QStringList> choices);

    QString m_key;
    QString m_label;
    TesselParameterKind m_kind;
    TCValue m_defaultValue;
    std::optional<QStringList> m_choices;
};
