/*
 * Drains the shared ring into planar buffers on the reader's side: late frames are dropped first,
 * then what has arrived is copied, the rest is silenced and the new position is published last.
 */
#include "TesselCsoundRing.h"

#include <algorithm>

unsigned TesselCsoundRing::read(TesselCsoundRingHeader &ring, unsigned frames, float *const *buffers,
    unsigned channelCount, unsigned &owedFrames, std::atomic<std::uint64_t> &underruns)
{
    const std::uint64_t capacity = ring.capacity;
    const unsigned ringChannels = ring.channels;
    const float *samples = ring.samples();
    std::uint64_t read = ring.read.load(std::memory_order_relaxed);
    std::uint64_t available = ring.written.load(std::memory_order_acquire) - read;
    // With 100 frames owed and 64 available, 64 are dropped, 36 stay owed and `take` becomes 0.
    const std::uint64_t skip = std::min<std::uint64_t>(owedFrames, available);
    owedFrames -= static_cast<unsigned>(skip);
    read += skip;
    available -= skip;
    const unsigned take = static_cast<unsigned>(std::min<std::uint64_t>(available, frames));
    const unsigned shared = std::min(channelCount, ringChannels);
    // Runs of contiguous ring frames, so the inner loops stay simple strided copies.
    unsigned done = 0;
    while (done < take) {
        const std::size_t index = (read + done) % capacity;
        // At capacity 1024, index 1000 and 100 frames to take, the runs are 24 and then 76 from
        // index 0.
        const unsigned run = static_cast<unsigned>(std::min<std::size_t>(take - done, capacity - index));
        const float *source = samples + index * ringChannels;
        for (unsigned c = 0; c < shared; ++c) {
            float *destination = buffers[c] + done;
            const float *from = source + c;
            for (unsigned i = 0; i < run; ++i)
                destination[i] = from[std::size_t(i) * ringChannels];
        }
        done += run;
    }
    for (unsigned c = shared; c < channelCount; ++c)
        std::fill(buffers[c], buffers[c] + take, 0.0f);
    if (take < frames) {
        for (unsigned c = 0; c < channelCount; ++c)
            std::fill(buffers[c] + take, buffers[c] + frames, 0.0f);
        // Once the writer has finished, no late frames will come, so the gap is not owed.
        if (ring.finished.load(std::memory_order_acquire) == 0) {
            owedFrames += frames - take;
            underruns.fetch_add(frames - take, std::memory_order_relaxed);
        }
    }
    // Released after the copying, because it frees these slots for overwriting.
    ring.read.store(read + take, std::memory_order_release);
    return take;
}
