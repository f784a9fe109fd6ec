/*
 * Feeds one layer's inputs to its event plane and to the views laid on that plane. Each call of
 * setInputs stores the newest wiring, then stops early if inputs and plug-in are unchanged;
 * otherwise it builds the callbacks, fills the plane and has the kind views dress it. Pans from
 * the filter or the curve come back through the stored wiring, and progress of the curve's samples
 * goes to the warm-up display.
 */
#include "TesselApp/Timeline/Views/LayerContentView.h"

#include "TesselApp/Canvas/ChildDrawDescriptorConversion.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/Strip.h"

#include <TesselPluginAPI/Plugins/TesselPluginProtocols.h>

#include <Container/ContainerView.h>
#include <Container/PaintOpacity.h>
#include <Container/VolumeContainerView.h>
#include <ContainerKinds/ValueWindowPanFilter.h>

LayerContentView::LayerContentView(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_plane(new VolumeContainerView(this))
    , m_kinds(document)
{
    setObjectName(QStringLiteral("layerContent"));
    m_panFilter = new ValueWindowPanFilter(this);
    installEventFilter(m_panFilter);
}

LayerContentView::~LayerContentView() = default;

ContainerView *LayerContentView::canvas() const
{
    return m_plane->canvas();
}

// Clearing the document makes a later setInputs stop before it touches the plane. The plane is
// emptied here too, and a warm-up still shown is finished.
void LayerContentView::detachDocument()
{
    m_document = nullptr;
    m_kinds.detachDocument();
    m_plane->setInputs({}, {});
    m_warmUp.finish();
}

void LayerContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_plane->setGeometry(rect());
    // The views laid on the plane are its direct children, so they are given its full rectangle
    // here; the canvas is left out of this.
    for (QWidget *child : m_plane->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child != m_plane->canvas())
            child->setGeometry(m_plane->rect());
}

void LayerContentView::pan(double offset, std::int64_t)
{
    if (m_inputs.active && m_wiring.onPan)
        m_wiring.onPan(offset);
}

void LayerContentView::setInputs(const Strip &strip, const StripLayer &layer, const LayerInputs &inputs,
    const LayerEditWiring &wiring, double opacity)
{
    // Stored before the equality test below, because the pan closures read m_wiring when they run
    // and must reach the newest one even if nothing else is rebuilt.
    m_wiring = wiring;
    // Not active: no pointer, and dimmed when the preference asks for it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !inputs.active);
    PaintOpacity::set(*this, inputs.active ? 1.0 : opacity);
    const std::shared_ptr<TesselChildViewPlugin> plugin
        = m_document ? m_document->pool().childViewPlugin(layer.containerType) : nullptr;
    // The first call gets past this test even with default inputs. The plug-in is compared by
    // pointer, so another plug-in for the same container type rebuilds the draw callback.
    if (m_configured && inputs == m_inputs && plugin == m_plugin)
        return;
    m_configured = true;
    m_plugin = plugin;
    m_inputs = inputs;
    ++m_inputsTaken;
    if (!m_document)
        return;
    TesselDocument &document = *m_document;

    ContainerCallbacks callbacks;
    // An inactive layer keeps empty edit callbacks; the card drawing set below is added for active
    // and inactive layers alike.
    if (inputs.active)
        callbacks = wiring.callbacks(document);
    // Every layer draws its cards the way the layer type's child-view plug-in describes them.
    if (plugin)
        callbacks.childDrawDescriptor
            = [plugin, configuration = document.pool().childViewConfiguration(layer.containerType),
                  doc = QPointer<TesselDocument>(&document)](
                  const ContainerEvent &event) -> std::optional<ChildDrawDescriptor> {
            // The callback stays with the plane after this call, so it checks that the document
            // still exists each time it runs.
            if (!doc)
                return std::nullopt;
            const TesselObjectPtr object = doc->objectIndex().value(event.id);
            if (!object)
                return std::nullopt;
            return kitChildDrawDescriptor(plugin->descriptorForObject(object, configuration));
        };
    // A copy, so that clearing the events leaves m_inputs whole for the next comparison.
    // Automation layers keep their events here, since the curve view reads them from this copy.
    ContainerInputs plane = inputs.plane;
    if (LayerKindViews::replacesCards(layer.containerType))
        plane.events.clear();
    plane.geometry.size = QSizeF(size());
    m_plane->setGeometry(rect());
    m_plane->setInputs(plane, callbacks);

    const QPointer<LayerContentView> self(this);
    LayerKindViews::Actions actions;
    actions.refreshed = wiring.refreshed;
    actions.onPan = [self](double offset) {
        if (self && self->m_wiring.onPan)
            self->m_wiring.onPan(offset);
    };
    actions.onPanEnded = [self] {
        if (self && self->m_wiring.onPanEnded)
            self->m_wiring.onPanEnded();
    };
    actions.onWarmUpProgress = [self](int done, int total) {
        if (!self || !self->m_document)
            return;
        // The name stays empty when the layer has no object, the index lacks it or its name is not
        // text.
        QString name;
        if (self->m_inputs.objectID) {
            const TesselDocument::ObjectIndex &index = self->m_document->objectIndex();
            if (const auto found = index.constFind(*self->m_inputs.objectID); found != index.constEnd())
                if (const TCValue value = (*found)->valueForKey(u"name"); value.isText())
                    name = value.text();
        }
        self->m_warmUp.progress(done, total, name);
    };
    actions.onWarmUpFinish = [self] {
        if (self)
            self->m_warmUp.finish();
    };
    m_kinds.dress(*m_plane, strip, layer, plane, inputs.active, actions);

    // The pan's actions do nothing unless the layer is active.
    m_panFilter->setInputs(
        inputs.geometry,
        [self](double offset, std::int64_t press) {
            if (self)
                self->pan(offset, press);
        },
        [self] {
            if (self && self->m_inputs.active && self->m_wiring.onPanEnded)
                self->m_wiring.onPanEnded();
        });
}
