/*
 * Walks the include tree of a patch and decides whether its text is used as it is or flattened.
 * `prepare` calls `hazards`, which seeds a `Visit` and recurses through `visit`; distinct hazards
 * gather in that shared state in the order they are met. Only a non-empty list makes `prepare`
 * flatten the includes, and `note` turns the same list into one message.
 */
#include "TesselPlayback/CsoundIncludeSafety.h"

#include "TesselPlayback/CsoundExport.h"
#include "TesselPlayback/CsoundOrchestraParser.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace CsoundIncludeSafety {

namespace {

// Counts user-perceived characters, not UTF-16 units, so a letter with a combining accent is one.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

struct Visit
{
    QString topFolder;
    QStringList extraFolders;
    std::vector<Hazard> found;
    int visitedFiles = 0;

    void record(const Hazard &hazard)
    {
        if (std::find(found.begin(), found.end(), hazard) == found.end())
            found.push_back(hazard);
    }
};

// `rewriteIncludes` serves only as a walker here: the callback gives back `line` unchanged on each
// path, and the rewritten text is dropped. `chain` holds the files open above this one.
void visit(const QString &text, const QString &folder, const QString &displayName, QStringList &chain, Visit &state)
{
    CsoundExport::rewriteIncludes(text, [&](const QString &name, const QString &line) {
        const std::optional<QString> location
            = CsoundOrchestraParser::locateInclude(name, folder, state.topFolder, state.extraFolders);
        if (!location)
            return line;
        // Tested before the checks below, so a long name is recorded even when the file is already
        // open or cannot be read.
        if (graphemeCount(name) >= longNameLength)
            state.record(Hazard::longName(name, displayName));
        const QString path = QDir::cleanPath(QFileInfo(*location).absoluteFilePath());
        // The same bound on inlined files as the parser's keeps a doubling include tree finite.
        if (chain.contains(path) || chain.size() > CsoundOrchestraParser::includeChainLimit
            || ++state.visitedFiles > CsoundOrchestraParser::maximumInlinedFiles)
            return line;
        const std::optional<QString> content = CsoundOrchestraParser::readIncludeText(path);
        if (!content)
            return line;
        const QString fileName = QFileInfo(path).fileName();
        // An empty file has no unfinished last line and is passed over.
        if (!content->isEmpty() && !content->endsWith(u'\n'))
            state.record(Hazard::noFinalNewline(fileName));
        chain << path;
        // Nested includes are looked up from the folder of the file that names them. The chain
        // entry is removed afterwards, so a sibling may include the same file again.
        visit(*content, QFileInfo(path).absolutePath(), fileName, chain, state);
        chain.removeLast();
        return line;
    });
}

} // namespace

QString Hazard::worded() const
{
    if (kind == Kind::longName)
        return QStringLiteral("the #include in %1 names a file %2 characters long, which Csound cannot handle")
            .arg(includingFile)
            .arg(graphemeCount(name));
    return name + QLatin1StringView(" does not end with a line break, which Csound cannot handle in an included file");
}

std::optional<QString> Prepared::note() const
{
    if (hazards.empty())
        return std::nullopt;
    QStringList worded;
    for (const Hazard &hazard : hazards)
        worded << hazard.worded();
    return QLatin1StringView("Tessel: the patch was compiled with its included files written in place, because ")
        + worded.join(QLatin1StringView("; "))
        + QLatin1StringView(". Line numbers in Csound's messages count from the top of that combined text. "
                            "Your files are unchanged.");
}

std::vector<Hazard> hazards(const QString &text, const QString &fileLocation, const QStringList &includeDirs)
{
    CsoundOrchestraParser::IncludeRoots roots = CsoundOrchestraParser::includeRoots(fileLocation, includeDirs);
    Visit state;
    state.topFolder = roots.topFolder;
    state.extraFolders = roots.extraFolders;
    // The chain starts with the patch itself, when it has a file, so an include that leads back to
    // it is not followed.
    QStringList &chain = roots.chain;
    const QString displayName
        = fileLocation.isEmpty() ? QStringLiteral("the patch") : QFileInfo(fileLocation).fileName();
    visit(text, state.topFolder, displayName, chain, state);
    return state.found;
}

Prepared prepare(const QString &source, const QString &fileLocation, const QStringList &includeDirs)
{
    Prepared prepared;
    prepared.hazards = hazards(source, fileLocation, includeDirs);
    prepared.source
        = prepared.hazards.empty() ? source : CsoundExport::flattenIncludes(source, fileLocation, includeDirs).text;
    return prepared;
}

} // namespace CsoundIncludeSafety
