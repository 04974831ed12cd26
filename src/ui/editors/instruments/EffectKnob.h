#pragma once

#include "engine/AutomatableParameter.h"
#include "ui/widgets/ParamKnob.h"

namespace kalvo
{

/** A knob of the built-in effect panel: its caption, and the plug-in parameter it
    moves (null for a knob that edits a plain plug-in setting). Message thread. */
class EffectKnob : public ParamKnob
{
public:
    EffectKnob (const juce::String& caption, engine::AutomatableParameter::Ptr param)
        : ParamKnob (caption, {}), name (caption), parameter (std::move (param))
    {
    }

    const juce::String name;
    const engine::AutomatableParameter::Ptr parameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectKnob)
};

} // namespace kalvo
