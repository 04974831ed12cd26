#pragma once

#include "audio/tabora/WavetableBank.h"

#include <array>
#include <cstddef>

namespace kalvo
{

/** One morphing wavetable oscillator of a voice, with up to four unison copies
    spread evenly over ±detune/2 semitones, each reading two neighbouring frames
    of its category with linear interpolation and blending them by the morph.
    Its sample is the copies' sum divided by their count: one mono signal that
    the voice pans. Audio thread; the ratios are recomputed only when count or
    detune change.
*/
class WavetableOscillator
{
public:
    static constexpr int maxUnison = 4;

    /** All copies back to phase 0. */
    void resetPhases() noexcept { phases.fill (0.0); }

    /** The next sample: category 0..7, morph 0..1 across the five frames, frequency in Hz. */
    float getNextSample (const WavetableBank& bank, int category, float morph, double frequency, double sampleRate,
                         int unisonCount, float detuneSemitones) noexcept
    {
        float out;
        render (bank, category, morph, nullptr, frequency, nullptr, sampleRate, unisonCount, detuneSemitones, &out, 1);
        return out;
    }

    /** numSamples samples into out (overwritten). morphs (null: morph for all)
        gives a morph per sample, pitchFactors (null: 1) a frequency factor per sample. */
    void render (const WavetableBank& bank, int category, float morph, const float* morphs, double frequency,
                 const float* pitchFactors, double sampleRate, int unisonCount, float detuneSemitones, float* out,
                 int numSamples) noexcept;

    /** The frequency ratio of a copy (1 with one copy). */
    double getRatio (int copy) const noexcept { return ratios[(std::size_t) copy]; }

private:
    void updateRatios (int count, float detune) noexcept;

    std::array<double, maxUnison> phases {};
    std::array<double, maxUnison> ratios { 1.0, 1.0, 1.0, 1.0 };
    int cachedCount = 1;
    float cachedDetune = 0.0f;
};

} // namespace kalvo
