#pragma once

#include "audio/mastering/MeterSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::mastering
{

/** Three numeric meters: short-term loudness, true peak and the Maximizer's
    limiting. The editor writes both members every frame. Message thread. */
class MeterStrip : public juce::Component
{
public:
    MeterStrip() = default;

    MeterSnapshot meters;
    bool paused = false;

    /** One decimal for a finite value above -90, else "-". */
    static juce::String formatMeter (float value);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterStrip)
};

} // namespace kalvo::mastering
