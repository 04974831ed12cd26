#pragma once

#include "audio/mastering/MasteringState.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kalvo::mastering
{

/** The dynamics graph: band columns over the input spectrum with draggable
    thresholds and crossovers and their reduction meters, and below them one
    strip per band with its transfer curve, envelope and ratio bar. Every edit
    is sanitised before it is handed on. Message thread. */
class MasteringDynamicsVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    MasteringDynamicsVisual();

    std::function<void (const MasteringState&, bool final)> onStateChanged;
    std::function<void (int band)> onBandSelected;

    void setState (const MasteringState&);
    void setMeters (const MeterSnapshot&);
    void setVisualSnapshot (const MasteringVisualSnapshot&);
    void setSelectedBand (int);
    void commitEdit (bool final);

    const MasteringState& getState() const noexcept { return state; }
    int getSelectedBand() const noexcept { return selectedBand; }

    juce::Rectangle<float> curveArea() const;
    juce::Rectangle<float> bandColumn (int) const;
    int bandColumnAt (float x) const;
    juce::Rectangle<float> ratioStrip (int) const;
    int crossoverAt (float x) const;
    float frequencyToX (float hz) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    MasteringState state;
    MeterSnapshot meters;
    std::array<float, 256> spectrum {};
    std::array<float, numDynamicsBands> bandReductionDb {};
    int spectrumCount = 0;
    int selectedBand = 0;
    int dragIndex = -1;
    bool metersValid = false;
    int dragMode = 0; // 0 none, 1 threshold, 2 ratio, 3 crossover
    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;
    double sampleRate = 48000.0;

    int columns() const noexcept { return state.multiband ? numDynamicsBands : 1; }
    DynamicsBand& band (int i) { return state.multiband ? state.dynamicsBands[(size_t) i] : state.glue; }
    const DynamicsBand& band (int i) const { return state.multiband ? state.dynamicsBands[(size_t) i] : state.glue; }
    bool active() const noexcept { return ! state.globalBypassed && state.enabled[dynamicsModule]; }
    int clampBand (int) const noexcept;
    /** The band under a point, as a press picks it; -1 for none. Sets `inRatioZone`. */
    int pickBand (juce::Point<float>, bool skipCrossovers, bool& inRatioZone) const;
    void select (int);
    void paintStrip (juce::Graphics&, int i, float reduction, bool meterShown) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringDynamicsVisual)
};

} // namespace kalvo::mastering
