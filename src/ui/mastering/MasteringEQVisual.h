#pragma once

#include "audio/mastering/MasteringState.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::mastering
{

/** The EQ graph: input and output spectra, each band's static and dynamic
    response, the Mid and Side totals with the bands' current dynamic gains, a
    handle per band and, from 820 px wide, the selected band's dynamic law and
    detector timing. Edits its own copy of the state. Message thread. */
class MasteringEQVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    MasteringEQVisual();

    std::function<void (const MasteringState&, bool final)> onStateChanged;
    std::function<void (int band)> onBandSelected;

    MasteringState state;
    MeterSnapshot meters;
    MasteringVisualSnapshot snapshot;
    int selectedBand = 2;
    int dragBand = -1;

    /** Magnitude in dB of one band at a frequency, with a dynamic gain on top of its static filter. */
    static float bandResponseDb (const EQBand&, double sampleRate, double frequencyHz, double dynamicGainDb);

    juce::Rectangle<float> plotArea() const;
    juce::Point<float> handlePosition (int band) const;
    int bandHandleAt (juce::Point<float>) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    bool bypassed() const noexcept;
    float xOf (double hz, juce::Rectangle<float> plot) const noexcept;
    float yOf (double db, juce::Rectangle<float> plot) const noexcept;
    void paintSidePanel (juce::Graphics&, juce::Rectangle<float> plot, juce::Colour text, juce::Colour sel) const;
    void notify (bool final);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringEQVisual)
};

} // namespace kalvo::mastering
