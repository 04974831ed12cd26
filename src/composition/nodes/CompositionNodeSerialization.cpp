/*
 * Saves and restores the part of a node that every node class shares. saveState builds a fresh
 * tree: plain properties first, then a "Parameters" and a "Connections" container. loadState walks
 * the same layout while holding the graph lock. Most properties missing from the tree fall back to
 * a default, but a parameter the tree does not mention keeps its current value. NodeFactory calls
 * loadState on a newly built node, and derived classes such as GroupNode call both methods before
 * handling their own data.
 */
#include "composition/nodes/CompositionNode.h"

#include "base/SavedValues.h"
#include "composition/nodes/NodeTreeIds.h"

#include <limits>

namespace kalvo
{

namespace
{
namespace ids
{
using namespace NodeTreeIds;
// These strings are the saved format. Changing one makes values in existing trees read as missing,
// so they silently load as defaults.
static const juce::Identifier displayName ("displayName");
static const juce::Identifier groupId ("groupId");
static const juce::Identifier outputBus ("outputBus");
static const juce::Identifier sendsFollowOutput ("sendsFollowOutput");
static const juce::Identifier posX ("posX");
static const juce::Identifier posY ("posY");
static const juce::Identifier ratioNum ("ratioNum");
static const juce::Identifier ratioDen ("ratioDen");
static const juce::Identifier randomSeed ("randomSeed");
static const juce::Identifier frozen ("frozen");
static const juce::Identifier frozenSeedState ("frozenSeedState");
static const juce::Identifier parameters ("Parameters");
static const juce::Identifier param ("Param");
static const juce::Identifier value ("value");
static const juce::Identifier connections ("Connections");
static const juce::Identifier output ("Output");
static const juce::Identifier targetId ("targetId");
static const juce::Identifier sourcePort ("sourcePort");
static const juce::Identifier targetPort ("targetPort");
}

// Seeds are unsigned 64-bit; the tree keeps the same 64 bits as a signed integer.
juce::var seedToVar (std::uint64_t seed) { return juce::var ((juce::int64) seed); }
// The step through int64 selects var's 64-bit conversion, so no bit is lost: seed 2^64 - 1 is
// stored as -1 and comes back as 2^64 - 1.
std::uint64_t seedFromVar (const juce::var& v) { return (std::uint64_t) (juce::int64) v; }
}

juce::ValueTree CompositionNode::saveState() const
{
    juce::ValueTree state (ids::compositionNode);

    // Read by NodeFactory::create to choose the class; loadState ignores it. The nullptr passed
    // here and below is the undo manager, so building the tree leaves no undo steps.
    state.setProperty (ids::type, (int) type, nullptr);
    state.setProperty (ids::id, idString, nullptr);
    state.setProperty (ids::name, name, nullptr);

    // This and the next three properties are written only when they differ from what loadState
    // assumes for a missing one, so leaving them out loses nothing.
    if (displayName.isNotEmpty())
        state.setProperty (ids::displayName, displayName, nullptr);

    if (groupId.isNotEmpty())
        state.setProperty (ids::groupId, groupId, nullptr);

    if (outputBus != 0)
        state.setProperty (ids::outputBus, outputBus, nullptr);

    if (sendsFollowOutput)
        state.setProperty (ids::sendsFollowOutput, true, nullptr);

    state.setProperty (ids::posX, (double) posX, nullptr);
    state.setProperty (ids::posY, (double) posY, nullptr);
    state.setProperty (ids::ratioNum, ratioNum, nullptr);
    state.setProperty (ids::ratioDen, ratioDen, nullptr);
    state.setProperty (ids::randomSeed, seedToVar (randomSeed), nullptr);

    // Both are written only for a frozen node. On load, frozenSeedState is read only then too, and
    // otherwise keeps its former value.
    if (frozen)
    {
        state.setProperty (ids::frozen, true, nullptr);
        state.setProperty (ids::frozenSeedState, seedToVar (frozenSeedState), nullptr);
    }

    juce::ValueTree params (ids::parameters);

    // Values are stored with the parameter's id, not its index, so reordering parameters does not
    // break saved trees.
    for (auto& p : parameters)
    {
        juce::ValueTree child (ids::param);
        child.setProperty (ids::id, p.id, nullptr);
        child.setProperty (ids::value, (double) p.getValue(), nullptr);
        params.appendChild (child, nullptr);
    }

    state.appendChild (params, nullptr);

    juce::ValueTree outputs (ids::connections);

    // The source id is not written: it is this node's own id, and loadState fills it in again.
    for (auto& c : outputConnections)
    {
        juce::ValueTree child (ids::output);
        child.setProperty (ids::targetId, c.targetId.toString(), nullptr);
        child.setProperty (ids::sourcePort, c.sourcePort, nullptr);
        child.setProperty (ids::targetPort, c.targetPort, nullptr);
        outputs.appendChild (child, nullptr);
    }

    state.appendChild (outputs, nullptr);
    return state;
}

void CompositionNode::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock sl (*this);

    // Must come before the connection loop, which copies id into each sourceId.
    setId (juce::Uuid (state.getProperty (ids::id).toString()));
    setName (state.getProperty (ids::name).toString());

    displayName = state.getProperty (ids::displayName).toString();
    groupId = state.getProperty (ids::groupId).toString();
    outputBus = SavedValues::readInt (state, ids::outputBus, 0, 0, std::numeric_limits<int>::max());
    sendsFollowOutput = (bool) state.getProperty (ids::sendsFollowOutput, false);

    // Canvas positions of a damaged file stay finite, so the node can be seen and moved.
    constexpr auto maxPosition = std::numeric_limits<float>::max();
    posX = SavedValues::readFloat (state, ids::posX, 0.0f, -maxPosition, maxPosition);
    posY = SavedValues::readFloat (state, ids::posY, 0.0f, -maxPosition, maxPosition);
    ratioNum = SavedValues::readInt (state, ids::ratioNum, 1);
    ratioDen = SavedValues::readInt (state, ids::ratioDen, 1);

    randomSeed = seedFromVar (state.getProperty (ids::randomSeed, 0));
    // Setting randomSeed alone would leave the generators on their earlier sequence.
    seedGenerators (randomSeed);

    frozen = (bool) state.getProperty (ids::frozen, false);

    if (frozen)
        frozenSeedState = seedFromVar (state.getProperty (ids::frozenSeedState, 0));

    // Children are matched by position under their container, whatever their names.
    for (const auto& child : state.getChildWithName (ids::parameters))
        if (auto* p = findParameter (child.getProperty (ids::id).toString()))
            p->setValue ((float) (double) child.getProperty (ids::value, 0.0));

    // Loading replaces the edges instead of adding to them. Without a "Connections" child the loop
    // runs zero times, as an invalid ValueTree has no children, and the list stays empty.
    outputConnections.clear();

    for (const auto& child : state.getChildWithName (ids::connections))
    {
        Connection c;
        c.sourceId = id;
        // The target is held as an id, not a pointer, so that node need not exist yet when this
        // one loads.
        c.targetId = juce::Uuid (child.getProperty (ids::targetId).toString());
        c.sourcePort = SavedValues::readInt (child, ids::sourcePort, 0);
        c.targetPort = SavedValues::readInt (child, ids::targetPort, 0);
        outputConnections.push_back (c);
    }
}

} // namespace kalvo
