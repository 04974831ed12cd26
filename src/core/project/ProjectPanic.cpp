/*
 * Stops the transport before touching any node, then resets the matching nodes under the graph
 * lock, and messages the device last, once the lock is released.
 */
#include "core/project/ProjectPanic.h"

#include "base/Logger.h"
#include "composition/clock/Transport.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/nodes/NodeGraph.h"
#include "engine/MidiOutputPort.h"


namespace kalvo
{

void ProjectPanic::silence (Transport& transport, NodeGraph& graph, engine::MidiOutputPort* device)
{
    KALVO_LOG_INFO ("Panic");

    if (transport.isPlaying())
        transport.stop();

    {
        // Holds the node list steady while the loop walks it and resets its nodes.
        const juce::ScopedLock sl (graph.getGraphLock());

        for (const auto& node : graph.getNodes())
            if (node->asPluginNode() != nullptr || isKind<MidiOutputNode> (node.get()))
                node->reset();
    }

    // The nodes are already reset here, so without a device only the controller messages are
    // skipped.
    if (device == nullptr)
        return;

    for (int channel = 1; channel <= 16; ++channel)
    {
        device->sendMessageNow (juce::MidiMessage::controllerEvent (channel, allNotesOffController, 0));
        device->sendMessageNow (juce::MidiMessage::controllerEvent (channel, allSoundOffController, 0));
    }
}

} // namespace kalvo
