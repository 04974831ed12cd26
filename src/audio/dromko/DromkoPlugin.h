#pragma once

#include "audio/BuiltInPlugin.h"
#include "audio/dromko/DromkoVoice.h"

#include <array>
#include <atomic>

namespace kalvo
{

/** The built-in eight-channel drum synth ("kalvo_dromko"). Each channel is one
    synthetic drum (DromkoVoice) on a fixed note: 36 Kick, 38 Snare, 42 Closed
    HH, 46 Open HH, 39 Clap, 45 Tom, 49 Crash, 51 Ride. A note-on plays its
    channel's drum at its own sample; note-offs and other notes do nothing.

    Channel settings and masterLevel are relaxed atomics written on the message
    thread (editor, kits, the patch reader) and read once per block; a channel's
    level, pan and tune and the master level are automatable parameters
    ("ch1Level" .. "ch8Tune", "masterLevel") that overwrite them every block, so
    set those through their parameter. Channel names belong to the message thread.
*/
class DromkoPlugin : public BuiltInPlugin
{
    KALVO_CLASS_TAG (DromkoPlugin, BuiltInPlugin)
public:
    explicit DromkoPlugin (const engine::PluginCreationInfo&);
    ~DromkoPlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_dromko";
    static constexpr const char* patchType = "DromkoPatch";
    static constexpr int numChannels = 8;

    /** The trigger note of each channel, and its name at construction. */
    static constexpr std::array<int, numChannels> channelNotes { 36, 38, 42, 46, 39, 45, 49, 51 };
    static const std::array<const char*, numChannels> defaultChannelNames;

    juce::String getName() const override { return "Dromko"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Dromko Drum Synth"; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    bool takesAudioInput() override { return false; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }
    std::atomic<float>* findFloatSetting (const juce::String& id) override
    {
        return id == "masterLevel" ? &masterLevel : nullptr;
    }

    /** One channel's settings. */
    struct Channel
    {
        juce::String name; // message thread
        std::atomic<int> waveShape { 0 }; // 0 sine, 1 triangle, 2 saw, 3 square; others no tone
        std::atomic<float> tune { 0.0f }; // semitones on the channel's note
        std::atomic<float> pitchDecay { 0.06f }; // seconds of the pitch sweep
        std::atomic<float> noiseLevel { 0.0f }; // 0 tone .. 1 noise
        std::atomic<float> noiseColor { 8000.0f }; // Hz, the noise low-pass
        std::atomic<float> attack { 0.001f }, hold { 0.0f }, decay { 0.4f }; // seconds
        std::atomic<float> filterCutoff { 20000.0f }; // Hz; 19999 or more: no tone filter
        std::atomic<float> filterReso { 0.0f };
        std::atomic<float> drive { 0.0f };
        std::atomic<float> level { 0.8f };
        std::atomic<float> pan { 0.0f };
    };

    std::array<Channel, numChannels> channels;
    std::atomic<float> masterLevel { 0.8f };

    /** The channel of a note, or -1. */
    static int channelForNote (int note) noexcept;

    /** The "DromkoPatch" tree: the master level and eight "Channel" children. Message thread. */
    juce::ValueTree toValueTree() const;
    /** Reads a patch tree of any type (invalid: nothing); children with a bad index are skipped. */
    void fromValueTree (const juce::ValueTree&);

private:
    DromkoSound soundFor (int channel) const noexcept;
    void renderVoices (juce::AudioBuffer<float>&, int start, int numSamples) noexcept;

    std::array<DromkoVoice, numChannels> voices;
    std::array<DromkoSound, numChannels> sounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DromkoPlugin)
};

} // namespace kalvo
