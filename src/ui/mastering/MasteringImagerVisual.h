/*
 * Declares a component that keeps its own mastering state, meter readings and fixed-size spectrum
 * and scope buffers between calls. New data comes in through the setters, mouse overrides handle
 * editing, and a callback carries a state out with a flag for the final step.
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

/** The imager graph: four band columns with width bars, fans and read-outs,
    draggable crossovers over the output spectrum, a vectorscope of output
    samples and the correlation meter. Every edit is sanitised. Message thread. */
class MasteringImagerVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    MasteringImagerVisual();

    // Calling an empty std::function throws, so test this before each call.
    std::function<void (const MasteringState&, bool final)> onStateChanged;

    void setState (const MasteringState&);
    void setMeters (const MeterSnapshot&);
    void setVisualSnapshot (const MasteringVisualSnapshot&);
    void commitEdit (bool final);

    // Refers to the live member, so copy the result if it has to outlast the component or stay
    // unchanged.
    const MasteringState& getState() const noexcept { return state; }

    juce::Rectangle<float> plotArea() const;
    float frequencyToX (float hz) const;
    int bandAt (float x) const;
    int crossoverAt (float x) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    MasteringState state;
    MeterSnapshot meters;
    // Room for 256 values, so a count that goes with it has to stay within 0 to 256.
    std::array<float, 256> spectrum {};
    int spectrumCount = 0;
    std::array<juce::Point<float>, 512> scopePoints {}; // (side, mid)
    int scopePointCount = 0;
    int dragBand = -1;
    int dragCrossover = -1;
    float dragStartWidth = 1.0f;
    float dragStartY = 0.0f;

    // Global bypass wins: with it set, this is false even when the imager module is enabled.
    bool active() const noexcept { return ! state.globalBypassed && state.enabled[imagerModule]; }
    bool insidePlot (juce::Point<float>) const;
    void paintScope (juce::Graphics&, juce::Rectangle<float> plot) const;
    void paintCorrelation (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringImagerVisual)
};

} // namespace kalvo::mastering
