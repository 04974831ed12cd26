/*
 * Fills a factory with the application's node classes, in two tables: one keyed by numeric type
 * code, one by transformer name. NodeFactory::getDefault runs it once, when the default factory is
 * first needed. Each line only stores a function that can build the class, so no node is made
 * here. The order of the lines has no effect, because both tables are looked up by key. A class
 * without a line cannot be rebuilt from a saved tree.
 */
#include "composition/nodes/NodeFactory.h"

#include "composition/transformers/Arpeggiator.h"
#include "composition/io/AudioInputNode.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/sampling/Granular.h"
#include "composition/generators/Generator.h"
#include "composition/nodes/GroupInputNode.h"
#include "composition/nodes/GroupNode.h"
#include "composition/nodes/GroupOutputNode.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/generators/LiveCode.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/patterns/Rhythm.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/patterns/Sequencer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/sampling/Slicer.h"
#include "composition/transformers/Strum.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"
#include "composition/sampling/Waveform.h"

namespace kalvo
{

// Every node class that can be rebuilt from a saved tree, one line each. Codes
// 2 (Playhead) and 20 (LinkAudioInput) never have a class of their own.
// Transformers register by their "transformerType" name, e.g.
//     factory.registerTransformerType<ProbabilityGate> ("Probability Gate");
void NodeFactory::registerBuiltInTypes (NodeFactory& factory)
{
    // The code must be the one the class passes to CompositionNode's constructor. GroupNode passes
    // NodeType::group, so it is saved with type 12, and create() finds GroupNode under 12 again; a
    // mismatch would rebuild the node as another class. Pattern also serves trees that carry no
    // type.
    factory.registerNodeType<Pattern> (NodeType::pattern);
    factory.registerNodeType<Generator> (NodeType::generator);
    factory.registerNodeType<PluginNode> (NodeType::plugin);
    factory.registerNodeType<MixerNode> (NodeType::mixer);
    factory.registerNodeType<Waveform> (NodeType::waveform);
    factory.registerNodeType<Slicer> (NodeType::slicer);
    factory.registerNodeType<Granular> (NodeType::granular);
    factory.registerNodeType<Rhythm> (NodeType::rhythm);
    factory.registerNodeType<Sequencer> (NodeType::sequencer);
    factory.registerNodeType<MidiOutputNode> (NodeType::midiOutput);
    factory.registerNodeType<MidiInputNode> (NodeType::midiInput);
    // The three group classes need separate lines because a GroupNode stores just the ids of its
    // members. Entry and exit points are nodes with their own codes, 13 and 14, and are built from
    // their own trees.
    factory.registerNodeType<GroupNode> (NodeType::group);
    factory.registerNodeType<GroupInputNode> (NodeType::groupInput);
    factory.registerNodeType<GroupOutputNode> (NodeType::groupOutput);
    factory.registerNodeType<LiveCode> (NodeType::liveCode);
    factory.registerNodeType<OscInputNode> (NodeType::oscInput);
    factory.registerNodeType<OscOutputNode> (NodeType::oscOutput);
    factory.registerNodeType<AudioInputNode> (NodeType::audioInput);
    factory.registerNodeType<MidiSplitterNode> (NodeType::midiSplitter);
    factory.registerNodeType<MidiCCOutNode> (NodeType::midiCCOut);

    // Each name is a key in saved trees and must match "transformerType" exactly, including case
    // and spaces: "Midi Round Robin" would not find "MIDI Round Robin". Changing a name here makes
    // create() refuse trees that hold the former one.
    factory.registerTransformerType<ProbabilityGate> ("Probability Gate");
    // The string is independent of the class name, so a class can be renamed without touching
    // saved trees as long as its string stays.
    factory.registerTransformerType<TransposeTransformer> ("Transpose");
    factory.registerTransformerType<VelocityScaler> ("Velocity Scaler");
    factory.registerTransformerType<SetMidiChannel> ("Set MIDI Channel");
    factory.registerTransformerType<MidiRoundRobin> ("MIDI Round Robin");
    factory.registerTransformerType<NoteDelay> ("Note Delay");
    factory.registerTransformerType<GateLength> ("Gate Length");
    factory.registerTransformerType<Latch> ("Latch");
    factory.registerTransformerType<Strum> ("Strum");
    factory.registerTransformerType<NoteFilter> ("Note Filter");
    factory.registerTransformerType<ChordGenerator> ("Chord Generator");
    factory.registerTransformerType<Arpeggiator> ("Arpeggiator");
    factory.registerTransformerType<EuclideanRhythm> ("Euclidean Rhythm");
    factory.registerTransformerType<Humanize> ("Humanize");
    factory.registerTransformerType<ScaleQuantizer> ("Scale Quantizer");
    factory.registerTransformerType<RandomTranspose> ("Random Transpose");
    factory.registerTransformerType<MarkovChain> ("Markov Chain");
    // A name registered twice keeps the later class without any message, so a line copied for a
    // new transformer needs a new string as well as a new class.
    factory.registerTransformerType<StyleLearner> ("Style Learner");
}

} // namespace kalvo
