#pragma once

#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/Strip.h"
#include "TesselApp/Strips/StripServices.h"
#include "Values/GridLadder.h"
#include "Values/InspectorKeySuggestion.h"
#include "Values/StripDropTarget.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <optional>
#include <variant>

#include <QtCore/QObject>

class TesselDocument;
struct OutputSetup;

/// The timeline strips, the active strip, the event selection and the canvas gesture state.
class DocumentStrips : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Strip> strips READ strips WRITE setStrips NOTIFY stripsChanged)
    Q_PROPERTY(
        std::optional<QString> activeStripID READ activeStripID WRITE setActiveStripID NOTIFY activeStripIDChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariant textEditRequest READ textEditRequest WRITE setTextEditRequest NOTIFY textEditRequestChanged)
    Q_PROPERTY(QVariant foldPulse READ foldPulse WRITE setFoldPulse NOTIFY foldPulseChanged)

public:
    explicit DocumentStrips(TesselDocument &document);
    ~DocumentStrips() override;

    const QList<Strip> &strips() const { return m_strips; }
    void setStrips(const QList<Strip> &value)
    {
        if (m_strips == value)
            return;
        m_strips = value;
        emit stripsChanged();
    }
    const std::optional<QString> &activeStripID() const { return m_activeStripID; }
    void setActiveStripID(const std::optional<QString> &value)
    {
        if (m_activeStripID == value)
            return;
        m_activeStripID = value;
        emit activeStripIDChanged();
    }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(const QSet<QString> &value)
    {
        if (m_selection == value)
            return;
        m_selection = value;
        emit selectionChanged();
    }
    const QVariant &textEditRequest() const { return m_textEditRequest; }
    void setTextEditRequest(const QVariant &value)
    {
        if (m_textEditRequest == value)
            return;
        m_textEditRequest = value;
        emit textEditRequestChanged();
    }
    const QVariant &foldPulse() const { return m_foldPulse; }
    void setFoldPulse(const QVariant &value)
    {
        if (m_foldPulse == value)
            return;
        m_foldPulse = value;
        emit foldPulseChanged();
    }

    /// Whether some strip has a player kind.
    bool hasPlayerStrips() const;
    /// Whether some strip plays with `kind`.
    bool hasStripsOfPlayerKind(const QString &kind) const;

    // Lookups.
    std::optional<qsizetype> stripIndex(const QString &stripID) const;
    const Strip *strip(const QString &stripID) const;
    /// The strip's layer of that id, if both are there.
    const StripLayer *layer(const QString &stripID, const QString &layerID) const;
    const Strip *activeStrip() const;
    const StripLayer *activeLayer() const;

    // Updates with undo.
    void updateStrip(
        const QString &stripID, const QString &actionName, bool structural, const std::function<void(Strip &)> &change);
    void registerStripUndo(const QString &stripID, const Strip &restoring, const QString &actionName, bool structural);
    /// The objects loaded into the strip's layers, each with its subtree as it is now.
    using LayerObjectSnapshots = QList<std::pair<QString, SubtreeSnapshot>>;
    LayerObjectSnapshots layerObjectSnapshots(const QString &stripID);
    /// A strip edit that also re-values its layers' objects: one step that puts back the strip and
    /// every object that changed since `objects` was taken.
    void registerStripAndObjectsUndo(
        const QString &stripID, const Strip &restoring, const LayerObjectSnapshots &objects, const QString &actionName);
    void registerStripSwapUndo(const QString &stripID, const Strip &restoring,
        const std::optional<QString> &activeStripID, const QString &actionName);
    void renameStrip(const QString &stripID, const QString &name);
    void setStripShowGrid(const QString &stripID, bool value);
    void setStripMuted(const QString &stripID, bool value);
    void setStripSolo(const QString &stripID, bool value);
    void setStripFlipsValueAxis(const QString &stripID, bool value);
    void setStripClampRange(const QString &stripID, const std::optional<Strip::ValueRange> &value);
    void setStripPlayerKind(const QString &stripID, const std::optional<QString> &value);
    void setStripAudioFileNameOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripVideoFileNameOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripMIDIChannelOverride(const QString &stripID, const std::optional<qint64> &value);
    void setStripMIDIMessageOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripCtlIdOverride(const QString &stripID, const std::optional<qint64> &value);
    void setStripMIDIValueSourceOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripOSCIPAddressOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripOSCPortOverride(const QString &stripID, const std::optional<qint64> &value);
    void setStripOSCAddressOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripOSCValueSourceOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripShellKindOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripShellCommandOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripShellValueSourceOverride(const QString &stripID, const std::optional<QString> &value);
    void setStripCsoundInstrumentOverride(const QString &stripID, const std::optional<CsoundInstrumentID> &value);
    void setStripCsoundInstrumentGroup(const QString &stripID, const std::optional<qint64> &value);

    // Strip list.
    QString addStrip();
    std::optional<QString> duplicateStrip(const QString &stripID);
    void removeStrip(const QString &stripID);
    void moveStrip(const QString &stripID, qsizetype offset);
    void resizeStrip(const QString &stripID, double height);
    void equalizeStripHeights();
    void resetStripHeights(double height);
    std::optional<QString> revealInPool(const QString &nodeID);
    bool isMuted(const QString &objectID);
    /// The names from the top-level object down to the object itself; empty when it is unknown.
    QStringList poolPath(const QString &objectID);

    // Layers.
    void addLayer(const QString &stripID);
    void removeLayer(const QString &stripID, const QString &layerID);
    void moveLayer(const QString &stripID, const QString &layerID, qsizetype offset);
    void toggleLayerHidden(const QString &stripID, const QString &layerID);
    void activate(const QString &stripID, const QString &layerID);

    // Axes.
    QString effectiveContainerTypeName(const QString &stripID) const;
    ContainerTypeSpec resolvedContainerTypeSpec(const QString &stripID) const;
    ContainerTypeSpec flexibleDefaultSpec(const QString &stripID) const;
    std::optional<QString> establishedYAxisFamily(const QString &stripID, const QString &excludingLayerID) const;
    QString axisParameterLabel(const QString &stripID) const;
    /// Whether the strip draws its value axis upside down.
    bool drawsValueAxisFlipped(const QString &stripID) const;

    // Value windows, clamps, grids.
    void setStripValueWindow(const QString &stripID, const std::optional<Strip::ValueRange> &window);
    std::optional<double> valueWindowFloor(const QString &stripID) const;
    std::optional<Strip::ValueRange> panningLineRange(const QString &stripID) const;
    std::optional<Strip::ValueRange> effectiveClampRange(const QString &stripID) const;
    static Strip::ValueRange panningDefaultWindow(const OutputSetup &setup, double stripHeight);
    GridLadder gridLadder(const QString &stripID) const;
    static GridLadder gridLadder(QStringView valueKey);
    static std::function<QString(double)> gridLabel(const Strip &strip, const OutputSetup &setup);

    // Snapping.
    void setSnap(
        const QString &stripID, const QString &layerID, bool xEnabled, double xStep, bool yEnabled, double yStep);
    static double defaultSnapYStep(QStringView containerType);
    static QString snapYUnit(QStringView containerType);
    void applySnapAfterMove(const QString &stripID, const QString &layerID, const QSet<QString> &ids);
    void applySnapAfterResize(const QString &stripID, const QString &layerID, const QSet<QString> &ids);
    std::pair<double, double> snappedCreatePoint(
        const QString &stripID, const QString &layerID, double seconds, double value) const;

    // Loading.
    void loadObject(const QString &objectID, const QString &stripID, const QString &layerID);
    void setContainerType(const QString &stripID, const QString &layerID, const QString &type);
    void applyContainerType(const QString &stripID, const QString &layerID, const QString &type);
    bool prepareCurvePoints(const TesselObjectPtr &object, const std::optional<QString> &layerType,
        const QString &stripID, bool movingAutoKeys);
    double defaultValue(const QString &key, const QString &stripID) const;
    /// The child-view plug-in's defaults for the object's descendants (the pool writes them).
    void prepareChildViewDefaults(
        const TesselObjectPtr &object, const QString &layerType, const std::shared_ptr<TesselChildViewPlugin> &plugin);

    // Pool drops.
    std::optional<std::pair<QString, QString>> poolDropLayer(const StripDropTarget &target) const;
    std::optional<PoolDropPlan> poolDropPlan(const QString &objectID, const StripDropTarget &target);
    bool acceptsPoolDrop(const QString &objectID, const QString &stripID, const QString &layerID);
    bool loadPoolDrop(const QString &objectID, const StripDropTarget &target);
    bool loadIntoNewLayer(const QString &objectID, const QString &stripID, const QString &containerType);

    // Flexible parameter.
    static QStringList flexParameterChoices();
    QList<InspectorKeySuggestionGroup> flexParameterSuggestionGroups(const QString &stripID) const;
    std::optional<QString> flexParameterCaption(const QString &stripID) const;
    void setFlexParameter(const QString &stripID, const QString &key);
    void applyFlexParameter(const QString &stripID, const QString &key);
    /// The parameter table; tests of its readers put a smaller one in its place.
    std::shared_ptr<const ParameterRepertoire> parameterRepertoire = std::make_shared<ParameterRepertoire>();

    // Names and start links.
    QString nextObjectName(const QString &prefix);
    FileLinkSelfLinkAction applyDefaultStartLink(
        const FileLinkSelfLinkAction &action, const QString &parameterKey, const QString &rootID);

    /// Forgets the canvas's edited-sequence cache, whose object has left the tree or been
    /// replaced; drops are counted.
    void dropCachedSequence();
    /// Drops it only when it is one of `replacedIDs`, objects put back as new instances.
    void dropCachedSequence(const QSet<QString> &replacedIDs);
    int cachedSequenceDropCount = 0;

    // The session record as read.
    /// The bytes of a stored record that could not be read, written back unchanged while the
    /// timeline, the output setup and the Csound settings stay unedited. Keeping them starts
    /// watching the Csound patch, whose first settings edit ends the keeping.
    class UnreadSessionRecord
    {
    public:
        explicit UnreadSessionRecord(DocumentStrips &owner)
            : m_owner(owner)
        { }
        UnreadSessionRecord &operator=(const QByteArray &bytes);
        operator const std::optional<QByteArray> &() const { return m_bytes; }
        bool has_value() const { return m_bytes.has_value(); }
        void reset() { m_bytes.reset(); }

    private:
        DocumentStrips &m_owner;
        std::optional<QByteArray> m_bytes;
        bool m_watchesPatch = false;
    };
    UnreadSessionRecord unreadSessionRecord{*this};
    /// Ends the keeping of an unread record (the first edit of what it holds).
    void dropUnreadSessionRecord() { unreadSessionRecord.reset(); }

    /// While set, a child added anywhere in the tree gets no alias mirrors.
    bool suppressAliasMirrorSync = false;

signals:
    void stripsChanged();
    void activeStripIDChanged();
    void selectionChanged();
    void textEditRequestChanged();
    void foldPulseChanged();

private:
    void structuralBumps();
    Strip *mutableStrip(const QString &stripID);
    void writeStrips(const QList<Strip> &strips) { setStrips(strips); }
    void undoAddStrip(const QString &stripID, const std::optional<QString> &reactivating);
    void restoreStrip(const Strip &strip, qsizetype index, bool reactivate);
    void restoreLayer(const StripLayer &layer, qsizetype position, const QString &stripID, bool reactivate);
    void runStripSwap(const QString &stripID, const Strip &restoring, const std::optional<QString> &activeStripID,
        const QString &actionName);
    void setNotice(const QString &text);
    TesselObjectPtr objectByID(const QString &objectID);
    static StripLayer makeLayer(const QString &containerType);

    TesselDocument &m_document;
    QList<Strip> m_strips{};
    /// Where each strip stood when last looked for (see stripIndex).
    mutable QHash<QString, qsizetype> m_stripIndex{};
    /// Where each layer of a strip of many stood when last looked for (see layer).
    mutable QHash<QString, QHash<QString, qsizetype>> m_layerIndexes{};
    std::optional<QString> m_activeStripID{};
    QSet<QString> m_selection{};
    QVariant m_textEditRequest{};
    QVariant m_foldPulse{};
};

/// The document's timeline facet.
using TesselStrips = DocumentStrips;
