#include "composition/NodeFactory.h"

#include "composition/MixerNode.h"
#include "composition/NodeType.h"
#include "composition/Pattern.h"
#include "composition/PluginNode.h"
#include "composition/Rhythm.h"

namespace kalvo
{

// Every node class that can be rebuilt from a saved tree, one line each. Codes
// 2 (Playhead) and 20 (LinkAudioInput) never have a class of their own.
// Transformers register by their "transformerType" name, e.g.
//     factory.registerTransformerType<ProbabilityGate> ("Probability Gate");
void NodeFactory::registerBuiltInTypes (NodeFactory& factory)
{
    factory.registerNodeType<Pattern> (NodeType::pattern);
    factory.registerNodeType<MixerNode> (NodeType::mixer);
    factory.registerNodeType<PluginNode> (NodeType::plugin);
    factory.registerNodeType<Rhythm> (NodeType::rhythm);
}

} // namespace kalvo
