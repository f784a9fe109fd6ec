#pragma once

/// One channel's read-out as the meters draw it, in dB: the kit's copy of the audio host's value,
/// so that any level source (the host, a preview player) can feed the meters.
struct MeterChannelLevel
{
    double peakDB = -60;
    double peakHoldDB = -60;
    double rmsDB = -60;
    double maxRecordedDB = -60;
    friend bool operator==(const MeterChannelLevel &, const MeterChannelLevel &) = default;
};
