#pragma once

#include "TesselApp/Spectral/FFTCellRange.h"
#include "TesselApp/Spectral/FFTEditorSelection.h"
#include "TesselApp/Spectral/FFTSoftMask.h"

#include "TesselCore/ObjectModel/FFT.h"
#include "TesselCore/ObjectModel/TesselFFTEdit.h"
#include "TesselCore/TCByteBlock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

/// The spectrum of one FFT object while the spectral editor is open on it. The mixed magnitude
/// plane is copied on the first write and edited in place; phases are never edited; each channel's
/// magnitudes are derived on request by carrying the mix's edit over. Every edit is one undo step
/// holding the touched rows, within 24 steps and 256 MiB.
///
/// Edits, undo, flush and save run on the main thread; the readers may run on any thread and see
/// the plane wholly before or wholly after an edit. Held by shared_ptr: background readers keep it alive.
class FFTEditSession : public QObject, public std::enable_shared_from_this<FFTEditSession>
{
    Q_OBJECT

public:
    struct Shape
    {
        std::int64_t frameCount = 0;
        std::int64_t binCount = 0;
        std::int64_t fftSize = 0;
        std::int64_t hopSize = 0;
        double sampleRate = 0;
        int window = 1;
        double windowWidth = 0.4;
        /// Samples of the analysed audio, from the object's duration; 0 when it names none. The frames
        /// stop short of the source's end by up to fftSize + hop samples, which the inverse still covers.
        std::int64_t sourceSamples = 0;
        friend bool operator==(const Shape &, const Shape &) = default;
    };

    struct Step
    {
        std::vector<TesselFFTRegion> regions;
        QByteArray bytes;
        QString description;
    };

    /// An absolute number of cells on both axes, or a share of the region's size on each.
    struct Fade
    {
        double amount = 0;
        bool isRelative = false;
    };

    /// Rows of a half-open frame range.
    struct Slice
    {
        TCByteBlock magnitudes;
        TCByteBlock phases;
        std::int64_t frameFrom = 0;
        std::int64_t frameTo = 0;
    };

    struct ChannelPlanes
    {
        std::vector<TCByteBlock> magnitudes;
        std::vector<TCByteBlock> phases;
    };

    struct PartialEnd
    {
        double bin = 0;
        float level = 0;
        std::int64_t halfWidth = 1;
    };

    struct LevelSelection
    {
        FFTColumnMap spans;
        bool stopped = false;
    };

    using SaveHandler = std::function<bool(const TCByteBlock &magnitudes, const std::optional<TCByteBlock> &phases,
        const std::optional<ChannelPlanes> &channels)>;

    static constexpr std::size_t maximumSteps = 24;
    static constexpr std::size_t maximumHistoryBytes = 268435456;
    static constexpr std::int64_t levelCellLimit = 2000000;

    /// Nothing when the object's shape does not add up: no magnitudes, no "fftSize", binCount ≤ 1,
    /// binCount ≠ fftSize / 2 + 1, or no frame. Starts measuring the peak in the background.
    static std::shared_ptr<FFTEditSession> open(std::shared_ptr<FFT> object);
    ~FFTEditSession() override;

    const std::shared_ptr<FFT> &object() const { return m_object; }
    const Shape &shape() const { return m_shape; }
    std::int64_t channelCount() const { return m_channelCount; }
    std::int64_t revision() const { return m_revision; }
    std::optional<FFTClosedRange> lastChangedFrames() const { return m_lastChangedFrames; }
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    std::optional<QString> lastOperationDescription() const { return m_lastOperationDescription; }
    bool hasUnsavedEdits() const { return m_hasUnsavedEdits; }
    bool hasPendingFlush() const { return m_pendingFlush; }
    const std::deque<Step> &undoStack() const { return m_undoStack; }
    const std::deque<Step> &redoStack() const { return m_redoStack; }
    const TCByteBlock &openingSnapshot() const { return m_baseMix; }
    const std::optional<TCByteBlock> &lastSavedSnapshot() const { return m_lastSavedSnapshot; }
    bool hasPhases() const { return !m_phases.isNull(); }

    std::function<void(const QString &objectID)> didFlush;
    SaveHandler saveHandler;

    // MARK: Reading (any thread)

    /// 0 outside the spectrum.
    float magnitude(std::int64_t frame, std::int64_t bin) const;
    /// The largest magnitude of the spectrum as opened; it does not follow edits.
    float peakMagnitude() const;
    TCByteBlock magnitudeDataCopy() const;
    /// Calls `fn` with the whole current plane while holding the lock.
    template <typename Fn> auto withMagnitudes(Fn &&fn) const
    {
        std::lock_guard guard(m_lock);
        return fn(currentPlane());
    }
    /// Two closed ranges clamped to the spectrum.
    TesselFFTRegion region(FFTClosedRange frames, FFTClosedRange bins) const;
    /// The mixed magnitudes and phases of the half-open frame range [from, to).
    std::optional<Slice> slice(std::int64_t frameFrom, std::int64_t frameTo) const;
    std::optional<Slice> channelSlice(std::int64_t channel, std::int64_t frameFrom, std::int64_t frameTo) const;
    std::optional<ChannelPlanes> editedChannelPlanes() const;
    bool canPreview() const;

    // MARK: Writing (main thread)

    /// The one edit primitive: snapshots the regions, lets `edit` write the plane, records the step.
    void mutate(std::vector<TesselFFTRegion> regions, const QString &description,
        const std::function<void(std::span<float>)> &edit);
    /// Replaces the whole plane as one step; does nothing for a plane of another length.
    void restoreWholeSpectrum(const TCByteBlock &plane, const QString &description);
    void undo();
    void redo();
    /// Writes pending edits into the object and marks it edited; false when nothing was pending.
    bool flushToObject();
    /// Flushes, then hands the planes to the save handler.
    bool save();
    /// The status text; the editor's history sets it when it undoes a selection change.
    void setLastOperationDescription(std::optional<QString> description);
    /// Revert to Saved clears it; no other state changes.
    void setHasUnsavedEdits(bool unsaved);

    // MARK: Region edits

    void scale(std::vector<TesselFFTRegion> regions, float factor, Fade fade, const QString &description);
    void keepPeaks(std::vector<TesselFFTRegion> regions, const QString &description);
    void gate(std::vector<TesselFFTRegion> regions, float threshold, const QString &description);
    void scale(const FFTSoftMask &mask, float factor, const QString &description);
    void gate(const FFTSoftMask &mask, float threshold, const QString &description);

    // MARK: Noise floor (FFTEditSessionNoiseFloor.cpp)

    /// The mean magnitude of each bin over the selection's hard view, interpolated across bins that
    /// were not measured and held flat beyond them.
    std::optional<std::vector<float>> noiseProfile(const FFTEditorSelection &selection) const;
    void gate(std::vector<TesselFFTRegion> regions, const std::vector<float> &thresholds, const QString &description);
    void gate(const FFTSoftMask &mask, const std::vector<float> &thresholds, const QString &description);

    // MARK: Heal (FFTEditSessionHeal.cpp)

    void heal(const FFTSoftMask &mask, const QString &description);
    /// Fills the mask's cells of a frame-major buffer from the log magnitudes around them.
    static void heal(std::span<float> buffer, std::int64_t frameCount, std::int64_t binCount, const FFTSoftMask &mask);

    // MARK: Bridge and transients (FFTEditSessionBridge.cpp, FFTEditSessionTransient.cpp)

    std::optional<PartialEnd> partialEnd(
        std::int64_t frame, std::int64_t bin, std::int64_t reach, std::int64_t maxHalfWidth) const;
    /// Paints a ridge through the frames between two cells; answers the number of frames painted.
    std::int64_t bridge(FFTCell from, FFTCell to, std::int64_t maxHalfWidth, const QString &description);
    std::optional<FFTClosedRange> transientFrames(
        std::int64_t near, std::int64_t search, double tolerance, std::int64_t thickness) const;

    // MARK: Level searches (FFTEditSessionWand.cpp)

    LevelSelection wand(std::int64_t frame, std::int64_t bin, double toleranceDB, std::int64_t maxWidthFrames) const;
    LevelSelection similar(const FFTEditorSelection &selection, double toleranceDB) const;
    std::optional<double> meanLevel(const FFTEditorSelection &selection) const;
    LevelSelection grown(const FFTEditorSelection &selection, double toleranceDB) const;

    // MARK: Partials (FFTEditSessionPartials.cpp)

    double fundamental(double hz, FFTClosedRange frames, std::int64_t widthBins, std::int64_t maxSubharmonic,
        std::int64_t harmonics) const;
    FFTColumnMap partialSpans(double fundamentalHz, FFTClosedRange frames, std::int64_t maxWidthBins, double floorDB,
        FFTClosedRange harmonics, std::optional<double> toleranceCents) const;

    /// 20 × log10(m / peak) in dB; not finite for a magnitude or a peak not above 0.
    static double levelOf(float magnitude, float peak);
    /// The float magnitudes lo…hi whose levels lie in [lowDB, highDB]: comparing magnitudes with
    /// these selects exactly the cells the level test selects. Nothing when no float qualifies.
    static std::optional<std::pair<float, float>> magnitudeWindow(double lowDB, double highDB, float peak);

    /// Drops the oldest steps beyond 24, then while the snapshots (32 bytes per region counted on
    /// top) exceed 256 MiB and two or more steps remain.
    static void trim(std::deque<Step> &steps);

signals:
    void revisionChanged(qint64 revision);
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    void lastOperationDescriptionChanged();
    void hasUnsavedEditsChanged(bool hasUnsavedEdits);

private:
    struct PrivateTag
    { };

public:
    FFTEditSession(PrivateTag, std::shared_ptr<FFT> object, Shape shape);

private:
    struct AlignedFree
    {
        void operator()(float *p) const;
    };

    /// Under m_lock.
    std::span<const float> currentPlane() const;
    /// Under m_lock; makes the edited copy on the first write.
    std::span<float> writablePlane();
    QByteArray snapshot(const std::vector<TesselFFTRegion> &regions) const;
    void restore(const std::vector<TesselFFTRegion> &regions, const QByteArray &bytes);
    /// Cuts regions to the grid; those wholly outside are dropped, reversed ones kept as they are.
    std::vector<TesselFFTRegion> clipped(std::vector<TesselFFTRegion> regions) const;
    /// The mask cut to the grid: each weight stays on its own bin.
    FFTSoftMask clipped(const FFTSoftMask &mask) const;
    bool isInsideGrid(const FFTSoftMask &mask) const;
    /// Clips the regions and edits each; nothing at all when none is left.
    void editRegions(std::vector<TesselFFTRegion> regions, const QString &description,
        const std::function<void(std::span<float>, const TesselFFTRegion &)> &edit);
    /// Clips the mask and edits each of its columns; nothing at all when it touches no cell of the grid.
    void editColumns(const FFTSoftMask &mask, const QString &description,
        const std::function<void(std::span<float>, std::uint64_t frame, const FFTSoftMask::Column &)> &edit);
    /// Snapshot, edit and step for an edit that already checked its arguments.
    void applyEdit(std::vector<TesselFFTRegion> regions, const QString &description,
        const std::function<void(std::span<float>)> &edit);
    void record(std::vector<TesselFFTRegion> regions, QByteArray bytes, const QString &description);
    void announceChange(const std::vector<TesselFFTRegion> &regions, std::optional<QString> description);
    Step swapped(const Step &step);
    /// Swaps the newest step of `from` into the plane and appends the swapped step to `to`.
    void moveStep(std::deque<Step> &from, std::deque<Step> &to, const QString &prefix);
    template <typename Test>
    LevelSelection flood(const std::vector<FFTCell> &seeds, FFTClosedRange frames, Test qualifies) const;
    /// `flood` from one seed with a test of the candidate's magnitude alone (lo … hi), in the same
    /// order; it tests whole frames into bit rows as the fill first reaches them.
    LevelSelection windowFlood(FFTCell seed, FFTClosedRange frames, float lo, float hi) const;

    std::shared_ptr<FFT> m_object;
    Shape m_shape;
    std::int64_t m_revision = 0;
    std::optional<FFTClosedRange> m_lastChangedFrames;
    std::optional<QString> m_lastOperationDescription;
    mutable std::mutex m_lock;
    std::unique_ptr<float, AlignedFree> m_editedMagnitudes;
    TCByteBlock m_phases;
    std::vector<std::pair<TCByteBlock, TCByteBlock>> m_channelBases;
    TCByteBlock m_baseMix;
    std::int64_t m_channelCount = 1;
    std::deque<Step> m_undoStack;
    std::deque<Step> m_redoStack;
    mutable std::mutex m_peakLock;
    mutable std::optional<float> m_measuredPeak;
    bool m_pendingFlush = false;
    bool m_hasUnsavedEdits = false;
    std::optional<TCByteBlock> m_lastSavedSnapshot;
};
