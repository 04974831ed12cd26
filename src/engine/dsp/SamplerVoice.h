#pragma once

#include "engine/dsp/SamplerSound.h"

namespace kalvo::engine
{

/** Plays one sound at a pitch ratio with four-point interpolation, from a start
    to an end frame, with equal-power pan gains that glide. It fades in over a
    fraction of a millisecond, and out over a few milliseconds when released
    (unless open-ended) or stolen. Audio thread; the sound must outlive the voice's use of it.
*/
class SamplerVoice
{
public:
    struct Playback
    {
        const SamplerSound* sound = nullptr;
        int soundIndex = -1;
        int startFrame = 0;
        int endFrame = 0; // exclusive
        double pitchRatio = 1.0; // source frames per output sample
        float gainLeft = 1.0f, gainRight = 1.0f;
        bool openEnded = false;
        int note = -1;
    };

    void prepare (double sampleRate) noexcept;

    void start (const Playback&) noexcept;

    /** A sounding voice fades out first, then plays the new sound. */
    void steal (const Playback&) noexcept;

    /** Note-off: fades out unless the sound is open-ended. */
    void noteOff() noexcept;
    void stopQuickly() noexcept;
    void reset() noexcept;

    void setGains (float left, float right) noexcept
    {
        targetLeft = left;
        targetRight = right;
    }

    bool isActive() const noexcept { return active; }
    int getNote() const noexcept { return playback.note; }
    int getSoundIndex() const noexcept { return playback.soundIndex; }
    const SamplerSound* getSound() const noexcept { return active ? playback.sound : nullptr; }
    const SamplerSound* getPendingSound() const noexcept { return hasPending ? pending.sound : nullptr; }

    /** Adds into the two outputs; returns false once the voice has finished. */
    bool renderAdding (float* left, float* right, int numSamples) noexcept;

private:
    double sampleRate = 44100.0;
    Playback playback, pending;
    bool active = false, hasPending = false;
    double position = 0.0;
    float gainLeft = 1.0f, gainRight = 1.0f, targetLeft = 1.0f, targetRight = 1.0f;
    float fade = 0.0f, fadeInStep = 1.0f, releaseStep = 1.0f, stealStep = 1.0f;
    float fadeStep = 0.0f; // > 0 fading in, < 0 fading out
    double endFadeSamples = 96.0;
};

} // namespace kalvo::engine
