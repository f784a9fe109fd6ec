/*
 * Decodes the version file's bytes in one pass, giving up with no result at the first member that
 * is missing, of the wrong type or unusable.
 */
#include "TesselApp/Help/UpdateInfo.h"

#include "TesselApp/Help/ReleaseVersion.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

/// An optional string member: absent and null give none; any other type is a decoding failure.
bool optionalString(const QJsonObject &object, const QString &key, std::optional<QString> &value)
{
    // value() gives Undefined for a missing key and Null for a JSON null; both leave the caller's
    // value as it was.
    const QJsonValue member = object.value(key);
    if (member.isUndefined() || member.isNull())
        return true;
    if (!member.isString())
        return false;
    value = member.toString();
    return true;
}

} // namespace

std::optional<UpdateInfo> UpdateInfo::parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const QJsonValue page = object.value(QStringLiteral("page"));
    if (!version.isString() || !page.isString())
        return std::nullopt;
    UpdateInfo info;
    info.version = version.toString();
    if (!optionalString(object, QStringLiteral("date"), info.date)
        || !optionalString(object, QStringLiteral("notes"), info.notes))
        return std::nullopt;
    // Only tests the version; info.version keeps the text exactly as it was sent.
    if (!ReleaseVersion::parse(info.version))
        return std::nullopt;
    info.page = QUrl(page.toString(), QUrl::StrictMode);
    // Only web pages are ever opened; QUrl lower-cases schemes, so the text itself is checked.
    const QString text = page.toString();
    const bool web = text.startsWith(QStringLiteral("https:")) || text.startsWith(QStringLiteral("http:"));
    if (!info.page.isValid() || info.page.isRelative() || !web)
        return std::nullopt;
    return info;
}
