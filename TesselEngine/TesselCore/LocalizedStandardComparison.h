#pragma once

#include <QtCore/QCollator>
#include <QtCore/QString>

/// The ordering file browsers use, on the user's locale: case-insensitive, runs of digits compared
/// as numbers. Negative, zero or positive as `a` sorts before, with or after `b`.
int localizedStandardCompare(const QString &a, const QString &b);

/// The key that compares as localizedStandardCompare does, for sorting many texts (or the same ones
/// again) without collating each pair anew.
QCollatorSortKey localizedStandardSortKey(const QString &text);

/// Whether `a` sorts before `b` under localizedStandardCompare.
inline bool localizedStandardLess(const QString &a, const QString &b)
{
    return localizedStandardCompare(a, b) < 0;
}
