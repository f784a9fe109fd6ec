#pragma once

#include "TesselApp/Spectral/FFTEditSession.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTFrequencyAxis.h"
#include "TesselApp/Spectral/FFTLassoPoint.h"
#include "TesselApp/Spectral/FFTPlayheadClock.h"
#include "TesselApp/Spectral/FFTSavedSelection.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

/// The controller of one open spectral editor: tool, selection and its history, view and tool
/// settings, saved selections and the one-line notice. Every view reads it and every command passes
/// through it. Main thread only.
class FFTPreviewEngine;

class FFTEditorState : public QObject
{
    Q_OBJECT

public:
    enum class Tool { Rectangle, Time, Band, Brush, Wand, Partial, Transient, Bridge, Lasso };
    static const std::vector<Tool> &allTools();
    static QString toolID(Tool tool);
    static std::optional<Tool> toolFromID(const QString &id);
    static QChar toolKey(Tool tool);
    /// The help line, ending in the key letter: "… (R)".
    static QString toolHelp(Tool tool);

    struct SnapshotKey
    {
        std::int64_t revision = 0;
        bool peaksOnly = false;
        bool normaliseColumns = false;
        friend bool operator==(const SnapshotKey &, const SnapshotKey &) = default;
    };

    struct EditEntry
    {
        QString description;
        friend bool operator==(const EditEntry &, const EditEntry &) = default;
    };
    struct SelectionEntry
    {
        FFTEditorSelection before;
        FFTEditorSelection after;
        QString description;
        friend bool operator==(const SelectionEntry &, const SelectionEntry &) = default;
    };
    struct EditAndSelectionEntry
    {
        FFTEditorSelection before;
        FFTEditorSelection after;
        QString description;
        friend bool operator==(const EditAndSelectionEntry &, const EditAndSelectionEntry &) = default;
    };
    using HistoryEntry = std::variant<EditEntry, SelectionEntry, EditAndSelectionEntry>;
    static QString descriptionOf(const HistoryEntry &entry);

    struct PlaybackPlan
    {
        double start = 0;
        std::optional<std::pair<double, double>> loop;
        std::optional<FFTEditorSelection> solo;
        friend bool operator==(const PlaybackPlan &, const PlaybackPlan &) = default;
    };

    enum class PartialRange { AllPartials = 0, AbovePartial = 1, BelowPartial = 2, AsFundamental = 3 };

    static constexpr std::size_t maximumHistory = 64;
    static constexpr std::int64_t maxSubharmonic = 16;
    static constexpr double closestFramesPerPoint = 0.02;
    static constexpr double narrowestSpectrumPoints = 20;
    /// The floor of Attenuate's divisor and Gain's factor, so neither is ever a no-op.
    static constexpr float leastFactor = 1.0001f;
    static inline const QString savedSelectionsKey = QStringLiteral("fftSavedSelections");

    explicit FFTEditorState(std::shared_ptr<FFTEditSession> session, QObject *parent = nullptr);
    ~FFTEditorState() override;

    /// Switches to a new session of the same object; selection, history and settings stay.
    void adopt(std::shared_ptr<FFTEditSession> session);

    const std::shared_ptr<FFTEditSession> &session() const { return m_session; }
    std::int64_t frameCount() const { return m_session->shape().frameCount; }
    std::int64_t binCount() const { return m_session->shape().binCount; }

    // MARK: Tool and selection

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    const FFTEditorSelection &selection() const { return m_selection; }
    /// Remembers the replaced selection for Reselect; records nothing.
    void setSelection(FFTEditorSelection selection);
    const FFTEditorSelection &lastSelection() const { return m_lastSelection; }
    bool playingSelection() const { return m_playingSelection; }
    void setPlayingSelection(bool playing) { m_playingSelection = playing; }
    const std::vector<FFTLassoPoint> &lassoVertices() const { return m_lassoVertices; }
    void setLassoVertices(std::vector<FFTLassoPoint> vertices);
    int lassoCloseRequests() const { return m_lassoCloseRequests; }
    void requestLassoClose();
    const std::vector<FFTSavedSelection> &savedSelections() const { return m_savedSelections; }
    void setSavedSelections(std::vector<FFTSavedSelection> list);
    /// Stores the list in the object (an empty list removes the value) and tells the document.
    void persistSavedSelections();
    /// The list as stored in the object: base64 of its JSON array, no line breaks.
    static QString encodeSavedSelections(const std::vector<FFTSavedSelection> &list);
    /// Nothing for a value that is not such a text. Entries are cut to the grid (see `fittedToGrid`).
    static std::optional<std::vector<FFTSavedSelection>> decodeSavedSelections(
        const TCValue &value, std::int64_t frameCount, std::int64_t binCount);
    /// A stored selection cut to a frameCount × binCount grid: ranges and columns wholly outside are
    /// dropped, partial ones clipped, soft weights clamped to 0…1 (NaN as 0).
    static FFTEditorSelection fittedToGrid(
        const FFTEditorSelection &selection, std::int64_t frameCount, std::int64_t binCount);

    std::optional<double> selectionFundamental() const;
    SnapshotKey snapshotKey() const;

    // MARK: Settings

    double brushSize() const { return m_brushSize; }
    void setBrushSize(double v) { assign(m_brushSize, v, &FFTEditorState::brushSizeChanged); }
    double brushFeather() const { return m_brushFeather; }
    void setBrushFeather(double v) { assign(m_brushFeather, v, &FFTEditorState::brushFeatherChanged); }
    double wandToleranceDB() const { return m_wandToleranceDB; }
    void setWandToleranceDB(double v) { assign(m_wandToleranceDB, v, &FFTEditorState::wandToleranceDBChanged); }
    double wandMaxWidthFrames() const { return m_wandMaxWidthFrames; }
    void setWandMaxWidthFrames(double v)
    {
        assign(m_wandMaxWidthFrames, v, &FFTEditorState::wandMaxWidthFramesChanged);
    }
    double transientSearchPoints() const { return m_transientSearchPoints; }
    void setTransientSearchPoints(double v)
    {
        assign(m_transientSearchPoints, v, &FFTEditorState::transientSearchPointsChanged);
    }
    double transientTolerance() const { return m_transientTolerance; }
    void setTransientTolerance(double v)
    {
        assign(m_transientTolerance, v, &FFTEditorState::transientToleranceChanged);
    }
    double transientThickness() const { return m_transientThickness; }
    void setTransientThickness(double v)
    {
        assign(m_transientThickness, v, &FFTEditorState::transientThicknessChanged);
    }
    std::int64_t firstVisibleFrame() const { return m_firstVisibleFrame; }
    void setFirstVisibleFrame(std::int64_t v)
    {
        assign(m_firstVisibleFrame, v, &FFTEditorState::firstVisibleFrameChanged);
    }
    double framesPerPoint() const { return m_framesPerPoint; }
    void setFramesPerPoint(double v) { assign(m_framesPerPoint, v, &FFTEditorState::framesPerPointChanged); }
    const FFTFrequencyAxis &axis() const { return m_axis; }
    /// Also sets `visibleBins`.
    void setAxis(const FFTFrequencyAxis &axis);
    std::pair<std::int64_t, std::int64_t> visibleBins() const { return m_visibleBins; }
    bool logFrequency() const { return m_logFrequency; }
    /// Keeps the same Hz range in view across the change of scale.
    void setLogFrequency(bool logarithmic);
    double floorDB() const { return m_floorDB; }
    void setFloorDB(double v) { assign(m_floorDB, v, &FFTEditorState::floorDBChanged); }
    double contrast() const { return m_contrast; }
    void setContrast(double v) { assign(m_contrast, v, &FFTEditorState::contrastChanged); }
    bool peaksOnly() const { return m_peaksOnly; }
    void setPeaksOnly(bool v) { assign(m_peaksOnly, v, &FFTEditorState::peaksOnlyChanged); }
    bool normaliseColumns() const { return m_normaliseColumns; }
    void setNormaliseColumns(bool v) { assign(m_normaliseColumns, v, &FFTEditorState::normaliseColumnsChanged); }
    double factor() const { return m_factor; }
    void setFactor(double v) { assign(m_factor, v, &FFTEditorState::factorChanged); }
    double gateDB() const { return m_gateDB; }
    void setGateDB(double v) { assign(m_gateDB, v, &FFTEditorState::gateDBChanged); }
    const std::optional<std::vector<float>> &noiseProfile() const { return m_noiseProfile; }
    void setNoiseProfile(std::optional<std::vector<float>> v)
    {
        assign(m_noiseProfile, std::move(v), &FFTEditorState::noiseProfileChanged);
    }
    bool gateAgainstFloor() const { return m_gateAgainstFloor; }
    void setGateAgainstFloor(bool v) { assign(m_gateAgainstFloor, v, &FFTEditorState::gateAgainstFloorChanged); }
    double floorOffsetDB() const { return m_floorOffsetDB; }
    void setFloorOffsetDB(double v) { assign(m_floorOffsetDB, v, &FFTEditorState::floorOffsetDBChanged); }
    double seriesWidthBins() const { return m_seriesWidthBins; }
    void setSeriesWidthBins(double v) { assign(m_seriesWidthBins, v, &FFTEditorState::seriesWidthBinsChanged); }
    double seriesToleranceCents() const { return m_seriesToleranceCents; }
    void setSeriesToleranceCents(double v)
    {
        assign(m_seriesToleranceCents, v, &FFTEditorState::seriesToleranceCentsChanged);
    }
    double expandFrames() const { return m_expandFrames; }
    void setExpandFrames(double v) { assign(m_expandFrames, v, &FFTEditorState::expandFramesChanged); }
    double expandBins() const { return m_expandBins; }
    void setExpandBins(double v) { assign(m_expandBins, v, &FFTEditorState::expandBinsChanged); }
    double fadeAmount() const { return m_fadeAmount; }
    void setFadeAmount(double v) { assign(m_fadeAmount, v, &FFTEditorState::fadeAmountChanged); }
    bool fadeIsRelative() const { return m_fadeIsRelative; }
    void setFadeIsRelative(bool v) { assign(m_fadeIsRelative, v, &FFTEditorState::fadeIsRelativeChanged); }
    bool loopSelection() const { return m_loopSelection; }
    void setLoopSelection(bool v) { assign(m_loopSelection, v, &FFTEditorState::loopSelectionChanged); }
    double startTime() const { return m_startTime; }
    void setStartTime(double v) { assign(m_startTime, v, &FFTEditorState::startTimeChanged); }
    FFTPlayheadClock &playhead() { return m_playhead; }
    const std::optional<QString> &notice() const { return m_notice; }
    void setNotice(std::optional<QString> v) { assign(m_notice, std::move(v), &FFTEditorState::noticeChanged); }
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool v) { assign(m_isPlaying, v, &FFTEditorState::isPlayingChanged); }
    /// Stored as given; the preview applies it clamped to 0…4.
    float previewGain() const { return m_previewGain; }
    /// Applies the clamped gain to the engine's voices.
    void setPreviewGain(float v);
    /// The gain the preview's voices play at.
    float appliedPreviewGain() const;

    // MARK: Preview (FFTEditorStatePreview.cpp)

    /// The audio preview of the session, or nothing when it cannot be heard. Engines are made on the
    /// host `FFTPreviewEngine::providedHost()` gives.
    FFTPreviewEngine *engine() const { return m_engine.get(); }
    /// Mirrors the engine's playing flag and applies the preview gain to it.
    void observeEngine();
    /// What a play would do now: a selection's stretch (looped when wished) soloed, else from `startTime`.
    PlaybackPlan playbackPlan() const;
    /// The time of a frame's centre of weight in seconds: (i × hop + (fft − hop) / 2) / rate.
    double frameTime(std::int64_t frame) const;
    void togglePlay();
    void returnToStart();

    // MARK: History (FFTEditorStateHistory.cpp)

    const std::vector<HistoryEntry> &undoHistory() const { return m_undoHistory; }
    const std::vector<HistoryEntry> &redoHistory() const { return m_redoHistory; }
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    std::optional<QString> undoDescription() const;
    std::optional<QString> redoDescription() const;
    void push(HistoryEntry entry);
    void recordSelectionChange(const FFTEditorSelection &before, const QString &description);
    void undo();
    void redo();

    // MARK: Selection commands (FFTEditorStateSelection.cpp)

    void selectAll();
    void deselect();
    void invertSelection();
    void invertFrequencies();
    void expandSelection(bool outward);
    void reselect();
    void nudgeSelection(std::int64_t frames, std::int64_t bins);
    void selectSimilar();
    void growSelection();
    void saveSelection(const QString &name);
    void loadSavedSelection(std::int64_t index);
    FFTEditorSelection wandSelection(std::int64_t frame, std::int64_t bin);
    FFTEditorSelection partialSelection(double hz, FFTClosedRange frames) const;
    FFTEditorSelection transientSelection(std::int64_t near, double framesPerPoint);
    void noteLevelSelection(const FFTEditSession::LevelSelection &found, const QString &what);

    // MARK: Navigation (FFTEditorStateNavigation.cpp)

    double resolvedFramesPerPoint(double width) const;
    void clampScroll(double viewWidth);
    void zoomTime(double factor, std::optional<double> anchorFrame, double viewWidth);
    void panTime(double points, double viewWidth);
    void zoomToSelection(double viewWidth);
    void followPlayhead(double time, double viewWidth);
    static std::optional<std::int64_t> pageStart(double playheadFrame, std::int64_t firstVisible, std::int64_t visible);
    void zoomFrequency(double factor, std::optional<double> anchorBin);
    void scrollFrequency(double heightFraction);
    void scrollFrequencyTo(double position);
    void panFrequency(double heightFraction, const FFTFrequencyAxis &from);

    // MARK: Edit commands (FFTEditorStateEdits.cpp)

    void apply(float factor, const QString &description);
    void erase() { apply(0.0f, QStringLiteral("Erase")); }
    void attenuate();
    void gain();
    void scale(const FFTEditorSelection &selection, float factor, const QString &description);
    void isolate();
    void keepOnlyPeaks();
    void heal();
    void bridge(FFTCell from, FFTCell to);
    void gate();
    void gateNow();
    void learnNoiseFloor();
    void revertToSaved();
    void revertToSessionStart();

    // MARK: Find partials (FFTEditorStatePartials.cpp)

    void findPartials(PartialRange range);

signals:
    void sessionChanged();
    void toolChanged();
    void selectionChanged();
    void lassoVerticesChanged();
    void lassoCloseRequestsChanged();
    void savedSelectionsChanged();
    void brushSizeChanged();
    void brushFeatherChanged();
    void wandToleranceDBChanged();
    void wandMaxWidthFramesChanged();
    void transientSearchPointsChanged();
    void transientToleranceChanged();
    void transientThicknessChanged();
    void firstVisibleFrameChanged();
    void framesPerPointChanged();
    void axisChanged();
    void visibleBinsChanged();
    void logFrequencyChanged();
    void floorDBChanged();
    void contrastChanged();
    void peaksOnlyChanged();
    void normaliseColumnsChanged();
    void factorChanged();
    void gateDBChanged();
    void noiseProfileChanged();
    void gateAgainstFloorChanged();
    void floorOffsetDBChanged();
    void seriesWidthBinsChanged();
    void seriesToleranceCentsChanged();
    void expandFramesChanged();
    void expandBinsChanged();
    void fadeAmountChanged();
    void fadeIsRelativeChanged();
    void loopSelectionChanged();
    void startTimeChanged();
    void noticeChanged();
    void isPlayingChanged();
    void previewGainChanged();
    void canUndoChanged();
    void canRedoChanged();
    /// A playing solo preview follows the new selection (the preview control listens).
    void retargetRequested();
    void engineChanged();

private:
    template <typename T, typename V> void assign(T &field, V &&value, void (FFTEditorState::*changed)())
    {
        if (field == value)
            return;
        field = std::forward<V>(value);
        emit(this->*changed)();
    }
    void updateHistoryFlags();
    /// Runs the session call and records an edit entry when the revision moved.
    template <typename Fn> bool recordingEdit(const QString &description, Fn &&fn)
    {
        const std::int64_t before = m_session->revision();
        fn();
        if (m_session->revision() == before)
            return false;
        push(EditEntry{description});
        return true;
    }
    /// Toward zero, with non-finite values as 0 and huge ones held within any spectrum's reach.
    static std::int64_t truncated(double value);
    /// Halves away from zero, held the same way.
    static std::int64_t rounded(double value);
    TesselFFTRegion wholeSpectrum() const;
    /// Sets the selection and records the change against the one it replaced.
    void changeSelection(FFTEditorSelection selection, const QString &description);
    std::int64_t widthBins() const;
    std::int64_t visibleFrames(double viewWidth) const;
    void setAxisPositions(FFTFrequencyAxis axis, double bottom, double span);

    std::shared_ptr<FFTEditSession> m_session;
    Tool m_tool = Tool::Rectangle;
    FFTEditorSelection m_selection;
    bool m_playingSelection = false;
    FFTEditorSelection m_lastSelection;
    std::vector<FFTLassoPoint> m_lassoVertices;
    int m_lassoCloseRequests = 0;
    std::vector<FFTSavedSelection> m_savedSelections;
    double m_brushSize = 6;
    double m_brushFeather = 0;
    double m_wandToleranceDB = 6;
    double m_wandMaxWidthFrames = 400;
    double m_transientSearchPoints = 40;
    double m_transientTolerance = 0.5;
    double m_transientThickness = 0;
    std::int64_t m_firstVisibleFrame = 0;
    double m_framesPerPoint = 0;
    FFTFrequencyAxis m_axis;
    std::pair<std::int64_t, std::int64_t> m_visibleBins{0, 1};
    bool m_logFrequency = true;
    double m_floorDB = -78;
    double m_contrast = 1;
    bool m_peaksOnly = false;
    bool m_normaliseColumns = false;
    double m_factor = 2;
    double m_gateDB = -60;
    std::optional<std::vector<float>> m_noiseProfile;
    bool m_gateAgainstFloor = false;
    double m_floorOffsetDB = 6;
    double m_seriesWidthBins = 2;
    double m_seriesToleranceCents = 50;
    double m_expandFrames = 2;
    double m_expandBins = 1;
    double m_fadeAmount = 2;
    bool m_fadeIsRelative = false;
    bool m_loopSelection = true;
    double m_startTime = 0;
    FFTPlayheadClock m_playhead;
    std::optional<QString> m_notice;
    bool m_isPlaying = false;
    float m_previewGain = 1.0f;
    std::unique_ptr<FFTPreviewEngine> m_engine;
    std::vector<QMetaObject::Connection> m_engineObservations;
    std::vector<HistoryEntry> m_undoHistory;
    std::vector<HistoryEntry> m_redoHistory;
    bool m_canUndo = false;
    bool m_canRedo = false;
};
