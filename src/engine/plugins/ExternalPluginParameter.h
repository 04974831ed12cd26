#pragma once

#include "engine/AutomatableParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

/** One parameter of a hosted plug-in instance as an automatable parameter, in
    the instance's normalised 0..1 range, so that modulation reaches a hosted
    plug-in the way it reaches a built-in one.

    Its current value follows the instance (the plug-in's own editor, its
    presets); a value set here goes to the instance. While a modulation offset
    is set, the instance receives the modulated value instead, and gets the
    unmodulated one back when the offset returns to 0.

    Threads: the value setters are for the message thread; the plug-in calls
    syncWithInstance() on the audio thread at the start of each block, which
    only reads and writes atomics and the instance's parameter through
    setValue, the call hosts make from the audio thread.
*/
class ExternalPluginParameter : public AutomatableParameter
{
public:
    ExternalPluginParameter (Plugin& owner, juce::AudioProcessorParameter& hostedParameter,
                             const juce::String& paramID);
    ~ExternalPluginParameter() override;

    /** Audio thread, once per block. */
    void syncWithInstance() noexcept;

    juce::AudioProcessorParameter& getHostedParameter() const noexcept { return hosted; }

    /** The id of the instance's parameter at that index: its own id when it has
        one, else "param" + index. */
    static juce::String makeParameterID (juce::AudioProcessorParameter& parameter, int index);

private:
    juce::AudioProcessorParameter& hosted;
    float lastExplicitValue;
    float lastSentValue = -1.0f; // below 0: nothing modulated sent
};

} // namespace kalvo::engine
