#pragma once

#include "composition/nodes/CompositionNode.h"

#include <functional>
#include <map>
#include <memory>

namespace kalvo
{

/** Builds nodes from their saved "CompositionNode" trees.

    Each node class is registered once, by type code (and, for transformers,
    by the "transformerType" name), in registerBuiltInTypes(). Type codes and
    transformer names without a registered class are refused with an error text;
    only a refused transformer name is also logged.
    The default factory is built on first use and read-only afterwards, so any
    thread may use it.
*/
class NodeFactory
{
public:
    using Creator = std::function<std::unique_ptr<CompositionNode>()>;

    struct Result
    {
        std::unique_ptr<CompositionNode> node; // null when refused
        juce::String error; // why it was refused
    };

    NodeFactory() = default;

    void registerNodeType (int typeCode, Creator creator);
    void registerTransformerType (const juce::String& transformerType, Creator creator);

    template <typename NodeClass>
    void registerNodeType (int typeCode)
    {
        registerNodeType (typeCode, [] { return std::make_unique<NodeClass>(); });
    }

    template <typename NodeClass>
    void registerTransformerType (const juce::String& transformerType)
    {
        registerTransformerType (transformerType, [] { return std::make_unique<NodeClass>(); });
    }

    /** Whether a node of this code can be built (for code 3: any transformer). */
    bool canCreate (int typeCode) const;

    /** Builds the node for the tree's "type" (0 when missing) and loads the tree
        into it. The node is not adopted: its lock and counter pointers are null. */
    Result create (const juce::ValueTree& state) const;

    /** A new node with its constructor's state: by type code, or for code 3 by
        transformer name. Null for a type without a registered class. */
    std::unique_ptr<CompositionNode> createNew (int typeCode, const juce::String& transformerType = {}) const;

    /** The factory with every node class of the application. */
    static const NodeFactory& getDefault();

    /** The one place where node classes are registered. */
    static void registerBuiltInTypes (NodeFactory& factory);

private:
    std::map<int, Creator> nodeTypes;
    std::map<juce::String, Creator> transformerTypes;

    JUCE_DECLARE_NON_COPYABLE (NodeFactory)
};

/** Builds a node from a saved tree with the default factory; null (and the reason in
    errorMessage when given) for an unknown or unavailable type, with a log line only
    for an unknown transformer name. */
std::unique_ptr<CompositionNode> createFromState (const juce::ValueTree& state, juce::String* errorMessage = nullptr);

} // namespace kalvo
