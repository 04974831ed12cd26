/*
 * Turns a saved tree into a node: the type code, or for transformers the name, selects a creator,
 * which builds a default node that then loads the tree. Refusals come back as a Result with a null
 * node and a text, so nothing is thrown for an unknown type. createFromState wraps this for
 * callers that use the default factory.
 */
#include "composition/nodes/NodeFactory.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/NodeType.h"
#include "base/Logger.h"

namespace kalvo
{

namespace
{
NodeFactory::Result refuse (const juce::String& message)
{
    // The message can contain text from a saved file, so it goes in as an argument; a % in it is
    // printed, not read as a format.
    KALVO_LOG_WARN ("%s", message.toRawUTF8());
    return { nullptr, message };
}

// A type code without a class (a retired one, or one of a later version): the callers
// drop the node and go on, and a file restore says nothing of it.
NodeFactory::Result refuseQuietly (const juce::String& message) { return { nullptr, message }; }
}

void NodeFactory::registerNodeType (int typeCode, Creator creator)
{
    // Checked in debug builds only. An entry under this code would never be used, because create()
    // and createNew() look transformers up by name.
    jassert (typeCode != NodeType::transformer); // transformers register by name
    nodeTypes[typeCode] = std::move (creator);
}

void NodeFactory::registerTransformerType (const juce::String& transformerType, Creator creator)
{
    transformerTypes[transformerType] = std::move (creator);
}

bool NodeFactory::canCreate (int typeCode) const
{
    // The code alone does not say which transformer is meant, so one registered name is enough.
    if (typeCode == NodeType::transformer)
        return ! transformerTypes.empty();

    return nodeTypes.count (typeCode) != 0;
}

std::unique_ptr<CompositionNode> NodeFactory::createNew (int typeCode, const juce::String& transformerType) const
{
    if (typeCode == NodeType::transformer)
    {
        auto it = transformerTypes.find (transformerType);
        return it != transformerTypes.end() ? it->second() : nullptr;
    }

    auto it = nodeTypes.find (typeCode);
    return it != nodeTypes.end() ? it->second() : nullptr;
}

NodeFactory::Result NodeFactory::create (const juce::ValueTree& state) const
{
    if (! state.isValid())
        return refuse ("createFromState: no node state");

    // A tree without a type is built as a pattern.
    const auto typeCode = (int) state.getProperty (NodeTreeIds::type, (int) NodeType::pattern);
    const Creator* creator = nullptr;

    if (typeCode == NodeType::transformer)
    {
        const auto transformerType = state.getProperty (NodeTreeIds::transformerType).toString();
        auto it = transformerTypes.find (transformerType);

        if (it == transformerTypes.end())
            return refuse ("createFromState: unknown transformer type: " + transformerType);

        creator = &it->second;
    }
    else
    {
        auto it = nodeTypes.find (typeCode);

        if (it == nodeTypes.end())
        {
            const auto typeName = NodeType::getName (typeCode);

            // Both branches refuse; only the text differs, depending on whether the code has a
            // name.
            if (typeName == "Unknown")
                return refuseQuietly ("createFromState: unknown node type code: " + juce::String (typeCode));

            return refuseQuietly ("createFromState: node type " + typeName + " (" + juce::String (typeCode)
                                  + ") cannot be built in this version");
        }

        creator = &it->second;
    }

    auto node = (*creator)();

    if (node == nullptr)
        return refuse ("createFromState: could not build a node of type " + juce::String (typeCode));

    node->loadState (state);
    return { std::move (node), {} };
}

const NodeFactory& NodeFactory::getDefault()
{
    // The lambda runs once, even if several threads arrive together. registerBuiltInTypes must not
    // call getDefault() itself, since re-entering this initialisation is undefined behaviour.
    static const auto factory = []
    {
        auto f = std::make_unique<NodeFactory>();
        registerBuiltInTypes (*f);
        return f;
    }();

    return *factory;
}

std::unique_ptr<CompositionNode> createFromState (const juce::ValueTree& state, juce::String* errorMessage)
{
    auto result = NodeFactory::getDefault().create (state);

    // Written on success too, which clears any text left from an earlier call.
    if (errorMessage != nullptr)
        *errorMessage = result.error;

    return std::move (result.node);
}

} // namespace kalvo
