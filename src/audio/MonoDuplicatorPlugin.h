#pragma once

#include "engine/Plugin.h"

#include <atomic>

namespace kalvo
{

/** Copies the left channel over the right, type "kalvo_mono_duplicator": on the
    track of an audio input node that records from a mono device input, so the
    one input is heard on both sides. The project switches it with copyEnabled
    (any thread); a buffer of one channel or marked clear is left alone. */
class MonoDuplicatorPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (MonoDuplicatorPlugin, engine::Plugin)
public:
    explicit MonoDuplicatorPlugin (const engine::PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "kalvo_mono_duplicator";

    juce::String getName() const override { return "Mono Duplicator"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Mono Duplicator Plugin"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    std::atomic<bool> copyEnabled { true };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MonoDuplicatorPlugin)
};

} // namespace kalvo
