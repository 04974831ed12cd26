#pragma once

#include <cstdint>

namespace kalvo
{

/** One drum sound's settings as a block reads them. */
struct DromkoSound
{
    int waveShape = 0; // 0 sine, 1 triangle, 2 saw, 3 square; others no tone
    float baseHz = 65.4f; // the channel's note plus its tune
    float pitchDecay = 0.06f, noiseLevel = 0.0f, noiseColor = 8000.0f;
    float attack = 0.001f, hold = 0.0f, decay = 0.4f;
    float filterCutoff = 20000.0f, filterReso = 0.0f, drive = 0.0f;
    float gain = 0.64f; // level x master
    float leftGain = 0.7071f, rightGain = 0.7071f;
};

/** The voice of one drum channel: an oscillator whose pitch falls from two
    octaves above the base to the base over the pitch decay, mixed with white
    noise through a low-pass, an optional resonant low-pass and tanh drive,
    shaped by a linear attack-hold-decay envelope and panned.

    A hit while the drum still sounds climbs from the level it has and keeps the
    oscillator's phase and the filters' states, so a retrigger does not click.
    Audio thread; no allocation.
*/
class DromkoVoice
{
public:
    static constexpr float minSeconds = 0.001f;
    static constexpr float filterOffHz = 19999.0f;
    static constexpr float driveOn = 0.001f;

    void prepare (double sampleRate) noexcept;

    /** Velocity 0..1; the settings of this hit. */
    void trigger (const DromkoSound&, float velocity) noexcept;

    bool isActive() const noexcept { return active; }
    /** Active and not yet at the end of its decay. */
    bool isSounding() const noexcept { return active && stage != end; }

    /** Adds numSamples into left and right. */
    void render (const DromkoSound&, float* left, float* right, int numSamples) noexcept;

private:
    enum Stage : int
    {
        idle = 0,
        attack,
        decay,
        end
    };

    static void lowPassCoefficients (double cutoff, double k, double sampleRate, double& a1, double& a2,
                                     double& a3) noexcept;
    float nextEnvelope() noexcept;

    double sampleRate = 44100.0;
    bool active = false;
    int stage = idle;
    float level = 0.0f, attackStep = 0.0f, decayStep = 0.0f, holdLeft = 0.0f;
    double phase = 0.0;
    float pitchEnvelope = 0.0f, pitchStep = 0.0f;
    float velocity = 0.0f;
    std::uint32_t noiseState = 12345;
    double noise1 = 0.0, noise2 = 0.0, tone1 = 0.0, tone2 = 0.0;
};

} // namespace kalvo
