#pragma once

#include "Values/ChildDrawDescriptor.h"
#include "Values/ContainerConfig.h"
#include "Values/ContainerEvent.h"
#include "Values/ContainerGeometry.h"
#include "Values/ContainerTextEditRequest.h"
#include "Values/MenuEntry.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

using ContainerIDs = QSet<QString>;

/// Ask a canvas to show the ghost children of a folded event; acted on when id or flag changes.
struct ContainerGhostRequest
{
    QString id;
    bool recursive = false;

    friend bool operator==(const ContainerGhostRequest &, const ContainerGhostRequest &) = default;
};

/// What a container canvas shows; compared with the previous inputs to decide what changed.
struct ContainerInputs
{
    /// Drawn in list order; hit tests search from the end.
    ContainerEvents events;
    ContainerIDs selection;
    ContainerGeometry geometry;
    ContainerConfig config;
    /// Left out of the drawing, still hit.
    ContainerIDs suppressedEventIDs;
    bool canPaste = false;
    /// Another lane's guide, drawn while the canvas has none of its own.
    std::optional<double> externalGuideValue;
    bool isInteractive = true;
    /// Every change asks the canvas to take keyboard focus.
    qint64 focusRequestToken = 0;
    std::optional<ContainerGhostRequest> ghostRequest;
    std::optional<ContainerTextEditRequest> textEditRequest;

    friend bool operator==(const ContainerInputs &, const ContainerInputs &) = default;
};

/// One function per user action; every default does nothing (a duplicate makes no copies, no key
/// is handled, no folded event has ghosts). Deltas are incremental, except the value pan's total.
struct ContainerCallbacks
{
    std::function<void(const ContainerIDs &)> onSelect = [](const ContainerIDs &) {};
    std::function<void(const ContainerIDs &, double dt, double dv)> onMove
        = [](const ContainerIDs &, double, double) {};
    std::function<void(const ContainerIDs &, double dt, double dv)> onMovePreservingSecondValueRange
        = [](const ContainerIDs &, double, double) {};
    std::function<void(const ContainerIDs &, double dt)> onResize = [](const ContainerIDs &, double) {};
    std::function<void(const ContainerIDs &, double dt)> onTrimStart = [](const ContainerIDs &, double) {};
    /// A value delta for range events, a distance in points (positive up) for annotation boxes.
    std::function<void(const ContainerIDs &, double delta)> onResizeSecondValue = [](const ContainerIDs &, double) {};
    std::function<void(const ContainerIDs &, bool upper)> onBeginRangeResize = [](const ContainerIDs &, bool) {};
    std::function<void(const QString &)> onCommandClick = [](const QString &) {};
    std::function<void(const QString &)> onShiftCommandClick = [](const QString &) {};
    std::function<void(const QString &, const QString &)> onEditText = [](const QString &, const QString &) {};
    std::function<void(double start, double value, double duration)> onCreate = [](double, double, double) {};
    std::function<void(const ContainerIDs &)> onDelete = [](const ContainerIDs &) {};
    /// The clicked event, the ids the menu acts on and the time of the document's axis under the
    /// click. No function, or no entries: no menu.
    std::function<std::optional<MenuEntries>(const QString &, const ContainerIDs &, double time)> onEventContextMenu;
    std::function<void(const ContainerIDs &)> onFold = [](const ContainerIDs &) {};
    std::function<void(const ContainerIDs &)> onUnfold = [](const ContainerIDs &) {};
    std::function<void(const ContainerIDs &)> onToggleMute = [](const ContainerIDs &) {};
    /// The ids of the copies; the drag goes on with them.
    std::function<ContainerIDs(const ContainerIDs &)> onDuplicate = [](const ContainerIDs &) { return ContainerIDs(); };
    std::function<void(const ContainerIDs &)> onCopy = [](const ContainerIDs &) {};
    std::function<void(const ContainerIDs &)> onCut = [](const ContainerIDs &) {};
    /// The time of the document's axis under the pointer, when it is over a canvas.
    std::function<void(std::optional<double> time)> onPaste = [](std::optional<double>) {};
    std::function<void()> onGestureBegan = [] {};
    /// The undo action name of the whole gesture.
    std::function<void(const QString &)> onGestureEnded = [](const QString &) {};
    std::function<void(std::optional<double> startX, std::optional<double> endX)> onGuideX
        = [](std::optional<double>, std::optional<double>) {};
    /// True: the application handled the character.
    std::function<bool(QChar)> onShortcut = [](QChar) { return false; };
    /// The total offset since the pan began.
    std::function<void(double)> onPanValueWindow = [](double) {};
    std::function<void()> onPanValueWindowEnded = [] {};
    std::function<ContainerEvents(const QString &, bool recursive)> onGhostChildren
        = [](const QString &, bool) { return ContainerEvents(); };
    /// No function: no plug-in drawing.
    std::function<std::optional<ChildDrawDescriptor>(const ContainerEvent &)> childDrawDescriptor;
};
