#pragma once

#include <QtCore/QObject>

// Event cards and display queries.
#include "TesselApp/Canvas/EventCards.h"
#include "Values/LayerRow.h"
#include "Values/TesselEventFont.h"
#include "Values/TreeStructureBox.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <utility>

// Layer snapshots and content colours.
#include "TesselApp/Canvas/ContentColours.h"
#include "TesselApp/Canvas/LayerSnapshots.h"

#include <QtCore/QHash>

#include <optional>

// Gestures and event drags.
#include "TesselApp/Document/SequenceGestures.h"
#include "TesselApp/Links/GestureState.h"

#include <chrono>
#include <functional>

// Event creation, mute, event colours and the unplayable selection.
#include "TesselApp/Canvas/EventMarks.h"

#include <QtGui/QColor>

// Event clipboard, duplicate, delete, folding and ghost children.
#include "Values/FoldPulse.h"

// Event context menu.
#include "TesselApp/Canvas/EventContextMenu.h"

class TesselDocument;
// Event cards and display queries.
struct StripLayer;
// Layer snapshots and content colours.
class TesselObject;

/// What the event canvas of a layer asks of the document: its cards, display queries, content
/// snapshots, gestures and event edits. Headless; the canvas views only read and call it.
class TesselCanvas final : public QObject, public SequenceGestures
{
    Q_OBJECT

public:
    explicit TesselCanvas(TesselDocument &document);
    ~TesselCanvas() override;

    TesselDocument &document() const { return m_document; }

    // Layer snapshots and content colours.
    /// The snapshot of the envelope (a pitch contour included) loaded in that layer, else the empty one.
    EnvelopeSnapshot envelopeSnapshot(const QString &stripID, const QString &layerID);
    /// The snapshot of the active layer's envelope, else the empty one.
    EnvelopeSnapshot envelopeSnapshot();
    /// The envelope's pyramid, rebuilt only when its sample byte length or window changed.
    EnvelopePyramid pyramid(const Envelope &envelope, const QString &id);
    PitchContourSnapshot pitchContourSnapshot(const QString &stripID, const QString &layerID);
    /// The contour's snapshot, rebuilt whenever the structure or edit revision moved.
    PitchContourSnapshot cachedPitchContourSnapshot(const QString &objectID, const PitchContour &contour);
    /// The spectrum's snapshot, rebuilt only when its magnitude byte length changed or its entry went.
    FFTSnapshot fftSnapshot(const QString &stripID, const QString &layerID);
    /// Entries stay for deleted objects too; only re-analysis, spectral edits and colour changes
    /// remove one.
    QHash<QString, PyramidCacheEntry> pyramidCache;
    QHash<QString, PitchContourSnapshotCacheEntry> cachedPitchContourSnapshots;
    QHash<QString, FFTCacheEntry> fftCache;

    void setEnvelopeColour(const QString &objectID, const QString &hex);
    void setPitchContourColour(const QString &objectID, const QString &hex);
    void setFFTColours(const QString &objectID, const QString &midHex, const QString &highHex);
    /// Opens a colour edit with its undo step, unless the same edit (object and keys in order) is open.
    void noteObjectColourChange(const TesselObject &object, const QStringList &keys, const QString &actionName);
    /// Registers a step that puts `values` (absent: remove the key) back on the object's keys.
    void registerObjectColourUndo(const QString &objectID, const QStringList &keys,
        const QList<std::optional<QString>> &values, const QString &actionName);
    /// The colour edit under way; the pane clears it when a container reports the edit's end.
    std::optional<ObjectColourEdit> objectColourEdit;

    // Event cards and display queries.
    /// The active layer of the active strip, or none.
    const StripLayer *activeLayer() const;
    /// The object the active layer shows, or none.
    TesselObjectPtr editedSequence() override;
    const StripLayer *layer(const QString &stripID, const QString &layerID) const;
    /// The cards of the active layer, rebuilt only when their key changed.
    ContainerEvents events();
    /// The cards of any layer, kept per "stripID:layerID", rebuilt only when their key changed.
    ContainerEvents events(const QString &stripID, const QString &layerID);
    /// Cards of the object's children before the container type's fields: resolved aliases for an
    /// alias sequence, plain cards otherwise; all muted when the object is effectively muted.
    ContainerEvents containerEvents(const TesselObjectPtr &object, const QString &valueKey);
    /// One child's card with an alias resolved to what it stands for.
    ContainerEvent resolvedChildEvent(const TesselObjectPtr &child, const QString &valueKey);
    ContentRevision contentRevision(const TesselObjectPtr &object) const;
    /// `TesselDocument::restoreChildrenInPlace`: the restored children's cards join the pending patch.
    void restoreChildrenInPlace(
        const TesselObjectPtr &sequence, const std::function<std::optional<TesselObjectList>()> &restore);
    /// The cached cards with those of the children edited since made again, when that is all that changed.
    std::optional<ContainerEvents> patchedEvents(const EventsCacheKey &key, const TesselObjectPtr &sequence);
    ContainerEvents augmentGlissando(ContainerEvents events);
    ContainerEvents augmentAnnotation(ContainerEvents events);
    ContainerEvents augmentAutomation(ContainerEvents events, const QString &stripID);
    /// The label font of an object: its own or inherited font values, else the document defaults.
    TesselEventFont resolvedEventFont(const TesselObject &object) const;
    /// Nothing clears these; each request compares keys, so entries of deleted objects stay.
    std::optional<std::pair<QString, TesselObjectPtr>> cachedSequence;
    std::optional<EventsCacheKey> cachedEventsKey;
    std::optional<ContainerEvents> cachedEvents;
    /// Where each id's card stands in `cachedEvents`; made when first needed.
    std::optional<QHash<QString, qsizetype>> cachedEventPositions;
    /// Children that a drag step edited since the cards were last made, with the content revisions
    /// before and after: the next `events()` rebuilds only their cards when nothing else changed.
    struct CardPatch
    {
        ContentRevision before;
        ContentRevision after;
        TesselObjectList children;
    };
    std::optional<CardPatch> pendingCardPatch;
    /// The list `cachedEvents` replaced at the last patch, and the places where it differs from it.
    ContainerEvents spareEvents;
    std::vector<qsizetype> spareBehind;
    /// The sequence whose length was last brought to its latest end, and its content then.
    std::weak_ptr<TesselObject> normalizedSequence;
    ContentRevision normalizedAt;
    QHash<QString, InactiveEventsCacheEntry> cachedInactiveEvents;

    /// The ids of all objects loaded into layers, hidden layers included.
    QSet<QString> displayedObjectIDs();
    /// The timeline's length: at least 10 s, else the furthest end of a loaded object.
    double contentExtentSeconds();
    /// How far the key's value of a loaded object lies from the outermost displayed object around it.
    double alignmentShift(const std::optional<QString> &objectID, const QString &key);
    /// 0 for aliases and alias sequences, whose cards already carry absolute times.
    double loadedObjectAbsoluteStart(const std::optional<QString> &objectID);
    QList<LayerRow> layerRows(const QString &stripID);
    /// Every descendant of the layer's object, each before its children.
    QList<TreeStructureBox> treeStructureBoxes(const QString &stripID, const QString &layerID);
    /// The uniform one-line box height of the layer's card fonts, at least 20.
    double defaultAnnotationHeight(const QString &stripID, const QString &layerID);
    std::optional<QSet<QString>> cachedDisplayedObjectIDs;
    std::optional<qint64> cachedDisplayedObjectIDsRevision;

    // Gestures and event drags.
    /// Opens a gesture on the edited sequence, taking the one snapshot its undo step restores (the
    /// one `prepareGesture` made, while it holds); does nothing while one is open or when no
    /// sequence is edited.
    void beginGesture() override;
    /// The same on `sequence`, which an edit from outside the cards (an automation curve) names itself.
    void beginGesture(const TesselObjectPtr &sequence);
    /// Makes the next begin's snapshot of `sequence` ahead, over two turns of its own, for an edit that
    /// is known to come (a function run's take-in); the begin takes it only while nothing it
    /// captured changed, and makes its own otherwise.
    void prepareGesture(const TesselObjectPtr &sequence);
    /// The same, unless the one made still holds for it, or one asked for is still to come (of any
    /// sequence: a function run's take-in keeps the one it asked for).
    void prepareGestureUnlessPrepared(const TesselObjectPtr &sequence);
    void prepareGestureOnEditedSequence() override { prepareGestureUnlessPrepared(editedSequence()); }
    /// Closes the open gesture: normalises the edited sequence, registers one undo step named
    /// `actionName` and publishes the tree change. Nothing when no gesture is open. `keptIndexFor`:
    /// an edit that kept the object index up to date as it replaced these objects; the index stands
    /// and only their names are checked against the numbering.
    void endGesture(const QString &actionName, const TesselObjectList *keptIndexFor);
    void endGesture(const QString &actionName) override { endGesture(actionName, nullptr); }
    /// Applies `body` to the selected children of the edited sequence that are not locked, in
    /// child order, writing locked values of `relevantKeys` back afterwards; normalises and
    /// publishes at most once per `editPublishInterval`.
    void forEachChild(
        const QSet<QString> &ids, const QSet<QString> &relevantKeys, const std::function<void(TesselObject &)> &body);
    static constexpr double editPublishInterval = 0.016666666666666666;
    /// The clock of the publication throttle; none reads std::chrono::steady_clock.
    std::function<std::chrono::steady_clock::time_point()> gestureClock;

    void move(const QSet<QString> &ids, double deltaSeconds, double deltaValue);
    /// Moves the band of glissando events as a whole: lower edge and upper edge by the same interval.
    void moveGlissandoPreservingRange(const QSet<QString> &ids, double deltaSeconds, double deltaValue);
    /// Moves the end; at least 0.001 s remains.
    void resize(const QSet<QString> &ids, double deltaSeconds);
    /// Moves the start while the end stays; never below 0, at least 0.001 s remains.
    void trimStart(const QSet<QString> &ids, double deltaSeconds);
    /// The second-value drag: the box height on an Annotation layer, else the glissando band.
    void resizeEventRange(const QSet<QString> &ids, double deltaValue);
    void resizeGlissandoRange(const QSet<QString> &ids, double deltaValue);
    void resizeAnnotationHeight(const QSet<QString> &ids, double deltaPoints);
    /// Moves one edge of a glissando band by `delta` semitones; answers the edge the event is held
    /// by afterwards (true = upper), which flips when the edges cross.
    static bool moveGlissandoEdge(TesselObject &event, bool upper, double delta);
    /// 1 … fToMD(20000), with the reference frequency of its first use.
    static const std::pair<double, double> &glissandoEdgeRange();
    /// A range drag starts on the upper or the lower edge.
    void beginRangeResize(bool upper);
    bool glissandoDragGrabsUpper = true;
    /// Per event id, the edge the event is held by during the current range drag.
    QHash<QString, bool> glissandoHeldEdge;

    // Event creation, mute, event colours and the unplayable selection.
    /// Adds one event last to the edited sequence, giving the active layer a new sequence first
    /// when it shows none; `seconds` is on the sequence's own axis. Registers no undo: the caller's
    /// gesture names the step ("New Event"); a new sequence's own step removes both.
    void createEvent(double seconds, double value, std::optional<double> duration = std::nullopt);
    /// A new sequence (an automation on Automation and Panning layers) linked to the active layer
    /// that shows none yet, with its undo step; none otherwise.
    TesselObjectPtr bootstrapActiveLayerSequence();
    /// `createEvent` as one undo step named "New Event", or inside the gesture under way; a refused
    /// creation registers none.
    void createEventAsStep(double seconds, double value, std::optional<double> duration = std::nullopt);
    /// Return during playback: `time` is on the document's axis. True when an event was added.
    bool tapEventDuringPlayback(double time, double duration);
    /// Empties every layer showing one of the objects, with an undo action of no name of its own.
    void emptyLayers(const QSet<QString> &showing);
    /// All given children of the edited sequence get the opposite of the earliest one's mute flag.
    void toggleMute(const QSet<QString> &ids);
    /// Opens a colour edit on the given children (none: the selection) writing `key`; a colour edit
    /// still open is ended first. Opens no gesture. False when nothing matches.
    bool beginEventColourEdit(const std::optional<QSet<QString>> &ids, const QString &key);
    /// Writes the colour's hex text into every target of the open colour edit.
    void applyEventColour(const QColor &colour);
    /// Closes the colour edit with one step ("Set Colour", else "Set Text Colour").
    void endEventColourEdit();
    /// On the next turn of the event loop, opens the shared colour panel for the open colour edit:
    /// its colours go to `applyEventColour`, its closing to `endEventColourEdit`. Without an
    /// installed panel the edit ends at once.
    void openEventColourPanel(const std::optional<QColor> &initial);
    QStringList eventColourTargets() const;
    /// "colour" when no colour edit is open.
    QString eventColourKey() const;
    std::optional<EventColourEdit> eventColourEdit;
    /// Selects the active layer's audible leaves its player cannot play; none when there is nothing
    /// to check.
    std::optional<qsizetype> selectUnplayableEventsInActiveLayer();
    /// None in the application until playback control answers.
    std::shared_ptr<EventPlayability> playability;

    // Event clipboard, duplicate, delete, folding and ghost children.
    /// Puts copies of the given children of the edited sequence on the event clipboard; with none
    /// of them found the clipboard keeps what it held.
    void copyEvents(const QSet<QString> &ids);
    /// Adds fresh copies of the clipboard to the edited sequence (made for the active layer when it
    /// shows none) so that the earliest lands at `time`, on the document's axis; nothing before 0,
    /// values clamped to the active strip. Answers the new ids, which become the selection.
    QSet<QString> pasteEvents(double time);
    /// Copies of the given children lying on their sources: no parameter locks, their aliases
    /// pointing at copies of their own of the real targets. Locked ones are skipped with a notice.
    QSet<QString> duplicateEvents(const QSet<QString> &ids);
    /// Removes the given children that are not locked, with the aliases pointing into them; none
    /// of the given ids stays selected.
    void deleteEvents(const QSet<QString> &ids);
    /// Moves at least two unlocked children into one new container at the first one's place.
    void foldSelection(const QSet<QString> &ids);
    /// Dissolves one level of each given unlocked container; the layers showing one are emptied.
    void unfoldSelection(const QSet<QString> &ids);
    /// The cards of the event's children where an unfold would put them; with `recursive` the
    /// leaves of every level, flat.
    ContainerEvents ghostChildEvents(const QString &eventID, bool recursive);
    FoldPulseAnchor foldPulseAnchor(const TesselObjectPtr &object);
    /// Publishes the pulse; 0.4 s later it goes, unless a newer pulse took its place.
    void triggerFoldPulse(const FoldPulse &pulse);

    // Event context menu.
    /// The entries of the menu for a right click on `forEventID` acting on `ids`, built afresh from
    /// the document as it is now; a paste lands at `pasteAt` (seconds on the document's axis). Each
    /// action keeps what it acts on as it was here. Main thread.
    EventMenu eventContextMenu(const QString &forEventID, const QSet<QString> &ids, double pasteAt);
    /// Appends the saved function graphs and the custom scripts, each group after a separator, to
    /// the "Selection" submenu.
    void addSavedFunctionSubmenus(EventMenuEntry &selectionMenu, const QSet<QString> &ids);
    /// Opens a colour edit of the events under `key` and, once the current event is handled, the
    /// colour panel at the start event's colour (else the accent colour).
    void pickEventColour(const QSet<QString> &ids, const QString &startingFrom, const QString &key);
    /// Whether the active layer shows an object of the document.
    bool canRunFunction();
    /// The Csound class and category items; none until the Csound instrument groups answer.
    EventMenu csoundClassMenuItems(const QString &forEventID, const QSet<QString> &ids);

private:
    TesselDocument &m_document;

    // Layer snapshots and content colours.
    template <typename Kind>
    std::shared_ptr<Kind> layerObject(const QString &stripID, const QString &layerID, QString &objectID);
    template <typename Kind>
    void setObjectColours(
        const QString &objectID, const QStringList &keys, const QStringList &hexes, const QString &actionName);
    /// The body of a colour step's undo and redo; registers the opposite step.
    void restoreObjectColours(const QString &objectID, const QStringList &keys,
        const QList<std::optional<QString>> &values, const QString &actionName);

    // Event creation, mute, event colours and the unplayable selection.
    void registerEventColourUndo(
        const QStringList &targetIDs, const QString &key, const QList<TCValue> &values, const QString &actionName);
    void restoreEventColours(
        const QStringList &targetIDs, const QString &key, const QList<TCValue> &values, const QString &actionName);

    // Gestures and event drags.
    GestureSnapshot gestureSnapshotOf(const TesselObjectPtr &sequence);
    /// The prepared snapshot when it still holds for a begin on `sequence`; it is dropped either way.
    std::optional<GestureSnapshot> takePreparedSnapshot(const TesselObjectPtr &sequence);
    /// The next turn's share of the snapshot `prepareGesture` asked for: the sequence's form, else
    /// the rest, while the request stands.
    void continuePreparedSnapshot(const std::weak_ptr<TesselObject> &held, bool formWritten);
};
