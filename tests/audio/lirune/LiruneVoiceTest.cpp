#include "audio/lirune/LiruneVoice.h"
#include "audio/lirune/LyricCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kalvo
{
namespace
{

constexpr int soprano = 0; // the largest formant scales

TEST (LiruneVoice, TheHighestFormantStaysStableAtLowSampleRates)
{
    struct Case
    {
        const char* lyric; // a phoneme with the highest third formant
        double sampleRate;
    };
    const Case cases[] = { { "[z]", 22050.0 }, { "[s]", 22050.0 }, { "[z]", 16000.0 }, { "[z]", 48000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lyric << " at " << c.sampleRate << " Hz");
        LiruneSettings settings;
        settings.voiceType = soprano;
        settings.formantShift = 1.0f; // an octave up: past the Nyquist frequency of these rates
        LyricStateTable states;
        states.setSlot (0, c.lyric, std::make_shared<const SyllableList> (LyricCompiler::compileLyric (c.lyric)));
        std::atomic<int> syllables { 0 };

        LiruneVoice voice;
        voice.bind ({ &settings, &states, LyricStateTable::liveVoices, &syllables });
        voice.prepare (c.sampleRate);
        voice.noteStarted (72, 1.0f, 1);

        constexpr int blockSize = 256;
        std::vector<float> left (blockSize), right (blockSize);
        const int blocks = (int) c.sampleRate / blockSize; // a second
        float peak = 0.0f;
        bool finite = true;

        for (int b = 0; b < blocks; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            voice.render (left.data(), right.data(), blockSize, nullptr);

            for (int i = 0; i < blockSize; ++i)
            {
                finite = finite && std::isfinite (left[(size_t) i]);
                peak = std::max (peak, std::abs (left[(size_t) i]));
            }
        }

        EXPECT_TRUE (finite);
        EXPECT_GT (peak, 0.001f);
        EXPECT_LT (peak, 0.5f);
    }
}

/** A held note and its release, rendered in calls of blockSize samples (0: the held part in one call). */
std::vector<float> renderHeldNote (const char* lyric, int voiceType, int blockSize)
{
    constexpr double sampleRate = 48000.0;
    constexpr int heldSamples = 72000, releaseSamples = 9600;
    LiruneSettings settings;
    settings.voiceType = voiceType;
    settings.ampRelease = 0.1f;
    LyricStateTable states;

    if (*lyric != 0)
        states.setSlot (0, lyric, std::make_shared<const SyllableList> (LyricCompiler::compileLyric (lyric)));

    std::atomic<int> syllables { 0 };
    LiruneVoice voice;
    voice.bind ({ &settings, &states, LyricStateTable::liveVoices, &syllables });
    voice.prepare (sampleRate);
    voice.noteStarted (55, 0.9f, 1);

    std::vector<float> out ((size_t) (heldSamples + releaseSamples), 0.0f);
    const auto renderRange = [&] (int from, int to, int size)
    {
        for (int i = from; i < to; i += size)
            voice.render (out.data() + i, nullptr, std::min (size, to - i), nullptr);
    };

    renderRange (0, heldSamples, blockSize > 0 ? blockSize : heldSamples);
    voice.noteStopped (true);
    renderRange (heldSamples, heldSamples + releaseSamples, blockSize > 0 ? blockSize : releaseSamples);
    return out;
}

// Once a held note comes to rest a call takes a quicker way; a call that starts in the attack does not.
// Both must give the very same samples.
TEST (LiruneVoice, HeldNoteAtRestRendersAsInOneCall)
{
    struct Case
    {
        const char* lyric;
        int voiceType, blockSize;
    };
    // Odd call lengths end the quick way's runs of four samples part-way.
    const Case cases[] = { { "", 2, 256 },    { "la", 0, 256 }, { "[s > aa]", 3, 256 }, { "SHE", 4, 256 },
                           { "[s]", 1, 256 }, { "la", 0, 37 },  { "", 5, 101 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "'" << c.lyric << "', voice type " << c.voiceType << ", calls of "
                                         << c.blockSize);
        const auto reference = renderHeldNote (c.lyric, c.voiceType, 0);
        const auto byBlock = renderHeldNote (c.lyric, c.voiceType, c.blockSize);
        ASSERT_EQ (reference.size(), byBlock.size());
        const auto firstDifference =
            std::mismatch (reference.begin(), reference.end(), byBlock.begin()).first - reference.begin();
        EXPECT_EQ (firstDifference, (std::ptrdiff_t) reference.size()); // none
        EXPECT_GT (*std::max_element (byBlock.begin(), byBlock.end()), 0.01f); // it did sound
    }
}

} // namespace
} // namespace kalvo
