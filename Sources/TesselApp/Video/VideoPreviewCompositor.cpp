/*
 * Orders frames back to front by looking up each one's strip in a depth table, then moves them
 * into a new vector in that order.
 */
#include "TesselApp/Video/VideoPreviewCompositor.h"

#include <QtCore/QHash>

#include <algorithm>
#include <limits>

std::vector<VideoPlayer::ActiveFrame> VideoPreviewCompositor::orderedForCompositing(
    std::vector<VideoPlayer::ActiveFrame> frames, const QStringList &stripIDsFrontToBack)
{
    QHash<QString, qsizetype> depthOf;
    depthOf.reserve(stripIDsFrontToBack.size());
    for (qsizetype i = 0; i < stripIDsFrontToBack.size(); ++i)
        depthOf.insert(stripIDsFrontToBack[i], i);
    const auto depth = [&](const VideoPlayer::ActiveFrame &frame) {
        return depthOf.value(frame.stripID, std::numeric_limits<qsizetype>::max());
    };
    // Sorting small pairs of depth and index leaves the frames in place until the final move. With
    // strips A, B and frames A, X, B the keys are (0,0), (max,1), (1,2), which sort to X, B, A.
    std::vector<std::pair<qsizetype, std::size_t>> keys;
    keys.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        keys.emplace_back(depth(frames[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<VideoPlayer::ActiveFrame> ordered;
    ordered.reserve(frames.size());
    for (const auto &[ignored, index] : keys)
        ordered.push_back(std::move(frames[index]));
    return ordered;
}
