#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

/// Text functions on Csound scores and orchestras: end statements, the playback score, and the
/// include lines outside block comments with their flattening into one text. Pure; reads included
/// files and writes nothing.
namespace CsoundExport {

struct Flattened
{
    QString text;
    /// Include names that were found nowhere, each once, in the order met.
    QStringList missing;
    /// Inlining stopped past the size or file limit of the orchestra parser.
    bool limitReached = false;
    friend bool operator==(const Flattened &, const Flattened &) = default;
};

/// What Tessel adds to an exported orchestra and score (the automation instruments and tables).
struct Generated
{
    QString orchestra;
    QString score;

    static Generated none() { return {}; }
    bool isEmpty() const { return orchestra.isEmpty() && score.isEmpty(); }
    friend bool operator==(const Generated &, const Generated &) = default;
};

/// What an export writes: the score alone or a whole .csd.
enum class Format { score, csd };
/// "sco" or "csd".
QString rawValue(Format format);

/// The include names a .csd export could not find, each once, in the order met.
struct MissingIncludes
{
    QStringList names;
};

/// One `i` statement of the exported score, with the unrounded start it is sorted by.
struct ScoreRow
{
    double start = 0;
    QString line;
};

/// A number as C's "%.6g" writes it.
QString rowNumber(double value);
/// The preamble without its end statements and the generated score, each followed by an empty
/// line, then the rows by start (stable) and "e".
QString score(const QString &preamble, const Generated &generated, std::vector<ScoreRow> rows);
/// The .csd of the orchestra (flattened unless `keepIncludes`) with the generated instruments and
/// the score. Throws `MissingIncludes` when an include is found nowhere, kept or not.
QString csd(const QString &orchestra, const std::optional<QString> &fileURL, const QStringList &includeDirs,
    bool keepIncludes, const QString &score, const Generated &generated);

/// An `#include "name"` or `#include |name|` line, matched per line; group 2 is the name.
const QRegularExpression &includeLine();

QString withoutEndStatements(const QString &score);
/// The score Csound starts playback with: an advance to `from` seconds, then the preamble without its
/// end statements. None when both are empty.
std::optional<QString> playbackScore(const QString &preamble, double from);
/// `from` as the shortest text that reads back the same, always with a fractional part.
QString formatTime(double seconds);

/// Replaces every include line outside an open block comment by what `replace` answers for
/// (name, whole line).
QString rewriteIncludes(
    const QString &text, const std::function<QString(const QString &name, const QString &line)> &replace);
/// `fileLocation` is the patch file, empty for an orchestra held in the document.
Flattened flattenIncludes(const QString &text, const QString &fileLocation, const QStringList &includeDirs);

} // namespace CsoundExport
