// Audio-thread cost of the mastering chain: the engine over 20 s of 48 kHz stereo
// in 512-sample blocks, in both quality modes, with the default chain and with
// every module on; and the loudness meter alone. Printed as the share of one
// core (goals: under 8 % for the chain in the finalize mode, under 0.3 % for the meter).
// Each chain line ends with a hash of every output sample: a change for speed keeps it.
#include "audio/mastering/LoudnessMeter.h"
#include "audio/mastering/MasteringEngine.h"

#include "BenchSupport.h"

#include <bit>
#include <cstdint>
#include <cstdio>

using namespace kalvo::mastering;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 20.0;

struct Measured
{
    double share; // seconds of processing per second of audio
    std::uint64_t outputHash = 14695981039346656037ull;
};

template <typename Process>
Measured measure (Process&& process)
{
    Measured m;
    const auto input = kalvo::bench::whiteNoise (2, blockSize * 64, 0.3f);
    juce::AudioBuffer<float> block (2, blockSize);
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    double busy = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, (b % 64) * blockSize, blockSize);

        const auto start = kalvo::bench::threadCpuSeconds();
        process (block);
        busy += kalvo::bench::threadCpuSeconds() - start;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                m.outputHash =
                    (m.outputHash ^ std::bit_cast<std::uint32_t> (block.getSample (ch, i))) * 1099511628211ull;
    }

    m.share = busy / seconds;
    return m;
}

Measured measureChain (const MasteringState& s)
{
    auto engine = MasteringEngine::create();
    engine->prepare ({ sampleRate, blockSize, 2, s.quality }, s);
    return measure (
        [&] (juce::AudioBuffer<float>& b)
        {
            float* channels[] = { b.getWritePointer (0), b.getWritePointer (1) };
            engine->process (channels, 2, b.getNumSamples());
        });
}
} // namespace

int main()
{
    std::printf ("Mastering chain, 48 kHz stereo, %d-sample blocks, share of one core:\n", blockSize);

    for (int quality : { MasteringState::performance, MasteringState::finalize })
    {
        auto defaults = initDefaultState();
        defaults.quality = quality;

        auto everything = defaults;
        everything.enabled.fill (true);
        everything.multiband = true;
        everything.clipEnabled = true;
        everything.imagerWidth = { 0.8f, 1.0f, 1.2f, 1.4f };
        for (auto& band : everything.eq)
        {
            band.enabled = true;
            band.dynamicRangeDb = -3.0f;
        }

        const auto name = quality == MasteringState::finalize ? "finalize" : "performance";
        const auto d = measureChain (defaults), e = measureChain (everything);
        std::printf ("  %-12s default chain   %6.2f %%, output %016llx\n", name, 100.0 * d.share,
                     (unsigned long long) d.outputHash);
        std::printf ("  %-12s every module on %6.2f %%, output %016llx\n", name, 100.0 * e.share,
                     (unsigned long long) e.outputHash);
    }

    LoudnessMeter meter;
    meter.prepare (sampleRate, 2);
    const auto share = measure ([&] (juce::AudioBuffer<float>& b) { meter.process (b, 0, b.getNumSamples()); }).share;
    std::printf ("Loudness meter alone: %.3f %% of one core, %.1f million stereo frames per second\n", 100.0 * share,
                 sampleRate / share / 1.0e6);
    return 0;
}
