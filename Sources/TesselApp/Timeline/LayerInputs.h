#pragma once

#include <Container/ContainerInputs.h>
#include <Values/ContainerGeometry.h>

#include <QtCore/QString>
#include <QtGui/QColor>

#include <functional>
#include <optional>

class GuideXTracker;
class TesselDocument;
class TesselPreferences;
struct Strip;
struct StripLayer;

/// The view a layer's container type calls for, matched exactly, case included.
enum class LayerViewKind { eventPlane, fftLog, fftLinear, pitchGrid, timeGrid, structure, envelope, pitchContour };
LayerViewKind layerViewKind(const QString &containerType);
/// "Automation" and "Panning": the curve behind and over the points.
bool isAutomationLayerType(const QString &containerType);

/// What the pane hands every layer besides the strip and the layer.
struct LayerPaneInputs
{
    qint64 focusRequestToken = 0;
    std::optional<ContainerGhostRequest> ghostRequest;
    std::optional<double> externalGuideValue;
    /// The platform's accent: the selection colour of layers that are not active.
    QColor accentColour = QColor(10, 132, 255);
    QColor annotationFill = QColor(255, 255, 255);
    QColor annotationStroke = QColor(0, 0, 0, 66);

    friend bool operator==(const LayerPaneInputs &, const LayerPaneInputs &) = default;
};

/// One layer's drawing inputs, in two columns: the active layer of the active strip, and every other
/// layer (no selection, no snapping, no editing). Equal inputs redraw nothing.
struct LayerInputs
{
    QString stripID;
    QString layerID;
    QString containerType;
    std::optional<QString> objectID;
    LayerViewKind kind = LayerViewKind::eventPlane;
    bool active = false;
    bool automation = false;
    /// The strip's geometry with the layer object's time and value shifts.
    ContainerGeometry geometry;
    /// The event plane's inputs (events, selection, looks).
    ContainerInputs plane;
    QString valueKey;
    /// Layers drawn from snapshots (spectrograms, envelopes, ...) look again after every edit.
    qint64 revision = 0;

    friend bool operator==(const LayerInputs &, const LayerInputs &) = default;

    static LayerInputs make(TesselDocument &document, const TesselPreferences *prefs, const Strip &strip,
        const StripLayer &layer, const ContainerGeometry &rawGeo, bool active, const LayerPaneInputs &pane);
    static ContainerGeometry layerGeometry(
        TesselDocument &document, const Strip &strip, const StripLayer &layer, const ContainerGeometry &rawGeo);

    /// The X snap in seconds (stored in milliseconds).
    static std::optional<double> snapXStep(const StripLayer &layer);
    /// The Y snap; cents become semitones on "Pitch" and "Glissando" strips.
    static std::optional<double> snapYStep(const StripLayer &layer, const QString &effectiveContainerType);
    /// A new automation point is 35 points wide: 35 ÷ p seconds, p ≤ 1 counting as 1.
    static double automationPointDuration(double pixelsPerSecond);
    /// Paste goes to the playback time while playing, else to the video preview time.
    static double pasteTime(bool playing, double playbackTime, double videoPreviewTime);
};

/// The active layer's edit functions: each user action of the event plane onto its document
/// operation, gestures bracketed into one undo step named by the canvas.
struct LayerEditWiring
{
    QString stripID;
    QString layerID;
    GuideXTracker *guides = nullptr;
    std::function<bool(QChar)> onShortcut;
    std::function<void(double)> onPan;
    std::function<void()> onPanEnded;
    /// Runs after every edit so the views follow at once.
    std::function<void()> refreshed;

    ContainerCallbacks callbacks(TesselDocument &document) const;
};

/// A glissando command-click (or with Shift, flatten) on the active layer: only when that layer is a
/// "Glissando" layer; the edit notification follows even when no object has the id.
void glissandoClick(TesselDocument &document, const QString &eventID, bool flatten);
/// The revision, the ticker, the Csound prewarm and the playback preparation, in this order.
void notifyLayerEdit(TesselDocument &document);
