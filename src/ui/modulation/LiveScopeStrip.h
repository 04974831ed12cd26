#pragma once

#include "ui/widgets/UiFrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace kalvo
{

/** A scrolling trace of the last 256 values of a modulation source, sampled at
    30 Hz from the UI frame clock while the strip is showing. Message thread;
    the value source must be cheap. Ignores mouse clicks.

    It sits on a card's surface and, while not faded, paints that surface itself
    and is opaque, so its 30 Hz repaints leave the card and panel beneath alone.
    The strip is kept in an image of its size: a tick scrolls the trace by the
    columns one sample spans and draws only those, and paint copies the image. A trace
    that is level across the whole strip is not repainted while it stays so, nor is a
    strip outside its parents' bounds (a card scrolled out of the panel's view). */
class LiveScopeStrip : public juce::Component, public UiFrameClock::Listener
{
public:
    static constexpr int numSamples = 256;
    static constexpr int sampleRateHz = 30;

    LiveScopeStrip (std::function<float()> valueSource, juce::Colour traceColour);
    ~LiveScopeStrip() override;

    void setTraceColour (juce::Colour);
    juce::Colour getTraceColour() const noexcept { return traceColour; }
    /** True: -1..1 around a centre line; false: 0..1 from the bottom. */
    void setBipolar (bool shouldBeBipolar);
    bool isBipolar() const noexcept { return bipolar; }
    /** Forgets the value source, so the strip never calls it again (its card is retired). */
    void detachValueSource() { valueSource = nullptr; }

    /** The stored value at ring position 0 (oldest) .. 255 (newest). */
    float getSample (int age) const noexcept { return samples[(size_t) ((writeIndex + age) % numSamples)]; }

    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }
    void paint (juce::Graphics&) override;
    void alphaChanged() override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    /** Where a sample lies in the trace image's rows. */
    float rowOf (float sample) const noexcept;
    float baselineRow() const noexcept;
    /** True when no pixel of the strip lies inside all its parents' bounds. */
    bool isClippedOut() const;
    void paintBackground (juce::Graphics&) const;
    void drawColumn (juce::Graphics&, int column, float previousRow, float row) const;
    /** Draws every sample again (after a change of size, colour or polarity). */
    void redrawTrace();
    /** Returns the columns the trace moved by (0 while the samples add up to less than one). */
    int scrollTrace (float previousRow, float newestRow);

    std::function<float()> valueSource;
    juce::Colour traceColour;
    std::array<float, numSamples> samples {};
    int writeIndex = 0;
    bool bipolar = true;
    static constexpr int traceInset = 2;
    juce::Image backgroundImage, stripImage;
    /** Draws into stripImage, its origin at the trace area. */
    std::unique_ptr<juce::Graphics> traceGraphics;
    int traceColumns = 1, traceRows = 1;
    bool traceValid = false;
    double scrollRemainder = 0.0;
    /** The columns at the right drawn since the value last changed. */
    int steadyColumns = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveScopeStrip)
};

} // namespace kalvo
