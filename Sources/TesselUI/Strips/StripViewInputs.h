#pragma once

#include "Values/LayerRow.h"
#include "Values/StripDropTarget.h"
#include "Values/StripLayout.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <functional>
#include <optional>

/// The values a strip shows, in the order the timeline pane hands them in. A new set repaints or
/// relays out the strip only where it differs from the last one.
struct StripViewInputs
{
    QString title;
    QList<LayerRow> rows;
    std::optional<QString> activeID;
    QStringList containerTypes;
    bool showControls = true;
    double height = tesselDefaultStripHeight;
    double controlsWidth = tesselStripControlsWidth;
    /// Kept for the pane; the strip's layout does not use it.
    double rightPanelWidth = tesselStripPlaybackPanelWidth;
    bool showLoadButton = false;
    bool canLoadSelection = false;
    QString loadButtonHelp;
    bool isBeingDragged = false;
    std::optional<QString> stripID;
    bool showGrid = false;
    bool gridAvailable = false;
    QColor selectionColour = QColor::fromRgb(10, 132, 255);
    /// Kept for the pane; the strip's layout does not use it.
    bool showRightPanel = false;

    friend bool operator==(const StripViewInputs &, const StripViewInputs &) = default;
};

/// One callback per user action; always replaced with the inputs. The strip keeps no copy of what
/// it reports and shows the new state only when the pane hands it in.
struct StripViewCallbacks
{
    std::function<void(const QString &layerID)> onActivateLayer;
    std::function<void()> onAddLayer;
    std::function<void(const QString &layerID)> onRemoveLayer;
    std::function<void(const QString &layerID)> onToggleLayerHidden;
    /// Layer id, X on, X step (ms), Y on, Y step.
    std::function<void(const QString &, bool, double, bool, double)> onSetSnap;
    /// Layer id and the destination offset in the list before the move.
    std::function<void(const QString &layerID, int destination)> onReorderLayer;
    std::function<void(const QString &layerID, const QString &typeName)> onSetContainerType;
    std::function<void(const QString &title)> onRenameStrip;
    std::function<void()> onRemoveStrip;
    /// A strip drag begins; answers the text the drag carries (the strip id, for the pane).
    std::function<QString()> onDragStrip;
    /// A strip drag has ended, wherever the pointer was released.
    std::function<void()> onStripDragEnded;
    std::function<void(const QString &layerID)> onLoadSelection;
    /// Whether the dragged pool object may be dropped onto that layer of this strip.
    std::function<bool(const QString &objectID, const QString &layerID)> canAcceptPoolObject;
    std::function<void(std::optional<double>)> onLiveResizeHeight;
    std::function<void(double)> onResizeHeight;
    std::function<void()> onZoomValueIn;
    std::function<void()> onZoomValueOut;
    std::function<void()> onResetValueWindow;
    /// The bird's-eye button is shown only while this is given.
    std::function<void()> onBirdsEye;
    std::function<void(bool)> onToggleShowGrid;
    /// The width the header needs: the widest of the playback row, the toolbar and every layer type
    /// row with their margins. The pane keeps the largest over its strips.
    std::function<void(double)> onControlsMinimumWidth;
    /// Cells were made for rows that came into the layer list's view: a strip of many layers makes
    /// them as they are scrolled to.
    std::function<void()> onLayerCellsMade;
};

/// A pool object dragged over a strip drop target.
struct StripPoolHover
{
    QString objectID;
    StripDropTarget target;

    friend bool operator==(const StripPoolHover &, const StripPoolHover &) = default;
};
