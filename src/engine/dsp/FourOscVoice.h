#pragma once

#include "engine/dsp/AdsrEnvelope.h"
#include "engine/dsp/PolyBlepOscillator.h"
#include "engine/dsp/StateVariableFilter.h"

#include <array>
#include <limits>

namespace kalvo::engine
{

/** One voice of the four-oscillator synth: four band-limited oscillators, a
    state-variable filter swept by its own envelope, and an amplitude envelope.

    Rendered in short sub-blocks (at most maxSubBlockSamples) whose settings the
    synth has smoothed; oscillator gains ramp across each sub-block. A voice that
    is stolen fades out over a couple of milliseconds before its new note starts.
    Audio thread; no allocation.
*/
class FourOscVoice
{
public:
    static constexpr int numOscillators = 4;
    static constexpr int maxSubBlockSamples = 32;
    /** The most voices renderGroup takes at once. */
    static constexpr int maxGroupVoices = 8;

    /** How far the filter envelope moves the cutoff at an amount of 1, in semitones. */
    static constexpr float filterEnvelopeRangeSemitones = 72.0f;

    struct Settings
    {
        struct Oscillator
        {
            int waveShape = PolyBlepOscillator::off;
            float gainStart = 0.0f, gainEnd = 0.0f; // linear, ramped across the sub-block
            float semitoneOffset = 0.0f; // tune plus fine tune
            float pulseWidth = 0.5f;
        };

        std::array<Oscillator, numOscillators> oscillators;
        int filterType = StateVariableFilter::off;
        float filterNote = 69.0f; // cutoff as a note number
        float filterResonance = 0.0f; // 0..1
        float filterAmount = 0.0f; // -1..1
        AdsrEnvelope::Parameters ampEnvelope, filterEnvelope;
        const float* channelBendSemitones = nullptr; // 17 entries, by MIDI channel 1..16
    };

    void prepare (double sampleRate) noexcept;

    /** An idle voice starts at once. */
    void start (int note, float velocity, int channel) noexcept;

    /** A sounding voice fades out, then starts the note. */
    void steal (int note, float velocity, int channel) noexcept;

    /** The envelopes restart from where they are (same voice, new key in mono mode). */
    void retrigger (int note, float velocity, int channel) noexcept;

    /** Only the pitch follows the new key (legato). */
    void retune (int note, int channel) noexcept;

    void release() noexcept;

    /** Fades out quickly and goes idle (voice count lowered, all sound off). */
    void stopQuickly() noexcept;

    /** Silences at once, without a fade (transport reset). */
    void reset() noexcept;

    bool isActive() const noexcept { return active; }
    int getNote() const noexcept { return note; }

    /** Adds numSamples (<= maxSubBlockSamples) of mono output. Returns false when
        the voice finished during this call. */
    bool renderNextSubBlock (const Settings&, float* output, int numSamples) noexcept;

    /** Sounding and not fading out: nothing can restart it within a sub-block, so it may
        be rendered in step with others (renderGroup). A releasing voice may end there. */
    bool canRenderInGroup() const noexcept { return active && ! fadingOut && ampEnvelope.isActive(); }

    /** Renders a sub-block of up to maxGroupVoices voices that canRenderInGroup at once, their
        filters side by side; each voice adds into its own output. The samples are those of
        renderNextSubBlock for each voice on its own. Returns a bit per voice (1 << index)
        for those whose release ended in this sub-block, now idle. */
    static unsigned renderGroup (FourOscVoice* const* voices, int numVoices, const Settings&, float* const* outputs,
                                 int numSamples) noexcept;

    /** The filter's prewarped cutoff, tan (pi * hz / rate), for a cutoff given as a note number:
        in single precision, within 2e-5 relative of the double-precision formula. */
    static float warpedCutoffOf (float cutoffNote, float sampleRate) noexcept;

    /** warpedCutoffOf for four cutoffs at once, each lane's value that of warpedCutoffOf. */
    static void warpedCutoffsOf (const float* cutoffNotes, const float* sampleRates, float* warped) noexcept;

private:
    /** Sets the envelopes' parameters and adds the oscillators into mix; whether any sounds. */
    bool renderOscillators (const Settings&, float* mix, int numSamples) noexcept;
    /** renderOscillators for up to maxGroupVoices voices in sets of four (the last may have
        fewer), each voice's oscillators adding into its lane of its set's interleaved frames,
        as renderOscillators adds them. */
    static bool renderOscillatorsInterleaved (FourOscVoice* const* group, int numVoices, const Settings&,
                                              float* const* interleaved, int numSamples) noexcept;
    double oscillatorHz (int index, float bend, float semitoneOffset) noexcept
    {
        return pitchToHz[(size_t) index].get ((double) note + bend + semitoneOffset);
    }
    /** Whether a saw, square or triangle sounds. */
    static bool soundsSteppedWave (const Settings&) noexcept;
    void updateFilterCoefficients (const Settings&, float baseCutoffNote, float filterLevel) noexcept;
    static float cutoffNoteOf (const Settings& s, float baseCutoffNote, float filterLevel) noexcept
    {
        return baseCutoffNote + s.filterAmount * filterLevel * filterEnvelopeRangeSemitones;
    }
    bool coefficientsAreFor (float cutoffNote, float resonance) const noexcept
    {
        return cutoffNote == coefficientsCutoffNote && resonance == coefficientsResonance;
    }
    void keepFilterCoefficients (const StateVariableFilter::Coefficients&, float cutoffNote, float resonance) noexcept;
    float bendOf (const Settings& s) const noexcept
    {
        return s.channelBendSemitones != nullptr ? s.channelBendSemitones[channel] : 0.0f;
    }

    void beginNote (int newNote, float newVelocity, int newChannel, bool restartOscillators) noexcept;

    /** An oscillator's pitch (a note number) in Hz, worked out again only when it moves. */
    struct PitchToHz
    {
        double get (double pitch) noexcept;
        double lastPitch = std::numeric_limits<double>::quiet_NaN(), lastHz = 0.0;
    };

    double sampleRate = 44100.0;
    std::array<PolyBlepOscillator, numOscillators> oscillators;
    std::array<PitchToHz, numOscillators> pitchToHz;
    // What the filter's coefficients were last set for (NaN: not yet).
    float coefficientsCutoffNote = std::numeric_limits<float>::quiet_NaN(), coefficientsResonance = 0.0f;
    StateVariableFilter filter;
    AdsrEnvelope ampEnvelope, filterEnvelope;

    bool active = false;
    int note = -1;
    int channel = 1;
    float velocity = 0.0f;

    // Fade applied on steal and quick stop.
    float fadeGain = 1.0f;
    float fadeStep = 0.0f;
    bool fadingOut = false;
    bool goIdleAfterFade = false;
    int pendingNote = -1, pendingChannel = 1;
    float pendingVelocity = 0.0f;
};

} // namespace kalvo::engine
