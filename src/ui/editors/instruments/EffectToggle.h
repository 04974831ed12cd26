#pragma once

#include "engine/AutomatableParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** A switch of the built-in effect panel over a plug-in parameter (on at 0.5 and above). */
class EffectToggle : public juce::ToggleButton
{
public:
    EffectToggle (const juce::String& text, engine::AutomatableParameter::Ptr param)
        : juce::ToggleButton (text), parameter (std::move (param))
    {
    }

    const engine::AutomatableParameter::Ptr parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectToggle)
};

} // namespace kalvo
