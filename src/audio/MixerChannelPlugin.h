#pragma once

#include "engine/Plugin.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace kalvo
{

/** Turns the Mixer node's channel settings into gains on the track of a node
    that feeds it, type "kalvo_mixer_channel". One record per Mixer input port
    0..15 that this track feeds: the track is scaled by the sum of the active
    records' gains, each with its own square-root pan law. Non-finite samples
    become silence; per-record post-gain peaks feed the mixer's meters, also
    for records that are not heard.

    Nothing is saved: the project rewrites the records whenever it rebuilds the
    routing. Records, flags and anySolo are written on the message thread and
    read by the audio thread once per block; meters the other way round. Each
    field is a relaxed atomic, so a block sees either the old or the new value.
*/
class MixerChannelPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (MixerChannelPlugin, engine::Plugin)
public:
    explicit MixerChannelPlugin (const engine::PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "kalvo_mixer_channel";
    static constexpr int numInputs = 16;
    /** A record at or below this gain is not active. */
    static constexpr float minActiveGain = 0.0001f;

    juce::String getName() const override { return "Mixer Channel"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Mixer Channel Plugin"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    struct Input
    {
        std::atomic<float> gain { 1.0f }; // linear
        std::atomic<float> pan { 0.0f }; // -1 left .. +1 right
        std::atomic<bool> muted { false }, soloed { false };
    };

    struct Meter
    {
        std::atomic<float> left { 0.0f }, right { 0.0f };
    };

    std::array<Input, numInputs> inputs;
    std::array<std::atomic<bool>, numInputs> connected {};
    std::array<Meter, numInputs> meters;
    /** Counts the blocks measured: meters whose count stands still are not being measured. */
    std::atomic<std::uint32_t> blocksMeasured { 0 };
    /** Set when any channel of the whole Mixer is soloed. */
    std::atomic<bool> anySolo { false };

    /** Ignored unless 0 <= index < numInputs. */
    void setInputConnected (int index, bool isConnected);
    /** Whether the record's channel is heard: connected, not muted, not silenced by another
        channel's solo, louder than minActiveGain. Any thread. */
    bool isInputHeard (int index) const noexcept;
    bool hasAnyInputConnected() const noexcept;

    /** Writes one record (index clamped to 0..15) from a Mixer channel: gain from
        dB (0 at -100 dB or below), pan, mute and solo. */
    void setInputFromChannel (int index, float volumeDb, float pan, bool muted, bool soloed);
    /** Back to gain 1, pan 0, not muted, not soloed, not connected, meters 0. */
    void resetInput (int index);

    /** 10^(dB / 20), and 0 at -100 dB or below. */
    static float gainForDecibels (float dB) noexcept;

private:
    static bool isHeard (bool soloActive, bool soloed, bool muted, float gain) noexcept
    {
        return (! soloActive || soloed) && ! muted && gain > minActiveGain;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerChannelPlugin)
};

} // namespace kalvo
