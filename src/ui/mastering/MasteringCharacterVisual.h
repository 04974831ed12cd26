/*
 * Declares a graph component that takes its inputs through separate setters, for state, meters and
 * visual snapshot, and keeps what it draws from in public fields, so code outside the class can
 * read them. Pointer events are overridden here, and edits can leave through the onStateChanged
 * callback. The drawing helpers are public and const or static, so calling them does not change
 * the component.
 */
#pragma once

#include "audio/mastering/MasteringState.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kalvo::mastering
{

/** One graph for three modules, in a mode each: resonance control (Clean),
    low-end shape (Bass) and harmonic color (Color). This class is the frame:
    inputs, layout, handle hit tests, gestures, the title, status and value
    bubble; the modes' contents are the three views. Message thread. */
class MasteringCharacterVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit MasteringCharacterVisual (int mode);

    std::function<void (const MasteringState&, bool final)> onStateChanged;

    void setModule (int moduleIndex);
    void setMode (int);
    void setState (const MasteringState&);
    void setMeters (const MeterSnapshot&);
    void setVisualSnapshot (const MasteringVisualSnapshot&);

    // The mode itself is private, unlike the data fields below, so outside code can read it here
    // but has to go through setMode() to change it.
    int getMode() const noexcept { return mode; }
    const MasteringState& getState() const noexcept { return state; }

    struct Layout
    {
        juce::Rectangle<float> main, secondary, footer;
    };
    Layout layout() const;
    juce::Point<float> handlePosition (int handle) const;
    int handleAt (juce::Point<float>) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    // Shared drawing, for the mode views.
    juce::Colour textColour() const;
    juce::Colour accentColour() const;
    juce::Colour backgroundColour() const;
    void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<float>, float lo, float hi, float dbLow,
                            float dbHigh) const;
    void drawSpectrumArea (juce::Graphics&, juce::Rectangle<float>, float lo, float hi) const;
    void drawHandle (juce::Graphics&, int handle, const juce::String& label) const;
    // Static, like frequencyX() and text(): everything it draws with comes in as arguments, so it
    // can be called without a component at hand.
    static void strokeWithGlow (juce::Graphics&, const juce::Path&, juce::Colour, float width);
    static float frequencyX (juce::Rectangle<float>, float hz, float lo, float hi);
    static void text (juce::Graphics&, const juce::String&, juce::Rectangle<float>, juce::Justification);

    // Public and writable from here down to the private section. A direct write skips the setters
    // and whatever work they do.
    MasteringState state;
    MasteringState dragStartState;
    juce::Point<float> mouseDownPosition;
    MeterSnapshot meters;
    // The array has a fixed size, so spectrumCount has to say how much of it counts; it starts at
    // 0, before there is data.
    std::array<float, MasteringVisualSnapshot::numBands> spectrum {};
    int spectrumCount = 0;
    float spectrumLowHz = 40.0f, spectrumHighHz = 18000.0f;
    double sampleRate = 48000.0;
    std::array<float, numEqBands> liveBandCutDb {};
    int liveBandCount = 0;
    // Two histories of 160 slots share one count and one write index, so both must be advanced
    // together.
    std::array<float, 160> bassFastHistory {}, bassSlowHistory {};
    int bassHistoryCount = 0;
    int bassHistoryWrite = 0;
    // One envelopeCount serves both arrays, which therefore have to be filled to the same length.
    std::array<float, MasteringVisualSnapshot::historyLength> inputEnvelope {}, outputEnvelope {};
    int envelopeCount = 0;
    bool live = false;

private:
    int mode;
    int activeHandle = 0;
    int hoverHandle = 0;
    bool edited = false;

    int moduleOfMode() const noexcept;
    void notify (bool final);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringCharacterVisual)
};

} // namespace kalvo::mastering
