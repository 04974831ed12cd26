#include "engine/plugins/ExternalPluginParameter.h"

#include <cmath>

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
    // The value is read once: one set on the message thread while this runs is the next
    // block's move, not taken as synced.
    const auto current = getCurrentValue();
    const auto moved = current != lastSyncedValue;
    auto synced = current;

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
    else if (const auto value = hosted.getValue(); value != current && std::isfinite (value))
    {
        setAutomatedValue (value); // the plug-in's own editor moved it
        synced = juce::jlimit (getValueRange().start, getValueRange().end, value);
    }

    lastSyncedValue = synced;
}

} // namespace kalvo::engine
