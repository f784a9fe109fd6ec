/*
 * Turns shortcut lists into compact JSON and back. Encoding writes what it is given, duplicates
 * included; decoding is all or nothing, so one bad element refuses the whole list. An empty list
 * is valid in both directions and differs from a refused one, which is nullopt.
 */
#include "TesselApp/Preferences/FunctionShortcut.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

namespace {

const QString idMember = QStringLiteral("id");
const QString keyMember = QStringLiteral("key");
const QString functionMember = QStringLiteral("function");

// The hyphenated form only: QUuid::fromString would also take braces, which the stored form
// never has.
std::optional<QUuid> parseUuid(const QString &text)
{
    // 32 digits and 4 hyphens make 36 characters.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23: each place
        // is the last one plus four digits and one.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace

QByteArray FunctionShortcut::encodeList(const QList<FunctionShortcut> &shortcuts)
{
    QJsonArray array;
    for (const FunctionShortcut &shortcut : shortcuts) {
        QJsonObject object;
        // QUuid writes lower case, so the stored form needs the change to upper case.
        object.insert(idMember, shortcut.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(keyMember, shortcut.key);
        object.insert(functionMember, shortcut.function);
        array.append(object);
    }
    // An empty list gives "[]", which is not empty data.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<FunctionShortcut>> FunctionShortcut::decodeList(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Valid JSON that is an object and not an array is refused too.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<FunctionShortcut> shortcuts;
    const QJsonArray array = document.array();
    shortcuts.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const QJsonValue id = object.value(idMember);
        const QJsonValue key = object.value(keyMember);
        const QJsonValue function = object.value(functionMember);
        // A missing member reads as undefined, which is no string, so this check also covers
        // absence.
        if (!id.isString() || !key.isString() || !function.isString())
            return std::nullopt;
        const std::optional<QUuid> uuid = parseUuid(id.toString());
        if (!uuid)
            return std::nullopt;
        shortcuts.append(FunctionShortcut{*uuid, key.toString(), function.toString()});
    }
    return shortcuts;
}
