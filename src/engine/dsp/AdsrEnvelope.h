#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace kalvo::engine
{

/** Attack-decay-sustain-release envelope, per sample, 0..1.

    The attack is a straight ramp from the current level (so a retrigger does
    not jump); decay and release are exponential and reach 99 % of their way
    in the stage time. Stage times below a millisecond are raised to one so that
    no stage clicks. Audio thread.
*/
class AdsrEnvelope
{
public:
    struct Parameters
    {
        float attackSeconds = 0.01f;
        float decaySeconds = 0.1f;
        float sustainLevel = 0.8f; // 0..1
        float releaseSeconds = 0.3f;
    };

    void setSampleRate (double newRate) noexcept;

    /** May change while a note plays; the next samples follow the new times. */
    void setParameters (const Parameters&) noexcept;

    void noteOn() noexcept;
    void noteOff() noexcept;
    void reset() noexcept;

    bool isActive() const noexcept { return stage != Stage::idle; }
    bool isReleasing() const noexcept { return stage == Stage::release; }
    float getLevel() const noexcept { return level; }

    float getNextSample() noexcept;

    /** The next numSamples levels, as getNextSample would give them one by one. Returns
        numSamples while the envelope is still active after them, else how many of them
        came before it was idle (the sample that ended the release counts). */
    int getNextSamples (float* levels, int numSamples) noexcept;

    /** How the level moves on until its stage ends, for stepping envelopes side by side
        (AdsrEnvelopeQuad): each next level is add + (level - subtract) * multiply, which is
        getNextSample's arithmetic in every stage, idle included. The stage ends on the first
        level at or above endAtOrAbove or within silenceLevel of endNear. */
    struct Step
    {
        float add = 0.0f, subtract = 0.0f, multiply = 0.0f;
        float endAtOrAbove = std::numeric_limits<float>::infinity(), endNear = std::numeric_limits<float>::infinity();
    };

    Step getStep() const noexcept;

    /** Moves on to a level that getStep's arithmetic reached, in the same stage. */
    void setLevel (float newLevel) noexcept { level = newLevel; }

    static constexpr float silenceLevel = 1.0e-4f; // -80 dB ends the release

private:
    enum class Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    static constexpr float minStageSeconds = 0.001f;

    void setChangedParameters (const Parameters&) noexcept;
    void updateRates() noexcept;

    double sampleRate = 44100.0;
    Parameters parameters; // sustain kept within 0..1
    Parameters givenParameters; // as last given, to tell a change
    Stage stage = Stage::idle;
    float level = 0.0f;
    float attackStep = 0.0f;
    float decayCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};

inline float AdsrEnvelope::getNextSample() noexcept
{
    switch (stage)
    {
        case Stage::attack:
            level += attackStep;

            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = Stage::decay;
            }
            break;

        case Stage::decay:
            level = parameters.sustainLevel + (level - parameters.sustainLevel) * decayCoefficient;

            if (std::abs (level - parameters.sustainLevel) < silenceLevel)
            {
                level = parameters.sustainLevel;
                stage = Stage::sustain;
            }
            break;

        case Stage::sustain:
            // Follows a changed sustain level smoothly.
            level = parameters.sustainLevel + (level - parameters.sustainLevel) * decayCoefficient;
            break;

        case Stage::release:
            level *= releaseCoefficient;

            if (level < silenceLevel)
                reset();
            break;

        case Stage::idle: break;
    }

    return level;
}

inline void AdsrEnvelope::setParameters (const Parameters& newParameters) noexcept
{
    // Compared with what was given: the sustain kept is clamped.
    if (newParameters.attackSeconds != givenParameters.attackSeconds
        || newParameters.decaySeconds != givenParameters.decaySeconds
        || newParameters.sustainLevel != givenParameters.sustainLevel
        || newParameters.releaseSeconds != givenParameters.releaseSeconds)
        setChangedParameters (newParameters);
}

inline AdsrEnvelope::Step AdsrEnvelope::getStep() const noexcept
{
    const float sustain = parameters.sustainLevel;

    switch (stage)
    {
        case Stage::attack: return { attackStep, 0.0f, 1.0f, 1.0f, Step().endNear };
        case Stage::decay: return { sustain, sustain, decayCoefficient, Step().endAtOrAbove, sustain };
        case Stage::sustain: return { sustain, sustain, decayCoefficient };
        case Stage::release: return { 0.0f, 0.0f, releaseCoefficient, Step().endAtOrAbove, 0.0f };
        case Stage::idle: break;
    }

    return {};
}

inline int AdsrEnvelope::getNextSamples (float* levels, int numSamples) noexcept
{
    // Each stage runs in its own loop, its values held in registers: the arithmetic is getNextSample's.
    float l = level;
    int s = 0;

    while (s < numSamples)
    {
        switch (stage)
        {
            case Stage::attack:
                while (s < numSamples)
                {
                    l += attackStep;

                    if (l >= 1.0f)
                    {
                        l = 1.0f;
                        stage = Stage::decay;
                        levels[s++] = l;
                        break;
                    }

                    levels[s++] = l;
                }
                break;

            case Stage::decay:
            {
                const float sustain = parameters.sustainLevel, c = decayCoefficient;

                while (s < numSamples)
                {
                    l = sustain + (l - sustain) * c;

                    if (std::abs (l - sustain) < silenceLevel)
                    {
                        l = sustain;
                        stage = Stage::sustain;
                        levels[s++] = l;
                        break;
                    }

                    levels[s++] = l;
                }
                break;
            }

            case Stage::sustain:
            {
                const float sustain = parameters.sustainLevel, c = decayCoefficient;

                // Once at the level, each step gives the level itself again.
                if (l == sustain)
                {
                    std::fill (levels + s, levels + numSamples, l);
                    s = numSamples;
                    break;
                }

                while (s < numSamples)
                {
                    l = sustain + (l - sustain) * c;
                    levels[s++] = l;
                }
                break;
            }

            case Stage::release:
            {
                const float c = releaseCoefficient;

                while (s < numSamples)
                {
                    l *= c;

                    if (l < silenceLevel)
                    {
                        reset();
                        l = level;
                        levels[s++] = l;
                        break;
                    }

                    levels[s++] = l;
                }
                break;
            }

            case Stage::idle:
            {
                const int activeSamples = s;

                while (s < numSamples)
                    levels[s++] = l;

                level = l;
                return activeSamples;
            }
        }
    }

    level = l;
    return stage == Stage::idle ? s : numSamples;
}

} // namespace kalvo::engine
