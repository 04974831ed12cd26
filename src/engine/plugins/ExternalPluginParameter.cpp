#include "engine/plugins/ExternalPluginParameter.h"

namespace kalvo::engine
{

ExternalPluginParameter::ExternalPluginParameter (Plugin& owner, juce::AudioProcessorParameter& hostedParameter,
                                                  const juce::String& id)
    : AutomatableParameter (&owner, id, hostedParameter.getName (64), { 0.0f, 1.0f },
                            juce::jlimit (0.0f, 1.0f, hostedParameter.getDefaultValue()), hostedParameter.getLabel()),
      hosted (hostedParameter)
{
    setParameter (juce::jlimit (0.0f, 1.0f, hosted.getValue()), juce::dontSendNotification);
    lastExplicitValue = getCurrentExplicitValue();
}

ExternalPluginParameter::~ExternalPluginParameter() = default;

juce::String ExternalPluginParameter::makeParameterID (juce::AudioProcessorParameter& parameter, int index)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        if (const auto id = withId->getParameterID().trim(); id.isNotEmpty())
            return id;

    return "param" + juce::String (index);
}

void ExternalPluginParameter::syncWithInstance() noexcept
{
    // A value set on this side (an editor, a preset) goes to the instance.
    if (const auto explicitValue = getCurrentExplicitValue(); explicitValue != lastExplicitValue)
    {
        lastExplicitValue = explicitValue;
        hosted.setValue (explicitValue);
        lastSentValue = -1.0f;
    }

    if (getModulationOffset() == 0.0f)
    {
        if (lastSentValue >= 0.0f)
        {
            // Modulation ended: the instance goes back to the unmodulated value.
            hosted.setValue (getCurrentValue());
            lastSentValue = -1.0f;
        }
        else if (const auto value = hosted.getValue(); value != getCurrentValue())
        {
            setAutomatedValue (value); // the plug-in's own editor moved it
        }

        return;
    }

    if (const auto modulated = getCurrentModulatedValue(); modulated != lastSentValue)
    {
        hosted.setValue (modulated);
        lastSentValue = modulated;
    }
}

} // namespace kalvo::engine
