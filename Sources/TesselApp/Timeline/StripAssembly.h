#pragma once

#include "TesselApp/Strips/Strip.h"

#include <Strips/StripViewInputs.h>
#include <Values/ContainerGeometry.h>
#include <Values/StripPlaybackRowInputs.h>

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>

class TesselDocument;
class TesselPreferences;
class TimelinePaneModel;

/// One strip of the timeline as the kit's strip view needs it: every input filled from the strip,
/// the document, the preferences and the pane, and every action mapped onto its document operation.
/// Callbacks name the strip by id and look it up again when they run: a strip that went away makes
/// them do nothing.
class StripAssembly
{
public:
    static constexpr double alignedRulerHeight = 15;

    StripAssembly(TesselDocument &document, TimelinePaneModel &pane, TesselPreferences *prefs);

    /// The strip's name, else "strip " and its 1-based place (1 when it is not in the list).
    static QString title(const Strip &strip, const QList<Strip> &strips);
    StripViewInputs inputs(const Strip &strip) const;
    StripViewCallbacks callbacks(const QString &stripID) const;
    StripPlaybackRowInputs playbackRowInputs(const Strip &strip) const;
    StripPlaybackRowCallbacks playbackRowCallbacks(const QString &stripID) const;

    /// 15 when the active layer's object starts after 0, else 0.
    double rulerHeight(const Strip &strip) const;
    /// The strip's own mapping: the pane's time axis, its content size, the window shown now, the
    /// panning ring and the panning flip.
    ContainerGeometry stripGeometry(
        const Strip &strip, const ContainerGeometry &base, double containerWidth, double shownHeight) const;
    /// The strip's limit, else its floor up to infinity, else none.
    std::optional<Strip::ValueRange> clampRange(const Strip &strip) const;
    /// Whether the whole-strip outline shows for this pool hover.
    bool outlinesWholeStrip(const Strip &strip, const std::optional<StripPoolHover> &hover) const;
    /// Whether a layer would take the pool object: loadable, or a sequence it would turn into automation.
    bool canAcceptPoolObject(const QString &stripID, const QString &objectID, const QString &layerID) const;

private:
    QPointer<TesselDocument> m_document;
    QPointer<TimelinePaneModel> m_pane;
    QPointer<TesselPreferences> m_prefs;
};
