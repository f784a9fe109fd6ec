#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

/// The maker's version file: the newest version and its download page.
struct UpdateInfo
{
    QString version;
    std::optional<QString> date;
    QUrl page;
    std::optional<QString> notes;

    /// One JSON object with string "version" (a valid release version) and "page" (http or https);
    /// "date" and "notes" absent, null or strings. None otherwise.
    static std::optional<UpdateInfo> parse(const QByteArray &bytes);
};
