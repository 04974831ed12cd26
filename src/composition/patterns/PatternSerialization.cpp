/*
 * Writes a pattern node and its stored states to a juce::ValueTree and reads them back. Saving
 * nests one element per state inside a states element, with its scalars, notes, lanes and mutation
 * settings; loading passes each such element to readState, which hands fallbacks and limits to the
 * value readers. Both directions hold the graph lock throughout. The active state's lane settings
 * live in the runtime lanes, so saving takes them from there and loading has to pass them on again
 * at the end.
 */
#include "composition/patterns/Pattern.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/SavedStates.h"
#include "base/SavedValues.h"

#include <limits>

namespace kalvo
{

namespace PatternIds
{
using namespace NodeTreeIds;
// These strings are the element and property names of the saved format. After a rename, older
// files still load, but the value under the old name is passed over without an error. The name
// enabled serves both lanes and mutation, which does not clash because each sits in its own
// element.
static const juce::Identifier lanes ("Lanes");
static const juce::Identifier lane ("Lane");
static const juce::Identifier enabled ("enabled");
static const juce::Identifier speedRatio ("speedRatio");
static const juce::Identifier direction ("direction");
static const juce::Identifier pitchOffset ("pitchOffset");
static const juce::Identifier inverted ("inverted");
static const juce::Identifier velocityScale ("velocityScale");
static const juce::Identifier looping ("looping");
static const juce::Identifier mutation ("Mutation");
static const juce::Identifier pitchDrift ("pitchDrift");
static const juce::Identifier timingDrift ("timingDrift");
static const juce::Identifier velocityDrift ("velocityDrift");
static const juce::Identifier noteDrop ("noteDrop");
static const juce::Identifier noteAdd ("noteAdd");
static const juce::Identifier driftAccumulation ("driftAccumulation");
static const juce::Identifier maxPitchDeviation ("maxPitchDeviation");
}

namespace
{
// A lane element carries no number: its place among the children is its index when read back, so
// the order of appending matters. The nullptr given to setProperty means that no undo manager
// records the write.
juce::ValueTree laneSettingsToState (const LaneSettings& settings)
{
    juce::ValueTree lane (PatternIds::lane);
    lane.setProperty (PatternIds::enabled, settings.enabled, nullptr);
    lane.setProperty (PatternIds::speedRatio, (double) settings.speedRatio, nullptr);
    lane.setProperty (PatternIds::direction, settings.direction, nullptr);
    lane.setProperty (PatternIds::pitchOffset, settings.pitchOffset, nullptr);
    lane.setProperty (PatternIds::inverted, settings.inverted, nullptr);
    lane.setProperty (PatternIds::velocityScale, (double) settings.velocityScale, nullptr);
    lane.setProperty (PatternIds::looping, settings.looping, nullptr);
    return lane;
}

// The amounts are written even when enabled is false, so they survive a save made while mutation
// is switched off.
juce::ValueTree mutationToState (const MutationSettings& m)
{
    juce::ValueTree mutation (PatternIds::mutation);
    mutation.setProperty (PatternIds::enabled, m.enabled, nullptr);
    mutation.setProperty (PatternIds::pitchDrift, (double) m.pitchDrift, nullptr);
    mutation.setProperty (PatternIds::timingDrift, (double) m.timingDrift, nullptr);
    mutation.setProperty (PatternIds::velocityDrift, (double) m.velocityDrift, nullptr);
    mutation.setProperty (PatternIds::noteDrop, (double) m.noteDrop, nullptr);
    mutation.setProperty (PatternIds::noteAdd, (double) m.noteAdd, nullptr);
    mutation.setProperty (PatternIds::driftAccumulation, (double) m.driftAccumulation, nullptr);
    mutation.setProperty (PatternIds::maxPitchDeviation, m.maxPitchDeviation, nullptr);
    return mutation;
}

// Bounds for values a damaged file could push beyond anything playable.
constexpr float maxSpeedRatio = 1024.0f;
constexpr float maxVelocityScale = 1024.0f;
constexpr float maxDrift = 1.0e6f;

// The range is symmetric, so the limit bounds the size and not the sign: with maxSpeedRatio, a
// saved -2 lies inside -1024 to 1024.
float readFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback, float limit)
{
    return SavedValues::readFloat (tree, key, fallback, -limit, limit);
}
}

//==============================================================================
juce::ValueTree Pattern::saveState() const
{
    const ScopedGraphLock sl (*this);
    auto tree = CompositionNode::saveState();
    // Set after the base class has built the tree, so this value stands whatever the base stored
    // under the same property.
    tree.setProperty (PatternIds::nodeType, "Pattern", nullptr);

    auto statesTree = SavedStates::createStatesElement (states);

    for (int i = 0; i < states.size(); ++i)
        statesTree.appendChild (saveStateData (states[i], i), nullptr);

    tree.appendChild (statesTree, nullptr);
    return tree;
}

// Called with the graph lock held, since it reads the runtime lanes as well as the given state.
// The index is stored with the state and also decides where the lane settings come from.
// originalNotes is not written.
juce::ValueTree Pattern::saveStateData (const PatternState& state, int index) const
{
    juce::ValueTree tree (PatternIds::state);
    tree.setProperty (PatternIds::index, index, nullptr);
    tree.setProperty (PatternIds::length, state.length, nullptr);
    tree.setProperty (PatternIds::loopStart, state.loopStart, nullptr);
    tree.setProperty (PatternIds::loopEnd, state.loopEnd, nullptr);
    tree.setProperty (PatternIds::outputRouting, state.outputRouting, nullptr);
    tree.appendChild (Note::listToState (state.notes), nullptr);

    // The runtime lanes hold the active state's settings while it is active.
    juce::ValueTree lanesTree (PatternIds::lanes);
    // With state 1 active, states 0 and 2 are written from their stored laneSettings and state 1
    // from lanes, so edits made to the running lanes reach the file without being copied back
    // first.
    for (size_t i = 0; i < (size_t) numLanes; ++i)
        lanesTree.appendChild (
            laneSettingsToState (index == states.getActiveIndex() ? lanes[i].settings : state.laneSettings[i]),
            nullptr);
    tree.appendChild (lanesTree, nullptr);

    tree.appendChild (mutationToState (state.mutation), nullptr);
    return tree;
}

void Pattern::loadState (const juce::ValueTree& tree)
{
    const ScopedGraphLock sl (*this);
    leaveClockParking();
    CompositionNode::loadState (tree);

    // The lambda captures nothing: readState works on the state it is given and not on the node.
    SavedStates::load (states, tree, [] (auto& state, const juce::ValueTree& child) { readState (state, child); });

    // Has to follow the load of the states. saveStateData takes the active state's lanes from the
    // runtime lanes, so if these kept their earlier settings, the next save would write those in
    // place of the loaded ones.
    applyLaneSettings();
}

// The scalar fallbacks equal the defaults in PatternState, so a property absent from the file
// gives what a fresh state has: length 4, loop start 0, loop end -1, routing 0.
void Pattern::readState (PatternState& state, const juce::ValueTree& tree)
{
    // Numbers are taken as saved; only what is not finite or far out of any
    // playable range (a damaged file) is replaced or clamped.
    state.length = SavedValues::readDouble (tree, PatternIds::length, 4.0, 0.0, SavedValues::maxBeats);
    state.loopStart = SavedValues::readBeats (tree, PatternIds::loopStart, 0.0);
    // The fallback is negative because that stands for the length: a state saved with length 8 and
    // no loopEnd gets an effective loop end of 8.
    state.loopEnd = SavedValues::readBeats (tree, PatternIds::loopEnd, -1.0);
    state.outputRouting = SavedValues::readInt (tree, PatternIds::outputRouting, 0, 0, std::numeric_limits<int>::max());
    state.notes = Note::listFromState (tree.getChildWithName (PatternIds::notes));

    if (const auto lanesTree = tree.getChildWithName (PatternIds::lanes); lanesTree.isValid())
    {
        // Taking the smaller count keeps surplus children from running past the lanes, and a file
        // with only 2 lanes leaves the later ones as they were.
        for (int i = 0; i < juce::jmin (numLanes, lanesTree.getNumChildren()); ++i)
        {
            const auto child = lanesTree.getChild (i);
            auto& settings = state.laneSettings[(size_t) i];
            // When the property is missing, lane 0 alone counts as enabled, as in the PatternState
            // constructor.
            settings.enabled = child.getProperty (PatternIds::enabled, i == 0);
            settings.speedRatio = readFloat (child, PatternIds::speedRatio, 1.0f, maxSpeedRatio);
            settings.direction = SavedValues::readInt (child, PatternIds::direction, 0, 0, 2);
            settings.pitchOffset = SavedValues::readInt (child, PatternIds::pitchOffset, 0, -127, 127);
            settings.inverted = child.getProperty (PatternIds::inverted, false);
            settings.velocityScale = readFloat (child, PatternIds::velocityScale, 1.0f, maxVelocityScale);
            settings.looping = child.getProperty (PatternIds::looping, true);
        }
    }

    // Without this element the state keeps the mutation settings it came with.
    if (const auto mutationTree = tree.getChildWithName (PatternIds::mutation); mutationTree.isValid())
    {
        auto& m = state.mutation;
        m.enabled = mutationTree.getProperty (PatternIds::enabled, false);
        m.pitchDrift = readFloat (mutationTree, PatternIds::pitchDrift, 0.0f, maxDrift);
        m.timingDrift = readFloat (mutationTree, PatternIds::timingDrift, 0.0f, maxDrift);
        m.velocityDrift = readFloat (mutationTree, PatternIds::velocityDrift, 0.0f, maxDrift);
        m.noteDrop = readFloat (mutationTree, PatternIds::noteDrop, 0.0f, maxDrift);
        m.noteAdd = readFloat (mutationTree, PatternIds::noteAdd, 0.0f, maxDrift);
        m.driftAccumulation = readFloat (mutationTree, PatternIds::driftAccumulation, 0.0f, maxDrift);
        m.maxPitchDeviation = SavedValues::readInt (mutationTree, PatternIds::maxPitchDeviation, 7, 0, 127);
    }
}

} // namespace kalvo
