#pragma once

#include <TesselPlayback/VideoPlayer.h>

#include <QtCore/QStringList>

#include <vector>

/// The order in which the preview draws the active frames: the strip listed first ends in front.
namespace VideoPreviewCompositor {

/// Frames sorted by descending depth (a strip's place in `stripIDsFrontToBack`, 0 at the front),
/// stably: frames of strips missing from the list first, the front strip's last, equal depths in
/// the order they came.
std::vector<VideoPlayer::ActiveFrame> orderedForCompositing(
    std::vector<VideoPlayer::ActiveFrame> frames, const QStringList &stripIDsFrontToBack);

} // namespace VideoPreviewCompositor
