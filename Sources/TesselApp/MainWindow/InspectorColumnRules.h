#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TesselDocument;

/// The decisions of the inspector column that are not drawing: whether its rows can be edited,
/// which file names they offer, how many meters the audio host keeps and which ticker the rows follow.
namespace InspectorColumnRules {

/// An inspected object that exists and is not effectively locked, or a selection of two or more
/// events (editable even when locked).
bool isEditable(TesselDocument &document);
/// Empty for an inspected file object (audio, video, data, text); every audio (video) file name
/// of the document otherwise, also with nothing inspected.
QStringList fileCandidates(TesselDocument &document, bool audio);
/// The larger of the two, at least 1.
constexpr long long meterChannelCount(long long widestLinkedFile, long long outputChannels)
{
    const long long wider = widestLinkedFile > outputChannels ? widestLinkedFile : outputChannels;
    return wider < 1 ? 1 : wider;
}
/// The top-level object of the inspected one, whose ticker the rows follow; none for the
/// document-wide ticker.
std::optional<QString> objectTickerID(TesselDocument &document);

} // namespace InspectorColumnRules
