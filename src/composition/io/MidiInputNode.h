#pragma once

#include "composition/nodes/CompositionNode.h"

#include <atomic>

namespace kalvo
{

/** Stands for incoming MIDI in the graph (node type 11): the project injects
    the notes and controllers of the devices and the computer keyboard that
    this node's channel and device filters accept, and they leave along its
    connections. Filters are set on the message thread, where MIDI input is
    handled too. */
class MidiInputNode : public CompositionNode
{
    KALVO_CLASS_TAG (MidiInputNode, CompositionNode)
public:
    MidiInputNode();

    /** Whether a message on this channel (1..16) from this device (empty for the
        computer keyboard) passes the node's filters. */
    bool acceptsMessage (int channel, const juce::String& sourceDeviceIdentifier) const;

    /** Counts one injected note event (the canvas's activity light). */
    void countEvent() noexcept { activityCount.fetch_add (1, std::memory_order_relaxed); }

    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    int midiChannel = 0; // 0 = any channel
    juce::String midiDevice; // identifier of the only device listened to; empty = any

private:
    std::atomic<int> activityCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputNode)
};

} // namespace kalvo
