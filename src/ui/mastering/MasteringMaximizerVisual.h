#pragma once

#include "audio/mastering/MasteringState.h"
#include "audio/mastering/MasteringVisualSnapshot.h"
#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo::mastering
{

/** The maximizer graph: 2.56 s of input and output peaks with the draggable
    ceiling and the gain reduction, and on the right the release shape, the
    static gain curve and the stereo link, each dragged to edit. Message thread. */
class MasteringMaximizerVisual : public juce::Component, public juce::SettableTooltipClient
{
public:
    MasteringMaximizerVisual();

    std::function<void (const MasteringState&, bool final)> onStateChanged;

    MasteringState state;
    MeterSnapshot meters;
    MasteringVisualSnapshot snapshot;
    int dragTarget = 0; // 0 none, 1 ceiling, 2 release, 3 drive, 4 stereo link

    struct Geometry
    {
        float left, top, bottom, contentWidth, contentHeight, split, historyWidth;
        float rightLeft, rightWidth, releaseHeight, gainTop, gainHeight, linkY;
    };
    Geometry geometry() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    bool bypassed() const noexcept;
    void notify (bool final);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasteringMaximizerVisual)
};

} // namespace kalvo::mastering
