#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/io/OscEndpoint.h"

#include <atomic>
#include <functional>

namespace kalvo
{

/** Turns OSC note messages that the OSC service receives into notes of the
    graph (node type 17, "OSC Input"): a note-on on its note address, a note-off
    on its note-off address. The owner attaches it to the service and gives it
    the note callback, which routes the note into the graph from this node.
    Everything here runs on the message thread, where the service dispatches. */
class OscInputNode : public CompositionNode, public OscEndpoint::Listener
{
    KALVO_CLASS_TAG (OscInputNode, CompositionNode)
public:
    using NoteCallback = std::function<void (OscInputNode&, int note, float velocity, bool isNoteOn)>;

    OscInputNode();
    ~OscInputNode() override;

    /** Leaves the old service's listeners and joins the new one's (null: none). */
    void attachToService (OscEndpoint* service);
    void detachFromService();
    OscEndpoint* getService() const noexcept { return service; }

    void oscNoteReceived (const juce::String& address, int note, float velocity, bool isNoteOn) override;

    int getActivityCount() const override { return eventCount.load (std::memory_order_relaxed); }
    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    NoteCallback noteCallback;
    juce::String noteAddress { "/note" };
    juce::String noteOffAddress { "/noteoff" };

private:
    OscEndpoint* service = nullptr;
    std::atomic<int> eventCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscInputNode)
};

} // namespace kalvo
