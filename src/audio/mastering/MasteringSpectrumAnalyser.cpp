/*
 * Lines the chain's input up with its output and turns both into peak histories, a scope and band
 * levels. For each block pushInput must come first: it delays the input by the latency, reserves
 * queue slots and fills their input half; pushOutput then fills the output half of the same slots
 * and publishes them. makeVisualSnapshot drains the queue into rings and histories and analyses
 * the rings. Each queued sample carries a generation number, so that after a prepare the reader
 * discards what was queued before it.
 */
#include "audio/mastering/MasteringSpectrumAnalyser.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kalvo::mastering
{

namespace
{
constexpr float sampleClamp = 1.0e6f;
constexpr float riseAtOnceFallDb = 1.5f, fallWithoutAudioDb = 3.0f;

float sanitise (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // An exponent of all ones means infinity or NaN; a NaN in a ring would spoil the whole
    // transform.
    if ((bits & 0x7f800000u) == 0x7f800000u)
        return 0.0f;

    return juce::jlimit (-sampleClamp, sampleClamp, x);
}
} // namespace

MasteringSpectrumAnalyser::MasteringSpectrumAnalyser()
    : inLeft (queueCapacity), inRight (queueCapacity), outLeft (queueCapacity), outRight (queueCapacity),
      gains (queueCapacity), sampleIndex (queueCapacity), generationTag (queueCapacity), ringInL (ringLength),
      ringInR (ringLength), ringOutL (ringLength), ringOutR (ringLength), transform (2 * ringLength),
      power (ringLength / 2)
{
}

void MasteringSpectrumAnalyser::prepare (double sampleRate, int latencySamples)
{
    // The count is odd while the fields below change, say 4, 5, 6, and the reader returns its last
    // snapshot when it sees an odd one. The delay lines have no guard of their own, so no push may
    // run during this call.
    generation.fetch_add (1);
    delayLeft.assign ((size_t) std::max (0, latencySamples), 0.0f);
    delayRight.assign ((size_t) std::max (0, latencySamples), 0.0f);
    rate.store (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 48000.0, std::memory_order_relaxed);
    delayIndex = 0;
    reservedSize1 = reservedSize2 = 0;
    primed = false;
    generation.fetch_add (1);
}

void MasteringSpectrumAnalyser::pushInput (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto before = pushedSamples;
    // Counted even when nothing gets stored, so that a pause shows up as a jump in sampleIndex.
    pushedSamples += std::max (0, numSamples);

    if (! active.load (std::memory_order_relaxed))
    {
        primed = false;
        return;
    }

    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    const auto delayLength = (int) delayLeft.size();

    if (! primed)
    {
        // The delay line starts out with zeros or stale audio, so the first delayLength samples it
        // gives out are not queued. With a latency of 1000 and blocks of 512, the first block
        // skips 512, the second skips 488 and asks for 24 slots.
        samplesToSkip = delayLength;
        primed = true;
    }

    reservedOffset = std::min (samplesToSkip, numSamples);
    samplesToSkip -= reservedOffset;
    // When the regions are smaller than asked for, the rest of the block is dropped and the gap
    // makes the reader start over.
    const auto regions = fifo.prepareToWrite (numSamples - reservedOffset);
    reservedStart1 = regions.start1;
    reservedSize1 = regions.size1;
    reservedStart2 = regions.start2;
    reservedSize2 = regions.size2;

    const auto reserved = reservedSize1 + reservedSize2;
    const auto tag = generation.load (std::memory_order_relaxed);
    const auto* right = channels[std::min (1, numChannels - 1)];

    for (int i = 0; i < numSamples; ++i)
    {
        auto l = sanitise (channels[0][i]);
        auto r = sanitise (right[i]);

        if (delayLength > 0)
        {
            // The new sample takes the place of the one written delayLength samples ago, which
            // comes out. This runs for skipped and dropped samples too, or the line would lose its
            // timing.
            std::swap (l, delayLeft[(size_t) delayIndex]);
            std::swap (r, delayRight[(size_t) delayIndex]);
            delayIndex = delayIndex + 1 == delayLength ? 0 : delayIndex + 1;
        }

        const auto k = i - reservedOffset;

        if (k >= 0 && k < reserved)
        {
            // Maps k across the wrap: with start1 1000, size1 24 and start2 0, k = 30 lands in
            // slot 6.
            const auto slot = (size_t) (k < reservedSize1 ? reservedStart1 + k : reservedStart2 + k - reservedSize1);
            inLeft[slot] = l;
            inRight[slot] = r;
            sampleIndex[slot] = before + i;
            generationTag[slot] = tag;
        }
    }
}

void MasteringSpectrumAnalyser::pushOutput (const float* const* channels, int numChannels, int numSamples,
                                            float maximizerGainDb) noexcept
{
    const auto reserved = reservedSize1 + reservedSize2;

    if (reserved == 0)
        return;

    const auto gain = std::isfinite (maximizerGainDb) && maximizerGainDb < 0.0f ? maximizerGainDb : 0.0f;
    const auto available = channels != nullptr && numChannels > 0;

    for (int k = 0; k < reserved; ++k)
    {
        const auto slot = (size_t) (k < reservedSize1 ? reservedStart1 + k : reservedStart2 + k - reservedSize1);
        // Skips the same leading samples as pushInput, so both halves of a slot belong to one
        // moment; if this block is shorter, the rest is silence.
        const auto i = reservedOffset + k;
        const auto inBlock = available && i < numSamples;
        outLeft[slot] = inBlock ? sanitise (channels[0][i]) : 0.0f;
        outRight[slot] = inBlock ? sanitise (channels[std::min (1, numChannels - 1)][i]) : 0.0f;
        gains[slot] = gain;
    }

    // Only now are the slots handed to the reader, as both halves are written. Zeroing the sizes
    // makes a second call without a new pushInput do nothing.
    fifo.finishedWrite (reserved);
    reservedSize1 = reservedSize2 = 0;
}

void MasteringSpectrumAnalyser::resetAnalysis (double sampleRate)
{
    current = {};
    current.sampleRate = sampleRate;

    for (auto* ring : { &ringInL, &ringInR, &ringOutL, &ringOutR })
        std::fill (ring->begin(), ring->end(), 0.0f);

    inputHistory.fill (0.0f);
    outputHistory.fill (0.0f);
    gainHistory.fill (0.0f);
    ringIndex = historyPosition = stepCount = 0;
    stepInput = stepOutput = stepGain = 0.0f;
    scopePoints = 0;
    continuous = false;
}

MasteringVisualSnapshot MasteringSpectrumAnalyser::makeVisualSnapshot()
{
    const auto g = generation.load();
    const auto sampleRate = rate.load (std::memory_order_relaxed);

    // The second load confirms that the rate belongs to generation g. Otherwise the queue is left
    // untouched for the next call.
    if ((g & 1) != 0 || generation.load() != g)
    {
        current.updated = false;
        return current;
    }

    if (g != lastGeneration || std::abs (current.sampleRate - sampleRate) > 0.001)
    {
        resetAnalysis (sampleRate);
        lastGeneration = g;
    }

    const auto [start1, size1, start2, size2] = fifo.prepareToRead (fifo.getNumReady());
    const auto entries = size1 + size2;
    const auto stepLength = std::max (1, (int) std::floor (0.01 * sampleRate));
    const auto stride = std::max (1, entries / MasteringVisualSnapshot::scopeLength);
    int accepted = 0;

    for (int k = 0; k < entries; ++k)
    {
        const auto slot = (size_t) (k < size1 ? start1 + k : start2 + k - size1);

        if (generationTag[slot] != g)
            continue;

        // A gap would join unrelated audio in the rings, so everything gathered so far is thrown
        // away.
        if (continuous && sampleIndex[slot] != lastIndex + 1)
        {
            resetAnalysis (sampleRate);
            accepted = 0;
        }

        lastIndex = sampleIndex[slot];
        continuous = true;

        const auto r = (size_t) ringIndex;
        ringInL[r] = inLeft[slot];
        ringInR[r] = inRight[slot];
        ringOutL[r] = outLeft[slot];
        ringOutR[r] = outRight[slot];
        ringIndex = (ringIndex + 1) % ringLength;

        stepInput = std::max ({ stepInput, std::abs (inLeft[slot]), std::abs (inRight[slot]) });
        stepOutput = std::max ({ stepOutput, std::abs (outLeft[slot]), std::abs (outRight[slot]) });
        stepGain = std::min (stepGain, gains[slot]);

        // A step lasts 10 ms, 480 samples at 48000 Hz, and an unfinished one carries over to the
        // next call.
        if (++stepCount >= stepLength)
        {
            const auto h = (size_t) historyPosition;
            inputHistory[h] = stepInput;
            outputHistory[h] = stepOutput;
            gainHistory[h] = stepGain;
            historyPosition = (historyPosition + 1) % MasteringVisualSnapshot::historyLength;
            stepCount = 0;
            stepInput = stepOutput = stepGain = 0.0f;
        }

        if (accepted % stride == 0 && scopePoints < MasteringVisualSnapshot::scopeLength)
        {
            current.scopeLeft[(size_t) scopePoints] = outLeft[slot];
            current.scopeRight[(size_t) scopePoints] = outRight[slot];
            ++scopePoints;
        }

        ++accepted;
    }

    fifo.finishedRead (entries);
    current.updated = accepted > 0;

    for (auto i = (size_t) scopePoints; i < (size_t) MasteringVisualSnapshot::scopeLength; ++i)
        current.scopeLeft[i] = current.scopeRight[i] = 0.0f;

    scopePoints = 0;

    for (size_t i = 0; i < (size_t) MasteringVisualSnapshot::historyLength; ++i)
    {
        const auto from = (historyPosition + i) % (size_t) MasteringVisualSnapshot::historyLength;
        current.inputPeakHistory[i] = inputHistory[from];
        current.outputPeakHistory[i] = outputHistory[from];
        current.gainHistoryDb[i] = gainHistory[from];
    }

    if (current.updated)
    {
        analyseSpectrum (ringInL, ringInR, current.inputSpectrumDb);
        analyseSpectrum (ringOutL, ringOutR, current.outputSpectrumDb);
    }
    else
    {
        // Without new audio the bands sink 3 dB per call: from -40 dB they reach the floor after
        // 20 calls.
        for (auto* bands : { &current.inputSpectrumDb, &current.outputSpectrumDb })
            for (auto& b : *bands)
                b = std::max (-100.0f, b - fallWithoutAudioDb);
    }

    return current;
}

void MasteringSpectrumAnalyser::analyseSpectrum (const std::vector<float>& left, const std::vector<float>& right,
                                                 std::array<float, MasteringVisualSnapshot::numBands>& bands)
{
    const auto sampleRate = current.sampleRate;
    std::fill (power.begin(), power.end(), 0.0);

    for (const auto* ring : { &left, &right })
    {
        for (int i = 0; i < ringLength; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (ringLength - 1));
            // Reads from the oldest sample on, so the window's zero ends fall on the ends of the
            // signal and hide the jump between them.
            transform[(size_t) i] = (float) window * (*ring)[(size_t) ((ringIndex + i) % ringLength)];
        }

        std::fill (transform.begin() + ringLength, transform.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (transform.data(), true);

        // Averages the power of the two channels, so a tone in one channel only reads about 3 dB
        // below the same tone in both.
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += 0.5 * (double) transform[k] * (double) transform[k];
    }

    const auto lastBin = (int) power.size() - 1;

    for (int j = 0; j < MasteringVisualSnapshot::numBands; ++j)
    {
        const auto lo = MasteringVisualSnapshot::bandEdgeHz (j), hi = MasteringVisualSnapshot::bandEdgeHz (j + 1);
        auto level = -100.0f;

        if (lo < sampleRate * 0.5)
        {
            const auto first = juce::jlimit (1, lastBin, (int) std::floor (lo * ringLength / sampleRate));
            // Edges round outwards and last never falls below first, so a band narrower than one
            // bin still reads one.
            const auto last = std::max (first, std::min ((int) std::ceil (hi * ringLength / sampleRate), lastBin));
            double m = 0.0;

            for (int k = first; k <= last; ++k)
                m = std::max (m, std::sqrt (power[(size_t) k]) / 512.0);

            if (m > 0.0)
                level = (float) std::max (-100.0, 20.0 * std::log10 (m));
        }

        // Rises at once and falls by at most 1.5 dB per call: from -20 dB, a level of -60 gives
        // -21.5 and one of -10 gives -10.
        bands[(size_t) j] = std::max (bands[(size_t) j] - riseAtOnceFallDb, level);
    }
}

} // namespace kalvo::mastering
