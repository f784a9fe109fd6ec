#pragma once

#include <QtCore/QString>

#include <optional>

/// The importer a file dropped on the pool (or named by a script) goes to.
struct PoolFileDropKind
{
    enum class Kind { audio, video, midi, musicXML, fftFile, text, other };

    /// The kind of the file at the absolute `path`; none for a folder (links followed). Reads the
    /// file system only to ask whether a folder is there: a missing path is judged by its name.
    static std::optional<Kind> kind(const QString &path);
    /// The name rules alone, for an extension already in lower case ("" when there is none).
    static Kind kindForExtension(const QString &lowerCaseExtension);
    /// The enumerator's name, for messages and test output.
    static const char *name(Kind kind);
};
