#pragma once

#include "Container/ContainerInputs.h"

#include <QtWidgets/QWidget>

class ContainerView;

/// The generic event container: one canvas, redrawn only when what it shows changed. The plug-in
/// drawing function cannot be compared, so a token of its results stands in for it.
class VolumeContainerView : public QWidget
{
public:
    explicit VolumeContainerView(QWidget *parent = nullptr);

    /// The newest callbacks are always installed, also when nothing compared changed.
    void setInputs(const ContainerInputs &inputs, const ContainerCallbacks &callbacks);

    ContainerView *canvas() const { return m_canvas; }
    qint64 childDrawToken() const { return m_token; }

    /// 64-bit FNV-1a over each event's id and its descriptor's drawing fields; 0 without a function.
    static qint64 childDrawToken(const ContainerEvents &events,
        const std::function<std::optional<ChildDrawDescriptor>(const ContainerEvent &)> &descriptor);
    /// Equal pictures: the compared inputs in their order, shared event lists in O(1).
    static bool sameDrawing(const ContainerInputs &a, qint64 tokenA, const ContainerInputs &b, qint64 tokenB);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ContainerView *m_canvas = nullptr;
    qint64 m_token = 0;
    bool m_hasInputs = false;
};
