/*
 * Draws one lane's timed events as cards and turns mouse and key input into edits that it reports
 * through callbacks. Inputs and callbacks arrive together in setInputs and are held by the drag
 * object, which the mouse handlers feed and whose guides, band and ghost the painting reads back.
 * The canvas changes no event itself: an edit goes out through a callback and shows once new
 * inputs come in. Painting goes through a picture kept between paints and stamped with what it
 * shows, so state that the stamp does not hold must be followed by redraw. Callbacks may replace
 * the inputs or destroy the canvas while they run, hence the copies and the QPointer checks around
 * them.
 */
#include "Container/ContainerView.h"

#include "Container/CanvasProbeRegistry.h"
#include "Container/ChildDescriptorDrawing.h"
#include "Container/ContainerAnnotationEditor.h"
#include "Container/PaintOpacity.h"
#include "Container/VolumeContainerView.h"
#include "Controls/TesselSymbolButton.h"
#include "Input/FirstResponderGuard.h"
#include "Menus/NativeMenuPresenter.h"
#include "Style/RasterBands.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStyleHints>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

/// Halves away from zero.
double halfPoint(double coordinate)
{
    // Doubling, rounding and halving gives the nearest half: 3.3 becomes 6.6, then 7, then 3.5. A
    // tie such as -3.25 goes to -3.5.
    return std::round(2 * coordinate) / 2;
}

// A fixed-width card is an ellipse whatever the corner radius says.
QPainterPath cardShape(const QRectF &rect, bool fixedWidth, double cornerRadius)
{
    QPainterPath path;
    if (fixedWidth) {
        path.addEllipse(rect);
    } else if (cornerRadius > 0) {
        // Held to half the shorter side, so the corners cannot overlap: a radius of 5 on a 20 by 6
        // card becomes 3.
        const double radius = std::min(cornerRadius, std::min(rect.width(), rect.height()) * 0.5);
        path.addRoundedRect(rect, radius, radius);
    } else {
        path.addRect(rect);
    }
    return path;
}

QFont digitsFont(double pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // QFont refuses a pixel size of zero or less, so small sizes stop at 1.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

/// What a plain card's body looks like, apart from where it stands.
struct CardSpriteKey
{
    QRgb fill;
    QRgb outline;
    // Zero while the card is not selected, so unselected cards share a sprite whatever the
    // selection colour is.
    QRgb selection;
    // Set when the body adds its second, darker outline, which it does while no default stroke
    // colour is configured.
    bool darkPerimeter;
    double selectionWidth;
};

// Names one cached sprite. Whatever the card body reads that can change its pixels has to be in
// here; otherwise two cards that differ in it would get the same picture.
struct SpriteKey
{
    CardSpriteKey look;
    // The fractional position and the size, both in sixteenths of a point, packed into one number.
    qint64 placement;
    double scale;

    // Compares the look field by field, so a field added to CardSpriteKey has to be added here as
    // well.
    friend bool operator==(const SpriteKey &a, const SpriteKey &b)
    {
        return a.look.fill == b.look.fill && a.look.outline == b.look.outline && a.look.selection == b.look.selection
            && a.look.darkPerimeter == b.look.darkPerimeter && a.look.selectionWidth == b.look.selectionWidth
            && a.placement == b.placement && a.scale == b.scale;
    }
    // Mixes the same fields that equality compares, which keeps equal keys on equal hashes.
    friend size_t qHash(const SpriteKey &k, size_t seed = 0)
    {
        return qHashMulti(seed, k.look.fill, k.look.outline, k.look.selection, k.look.darkPerimeter,
            k.look.selectionWidth, k.placement, k.scale);
    }
};

/// Draws a small plain card as a copy of one made once per look, size and sixteenth of a point of
/// position: antialiased strokes cost ten fills each, and a screen of bars repeats a few looks. Answers
/// false when the card is left to the caller (large, or not painted in whole pixels).
template <typename Body>
bool drawnFromSprite(
    QPainter &painter, double scale, const QRectF &card, bool eligible, Body &&body, const CardSpriteKey &look)
{
    const QTransform &transform = painter.transform();
    // A card placed or sized by a number that is not finite (or past what a sixteenth can count) is
    // left to the caller, which paints it as Qt does such shapes.
    constexpr double farthest = 1e12;
    // The comparisons are written negated because NaN fails every comparison and so ends up here
    // too. A whole scale and a translation by whole points are required since the sprite is copied
    // pixel for pixel; anything else would resample it and blur the edges.
    if (!eligible || !(std::abs(card.left()) < farthest) || !(std::abs(card.top()) < farthest)
        || !(std::abs(card.width()) <= 48) || !(std::abs(card.height()) <= 48) || scale != std::round(scale)
        || transform.type() > QTransform::TxTranslate || transform.dx() != std::round(transform.dx())
        || transform.dy() != std::round(transform.dy()))
        return false;
    // A card at 10.3, 5.5 sized 20 by 6 gives the offsets 5 and 8 and the sizes 320 and 96. Cards
    // that differ by less than a sixteenth can therefore share one sprite.
    const auto sixteenths = [](double v) { return static_cast<qint64>(std::lround(v * 16)); };
    const double left = std::floor(card.left());
    const double top = std::floor(card.top());
    const qint64 fx = sixteenths(card.left() - left);
    const qint64 fy = sixteenths(card.top() - top);
    const qint64 w = sixteenths(card.width());
    const qint64 h = sixteenths(card.height());
    // Room on each side for the part of the strokes lying outside the card and for its antialiased
    // edge: a selection width of 1.5 gives 3 points.
    const int margin = static_cast<int>(std::ceil(look.selectionWidth)) + 1;
    const SpriteKey key{look, fx + 16 * (fy + 32 * (w + 1024 * h)), scale};
    // One table for all canvases, kept for the life of the process. It has no lock, so painting
    // must stay on one thread.
    static QHash<SpriteKey, QImage> sprites;
    auto found = sprites.constFind(key);
    if (found == sprites.cend()) {
        // Bounds the memory by dropping the whole table instead of tracking age; sprites still in
        // use are made again at their next paint. It runs before the insertion, so the iterator
        // drawn from below points at a live entry.
        if (sprites.size() > 4096)
            sprites.clear();
        // The card is drawn at its rounded offset and size, not its exact one, since later cards
        // with the same key reuse these pixels.
        const QRectF at(margin + fx / 16.0, margin + fy / 16.0, w / 16.0, h / 16.0);
        // With a margin of 3, an offset of 5/16 and a width of 20, the right edge falls at
        // 23.3125, which makes the sprite 27 points wide.
        const QSize size(
            static_cast<int>(std::ceil(at.right())) + margin, static_cast<int>(std::ceil(at.bottom())) + margin);
        // Allocated in device pixels; the pixel ratio set next lets the body go on drawing in
        // points. The ratio has to be in place before the painter opens.
        QImage sprite(size * static_cast<int>(scale), QImage::Format_ARGB32_Premultiplied);
        sprite.setDevicePixelRatio(scale);
        sprite.fill(Qt::transparent);
        QPainter sp(&sprite);
        sp.setRenderHint(QPainter::Antialiasing);
        body(sp, at);
        // The painter must be off the image before the image is copied into the table.
        sp.end();
        found = sprites.insert(key, sprite);
    }
    // Lands on a whole point: the card's fraction is already inside the sprite, and the margin is
    // taken back off.
    painter.drawImage(QPointF(left - margin, top - margin), *found);
    return true;
}

/// A translucent fill of whole rows, band by band (see RasterBands).
void fillInBands(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    const QTransform &transform = painter.transform();
    const QRect whole = rect.toRect();
    // Bands need whole edges. Where a row is only partly covered, neighbouring bands would both
    // blend into it and leave a visible seam, so such a rectangle is filled in one go.
    if (QRectF(whole) != rect || transform.type() > QTransform::TxTranslate
        || transform.dy() != std::round(transform.dy())) {
        painter.fillRect(rect, colour);
        return;
    }
    for (const QRect &band : RasterBands::of(whole))
        painter.fillRect(band, colour);
}

// Uses a pen of its own and leaves the painter's pen and brush as they were. The miter join keeps
// rectangle corners sharp, where QPen's default join would cut them off.
void stroke(QPainter &painter, const QPainterPath &path, const QColor &colour, double width)
{
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(path, pen);
}

// xcb's layout-independent key codes of the letters the canvas takes with Ctrl.
constexpr quint32 scanCodeA = 38;
constexpr quint32 scanCodeC = 54;
constexpr quint32 scanCodeX = 53;
constexpr quint32 scanCodeV = 55;
// The Caps Lock bit of an X11 modifier state, read by handleKey.
constexpr quint32 x11LockMask = 0x2;

// Answers by the key's place on the keyboard, so Ctrl with A, C, X or V works under layouts that
// type other scripts. Other keys answer with their Qt key. On AZERTY the key with code 38 types Q
// but counts as A, and the key that types A counts as A through the default.
int letterOf(const QKeyEvent &key)
{
    switch (key.nativeScanCode()) {
    case scanCodeA:
        return Qt::Key_A;
    case scanCodeC:
        return Qt::Key_C;
    case scanCodeX:
        return Qt::Key_X;
    case scanCodeV:
        return Qt::Key_V;
    default:
        return key.key();
    }
}

} // namespace

ContainerView::ContainerView(QWidget *parent)
    : QWidget(parent)
{
    // The lane tint is translucent, so Qt must go on painting what lies behind the canvas first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Moves with no button held are needed to keep the hover point and the resize cursor current.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The focus policy governs clicks and Tab but not a direct setFocus call, so interactivity is
    // tested again here.
    m_drag.takeFocus = [this] {
        if (inputs().isInteractive && !hasFocus())
            setFocus(Qt::MouseFocusReason);
    };
    m_drag.refreshCursor = [this] { refreshCursor(); };
    m_drag.commitEditing = [this] { commitEditing(); };
    m_drag.beginEditing = [this](const QString &id) { beginEditing(id); };
}

ContainerView::~ContainerView()
{
    // Takes the application-wide event filter off. The registry entry goes as well because its
    // closure holds this pointer.
    watchModifiers(false);
    CanvasProbeRegistry::remove(this);
}

// Reports rectangles as the geometry gives them, before paintCards rounds their tops and bottoms
// to half points, and includes suppressed events.
CanvasProbe::Snapshot ContainerView::probeSnapshot() const
{
    const ContainerInputs &in = inputs();
    CanvasProbe::Snapshot snapshot{in.isInteractive, in.geometry.pixelsPerSecond, in.geometry.valueWindow.lower,
        in.geometry.valueWindow.upper, in.geometry.size, {}};
    snapshot.events.reserve(in.events.size());
    for (const ContainerEvent &event : in.events)
        snapshot.events << CanvasProbe::Event{event.id,
            in.geometry.rect(event, eventHeight(in.config.barHeight, event.isFolded), in.config.fixedEventWidth),
            event.isFolded, in.selection.contains(event.id)};
    return snapshot;
}

// Takes over the inputs, then brings focus, ghost, text editing, guides and picture in line with
// whatever changed. The steps compare against the old inputs, and several of them can run
// callbacks.
void ContainerView::setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks)
{
    // A copy, taken before the drag object replaces its inputs; all the comparisons below rest on
    // it.
    const ContainerInputs old = m_drag.inputs();
    const bool first = !m_hasInputs;
    m_hasInputs = true;
    m_drag.setInputs(inputs, callbacks);
    // Costs nothing while the probe is off: nothing registers.
    if (CanvasProbe::isOn() && !CanvasProbeRegistry::contains(this))
        CanvasProbeRegistry::add(this, [this] { return probeSnapshot(); });
    else if (!CanvasProbe::isOn() && CanvasProbeRegistry::contains(this))
        CanvasProbeRegistry::remove(this);
    setFocusPolicy(inputs.isInteractive ? Qt::ClickFocus : Qt::NoFocus);
    if (!inputs.isInteractive && hasFocus())
        clearFocus();

    // There is nothing to compare the first inputs with. A text edit request is honoured here only
    // while it counts as fresh, whereas later on a change of request is enough.
    if (first) {
        if (inputs.textEditRequest && inputs.textEditRequest->isFresh())
            honour(*inputs.textEditRequest);
        ++m_repaintRequests;
        redraw();
        return;
    }
    // Equal inputs cost no repaint. The new callbacks are already in place by now, so they take
    // effect even when nothing else changed.
    if (old == inputs)
        return;

    // Honouring a request can select an event through a callback, and that callback may destroy
    // this canvas. The checks below stop before a member is touched after that.
    QPointer<ContainerView> self(this);
    if (inputs.focusRequestToken != old.focusRequestToken && inputs.isInteractive)
        setFocus(Qt::OtherFocusReason);
    // A request takes hold only if its event is present and folded; otherwise the present ghost
    // stays. An emptied request clears the ghost.
    if (inputs.ghostRequest != old.ghostRequest) {
        if (inputs.ghostRequest) {
            for (const ContainerEvent &event : inputs.events)
                if (event.id == inputs.ghostRequest->id && event.isFolded)
                    m_drag.setGhostSelection(
                        ContainerDrag::GhostSelection{inputs.ghostRequest->id, inputs.ghostRequest->recursive});
        } else {
            m_drag.setGhostSelection(std::nullopt);
        }
    }
    if (inputs.textEditRequest != old.textEditRequest && inputs.textEditRequest)
        honour(*inputs.textEditRequest);
    if (!self)
        return;
    if (inputs.geometry != old.geometry)
        m_drag.geometryChanged();
    if (inputs.events != old.events)
        m_drag.reanchorGuideFromDraggedEvent();
    if (!self)
        return;
    // Outside a gesture, the guides go when sticky guides were just switched off, or when they are
    // on and the selection changed. With them off before and after, a new selection clears nothing
    // here.
    const bool sticky = inputs.config.stickyGuides;
    const bool wasSticky = old.config.stickyGuides;
    if ((sticky != wasSticky || inputs.selection != old.selection) && m_drag.kind() == ContainerDrag::Kind::none
        && ((!sticky && wasSticky) || (sticky && inputs.selection != old.selection)))
        m_drag.clearGuides();
    if (!self)
        return;
    if (inputs.events != old.events) {
        if (const std::optional<ContainerDrag::GhostSelection> ghost = m_drag.ghostSelection()) {
            // The ghost needs a folded event to stand for, so it goes when the event was removed
            // or unfolded.
            const bool stillFolded = std::any_of(inputs.events.cbegin(), inputs.events.cend(),
                [&ghost](const ContainerEvent &event) { return event.id == ghost->id && event.isFolded; });
            if (!stillFolded)
                m_drag.setGhostSelection(std::nullopt);
        }
        // An edit requested before its event existed starts with the first inputs that contain the
        // event.
        if (m_pendingTextEditID) {
            const QString pending = *m_pendingTextEditID;
            const bool arrived = std::any_of(inputs.events.cbegin(), inputs.events.cend(),
                [&pending](const ContainerEvent &event) { return event.id == pending; });
            if (arrived) {
                // Cleared before editing begins, because beginEditing may select the event and
                // bring in new inputs at once; that nested call would otherwise find the request
                // still pending and start it again.
                m_pendingTextEditID.reset();
                beginEditing(pending);
                if (!self)
                    return;
            }
        }
    }
    // The edited card may have moved, scrolled or vanished, and the editor has to follow it or
    // hide.
    placeEditor();
    ++m_repaintRequests;
    // What changed on the way (guides, ghosts) is not in the inputs: the picture is stale unless moved.
    const bool moved = scrollPicture(old);
    // Raised only after scrollPicture, which needs the revision the picture was stamped with to
    // tell whether the picture still shows the old inputs.
    ++m_revision;
    // A moved picture already shows the new inputs apart from the uncovered strip, so it gets
    // their stamp. Without this the next paint would throw it away.
    if (moved)
        m_pictureStamp = pictureStamp(inputs, m_pictureStamp.scale);
    update();
}

// Rounds to a tenth before wrapping, so that the number wrapped is the number shown: 11.97 goes
// into the wrapping as 12.0, not as a value just below it.
QString ContainerView::guideValueLabel(double value, const ContainerGeometry &geometry, const QString &unit)
{
    const double rounded = geometry.wrappedIntoCycle(std::round(value * 10) / 10);
    QString text = QString::asprintf("%.1f", rounded);
    if (!unit.isEmpty())
        text += u' ' + unit;
    return text;
}

// Turns a step in points into seconds: with a guarded scale of 100 points a second, a plain step
// is 0.01 s, Shift makes it 0.1 s and Option 0.001 s. Shift wins when both are held.
double ContainerView::timeStep(const ContainerModifiers &modifiers, double pixelsPerSecond)
{
    const double points = modifiers.shift ? 10 : (modifiers.option ? 0.1 : 1);
    return points / ContainerGeometry::guarded(pixelsPerSecond);
}

// Raising the revision is what makes the kept picture stale; a bare update would lay down the old
// pixels again. Use this after changing state that the inputs do not hold, such as the drag or the
// editor.
void ContainerView::redraw()
{
    ++m_revision;
    update();
}

// Two equal stamps mean that the kept picture may be reused. Drag and editor state enter through
// the revision alone.
ContainerView::PictureStamp ContainerView::pictureStamp(const ContainerInputs &inputs, double scale) const
{
    return {inputs, m_revision, palette().color(QPalette::WindowText).rgba(), size(), scale};
}

// Works in two steps: the dirty parts the picture does not yet hold are drawn into it, then the
// dirty region is copied from it to the widget. A repaint caused by something passing over an
// unchanged canvas costs just the copy.
void ContainerView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const PictureStamp stamp = pictureStamp(inputs(), scale);
    // Rounded up so that a fractional scale leaves no uncovered edge: 101 points at 1.5 need 152
    // pixels.
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    if (pixels.isEmpty())
        return;
    // A new stamp makes every pixel invalid and puts the ring back to its start, but the buffer
    // itself is replaced only when its size changed.
    if (!(stamp == m_pictureStamp) || m_picture.image().size() != pixels) {
        if (m_picture.image().size() != pixels)
            m_picture.take(pixels);
        m_picture.image().setDevicePixelRatio(scale);
        m_pictureValid = QRegion();
        m_pictureStamp = stamp;
        m_pictureOrigin = 0;
    }
    // Past the budget the drawing goes through the shared scratch, whole where it is dirty.
    const bool kept = !m_picture.isNull();
    QImage &target = kept ? m_picture.image() : KeptPicture::scratch(pixels);
    // The scratch is shared, so its pixels may belong to another canvas. With nothing counted as
    // valid, all of the dirty region is drawn below.
    if (!kept) {
        target.setDevicePixelRatio(scale);
        m_pictureValid = QRegion();
        m_pictureOrigin = 0;
    }
    // The picture is a ring across: the canvas's point x lies at (x + origin) modulo the width, so a
    // scroll step moves no pixels. Each piece is drawn and laid at its whole-point offset.
    const int w = width();
    // With a width of 100 and an origin of 30, canvas points 0 to 69 lie in the buffer at 30 to
    // 99, and points 70 to 99 lie at 0 to 29 by the offset -70. At origin 0 the second piece is
    // empty.
    const QRect right(0, 0, w - m_pictureOrigin, height());
    const std::pair<QRect, int> pieces[]
        = {{right, m_pictureOrigin}, {QRect(right.right() + 1, 0, m_pictureOrigin, height()), m_pictureOrigin - w}};
    const QRegion dirty = event->region() & rect();
    // Dirty parts that are already valid are skipped here and only copied.
    if (const QRegion stale = dirty - m_pictureValid; !stale.isEmpty()) {
        QPainter picture(&target);
        for (const auto &[piece, offset] : pieces) {
            const QRegion part = stale & piece;
            if (part.isEmpty())
                continue;
            // Transform, clip and composition mode all carry over from the piece before, so each
            // is set anew.
            picture.resetTransform();
            picture.translate(offset, 0);
            picture.setClipping(false);
            // Cleared in Source mode, because blending a transparent colour over old pixels would
            // leave them there and the translucent tint would build up with each redraw.
            picture.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect &r : part)
                for (const QRect &band : RasterBands::of(r))
                    picture.fillRect(band, Qt::transparent);
            picture.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Cards reach beyond the stale part. Without the clip their translucent edges would be
            // blended a second time onto pixels that are already finished.
            picture.setClipRegion(part);
            // The bounding rectangle only serves to skip cards early; the clip set above decides
            // which pixels change.
            paintContents(picture, size(), QRectF(part.boundingRect()));
        }
        if (kept)
            m_pictureValid += stale;
    }
    // Band by band (see RasterBands), one source rectangle each: no clip for the engine to walk.
    for (const auto &[piece, offset] : pieces)
        for (const QRect &part : dirty &piece)
            for (const QRect &band : RasterBands::of(part))
                painter.drawImage(QRectF(band), target,
                    QRectF((band.x() + offset) * scale, band.y() * scale, band.width() * scale, band.height() * scale));
}

// Tries to serve a horizontal scroll by turning the ring instead of drawing anew. On true, the
// picture shows the new inputs except for the strip just uncovered, which is left invalid for
// paintEvent. On false, the caller leaves the stamp alone and the next paint redraws.
bool ContainerView::scrollPicture(const ContainerInputs &old)
{
    const ContainerInputs &now = inputs();
    const double scale = m_pictureStamp.scale;
    if (m_picture.isNull())
        return false;
    // A canvas scrolled out of sight keeps no picture either: a long piece has many.
    if (visibleRegion().isEmpty()) {
        m_picture.release();
        m_pictureValid = QRegion();
        return false;
    }
    // At a fractional scale a whole point is not a whole pixel, so moved pixels would not match
    // drawn ones. The stamp test makes sure the picture really shows the old inputs, with no
    // redraw asked for since.
    if (scale != std::round(scale) || !(m_pictureStamp == pictureStamp(old, scale)))
        return false;
    // Whatever sits at fixed points of the canvas rather than on the time axis stops the move.
    if (m_drag.kind() != ContainerDrag::Kind::none || m_drag.band() || m_drag.guidePoint() || m_drag.ghostSelection()
        || now.externalGuideValue || now.config.textLines || m_editingEventID)
        return false;
    // Puts the new scroll position into the old inputs. If the result equals the new inputs,
    // scrolling is the one thing that changed.
    ContainerInputs moved = old;
    moved.geometry.scrollSeconds = now.geometry.scrollSeconds;
    if (!(moved == now))
        return false;
    // Positive when the contents move right. At 50 points a second, scrolling from 2.0 s to 2.4 s
    // gives -20.
    const double shift
        = now.geometry.effectivePixelsPerSecond() * (old.geometry.scrollSeconds - now.geometry.scrollSeconds);
    const double points = std::round(shift);
    // Only whole-point moves qualify, within rounding noise, and the negated test also turns NaN
    // away. A move of the full width or more leaves nothing to reuse.
    if (!(std::abs(shift - points) < 1e-6) || std::abs(points) >= width())
        return false;
    const int dx = int(points);
    // Moving by -20 with a width of 100 and an origin of 90 gives 110, which wraps to 10. The
    // second modulo is there because the remainder of a negative number is negative in C++.
    m_pictureOrigin = ((m_pictureOrigin - dx) % width() + width()) % width();
    // The valid region travels with the contents and is cut at the canvas's edges. In the example
    // points 0 to 79 stay valid, and 80 to 99 are drawn at the next paint.
    m_pictureValid = m_pictureValid.translated(dx, 0) & rect();
    ++m_pictureMoves;
    return true;
}

QColor ContainerView::laneTint(const QPalette &palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.015);
}

// Lays the lane's tint and then the cards. With no dirty rectangle it paints the whole size.
void ContainerView::paintContents(QPainter &painter, QSizeF size, std::optional<QRectF> dirty)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rows and columns being painted: the engine would clip the rest anyway.
    const QRectF whole(QPointF(0, 0), size);
    // Grown outward to whole points, which is what allows the fill to go band by band.
    fillInBands(painter, dirty ? whole & QRectF(dirty->toAlignedRect()) : whole, laneTint(palette()));
    paintCards(painter, size, dirty);
}

// Draws cards, marks, ghost children, selection band, guide and annotations in that order, later
// ones on top. It lays no tint, so the cards of several canvases can share one.
void ContainerView::paintCards(QPainter &painter, QSizeF size, std::optional<QRectF> dirty)
{
    // Wide enough for a folded card's count and a lock mark drawn past a narrow card's edge.
    constexpr double cullMargin = 24;
    // Without a dirty rectangle the limits are infinite, so the comparisons below drop nothing.
    const double cullLeft = dirty ? dirty->left() - cullMargin : -std::numeric_limits<double>::infinity();
    const double cullRight = dirty ? dirty->right() + cullMargin : std::numeric_limits<double>::infinity();
    // Bound by reference, unlike the copies perform takes: the callbacks asked during painting
    // must not hand the canvas new inputs.
    const ContainerInputs &in = inputs();
    const ContainerConfig &config = in.config;
    const ContainerGeometry &geometry = in.geometry;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    painter.setRenderHint(QPainter::Antialiasing);
    // Asking the device once: a widget looks its screen up on every call.
    const double deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1;

    const std::optional<ContainerDrag::GhostSelection> ghost = m_drag.ghostSelection();
    const ContainerCallbacks &callbacks = m_drag.callbacks();
    // Made once per paint, not per card.
    const QColor tintedOutline = withAlpha(primary, 0.85);
    const QColor mutedOutline = withAlpha(QColor(Qt::gray), 0.6);
    const QColor darkPerimeter = withAlpha(ContainerColours::darkPerimeter(), 0.7);
    const double width = size.width();
    const double pointsPerSecond = geometry.effectivePixelsPerSecond();
    // Keeps the start and duration of the events in a small array, so the loop can pass over cards
    // out of sight without touching whole events. Holding the list keeps its storage alive, and a
    // changed list no longer shares that storage, so the sharing test tells when to rebuild.
    if (!m_spannedEvents.isSharedWith(in.events) || m_spans.size() != size_t(in.events.size())) {
        m_spannedEvents = in.events;
        m_spans.clear();
        m_spans.reserve(size_t(in.events.size()));
        for (const ContainerEvent &event : in.events)
            m_spans.emplace_back(event.start, event.duration);
    }
    for (qsizetype index = 0; index < in.events.size(); ++index) {
        // Most of a long sequence lies beside the lane, or beside a narrow repaint such as the playback
        // cursor's: left out on its start and length alone, by the same arithmetic as its card (at
        // least 1 wide), so exactly the cards the tests below would drop.
        if (!config.fixedEventWidth) {
            const auto [start, duration] = m_spans[size_t(index)];
            // At 50 points a second, scrolled to 10 s with no time shift, an event from 9 s
            // lasting 0.5 s spans -50 to -25 and is skipped. Fixed-width cards stay out of this
            // test, since their width does not come from the duration.
            const double left = pointsPerSecond * (start + geometry.timeShift - geometry.scrollSeconds);
            const double right = left + std::max(pointsPerSecond * duration, 1.0);
            if (left >= width || right <= 0 || right < cullLeft || left > cullRight)
                continue;
        }
        const ContainerEvent &event = in.events[index];
        const QRectF raw = geometry.rect(event, eventHeight(config.barHeight, event.isFolded), config.fixedEventWidth);
        // Top and bottom are snapped to half points for even edges, while left and right keep
        // their exact time.
        const double top = halfPoint(raw.top());
        const double bottom = halfPoint(raw.bottom());
        // At least half a point high: edges at 10.1 and 10.2 both round to 10, and the card would
        // otherwise vanish.
        const QRectF card(raw.left(), top, raw.width(), std::max(bottom, top + 0.5) - top);
        if (card.right() <= 0 || card.left() >= width || card.right() < cullLeft || card.left() > cullRight)
            continue;
        if (in.suppressedEventIDs.contains(event.id))
            continue;
        // While its children are shown as ghosts, the folded card itself fades to 0.12.
        const double opacity = ghost && ghost->id == event.id ? 0.12 : 1.0;
        const bool selected = in.selection.contains(event.id);
        // Plain bars are drawn as rectangles and need no path, so it stays empty for them unless
        // an alias ring has to follow it.
        const QPainterPath shape = config.fixedEventWidth || config.cornerRadius > 0 || event.isAlias
            ? cardShape(card, config.fixedEventWidth, config.cornerRadius)
            : QPainterPath();
        // Asked only for cards that survived the culling, as it runs a callback per card.
        const std::optional<ChildDrawDescriptor> descriptor
            = callbacks.childDrawDescriptor ? callbacks.childDrawDescriptor(event) : std::nullopt;

        // The event's own tint comes first, then the plug-in's colour unless the event is muted,
        // then the muted look, then the configured defaults. A selected card whose outline is not
        // recoloured here still gets the selection stroke in the body.
        QColor fill, outline;
        if (event.tint) {
            fill = *event.tint;
            outline = selected ? config.selectionColour : tintedOutline;
        } else if (descriptor && !event.muted) {
            fill = QColor::fromRgbF(
                float(descriptor->fillRed), float(descriptor->fillGreen), float(descriptor->fillBlue));
            outline = selected ? config.selectionColour : primary;
        } else if (event.muted) {
            fill = ContainerColours::mutedFill();
            outline = mutedOutline;
        } else {
            fill = config.defaultFillColour.value_or(ContainerColours::cardFill());
            outline = config.defaultStrokeColour.value_or(primary);
        }
        const double selectionWidth = (event.secondValue ? 2 : 1)
            * (config.fixedEventWidth ? ContainerColours::selectedPointPerimeterWidth
                                      : ContainerColours::selectedPerimeterWidth);

        // Plain bars are drawn as rectangles: far cheaper than stroking paths, with the same pixels.
        const bool plain = !config.fixedEventWidth && config.cornerRadius <= 0;
        const auto outlineWith
            = [&](QPainter &p, const QPainterPath &path, const QRectF &r, const QColor &colour, double lineWidth) {
                  if (plain) {
                      p.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                      p.setBrush(Qt::NoBrush);
                      p.drawRect(r);
                  } else {
                      stroke(p, path, colour, lineWidth);
                  }
              };
        // Draws into the painter and rectangle it is given, because the same code fills a sprite,
        // an offscreen layer or the canvas. Using the card's own position in here would miss the
        // sprite. For plain cards, whatever new it reads must also go into CardSpriteKey.
        const auto body = [&](QPainter &p, const QPainterPath &path, const QRectF &r) {
            if (plain)
                p.fillRect(r, fill);
            else
                p.fillPath(path, fill);
            outlineWith(p, path, r, outline, 0.75);
            // A narrower dark line over the outline, left out when a stroke colour is configured.
            if (!config.defaultStrokeColour)
                outlineWith(p, path, r, darkPerimeter, 0.5);
            if (selected)
                outlineWith(p, path, r, config.selectionColour, selectionWidth);
            if (descriptor) {
                // The plug-in's drawing is clipped to the card, and the restore below lifts that
                // clip again.
                p.save();
                if (plain)
                    p.setClipRect(r, Qt::IntersectClip);
                else
                    p.setClipPath(path, Qt::IntersectClip);
                const std::optional<ChildAnnotation> annotation = drawChildDescriptor(p, *descriptor, r);
                // The veil dims the plug-in's pulses on a muted card. It goes on before the
                // annotation, which therefore stays above it.
                if (event.muted && (descriptor->pulseStyle == 1 || descriptor->pulseStyle == 3)
                    && descriptor->pulseCount >= 1) {
                    if (plain)
                        p.fillRect(r, childMutedPulseVeil());
                    else
                        p.fillPath(path, childMutedPulseVeil());
                }
                if (annotation)
                    drawChildAnnotation(p, *annotation, event.muted);
                // Above the plug-in's drawing.
                if (selected)
                    outlineWith(p, path, r, config.selectionColour, selectionWidth);
                p.restore();
            }
            if (r.width() >= 10 && r.height() >= 6) {
                // Inside a bar anyway; a circle or rounded card clips it to its shape.
                if (!plain) {
                    p.save();
                    p.setClipPath(path, Qt::IntersectClip);
                }
                // A short upright line near the right edge: on a 20 by 12 card it stands 3 points
                // in and is 8 long, while a 10 by 6 card gets one 2.5 points in and 2 long.
                // Smaller cards have none.
                const double x = r.right() - std::min(r.width() * 0.5, 6.0) * 0.5;
                const double h = std::min(r.height() - 4, 8.0) * 0.5;
                p.setPen(QPen(withAlpha(ContainerColours::invertedColour(fill), 0.5), 1));
                p.drawLine(QPointF(x, r.center().y() - h), QPointF(x, r.center().y() + h));
                if (!plain)
                    p.restore();
            }
        };

        // A translucent card is a layer of its own: its fill must not show through its strokes.
        const double layerOpacity = opacity * (event.secondValue ? 0.5 : 1.0);
        // Body and strokes are drawn opaque into an image that is then laid down once at the
        // reduced opacity. A ghosted card with a second value ends at 0.12 times 0.5, which is
        // 0.06.
        if (layerOpacity < 1) {
            const double margin = std::ceil(selectionWidth) + 1;
            const QRectF bounds = card.adjusted(-margin, -margin, margin, margin);
            // Cut to the canvas plus a margin, so a card far longer than the view needs an image
            // no larger than what can be seen.
            const QRectF clipped
                = bounds.intersected(QRectF(-margin, -margin, width + 2 * margin, size.height() + 2 * margin));
            // One pixel more than the rounded size, because the origin is rounded down: a span
            // from 10.7 to 20.2 starts at 10 and needs 11 pixels.
            const QSize pixels(int(std::ceil(clipped.width())) + 1, int(std::ceil(clipped.height())) + 1);
            if (pixels.width() > 0 && pixels.height() > 0 && pixels.width() < 16384 && pixels.height() < 16384) {
                const QPointF origin(std::floor(clipped.left()), std::floor(clipped.top()));
                QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
                layer.fill(Qt::transparent);
                QPainter lp(&layer);
                lp.setRenderHint(QPainter::Antialiasing);
                // Lets the body use canvas coordinates inside the smaller image.
                lp.translate(-origin);
                body(lp, shape, card);
                lp.end();
                painter.save();
                painter.setOpacity(painter.opacity() * layerOpacity);
                painter.drawImage(origin, layer);
                painter.restore();
            }
        } else if (!drawnFromSprite(
                       painter, deviceScale, card, plain && !descriptor,
                       [&](QPainter &p, const QRectF &r) { body(p, shape, r); },
                       CardSpriteKey{fill.rgba(), outline.rgba(), selected ? config.selectionColour.rgba() : 0,
                           !config.defaultStrokeColour, selectionWidth})) {
            // The direct way, for large, round or rounded cards, cards with a plug-in drawing, and
            // painters that do not sit on whole pixels.
            body(painter, shape, card);
        }

        const bool marks = event.isAlias || event.locked || event.isFolded || event.secondValue;
        if (!marks)
            continue;
        painter.save();
        // Marks take the ghost's fading but not the halving for a second value, so they stay
        // readable on a half-transparent card.
        painter.setOpacity(painter.opacity() * opacity);
        if (event.isAlias) {
            const QColor ring = config.linkColour.value_or(ContainerColours::aliasPerimeter());
            // On a selected card the ring moves inside the selection stroke: half that stroke, a
            // gap of half a point and half the ring's own 1.5. A selection width of 2 gives 2.25.
            // Cards too small for the inner ring get none.
            const double inset = selected ? selectionWidth * 0.5 + 0.5 + 0.75 : 0;
            if (inset == 0) {
                stroke(painter, shape, ring, 1.5);
            } else {
                const QRectF inner = card.adjusted(inset, inset, -inset, -inset);
                if (inner.width() > 0 && inner.height() > 0) {
                    QPainterPath path;
                    if (config.fixedEventWidth)
                        path.addEllipse(inner);
                    else
                        path.addRect(inner);
                    stroke(painter, path, ring, 1.5);
                }
            }
        }
        if (event.locked && card.width() > 7 && card.height() >= 6) {
            // A square up to 9 points wide, one less than the card's height: a card 8 high gets 7.
            // On a narrow card it can reach past the left edge, which the cull margin allows for.
            const double side = std::min(card.height() - 1, 9.0);
            const QRectF at(card.right() - 1.5 - side, card.center().y() - side / 2, side, side);
            const QSize pixels(std::max(1, int(std::ceil(side))), std::max(1, int(std::ceil(side))));
            painter.drawImage(at,
                TesselSymbolButton::tinted(
                    QStringLiteral("nosign"), ContainerColours::lockedPerimeter(), pixels, devicePixelRatioF()));
        }
        if (event.isFolded && card.width() > 6) {
            painter.setFont(digitsFont(std::max(config.barHeight + 2, 6.0)));
            painter.setPen(QColor(Qt::red));
            // drawText takes a baseline, so the descent is taken off to keep the digits above the
            // card's bottom edge.
            painter.drawText(QPointF(card.left() + 2, card.bottom() - 1 - painter.fontMetrics().descent()),
                QString::number(event.childCount));
        }
        // Equal values give a flat line along the bottom, others a diagonal. Its direction comes
        // from risesOverTime, not from comparing the two values.
        if (event.secondValue) {
            painter.setPen(QPen(QColor(Qt::red), selected ? 2 : 1));
            if (std::abs(*event.secondValue - event.value) < 1e-6)
                painter.drawLine(
                    QPointF(card.left() + 2, card.bottom() - 1), QPointF(card.right() - 2, card.bottom() - 1));
            else if (event.risesOverTime)
                painter.drawLine(
                    QPointF(card.left() + 2, card.bottom() - 2), QPointF(card.right() - 2, card.top() + 2));
            else
                painter.drawLine(
                    QPointF(card.left() + 2, card.top() + 2), QPointF(card.right() - 2, card.bottom() - 2));
        }
        painter.restore();
    }

    // The children are asked for at each paint, so nothing about them has to be kept in step with
    // the inputs. They are drawn over all the cards.
    if (ghost && callbacks.onGhostChildren) {
        const ContainerEvents children = callbacks.onGhostChildren(ghost->id, ghost->recursive);
        for (const ContainerEvent &child : children) {
            const QRectF r
                = geometry.rect(child, eventHeight(config.barHeight, child.isFolded), config.fixedEventWidth);
            if (r.right() <= 0 || r.left() >= width)
                continue;
            QPainterPath path;
            path.addRoundedRect(r, 1, 1);
            painter.fillPath(path, withAlpha(secondary, 0.3));
            stroke(painter, path, withAlpha(secondary, 0.7), 0.75);
            if (child.isFolded && r.width() > 6) {
                painter.setFont(digitsFont(std::max(config.barHeight + 2, 6.0)));
                painter.setPen(secondary);
                painter.drawText(QPointF(r.left() + 2, r.bottom() - 1 - painter.fontMetrics().descent()),
                    QString::number(child.childCount));
            }
        }
    }

    if (const std::optional<QRectF> band = m_drag.band()) {
        painter.fillRect(*band, withAlpha(config.selectionColour, 0.12));
        painter.setPen(QPen(withAlpha(config.selectionColour, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*band);
    }

    // The drag's own guide wins over the value given from outside, which shows only while there is
    // no guide point.
    if (config.showGuides) {
        std::optional<double> y;
        if (const std::optional<QPointF> point = m_drag.guidePoint())
            y = point->y();
        else if (in.externalGuideValue)
            y = guidePoint(0, *in.externalGuideValue, geometry).y();
        if (y) {
            QPen pen(withAlpha(secondary, 0.85), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawLine(QPointF(0, *y), QPointF(width, *y));
            // Read back from the line's height, so the label agrees with where the line stands,
            // whichever source it came from.
            const QString label = guideValueLabel(geometry.value(*y), geometry, config.valueUnit);
            painter.setFont(digitsFont(8));
            painter.setPen(secondary);
            const double baseline = *y - 1 - painter.fontMetrics().descent();
            painter.drawText(QPointF(2, baseline), label);
            // The label is repeated at the right end, set left by its own width so that it ends 2
            // points before the edge.
            painter.drawText(QPointF(width - 2 - painter.fontMetrics().horizontalAdvance(label), baseline), label);
        }
    }
    paintAnnotations(painter, primary);
}

// The card's rectangle without the rounding to half points; both the painted text and the editor
// are placed from it.
QRectF ContainerView::textRect(const ContainerEvent &event) const
{
    const ContainerConfig &config = inputs().config;
    return inputs().geometry.rect(event, eventHeight(config.barHeight, event.isFolded), config.fixedEventWidth);
}

// Stays centred on the card but is never smaller than 24 by 14, so a 20-point card gets an editor
// reaching 2 points past each side.
QRectF ContainerView::editorFrame(const QRectF &eventRect)
{
    const double w = std::max(eventRect.width() - 8, 24.0);
    const double h = std::max(eventRect.height() - 6, 14.0);
    return QRectF(eventRect.center().x() - w / 2, eventRect.center().y() - h / 2, w, h);
}

// Draws the events' texts inside their cards, then the backing of the open editor. Without a
// configured line count neither is drawn.
void ContainerView::paintAnnotations(QPainter &painter, const QColor &primary)
{
    const ContainerInputs &in = inputs();
    if (!in.config.textLines)
        return;
    const int lines = *in.config.textLines;
    for (const ContainerEvent &event : in.events) {
        if (!event.text || event.text->isEmpty() || in.suppressedEventIDs.contains(event.id))
            continue;
        const QRectF rect = textRect(event);
        if (rect.right() <= 0 || rect.left() >= width())
            continue;
        const TesselEventFont font = event.font.value_or(TesselEventFont::defaultFont());
        const double available = std::max(rect.height() - 6, 1.0);
        const double lineHeight = std::max(font.lineHeight(), 1.0);
        const int fitting = int(available / lineHeight);
        // The configured count is a minimum, and a taller card shows as many lines as fit. A card
        // 40 high has 34 available, so at a line height of 12 two lines fit; a count of 1 then
        // gives 2, and a count of 3 stays 3 and is clipped by the frame.
        const int limit = std::max(lines, fitting);
        const QRectF frame(rect.center().x() - std::max(rect.width() - 8, 1.0) / 2, rect.center().y() - available / 2,
            std::max(rect.width() - 8, 1.0), available);

        const QFont qfont = font.font();
        QTextLayout layout(*event.text, qfont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<QTextLine> laid;
        // Lays out one line more than may be shown. That extra line tells that the text is too
        // long, and the layout of a very long text stops there.
        while (laid.size() <= limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(frame.width());
            laid << line;
        }
        layout.endLayout();

        painter.save();
        painter.setClipRect(frame, Qt::IntersectClip);
        painter.setFont(qfont);
        painter.setPen(font.color().value_or(primary));
        const QFontMetricsF metrics(qfont);
        for (int i = 0; i < laid.size() && i < limit; ++i) {
            // Lines stand at multiples of the font's line height, not where the layout would put
            // them; that is why the line's own y is subtracted when it is drawn.
            const QPointF origin(frame.left(), frame.top() + i * lineHeight);
            if (i == limit - 1 && laid.size() > limit) {
                // The last line that fits takes the rest of the text, cut at the tail.
                const QString rest = event.text->mid(laid[i].textStart());
                // simplified turns line breaks into spaces, so the remaining text fits on one line
                // before it is cut with an ellipsis.
                painter.drawText(origin + QPointF(0, metrics.ascent()),
                    metrics.elidedText(rest.simplified(), Qt::ElideRight, frame.width()));
            } else {
                laid[i].draw(&painter, origin - QPointF(0, laid[i].y()));
            }
        }
        painter.restore();
    }

    // The editor is a child widget and paints itself above this backing. The 2 points added at
    // each side are the ones placeEditor took off.
    if (m_editor && m_editor->isVisible()) {
        const QRectF frame = QRectF(m_editor->geometry()).adjusted(-2, 0, 2, 0);
        QPainterPath path;
        path.addRoundedRect(frame, 2, 2);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.strokePath(path, QPen(palette().color(QPalette::Highlight), 1));
    }
}

// An event that is not there yet leaves its id pending, and setInputs starts the edit when it
// arrives. A later request for an absent event replaces the pending one.
void ContainerView::honour(const ContainerTextEditRequest &request)
{
    const bool present = std::any_of(inputs().events.cbegin(), inputs().events.cend(),
        [&request](const ContainerEvent &event) { return event.id == request.id; });
    if (present)
        beginEditing(request.id);
    else
        m_pendingTextEditID = request.id;
}

// Points into the current inputs, so it must not be held across a callback that may replace them.
// Null when nothing is edited or the edited event is gone.
const ContainerEvent *ContainerView::editedEvent() const
{
    if (!m_editingEventID)
        return nullptr;
    for (const ContainerEvent &event : inputs().events)
        if (event.id == *m_editingEventID)
            return &event;
    return nullptr;
}

// Opens the editor on an event, selecting it alone first. Does nothing without configured text
// lines, or for a missing or locked event.
void ContainerView::beginEditing(const QString &id)
{
    // A copy, so the event found below outlives new inputs that the selection callback may bring.
    const ContainerInputs in = inputs();
    if (!in.config.textLines)
        return;
    const auto found = std::find_if(
        in.events.cbegin(), in.events.cend(), [&id](const ContainerEvent &event) { return event.id == id; });
    if (found == in.events.cend() || found->locked)
        return;
    QPointer<ContainerView> self(this);
    if (in.selection != ContainerIDs{id}) {
        const ContainerCallbacks callbacks = m_drag.callbacks();
        callbacks.onSelect(ContainerIDs{id});
        if (!self)
            return;
    }
    // Made at the first edit and reused afterwards; this canvas is its parent and deletes it.
    if (!m_editor) {
        m_editor = new ContainerAnnotationEditor(this);
        m_editor->onCommit = [this] { commitEditing(); };
        m_editor->onCancel = [this] { endEditing(); };
        m_editor->onCommitAndAdvance = [this] {
            if (const ContainerEvent *event = editedEvent()) {
                // Copied, since the commit may replace the inputs that the pointer leads into.
                const ContainerEvent from = *event;
                commitEditingThenSelectNext(from);
            } else {
                commitEditing();
            }
        };
    }
    // Set before placeEditor, which hides the editor when no event is being edited.
    m_editingEventID = id;
    m_editor->setText(found->text.value_or(QString()));
    placeEditor();
    // Comes after placeEditor has shown the editor, as a hidden widget cannot take the focus yet.
    m_editor->setFocus(Qt::OtherFocusReason);
    redraw();
}

// Fits the editor to its card in place, font and colour, or hides it when the event or the text
// lines are gone. It asks for no repaint, so the caller has to, because the editor's backing is
// part of the picture.
void ContainerView::placeEditor()
{
    if (!m_editor)
        return;
    const ContainerEvent *event = editedEvent();
    if (!event || !inputs().config.textLines) {
        m_editor->hide();
        return;
    }
    const TesselEventFont font = event->font.value_or(TesselEventFont::defaultFont());
    m_editor->setFont(font.font());
    QPalette colours = m_editor->palette();
    colours.setColor(QPalette::Text, font.color().value_or(palette().color(QPalette::WindowText)));
    m_editor->setPalette(colours);
    const QRectF frame = editorFrame(textRect(*event));
    m_editor->setGeometry(frame.adjusted(2, 0, -2, 0).toAlignedRect());
    m_editor->show();
}

// Reports the text first and closes the editor afterwards. A second call finds no edited id and
// does nothing.
void ContainerView::commitEditing()
{
    if (!m_editingEventID)
        return;
    const QString id = *m_editingEventID;
    const QString text = m_editor ? m_editor->text() : QString();
    QPointer<ContainerView> self(this);
    // Copied so that the running callback survives being replaced by new ones.
    const ContainerCallbacks callbacks = m_drag.callbacks();
    callbacks.onEditText(id, text);
    if (self)
        endEditing();
}

// Closes the editor without reporting its text, which makes it the cancel path as well as the end
// of a commit.
void ContainerView::endEditing()
{
    // Cleared before the editor is hidden, so a commit set off by the hiding finds nothing to
    // report.
    m_editingEventID.reset();
    if (m_editor) {
        m_editor->hide();
        m_editor->clear();
    }
    // Gives the focus back to the canvas, so the arrow keys and the other shortcuts work on at
    // once.
    if (inputs().isInteractive)
        setFocus(Qt::OtherFocusReason);
    redraw();
}

void ContainerView::commitEditingThenSelectNext(const ContainerEvent &from)
{
    QPointer<ContainerView> self(this);
    commitEditing();
    if (!self)
        return;
    // Read after the commit, so the next event is chosen from the inputs as they now stand. Equal
    // starts are ordered by id, which gives repeated advancing a fixed path through a chord.
    ContainerEvents sorted = inputs().events;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ContainerEvent &a, const ContainerEvent &b) {
        return a.start < b.start || (a.start == b.start && a.id < b.id);
    });
    for (qsizetype i = 0; i < sorted.size(); ++i)
        if (sorted[i].id == from.id) {
            // After the last event the editing simply ends, as it does when the next one is
            // locked, because beginEditing refuses it.
            if (i + 1 < sorted.size())
                beginEditing(sorted[i + 1].id);
            return;
        }
}

ContainerModifiers ContainerView::modifiersOf(const QMouseEvent *event) const
{
    return event ? ContainerModifiers::of(*event) : ContainerModifiers::current();
}

// Common start of single and double presses. The drag gets the same point as start and current
// position; whether the press is a double click matters only at the release.
void ContainerView::startPress(QMouseEvent *event, bool doubleClick)
{
    if (!LogicalModifiers::startsGesture(event->button(), event->buttons()))
        return;
    QPointer<ContainerView> self(this);
    const QPointF at = event->position();
    m_pressStart = at;
    m_pressButton = event->button();
    m_doubleClickPending = doubleClick;
    m_drag.change(at, at, modifiersOf(event));
    if (self)
        redraw();
}

void ContainerView::mousePressEvent(QMouseEvent *event)
{
    startPress(event, false);
}

void ContainerView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click as this event alone.
    startPress(event, true);
}

void ContainerView::mouseMoveEvent(QMouseEvent *event)
{
    QPointer<ContainerView> self(this);
    m_hoverPoint = event->position();
    if (m_pressStart && event->buttons().testFlag(m_pressButton)) {
        // Passes the point of the press and the present one, so the drag sees the whole distance
        // each time and not a step.
        m_drag.change(*m_pressStart, event->position(), modifiersOf(event));
        if (!self)
            return;
        redraw();
    } else {
        refreshCursor();
    }
}

void ContainerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressButton || !m_pressStart)
        return;
    QPointer<ContainerView> self(this);
    // Emptied before the drag ends: its callbacks may take the focus away, and the handlers for
    // that act only while a press is recorded.
    const QPointF start = *std::exchange(m_pressStart, std::nullopt);
    const bool doubleClick = std::exchange(m_doubleClickPending, false);
    // Read before the drag is ended, since it tells whether the press was still waiting to become
    // a drag.
    const bool click = m_drag.kind() == ContainerDrag::Kind::pending;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    m_drag.end(event->position(), modifiersOf(event), ContainerDrag::Clock::now(), std::chrono::milliseconds(interval));
    if (!self)
        return;
    // Counts as a double click if the second press did not become a drag and was released within 3
    // points: 3 across passes, 2 by 3 is about 3.6 and does not.
    if (doubleClick && click && QLineF(start, event->position()).length() <= 3) {
        m_drag.doubleClick(event->position());
        if (!self)
            return;
    }
    redraw();
}

void ContainerView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the right button opens menus; Control-click stays a click.
    if (event->reason() != QContextMenuEvent::Mouse)
        return;
    const ContainerCallbacks &callbacks = m_drag.callbacks();
    if (!callbacks.onEventContextMenu)
        return;
    const ContainerHit h = hit(event->pos());
    if (h.zone != ContainerHit::Zone::body)
        return;
    const ContainerIDs &selection = inputs().selection;
    // A click inside the selection acts on all of it, one outside acts on the clicked event alone.
    // The selection itself is left as it is.
    const ContainerIDs ids = selection.contains(h.id) ? selection : ContainerIDs{h.id};
    const ContainerGeometry &geometry = inputs().geometry;
    // Copied so that it stays alive if running it brings in new callbacks.
    const auto provider = callbacks.onEventContextMenu;
    const std::optional<MenuEntries> entries = provider(h.id, ids, geometry.time(event->pos().x()) + geometry.timeShift);
    if (!entries || entries->isEmpty())
        return;
    QMenu *menu = NativeMenuPresenter::makeMenu(*entries, this);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ContainerView::enterEvent(QEnterEvent *event)
{
    m_hoverPoint = event->position();
    // Key events do not reach an unfocused canvas, so the application is watched while the pointer
    // is over it.
    watchModifiers(true);
    refreshCursor();
}

void ContainerView::leaveEvent(QEvent *)
{
    m_hoverPoint.reset();
    watchModifiers(false);
    refreshCursor();
}

// Clears the hover state here too and ends a gesture that can no longer be completed.
void ContainerView::hideEvent(QHideEvent *event)
{
    m_hoverPoint.reset();
    watchModifiers(false);
    m_drag.abandon();
    setResizeCursor(ResizeCursorKind::none);
    // A hidden canvas keeps no picture: a long piece has many.
    m_picture.release();
    m_pictureValid = QRegion();
    QWidget::hideEvent(event);
}

void ContainerView::focusOutEvent(QFocusEvent *event)
{
    // A drag whose release will never come ends here, under its own name.
    if (m_pressStart && m_drag.kind() != ContainerDrag::Kind::none && event->reason() != Qt::PopupFocusReason) {
        // With the press forgotten, later moves only refresh the cursor and a late release does
        // nothing. A popup taking the focus does not count as losing it.
        m_pressStart.reset();
        m_drag.abandon();
    }
    QWidget::focusOutEvent(event);
}

// Keeps the filter installed at most once. The test for qApp covers a canvas destroyed after the
// application object.
void ContainerView::watchModifiers(bool on)
{
    if (on == m_watchingModifiers || !qApp)
        return;
    m_watchingModifiers = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Looks on without consuming: what it returns is the base class's answer, so the key still reaches
// its receiver.
bool ContainerView::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Meta) {
        // Fn (Meta) over a card's body shows the resize cursor without a pointer move.
        const auto *key = static_cast<QKeyEvent *>(event);
        const ContainerModifiers modifiers = ContainerModifiers::current(key->modifiers());
        setResizeCursor(m_drag.cursorKind(m_hoverPoint, modifiers));
    }
    return QWidget::eventFilter(watched, event);
}

void ContainerView::refreshCursor()
{
    setResizeCursor(m_drag.cursorKind(m_hoverPoint, ContainerModifiers::current()));
}

void ContainerView::setResizeCursor(ResizeCursorKind kind)
{
    // Pointer moves come in quickly, so the widget's cursor is touched only when its kind changes.
    if (kind == m_cursorKind)
        return;
    // Unset, not set to an arrow, so that the parent's cursor shows through.
    if (kind == ResizeCursorKind::none)
        unsetCursor();
    else
        setCursor(kind == ResizeCursorKind::duration ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    m_cursorKind = kind;
}

bool ContainerView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (monitorWouldConsume(*key)) {
            // Taken here, so that no menu shortcut fires for it.
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        QPointer<ContainerView> self(this);
        // Asks first for the keys claimed in the shortcut override above, then for the rest.
        // Either may run a callback that destroys the canvas, so self is tested before the key is
        // accepted.
        if (monitorKey(*key) || handleKey(*key)) {
            if (self)
                key->accept();
            return true;
        }
        key->ignore();
        // Tab and Backtab that the canvas does not take still move the focus.
        return QWidget::event(event);
    }
    // Losing the mouse grab or the window's activation can swallow the release, so the gesture is
    // dropped as in focusOutEvent.
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
        if (m_pressStart && m_drag.kind() != ContainerDrag::Kind::none) {
            m_pressStart.reset();
            m_drag.abandon();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Decides whether a key belongs to the canvas ahead of the menus. It is asked once for the
// shortcut override and again for the key press, so it must have no effect of its own.
bool ContainerView::monitorWouldConsume(const QKeyEvent &key) const
{
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus())
        return false;
    const ContainerInputs &in = inputs();
    // Shift and Tab can arrive as Backtab or as Tab with the Shift flag; both count.
    if (key.key() == Qt::Key_Backtab || (key.key() == Qt::Key_Tab && key.modifiers().testFlag(Qt::ShiftModifier)))
        return !in.events.isEmpty();
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        return !in.selection.isEmpty();
    if (!ContainerModifiers::current(key.modifiers()).command)
        return false;
    switch (letterOf(key)) {
    case Qt::Key_C:
    case Qt::Key_X:
        return !in.selection.isEmpty();
    case Qt::Key_V:
        return in.canPaste;
    case Qt::Key_A:
        return !in.events.isEmpty();
    default:
        return false;
    }
}

bool ContainerView::monitorKey(const QKeyEvent &key)
{
    if (!monitorWouldConsume(key))
        return false;
    // No test for Shift is needed, as monitorWouldConsume lets a Tab through only with Shift held.
    if (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab) {
        navigate(-1);
        return true;
    }
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) {
        perform(ContainerEditCommand::remove);
        return true;
    }
    switch (letterOf(key)) {
    case Qt::Key_C:
        perform(ContainerEditCommand::copy);
        break;
    case Qt::Key_X:
        perform(ContainerEditCommand::cut);
        break;
    case Qt::Key_V:
        perform(ContainerEditCommand::paste);
        break;
    case Qt::Key_A:
        perform(ContainerEditCommand::selectAll);
        break;
    default:
        return false;
    }
    return true;
}

// Tells whether a command may be offered, counting interactivity in; perform itself repeats just
// the tests of selection, events and canPaste.
bool ContainerView::canPerform(ContainerEditCommand command) const
{
    const ContainerInputs &in = inputs();
    if (!m_hasInputs || !in.isInteractive)
        return false;
    switch (command) {
    case ContainerEditCommand::cut:
    case ContainerEditCommand::copy:
    case ContainerEditCommand::remove:
        return !in.selection.isEmpty();
    case ContainerEditCommand::paste:
        return in.canPaste;
    case ContainerEditCommand::selectAll:
        return !in.events.isEmpty();
    }
    return false;
}

void ContainerView::perform(ContainerEditCommand command)
{
    // Copies: a callback may hand the canvas new inputs while it runs.
    const ContainerInputs in = inputs();
    const ContainerCallbacks callbacks = m_drag.callbacks();
    switch (command) {
    case ContainerEditCommand::copy:
        if (!in.selection.isEmpty())
            callbacks.onCopy(in.selection);
        return;
    case ContainerEditCommand::cut:
        if (in.selection.isEmpty())
            return;
        // Cut, delete and paste are wrapped in a named gesture, and once it has begun every path
        // must end it. Copying and selecting run without one.
        callbacks.onGestureBegan();
        callbacks.onCut(in.selection);
        callbacks.onGestureEnded(QStringLiteral("Cut"));
        return;
    case ContainerEditCommand::remove:
        if (in.selection.isEmpty())
            return;
        callbacks.onGestureBegan();
        callbacks.onDelete(in.selection);
        callbacks.onGestureEnded(QStringLiteral("Delete"));
        return;
    case ContainerEditCommand::paste: {
        if (!in.canPaste)
            return;
        // Taken before any callback runs, since a callback could scroll the canvas under the
        // pointer.
        const std::optional<double> time = pasteTime();
        callbacks.onGestureBegan();
        callbacks.onPaste(time);
        callbacks.onGestureEnded(QStringLiteral("Paste"));
        return;
    }
    case ContainerEditCommand::selectAll: {
        if (in.events.isEmpty())
            return;
        ContainerIDs all;
        for (const ContainerEvent &event : in.events)
            all.insert(event.id);
        callbacks.onSelect(all);
        return;
    }
    }
}

// Climbs from the topmost widget at the point to the first canvas, or to a lane that can name its
// canvas. Null when neither is met.
ContainerView *ContainerView::under(QPoint globalPosition)
{
    for (QWidget *widget = QApplication::widgetAt(globalPosition); widget; widget = widget->parentWidget()) {
        if (auto *canvas = dynamic_cast<ContainerView *>(widget))
            return canvas;
        // The curve, the spectrogram and the other layers of a lane lie over its canvas.
        if (auto *lane = dynamic_cast<VolumeContainerView *>(widget))
            return lane->canvas();
        // Stops at the window, since a dialog's parent may be a window with lanes that the pointer
        // is not really over.
        if (widget->isWindow())
            break;
    }
    return nullptr;
}

std::optional<double> ContainerView::documentTimeAt(QPoint globalPosition)
{
    const ContainerView *canvas = under(globalPosition);
    if (!canvas || !canvas->m_hasInputs)
        return std::nullopt;
    const ContainerGeometry &geometry = canvas->inputs().geometry;
    // The geometry's time leaves out the canvas's shift, so it is added: 4 s with a shift of 2 s
    // is 6 s in the document.
    return geometry.time(canvas->mapFromGlobal(globalPosition).x()) + geometry.timeShift;
}

// Prefers this canvas's own hover point and otherwise tries whichever canvas lies under the
// pointer. It can be empty, and onPaste receives it like that.
std::optional<double> ContainerView::pasteTime() const
{
    if (m_hoverPoint) {
        const ContainerGeometry &geometry = inputs().geometry;
        return geometry.time(m_hoverPoint->x()) + geometry.timeShift;
    }
    return documentTimeAt(QCursor::pos());
}

bool ContainerView::handleKey(const QKeyEvent &key)
{
    if (FirstResponderGuard::aTextFieldElsewhereHasRealFocus())
        return false;
    const ContainerInputs in = inputs();
    const ContainerCallbacks callbacks = m_drag.callbacks();
    const ContainerModifiers modifiers = ContainerModifiers::current(key.modifiers());
    const QString text = key.text();
    // A null character stands for keys that type nothing or more than one character, which the
    // tests below then pass over.
    const QChar character = text.size() == 1 ? text.front() : QChar();

    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrow keys count as taken even with nothing selected, so they do not go on to a
        // surrounding widget.
        handleArrow(key.key(), modifiers);
        return true;
    default:
        break;
    }
    // With no events the key is refused, which lets Tab move the focus. The left bracket goes back
    // whatever Shift does; the others go forward, or back with Shift.
    if (key.key() == Qt::Key_BracketLeft || key.key() == Qt::Key_BracketRight || key.key() == Qt::Key_Tab) {
        if (in.events.isEmpty())
            return false;
        if (key.key() == Qt::Key_BracketLeft)
            navigate(-1);
        else
            navigate(modifiers.shift ? -1 : +1);
        return true;
    }
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && in.config.textLines && !m_editingEventID
        && in.selection.size() == 1) {
        beginEditing(*in.selection.cbegin());
        return true;
    }
    if ((character == u'f' || character == u'F') && !in.selection.isEmpty()) {
        // A capital F unfolds however it was typed, so Caps Lock turns folding into unfolding.
        const bool unfold = modifiers.shift || character == u'F';
        callbacks.onGestureBegan();
        (unfold ? callbacks.onUnfold : callbacks.onFold)(in.selection);
        callbacks.onGestureEnded(unfold ? QStringLiteral("Unfold") : QStringLiteral("Fold"));
        return true;
    }
    // Stands after the fold key, so a mute key set to f would fold while something is selected.
    if (!character.isNull() && character == in.config.effectiveMuteKey() && !in.selection.isEmpty()) {
        callbacks.onGestureBegan();
        callbacks.onToggleMute(in.selection);
        callbacks.onGestureEnded(QStringLiteral("Toggle Mute"));
        return true;
    }
    const bool capsLock = (key.nativeModifiers() & x11LockMask) != 0;
    const bool keypad = key.modifiers().testFlag(Qt::KeypadModifier);
    const bool otherModifier = modifiers.control || modifiers.option || modifiers.command || modifiers.fn;
    // Only a plain character reaches onShortcut, and its answer decides whether the key counts as
    // taken.
    if (!otherModifier && !capsLock && !keypad && !character.isNull() && character != u' ')
        return callbacks.onShortcut(character);
    return false;
}

// Moves the selection by one step as one named gesture: left and right in time, up and down in
// value.
void ContainerView::handleArrow(int key, const ContainerModifiers &modifiers)
{
    const ContainerInputs in = inputs();
    if (in.selection.isEmpty())
        return;
    const ContainerCallbacks callbacks = m_drag.callbacks();
    callbacks.onGestureBegan();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const double step = timeStep(modifiers, in.geometry.pixelsPerSecond);
        callbacks.onMove(in.selection, key == Qt::Key_Left ? -step : step, 0);
        callbacks.onGestureEnded(QStringLiteral("Nudge Start"));
        return;
    }
    const ContainerConfig &config = in.config;
    double step
        = modifiers.shift ? config.valueStepCoarse : (modifiers.option ? config.valueStepFine : config.valueStep);
    if (key == Qt::Key_Down)
        step = -step;
    // On a flipped axis larger values lie lower, so the sign turns to keep the card moving the way
    // the arrow points: Up with a step of 1 sends -1.
    if (in.geometry.flipsValueAxis)
        step = -step;
    callbacks.onMove(in.selection, 0, step);
    callbacks.onGestureEnded(QStringLiteral("Nudge Value"));
}

// Selects the neighbour of the selected event in order of start time. The stable sort keeps events
// with equal starts in the order of the inputs, so repeated steps pass through a chord one by one.
void ContainerView::navigate(int direction)
{
    const ContainerInputs in = inputs();
    ContainerEvents sorted = in.events;
    if (sorted.isEmpty())
        return;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const ContainerEvent &a, const ContainerEvent &b) { return a.start < b.start; });
    // With nothing selected, or with a selected event that is no longer present, going forward
    // begins at the first event and going back at the last.
    qsizetype target = direction > 0 ? 0 : sorted.size() - 1;
    if (!in.selection.isEmpty()) {
        // With several selected, the step starts from whichever member the set yields first.
        const QString member = *in.selection.cbegin();
        for (qsizetype i = 0; i < sorted.size(); ++i)
            if (sorted[i].id == member) {
                target = i + direction;
                break;
            }
    }
    // Stops at the ends instead of wrapping: among three events, a step forward from index 2 gives
    // 3 and is held at 2. The selection is still reported, which reduces a multiple selection to
    // that one event.
    target = std::clamp<qsizetype>(target, 0, sorted.size() - 1);
    const ContainerCallbacks callbacks = m_drag.callbacks();
    callbacks.onSelect(ContainerIDs{sorted[target].id});
}
