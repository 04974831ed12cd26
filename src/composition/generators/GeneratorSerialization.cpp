/*
 * Saves a generator to a JUCE ValueTree and loads it back. Tables pair property names with rule
 * members and limits, and writeStateTree and readStateTree walk the same tables through
 * ruleElements, so both directions agree on names. saveState adds the node's own settings and a
 * container of indexed states. loadState restores these under the graph lock, matches states by
 * index, and then brings the node's parameters and, for a frozen node, its motive snapshot into
 * line with what was loaded.
 */
#include "composition/generators/Generator.h"

#include "base/SavedValues.h"
#include "composition/nodes/NodeTreeIds.h"
#include "composition/nodes/SavedField.h"

#include <span>
#include <tuple>

namespace kalvo
{

namespace
{
namespace ids
{
using namespace NodeTreeIds;
// These names are part of the saved format. After a rename, existing files would no longer supply
// the value and loadState would use its fallback, 4.0 beats for loopLength.
static const juce::Identifier loopLength ("loopLength");
static const juce::Identifier followConductor ("followConductor");
}

using ScaleRule = GeneratorState::ScaleRule;
using RhythmRule = GeneratorState::RhythmRule;
using HarmonyRule = GeneratorState::HarmonyRule;
using DynamicsRule = GeneratorState::DynamicsRule;
using ContourRule = GeneratorState::ContourRule;
using MotiveRule = GeneratorState::MotiveRule;
using PhraseRule = GeneratorState::PhraseRule;

// Rule amounts are small numbers; a damaged file's NaN reads as the default
// and a huge one is bounded so that the rule arithmetic stays finite.
constexpr double maxAmount = 1.0e6;
// Lengths in beats use the same limit as loopLength in loadState instead of maxAmount.
constexpr double maxBeats = SavedValues::maxBeats;

// The expression ranges are written only when they do something.
bool hasPressure (const DynamicsRule& r) { return r.pressureMin > 0.0f || r.pressureMax > 0.0f; }
// Each test looks at both ends, so a range of 0 to 0.4 also writes its zero minimum. An omitted
// pair comes back as the defaults, so leaving it out loses nothing only while the default range is
// itself one that does nothing.
bool hasSlide (const DynamicsRule& r) { return r.slideMin > 0.0f || r.slideMax > 0.0f; }
// Bends can go below zero, so this compares with 0 instead of testing for a positive value: -2 to
// 0 is a range worth saving.
bool hasPitchBend (const DynamicsRule& r) { return r.pitchBendMin != 0.0f || r.pitchBendMax != 0.0f; }

// Each rule's saved properties in the order they are written. A field that is
// missing from a table is not saved (see GeneratorState); the defaults a read
// falls back to are those of a new state.
const SavedField<ScaleRule> scaleFields[] = {
    { "scaleName", &ScaleRule::scaleName },
    { "rootNote", &ScaleRule::rootNote },
    { "octaveRange", &ScaleRule::octaveRange },
    { "baseOctave", &ScaleRule::baseOctave },
    { "degreeWeights", &ScaleRule::degreeWeights, 0.0, maxAmount },
};

// The durations and durationWeights lists have no row here, so they are not written with the
// state.
const SavedField<RhythmRule> rhythmFields[] = {
    { "patternName", &RhythmRule::patternName },
    { "noteProbability", &RhythmRule::noteProbability, -maxAmount, maxAmount },
    { "restProbability", &RhythmRule::restProbability, -maxAmount, maxAmount },
    { "source", &RhythmRule::source },
    { "lSystemPreset", &RhythmRule::lSystemPreset },
    { "lSystemIterations", &RhythmRule::lSystemIterations },
    { "densityCurveShape", &RhythmRule::densityCurveShape, -maxAmount, maxAmount },
    { "densitySteps", &RhythmRule::densitySteps },
    { "outerHits", &RhythmRule::outerHits },
    { "outerSteps", &RhythmRule::outerSteps },
    { "innerHits", &RhythmRule::innerHits },
    { "innerSteps", &RhythmRule::innerSteps },
};

// The chord degree counts from 1, hence its limits of 1 to 7 where the other bounded rows use
// maxAmount.
const SavedField<HarmonyRule> harmonyFields[] = {
    { "useChordProgression", &HarmonyRule::useChordProgression },
    { "currentChordDegree", &HarmonyRule::currentChordDegree, 1, 7 },
    { "minorMode", &HarmonyRule::minorMode },
    { "chordChangeProb", &HarmonyRule::chordChangeProb, -maxAmount, maxAmount },
    { "progressionMode", &HarmonyRule::progressionMode },
    { "templateIndex", &HarmonyRule::templateIndex },
    { "chordToneBias", &HarmonyRule::chordToneBias, -maxAmount, maxAmount },
    { "voiceLeadingStrength", &HarmonyRule::voiceLeadingStrength, -maxAmount, maxAmount },
};

// Both rows of a min/max pair must name the same test; with different ones a file could hold only
// half of a range.
const SavedField<DynamicsRule> dynamicsFields[] = {
    { "baseVelocity", &DynamicsRule::baseVelocity, -maxAmount, maxAmount },
    { "velocityRange", &DynamicsRule::velocityRange, -maxAmount, maxAmount },
    { "accentProbability", &DynamicsRule::accentProbability, -maxAmount, maxAmount },
    { "accentAmount", &DynamicsRule::accentAmount, -maxAmount, maxAmount },
    { "pressureMin", &DynamicsRule::pressureMin, -maxAmount, maxAmount, hasPressure },
    { "pressureMax", &DynamicsRule::pressureMax, -maxAmount, maxAmount, hasPressure },
    { "slideMin", &DynamicsRule::slideMin, -maxAmount, maxAmount, hasSlide },
    { "slideMax", &DynamicsRule::slideMax, -maxAmount, maxAmount, hasSlide },
    { "pitchBendMin", &DynamicsRule::pitchBendMin, -maxAmount, maxAmount, hasPitchBend },
    { "pitchBendMax", &DynamicsRule::pitchBendMax, -maxAmount, maxAmount, hasPitchBend },
};

// phraseLength also appears in phraseFields. The two do not collide, because each rule is saved in
// its own child element.
const SavedField<ContourRule> contourFields[] = {
    { "shape", &ContourRule::shape },
    { "strength", &ContourRule::strength, -maxAmount, maxAmount },
    { "phraseLength", &ContourRule::phraseLength },
    { "stepBias", &ContourRule::stepBias, -maxAmount, maxAmount },
    { "maxLeap", &ContourRule::maxLeap },
};

const SavedField<MotiveRule> motiveFields[] = {
    { "motiveLength", &MotiveRule::motiveLength },
    { "developmentMode", &MotiveRule::developmentMode },
    { "developmentProbability", &MotiveRule::developmentProbability, -maxAmount, maxAmount },
    { "variationAmount", &MotiveRule::variationAmount, -maxAmount, maxAmount },
    { "phaseSteps", &MotiveRule::phaseSteps },
};

// The limits admit negative lengths, so code that uses these beats cannot count on a loaded value
// being above zero.
const SavedField<PhraseRule> phraseFields[] = {
    { "phraseLength", &PhraseRule::phraseLength, -maxBeats, maxBeats },
    { "restBetweenPhrases", &PhraseRule::restBetweenPhrases, -maxBeats, maxBeats },
    { "callAndResponse", &PhraseRule::callAndResponse },
    { "tensionArc", &PhraseRule::tensionArc },
    { "phraseEndBehavior", &PhraseRule::phraseEndBehavior },
};

// Properties of the "State" element itself, written after its rule children.
const SavedField<GeneratorState> stateFields[] = {
    { "humanization", &GeneratorState::humanization, -maxAmount, maxAmount },
};

/** One rule of a state, saved as a child element of the "State" element. */
template <typename Rule>
struct RuleElement
{
    // Used both to create the child when writing and to find it when reading, so changing it makes
    // the rule in existing files look missing.
    juce::Identifier name;
    // A pointer to member, not to an object, so one element serves any GeneratorState, including
    // the defaults.
    Rule GeneratorState::*rule;
    // A view that owns nothing: the table must outlive the element, which the constant tables
    // above do.
    std::span<const SavedField<Rule>> fields;
};

// The rule elements in the order they are saved.
const auto ruleElements =
    std::make_tuple (RuleElement<ScaleRule> { "ScaleRule", &GeneratorState::scale, scaleFields },
                     RuleElement<RhythmRule> { "RhythmRule", &GeneratorState::rhythm, rhythmFields },
                     RuleElement<HarmonyRule> { "HarmonyRule", &GeneratorState::harmony, harmonyFields },
                     RuleElement<DynamicsRule> { "DynamicsRule", &GeneratorState::dynamics, dynamicsFields },
                     RuleElement<ContourRule> { "ContourRule", &GeneratorState::contour, contourFields },
                     RuleElement<MotiveRule> { "MotiveRule", &GeneratorState::motive, motiveFields },
                     RuleElement<PhraseRule> { "PhraseRule", &GeneratorState::phrase, phraseFields });

/** Calls visit (element) for every rule element, in saved order. */
template <typename Visit>
void forEachRuleElement (Visit&& visit)
{
    // The elements have different types, so a plain loop cannot walk them and visit must be a
    // generic callable. The comma fold runs from left to right, which is what keeps the saved
    // order.
    std::apply ([&] (const auto&... element) { (visit (element), ...); }, ruleElements);
}
}

//==============================================================================
juce::ValueTree Generator::writeStateTree (const GeneratorState& state, int index)
{
    juce::ValueTree tree (ids::state);
    // loadState finds a state by this number, not by its place among the children.
    tree.setProperty (ids::index, index, nullptr);

    forEachRuleElement (
        [&] (const auto& element)
        {
            juce::ValueTree child (element.name);

            // Here state.*element.rule means state.*(element.rule): the rule record inside this
            // state that the element points at.
            for (const auto& field : element.fields)
                field.write (child, state.*element.rule);

            tree.appendChild (child, nullptr);
        });

    for (const auto& field : stateFields)
        field.write (tree, state);

    return tree;
}

void Generator::readStateTree (GeneratorState& state, const juce::ValueTree& tree)
{
    // A missing rule child keeps its record; a missing property takes the default.
    const GeneratorState defaults;

    forEachRuleElement (
        [&] (const auto& element)
        {
            if (const auto child = tree.getChildWithName (element.name); child.isValid())
                for (const auto& field : element.fields)
                    field.read (child, state.*element.rule, defaults.*element.rule);
        });

    // These properties are read from the given tree itself. When loadState passes the node's tree
    // for an older file, humanization is therefore looked up on the node.
    for (const auto& field : stateFields)
        field.read (tree, state, defaults);
}

//==============================================================================
juce::ValueTree Generator::saveState() const
{
    const ScopedGraphLock sl (*this);

    auto tree = CompositionNode::saveState();
    tree.setProperty (ids::nodeType, "Generator", nullptr);
    tree.setProperty (ids::loopLength, loopLength, nullptr);
    tree.setProperty (ids::followConductor, followConductor, nullptr);

    juce::ValueTree statesTree (ids::states);
    statesTree.setProperty (ids::activeState, activeState, nullptr);
    statesTree.setProperty (ids::numStates, numStates, nullptr);

    // Only the first numStates slots are saved; whatever the slots beyond them hold is left out.
    for (int i = 0; i < numStates; ++i)
        statesTree.appendChild (writeStateTree (states[(size_t) i], i), nullptr);

    tree.appendChild (statesTree, nullptr);
    return tree;
}

void Generator::loadState (const juce::ValueTree& tree)
{
    const ScopedGraphLock sl (*this);

    CompositionNode::loadState (tree);

    loopLength = SavedValues::readDouble (tree, ids::loopLength, 4.0, 0.0, SavedValues::maxBeats);
    followConductor = tree.getProperty (ids::followConductor, false);

    if (const auto statesTree = tree.getChildWithName (ids::states); statesTree.isValid())
    {
        // The count must be read first, because it sets the upper limit for activeState: with 3
        // states the highest index allowed is 2. Its own limit of maxStates keeps the loop below
        // from going past the last slot.
        numStates = SavedValues::readInt (statesTree, ids::numStates, 1, 1, (int) maxStates);
        activeState = SavedValues::readInt (statesTree, ids::activeState, 0, 0, numStates - 1);

        // For each slot the first child with that index wins, so child order does not matter and
        // later duplicates are ignored. A child without an index reads as -1 and matches no slot.
        // A slot with no matching child keeps the record it had before the load.
        for (int i = 0; i < numStates; ++i)
            for (const auto& child : statesTree)
                if (SavedValues::readInt (child, ids::index, -1) == i)
                {
                    readStateTree (states[(size_t) i], child);
                    break;
                }
    }
    else
    {
        // Older files hold one state's rule children directly on the node.
        numStates = 1;
        // Must be reset along with numStates, or an index left from before the load could point
        // past the single state.
        activeState = 0;
        readStateTree (states[0], tree);
    }

    // Runs after both branches, once activeState and its record are final. The four parameters
    // below hold their own copies of rule values, and without this they would still show those
    // from before the load.
    const auto& active = getActiveStateData();
    getParameter (handles.voiceLeadingStrength)->setValue (active.harmony.voiceLeadingStrength);
    getParameter (handles.motiveLength)->setValue ((float) active.motive.motiveLength);
    getParameter (handles.developmentProbability)->setValue (active.motive.developmentProbability);
    getParameter (handles.variationAmount)->setValue (active.motive.variationAmount);

    // A node loaded frozen has not taken a motive snapshot yet; without one every
    // wrap would start from an empty motive made on whatever degree was last played.
    if (frozen)
        frozenMotive = { motive, motivePosition, developmentCount, transposition, motiveStartDegree };
}

} // namespace kalvo
