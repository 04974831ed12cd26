#pragma once

#include "audio/dsp/LinearAdsr.h"
#include "audio/tabora/WavetableOscillator.h"

#include <array>
#include <cstdint>

namespace kalvo
{

/** The wavetable synth's settings as one block reads them: the plug-in copies
    its atomic settings into this once per block, for all voices. */
struct TaboraSettings
{
    struct Oscillator
    {
        int wavetable = 0;
        float morph = 0.0f, tune = 0.0f, fine = 0.0f, level = 1.0f;
        int unison = 1;
        float detune = 0.0f, pan = 0.0f;
    };

    Oscillator osc1, osc2 { 0, 0.5f, 0.0f, 0.0f, 0.0f, 1, 0.0f, 0.0f };
    int filterType = 1;
    float filterFreq = 8000.0f, filterReso = 0.0f, filterEnvAmount = 0.3f;
    float ampAttack = 0.01f, ampDecay = 0.1f, ampSustain = 0.8f, ampRelease = 0.3f;
    float filtAttack = 0.01f, filtDecay = 0.3f, filtSustain = 0.5f, filtRelease = 0.3f;
    int lfoWave = 0, lfoDest = 0;
    float lfoRate = 2.0f, lfoDepth = 0.0f;
    float masterLevel = 0.7f, outputTrim = 0.32f;
};

/** One voice of the wavetable synth: two morphing unison oscillators panned
    into a stereo pair, a state-variable filter (low, high or band pass) swept
    by its own linear envelope, a linear amplitude envelope and an LFO on a
    morph, the pitch or the cutoff.

    A note that takes over a voice still sounding keeps its oscillator phases,
    filter states and LFO, starts its attack from the level the voice has and
    glides to the new velocity in two milliseconds, so stealing does not click.
    Audio thread; no allocation.
*/
class TaboraVoice
{
public:
    /** The settings the voice reads (the plug-in's block snapshot); set before prepare. */
    void bind (const TaboraSettings* settings, const WavetableBank* bank) noexcept;

    void prepare (double sampleRate) noexcept;
    void noteStarted (int note, float velocity, int channel) noexcept;
    void noteStopped (bool allowTailOff) noexcept;
    void stopQuickly() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return ! ampEnvelope.isIdle(); }
    int getNote() const noexcept { return note; }

    /** Adds numSamples into left (and right when not null); false once silent. */
    bool render (float* left, float* right, int numSamples, const float* channelBendSemitones) noexcept;

    /** Two voices' render calls over the same range, their held notes' filters side by side;
        the same samples as a.render then b.render. Each flag: false once that voice is silent. */
    static void renderPair (TaboraVoice& a, TaboraVoice& b, float* left, float* right, int numSamples,
                            const float* channelBendSemitones, bool& aSounding, bool& bSounding) noexcept;

    static constexpr double velocityGlideSeconds = 0.002;
    static constexpr double quickStopSeconds = 0.003;
    static constexpr int samplesPerFilterUpdate = 8;
    static constexpr double filterRetuneHz = 16.0;
    static constexpr int subBlockSamples = 32;

private:
    /** One run of a held note: the oscillators' output and where it goes. */
    struct SteadyRun
    {
        const float *o1, *o2;
        float *outL, *outR;
        int numSamples;
        float left1, right1, left2, right2, outputGain;
        bool centred;
    };

    /** What one render call works out once, and its sub-block's oscillator output. */
    struct CallState
    {
        double f1, f2;
        float outputGain, left1, right1, left2, right2;
        bool lfoActive, osc2Audible, centred, firstFilteredSample, cutoffMoves;
        int filterMode;
        float cutoffOffsets[subBlockSamples];
        float o1[subBlockSamples], o2[subBlockSamples];
    };

    void beginCall (CallState&, const float* channelBendSemitones) const noexcept;
    /** A sub-block's LFO and oscillators. */
    void renderSources (CallState&, int numSamples) noexcept;
    /** The sub-block's samples from..to one by one, up to where a held note may go the quick way
        (returned; to when it does not; sounding false once the voice fell silent). */
    int renderSamples (CallState&, float* outL, float* outR, int from, int to, bool& sounding) noexcept;
    SteadyRun steadyRun (const CallState&, float* outL, float* outR, int from, int numSamples) const noexcept;
    void renderSteady (int filterMode, const SteadyRun&) noexcept;
    template <int mode>
    static void renderSteadyPair (TaboraVoice& a, TaboraVoice& b, const SteadyRun&, const SteadyRun&) noexcept;
    bool isSteady (int filterMode, bool cutoffMoves, bool firstFilteredSample) const noexcept;
    template <int mode>
    void renderSteady (const SteadyRun&) noexcept;
    /** The LFO's next numSamples values (shape x depth). */
    void fillLfo (const TaboraSettings&, float* values, int numSamples) noexcept;
    template <int wave>
    void fillLfo (const TaboraSettings&, float* values, int numSamples) noexcept;
    void updateFilter (double cutoff) noexcept;
    double filterSample (double x, int channel, int mode) noexcept;

    const TaboraSettings* settings = nullptr;
    const WavetableBank* bank = nullptr;
    double sampleRate = 44100.0;

    WavetableOscillator osc1, osc2;
    LinearAdsr ampEnvelope, filterEnvelope;

    std::array<double, 2> s1 {}, s2 {}; // filter integrators, left and right
    double a1 = 1.0, a2 = 0.0, a3 = 0.0, k = 2.0;
    double lastCutoff = -1.0, targetCutoff = 0.0;
    float lastCutoffExponent = 0.0f;
    int samplesSinceFilterUpdate = 0;

    double lfoPhase = 0.0;
    float sampleAndHold = 0.0f;
    std::uint32_t randomState = 42;

    int note = 60, channel = 1;
    float velocity = 0.0f, velocityStep = 0.0f;
    int velocityGlideLeft = 0;
};

} // namespace kalvo
