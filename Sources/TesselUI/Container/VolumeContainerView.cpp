/*
 * Feeds one canvas child that fills the view, and works out whether new inputs would look any
 * different from those already shown. The drawing function given by the callbacks is run over the
 * events and its results are hashed into a token, which is compared along with the inputs. Equal
 * inputs send the canvas its own ones back with the new callbacks; a changed token forces a redraw
 * on top.
 */
#include "Container/VolumeContainerView.h"
#include "Container/ContainerView.h"

#include <QtGui/QResizeEvent>

#include <cstring>

namespace {

class Fnv1a
{
public:
    void bytes(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const unsigned char *>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_hash ^= p[i];
            m_hash *= 0x100000001b3ULL;
        }
    }
    template <typename T> void value(T v) { bytes(&v, sizeof v); }
    void text(const QString &t) { bytes(t.constData(), std::size_t(t.size()) * sizeof(QChar)); }
    // The leading byte keeps an absent text apart from an empty one, which would both add nothing
    // to the hash.
    void optionalText(const std::optional<QString> &t)
    {
        value<quint8>(t ? 1 : 0);
        if (t)
            text(*t);
    }
    quint64 result() const { return m_hash; }

private:
    quint64 m_hash = 0xcbf29ce484222325ULL;
};

} // namespace

VolumeContainerView::VolumeContainerView(QWidget *parent)
    : QWidget(parent)
    , m_canvas(new ContainerView(this))
{ }

qint64 VolumeContainerView::childDrawToken(const ContainerEvents &events,
    const std::function<std::optional<ChildDrawDescriptor>(const ContainerEvent &)> &descriptor)
{
    if (!descriptor)
        return 0;
    // Each byte is folded into the running hash, so the order of events counts. An empty list with
    // a function gives the hash's starting value, not the 0 that stands for no function.
    Fnv1a hash;
    for (const ContainerEvent &event : events) {
        hash.text(event.id);
        const std::optional<ChildDrawDescriptor> d = descriptor(event);
        if (!d) {
            // An event without a descriptor still leaves a mark, so gaining or losing one shows in
            // the token.
            hash.value<quint64>(0);
            continue;
        }
        hash.value(d->shape);
        hash.value(d->modulation);
        hash.value(d->pulseRampUp);
        hash.value(d->pulseRampDown);
        hash.value(d->fillRed);
        hash.value(d->fillGreen);
        hash.value(d->fillBlue);
        hash.value(d->pulseStyle);
        hash.value(d->pulseCount);
        hash.value(d->pulseFrequencyHz);
        hash.optionalText(d->label);
        hash.optionalText(d->pulseLabel);
        hash.optionalText(d->modulationLabel);
    }
    return qint64(hash.result());
}

bool VolumeContainerView::sameDrawing(const ContainerInputs &a, qint64 tokenA, const ContainerInputs &b, qint64 tokenB)
{
    if (a.events.size() != b.events.size())
        return false;
    // Lists that share their storage are equal without a look at the events; only separate copies
    // of the same length are compared one by one.
    if (!a.events.isSharedWith(b.events) && a.events != b.events)
        return false;
    const ContainerConfig &x = a.config;
    const ContainerConfig &y = b.config;
    return a.selection == b.selection && a.geometry == b.geometry && x.selectionColour == y.selectionColour
        && x.defaultFillColour == y.defaultFillColour && x.linkColour == y.linkColour
        && x.fixedEventWidth == y.fixedEventWidth && x.muteKey == y.muteKey && x.showGuides == y.showGuides
        && x.stickyGuides == y.stickyGuides && x.valueStep == y.valueStep && x.valueStepCoarse == y.valueStepCoarse
        && x.valueStepFine == y.valueStepFine && x.valueUnit == y.valueUnit && x.snapXStep == y.snapXStep
        && x.snapYStep == y.snapYStep && a.canPaste == b.canPaste && a.isInteractive == b.isInteractive
        && a.focusRequestToken == b.focusRequestToken && a.ghostRequest == b.ghostRequest
        && a.textEditRequest == b.textEditRequest && a.suppressedEventIDs == b.suppressedEventIDs
        && x.textLines == y.textLines && x.barHeight == y.barHeight && x.defaultStrokeColour == y.defaultStrokeColour
        && x.cornerRadius == y.cornerRadius
        && tokenA == tokenB
        // Compared too: otherwise another lane's guide would stay where it was.
        && a.externalGuideValue == b.externalGuideValue;
}

void VolumeContainerView::setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks)
{
    const qint64 token = childDrawToken(inputs.events, callbacks.childDrawDescriptor);
    // Both comparisons need the token of the previous call, so they come before `m_token` is
    // replaced. On the first call both are false: there is nothing to compare with, and the canvas
    // gets the inputs as new.
    const bool same = m_hasInputs && sameDrawing(m_canvas->inputs(), m_token, inputs, token);
    const bool drawingChanged = m_hasInputs && token != m_token;
    m_hasInputs = true;
    m_token = token;
    // Equal inputs keep the canvas's picture, never its old callbacks.
    const ContainerInputs shown = same ? m_canvas->inputs() : inputs;
    // `shown` is a copy, so the canvas can overwrite its own inputs without changing the argument
    // it is reading.
    m_canvas->setInputs(shown, callbacks);
    // New inputs repaint the canvas themselves; the plug-in's drawing is not among them.
    if (drawingChanged)
        m_canvas->redraw();
}

void VolumeContainerView::resizeEvent(QResizeEvent *event)
{
    // No layout manages the canvas; its size follows the view's only through this call.
    m_canvas->setGeometry(QRect(QPoint(0, 0), event->size()));
}
