#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** A MIDI controller, note velocity, channel pressure or the pitch wheel as a
    modulation signal, with learning of the controller number.

    Events arrive through the matrix's handlers (from the MIDI input listener
    and the project's MIDI queue) under the matrix lock, and only set the
    target; advance() glides the value towards it. The controller number and
    the learning flag are atomics, armed from a card on the message thread.
*/
class MidiSource : public ModSource
{
    KALVO_CLASS_TAG (MidiSource, ModSource)
public:
    enum Mode : int
    {
        controller = 0,
        noteVelocity = 1,
        channelPressure = 2,
        pitchWheel = 3
    };

    MidiSource();
    ~MidiSource() override;

    float getValue() const override;
    void advance (double elapsedSeconds) override;
    void reset() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override { smoothingOffset = 0.0f; }
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    //==============================================================================
    // Events (channel 1..16), called by the matrix
    /** Learning: adopts the number and stops learning, nothing else. */
    void handleController (int number, int value, int midiChannel);
    void handleNoteOn (int noteNumber, float velocity, bool isNoteOn);
    void handleChannelPressure (int pressure, int midiChannel);
    void handlePitchWheel (int value, int midiChannel);

    /** Stores the mode and forgets the held value. */
    void setMode (int newMode);
    int getMode() const noexcept { return mode.get(); }
    /** Clamped to 0..1. */
    void setSmoothing (float newSmoothing);
    float getSmoothing() const noexcept { return smoothing.get(); }
    /** -1 any ("Omni"), 0..15 for MIDI channels 1..16. */
    void setChannel (int newChannel) { channel = newChannel; }
    int getChannel() const noexcept { return channel.get(); }

    /** Each returns whether learning was armed before. */
    bool startLearn() noexcept { return learning.exchange (true); }
    bool stopLearn() noexcept { return learning.exchange (false); }
    bool isLearning() const noexcept { return learning.load(); }

    std::atomic<int> ccNumber { -1 }; // -1: none learned
    SourceSetting<bool> centred { false }; // output 2v - 1 (modes 0 to 2)

private:
    bool passesChannel (int midiChannel) const noexcept;
    void receive (float newTarget) noexcept;

    SourceSetting<int> mode { controller };
    SourceSetting<int> channel { -1 };
    SourceSetting<float> smoothing { 0.0f }, smoothingOffset { 0.0f };
    std::atomic<bool> learning { false };
    float value = 0.0f, target = 0.0f;
    bool hasValue = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSource)
};

} // namespace kalvo
