/*
 * Turns the stage times into the per-sample values that the header's stepping uses, and starts,
 * releases or silences the envelope. Until updateRates has run, the attack step is zero and a note
 * never rises.
 */
#include "engine/dsp/AdsrEnvelope.h"

#include <algorithm>
#include <cmath>

namespace kalvo::engine
{

void AdsrEnvelope::setSampleRate (double newRate) noexcept
{
    sampleRate = newRate;
    updateRates();
}

void AdsrEnvelope::setChangedParameters (const Parameters& newParameters) noexcept
{
    // Kept unclamped for setParameters: a given sustain of 1.5 compared with the clamped 1.0 would
    // look changed at every call.
    givenParameters = newParameters;
    parameters = newParameters;
    parameters.sustainLevel = std::clamp (parameters.sustainLevel, 0.0f, 1.0f);
    updateRates();
}

void AdsrEnvelope::updateRates() noexcept
{
    auto samplesFor = [this] (float seconds) { return (float) sampleRate * std::max (seconds, minStageSeconds); };

    // ln (100): 99 % of the way after the stage time.
    constexpr float timeConstantsPerStage = 4.6051702f;

    // At 44100 Hz, 0.01 s is 441 samples, so each adds 1/441.
    attackStep = 1.0f / samplesFor (parameters.attackSeconds);
    decayCoefficient = std::exp (-timeConstantsPerStage / samplesFor (parameters.decaySeconds));
    releaseCoefficient = std::exp (-timeConstantsPerStage / samplesFor (parameters.releaseSeconds));
}

void AdsrEnvelope::noteOn() noexcept { stage = Stage::attack; }

void AdsrEnvelope::noteOff() noexcept
{
    if (stage != Stage::idle)
        stage = Stage::release;
}

void AdsrEnvelope::reset() noexcept
{
    stage = Stage::idle;
    level = 0.0f;
}

} // namespace kalvo::engine
