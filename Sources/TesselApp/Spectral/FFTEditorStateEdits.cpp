/*
 * Turns the editor's spectral commands into calls on m_session, with the current selection as
 * their target. The commands hand the session call to recordingEdit as a callback, except isolate,
 * which calls scale directly and pushes its own history entry because it changes spectrum and
 * selection in one step. A soft selection travels as a mask, a hard one as a list of regions.
 * Gating and peak keeping fall back to the whole spectrum when nothing is selected.
 */
#include "TesselApp/Spectral/FFTEditorState.h"

#include <algorithm>
#include <cmath>
#include <limits>

void FFTEditorState::apply(float factor, const QString &description)
{
    recordingEdit(description, [&] { scale(m_selection, factor, description); });
}

void FFTEditorState::attenuate()
{
    // The lower bound on the divisor caps how large the reciprocal can get. With m_factor at 4,
    // and leastFactor below that, cells are multiplied by 0.25 here and by 4 in gain.
    apply(1.0f / std::max(static_cast<float>(m_factor), leastFactor), QStringLiteral("Attenuate"));
}

void FFTEditorState::gain()
{
    apply(std::max(static_cast<float>(m_factor), leastFactor), QStringLiteral("Gain"));
}

// Fade settings accompany hard regions only; a soft mask is passed without them. It records no
// history itself, so callers must do that: apply through recordingEdit, isolate through push.
void FFTEditorState::scale(const FFTEditorSelection &selection, float factor, const QString &description)
{
    if (const auto *mask = selection.softValue()) {
        m_session->scale(*mask, factor, description);
        return;
    }
    std::vector<TesselFFTRegion> regions = selection.regions();
    if (regions.empty())
        return;
    m_session->scale(std::move(regions), factor, {m_fadeAmount, m_fadeIsRelative}, description);
}

void FFTEditorState::isolate()
{
    if (m_selection.isEmpty())
        return;
    // Inverts in frequency only, so cells outside the selection's stretch of time are left alone.
    const FFTEditorSelection rest = m_selection.invertedFrequencies(binCount());
    if (rest.isEmpty()) {
        setNotice(QStringLiteral("Nothing else in that stretch of time to remove."));
        return;
    }
    // An unchanged revision after scale means the session made no edit. Returning then keeps the
    // selection and avoids a history entry whose undo would roll back some earlier session edit.
    const std::int64_t revision = m_session->revision();
    scale(rest, 0.0f, QStringLiteral("Isolate"));
    if (m_session->revision() == revision)
        return;
    // Copied before setSelection clears m_selection, because the entry needs the old selection as
    // its "before" state. One undo then restores both the cells and the selection.
    const FFTEditorSelection isolated = m_selection;
    setSelection(FFTEditorSelection::none());
    push(EditAndSelectionEntry{isolated, FFTEditorSelection::none(), QStringLiteral("Isolate")});
}

void FFTEditorState::keepOnlyPeaks()
{
    std::vector<TesselFFTRegion> regions;
    if (const auto *mask = m_selection.softValue())
        regions = mask->regions();
    else if (!m_selection.isEmpty())
        regions = m_selection.regions();
    else if (frameCount() >= 1 && binCount() >= 1)
        regions = {wholeSpectrum()};
    if (regions.empty())
        return;
    const QString description = QStringLiteral("Keep Only Peaks");
    recordingEdit(description, [&] { m_session->keepPeaks(std::move(regions), description); });
}

void FFTEditorState::heal()
{
    if (m_selection.isEmpty())
        return;
    // The session call takes a mask, so a hard selection is converted from its columns first.
    const FFTSoftMask mask
        = m_selection.softValue() ? *m_selection.softValue() : FFTSoftMask::fromHard(m_selection.columns());
    const QString description = QStringLiteral("Heal");
    recordingEdit(description, [&] { m_session->heal(mask, description); });
}

void FFTEditorState::bridge(FFTCell from, FFTCell to)
{
    const QString description = QStringLiteral("Bridge");
    std::int64_t painted = 0;
    // painted is filled in by the callback and read straight afterwards, so this relies on
    // recordingEdit running it before returning.
    recordingEdit(description, [&] { painted = m_session->bridge(from, to, widthBins(), description); });
    if (painted > 0)
        setNotice(std::nullopt);
    else
        setNotice(QStringLiteral("Nothing to bridge: no partial at either end, or the ends are too close."));
}

void FFTEditorState::gate()
{
    // The outer description matches the plain gate; gateNow gives the session a separate wording
    // when the learned floor is in use.
    const QString description
        = m_selection.isEmpty() ? QStringLiteral("Gate (whole spectrum)") : QStringLiteral("Gate");
    recordingEdit(description, [&] { gateNow(); });
}

void FFTEditorState::gateNow()
{
    const bool whole = m_selection.isEmpty();
    std::vector<TesselFFTRegion> regions
        = whole ? std::vector<TesselFFTRegion>{wholeSpectrum()} : m_selection.regions();
    const FFTSoftMask *mask = m_selection.softValue();
    if (m_gateAgainstFloor && m_noiseProfile) {
        // Decibels become an amplitude ratio: an offset of 20 dB gives a margin of 10, so a bin
        // whose learned level is 0.002 gets a threshold of 0.02. There is one threshold per
        // profile entry.
        const float margin = static_cast<float>(std::pow(10.0, m_floorOffsetDB / 20));
        std::vector<float> thresholds(m_noiseProfile->size());
        std::transform(m_noiseProfile->begin(), m_noiseProfile->end(), thresholds.begin(),
            [margin](float v) { return v * margin; });
        const QString description
            = whole ? QStringLiteral("Gate against floor (whole spectrum)") : QStringLiteral("Gate against floor");
        if (mask)
            m_session->gate(*mask, thresholds, description);
        else
            m_session->gate(std::move(regions), thresholds, description);
        return;
    }
    // This threshold is relative to the session's peak: with m_gateDB at -40 and a peak of 2, it
    // is 0.01 × 2 = 0.02 for all bins.
    const float threshold = static_cast<float>(std::pow(10.0, m_gateDB / 20) * m_session->peakMagnitude());
    if (mask)
        m_session->gate(*mask, threshold, QStringLiteral("Gate"));
    else
        m_session->gate(
            std::move(regions), threshold, whole ? QStringLiteral("Gate (whole spectrum)") : QStringLiteral("Gate"));
}

void FFTEditorState::learnNoiseFloor()
{
    const auto profile = m_session->noiseProfile(m_selection);
    if (!profile) {
        setNotice(QStringLiteral("Select a stretch of noise first — the floor is learned from it."));
        return;
    }
    setNoiseProfile(profile);
    // Learning also switches the gate over to the floor, so the next gate uses the new profile
    // instead of m_gateDB.
    setGateAgainstFloor(true);
    const float loudest = profile->empty() ? 0.0f : *std::max_element(profile->begin(), profile->end());
    const float peak = m_session->peakMagnitude();
    // The level is relative to the peak: 0.01 against a peak of 1 reads -40 dB. Zero on either
    // side would break the logarithm or the division, so it becomes minus infinity and is shown as
    // "-inf".
    const double level = loudest > 0 && peak > 0 ? 20 * std::log10(static_cast<double>(loudest) / peak)
                                                 : -std::numeric_limits<double>::infinity();
    const QString levelText = std::isinf(level) && level < 0 ? QStringLiteral("-inf") : QString::number(level, 'f', 0);
    setNotice(QStringLiteral("Floor learned from %1 cells; its loudest bin is %2 dB.")
                  .arg(m_selection.cellCount())
                  .arg(levelText));
}

void FFTEditorState::revertToSaved()
{
    const auto &saved = m_session->lastSavedSnapshot();
    if (!saved)
        return;
    // Held in a local because saved is a reference into the session, which the restore is about to
    // change.
    const TCByteBlock plane = *saved;
    recordingEdit(QStringLiteral("Revert to Saved"), [&] {
        m_session->restoreWholeSpectrum(plane, QStringLiteral("Revert to saved"));
        // Cleared after the restore, once the spectrum again holds what was last saved.
        m_session->setHasUnsavedEdits(false);
    });
}

void FFTEditorState::revertToSessionStart()
{
    const TCByteBlock plane = m_session->openingSnapshot();
    if (plane.isNull())
        return;
    recordingEdit(QStringLiteral("Revert to Session Start"),
        [&] { m_session->restoreWholeSpectrum(plane, QStringLiteral("Revert to session start")); });
}
