/*
 * Fills a factory with the classes it can create, so it has to run before that factory rebuilds a
 * saved tree. Plain nodes are keyed by their NodeType code, while transformers are keyed by a name
 * string. Each class is a template argument, which is why its full header is included above.
 */
#include "composition/NodeFactory.h"

#include "composition/Arpeggiator.h"
#include "composition/AudioInputNode.h"
#include "composition/ChordGenerator.h"
#include "composition/EuclideanRhythm.h"
#include "composition/GateLength.h"
#include "composition/Generator.h"
#include "composition/GroupInputNode.h"
#include "composition/GroupNode.h"
#include "composition/GroupOutputNode.h"
#include "composition/Humanize.h"
#include "composition/Latch.h"
#include "composition/LiveCode.h"
#include "composition/MarkovChain.h"
#include "composition/MidiCCOutNode.h"
#include "composition/MidiInputNode.h"
#include "composition/MidiOutputNode.h"
#include "composition/MidiRoundRobin.h"
#include "composition/MidiSplitterNode.h"
#include "composition/MixerNode.h"
#include "composition/NodeType.h"
#include "composition/NoteDelay.h"
#include "composition/NoteFilter.h"
#include "composition/OscInputNode.h"
#include "composition/OscOutputNode.h"
#include "composition/Pattern.h"
#include "composition/PluginNode.h"
#include "composition/ProbabilityGate.h"
#include "composition/RandomTranspose.h"
#include "composition/Rhythm.h"
#include "composition/ScaleQuantizer.h"
#include "composition/Sequencer.h"
#include "composition/SetMidiChannel.h"
#include "composition/Strum.h"
#include "composition/StyleLearner.h"
#include "composition/TransposeTransformer.h"
#include "composition/VelocityScaler.h"

namespace kalvo
{

// Every node class that can be rebuilt from a saved tree, one line each. Codes
// 2 (Playhead) and 20 (LinkAudioInput) never have a class of their own.
// Transformers register by their "transformerType" name, e.g.
//     factory.registerTransformerType<ProbabilityGate> ("Probability Gate");
void NodeFactory::registerBuiltInTypes (NodeFactory& factory)
{
    // The template argument and the code must belong together: the compiler accepts any pairing of
    // registered node classes, and a mismatch would build the wrong class for a saved code. No
    // code appears twice in this list.
    factory.registerNodeType<Pattern> (NodeType::pattern);
    factory.registerNodeType<Generator> (NodeType::generator);
    factory.registerNodeType<PluginNode> (NodeType::plugin);
    factory.registerNodeType<MixerNode> (NodeType::mixer);
    factory.registerNodeType<Rhythm> (NodeType::rhythm);
    factory.registerNodeType<Sequencer> (NodeType::sequencer);
    factory.registerNodeType<MidiOutputNode> (NodeType::midiOutput);
    factory.registerNodeType<MidiInputNode> (NodeType::midiInput);
    // A group and its two boundary nodes are separate classes with separate codes, so a saved
    // group needs all three entries to come back complete.
    factory.registerNodeType<GroupNode> (NodeType::group);
    factory.registerNodeType<GroupInputNode> (NodeType::groupInput);
    factory.registerNodeType<GroupOutputNode> (NodeType::groupOutput);
    factory.registerNodeType<LiveCode> (NodeType::liveCode);
    factory.registerNodeType<OscInputNode> (NodeType::oscInput);
    factory.registerNodeType<OscOutputNode> (NodeType::oscOutput);
    factory.registerNodeType<AudioInputNode> (NodeType::audioInput);
    factory.registerNodeType<MidiSplitterNode> (NodeType::midiSplitter);
    factory.registerNodeType<MidiCCOutNode> (NodeType::midiCCOut);

    // From here the string is the key, so it must stay exactly as saved trees spell it. Renaming a
    // class is harmless to them, but changing its string cuts off the trees that hold the old one.
    factory.registerTransformerType<ProbabilityGate> ("Probability Gate");
    // The key need not follow the class name: TransposeTransformer is found as "Transpose".
    factory.registerTransformerType<TransposeTransformer> ("Transpose");
    factory.registerTransformerType<VelocityScaler> ("Velocity Scaler");
    factory.registerTransformerType<SetMidiChannel> ("Set MIDI Channel");
    factory.registerTransformerType<MidiRoundRobin> ("MIDI Round Robin");
    factory.registerTransformerType<NoteDelay> ("Note Delay");
    factory.registerTransformerType<GateLength> ("Gate Length");
    // The same string that Latch's constructor passes to Transformer. The two have to change
    // together, or a saved Latch would no longer match its entry.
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
    factory.registerTransformerType<StyleLearner> ("Style Learner");
}

} // namespace kalvo
