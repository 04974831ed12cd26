/*
 * Makes parameters that drive plain float members: addPluginParameter binds one to the plug-in
 * state and records the link, and updateLinkedParameters writes the modulated values into the
 * members, smoothed where asked.
 */
#include "audio/PluginParameterLink.h"

namespace kalvo
{

PluginParameterLink::~PluginParameterLink()
{
    // Runs before the link's own members are destroyed, so cachedValue still exists while the
    // parameter detaches.
    if (parameter != nullptr)
        parameter->detachFromCurrentValue();
}

engine::AutomatableParameter::Ptr addPluginParameter (PluginParameterLinks& links, engine::Plugin& plugin,
                                                      const juce::String& paramID, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float* member,
                                                      bool smoothed)
{
    jassert (member != nullptr);

    auto link = std::make_unique<PluginParameterLink>();
    link->parameter = plugin.addParam (paramID, name, range, *member);
    link->cachedValue.referTo (plugin.state, paramID, nullptr, *member);
    link->parameter->attachToCurrentValue (link->cachedValue);
    link->member = member;
    link->smoothed = smoothed;
    link->smoothedValue = link->cachedValue.get();
    *member = link->smoothedValue;

    auto parameter = link->parameter;
    links.push_back (std::move (link));
    return parameter;
}

void updateLinkedParameters (PluginParameterLinks& links) noexcept
{
    for (auto& link : links)
    {
        auto value = link->parameter->getCurrentModulatedValue();

        if (link->smoothed)
        {
            // Covers a fixed share of the remaining distance per block: with a share of 0.25, a
            // value heading from 0 to 1 reaches 0.25, then 0.4375. Shorter blocks therefore settle
            // in less time.
            link->smoothedValue += (value - link->smoothedValue) * PluginParameterLink::smoothingPerBlock;
            value = link->smoothedValue;
        }

        *link->member = value;
    }
}

} // namespace kalvo
