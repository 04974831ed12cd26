/*
 * Turns a generator's states into a juce::ValueTree and back. Saving starts from the tree the base
 * class made, adds the node's own settings and hangs one State child per used state under States,
 * each holding seven rule children and a humanization amount. Loading runs the same path
 * backwards, then derives parameters and the motive snapshot from what it has just read, so those
 * steps must stay last. Both directions hold the graph lock from start to end. Numbers pass
 * through SavedValues or an equivalent finite check on the way in, while writing stores them as
 * they are.
 */
#include "composition/Generator.h"

#include "base/SavedValues.h"

namespace kalvo
{

namespace
{
namespace ids
{
// These strings are the saved format. Writer and reader share each identifier, so changing a text
// makes trees saved earlier read as if that property or child were missing.
static const juce::Identifier nodeType ("nodeType");
static const juce::Identifier loopLength ("loopLength");
static const juce::Identifier followConductor ("followConductor");
static const juce::Identifier states ("States");
static const juce::Identifier state ("State");
static const juce::Identifier activeState ("activeState");
static const juce::Identifier numStates ("numStates");
static const juce::Identifier index ("index");
static const juce::Identifier humanization ("humanization");

static const juce::Identifier scaleRule ("ScaleRule");
static const juce::Identifier scaleName ("scaleName");
static const juce::Identifier rootNote ("rootNote");
static const juce::Identifier octaveRange ("octaveRange");
static const juce::Identifier baseOctave ("baseOctave");
static const juce::Identifier degreeWeights ("degreeWeights");

static const juce::Identifier rhythmRule ("RhythmRule");
static const juce::Identifier patternName ("patternName");
static const juce::Identifier noteProbability ("noteProbability");
static const juce::Identifier restProbability ("restProbability");
static const juce::Identifier source ("source");
static const juce::Identifier lSystemPreset ("lSystemPreset");
static const juce::Identifier lSystemIterations ("lSystemIterations");
static const juce::Identifier densityCurveShape ("densityCurveShape");
static const juce::Identifier densitySteps ("densitySteps");
static const juce::Identifier outerHits ("outerHits");
static const juce::Identifier outerSteps ("outerSteps");
static const juce::Identifier innerHits ("innerHits");
static const juce::Identifier innerSteps ("innerSteps");

static const juce::Identifier harmonyRule ("HarmonyRule");
static const juce::Identifier useChordProgression ("useChordProgression");
static const juce::Identifier currentChordDegree ("currentChordDegree");
static const juce::Identifier minorMode ("minorMode");
static const juce::Identifier chordChangeProb ("chordChangeProb");
static const juce::Identifier progressionMode ("progressionMode");
static const juce::Identifier templateIndex ("templateIndex");
static const juce::Identifier chordToneBias ("chordToneBias");
static const juce::Identifier voiceLeadingStrength ("voiceLeadingStrength");

static const juce::Identifier dynamicsRule ("DynamicsRule");
static const juce::Identifier baseVelocity ("baseVelocity");
static const juce::Identifier velocityRange ("velocityRange");
static const juce::Identifier accentProbability ("accentProbability");
static const juce::Identifier accentAmount ("accentAmount");
static const juce::Identifier pressureMin ("pressureMin");
static const juce::Identifier pressureMax ("pressureMax");
static const juce::Identifier slideMin ("slideMin");
static const juce::Identifier slideMax ("slideMax");
static const juce::Identifier pitchBendMin ("pitchBendMin");
static const juce::Identifier pitchBendMax ("pitchBendMax");

static const juce::Identifier contourRule ("ContourRule");
static const juce::Identifier shape ("shape");
static const juce::Identifier strength ("strength");
// Serves two rules: the contour child stores a whole number under this key and the phrase child a
// length in beats. They never collide, because each rule has its own child tree.
static const juce::Identifier phraseLength ("phraseLength");
static const juce::Identifier stepBias ("stepBias");
static const juce::Identifier maxLeap ("maxLeap");

static const juce::Identifier motiveRule ("MotiveRule");
static const juce::Identifier motiveLength ("motiveLength");
static const juce::Identifier developmentMode ("developmentMode");
static const juce::Identifier developmentProbability ("developmentProbability");
static const juce::Identifier variationAmount ("variationAmount");
static const juce::Identifier phaseSteps ("phaseSteps");

static const juce::Identifier phraseRule ("PhraseRule");
static const juce::Identifier restBetweenPhrases ("restBetweenPhrases");
static const juce::Identifier callAndResponse ("callAndResponse");
static const juce::Identifier tensionArc ("tensionArc");
static const juce::Identifier phraseEndBehavior ("phraseEndBehavior");
}

// Packs the list into one property with three decimals per weight: {1, 0.5, 0.25} becomes
// "1.000,0.500,0.250". Finer differences are lost, so 0.0004 is stored as "0.000". An empty list
// gives an empty text, which readStateTree treats as no weights stored and not as a list of length
// zero.
juce::String weightsToText (const std::vector<float>& weights)
{
    juce::StringArray pieces;

    for (auto w : weights)
        pieces.add (juce::String ((double) w, 3));

    return pieces.joinIntoString (",");
}

// Floats are stored as doubles; readers take the tree's conversion.
void setFloat (juce::ValueTree& tree, const juce::Identifier& key, float value)
{
    // The null is the undo manager: a save fills a fresh tree, so there is nothing to record for
    // undo. Widening a float to double is exact, so narrowing it again in getFloat gives the same
    // number.
    tree.setProperty (key, (double) value, nullptr);
}

// Rule amounts are small numbers; a damaged file's NaN reads as the default
// and a huge one is bounded so that the rule arithmetic stays finite.
constexpr float maxRuleAmount = 1.0e6f;

// The bound is symmetric so that negative amounts such as a downward pitch bend survive. It is
// only an outer limit: -0.5 stays -0.5 and 1e9 becomes 1e6, but a narrower range for a particular
// rule is not applied here.
float getFloat (const juce::ValueTree& tree, const juce::Identifier& key, float fallback)
{
    return SavedValues::readFloat (tree, key, fallback, -maxRuleAmount, maxRuleAmount);
}

// Writes both ends or neither, so a tree never holds half a range. When a pair is left out,
// readStateTree gives both ends the defaults of a fresh GeneratorState.
void writeRange (juce::ValueTree& tree, const juce::Identifier& minKey, const juce::Identifier& maxKey, float minimum,
                 float maximum, bool present)
{
    if (! present)
        return;

    setFloat (tree, minKey, minimum);
    setFloat (tree, maxKey, maximum);
}
}

//==============================================================================
juce::ValueTree Generator::writeStateTree (const GeneratorState& state, int index)
{
    juce::ValueTree tree (ids::state);
    // The slot number travels with the state because loadState matches children by this property
    // and not by their position under States.
    tree.setProperty (ids::index, index, nullptr);

    {
        // Rule children are looked up by name on load, so the order of these blocks is free. What
        // matters is that each key written here has its counterpart in the matching block of
        // readStateTree, with a type its reader can convert.
        const auto& r = state.scale;
        juce::ValueTree child (ids::scaleRule);
        child.setProperty (ids::scaleName, r.scaleName, nullptr);
        child.setProperty (ids::rootNote, r.rootNote, nullptr);
        child.setProperty (ids::octaveRange, r.octaveRange, nullptr);
        child.setProperty (ids::baseOctave, r.baseOctave, nullptr);
        child.setProperty (ids::degreeWeights, weightsToText (r.degreeWeights), nullptr);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.rhythm;
        juce::ValueTree child (ids::rhythmRule);
        child.setProperty (ids::patternName, r.patternName, nullptr);
        setFloat (child, ids::noteProbability, r.noteProbability);
        setFloat (child, ids::restProbability, r.restProbability);
        child.setProperty (ids::source, r.source, nullptr);
        child.setProperty (ids::lSystemPreset, r.lSystemPreset, nullptr);
        child.setProperty (ids::lSystemIterations, r.lSystemIterations, nullptr);
        setFloat (child, ids::densityCurveShape, r.densityCurveShape);
        child.setProperty (ids::densitySteps, r.densitySteps, nullptr);
        child.setProperty (ids::outerHits, r.outerHits, nullptr);
        child.setProperty (ids::outerSteps, r.outerSteps, nullptr);
        child.setProperty (ids::innerHits, r.innerHits, nullptr);
        child.setProperty (ids::innerSteps, r.innerSteps, nullptr);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.harmony;
        juce::ValueTree child (ids::harmonyRule);
        child.setProperty (ids::useChordProgression, r.useChordProgression, nullptr);
        child.setProperty (ids::currentChordDegree, r.currentChordDegree, nullptr);
        child.setProperty (ids::minorMode, r.minorMode, nullptr);
        setFloat (child, ids::chordChangeProb, r.chordChangeProb);
        child.setProperty (ids::progressionMode, r.progressionMode, nullptr);
        child.setProperty (ids::templateIndex, r.templateIndex, nullptr);
        setFloat (child, ids::chordToneBias, r.chordToneBias);
        setFloat (child, ids::voiceLeadingStrength, r.voiceLeadingStrength);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.dynamics;
        juce::ValueTree child (ids::dynamicsRule);
        setFloat (child, ids::baseVelocity, r.baseVelocity);
        setFloat (child, ids::velocityRange, r.velocityRange);
        setFloat (child, ids::accentProbability, r.accentProbability);
        setFloat (child, ids::accentAmount, r.accentAmount);
        // One end above zero is enough to store the pair: 0 to 0.6 writes both keys, the zero
        // included, while 0 to 0 writes nothing.
        writeRange (child, ids::pressureMin, ids::pressureMax, r.pressureMin, r.pressureMax,
                    r.pressureMin > 0.0f || r.pressureMax > 0.0f);
        writeRange (child, ids::slideMin, ids::slideMax, r.slideMin, r.slideMax,
                    r.slideMin > 0.0f || r.slideMax > 0.0f);
        // Bends may go below zero, so the test is for any nonzero end. With the test used for
        // pressure and slide, a range of -0.5 to 0 would be left out.
        writeRange (child, ids::pitchBendMin, ids::pitchBendMax, r.pitchBendMin, r.pitchBendMax,
                    r.pitchBendMin != 0.0f || r.pitchBendMax != 0.0f);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.contour;
        juce::ValueTree child (ids::contourRule);
        child.setProperty (ids::shape, r.shape, nullptr);
        setFloat (child, ids::strength, r.strength);
        child.setProperty (ids::phraseLength, r.phraseLength, nullptr);
        setFloat (child, ids::stepBias, r.stepBias);
        child.setProperty (ids::maxLeap, r.maxLeap, nullptr);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.motive;
        juce::ValueTree child (ids::motiveRule);
        child.setProperty (ids::motiveLength, r.motiveLength, nullptr);
        child.setProperty (ids::developmentMode, r.developmentMode, nullptr);
        setFloat (child, ids::developmentProbability, r.developmentProbability);
        setFloat (child, ids::variationAmount, r.variationAmount);
        child.setProperty (ids::phaseSteps, r.phaseSteps, nullptr);
        tree.appendChild (child, nullptr);
    }
    {
        const auto& r = state.phrase;
        juce::ValueTree child (ids::phraseRule);
        child.setProperty (ids::phraseLength, r.phraseLength, nullptr);
        child.setProperty (ids::restBetweenPhrases, r.restBetweenPhrases, nullptr);
        child.setProperty (ids::callAndResponse, r.callAndResponse, nullptr);
        child.setProperty (ids::tensionArc, r.tensionArc, nullptr);
        child.setProperty (ids::phraseEndBehavior, r.phraseEndBehavior, nullptr);
        tree.appendChild (child, nullptr);
    }

    // Sits on the state's tree itself and not in a rule child, so it is read back whichever rule
    // children are present.
    setFloat (tree, ids::humanization, state.humanization);
    return tree;
}

// Overwrites the state in place without resetting it first, so a rule whose child is missing keeps
// what it held before the load. Takes no lock itself; loadState calls it with the graph lock held.
// The tree may be a State child or a whole node, since the lookups need only the rule children and
// the humanization property.
void Generator::readStateTree (GeneratorState& state, const juce::ValueTree& tree)
{
    // A missing rule child keeps its record; a missing property takes the default.
    const GeneratorState defaults;

    // getChildWithName returns an invalid tree when no child matches; of several children with the
    // same name, the first counts.
    if (const auto child = tree.getChildWithName (ids::scaleRule); child.isValid())
    {
        auto& r = state.scale;
        const auto& d = defaults.scale;
        r.scaleName = child.getProperty (ids::scaleName, d.scaleName).toString();
        // With no bounds given, readInt limits the value to the range of int alone: 3.9 reads as
        // 3, and 1e12 as 2147483647. The same holds for the other readInt calls below that pass
        // only a default.
        r.rootNote = SavedValues::readInt (child, ids::rootNote, d.rootNote);
        r.octaveRange = SavedValues::readInt (child, ids::octaveRange, d.octaveRange);
        r.baseOctave = SavedValues::readInt (child, ids::baseOctave, d.baseOctave);

        // The exception to the rule for missing properties: without stored weights the list the
        // state already has is kept, not replaced by the default one.
        if (const auto text = child.getProperty (ids::degreeWeights).toString(); text.isNotEmpty())
        {
            r.degreeWeights.clear();

            for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
            {
                // Each piece makes exactly one entry, a bad one included, so that the weights
                // after it keep their positions: "1.000,nan,0.500" gives {1, 0, 0.5}. Negative
                // weights become 0 and huge ones stop at maxRuleAmount.
                const auto weight = piece.getFloatValue();
                r.degreeWeights.push_back (std::isfinite (weight) ? juce::jlimit (0.0f, maxRuleAmount, weight) : 0.0f);
            }
        }
    }

    if (const auto child = tree.getChildWithName (ids::rhythmRule); child.isValid())
    {
        auto& r = state.rhythm;
        const auto& d = defaults.rhythm;
        r.patternName = child.getProperty (ids::patternName, d.patternName).toString();
        r.noteProbability = getFloat (child, ids::noteProbability, d.noteProbability);
        r.restProbability = getFloat (child, ids::restProbability, d.restProbability);
        r.source = SavedValues::readInt (child, ids::source, d.source);
        r.lSystemPreset = child.getProperty (ids::lSystemPreset, d.lSystemPreset).toString();
        r.lSystemIterations = SavedValues::readInt (child, ids::lSystemIterations, d.lSystemIterations);
        r.densityCurveShape = getFloat (child, ids::densityCurveShape, d.densityCurveShape);
        r.densitySteps = SavedValues::readInt (child, ids::densitySteps, d.densitySteps);
        r.outerHits = SavedValues::readInt (child, ids::outerHits, d.outerHits);
        r.outerSteps = SavedValues::readInt (child, ids::outerSteps, d.outerSteps);
        r.innerHits = SavedValues::readInt (child, ids::innerHits, d.innerHits);
        r.innerSteps = SavedValues::readInt (child, ids::innerSteps, d.innerSteps);
    }

    if (const auto child = tree.getChildWithName (ids::harmonyRule); child.isValid())
    {
        auto& r = state.harmony;
        const auto& d = defaults.harmony;
        // Flags need no SavedValues reader: var converts straight to bool, so there is no infinity
        // or range to guard against.
        r.useChordProgression = child.getProperty (ids::useChordProgression, d.useChordProgression);
        // Degrees count from 1, so the clamp keeps the value within 1 to 7: a stored 0 reads as 1
        // and a stored 12 as 7.
        r.currentChordDegree = SavedValues::readInt (child, ids::currentChordDegree, d.currentChordDegree, 1, 7);
        r.minorMode = child.getProperty (ids::minorMode, d.minorMode);
        r.chordChangeProb = getFloat (child, ids::chordChangeProb, d.chordChangeProb);
        r.progressionMode = SavedValues::readInt (child, ids::progressionMode, d.progressionMode);
        r.templateIndex = SavedValues::readInt (child, ids::templateIndex, d.templateIndex);
        r.chordToneBias = getFloat (child, ids::chordToneBias, d.chordToneBias);
        r.voiceLeadingStrength = getFloat (child, ids::voiceLeadingStrength, d.voiceLeadingStrength);
    }

    if (const auto child = tree.getChildWithName (ids::dynamicsRule); child.isValid())
    {
        auto& r = state.dynamics;
        const auto& d = defaults.dynamics;
        r.baseVelocity = getFloat (child, ids::baseVelocity, d.baseVelocity);
        r.velocityRange = getFloat (child, ids::velocityRange, d.velocityRange);
        r.accentProbability = getFloat (child, ids::accentProbability, d.accentProbability);
        r.accentAmount = getFloat (child, ids::accentAmount, d.accentAmount);
        // Missing keys are normal for these three pairs, because writeRange skips a pair whose
        // ends are both zero; the defaults then fill in.
        r.pressureMin = getFloat (child, ids::pressureMin, d.pressureMin);
        r.pressureMax = getFloat (child, ids::pressureMax, d.pressureMax);
        r.slideMin = getFloat (child, ids::slideMin, d.slideMin);
        r.slideMax = getFloat (child, ids::slideMax, d.slideMax);
        r.pitchBendMin = getFloat (child, ids::pitchBendMin, d.pitchBendMin);
        r.pitchBendMax = getFloat (child, ids::pitchBendMax, d.pitchBendMax);
    }

    if (const auto child = tree.getChildWithName (ids::contourRule); child.isValid())
    {
        auto& r = state.contour;
        const auto& d = defaults.contour;
        r.shape = SavedValues::readInt (child, ids::shape, d.shape);
        r.strength = getFloat (child, ids::strength, d.strength);
        r.phraseLength = SavedValues::readInt (child, ids::phraseLength, d.phraseLength);
        r.stepBias = getFloat (child, ids::stepBias, d.stepBias);
        r.maxLeap = SavedValues::readInt (child, ids::maxLeap, d.maxLeap);
    }

    if (const auto child = tree.getChildWithName (ids::motiveRule); child.isValid())
    {
        auto& r = state.motive;
        const auto& d = defaults.motive;
        r.motiveLength = SavedValues::readInt (child, ids::motiveLength, d.motiveLength);
        r.developmentMode = SavedValues::readInt (child, ids::developmentMode, d.developmentMode);
        r.developmentProbability = getFloat (child, ids::developmentProbability, d.developmentProbability);
        r.variationAmount = getFloat (child, ids::variationAmount, d.variationAmount);
        r.phaseSteps = SavedValues::readInt (child, ids::phaseSteps, d.phaseSteps);
    }

    if (const auto child = tree.getChildWithName (ids::phraseRule); child.isValid())
    {
        auto& r = state.phrase;
        const auto& d = defaults.phrase;
        // Beats keep their fraction: 6.5 stays 6.5 here, while the contour rule, reading its own
        // value under the same key as an int, would cut it to 6.
        r.phraseLength = SavedValues::readBeats (child, ids::phraseLength, d.phraseLength);
        r.restBetweenPhrases = SavedValues::readBeats (child, ids::restBetweenPhrases, d.restBetweenPhrases);
        r.callAndResponse = child.getProperty (ids::callAndResponse, d.callAndResponse);
        r.tensionArc = SavedValues::readInt (child, ids::tensionArc, d.tensionArc);
        r.phraseEndBehavior = SavedValues::readInt (child, ids::phraseEndBehavior, d.phraseEndBehavior);
    }

    // Read outside the child checks, so a tree without this property resets it to the default even
    // when every rule above was kept.
    state.humanization = getFloat (tree, ids::humanization, defaults.humanization);
}

//==============================================================================
juce::ValueTree Generator::saveState() const
{
    // Taken before the base class call, so that its part of the tree and the states written below
    // are covered by one hold of the lock.
    const ScopedGraphLock sl (*this);

    auto tree = CompositionNode::saveState();
    // Set after the base class has filled the tree, so these values replace anything it may have
    // stored under the same keys.
    tree.setProperty (ids::nodeType, "Generator", nullptr);
    tree.setProperty (ids::loopLength, loopLength, nullptr);
    tree.setProperty (ids::followConductor, followConductor, nullptr);

    juce::ValueTree statesTree (ids::states);
    statesTree.setProperty (ids::activeState, activeState, nullptr);
    statesTree.setProperty (ids::numStates, numStates, nullptr);

    // Only the slots in use are saved. Whatever the slots from numStates upwards hold is not in
    // the tree, and loading it leaves those slots as they are.
    for (int i = 0; i < numStates; ++i)
        statesTree.appendChild (writeStateTree (states[(size_t) i], i), nullptr);

    tree.appendChild (statesTree, nullptr);
    return tree;
}

// Replaces the node's settings from a tree. The order matters: the base class first, then the
// state count, the active index and the states, and only then the values derived from the active
// state.
void Generator::loadState (const juce::ValueTree& tree)
{
    const ScopedGraphLock sl (*this);

    CompositionNode::loadState (tree);

    // A missing length reads as 4 beats. The lower bound is 0, unlike readBeats, which lets
    // negative values through: -3 becomes 0 here.
    loopLength = SavedValues::readDouble (tree, ids::loopLength, 4.0, 0.0, SavedValues::maxBeats);
    followConductor = tree.getProperty (ids::followConductor, false);

    if (const auto statesTree = tree.getChildWithName (ids::states); statesTree.isValid())
    {
        // Read before activeState, whose upper bound depends on it. The minimum of 1 keeps
        // numStates - 1 from falling below 0, and the maximum keeps the loop below inside the
        // states array.
        numStates = SavedValues::readInt (statesTree, ids::numStates, 1, 1, (int) maxStates);
        // Clamped to the slots in use: with three states, a stored 5 selects slot 2.
        activeState = SavedValues::readInt (statesTree, ids::activeState, 0, 0, numStates - 1);

        for (int i = 0; i < numStates; ++i)
            for (const auto& child : statesTree)
                if (SavedValues::readInt (child, ids::index, -1) == i)
                {
                    // The first child carrying this slot's index wins and later duplicates are
                    // ignored. A child without an index reads as -1 and matches no slot. With
                    // three states and children indexed 2 and 0, slots 2 and 0 are filled whatever
                    // their order, and slot 1 keeps what it held.
                    readStateTree (states[(size_t) i], child);
                    break;
                }
    }
    else
    {
        // Older files hold one state's rule children directly on the node.
        numStates = 1;
        activeState = 0;
        // Passing the node's own tree works because the rule children are found by name.
        // Humanization is then looked up on the node as well.
        readStateTree (states[0], tree);
    }

    // Fetched only now, when activeState and the records are final. The parameters below mirror
    // this state, so its rule values replace those the base class call may have left in them.
    const auto& active = getActiveStateData();
    setParameterValue ("voiceLeadingStrength", active.harmony.voiceLeadingStrength);
    // Stored as an int in the rule but handed over as a float, like the other parameter values set
    // here.
    setParameterValue ("motiveLength", (float) active.motive.motiveLength);
    // The parameter's name is shorter than the saved key developmentProbability. They are separate
    // names, so renaming one does not rename the other.
    setParameterValue ("developmentProb", active.motive.developmentProbability);
    setParameterValue ("variationAmount", active.motive.variationAmount);

    // A node loaded frozen has not taken a motive snapshot yet; without one every
    // wrap would start from an empty motive made on whatever degree was last played.
    if (frozen)
        frozenMotive = { motive, motivePosition, developmentCount, transposition, motiveStartDegree };
}

} // namespace kalvo
