/*
 * Renders one voice by stepping a fractional position through the source and adding interpolated
 * samples to the output. The control methods mostly just set the sign and size of fadeStep;
 * renderAdding moves the fade and, when it falls to zero, starts the pending playback or resets
 * the voice. prepare has to run first, as it turns the fade times into per-sample steps.
 */
#include "engine/dsp/SamplerVoice.h"

namespace kalvo::engine
{

namespace
{
constexpr double fadeInSeconds = 0.0005;
constexpr double releaseSeconds = 0.03;
constexpr double stealSeconds = 0.003;
constexpr double endFadeSeconds = 0.002;
// A gain change from 0 to 1 takes 500 samples, whatever the rate.
constexpr float gainGlidePerSample = 0.002f;

// Cubic that gives x0 at t = 0 and x1 at t = 1, with slopes taken from the neighbours on either
// side, so successive segments join without a kink.
inline float hermite (float xm1, float x0, float x1, float x2, float t) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * t + c2) * t + c1) * t + x0;
}
}

void SamplerVoice::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    // At 48000 Hz the fade-in is 24 samples, a step of 1/24. The minimum of one sample keeps each
    // step at 1 or below.
    fadeInStep = (float) (1.0 / juce::jmax (1.0, fadeInSeconds * newRate));
    releaseStep = (float) (1.0 / juce::jmax (1.0, releaseSeconds * newRate));
    stealStep = (float) (1.0 / juce::jmax (1.0, stealSeconds * newRate));
    endFadeSamples = juce::jmax (1.0, endFadeSeconds * newRate);
    reset();
}

void SamplerVoice::reset() noexcept
{
    active = hasPending = false;
    playback = {};
    fade = 0.0f;
    fadeStep = 0.0f;
}

void SamplerVoice::start (const Playback& p) noexcept
{
    // renderAdding uses the sound without a null check and relies on this one. The frame range
    // must lie inside the sound's buffer, since later reads are bounded by the range alone.
    if (p.sound == nullptr || p.endFrame <= p.startFrame)
    {
        reset();
        return;
    }

    playback = p;
    hasPending = false;
    active = true;
    position = (double) p.startFrame;
    // Current and target gains are set together, so a new note does not glide from the previous
    // note's pan.
    gainLeft = targetLeft = p.gainLeft;
    gainRight = targetRight = p.gainRight;
    fade = 0.0f;
    fadeStep = fadeInStep;
}

void SamplerVoice::steal (const Playback& p) noexcept
{
    if (! active)
    {
        start (p);
        return;
    }

    // A second steal during the fade replaces the first, so only the latest sound plays.
    pending = p;
    hasPending = true;
    fadeStep = -stealStep;
}

void SamplerVoice::noteOff() noexcept
{
    // A stolen voice keeps its 3 ms fade; the 30 ms release step would delay the pending sound.
    if (active && ! playback.openEnded && ! hasPending)
        fadeStep = -releaseStep;
}

void SamplerVoice::stopQuickly() noexcept
{
    hasPending = false;

    if (active)
        fadeStep = -stealStep;
}

bool SamplerVoice::renderAdding (float* left, float* right, int numSamples) noexcept
{
    if (! active)
        return false;

    const auto& audio = playback.sound->getAudio();
    const float* srcL = audio.getReadPointer (0);
    const float* srcR = audio.getReadPointer (audio.getNumChannels() > 1 ? 1 : 0);
    const int first = playback.startFrame;
    const int last = playback.endFrame - 1;

    // The last couple of milliseconds fade, so an excerpt cut mid-wave ends without a click.
    const double endFadeFrames = endFadeSamples * playback.pitchRatio;

    // The interpolation reaches one frame back and two ahead, so neighbours outside the excerpt
    // count as silence.
    auto frameAt = [first, last] (const float* src, int i) noexcept { return i < first || i > last ? 0.0f : src[i]; };

    for (int s = 0; s < numSamples; ++s)
    {
        if (position > (double) last)
        {
            reset();
            return false;
        }

        const int i = (int) position;
        const float t = (float) (position - (double) i);
        const float l =
            hermite (frameAt (srcL, i - 1), frameAt (srcL, i), frameAt (srcL, i + 1), frameAt (srcL, i + 2), t);
        const float r = srcR == srcL ? l
                                     : hermite (frameAt (srcR, i - 1), frameAt (srcR, i), frameAt (srcR, i + 1),
                                                frameAt (srcR, i + 2), t);

        fade += fadeStep;

        if (fade >= 1.0f)
        {
            fade = 1.0f;
            fadeStep = 0.0f;
        }
        else if (fade <= 0.0f && fadeStep < 0.0f)
        {
            if (hasPending)
            {
                // The source pointers and limits above belong to the old sound, so the rest of the
                // block is rendered by a fresh call. start clears hasPending, which keeps this to
                // one level.
                start (pending);
                return renderAdding (left + s, right + s, numSamples - s);
            }

            reset();
            return false;
        }

        gainLeft += juce::jlimit (-gainGlidePerSample, gainGlidePerSample, targetLeft - gainLeft);
        gainRight += juce::jlimit (-gainGlidePerSample, gainGlidePerSample, targetRight - gainRight);

        // Both values are in source frames: 96 output samples at ratio 2 are 192 frames, so the
        // end fade lasts equally long at any pitch.
        const double framesLeft = (double) last - position;
        const float endFade = framesLeft < endFadeFrames ? (float) (framesLeft / endFadeFrames) : 1.0f;

        left[s] += l * gainLeft * fade * endFade;
        right[s] += r * gainRight * fade * endFade;
        position += playback.pitchRatio;
    }

    return true;
}

} // namespace kalvo::engine
