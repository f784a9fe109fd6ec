#pragma once

/// A node of the pool's connection graph.
struct PoolGraphNode
{
    enum class Kind {
        sequence,
        automation,
        audioFile,
        videoFile,
        envelope,
        alias,
        fft,
        pitchContour,
        textFile,
        midiFile,
        musicXMLFile,
        fftFile,
        pot,
    };
};
