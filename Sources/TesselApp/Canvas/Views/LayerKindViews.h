#pragma once

#include <Container/ContainerInputs.h>
#include <Values/ValueWindowPan.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <optional>

class AutomationCurveView;
class ContainerGridView;
class EnvelopeContainerView;
class FFTContainerView;
class PitchContourContainerView;
class ContainerOutOfBoundsView;
class FoldPulseView;
class GridReferenceContainerView;
class TesselDocument;
class TreeStructureContainerView;
class ValueWindowPanFilter;
class VolumeContainerView;
struct Strip;
struct StripLayer;

/// What lies behind, in and over one strip's event lanes besides the cards: the value grid and
/// the out-of-range blackout, the automation curve and its gestures, the reference bands, the
/// structure boxes and the fold pulse, and the Alt-drag pan of the strip's value window. The
/// layer's container type picks the views.
class LayerKindViews
{
public:
    /// `refreshed` redraws the lanes, after a pan step for instance.
    LayerKindViews(TesselDocument &document, std::function<void()> refreshed);

    /// True when the layer's own view replaces the cards (the lane then shows none).
    static bool replacesCards(const QString &containerType);

    /// Lays the layer's views on the lane, made once and then fed new inputs.
    void dress(VolumeContainerView &lane, const Strip &strip, const StripLayer &layer, const ContainerInputs &inputs,
        bool isActive);
    /// The window a pan in progress shows, else none.
    std::optional<ValueWindowPan::Window> liveWindow() const { return m_pan.live; }
    void detachDocument() { m_document = nullptr; }

private:
    struct Views
    {
        QPointer<ContainerGridView> grid;
        QPointer<ContainerOutOfBoundsView> outOfBounds;
        QPointer<AutomationCurveView> curve;
        QPointer<AutomationCurveView> gestures;
        QPointer<GridReferenceContainerView> reference;
        QPointer<TreeStructureContainerView> structure;
        QPointer<FoldPulseView> pulse;
        QPointer<EnvelopeContainerView> envelope;
        QPointer<FFTContainerView> spectrogram;
        QPointer<PitchContourContainerView> contour;
        QPointer<ValueWindowPanFilter> pan;
    };

    void pan(const QString &stripID, ValueWindowPan::Window committed, double offset, std::int64_t press);
    void panEnded(const QString &stripID);

    TesselDocument *m_document = nullptr;
    std::function<void()> m_refreshed;
    QHash<VolumeContainerView *, Views> m_views;
    ValueWindowPan m_pan;
    std::int64_t m_ownPresses = 0;
};
