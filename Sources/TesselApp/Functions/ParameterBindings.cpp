/*
 * Reads and writes single parameter values in a dictionary and converts lists to and from typed
 * text. The scalar reads look the key up through one helper and check the value's form before
 * converting it, so a missing key and a wrong form end in the same neutral value. The list parsers
 * share listPieces, and the list texts join with a comma and a space, which it splits again
 * without leaving empty pieces.
 */
#include "TesselApp/Functions/ParameterBindings.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QStringList>

#include <cmath>

namespace {

// Booleans count as numbers here, so number() and integer() accept a stored boolean and flag()
// accepts a stored number. Text is not converted: a stored "3" reads as 0.
bool isNumeric(const TCValue &value)
{
    return value.isNumber() || value.isBoolean();
}

// Null when the key is absent, so callers test the pointer before they look at the value.
const TCValue *stored(const TCDictionary &values, const QString &key)
{
    return values.find(key);
}

} // namespace

double ParameterBindings::number(const TCDictionary &values, const QString &key)
{
    const TCValue *value = stored(values, key);
    return value && isNumeric(*value) ? value->realValue() : 0.0;
}

void ParameterBindings::setNumber(TCDictionary &values, const QString &key, double value)
{
    values.insert(key, TCValue(value));
}

std::int64_t ParameterBindings::integer(const TCDictionary &values, const QString &key)
{
    const TCValue *value = stored(values, key);
    return value && isNumeric(*value) ? value->integerValue() : 0;
}

void ParameterBindings::setInteger(TCDictionary &values, const QString &key, std::int64_t value)
{
    values.insert(key, TCValue(value));
}

bool ParameterBindings::flag(const TCDictionary &values, const QString &key)
{
    const TCValue *value = stored(values, key);
    return value && isNumeric(*value) && value->boolValue();
}

void ParameterBindings::setFlag(TCDictionary &values, const QString &key, bool value)
{
    values.insert(key, TCValue(value));
}

QString ParameterBindings::text(const TCDictionary &values, const QString &key)
{
    const TCValue *value = stored(values, key);
    return value && value->isText() ? value->text() : QString();
}

void ParameterBindings::setText(TCDictionary &values, const QString &key, const QString &value)
{
    values.insert(key, TCValue(value));
}

QString ParameterBindings::choiceText(const TCValue &element)
{
    if (element.isText())
        return element.text();
    if (element.isBoolean())
        return element.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
    if (element.isInteger())
        return QString::number(element.integerValue());
    if (element.isReal())
        return TCFormatDouble(element.realValue());
    return element.debugDescription();
}

QString ParameterBindings::choice(const TCDictionary &values, const QString &key, const TCArray &choices)
{
    // A stored value wins even when it is not among the choices.
    if (const TCValue *value = stored(values, key))
        return choiceText(*value);
    return choices.isEmpty() ? QString() : choiceText(choices.at(0));
}

void ParameterBindings::setChoice(
    TCDictionary &values, const QString &key, const TCArray &choices, const QString &value)
{
    for (const TCValue &element : choices)
        if (choiceText(element) == value) {
            // Inserting the element itself keeps its type: with the integers 1 and 2 as choices,
            // "2" stores the integer 2, not a text. When two elements share a text, the first is
            // taken.
            values.insert(key, element);
            return;
        }
    values.insert(key, TCValue(value));
}

QStringList ParameterBindings::listPieces(const QString &text)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c == u',' || c == u';' || c == u' ') {
            // The exchange hands the finished piece over and leaves an empty one to collect into.
            // In "1, 2" the comma ends "1", and the space then finds nothing to add.
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
            continue;
        }
        piece.append(c);
    }
    // No separator follows the last piece, so it is added here.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Text without a readable piece gives an empty list, not an error; "1, x, 3" gives 1 and 3.
TCArray ParameterBindings::parseIntegerList(const QString &text)
{
    TCArray list;
    for (const QString &piece : listPieces(text))
        if (const std::optional<qint64> value = TCParseStrictInteger(piece))
            list.append(TCValue(*value));
    return list;
}

TCArray ParameterBindings::parseNumberList(const QString &text)
{
    TCArray list;
    for (const QString &piece : listPieces(text))
        if (const std::optional<double> value
            = TCParseStrictDouble(piece, TCStrictDoubleForms{.hexadecimal = true, .infinityAndNaN = true}))
            list.append(TCValue(*value));
    return list;
}

QString ParameterBindings::integerListText(const TCValue &value)
{
    if (!value.isArray())
        return {};
    QStringList parts;
    for (const TCValue &element : value.array())
        if (isNumeric(element))
            parts.append(QString::number(element.integerValue()));
    return parts.join(QStringLiteral(", "));
}

QString ParameterBindings::numberText(double value)
{
    // Whole values print as integers while they fit one; beyond that the shortest form reads back.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2233720368547758e18)
        return QString::number(static_cast<qint64>(value));
    return TCFormatDouble(value);
}

QString ParameterBindings::numberListText(const TCValue &value)
{
    QStringList parts;
    for (const double number : numbers(value))
        parts.append(numberText(number));
    return parts.join(QStringLiteral(", "));
}

std::vector<double> ParameterBindings::numbers(const TCValue &value)
{
    std::vector<double> list;
    if (!value.isArray())
        return list;
    // Entries that are not numeric are skipped, so positions can shift: 1, "a", 2 gives two
    // doubles.
    for (const TCValue &element : value.array())
        if (isNumeric(element))
            list.push_back(element.realValue());
    return list;
}
