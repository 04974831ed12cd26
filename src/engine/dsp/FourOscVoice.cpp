#include "engine/dsp/FourOscVoice.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kalvo::engine
{

namespace
{
constexpr double fadeOutSeconds = 0.002;
constexpr int filterUpdateIntervalSamples = 16;

inline double noteToHz (double note) noexcept { return 440.0 * std::exp2 ((note - 69.0) / 12.0); }
}

double FourOscVoice::PitchToHz::get (double pitch) noexcept
{
    // Compared bit for bit, so the result is always what noteToHz gives.
    if (std::memcmp (&pitch, &lastPitch, sizeof (pitch)) != 0)
    {
        lastPitch = pitch;
        lastHz = noteToHz (pitch);
    }

    return lastHz;
}

void FourOscVoice::prepare (double newRate) noexcept
{
    sampleRate = newRate;

    for (auto& o : oscillators)
        o.setSampleRate (newRate);

    ampEnvelope.setSampleRate (newRate);
    filterEnvelope.setSampleRate (newRate);
    fadeStep = (float) (1.0 / juce::jmax (1.0, fadeOutSeconds * newRate));
    coefficientsCutoffNote = std::numeric_limits<float>::quiet_NaN(); // set again at the new rate
    reset();
}

void FourOscVoice::reset() noexcept
{
    active = false;
    fadingOut = false;
    goIdleAfterFade = false;
    fadeGain = 1.0f;
    note = pendingNote = -1;
    ampEnvelope.reset();
    filterEnvelope.reset();
    filter.reset();
}

void FourOscVoice::beginNote (int newNote, float newVelocity, int newChannel, bool restartOscillators) noexcept
{
    note = newNote;
    velocity = newVelocity;
    channel = juce::jlimit (1, 16, newChannel);
    active = true;

    if (restartOscillators)
    {
        filter.reset();
        ampEnvelope.reset();
        filterEnvelope.reset();

        // Spread start phases so that stacked oscillators do not all add at one instant.
        for (size_t i = 0; i < oscillators.size(); ++i)
            oscillators[i].reset (0.25 * (double) i);
    }

    ampEnvelope.noteOn();
    filterEnvelope.noteOn();
}

void FourOscVoice::start (int newNote, float newVelocity, int newChannel) noexcept
{
    fadingOut = false;
    goIdleAfterFade = false;
    fadeGain = 1.0f;
    beginNote (newNote, newVelocity, newChannel, true);
}

void FourOscVoice::steal (int newNote, float newVelocity, int newChannel) noexcept
{
    if (! active)
    {
        start (newNote, newVelocity, newChannel);
        return;
    }

    pendingNote = newNote;
    pendingVelocity = newVelocity;
    pendingChannel = newChannel;
    fadingOut = true;
    goIdleAfterFade = false;
}

void FourOscVoice::retrigger (int newNote, float newVelocity, int newChannel) noexcept
{
    if (! active || fadingOut)
    {
        steal (newNote, newVelocity, newChannel);
        return;
    }

    beginNote (newNote, newVelocity, newChannel, false);
}

void FourOscVoice::retune (int newNote, int newChannel) noexcept
{
    if (fadingOut && pendingNote >= 0)
    {
        pendingNote = newNote;
        pendingChannel = newChannel;
        return;
    }

    note = newNote;
    channel = juce::jlimit (1, 16, newChannel);
}

void FourOscVoice::release() noexcept
{
    if (fadingOut && pendingNote >= 0)
    {
        // The note that was waiting for the fade is let go before it began.
        pendingNote = -1;
        goIdleAfterFade = true;
        return;
    }

    ampEnvelope.noteOff();
    filterEnvelope.noteOff();
}

void FourOscVoice::stopQuickly() noexcept
{
    if (! active)
        return;

    pendingNote = -1;
    fadingOut = true;
    goIdleAfterFade = true;
}

bool FourOscVoice::renderNextSubBlock (const Settings& settings, float* output, int numSamples) noexcept
{
    if (! active)
        return false;

    jassert (numSamples <= maxSubBlockSamples);

    ampEnvelope.setParameters (settings.ampEnvelope);
    filterEnvelope.setParameters (settings.filterEnvelope);

    const float bend = settings.channelBendSemitones != nullptr ? settings.channelBendSemitones[channel] : 0.0f;

    float mix[maxSubBlockSamples] = {};
    bool anyOscillator = false;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& o = settings.oscillators[(size_t) i];
        auto& osc = oscillators[(size_t) i];
        osc.setShape (o.waveShape);

        if (o.waveShape == PolyBlepOscillator::off || (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            continue;

        anyOscillator = true;
        const double hz = pitchToHz[(size_t) i].get ((double) note + bend + o.semitoneOffset);
        osc.renderAdding (mix, numSamples, hz, o.pulseWidth, o.gainStart,
                          (o.gainEnd - o.gainStart) / (float) numSamples);
    }

    const bool filtered = settings.filterType != StateVariableFilter::off;
    const float baseCutoffNote = settings.filterNote + bend;

    for (int s = 0; s < numSamples; ++s)
    {
        const float filterLevel = filterEnvelope.getNextSample();

        if (filtered)
        {
            if (s % filterUpdateIntervalSamples == 0)
            {
                const float cutoffNote =
                    baseCutoffNote + settings.filterAmount * filterLevel * filterEnvelopeRangeSemitones;

                // A held cutoff (the envelope at its sustain) makes the very same coefficients.
                if (cutoffNote != coefficientsCutoffNote || settings.filterResonance != coefficientsResonance)
                {
                    filter.setCoefficients (sampleRate, (float) noteToHz (cutoffNote), settings.filterResonance);
                    coefficientsCutoffNote = cutoffNote;
                    coefficientsResonance = settings.filterResonance;
                }
            }

            mix[s] = filter.processSample (settings.filterType, mix[s]);
        }

        float gain = ampEnvelope.getNextSample() * velocity;

        if (fadingOut)
        {
            fadeGain -= fadeStep;

            if (fadeGain <= 0.0f)
            {
                fadeGain = 0.0f;
                fadingOut = false;
            }

            gain *= fadeGain;
        }

        output[s] += anyOscillator ? mix[s] * gain : 0.0f;

        if (! fadingOut && fadeGain <= 0.0f)
        {
            // The fade has ended: start the waiting note, or go idle.
            fadeGain = 1.0f;

            if (pendingNote >= 0 && ! goIdleAfterFade)
            {
                const int next = pendingNote;
                pendingNote = -1;
                beginNote (next, pendingVelocity, pendingChannel, true);
            }
            else
            {
                reset();
                return false;
            }
        }
        else if (! ampEnvelope.isActive())
        {
            reset();
            return false;
        }
    }

    filter.snapToZero();
    return true;
}

} // namespace kalvo::engine
