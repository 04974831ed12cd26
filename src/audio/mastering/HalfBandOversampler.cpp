#include "audio/mastering/HalfBandOversampler.h"
#include "audio/mastering/FirSums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvo::mastering
{
namespace
{
/** The symmetric pairs of a half-band FIR: tap t multiplies the sample t
    after each output's oldest plus the one t before its newest. */
struct SymmetricPairs
{
    const float *oldest, *newest;

    template <typename V>
    [[gnu::always_inline]] void at (int i, int t, V& samples) const noexcept
    {
        V a, b;
        fir::load (a, oldest + i + t);
        fir::load (b, newest + i - t);
        samples = a + b;
    }
};

/** Whole groups of output samples, so sums and both histories must have room
    for numSamples rounded up. */
void halfBandSumsPlain (const float* oldest, const float* newest, const float* taps, int numTaps, float* sums,
                        int numSamples) noexcept
{
    fir::sumTaps<fir::Floats4> (SymmetricPairs { oldest, newest }, taps, numTaps, sums, numSamples);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
[[gnu::target ("avx")]] void halfBandSumsAvx (const float* oldest, const float* newest, const float* taps, int numTaps,
                                              float* sums, int numSamples) noexcept
{
    fir::sumTaps<fir::Floats8> (SymmetricPairs { oldest, newest }, taps, numTaps, sums, numSamples);
}
#else
void halfBandSumsAvx (const float* oldest, const float* newest, const float* taps, int numTaps, float* sums,
                      int numSamples) noexcept
{
    halfBandSumsPlain (oldest, newest, taps, numTaps, sums, numSamples);
}
#endif

/** The taps a half-band FIR sums in pairs (every other one below the centre),
    its centre tap and half its order. */
struct HalfBandTaps
{
    std::vector<float> paired;
    float centre = 0.0f;
    int halfOrder = 0;
};

HalfBandTaps designHalfBand (float transitionWidth, float stopbandDb)
{
    const auto fir =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
    const auto* h = fir->getRawCoefficients();
    HalfBandTaps taps;
    taps.halfOrder = (int) fir->getFilterOrder() / 2;
    taps.centre = h[taps.halfOrder];

    for (int k = 0; k < taps.halfOrder; k += 2)
        taps.paired.push_back (h[k]);

    // Half the order odd: the centre sits among the taps that carry samples (an
    // even half order would leave the upsampler's odd outputs at zero).
    jassert (taps.halfOrder % 2 == 1);
    return taps;
}
} // namespace

/** One 2x stage. Its histories hold the samples its filters still need before
    the block's own (those of earlier blocks), then the block's. */
struct HalfBandOversampler::Stage
{
    HalfBandTaps up, down;
    int oddDelay = 0; // the down filter's centre path, in input pairs
    int stride = 0; // per channel in each history
    juce::AudioBuffer<float> output; // the upsampled block, 2x this stage's input
    std::vector<float> upHistory, evenHistory, oddHistory; // twice the input; even and odd input of the down filter

    void prepare (int numChannels, int maximumInput, int index)
    {
        // As juce::dsp::Oversampling chooses them at maximum quality.
        const auto widthScale = index == 0 ? 0.5f : 1.0f;
        up = designHalfBand (0.10f * widthScale, -90.0f + 10.0f * (float) index);
        down = designHalfBand (0.12f * widthScale, -75.0f + 10.0f * (float) index);
        oddDelay = down.halfOrder / 2 + 1;
        stride = std::max ({ up.halfOrder, down.halfOrder, oddDelay }) + maximumInput + fir::widestGroup;
        output.setSize (numChannels, 2 * maximumInput);
        upHistory.assign ((size_t) (numChannels * stride), 0.0f);
        evenHistory.assign ((size_t) (numChannels * stride), 0.0f);
        oddHistory.assign ((size_t) (numChannels * stride), 0.0f);
        output.clear();
    }

    float getLatencyInSamples() const noexcept { return (float) (2 * up.halfOrder + 2 * down.halfOrder) * 0.5f; }

    void processUp (const float* in, int channel, int n, HalfBandSums sumsOf, float* sums) noexcept
    {
        const auto past = up.halfOrder;
        auto* h = upHistory.data() + channel * stride;
        auto* out = output.getWritePointer (channel);

        for (int i = 0; i < n; ++i)
            h[past + i] = 2.0f * in[i];

        sumsOf (h, h + past, up.paired.data(), (int) up.paired.size(), sums, n);
        const auto* centre = h + (past + 1) / 2;

        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = sums[i];
            out[2 * i + 1] = centre[i] * up.centre;
        }

        std::memmove (h, h + n, (size_t) past * sizeof (float));
    }

    void processDown (float* out, int channel, int n, HalfBandSums sumsOf, float* sums) noexcept
    {
        const auto past = down.halfOrder;
        auto* even = evenHistory.data() + channel * stride;
        auto* odd = oddHistory.data() + channel * stride;
        const auto* in = output.getReadPointer (channel);

        for (int i = 0; i < n; ++i)
        {
            even[past + i] = in[2 * i];
            odd[oddDelay + i] = in[2 * i + 1];
        }

        sumsOf (even, even + past, down.paired.data(), (int) down.paired.size(), sums, n);

        for (int i = 0; i < n; ++i)
            out[i] = sums[i] + odd[i] * down.centre;

        std::memmove (even, even + n, (size_t) past * sizeof (float));
        std::memmove (odd, odd + n, (size_t) oddDelay * sizeof (float));
    }

    void reset() noexcept
    {
        output.clear();
        std::fill (upHistory.begin(), upHistory.end(), 0.0f);
        std::fill (evenHistory.begin(), evenHistory.end(), 0.0f);
        std::fill (oddHistory.begin(), oddHistory.end(), 0.0f);
    }
};

HalfBandOversampler::HalfBandOversampler() = default;
HalfBandOversampler::~HalfBandOversampler() = default;

void HalfBandOversampler::prepare (int channels, int stageCount, int maximumBlockSize)
{
    jassert (channels > 0 && stageCount >= 1 && stageCount <= 4 && maximumBlockSize > 0);
    numChannels = channels;
    numStages = stageCount;
    halfBandSums = fir::hasAvx() ? halfBandSumsAvx : halfBandSumsPlain;
    stages = std::vector<Stage> ((size_t) numStages);

    // The latency as juce::dsp::Oversampling adds it up, in float, and the
    // fractional delay it adds to make it whole.
    auto uncompensated = 0.0f;
    int maximumInput = maximumBlockSize, order = 1;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].prepare (channels, maximumInput, (int) s);
        maximumInput *= 2;
        order *= 2;
        uncompensated += stages[s].getLatencyInSamples() / (float) order;
    }

    sums.assign ((size_t) (maximumInput / 2 + fir::widestGroup), 0.0f);
    compensationDelay = 1.0f - (uncompensated - std::floor (uncompensated));

    if (compensationDelay == 1.0f)
        compensationDelay = 0.0f;
    else if (compensationDelay < 0.618f)
        compensationDelay += 1.0f;

    latency = uncompensated + compensationDelay;
    compensation.prepare ({ 0.0, (juce::uint32) maximumBlockSize, (juce::uint32) channels });
    compensation.setDelay (compensationDelay);
    reset();
}

juce::dsp::AudioBlock<float>
    HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    auto n = (int) input.getNumSamples();

    for (size_t c = 0; c < input.getNumChannels(); ++c)
        stages.front().processUp (input.getChannelPointer (c), (int) c, n, halfBandSums, sums.data());

    for (size_t s = 1; s < stages.size(); ++s)
    {
        n *= 2;

        for (int c = 0; c < numChannels; ++c)
            stages[s].processUp (stages[s - 1].output.getReadPointer (c), c, n, halfBandSums, sums.data());
    }

    return juce::dsp::AudioBlock<float> (stages.back().output).getSubBlock (0, (size_t) (2 * n));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    auto n = (int) output.getNumSamples() << (stages.size() - 1);

    for (size_t s = stages.size() - 1; s > 0; --s)
    {
        for (int c = 0; c < numChannels; ++c)
            stages[s].processDown (stages[s - 1].output.getWritePointer (c), c, n, halfBandSums, sums.data());

        n /= 2;
    }

    for (size_t c = 0; c < output.getNumChannels(); ++c)
        stages.front().processDown (output.getChannelPointer (c), (int) c, n, halfBandSums, sums.data());

    if (compensationDelay > 0.0f)
    {
        juce::dsp::ProcessContextReplacing<float> context (output);
        compensation.process (context);
    }
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& s : stages)
        s.reset();

    compensation.reset();
}

} // namespace kalvo::mastering
