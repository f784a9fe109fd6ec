/*
 * Renders queued blocks through an offline host and checks the captured output sample by sample,
 * once for a start at a set host frame and once for a fade followed by a stop. Both tests fill the
 * voices' own blocks, queue them, start playback and then render with capture on. The answers for
 * queued blocks are read last, after the renders that produce them.
 */
#include "PlaybackTestSupport.h"

#include "TesselPlayback/FFTPreviewVoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace PlaybackTesting;

namespace {

// Drains the waiting answers in order until takeReply() returns false, so a second call would give
// only answers made since.
std::vector<FFTPreviewVoices::Reply> replies(FFTPreviewVoices &voices)
{
    std::vector<FFTPreviewVoices::Reply> all;
    FFTPreviewVoices::Reply reply;
    while (voices.takeReply(reply))
        all.push_back(reply);
    return all;
}

void fill(FFTPreviewVoices &voices, int block, float value)
{
    for (int c = 0; c < voices.channels(); ++c)
        std::fill_n(voices.blockChannel(block, c), voices.blockFrames(), value);
}

} // namespace

TEST(FFTPreviewVoices, PlaysQueuedBlocksFromAHostFrameAndAnswers)
{
    OfflineHost offline(48000, 2);
    ASSERT_TRUE(offline.start());
    auto voices = std::make_shared<FFTPreviewVoices>(1, 256);
    offline.host->attach(voices);
    fill(*voices, 0, 0.25f);
    fill(*voices, 1, 0.5f);
    ASSERT_TRUE(voices->queueBlock(0, 0, 256, 7));
    ASSERT_TRUE(voices->queueBlock(0, 1, 100, 7));
    // Capture starts with the next render, so this frame falls at captured index 300. Block 0 then
    // covers 300 to 555, and the 100 frames of block 1 cover 556 to 655. The gain of 2 turns 0.25
    // into 0.5 and 0.5 into 1.0.
    const std::int64_t start = offline.host->engineFrame() + 300;
    ASSERT_TRUE(voices->playAt(0, start));
    voices->setGain(2);
    offline.backend->setCapturing(true);
    offline.backend->render(256, 256);
    // Before its start the voice stands 300 samples ahead of sample 0.
    const auto before = voices->lastRenderTime(0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->playerSample, -300);
    offline.backend->render(768, 256);
    const auto &left = offline.backend->captured()[0];
    const auto &right = offline.backend->captured()[1];
    EXPECT_EQ(left[299], 0.0f);
    EXPECT_EQ(left[300], 0.5f);
    EXPECT_EQ(right[555], 0.5f);
    EXPECT_EQ(left[556], 1.0f);
    EXPECT_EQ(left[655], 1.0f);
    EXPECT_EQ(left[656], 0.0f);
    // The renders cover 1024 frames but the queued audio ends at 655, so the voice runs dry.
    EXPECT_EQ(voices->underrunCount() > 0, true);
    const auto answers = replies(*voices);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].block, 0);
    EXPECT_EQ(answers[1].block, 1);
    EXPECT_EQ(answers[1].generation, 7u);
    EXPECT_EQ(answers[1].kind, FFTPreviewVoices::Reply::Kind::Consumed);
    // The tap holds the post-gain output.
    const auto *chunk = voices->frontMeterChunk();
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->frames, FFTPreviewVoices::meterChunkFrames);
    EXPECT_EQ(chunk->samples[0][300], 0.5f);
}

TEST(FFTPreviewVoices, FadesOutAsItPlaysAndHandsEverythingBackOnStop)
{
    OfflineHost offline(48000, 1);
    ASSERT_TRUE(offline.start());
    auto voices = std::make_shared<FFTPreviewVoices>(1, 512);
    offline.host->attach(voices);
    for (int b = 0; b < 3; ++b) {
        fill(*voices, b, 1.0f);
        voices->queueBlock(1, b, 512, 1);
    }
    voices->playAt(1, std::nullopt);
    // The fade runs from sample 100 to 140 along a quarter cosine: sample 120 is halfway, at
    // cos(π/4) or about 0.707.
    voices->fadeOut(1, 100, 40);
    offline.backend->setCapturing(true);
    offline.backend->render(256, 256);
    const auto &out = offline.backend->captured()[0];
    EXPECT_EQ(out[99], 1.0f);
    EXPECT_NEAR(out[120], std::cos(std::numbers::pi / 4), 1e-6);
    EXPECT_EQ(out[140], 0.0f);
    // No block was written: the fade lives in the voice.
    EXPECT_EQ(voices->blockChannel(0, 0)[140], 1.0f);
    voices->stop(1);
    // Only 256 of the first block's 512 frames have played, so no block counts as consumed and all
    // three come back as HandedBack.
    offline.backend->render(256, 256);
    const auto answers = replies(*voices);
    ASSERT_EQ(answers.size(), 3u);
    for (const auto &answer : answers)
        EXPECT_EQ(answer.kind, FFTPreviewVoices::Reply::Kind::HandedBack);
    EXPECT_FALSE(voices->lastRenderTime(1));
}
