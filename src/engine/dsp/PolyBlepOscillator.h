#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{

/** A band-limited oscillator: polyBLEP for the steps of saw and pulse, polyBLAMP
    for the corners of the triangle. Audio thread once set up; no allocation.

    Wave codes follow the four-oscillator synth's "waveShape" setting.
*/
class PolyBlepOscillator
{
public:
    enum Shape
    {
        off = 0,
        sine,
        square,
        saw,
        triangle,
        noise,
        numShapes
    };

    void setSampleRate (double newRate) noexcept  { sampleRate = newRate; }

    /** Starts the wave at a phase in 0..1. */
    void reset (double startPhase = 0.0) noexcept  { phase = startPhase; }

    void setShape (int waveShape) noexcept  { shape = juce::isPositiveAndBelow (waveShape, (int) numShapes) ? waveShape : (int) off; }
    int getShape() const noexcept           { return shape; }

    /** One sample in -1..1 (before the band-limiting ripple) at a frequency in Hz.
        pulseWidth (0.01..0.99) shapes the square; its DC is removed. */
    float renderSample (double frequencyHz, float pulseWidth) noexcept;

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
    int shape = saw;
    juce::uint32 noiseSeed = 22222u;
};

} // namespace kalvo::engine
