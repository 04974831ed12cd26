#pragma once

#include "engine/Plugin.h"

#include <memory>
#include <vector>

namespace kalvo
{

/** One automatable parameter of a built-in plug-in, linked to the plain float
    member its audio code reads. The value lives in the plug-in's state under
    the parameter id, so a saved state restores it.

    Built on the message thread with the plug-in; updated on the audio thread
    once per block by updateLinkedParameters, the only writer of the member and
    the smoothed value.
*/
struct PluginParameterLink
{
    PluginParameterLink() = default;
    ~PluginParameterLink();

    engine::AutomatableParameter::Ptr parameter;
    juce::CachedValue<float> cachedValue;
    float* member = nullptr;
    bool smoothed = false;
    float smoothedValue = 0.0f;

    /** Share of the remaining distance a smoothed value moves per block. */
    static constexpr float smoothingPerBlock = 0.35f;

    JUCE_DECLARE_NON_COPYABLE (PluginParameterLink)
};

/** A plug-in's links, in creation order. */
using PluginParameterLinks = std::vector<std::unique_ptr<PluginParameterLink>>;

/** Message thread, while the plug-in is built: creates the parameter on the
    plug-in, binds it to the state property named like its id (defaulting to
    the member's current value) and appends the link. Returns the parameter,
    which the plug-in keeps in a member of its own. */
engine::AutomatableParameter::Ptr addPluginParameter (PluginParameterLinks& links, engine::Plugin& plugin,
                                                      const juce::String& paramID, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float* member,
                                                      bool smoothed);

/** Audio thread, at the start of every block: copies each parameter's current
    value (with automation and modulation) into its member, smoothed links
    moving by smoothingPerBlock of the remaining difference. */
void updateLinkedParameters (PluginParameterLinks& links) noexcept;

} // namespace kalvo
