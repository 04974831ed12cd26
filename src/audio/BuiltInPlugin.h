#pragma once

#include "audio/PluginParameterLink.h"
#include "engine/Plugin.h"

#include <memory>
#include <vector>

namespace kalvo
{

/** The base of Kalvo's own plug-ins whose automatable parameters drive plain
    atomic settings: the parameters are made with addPluginParameter, and each
    block starts with updateLinkedParameters on the audio thread. Settings the
    message thread writes directly (editors, presets, restored patches) are
    relaxed atomics the audio thread reads once per block.
*/
class BuiltInPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (BuiltInPlugin, engine::Plugin)
public:
    explicit BuiltInPlugin (const engine::PluginCreationInfo&);
    ~BuiltInPlugin() override;

    /** The float setting saved under this id, for callers that write it directly
        (a modulated value); null when there is none. Message thread. */
    virtual std::atomic<float>* findFloatSetting (const juce::String& id);

    /** The links in creation order (message thread, read only). */
    const std::vector<std::unique_ptr<PluginParameterLink>>& getParameterLinks() const noexcept { return links; }

protected:
    /** Creates a parameter whose default is the setting's current value, bound to
        the plug-in state under its id; a restored state sets it. Constructor only. */
    engine::AutomatableParameter* addPluginParameter (const juce::String& paramID, const juce::String& name,
                                                      juce::NormalisableRange<float> range, std::atomic<float>& setting,
                                                      bool smoothed);

    /** Audio thread, first thing in every block. */
    void updateLinkedParameters() noexcept;

    /** Detaches every parameter from its value; subclasses call it first in their destructor. */
    void detachLinkedParameters();

private:
    std::vector<std::unique_ptr<PluginParameterLink>> links;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInPlugin)
};

} // namespace kalvo
