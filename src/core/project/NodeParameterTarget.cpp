/*
 * Feeds modulation values into one node parameter. The constructor installs the apply callback,
 * which writes the offset, while refreshBaseValue() reads the parameter's value back as the base.
 * Both reach the parameter through resolveParameter(), which caches the node and its handle for
 * one graph version.
 */
#include "core/project/NodeParameterTarget.h"

namespace kalvo
{

NodeParameterTarget::NodeParameterTarget (std::shared_ptr<const NodeLookup> nodeLookup, const CompositionNode& owner,
                                          const NodeParameter& parameter)
    : ModTarget (owner.idString + ":" + parameter.id, owner.name + ":" + parameter.name, parameter.minimum,
                 parameter.maximum, parameter.defaultValue),
      nodeId (owner.getId()), paramId (parameter.id), lookup (std::move (nodeLookup))
{
    storeBaseValue (parameter.getValue());

    apply = [this] (float value)
    {
        // The offset is a distance: 0.7 over an own value of 0.5 gives 0.2.
        if (auto* p = resolveParameter())
            p->setModulationOffset (isBound() ? value - p->getValue() : 0.0f);
    };
}

NodeParameterTarget::~NodeParameterTarget() = default;

NodeParameter* NodeParameterTarget::resolveParameter() noexcept
{
    const juce::ScopedLock sl (lookup->graphLock);

    // Nodes are only deleted after the graph version moved: a node found for the
    // current version is alive. The search allocates nothing.
    if (const auto version = lookup->graphVersion(); version != resolvedVersion)
    {
        node = lookup->findNode (nodeId);
        // A missing node is cached as well, so the search is not repeated until the version moves.
        handle = node != nullptr ? node->findParameterHandle (paramId) : CompositionNode::ParameterHandle();
        resolvedVersion = version;
    }

    return node != nullptr ? node->getParameter (handle) : nullptr;
}

void NodeParameterTarget::refreshBaseValue() noexcept
{
    if (auto* p = resolveParameter())
        storeBaseValue (p->getValue());
}

} // namespace kalvo
