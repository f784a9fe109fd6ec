#pragma once

#include "TesselPlayback/CsoundInstrumentID.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

/// Reads an orchestra without Csound: resolves includes, removes comments, expands macros and finds the
/// instruments with the number of p-fields after p3 each reads. Pure functions; reads only included files.
/// Resolution and expansion stop past `maximumTextLength` characters or `maximumInlinedFiles` files,
/// so a patch that includes itself exponentially cannot exhaust memory.
namespace CsoundOrchestraParser {

inline constexpr qsizetype maximumTextLength = qsizetype(32) * 1024 * 1024;
inline constexpr int maximumInlinedFiles = 1000;
inline constexpr int maximumExpansions = 20000;
/// An include chain deeper than this many files is cut.
inline constexpr qsizetype includeChainLimit = 31;

struct ParsedInstrument
{
    CsoundInstrumentID instrument;
    qint64 fieldCount = 0;

    std::optional<qint64> number() const
    {
        return instrument.isNumber() ? std::optional<qint64>(instrument.numberValue()) : std::nullopt;
    }
    friend bool operator==(const ParsedInstrument &, const ParsedInstrument &) = default;
};

struct IncludingResult
{
    std::vector<ParsedInstrument> instruments;
    QStringList missingIncludes;
    /// The text grew past the size or file limit; what was read up to there is all there is.
    bool limitReached = false;
    friend bool operator==(const IncludingResult &, const IncludingResult &) = default;
};

struct ResolvedSource
{
    QString source;
    QStringList missing;
    bool limitReached = false;
};

struct MacroDefinition
{
    QStringList parameters;
    QString body;
};

/// Where the includes of a patch are looked for, and the chain of files being read (the patch file
/// itself, when there is one).
struct IncludeRoots
{
    QString topFolder;
    QStringList extraFolders;
    QStringList chain;
};
IncludeRoots includeRoots(const QString &fileLocation, const QStringList &includeDirs);

/// `fileLocation` is the patch file (empty for an orchestra held in the document).
IncludingResult parseInstruments(const QString &text, const QString &fileLocation, const QStringList &includeDirs);
std::vector<ParsedInstrument> parseInstruments(const QString &text, bool *limitReached = nullptr);
ResolvedSource resolveIncludes(const QString &text, const QString &fileLocation, const QStringList &includeDirs);
std::optional<QString> locateInclude(
    const QString &name, const QString &from, const QString &patchFolder, const QStringList &extraFolders);

QString stripComments(QStringView text);
QHash<QString, MacroDefinition> extractMacroDefinitions(QString &text);
QString expand(const QString &text, const QHash<QString, MacroDefinition> &definitions, bool *limitReached = nullptr);
std::vector<ParsedInstrument> extractInstruments(const QString &text);
std::optional<int> maxPFieldIndex(QStringView text);

/// Reads an include as UTF-8, else Latin-1; none when it is not a readable regular file.
std::optional<QString> readIncludeText(const QString &path);

} // namespace CsoundOrchestraParser
