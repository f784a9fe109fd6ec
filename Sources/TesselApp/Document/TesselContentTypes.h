#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>

/// A file type the application declares: its identifier, MIME type, file-name pattern and the
/// type it is a kind of (empty when none is declared).
struct TesselContentType
{
    const char *identifier;
    const char *mimeType;
    const char *glob;
    const char *parentMimeType;
};

namespace TesselContentTypes {

inline constexpr TesselContentType tesselDocument{"de.dravolt.tessel", "application/x-tessel-document", "*.tessel", ""};
inline constexpr TesselContentType tesselFFTFile{
    "de.dravolt.tessel.fft", "application/x-tessel-fft", "*.tesselfft", ""};
inline constexpr TesselContentType tesselPFieldsFile{
    "de.dravolt.tessel.pfields", "application/x-tessel-pfields", "*.tesselpfields", "application/octet-stream"};
inline constexpr TesselContentType tesselKLVNamesFile{
    "de.dravolt.tessel.klvnames", "application/x-tessel-klvnames", "*.tesselklvnames", "application/json"};
inline constexpr TesselContentType tesselKLVLookFile{
    "de.dravolt.tessel.klvlook", "application/x-tessel-klvlook", "*.tesselklvlook", "application/json"};

inline constexpr std::array<TesselContentType, 5> all{
    tesselDocument, tesselFFTFile, tesselPFieldsFile, tesselKLVNamesFile, tesselKLVLookFile};

/// What the Add MusicXML File panel accepts: "application/xml", then the type the MIME database
/// gives the extension "musicxml", when it knows one.
QStringList musicXMLOpenTypes();

} // namespace TesselContentTypes
