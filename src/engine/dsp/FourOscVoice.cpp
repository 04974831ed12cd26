#include "engine/dsp/FourOscVoice.h"

#include "engine/dsp/ControlRateMath.h"
#include "engine/dsp/StateVariableFilterQuad.h"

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

float FourOscVoice::warpedCutoffOf (float cutoffNote, float sampleRate) noexcept
{
    // The cutoff is kept from 10 Hz to 0.49 of the rate, as StateVariableFilter::setCoefficients keeps it.
    const float note = std::isfinite (cutoffNote) ? juce::jlimit (-200.0f, 400.0f, cutoffNote) : 69.0f;
    const float hz = juce::jlimit (10.0f, sampleRate * 0.49f, 440.0f * controlmath::exp2 ((note - 69.0f) / 12.0f));
    return controlmath::tanOfPiTimes (juce::jmin (0.49f, hz / sampleRate));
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

bool FourOscVoice::renderOscillators (const Settings& settings, float* mix, int numSamples) noexcept
{
    ampEnvelope.setParameters (settings.ampEnvelope);
    filterEnvelope.setParameters (settings.filterEnvelope);

    const float bend = bendOf (settings);
    bool anyOscillator = false;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& o = settings.oscillators[(size_t) i];
        auto& osc = oscillators[(size_t) i];
        osc.setShape (o.waveShape);

        if (o.waveShape == PolyBlepOscillator::off || (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            continue;

        anyOscillator = true;
        osc.renderAdding (mix, numSamples, oscillatorHz (i, bend, o.semitoneOffset), o.pulseWidth, o.gainStart,
                          (o.gainEnd - o.gainStart) / (float) numSamples);
    }

    return anyOscillator;
}

bool FourOscVoice::renderOscillatorsInterleaved (FourOscVoice* const* group, int numVoices, const Settings& settings,
                                                 float* interleaved, int numSamples) noexcept
{
    // Oscillator i of every voice at once: the settings that choose what sounds are the group's.
    for (int v = 0; v < numVoices; ++v)
    {
        group[v]->ampEnvelope.setParameters (settings.ampEnvelope);
        group[v]->filterEnvelope.setParameters (settings.filterEnvelope);
    }

    bool anyOscillator = false;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& o = settings.oscillators[(size_t) i];
        PolyBlepOscillator* lanes[PolyBlepOscillator::numLanes] {};
        double hz[PolyBlepOscillator::numLanes] {};

        for (int v = 0; v < numVoices; ++v)
        {
            lanes[v] = &group[v]->oscillators[(size_t) i];
            lanes[v]->setShape (o.waveShape);
        }

        if (o.waveShape == PolyBlepOscillator::off || (o.gainStart <= 0.0f && o.gainEnd <= 0.0f))
            continue;

        anyOscillator = true;

        for (int v = 0; v < numVoices; ++v)
            hz[v] = group[v]->oscillatorHz (i, group[v]->bendOf (settings), o.semitoneOffset);

        PolyBlepOscillator::renderAddingInterleaved (lanes, numVoices, hz, o.pulseWidth, o.gainStart,
                                                     (o.gainEnd - o.gainStart) / (float) numSamples, interleaved,
                                                     numSamples);
    }

    return anyOscillator;
}

void FourOscVoice::updateFilterCoefficients (const Settings& settings, float baseCutoffNote, float filterLevel) noexcept
{
    const float cutoffNote = baseCutoffNote + settings.filterAmount * filterLevel * filterEnvelopeRangeSemitones;

    // A held cutoff (the envelope at its sustain) makes the very same coefficients.
    if (cutoffNote != coefficientsCutoffNote || settings.filterResonance != coefficientsResonance)
    {
        filter.setWarpedCoefficients (warpedCutoffOf (cutoffNote, (float) sampleRate), settings.filterResonance);
        coefficientsCutoffNote = cutoffNote;
        coefficientsResonance = settings.filterResonance;
    }
}

bool FourOscVoice::renderNextSubBlock (const Settings& settings, float* output, int numSamples) noexcept
{
    if (! active)
        return false;

    jassert (numSamples <= maxSubBlockSamples);

    float mix[maxSubBlockSamples] = {};
    // The cutoff follows the bend of the channel the sub-block began on, even when a waiting note starts in it.
    const float baseCutoffNote = settings.filterNote + bendOf (settings);
    const bool anyOscillator = renderOscillators (settings, mix, numSamples);
    const bool filtered = settings.filterType != StateVariableFilter::off;

    for (int s = 0; s < numSamples; ++s)
    {
        const float filterLevel = filterEnvelope.getNextSample();

        if (filtered)
        {
            if (s % filterUpdateIntervalSamples == 0)
                updateFilterCoefficients (settings, baseCutoffNote, filterLevel);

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

unsigned FourOscVoice::renderGroup (FourOscVoice* const* group, int numVoices, const Settings& settings,
                                    float* const* outputs, int numSamples) noexcept
{
    constexpr int lanes = StateVariableFilterQuad::numLanes;
    static_assert (lanes == PolyBlepOscillator::numLanes);
    jassert (numVoices >= 1 && numVoices <= lanes && numSamples <= maxSubBlockSamples);

    // Interleaved by sample: frame s holds lane v at s * lanes + v.
    float mix[maxSubBlockSamples * lanes] = {}, gains[maxSubBlockSamples * lanes] = {};
    StateVariableFilter::Coefficients coefficients[2][lanes];
    int samplesOf[lanes] {};
    unsigned finished = 0;
    const bool filtered = settings.filterType != StateVariableFilter::off;

    for (int v = 0; v < numVoices; ++v)
        jassert (group[v]->canRenderInGroup());

    // Oscillators render sample-parallel: across voices only when every lane has one.
    bool anyOscillator = false;

    if (numVoices == lanes)
        anyOscillator = renderOscillatorsInterleaved (group, numVoices, settings, mix, numSamples);
    else
        for (int v = 0; v < numVoices; ++v)
        {
            float own[maxSubBlockSamples] = {};
            anyOscillator = group[v]->renderOscillators (settings, own, numSamples) || anyOscillator;

            for (int i = 0; i < numSamples; ++i)
                mix[i * lanes + v] = own[i];
        }

    for (int v = 0; v < numVoices; ++v)
    {
        auto& voice = *group[v];
        const float baseCutoffNote = settings.filterNote + voice.bendOf (settings);
        // Both envelopes step as the single-voice loop steps them, up to the end of a release.
        float ampLevels[maxSubBlockSamples], filterLevels[maxSubBlockSamples];
        const int s = voice.ampEnvelope.getNextSamples (ampLevels, numSamples);
        voice.filterEnvelope.getNextSamples (filterLevels, s);

        if (! voice.ampEnvelope.isActive())
            finished |= 1u << v;

        for (int i = 0; i < s; ++i)
            gains[i * lanes + v] = ampLevels[i] * voice.velocity;

        if (filtered)
            for (int i = 0; i < s; i += filterUpdateIntervalSamples)
            {
                voice.updateFilterCoefficients (settings, baseCutoffNote, filterLevels[i]);
                coefficients[i / filterUpdateIntervalSamples][v] = voice.filter.getCoefficients();
            }

        samplesOf[v] = s;

        // A filter update the voice did not live to reach keeps the lane's last coefficients.
        if (filtered && s <= filterUpdateIntervalSamples && numSamples > filterUpdateIntervalSamples)
            coefficients[1][v] = coefficients[0][v];
    }

    if (filtered)
    {
        StateVariableFilter* filters[lanes] {};

        for (int v = 0; v < numVoices; ++v)
            filters[v] = &group[v]->filter;

        for (int v = numVoices; v < lanes; ++v)
            coefficients[0][v] = coefficients[1][v] = {};

        StateVariableFilterQuad quad;
        quad.load (filters, numVoices);

        for (int from = 0; from < numSamples; from += filterUpdateIntervalSamples)
            quad.process (settings.filterType, group[0]->filter.isBandPassUnitGain(),
                          coefficients[from / filterUpdateIntervalSamples], mix + from * lanes,
                          juce::jmin (filterUpdateIntervalSamples, numSamples - from));

        quad.store();
    }

    for (int v = 0; v < numVoices; ++v)
    {
        auto* output = outputs[v];

        for (int s = 0; s < samplesOf[v]; ++s)
            output[s] += anyOscillator ? mix[s * lanes + v] * gains[s * lanes + v] : 0.0f;

        if ((finished & (1u << v)) != 0)
            group[v]->reset();
        else
            group[v]->filter.snapToZero();
    }

    return finished;
}

} // namespace kalvo::engine
