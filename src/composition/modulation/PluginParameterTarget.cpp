#include "composition/modulation/PluginParameterTarget.h"

namespace kalvo
{

PluginParameterTarget::PluginParameterTarget (juce::String owningNodeId, juce::String parameterId,
                                              juce::String targetDisplayName, float minimumValue, float maximumValue,
                                              float defaultVal)
    : ModTarget (owningNodeId + ":" + parameterId, std::move (targetDisplayName), minimumValue, maximumValue,
                 defaultVal),
      nodeId (std::move (owningNodeId)), paramId (std::move (parameterId))
{
}

PluginParameterTarget::~PluginParameterTarget() = default;

void PluginParameterTarget::bindParameter (engine::AutomatableParameter::Ptr parameter)
{
    boundParameter = std::move (parameter);

    if (boundParameter == nullptr)
    {
        apply = nullptr;
        return;
    }

    // The offset is taken from the parameter's own value, so that a base set
    // from elsewhere (an automation source's curve) is heard as it is.
    apply = [this, p = boundParameter.get()] (float value)
    { p->setModulationOffset (isBound() ? value - p->getCurrentValue() : 0.0f); };
}

void PluginParameterTarget::refreshBaseValue() noexcept
{
    if (boundParameter != nullptr)
        storeBaseValue (boundParameter->getCurrentValue());
}

} // namespace kalvo
