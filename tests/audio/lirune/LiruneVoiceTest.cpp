#include "audio/lirune/LiruneVoice.h"
#include "audio/lirune/LyricCompiler.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kalvo
