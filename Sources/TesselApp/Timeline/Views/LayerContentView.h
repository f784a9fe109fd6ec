#pragma once

#include "TesselApp/Timeline/AutomationWarmUpProgress.h"
#include "TesselApp/Timeline/LayerInputs.h"
#include "TesselApp/Timeline/Views/LayerKindViews.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

class ContainerView;
class TesselChildViewPlugin;
class TesselDocument;
class ValueWindowPanFilter;
class VolumeContainerView;
struct Strip;

/// One layer of a strip, drawn by the view of its container type: the event plane (with the curve
/// behind and over it on automation layers), a spectrogram, an envelope, a contour, reference bands
/// or structure boxes. Only the active layer of the active strip edits; every edit becomes one
/// document operation, gestures one named undo step.
class LayerContentView : public QWidget
{
    Q_OBJECT

public:
    explicit LayerContentView(TesselDocument &document, QWidget *parent = nullptr);
    ~LayerContentView() override;

    /// New inputs redraw; equal ones only install the newest wiring. `opacity` dims a layer that is not
    /// active.
    void setInputs(const Strip &strip, const StripLayer &layer, const LayerInputs &inputs,
        const LayerEditWiring &wiring, double opacity);
    const LayerInputs &inputs() const { return m_inputs; }
    /// How often new inputs were taken (equal ones are not counted).
    qint64 inputsTaken() const { return m_inputsTaken; }

    VolumeContainerView *plane() const { return m_plane; }
    ContainerView *canvas() const;
    const LayerKindViews &kinds() const { return m_kinds; }
    const AutomationWarmUpProgress &warmUp() const { return m_warmUp; }
    void detachDocument();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void pan(double offset, std::int64_t press);

    QPointer<TesselDocument> m_document;
    VolumeContainerView *m_plane = nullptr;
    LayerKindViews m_kinds;
    ValueWindowPanFilter *m_panFilter = nullptr;
    LayerInputs m_inputs;
    LayerEditWiring m_wiring;
    bool m_configured = false;
    qint64 m_inputsTaken = 0;
    AutomationWarmUpProgress m_warmUp;
    std::shared_ptr<TesselChildViewPlugin> m_plugin;
};
