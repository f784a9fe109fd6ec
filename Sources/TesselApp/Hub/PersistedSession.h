#pragma once

#include "TesselApp/Csound/CsoundPatchSettings.h"
#include "TesselApp/Document/AuxiliaryPanelKind.h"
#include "TesselApp/Document/SavedWindowFrame.h"
#include "TesselApp/Strips/Strip.h"
#include "TesselPlayback/OutputSetup.h"

#include <TesselCore/TCValue.h>
#include <TesselCore/TesselError.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <optional>

/// The workspace state stored with a document as one binary property list under
/// "tesselZendrySession": strips, zoom and scroll, panels, output setup, Csound patch settings and
/// the window frame. Fields that a record may leave out are optionals; a captured record sets
/// every field that is always written.
struct PersistedSession
{
    QList<Strip> strips;
    std::optional<QString> activeStripID;
    std::optional<double> pixelsPerSecond;
    std::optional<double> scrollSeconds;
    std::optional<AuxiliaryPanelKind> poolAuxiliaryKind;
    std::optional<AuxiliaryPanelKind> inspectorAuxiliaryKind;
    std::optional<bool> showPool;
    std::optional<bool> showInspector;
    std::optional<bool> showStripControls;
    std::optional<bool> showPlaybackPanel;
    std::optional<OutputSetup> outputSetup;
    std::optional<bool> showNotationPreview;
    std::optional<double> notationPreviewWidth;
    std::optional<bool> notationPreviewDetached;
    std::optional<bool> notationPreviewAutoUpdate;
    std::optional<CsoundPatchSettings> csoundPatch;
    std::optional<bool> showsCsoundClassPicker;
    std::optional<SavedWindowFrame> windowFrame;

    // What reading keeps the zoom, the scroll and the preview's width to. A value that is not
    // finite, or a zoom not above 0, reads as absent.
    static constexpr double minimumPixelsPerSecond = 1;
    static constexpr double maximumPixelsPerSecond = 100000;
    static constexpr double maximumScrollSeconds = 1e9;
    static constexpr double maximumPanelWidth = 100000;

    /// The 18 keys in their written order.
    static const QStringList &codingKeys();
    TCValue toValue() const;
    /// Strict: any missing required key, wrong type, unknown panel kind or reversed range refuses
    /// the whole record; numbers outside what the view can show are clamped or read as absent
    /// instead. Unknown keys are ignored.
    static std::optional<PersistedSession> fromValue(const TCValue &value);
    /// A binary property list; empty with the error when encoding fails.
    QByteArray encode(TesselError *error = nullptr) const;
    /// Reads either property-list form.
    static std::optional<PersistedSession> decode(const QByteArray &bytes);

    friend bool operator==(const PersistedSession &, const PersistedSession &) = default;
};
