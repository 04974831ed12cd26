/*
 * Turns a graph node into the canvas card that shows it, switching on the node's type code to pick
 * one NodeComponent subclass. A call always builds a fresh card and gives its ownership to the
 * caller, while the card keeps just a raw pointer to the node. The class is chosen from the type
 * code alone, and cards such as the Pattern and OSC ones then cast the same pointer to their own
 * node kind in their constructors.
 */
#include "ui/canvas/NodeComponentFactory.h"
#include "ui/canvas/AudioInputNodeComponent.h"
#include "ui/canvas/GeneratorNodeComponent.h"
#include "ui/canvas/GranularNodeComponent.h"
#include "ui/canvas/GroupIONodeComponent.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/LinkAudioInputNodeComponent.h"
#include "ui/canvas/LiveCodeNodeComponent.h"
#include "ui/canvas/MidiCCOutNodeComponent.h"
#include "ui/canvas/MidiInputNodeComponent.h"
#include "ui/canvas/MidiOutputNodeComponent.h"
#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/canvas/OscInputNodeComponent.h"
#include "ui/canvas/OscOutputNodeComponent.h"
#include "ui/canvas/PatternNodeComponent.h"
#include "ui/canvas/PluginNodeComponent.h"
#include "ui/canvas/RhythmNodeComponent.h"
#include "ui/canvas/SequencerNodeComponent.h"
#include "ui/canvas/SlicerNodeComponent.h"
#include "ui/canvas/TransformerNodeComponent.h"
#include "ui/canvas/WaveformNodeComponent.h"
#include "composition/nodes/NodeType.h"

namespace kalvo
{

std::unique_ptr<NodeComponent> createNodeComponent (CompositionNode* node, KalvoProject* project)
{
    // This has to come before getType is called. The caller gets an empty pointer, the same answer
    // as for a type without a card, so the result must be tested before use.
    if (node == nullptr)
        return nullptr;

    switch (node->getType())
    {
        case NodeType::pattern: return std::make_unique<PatternNodeComponent> (node);
        case NodeType::generator: return std::make_unique<GeneratorNodeComponent> (node);
        case NodeType::transformer: return std::make_unique<TransformerNodeComponent> (node);
        case NodeType::plugin: return std::make_unique<PluginNodeComponent> (node);
        // The project is passed on untested, so a null project reaches the Mixer's card as it is.
        case NodeType::mixer: return std::make_unique<MixerNodeComponent> (node, project);
        case NodeType::rhythm: return std::make_unique<RhythmNodeComponent> (node);
        case NodeType::waveform: return std::make_unique<WaveformNodeComponent> (node);
        case NodeType::slicer: return std::make_unique<SlicerNodeComponent> (node);
        case NodeType::sequencer: return std::make_unique<SequencerNodeComponent> (node);
        case NodeType::midiOutput: return std::make_unique<MidiOutputNodeComponent> (node);
        case NodeType::midiInput: return std::make_unique<MidiInputNodeComponent> (node);
        case NodeType::group: return std::make_unique<GroupNodeComponent> (node);
        // Both ends of a group share one card class, which receives nothing but the node and so
        // must tell the two ends apart by asking it.
        case NodeType::groupInput:
        case NodeType::groupOutput: return std::make_unique<GroupIONodeComponent> (node);
        case NodeType::liveCode: return std::make_unique<LiveCodeNodeComponent> (node);
        case NodeType::granular: return std::make_unique<GranularNodeComponent> (node);
        case NodeType::oscInput: return std::make_unique<OscInputNodeComponent> (node);
        case NodeType::oscOutput: return std::make_unique<OscOutputNodeComponent> (node);
        case NodeType::audioInput: return std::make_unique<AudioInputNodeComponent> (node);
        case NodeType::linkAudioInput: return std::make_unique<LinkAudioInputNodeComponent> (node);
        case NodeType::midiSplitter: return std::make_unique<MidiSplitterNodeComponent> (node);
        case NodeType::midiCCOut: return std::make_unique<MidiCCOutNodeComponent> (node);
        // There is no generic card to fall back on: a new node type needs its own case above, or
        // this function returns nothing for it.
        default: return nullptr;
    }
}

} // namespace kalvo
