#pragma once

#include "TesselApp/Functions/FunctionGraphLibrary.h"

class TesselUserDefaults;
class QProcessEnvironment;

/// The saved graphs of one folder: every "<id>.tesselgraph" property list directly inside it whose
/// "name" is text, sorted by name as file browsers sort (case aside, numbers by value). The list
/// changes only when `refresh()` reads the folder again. Main thread.
class FolderFunctionGraphLibrary final : public FunctionGraphLibrary
{
public:
    /// No folder: a library that keeps nothing. Reads the folder once.
    explicit FolderFunctionGraphLibrary(std::optional<QString> folder);

    QList<SavedFunctionGraph> entries() const override { return m_entries; }
    void refresh() override;
    std::optional<QString> directoryURL() const override { return m_folder; }

    /// The folder that scripting names for this run, else "Tessel/FunctionGraphs" in the per-user
    /// data folder; none when there is no such folder (never a shared temporary one).
    static std::optional<QString> defaultDirectory(
        const TesselUserDefaults &defaults, const QProcessEnvironment &environment);

private:
    std::optional<QString> m_folder;
    QList<SavedFunctionGraph> m_entries;
};
