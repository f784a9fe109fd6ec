/*
 * Reads version text into a list of numbers plus a list of pre-release identifiers, and orders two
 * such values. `parse` strips what does not count, splits at the first hyphen and refuses the
 * whole text when one core piece is not a number. `operator<` settles the numbers first and looks
 * at the identifiers only when these tie; `same` rests on it. The helper `integer` serves both
 * sides, so a number means the same when read and when compared.
 */
#include "TesselApp/Help/ReleaseVersion.h"

#include <algorithm>

namespace {

/// ASCII digits that fit a signed 64-bit value.
std::optional<qint64> integer(const QString &text)
{
    // The digit test is needed because `toLongLong` alone would also take a sign or surrounding
    // spaces, such as "+5". Digits can still overflow, which `ok` reports.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString &text)
{
    QString working = text.trimmed();
    const qsizetype space = working.indexOf(u' ');
    const qsizetype plus = working.indexOf(u'+');
    // With both marks present the earlier one cuts; with one, `max` picks it over the other's -1;
    // with none, -1 cuts nothing.
    qsizetype cut = -1;
    if (space >= 0 && plus >= 0)
        cut = std::min(space, plus);
    else
        cut = std::max(space, plus);
    if (cut >= 0)
        working.truncate(cut);
    if (working.startsWith(u'v') || working.startsWith(u'V'))
        working.remove(0, 1);
    if (working.isEmpty())
        return std::nullopt;
    ReleaseVersion version;
    const qsizetype hyphen = working.indexOf(u'-');
    const QString core = hyphen < 0 ? working : working.left(hyphen);
    if (hyphen >= 0) {
        QString rest = working.mid(hyphen + 1);
        // Later hyphens count as dots: "1.2-beta-3" gives the core 1, 2 and the identifiers
        // "beta", "3".
        rest.replace(u'-', u'.');
        version.prerelease = rest.split(u'.', Qt::SkipEmptyParts);
    }
    for (const QString &piece : core.split(u'.', Qt::SkipEmptyParts)) {
        const std::optional<qint64> value = integer(piece);
        if (!value)
            return std::nullopt;
        version.components.append(*value);
    }
    if (version.components.isEmpty())
        return std::nullopt;
    return version;
}

bool operator<(const ReleaseVersion &left, const ReleaseVersion &right)
{
    const qsizetype length = std::max(left.components.size(), right.components.size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing component counts as 0, so 1.2 and 1.2.0 tie.
        const qint64 a = i < left.components.size() ? left.components[i] : 0;
        const qint64 b = i < right.components.size() ? right.components[i] : 0;
        if (a != b)
            return a < b;
    }
    // The cores are equal from here on. A left side without identifiers is never less, also when
    // both have none.
    if (left.prerelease.isEmpty())
        return false;
    if (right.prerelease.isEmpty())
        return true;
    const qsizetype shared = std::min(left.prerelease.size(), right.prerelease.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const QString &a = left.prerelease[i];
        const QString &b = right.prerelease[i];
        if (a == b)
            continue;
        // Two numbers compare by value, so beta.2 comes before beta.10; as text they would sort
        // the other way.
        const std::optional<qint64> na = integer(a);
        const std::optional<qint64> nb = integer(b);
        if (na && nb)
            return *na < *nb;
        if (na || nb)
            return na.has_value();
        return a < b;
    }
    // When the shared identifiers tie, the shorter list comes first: 1.0-beta before 1.0-beta.1.
    return left.prerelease.size() < right.prerelease.size();
}
