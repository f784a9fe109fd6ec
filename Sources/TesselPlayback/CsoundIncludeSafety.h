#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

/// Finds included files Csound would mishandle (a name of 96 characters or more, a file whose last
/// line has no line break); when there are any, the patch is compiled with its includes written in
/// place. Pure; reads included files and writes nothing.
namespace CsoundIncludeSafety {

inline constexpr qsizetype longNameLength = 96;

struct Hazard
{
    enum class Kind { longName, noFinalNewline };
    Kind kind = Kind::longName;
    /// The include name (long name) or the included file's name (no final newline).
    QString name;
    /// The display name of the file holding the include line (long name only).
    QString includingFile;

    static Hazard longName(const QString &name, const QString &includingFile)
    {
        return {Kind::longName, name, includingFile};
    }
    static Hazard noFinalNewline(const QString &file) { return {Kind::noFinalNewline, file, QString()}; }
    QString worded() const;
    friend bool operator==(const Hazard &, const Hazard &) = default;
};

struct Prepared
{
    QString source;
    std::vector<Hazard> hazards;
    /// The note telling the user the includes were written in place; none without hazards.
    std::optional<QString> note() const;
    friend bool operator==(const Prepared &a, const Prepared &b)
    {
        return a.source == b.source && a.hazards == b.hazards;
    }
};

/// `fileLocation` is the patch file, empty for an orchestra held in the document.
std::vector<Hazard> hazards(const QString &text, const QString &fileLocation, const QStringList &includeDirs);
Prepared prepare(const QString &source, const QString &fileLocation, const QStringList &includeDirs);

} // namespace CsoundIncludeSafety
