#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo::mastering
{

/** One tile of the chain strip: the module's position, on/off state, protection
    and name. The editor writes the members every frame; the toggle state marks
    the selected module. Message thread. */
class ModuleTile : public juce::Button
{
public:
    ModuleTile() : juce::Button ({}) {}

    int moduleIndex = 0;
    bool moduleEnabled = true;
    bool locked = false;
    int position = 0; // 0 to 6 in the strip

    void paintButton (juce::Graphics&, bool mouseOver, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTile)
};

} // namespace kalvo::mastering
