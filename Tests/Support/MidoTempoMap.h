#pragma once

// The head of a python script for mido: it opens the MIDI file sys.argv[1] as `f` (clipping data
// bytes over 127 to 127 when a second argument is given) and defines sec(tick), the seconds at a
// tick by one map of tempos from every track, the last tempo at a tick winning.

namespace TesselTest {

inline constexpr const char *midoTempoMapPython = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1], clip=len(sys.argv) > 2)
tempos = []
for t in f.tracks:
    tick = 0
    for m in t:
        tick += m.time
        if m.type == 'set_tempo':
            tempos.append((tick, m.tempo))
tempos.sort(key=lambda e: e[0])
points = [[0, 500000, 0.0]]
for tick, us in tempos:
    if tick == points[-1][0]:
        points[-1][1] = us
    else:
        p = points[-1]
        points.append([tick, us, p[2] + (tick - p[0]) / f.ticks_per_beat * p[1] / 1e6])
def sec(tick):
    p = [q for q in points if q[0] <= tick][-1]
    return p[2] + (tick - p[0]) / f.ticks_per_beat * p[1] / 1e6
)";

} // namespace TesselTest
