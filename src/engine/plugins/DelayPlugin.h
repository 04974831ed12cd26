/*
 * Declares a delay effect whose feedback and mix can be automated while its time cannot. Each
 * setting has a cached value tied to the stored state, and the listener base lets an edit of the
 * stored time reach the audio thread during playback.
 */
#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/FeedbackDelay.h"

namespace kalvo::engine
{

/** Stereo feedback delay. Parameters "feedback" (dB, -30..0) and "mix proportion"
    (0..1); the time is the stored setting "length" in whole milliseconds (1..2000). */
class DelayPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (DelayPlugin, Plugin)
public:
    explicit DelayPlugin (const PluginCreationInfo&);
    ~DelayPlugin() override;

    static constexpr const char* xmlTypeName = "delay";
    static constexpr int minLengthMs = 1, maxLengthMs = 2000;

    juce::String getName() const override { return "Delay"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    juce::CachedValue<float> feedbackValue, mixValue;
    juce::CachedValue<int> lengthMs;
    AutomatableParameter::Ptr feedbackDb, mixProportion;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void updateFeedback() noexcept;

    FeedbackDelay delay;
    // Copy of the stored length, clamped to 1..2000, which updateFeedback() reads so that it need
    // not touch the ValueTree; a stored 5000 arrives here as 2000.
    std::atomic<int> lengthForAudio { 150 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayPlugin)
};

} // namespace kalvo::engine
