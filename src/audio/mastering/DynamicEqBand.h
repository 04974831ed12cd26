#pragma once

#include "audio/mastering/BiquadSection.h"
#include "audio/mastering/EQBand.h"
#include "audio/mastering/ParameterSmoother.h"

namespace kalvo::mastering
{

/** One band of the mastering EQ on a stereo pair, its mid or its side: a static
    filter plus an optional dynamic boost or cut of the same band, driven by a
    band-pass detector. Filter changes cross-fade over 20 ms, switching on and
    off over 10 ms. Audio thread; allocates nothing. */
class DynamicEqBand
{
public:
    /** Called at every state change; the first time inside the engine's prepare. */
    void configure (double sampleRate, const EQBand&, bool firstTime) noexcept;

    /** Processes one stereo sample in place; returns the band's dynamic gain in dB
        scaled by its enable value. */
    float process (float& left, float& right) noexcept;

    /** Clears filter and detector states and the envelope; both smoothers jump. */
    void reset() noexcept;

    float getLastResult() const noexcept { return lastResult; }

private:
    struct Path
    {
        BiquadSection current, previous, detector;
    };

    double sampleRate = 48000.0;
    EQBand band;
    Path p, q;
    ParameterSmoother enable, crossfade;
    float envelope = 0.0f, attack = 0.0f, release = 0.0f, lastResult = 0.0f;
    float envelopeAtThreshold = 1.0f, envelopeAtFullRange = 1.0f, gainAtFullRange = 1.0f;
};

} // namespace kalvo::mastering
