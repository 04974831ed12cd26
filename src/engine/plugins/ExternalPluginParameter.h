#pragma once

#include "engine/AutomatableParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

/** One parameter of a hosted plug-in instance as an automatable parameter, in
    the instance's normalised 0..1 range, so that automation and modulation reach
    a hosted plug-in the way they reach a built-in one.

    Its current value follows the instance (the plug-in's own editor, its
    presets); a value set here or written by automation goes to the instance.
    While a modulation offset is set, the instance receives the modulated value
    instead, and gets the unmodulated one back when the offset returns to 0.

    It does not hold the instance's parameter: the owning plug-in hands it over
    with each sync, so that it can be bound to a new object of the same id when
    the instance replaces its parameters (the wrapper, its curve and its
    modulation stay).

    Threads: the value setters are for the message thread; the plug-in calls
    syncWithInstance() on the audio thread at the start of each block, which
    only reads and writes atomics and the instance's parameter through
    setValue, the call hosts make from the audio thread.
*/
class ExternalPluginParameter : public AutomatableParameter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ExternalPluginParameter>;

    ExternalPluginParameter (Plugin& owner, juce::AudioProcessorParameter& hostedParameter,
                             const juce::String& paramID);
    ~ExternalPluginParameter() override;

    /** Audio thread, once per block, with the instance's parameter it stands for;
        binding changes whenever that is another object than before. */
    void syncWithInstance (juce::AudioProcessorParameter& hosted, juce::uint32 binding) noexcept;

    /** The id of the instance's parameter at that index: its own id when it has
        one, else "param" + index. */
    static juce::String makeParameterID (juce::AudioProcessorParameter& parameter, int index);

private:
    // Audio thread only.
    juce::uint32 boundTo = 0;
    float lastSyncedValue;
    float lastSentValue = -1.0f; // below 0: nothing modulated sent
};

} // namespace kalvo::engine
