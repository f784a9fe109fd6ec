#pragma once

#include "TesselApp/Csound/CsoundInstrumentMapping.h"
#include "TesselApp/Csound/CsoundInstrumentNames.h"
#include "TesselApp/Csound/KLVLook.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// Where a side file is: its path from the document's folder (when the document had a location)
/// and its absolute path.
struct CsoundFileReference
{
    std::optional<QString> relativePath;
    QString absolutePath;

    CsoundFileReference() = default;
    /// Of the cleaned absolute `path`, relative to the folder of `documentPath` when given.
    CsoundFileReference(const QString &path, const std::optional<QString> &documentPath);

    /// The path of `target` from `folder`: ".." for each folder component below the shared
    /// leading ones, then the rest of the target, joined with "/" (exact, case-sensitive).
    static QString relativePathFrom(const QString &target, const QString &folder);
    /// The relative location when a file exists there, else the absolute path.
    QString resolve(const std::optional<QString> &documentPath) const;

    static std::optional<CsoundFileReference> fromValue(const TCValue &value);
    TCValue toValue() const;
    friend bool operator==(const CsoundFileReference &, const CsoundFileReference &) = default;
};

/// The stored part of a document's Csound patch: inline values and side-file references.
struct CsoundPatchSettings
{
    QString inlineSource;
    std::optional<CsoundFileReference> file;
    QStringList includeDirs;
    QList<CsoundInstrumentMapping> inlineInstruments;
    std::optional<CsoundFileReference> matrixFile;
    QString scorePreamble;
    std::optional<CsoundInstrumentNames> inlineInstrumentNames;
    std::optional<CsoundFileReference> namesFile;
    std::optional<KLVLook> inlineLook;
    std::optional<CsoundFileReference> lookFile;

    /// The ten keys, in their written order.
    static const QStringList &keys();
    /// Absent keys give the defaults; none when a present key holds a wrong type or a reference
    /// lacks "absolutePath".
    static std::optional<CsoundPatchSettings> fromValue(const TCValue &value);
    /// The four always-written keys, then the optional ones that are set, in the written order.
    TCDictionary toValue() const;
    friend bool operator==(const CsoundPatchSettings &, const CsoundPatchSettings &) = default;
};
