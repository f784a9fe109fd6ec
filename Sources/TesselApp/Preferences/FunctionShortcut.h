#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

/// A single-key shortcut of the timeline: typing `key` runs the function named `function`.
/// `id` tells entries of a list apart; lists made or loaded get fresh ids.
struct FunctionShortcut
{
    QUuid id;
    QString key;
    QString function;

    friend bool operator==(const FunctionShortcut &, const FunctionShortcut &) = default;

    /// Compact JSON: an array of {"id", "key", "function"} objects in list order, ids in upper case.
    static QByteArray encodeList(const QList<FunctionShortcut> &shortcuts);
    /// The list of `encodeList` data. Every element must be an object whose "id", "key" and
    /// "function" are texts and whose "id" is a UUID ("8-4-4-4-12" hexadecimal digits, any case);
    /// otherwise the whole list is refused. Other members are ignored.
    static std::optional<QList<FunctionShortcut>> decodeList(const QByteArray &json);
};
