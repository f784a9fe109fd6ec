#pragma once

#include <vector>

#include "Container/ContainerAnnotationEditor.h"
#include "Container/ContainerDrag.h"
#include "Container/ContainerInputs.h"
#include "Container/KeptPicture.h"
#include "Values/CanvasProbe.h"
#include "Values/ContainerColours.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <optional>

class QInputEvent;
class QKeyEvent;

/// What the Edit menu asks of a canvas, as its keys do it.
enum class ContainerEditCommand
{
    cut,
    copy,
    paste,
    remove,
    selectAll,
};

/// The interactive canvas of one object's children: cards on time against one value. It edits
/// nothing itself; every action goes out through its callbacks and it shows what comes back.
class ContainerView : public QWidget
{
public:
    using TextEditRequest = ContainerTextEditRequest;
    using GhostRequest = ContainerGhostRequest;
    using ResizeCursorKind = ContainerDrag::ResizeCursorKind;

    explicit ContainerView(QWidget *parent = nullptr);
    ~ContainerView() override;

    /// Equal inputs only skip the repaint: the callbacks are always the newest.
    void setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks);
    const ContainerInputs &inputs() const { return m_drag.inputs(); }
    const ContainerCallbacks &callbacks() const { return m_drag.callbacks(); }

    ContainerHit hit(QPointF point) const { return m_drag.hit(point); }
    const ContainerDrag &drag() const { return m_drag; }
    ResizeCursorKind activeResizeCursorKind() const { return m_cursorKind; }
    /// What the scripting probe reads: the mapping and every card's rectangle.
    CanvasProbe::Snapshot probeSnapshot() const;
    /// The number of repaints asked for by new inputs (for tests of the equality).
    int repaintRequests() const { return m_repaintRequests; }
    /// Repaints after a change the inputs do not show, such as a plug-in's drawing.
    void redraw();
    /// How often a step of the time axis moved the kept picture rather than painting it anew
    /// (for tests of the scroll step).
    int pictureMoves() const { return m_pictureMoves; }
    /// Whether the drawing is kept between paints (see KeptPicture) rather than made anew each time.
    bool keepsPicture() const { return !m_picture.isNull(); }

    static QColor cardFill() { return ContainerColours::cardFill(); }
    static QColor mutedFill() { return ContainerColours::mutedFill(); }
    static double eventHeight(double configBarHeight, bool isFolded)
    {
        return configBarHeight + 1 + (isFolded ? 4 : 0);
    }
    /// Five item heights of time at the zoom (a zoom of 1 or less counts as 1).
    static double newEventDuration(double itemHeight, double pixelsPerSecond)
    {
        return itemHeight * 5 / (pixelsPerSecond <= 1 ? 1 : pixelsPerSecond);
    }
    static QPointF guidePoint(double x, double value, const ContainerGeometry &geometry)
    {
        return {geometry.x(x), geometry.y(value)};
    }
    /// One decimal, halves away from zero, folded into the value cycle, then a blank and the unit.
    static QString guideValueLabel(double value, const ContainerGeometry &geometry, const QString &unit);
    /// The time one arrow press moves: a point's worth, ten with Shift, a tenth with Alt.
    static double timeStep(const ContainerModifiers &modifiers, double pixelsPerSecond);

    /// Draws what the canvas shows into any painter (the widget's, or an image in benchmarks).
    /// Cards wholly left or right of `dirty` (with a margin for their marks) are skipped, so that
    /// a narrow repaint, such as the playback cursor's, costs only the walk over the events.
    void paintContents(QPainter &painter, QSizeF size, std::optional<QRectF> dirty = std::nullopt);
    /// What `paintContents` draws over the lane's faint tint: a canvas drawing several layers lays
    /// one tint for them all.
    void paintCards(QPainter &painter, QSizeF size, std::optional<QRectF> dirty = std::nullopt);
    /// The faint fill of the whole lane under the cards.
    static QColor laneTint(const QPalette &palette);
    /// Moves with every change of what the canvas draws: new inputs, pointer or editing state, `redraw()`.
    quint64 drawingRevision() const { return m_revision; }

    /// Whether the command has something to act on: an interactive canvas with a selection to cut,
    /// copy or delete, a clipboard to paste, events to select.
    bool canPerform(ContainerEditCommand command) const;
    /// The command as its key does it (one named gesture where it edits); nothing when it cannot.
    void perform(ContainerEditCommand command);
    /// The canvas under a point of the screen: the lane's own where one of its layers lies over it.
    static ContainerView *under(QPoint globalPosition);
    /// The time of the document's axis under a point of the screen, when a canvas lies there.
    static std::optional<double> documentTimeAt(QPoint globalPosition);
    /// Where a paste lands: the time under the pointer when it is over a canvas.
    std::optional<double> pasteTime() const;

    /// Opens the annotation editor on the event (containers with text lines, unlocked events).
    void beginEditing(const QString &id);
    /// Reports the edited text, changed or not, and closes the editor.
    void commitEditing();
    /// Closes the editor without reporting.
    void endEditing();
    std::optional<QString> editingEventID() const { return m_editingEventID; }
    ContainerAnnotationEditor *annotationEditor() const { return m_editor; }
    /// The frame the editor occupies over an event's rectangle (at least 24 × 14).
    static QRectF editorFrame(const QRectF &eventRect);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    /// What the kept picture was painted from: anything else repaints it.
    struct PictureStamp
    {
        ContainerInputs inputs;
        quint64 revision = 0;
        QRgb primary = 0;
        QSize size;
        double scale = 0;
        // The inputs last: each new set of inputs moves the revision, and a long list of cards
        // compares element by element.
        friend bool operator==(const PictureStamp &a, const PictureStamp &b)
        {
            return a.revision == b.revision && a.primary == b.primary && a.size == b.size && a.scale == b.scale
                && a.inputs == b.inputs;
        }
    };
    PictureStamp pictureStamp(const ContainerInputs &inputs, double scale) const;
    /// A step of the time axis alone by whole pixels moves the kept picture; only the band it
    /// uncovers is painted again.
    bool scrollPicture(const ContainerInputs &old);
    void startPress(QMouseEvent *event, bool doubleClick);
    /// Keys the canvas takes before the window and its menus see them.
    bool monitorWouldConsume(const QKeyEvent &key) const;
    bool monitorKey(const QKeyEvent &key);
    bool handleKey(const QKeyEvent &key);
    void handleArrow(int key, const ContainerModifiers &modifiers);
    void navigate(int direction);
    ContainerModifiers modifiersOf(const QMouseEvent *event) const;
    void refreshCursor();
    void setResizeCursor(ResizeCursorKind kind);
    void watchModifiers(bool on);
    void honour(const ContainerTextEditRequest &request);
    void commitEditingThenSelectNext(const ContainerEvent &from);
    const ContainerEvent *editedEvent() const;
    QRectF textRect(const ContainerEvent &event) const;
    void placeEditor();
    void paintAnnotations(QPainter &painter, const QColor &primary);

    ContainerDrag m_drag;
    bool m_hasInputs = false;
    std::optional<QPointF> m_pressStart;
    Qt::MouseButton m_pressButton = Qt::LeftButton;
    bool m_doubleClickPending = false;
    std::optional<QPointF> m_hoverPoint;
    ResizeCursorKind m_cursorKind = ResizeCursorKind::none;
    bool m_watchingModifiers = false;
    int m_repaintRequests = 0;
    /// The canvas's own drawing in device pixels over transparency, valid where `m_pictureValid`
    /// says, for the state in `m_pictureStamp`; internal changes bump `m_revision`. Point x of the
    /// canvas lies at (x + m_pictureOrigin) modulo the width.
    KeptPicture m_picture{*this};
    QRegion m_pictureValid;
    int m_pictureOrigin = 0;
    PictureStamp m_pictureStamp;
    quint64 m_revision = 0;
    int m_pictureMoves = 0;
    /// The events' starts and lengths side by side, for culling without reading each whole event;
    /// made again when the event list is another.
    ContainerEvents m_spannedEvents;
    std::vector<std::pair<double, double>> m_spans;
    std::optional<QString> m_editingEventID;
    std::optional<QString> m_pendingTextEditID;
    QPointer<ContainerAnnotationEditor> m_editor;
};
