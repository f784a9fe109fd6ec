/*
 * Turns stored parameters into editable text rows and back. drafts() writes each default and
 * choice list as text, and toParameter() parses that text by the row's kind when the parameters
 * are built. Unreadable input does not stop the conversion: a scalar falls back to a neutral value
 * and a list drops the piece. Only a row without a key yields no parameter.
 */
#include "TesselApp/Functions/ParameterDraft.h"

#include "TesselApp/Functions/TrimmedText.h"

#include <TesselCore/TCNumberFormatting.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

namespace {

// Integers are formatted directly rather than through a double, so large ones keep all their
// digits.
QString numberText(const TCValue &value)
{
    if (value.isInteger())
        return QString::number(value.integerValue());
    if (value.isReal())
        return TCFormatDouble(value.realValue());
    if (value.isBoolean())
        return value.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
    return value.text();
}

} // namespace

// The position in this list is the enum's numeric value: kindTitle() and kindForTitle() cast
// between the two. Reordering the titles or the enum alone would pair kinds with wrong titles.
const QStringList &ParameterDraft::kindTitles()
{
    static const QStringList titles{QStringLiteral("Number"), QStringLiteral("Integer"), QStringLiteral("Bool"),
        QStringLiteral("String"), QStringLiteral("Choice"), QStringLiteral("Int List"), QStringLiteral("Num List")};
    return titles;
}

QString ParameterDraft::kindTitle(TesselParameterKind kind)
{
    const auto index = static_cast<qsizetype>(kind);
    return index >= 0 && index < kindTitles().size() ? kindTitles()[index] : QStringLiteral("String");
}

std::optional<TesselParameterKind> ParameterDraft::kindForTitle(const QString &title)
{
    const qsizetype index = kindTitles().indexOf(title);
    // indexOf gives -1 for an unknown title, which must not reach the cast.
    if (index < 0)
        return std::nullopt;
    return static_cast<TesselParameterKind>(index);
}

QList<ParameterDraft> ParameterDraft::drafts(const QList<TesselParameter> &parameters)
{
    QList<ParameterDraft> drafts;
    for (const TesselParameter &parameter : parameters) {
        ParameterDraft draft;
        // A keyed row takes its key as id, so building the drafts again gives the same id. A row
        // without a key has nothing stable to use and gets a new UUID each time.
        draft.id = parameter.key().isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                             : parameter.key();
        draft.key = parameter.key();
        draft.label = parameter.label();
        draft.kind = parameter.kind();
        const TCValue &value = parameter.defaultValue();
        if (draft.kind == TesselParameterKind::IntegerList || draft.kind == TesselParameterKind::NumberList) {
            QStringList items;
            for (const TCValue &item : value.array())
                items.append(numberText(item));
            draft.defaultText = items.join(QStringLiteral(", "));
        } else if (draft.kind == TesselParameterKind::Bool) {
            // A default that is neither number nor boolean shows as "false". The words written
            // here are the ones toParameter() compares with.
            draft.defaultText = value.isNumber() || value.isBoolean()
                ? (value.boolValue() ? QStringLiteral("true") : QStringLiteral("false"))
                : QStringLiteral("false");
        } else {
            draft.defaultText = numberText(value);
        }
        draft.choicesText = parameter.choices().value_or(QStringList()).join(QStringLiteral(", "));
        drafts.append(draft);
    }
    return drafts;
}

ParameterDraft ParameterDraft::added()
{
    ParameterDraft draft;
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    draft.defaultText = QStringLiteral("0");
    return draft;
}

std::optional<TesselParameter> ParameterDraft::toParameter() const
{
    if (key.isEmpty())
        return std::nullopt;
    switch (kind) {
    case TesselParameterKind::Number:
        // Text that does not parse as a number becomes 0, here and for integers.
        return TesselParameter::parameterWithKey(
            key, label, kind, TCValue(TCParseStrictDouble(QStringView(defaultText)).value_or(0)));
    case TesselParameterKind::Integer:
        return TesselParameter::parameterWithKey(
            key, label, kind, TCValue(TCParseStrictInteger(QStringView(defaultText)).value_or(0)));
    case TesselParameterKind::Bool:
        // Only the exact text "true" counts; "True" or "1" gives false.
        return TesselParameter::parameterWithKey(key, label, kind, TCValue(defaultText == u"true"));
    case TesselParameterKind::Choice: {
        QStringList choices;
        static const QRegularExpression separators(QStringLiteral("[,;]"));
        // Spaces do not separate choices, so "Up beat, Down" gives two, the first with its inner
        // space. They do separate the list items further down.
        for (const QString &piece : choicesText.split(separators, Qt::SkipEmptyParts))
            choices.append(trimmedText(QStringView(piece), [](QChar c) { return c == u' ' || c == u'\t'; }));
        // The first choice becomes the default; defaultText counts only when there are no choices.
        const TCValue value(choices.isEmpty() ? defaultText : choices.first());
        return TesselParameter::choiceParameterWithKey(key, label, choices, value);
    }
    case TesselParameterKind::IntegerList:
    case TesselParameterKind::NumberList: {
        TCArray numbers;
        static const QRegularExpression separators(QStringLiteral("[,; ]"));
        // Pieces that do not parse are left out instead of becoming 0: "1, x, 3" stores two
        // elements.
        for (const QString &piece : defaultText.split(separators, Qt::SkipEmptyParts))
            if (const std::optional<double> number = TCParseStrictDouble(QStringView(piece)))
                numbers.append(TCValue(*number));
        return TesselParameter::parameterWithKey(key, label, kind, TCValue(numbers));
    }
    default:
        return TesselParameter::parameterWithKey(key, label, TesselParameterKind::String, TCValue(defaultText));
    }
}

QList<TesselParameter> ParameterDraft::parameters(const QList<ParameterDraft> &drafts)
{
    QList<TesselParameter> parameters;
    // Rows without a key are left out, so the result can be shorter than the drafts and its
    // indexes need not match theirs.
    for (const ParameterDraft &draft : drafts)
        if (std::optional<TesselParameter> parameter = draft.toParameter())
            parameters.append(*parameter);
    return parameters;
}

QString ParameterDraft::title() const
{
    if (!label.isEmpty())
        return label;
    if (!key.isEmpty())
        return key;
    return QStringLiteral("New Parameter");
}
