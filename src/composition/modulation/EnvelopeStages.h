#pragma once

namespace kalvo
{

/** The attack-decay-sustain-release stages that the envelope and the audio
    sidechain share. The attack rises linearly from 0 to 1, the decay falls
    linearly to the sustain level, and the release always falls from the hold
    level (the sustain level, or 1 in gate mode) to 0, also when the gate
    closed during the attack or decay. Time left over when a stage ends is
    dropped: the next stage starts at time 0.
*/
class EnvelopeStages
{
public:
    enum Stage : int
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    /** Times in seconds (positive), sustain 0..1; gate mode skips the decay and holds 1. */
    struct Shape
    {
        float attack, decay, sustain, release;
        bool gateMode = false;
    };

    /** Attack from 0 (a retrigger restarts it). */
    void startAttack() noexcept
    {
        stage = attack;
        time = 0.0;
    }

    /** Releases an envelope in attack, decay or sustain; idle and releasing ones are left alone. */
    void startRelease() noexcept
    {
        if (stage == attack || stage == decay || stage == sustain)
        {
            stage = release;
            time = 0.0;
        }
    }

    void reset() noexcept
    {
        stage = idle;
        value = 0.0f;
        time = 0.0;
    }

    void advance (double elapsedSeconds, const Shape& shape) noexcept
    {
        time += elapsedSeconds;
        const auto hold = shape.gateMode ? 1.0f : shape.sustain;

        switch (stage)
        {
            case idle: value = 0.0f; break;

            case attack:
            {
                const auto progress = time / shape.attack;
                value = (float) progress;

                if (progress >= 1.0)
                {
                    value = 1.0f;
                    time = 0.0;
                    stage = shape.gateMode ? sustain : decay;
                }
                break;
            }

            case decay:
            {
                const auto progress = time / shape.decay;
                value = 1.0f - (1.0f - shape.sustain) * (float) progress;

                if (progress >= 1.0)
                {
                    value = shape.sustain;
                    time = 0.0;
                    stage = sustain;
                }
                break;
            }

            case sustain: value = hold; break;

            case release:
            {
                const auto progress = time / shape.release;
                value = (1.0f - (float) progress) * hold;

                if (progress >= 1.0)
                    reset();
                break;
            }

            default: reset(); break;
        }
    }

    int stage = idle;
    float value = 0.0f;
    double time = 0.0; // seconds in the current stage
};

} // namespace kalvo
