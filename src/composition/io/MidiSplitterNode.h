#pragma once

#include "composition/nodes/CompositionNode.h"

#include <array>
#include <atomic>

namespace kalvo
{

/** Passes MIDI on through up to 16 output ports (node type 21), each letting
    through one channel or all of them. The project's router asks the node which
    ports take a channel and counts the events that reach it.

    The port settings are plain ints, read by the router on the clock thread and
    written by the editor on the message thread under the graph lock.
*/
class MidiSplitterNode : public CompositionNode
{
    KALVO_CLASS_TAG (MidiSplitterNode, CompositionNode)
public:
    static constexpr int maxPorts = 16;
    static constexpr int defaultPortCount = 4;

    MidiSplitterNode();

    /** The port's channel (0 = every channel); 0 for a port outside 0..15. */
    int getPortChannel (int port) const noexcept;
    /** False for a port outside the ports in use; true when the port's channel is 0 or equals the channel. */
    bool portAcceptsChannel (int port, int channel) const noexcept;
    /** Ignored for a port outside 0..15; the channel is clamped to 0..16. */
    void setPortChannel (int port, int channel);
    /** Clamped to 1..16. */
    void setNumPorts (int ports);
    int getNumPorts() const noexcept { return numPorts; }

    void countEvent() noexcept { activityCount.fetch_add (1, std::memory_order_relaxed); }

    int getActivityCount() const override { return activityCount.load (std::memory_order_relaxed); }
    RouteTargetKind getRouteTargetKind() const override { return RouteTargetKind::splitter; }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

private:
    std::array<int, maxPorts> portChannels {};
    int numPorts = defaultPortCount;
    std::atomic<int> activityCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSplitterNode)
};

} // namespace kalvo
