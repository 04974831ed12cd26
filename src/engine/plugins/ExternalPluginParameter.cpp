#include "engine/plugins/ExternalPluginParameter.h"

namespace kalvo::engine
{

ExternalPluginParameter::ExternalPluginParameter (Plugin& owner, juce::AudioProcessorParameter& hostedParameter,
                                                  const juce::String& id)
    : AutomatableParameter (&owner, id, hostedParameter.getName (64), { 0.0f, 1.0f },
                            juce::jlimit (0.0f, 1.0f, hostedParameter.getDefaultValue()), hostedParameter.getLabel())
{
    setParameter (juce::jlimit (0.0f, 1.0f, hostedParameter.getValue()), juce::dontSendNotification);
    lastSyncedValue = getCurrentValue();
}

ExternalPluginParameter::~ExternalPluginParameter() = default;

juce::String ExternalPluginParameter::makeParameterID (juce::AudioProcessorParameter& parameter, int index)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        if (const auto id = withId->getParameterID().trim(); id.isNotEmpty())
            return id;

    return "param" + juce::String (index);
}

void ExternalPluginParameter::syncWithInstance (juce::AudioProcessorParameter& hosted, juce::uint32 binding) noexcept
{
    if (binding != boundTo)
    {
        // A new object of the same id: it holds the plug-in's own value, and a modulated
        // value has to reach it again.
        boundTo = binding;
        lastSentValue = -1.0f;
    }

    // Moved on this side since the last block: set here (an editor, a preset) or by automation.
    const auto current = getCurrentValue();
    const auto moved = current != lastSyncedValue;

    if (getModulationOffset() != 0.0f)
    {
        if (const auto modulated = getCurrentModulatedValue(); modulated != lastSentValue)
        {
            hosted.setValue (modulated);
            lastSentValue = modulated;
        }
    }
    else if (moved || lastSentValue >= 0.0f)
    {
        // Also when modulation ended: the instance goes back to the unmodulated value.
        hosted.setValue (current);
        lastSentValue = -1.0f;
    }
    else if (const auto value = hosted.getValue(); value != current)
    {
        setAutomatedValue (value); // the plug-in's own editor moved it
    }

    lastSyncedValue = getCurrentValue();
}

} // namespace kalvo::engine
