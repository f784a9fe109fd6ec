#pragma once

#include <QtCore/QtGlobal>

/// Something the audio host mixes: it adds its frames into the host's planar bus. `render` runs on
/// the audio thread and must neither allocate, free, lock, log nor do I/O.
class RenderSource
{
public:
    virtual ~RenderSource() = default;
    /// Adds `frames` frames that begin at engine frame `firstFrame` into `bus[0 … channels − 1]`.
    virtual void render(qint64 firstFrame, int frames, float *const *bus, int channels) = 0;
    /// Whether the host must keep its stream running while this source is attached and silent:
    /// one that may start sounding of its own accord does. Main thread.
    virtual bool needsStreamWhileSilent() const { return true; }
};
