#include "TesselApp/Document/TesselDocument.h"

#include "TesselApp/Document/AutomationPointStream.h"
#include "TesselApp/Document/TesselObjectDataCache.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/ParameterLink.h"
#include "TesselApp/Links/TransferFunctionCache.h"
#include "TesselApp/Preferences/DocumentSettings.h"

#include <TesselCore/ObjectModel/Automation.h>
#include <TesselCore/ObjectModel/DataFile.h>
#include <TesselVideoCache/VideoFrameCachePlanning.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <cmath>
#include <vector>

Q_LOGGING_CATEGORY(PreviewCacheLog, "de.dravolt.tessel.previewCache")

namespace {

constexpr double gridMargin = 1e-9;

/// The absolute times of one event's stream: its start, then the multiples of 1/rate after it up
/// to its end, at most `AutomationPointStream::maximumPoints` in all.
std::vector<double> streamTimes(double start, double duration, double rate)
{
    const double step = 1.0 / rate;
    const double end = start + duration;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(
        std::min<double>(AutomationPointStream::maximumPoints, std::max(1.0, std::ceil(duration * rate) + 2))));
    times.push_back(start);
    for (double k = std::floor(rate * start) + 1;
         times.size() < static_cast<std::size_t>(AutomationPointStream::maximumPoints); ++k) {
        const double t = k * step;
        if (t > end + gridMargin)
            break;
        if (t > start + gridMargin)
            times.push_back(std::min(t, end));
        // Far from 0 the counter no longer moves: nothing further can be reached.
        if (k + 1 == k)
            break;
    }
    return times;
}

} // namespace

bool TesselDocument::automationLinkReadsNothing(const ParameterLink &link)
{
    if (link.sourceKey.startsWith(u"absolute:"))
        return false;
    const TesselObjectPtr source = objectIndex().value(link.sourceID);
    if (!source)
        return false;
    return !links().automationCurveKeys(*source).contains(link.sourceKey);
}

std::optional<AutomationPointStream> TesselDocument::automationPointStream(const TesselObject &object,
    const QString &key, double duration, double rate, std::optional<double> quantum, std::optional<double> baseValue)
{
    if (!(duration > 0))
        return std::nullopt;
    const std::optional<ParameterLink> link = links().nearestAutomationLink(object, key);
    if (!link || automationLinkReadsNothing(*link))
        return std::nullopt;
    const auto automation = std::dynamic_pointer_cast<Automation>(objectIndex().value(link->sourceID));
    if (!automation)
        return std::nullopt;

    double base = 0;
    if (baseValue) {
        base = *baseValue;
    } else if (const TCValue own = object.valueForKey(key); own.isNumber()) {
        base = own.realValue();
    }
    const double start = object.absoluteStart();
    if (!std::isfinite(start))
        return std::nullopt;
    // Not "below 1" covers NaN as well.
    const double clampedRate = !(rate >= 1) ? 1.0 : std::min(rate, 500.0);
    const std::vector<double> times = streamTimes(start, duration, clampedRate);

    std::vector<double> curve(times.size());
    automation->values(link->sourceKey, times.data(), times.size(), curve.data());

    const bool transfers = link->transfer && !link->transfer->isEmpty();
    const std::shared_ptr<TransferFunctionCache> transfer = transfers ? TransferFunctionCache::shared() : nullptr;
    const bool quantised = quantum && *quantum > 0;
    AutomationPointStream stream;
    stream.offsets.reserve(static_cast<qsizetype>(times.size()));
    stream.values.reserve(static_cast<qsizetype>(times.size()));
    double lastStep = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        double v = base;
        if (double c = curve[i]; !std::isnan(c)) {
            if (transfer) {
                const double transferred = transfer->evaluate(*link->transfer, c);
                if (std::isfinite(transferred))
                    c = transferred;
            }
            v = link->mode == AutomationLinkMode::replacing ? c : base + c;
        }
        if (quantised) {
            // std::round rounds halves away from zero, as the quantised outputs do.
            const double step = std::round(v / *quantum);
            if (!stream.values.isEmpty() && step == lastStep)
                continue;
            lastStep = step;
        }
        stream.offsets.append(times[i] - start);
        stream.values.append(v);
    }
    return stream;
}

QString TesselDocument::videoPreviewCacheURL(const TesselObject &videoFile, const QString &filePath)
{
    // An unsafe object id is sent beside the video by the planner itself.
    const QString beside = VideoFrameCachePlanning::cacheURL(filePath);
    if (settings().videoPreviewCacheLocation == u"localCacheDirectory")
        if (const std::optional<QString> folder = TesselObjectDataCache::directoryURL(m_currentDocumentURL)) {
            const QString inFolder = VideoFrameCachePlanning::cacheURL(filePath, *folder, videoFile.uuid());
            // A cache made before the document's first save went beside the video, and stays there:
            // once saved and opened again the document must still find it.
            if (inFolder != beside && !QFileInfo::exists(inFolder) && QFileInfo::exists(beside))
                return beside;
            return inFolder;
        }
    return beside;
}

void TesselDocument::carryVideoPreviewCaches(const QString &folder)
{
    if (settings().videoPreviewCacheLocation != u"localCacheDirectory")
        return;
    const std::optional<QString> from = TesselObjectDataCache::directoryURL(m_currentDocumentURL);
    if (!from || QDir::cleanPath(*from) == QDir::cleanPath(folder))
        return;
    for (const TesselObjectPtr &object : objectIndex()) {
        const auto video = std::dynamic_pointer_cast<VideoFile>(object);
        if (!video || video->filePath().isEmpty())
            continue;
        // An id the planner finds unsafe sends both beside the video: one place, nothing to copy.
        const QString made = VideoFrameCachePlanning::cacheURL(video->filePath(), *from, video->uuid());
        const QString carried = VideoFrameCachePlanning::cacheURL(video->filePath(), folder, video->uuid());
        if (made == carried || !QFileInfo::exists(made) || QFileInfo::exists(carried))
            continue;
        // A preview not carried is made again when the video is next shown: the save goes on.
        if (!QDir().mkpath(QFileInfo(carried).absolutePath()) || !QFile::copy(made, carried))
            qCWarning(PreviewCacheLog) << "Could not copy the preview cache" << made << "to" << carried;
    }
}
