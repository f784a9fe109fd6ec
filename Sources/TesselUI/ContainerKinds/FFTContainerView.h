#pragma once

#include "ContainerKinds/FFTSpectrogramView.h"

/// An FFT layer on a semitone axis (69 at the reference frequency) or, linear, in hertz: one
/// spectrogram with the colour picker on, contrast 1 and no vertical overdraw.
class FFTContainerView : public FFTSpectrogramView
{
public:
    using FFTSpectrogramView::FFTSpectrogramView;

    static FFTSpectrogramInputs inputs(FFTAxisScale scale, const FFTSnapshot &snapshot,
        const ContainerGeometry &geometry, double floorDB, double referenceHz, const QColor &defaultMid,
        const QColor &defaultHigh)
    {
        FFTSpectrogramInputs in;
        in.scale = scale;
        in.snapshot = snapshot;
        in.geometry = geometry;
        in.floorDB = floorDB;
        in.contrast = 1;
        in.referenceHz = scale == FFTAxisScale::log ? referenceHz : 440;
        in.defaultMidColour = defaultMid;
        in.defaultHighColour = defaultHigh;
        in.allowsColourPicker = true;
        in.verticalOverdraw = 0;
        in.emptyMessage = QStringLiteral("no FFT data");
        return in;
    }
};
