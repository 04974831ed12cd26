#pragma once

#include "composition/nodes/CompositionNode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace kalvo
{

/** Sends one MIDI controller (node type 22, "CC Out") from its modulatable
    "value" parameter: on every clock advance in which the rounded value changed,
    or on every advance with sendContinuously on. The project installs the MIDI
    callback, which passes the message on along the node's connections.

    advance and reset run on the clock thread under the graph lock; the settings
    and the callback are written on the message thread under the graph lock.
*/
class MidiCCOutNode : public CompositionNode
{
    KALVO_CLASS_TAG (MidiCCOutNode, CompositionNode)
public:
    using MidiCallback = std::function<void (const juce::MidiMessage&)>;

    MidiCCOutNode();
    ~MidiCCOutNode() override;

    /** Installs (or clears, when empty) where the controller messages go. */
    void setMidiCallback (MidiCallback callback);

    void setCCNumber (int number);
    void setChannel (int channel);
    /** Stores the value (0..127) in the member and the "value" parameter. */
    void setValue (float newValue);
    void setSendContinuously (bool shouldSendEveryAdvance);

    int getCCNumber() const noexcept { return ccNumber; }
    int getChannel() const noexcept { return channel; }
    float getValue() const noexcept { return value; }
    bool getSendContinuously() const noexcept { return sendContinuously; }

    int getOutputType() const override { return portMidi; }
    int getInputType() const override { return portControl; }
    bool acceptsSequencer() const override { return true; }
    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    void advance (double deltaBeats) override;
    /** While a callback is installed. */
    bool wantsClockSteps() const noexcept override;
    /** The next advance sends the current value again. */
    void reset() override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

private:
    int ccNumber = 1;
    int channel = 1;
    float value = 0.0f;
    bool sendContinuously = false;
    int lastSent = -1;
    std::atomic<int> activityCount { 0 };
    MidiCallback midiCallback;
    ParameterHandle valueParameter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCOutNode)
};

} // namespace kalvo
