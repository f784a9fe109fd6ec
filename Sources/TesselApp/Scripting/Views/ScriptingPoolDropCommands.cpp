/*
 * Lets scripts drop a pool object on a strip or layer the way a mouse drag does, and lists the
 * places that take one. A drop feeds the shared drag tracker a move, lets the views settle, and
 * reads which target the tracker hovers over and what the strips plan for it. A hover request ends
 * there; otherwise the drag is ended, and the strips are polled and compared with a copy taken
 * before. Control returns to the event loop at every wait, so the document is checked anew after
 * each.
 */
#include "TesselApp/Scripting/Views/ScriptingPoolDropCommands.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Scripting/ScriptingCommands.h"
#include "TesselApp/Scripting/Views/ApplicationWindowList.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselScripting/ScriptCommandRegistry.h>
#include <TesselScripting/ScriptThreads.h>

#include <Pool/PoolDragTracker.h>
#include <Pool/StripDropTargetRegistry.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

using Parameter = ScriptCommandRegistry::Parameter;

namespace {

constexpr double documentWait = 10;
// Upper bound on polling after a drop: 20 passes of 30 + 25 ms, about 1.1 seconds.
constexpr int dropPasses = 20;

// The result points into the given list, so it is valid only while that list is alive and
// unchanged.
const Strip *stripIn(const QList<Strip> &strips, const QString &id)
{
    const auto it = std::find_if(strips.cbegin(), strips.cend(), [&id](const Strip &s) { return s.id == id; });
    return it == strips.cend() ? nullptr : &*it;
}

// Accepts a null strip, so the result of `stripIn` can be passed on untested.
const StripLayer *layerIn(const Strip *strip, const QString &id)
{
    if (strip == nullptr)
        return nullptr;
    const auto it
        = std::find_if(strip->layers.cbegin(), strip->layers.cend(), [&id](const StripLayer &l) { return l.id == id; });
    return it == strip->layers.cend() ? nullptr : &*it;
}

/// Lets the views catch up: one application-defined event at the end of the queue, then 30 ms.
ScriptTask wake()
{
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(ScriptThreads::settleEventType()));
    co_await ScriptThreads::sleepFor(30);
    co_return ScriptValue();
}

// No plan reads "none"; a plan that is neither a layer nor a new layer reads "refused".
QString planWord(const std::optional<PoolDropPlan> &plan)
{
    if (!plan)
        return QStringLiteral("none");
    if (std::holds_alternative<PoolDrop::Layer>(*plan))
        return QStringLiteral("layer");
    if (std::holds_alternative<PoolDrop::NewLayer>(*plan))
        return QStringLiteral("newLayer");
    return QStringLiteral("refused");
}

/// The document the command started on, while it is still the one open.
TesselDocument &stillOpen(const QPointer<TesselDocument> &document)
{
    // The QPointer catches a document that was deleted, the comparison one that still exists but
    // is no longer the linked one.
    if (document.isNull() || ScriptingCommands::linkedDocument().second != document.data())
        throw ScriptError::noDocument(QStringLiteral("No document is open"));
    return *document;
}

} // namespace

// Finds a visible window without raising or activating it, so a drop leaves the window order as it
// was.
QWidget &ScriptingPoolDropCommands::dropWindow(const ScriptValue &parameters)
{
    const std::optional<ScriptValue> member = parameters[QStringLiteral("window")];
    const std::optional<std::int64_t> number = member ? member->intValue() : std::nullopt;
    if (!number)
        throw ScriptError::invalidParams(QStringLiteral("'window' must be a window number"));
    QWidget *window = ApplicationWindowList::windowNumbered(*number);
    if (window == nullptr || !window->isVisible())
        throw ScriptError::failed(QStringLiteral("No such window"));
    return *window;
}

ScriptValue ScriptingPoolDropCommands::targetValue(const StripDropTarget &target)
{
    if (target.layerID)
        return ScriptValue{{"kind", "layer"}, {"layer", *target.layerID}, {"strip", target.stripID}};
    return ScriptValue{{"kind", "strip"}, {"strip", target.stripID}};
}

ScriptValue ScriptingPoolDropCommands::dropTargets(QWidget &window)
{
    QList<StripDropCandidate> candidates = StripDropTargetRegistry::shared().candidates(&window);
    std::stable_sort(
        candidates.begin(), candidates.end(), [](const StripDropCandidate &a, const StripDropCandidate &b) {
            // Top to bottom; at the same top the one further right comes first, so with lefts 0
            // and 24 the 24 leads. Full ties keep the registry's order.
            if (a.rect.top() != b.rect.top())
                return a.rect.top() < b.rect.top();
            return a.rect.left() > b.rect.left();
        });
    // Candidates are in the window's own coordinates while scripts count from the frame, so the
    // offset is added here and subtracted again in `poolDrop`.
    const QPointF offset(ApplicationWindowList::frameOffset(window));
    ScriptValue::Array out;
    out.reserve(std::size_t(candidates.size()));
    for (const StripDropCandidate &candidate : std::as_const(candidates)) {
        const QRectF frame = candidate.rect.translated(offset);
        std::vector<ScriptValue::Member> members{{QStringLiteral("frame"),
            ScriptValue(ScriptValue::Array{frame.x(), frame.y(), frame.width(), frame.height()})}};
        // The target's members are appended to the frame, giving one flat object per candidate.
        const ScriptValue target = targetValue(candidate.target);
        for (const ScriptValue::Member &member : *target.objectMembers())
            members.push_back(member);
        out.push_back(ScriptValue::object(std::move(members)));
    }
    return ScriptValue(std::move(out));
}

// The id is taken by value so that it outlives the suspensions. With `hoverOnly` the document is
// left unchanged.
ScriptTask ScriptingPoolDropCommands::poolDrop(
    QString objectID, TesselDocument *documentPointer, QWidget *windowPointer, double x, double y, bool hoverOnly)
{
    co_await ScriptThreads::mainThread();
    // Both may be destroyed during the waits below; a QPointer turns null then, where a plain
    // pointer would dangle.
    const QPointer<TesselDocument> document(documentPointer);
    const QPointer<QWidget> window(windowPointer);
    const QSize frame = window->frameGeometry().size();
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x > frame.width() || y > frame.height())
        throw ScriptError::invalidParams(QStringLiteral("The point must lie inside the window"));
    // Script points start at the frame's corner and mapToGlobal expects widget coordinates, so the
    // offset comes off first: with offset (4, 30), (100, 50) is mapped as (96, 20).
    const QPointF screenPoint
        = window->mapToGlobal(QPointF(x, y) - QPointF(ApplicationWindowList::frameOffset(*window)));
    PoolDragTracker &tracker = PoolDragTracker::shared();
    tracker.moved(objectID, screenPoint, window);
    // The hover is read after the views had a turn of the event loop to react to the move.
    co_await wake();

    const std::optional<PoolDragTracker::Hover> hover = tracker.hover();
    ScriptValue target;
    std::optional<PoolDropPlan> plan;
    bool outline = false;
    // Away from any target the values above stand: null target, plan "none", no outline.
    if (hover) {
        TesselDocument &open = stillOpen(document);
        target = targetValue(hover->target);
        plan = open.strips().poolDropPlan(objectID, hover->target);
        // A new layer gets an outline without further question; an existing one only if it accepts
        // this object. A refused plan leaves it false.
        if (plan && std::holds_alternative<PoolDrop::NewLayer>(*plan))
            outline = true;
        else if (const auto *layer = plan ? std::get_if<PoolDrop::Layer>(&*plan) : nullptr)
            outline = open.strips().acceptsPoolDrop(objectID, layer->stripID, layer->layerID);
    }
    if (hoverOnly) {
        // No `ended` follows in this mode, so the hover has to be taken back here or it would
        // stay.
        tracker.cancelHover();
        co_return ScriptValue{{"outline", outline}, {"plan", planWord(plan)}, {"target", target}};
    }

    // An older notice can neither end the wait nor reach the report.
    const QList<Strip> before = stillOpen(document).strips().strips();
    stillOpen(document).notices().setFunctionNotice(std::nullopt);
    if (window.isNull())
        throw ScriptError::failed(QStringLiteral("No such window"));
    // Runs even without a hovered target, as letting go over an empty place would.
    tracker.ended(objectID, screenPoint, window, false);
    for (int pass = 0; pass < dropPasses; ++pass) {
        co_await wake();
        const TesselDocument &open = stillOpen(document);
        // Either sign ends the wait: changed strips, or a notice, which can only be new since the
        // old one was cleared. If neither comes, the report goes out with `loaded` false.
        if (open.strips().strips() != before || open.notices().functionNotice())
            break;
        co_await ScriptThreads::sleepFor(25);
    }

    const TesselDocument &open = stillOpen(document);
    const std::optional<QString> stripID = hover ? std::optional<QString>(hover->target.stripID) : std::nullopt;
    // The strip is looked up by id in both states, since positions in the list may shift.
    const Strip *was = stripID ? stripIn(before, *stripID) : nullptr;
    const Strip *now = stripID ? stripIn(open.strips().strips(), *stripID) : nullptr;
    const StripLayer *loaded = nullptr;
    bool isNew = false;
    if (now != nullptr) {
        for (const StripLayer &layer : now->layers) {
            // Looks for a layer that holds the object now but did not before. If L1 held it
            // already and L2 has just received it, L1 is skipped and L2 reported; dropping it
            // again on L1 alone reports nothing loaded.
            if (layer.objectID != objectID)
                continue;
            const StripLayer *earlier = layerIn(was, layer.id);
            if (earlier != nullptr && earlier->objectID == objectID)
                continue;
            loaded = &layer;
            // New means that the layer id was absent before; a layer whose object was merely
            // replaced gives false.
            isNew = was == nullptr || earlier == nullptr;
            break;
        }
    }
    const std::optional<QString> &notice = open.notices().functionNotice();
    co_return ScriptValue{{"layer", loaded ? ScriptValue(loaded->id) : ScriptValue()},
        {"layerType", loaded ? ScriptValue(loaded->containerType) : ScriptValue()}, {"loaded", loaded != nullptr},
        {"newLayer", isNew}, {"notice", notice ? ScriptValue(*notice) : ScriptValue()}, {"outline", outline},
        {"plan", planWord(plan)}, {"target", target}};
}

void ScriptingPoolDropCommands::registerInto(ScriptCommandRegistry &registry)
{
    registry.registerCommand(QStringLiteral("pool.dropTargets"),
        QStringLiteral("Where a pool object can be dropped in a window: each strip and layer row, with its frame "
                       "from the window's top left."),
        {Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number"))},
        [](ScriptValue parameters) -> ScriptTask {
            co_await ScriptThreads::mainThread();
            co_return dropTargets(dropWindow(parameters));
        });
    registry.registerCommand(QStringLiteral("pool.dropOnStrip"),
        QStringLiteral("Drops a pool object at a point of a window as letting go of a dragged pool row does "
                       "(hover: only where the outline would show)."),
        {Parameter(QStringLiteral("object"), QStringLiteral("string"), QStringLiteral("The object's id")),
            Parameter(QStringLiteral("window"), QStringLiteral("int"), QStringLiteral("Window number")),
            Parameter(QStringLiteral("x"), QStringLiteral("number"), QStringLiteral("Points from the window's left")),
            Parameter(QStringLiteral("y"), QStringLiteral("number"), QStringLiteral("Points from the window's top")),
            Parameter(QStringLiteral("hover"), QStringLiteral("bool"),
                QStringLiteral("Only move over the point: report the outline, drop nothing"), true)},
        [](ScriptValue parameters) -> ScriptTask {
            // The document is fetched after this wait, because it may not have been open when the
            // command arrived.
            co_await ScriptingCommands::openDocument(documentWait);
            TesselDocument *document = ScriptingCommands::linkedDocument().second;
            const QString objectID = parameters.string(QStringLiteral("object"));
            // An unknown object, a bad window or bad numbers are turned away before the tracker
            // hears of a drag.
            if (!document->objectIndex().contains(objectID))
                throw ScriptError::failed(QStringLiteral("No such object"));
            QWidget &window = dropWindow(parameters);
            const std::optional<ScriptValue> x = parameters[QStringLiteral("x")];
            const std::optional<ScriptValue> y = parameters[QStringLiteral("y")];
            const std::optional<double> xValue = x ? x->doubleValue() : std::nullopt;
            const std::optional<double> yValue = y ? y->doubleValue() : std::nullopt;
            if (!xValue || !yValue)
                throw ScriptError::invalidParams(QStringLiteral("'x' and 'y' must be numbers"));
            const bool hover = parameters.optionalBool(QStringLiteral("hover")).value_or(false);
            co_return co_await poolDrop(objectID, document, &window, *xValue, *yValue, hover);
        });
}
