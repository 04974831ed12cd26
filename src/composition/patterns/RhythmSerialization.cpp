/*
 * Turns a rhythm's stored states into a value tree and back. Saving nests each state's lanes and
 * each lane's hits below the states element that SavedStates creates; loading hands SavedStates a
 * callback that fills one state at a time through readState. Both directions hold the graph lock
 * from start to end and let CompositionNode handle its own part first. The property names in
 * RhythmIds are shared by both directions, so renaming one makes values in existing projects read
 * as missing.
 */
#include "composition/patterns/Rhythm.h"

#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/SavedStates.h"
#include "base/SavedValues.h"

#include <limits>

namespace kalvo
{

namespace RhythmIds
{
using namespace NodeTreeIds;
static const juce::Identifier drumLanes ("DrumLanes");
static const juce::Identifier drumLane ("DrumLane");
static const juce::Identifier midiNote ("midiNote");
static const juce::Identifier hits ("Hits");
static const juce::Identifier hit ("Hit");
static const juce::Identifier start ("start");
static const juce::Identifier velocity ("velocity");
}

juce::ValueTree Rhythm::saveState() const
{
    const ScopedGraphLock sl (*this);
    auto tree = CompositionNode::saveState();
    tree.setProperty (RhythmIds::nodeType, "Rhythm", nullptr);

    auto statesTree = SavedStates::createStatesElement (states);

    for (int i = 0; i < states.size(); ++i)
    {
        const auto& state = states[i];
        juce::ValueTree stateTree (RhythmIds::state);
        stateTree.setProperty (RhythmIds::index, i, nullptr);
        stateTree.setProperty (RhythmIds::length, state.length, nullptr);
        stateTree.setProperty (RhythmIds::outputRouting, state.outputRouting, nullptr);
        stateTree.setProperty (RhythmIds::loopStart, state.loopStart, nullptr);
        // Saved raw, not through getEffectiveLoopEnd: a negative end must stay negative so that
        // the loop still follows the length after loading.
        stateTree.setProperty (RhythmIds::loopEnd, state.loopEnd, nullptr);

        juce::ValueTree lanesTree (RhythmIds::drumLanes);

        for (const auto& lane : state.lanes)
        {
            juce::ValueTree laneTree (RhythmIds::drumLane);
            laneTree.setProperty (RhythmIds::midiNote, lane.midiNote, nullptr);

            juce::ValueTree hitsTree (RhythmIds::hits);

            for (const auto& hit : lane.hits)
            {
                juce::ValueTree hitTree (RhythmIds::hit);
                hitTree.setProperty (RhythmIds::start, hit.start, nullptr);
                hitTree.setProperty (RhythmIds::velocity, (double) hit.velocity, nullptr);
                hitsTree.appendChild (hitTree, nullptr);
            }

            laneTree.appendChild (hitsTree, nullptr);
            lanesTree.appendChild (laneTree, nullptr);
        }

        stateTree.appendChild (lanesTree, nullptr);
        statesTree.appendChild (stateTree, nullptr);
    }

    tree.appendChild (statesTree, nullptr);
    return tree;
}

void Rhythm::loadState (const juce::ValueTree& tree)
{
    const ScopedGraphLock sl (*this);
    CompositionNode::loadState (tree);

    SavedStates::load (states, tree, [] (auto& state, const juce::ValueTree& child) { readState (state, child); });
}

void Rhythm::readState (RhythmState& state, const juce::ValueTree& tree)
{
    // Numbers are taken as saved; only what is not finite or far out of any
    // playable range (a damaged file) is replaced or clamped.
    state.length = SavedValues::readDouble (tree, RhythmIds::length, 4.0, 0.0, SavedValues::maxBeats);
    state.outputRouting = SavedValues::readInt (tree, RhythmIds::outputRouting, 0, 0, std::numeric_limits<int>::max());
    state.loopStart = SavedValues::readBeats (tree, RhythmIds::loopStart, 0.0);
    // A missing end reads as -1, which stands for the state's length: with length 4 the loop then
    // ends at beat 4.
    state.loopEnd = SavedValues::readBeats (tree, RhythmIds::loopEnd, -1.0);

    const auto lanesTree = tree.getChildWithName (RhythmIds::drumLanes);

    // A state saved without lanes keeps the lanes it already has, as set up by the RhythmState
    // constructor if it is new.
    if (! lanesTree.isValid())
        return;

    // Lanes are matched by position. With three saved lanes, lanes 3 to 7 stay as they are; with
    // ten, the last two are ignored.
    for (int i = 0; i < juce::jmin (numLanes, lanesTree.getNumChildren()); ++i)
    {
        const auto laneTree = lanesTree.getChild (i);
        auto& lane = state.lanes[(size_t) i];
        // A lane without a saved note gets the default of its position, for example 38 for lane 1.
        lane.midiNote =
            SavedValues::readInt (laneTree, RhythmIds::midiNote, RhythmState::defaultNotes[(size_t) i], 0, 127);
        // Hits are appended below, so without this a state that already had some would keep them
        // beside the loaded ones.
        lane.hits.clear();

        const auto hitsTree = laneTree.getChildWithName (RhythmIds::hits);

        // An invalid tree has no children, so a lane saved without a hits element ends up empty.
        for (int h = 0; h < hitsTree.getNumChildren(); ++h)
        {
            const auto hitTree = hitsTree.getChild (h);
            lane.hits.push_back ({ SavedValues::readBeats (hitTree, RhythmIds::start, 0.0),
                                   SavedValues::readFloat (hitTree, RhythmIds::velocity, 0.8f, 0.0f, 1.0f) });
        }
    }
}

} // namespace kalvo
