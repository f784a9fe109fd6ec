#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// The sample rate and block size an orchestra header assigns, read without Csound. Only plain
/// positive numbers count; no default is ever assumed.
struct CsoundHeaderRate
{
    double sampleRate = 0;
    qint64 ksmps = 0;

    friend bool operator==(const CsoundHeaderRate &, const CsoundHeaderRate &) = default;

    /// Resolves includes first; none when one is missing.
    static std::optional<CsoundHeaderRate> read(
        const QString &source, const QString &fileLocation, const QStringList &includeDirs);
    /// On a text whose includes are resolved and whose comments are removed.
    static std::optional<CsoundHeaderRate> readResolved(QStringView source);
    /// The text the header's last 0dbfs assignment gives, as written; on a resolved text as above.
    static std::optional<QString> assignedZeroDBFS(QStringView source);
};
