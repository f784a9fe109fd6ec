#pragma once

#include <Container/ContainerInputs.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class AutomationCurveView;
class EnvelopeContainerView;
class FFTContainerView;
class PitchContourContainerView;
class GridReferenceContainerView;
class TesselDocument;
class TreeStructureContainerView;
class VolumeContainerView;
struct Strip;
struct StripLayer;

/// What a layer's container type draws besides or instead of the cards: the automation curve and
/// its gestures, the reference bands, the structure boxes, the envelope, the pitch contour and the
/// spectrogram, laid on the layer's event plane. The strip's grid, blackout and fold pulse are the
/// strip content's.
class LayerKindViews
{
public:
    /// What the curve reports beyond the document: the pan of the strip's value window, the
    /// warm-up of its samples, and a redraw after each edit.
    struct Actions
    {
        std::function<void()> refreshed;
        std::function<void(double offset)> onPan;
        std::function<void()> onPanEnded;
        std::function<void(int done, int total)> onWarmUpProgress;
        std::function<void()> onWarmUpFinish;
    };

    explicit LayerKindViews(TesselDocument &document);

    /// True when the layer's own view replaces the cards (the plane then shows none).
    static bool replacesCards(const QString &containerType);
    /// True when the layer shows its plane's cards alone: nothing is laid on the plane.
    static bool showsCardsAlone(const QString &containerType);

    /// Lays the layer's views on the plane, made once and then fed new inputs.
    void dress(VolumeContainerView &plane, const Strip &strip, const StripLayer &layer, const ContainerInputs &inputs,
        bool isActive, const Actions &actions);
    /// The curve views of an automation layer, else none.
    AutomationCurveView *curve() const;
    AutomationCurveView *gestures() const;
    /// The view that replaces the cards, else none.
    QWidget *replacingView() const;
    void detachDocument();

private:
    struct Views
    {
        QPointer<AutomationCurveView> curve;
        QPointer<AutomationCurveView> gestures;
        QPointer<GridReferenceContainerView> reference;
        QPointer<TreeStructureContainerView> structure;
        QPointer<EnvelopeContainerView> envelope;
        QPointer<FFTContainerView> spectrogram;
        QPointer<PitchContourContainerView> contour;
    };

    QPointer<TesselDocument> m_document;
    Views m_views;
    /// True while a bending drag of the curve holds the gesture it opened: the callbacks are
    /// replaced at every refresh, so the drag's state cannot live in them.
    std::shared_ptr<bool> m_bending = std::make_shared<bool>(false);
};
