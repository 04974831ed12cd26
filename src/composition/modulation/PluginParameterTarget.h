#pragma once

#include "composition/modulation/ModTarget.h"
#include "engine/AutomatableParameter.h"

namespace kalvo
{

/** A plug-in parameter as a modulation target. Its id is the node id, ":" and
    the parameter id, which starts with "plugin:" for the project's targets.

    Bound to the engine parameter it stands for, it takes its base from the
    parameter's current value before each tick and hands modulation on as the
    parameter's modulation offset (an atomic the plug-in reads on the audio
    thread), so the plug-in plays the modulated value without it ever being
    written into the plug-in's saved state. While no route feeds it, the
    offset is 0.
*/
class PluginParameterTarget : public ModTarget
{
public:
    PluginParameterTarget (juce::String owningNodeId, juce::String parameterId, juce::String targetDisplayName,
                           float minimumValue, float maximumValue, float defaultVal);
    ~PluginParameterTarget() override;

    /** Message thread, before the target is registered. */
    void bindParameter (engine::AutomatableParameter::Ptr parameter);
    engine::AutomatableParameter* getParameter() const noexcept { return boundParameter.get(); }

    void refreshBaseValue() noexcept override;

    const juce::String nodeId, paramId;

private:
    engine::AutomatableParameter::Ptr boundParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginParameterTarget)
};

} // namespace kalvo
