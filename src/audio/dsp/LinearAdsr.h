#pragma once

namespace kalvo
{

/** A straight-line attack-decay-sustain-release envelope, per sample, 0..1.

    Each stage moves by a fixed step per sample: the attack rises by
    1 / (rate x attack), the decay falls by 1 / (rate x decay) to the sustain
    level, the release by 1 / (rate x release) to silence; times of a
    millisecond or less count as one. A retrigger starts its attack from the
    level it has. Audio thread.
*/
class LinearAdsr
{
public:
    enum Stage : int
    {
        idle = 0,
        attack,
        decay,
        sustain,
        release
    };

    static constexpr float minStageSeconds = 0.001f;

    /** Steps for the four times (seconds) and the sustain level; later notes use them. */
    void set (float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds,
              double sampleRate) noexcept
    {
        attackStep = stepFor (attackSeconds, sampleRate);
        decayStep = stepFor (decaySeconds, sampleRate);
        // A level out of 0..1 (a damaged patch) would never end the decay.
        sustainLevel_ = sustainLevel >= 0.0f ? (sustainLevel <= 1.0f ? sustainLevel : 1.0f) : 0.0f;
        releaseStep = stepFor (releaseSeconds, sampleRate);
    }

    /** Enters the attack from the current level. */
    void noteOn() noexcept
    {
        stage = attack;

        if (attackStep <= 0.0f)
        {
            level = 1.0f;
            stage = decay;
        }
    }

    /** Enters the release unless idle. */
    void noteOff() noexcept
    {
        if (stage != idle)
            stage = release;
    }

    /** Silent at once. */
    void reset() noexcept
    {
        stage = idle;
        level = 0.0f;
    }

    bool isIdle() const noexcept { return stage == idle; }
    int getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    float getAttackStep() const noexcept { return attackStep; }

    float getNextSample() noexcept
    {
        switch (stage)
        {
            case attack:
                level += attackStep;

                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = decay;
                }
                break;

            case decay:
                level -= decayStep;

                if (level <= sustainLevel_)
                {
                    level = sustainLevel_;
                    stage = sustain;
                }
                break;

            case release:
                level -= releaseStep;

                if (level <= 0.0f)
                    reset();
                break;

            case sustain: break;
            default: return 0.0f;
        }

        return level;
    }

private:
    static float stepFor (float seconds, double sampleRate) noexcept
    {
        const double time = seconds > minStageSeconds ? (double) seconds : (double) minStageSeconds;
        return (float) (1.0 / (sampleRate * time));
    }

    int stage = idle;
    float level = 0.0f;
    float attackStep = 0.0f, decayStep = 0.0f, sustainLevel_ = 1.0f, releaseStep = 0.0f;
};

} // namespace kalvo
