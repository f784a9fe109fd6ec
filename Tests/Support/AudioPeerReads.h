#pragma once

#include <QtCore/QString>

#include <vector>

namespace TesselTest {

/// What one peer made of an audio file: interleaved float samples, or why it could not read it.
struct PeerRead
{
    QString reader;
    int channels = 0;
    std::vector<float> samples;
    QString error;

    bool ok() const { return error.isEmpty(); }
    std::size_t frames() const { return channels > 0 ? samples.size() / std::size_t(channels) : 0; }
};

/// The file as sox, FFmpeg and libsndfile each decode it, in that order. A reader that misjudges the
/// byte order gives samples unlike the others', so comparing them catches it.
std::vector<PeerRead> readWithAudioPeers(const QString &path);

/// Every peer reads `path` as `channels` channels of `expected` (interleaved), each sample within
/// `tolerance`; gtest failures name the reader.
void expectPeersRead(const QString &path, int channels, const std::vector<float> &expected, float tolerance);

} // namespace TesselTest
