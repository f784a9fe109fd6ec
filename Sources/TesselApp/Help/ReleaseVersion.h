#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// A version as the update check compares it: a dotted numeric core and pre-release identifiers.
struct ReleaseVersion
{
    QList<qint64> components;
    QStringList prerelease;

    /// Trims, cuts at the first space or "+", drops one leading v/V; none when invalid.
    static std::optional<ReleaseVersion> parse(const QString &text);
    /// A pre-release comes before its release; numbers before words among identifiers.
    friend bool operator<(const ReleaseVersion &left, const ReleaseVersion &right);
    /// Neither is less than the other.
    static bool same(const ReleaseVersion &left, const ReleaseVersion &right)
    {
        return !(left < right) && !(right < left);
    }
};
