/*
 * Checks how a generator node's states are written to a value tree, read back, and added,
 * duplicated or removed while it plays. A helper builds one state whose saved values differ from
 * the defaults, and several tests send it through saving, loading or copying and compare with ==.
 * The loading tests start from a freshly saved tree and edit it in place, so each differs from a
 * good file by one known change. The tests of removal advance the generator's clock and watch its
 * position, pending notes and note events, because removing a state can either leave playback
 * alone or restart it.
 */
#include "composition/generators/Generator.h"
#include "composition/nodes/NodeFactory.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A state in which every saved field differs from its default. */
GeneratorState makeUnusualState()
{
    // The brace lists below fill the rule structs by position, so a field added or moved in one of
    // them shifts the values here without a compile error when the types still convert.
    GeneratorState s;
    // In order: name, root note, octave range, base octave, degree weights. The weights are saved
    // as text with three decimals, so they must be exact in three places to compare equal after
    // loading: 0.125 survives, 0.0625 would not.
    s.scale = { "Dorian", 62, 3, 5, { 1.0f, 0.25f, 0.125f } };

    auto& r = s.rhythm;
    r.patternName = "Funk";
    r.noteProbability = 0.55f;
    r.restProbability = 0.45f;
    r.source = 3;
    r.lSystemPreset = "Cantor";
    r.lSystemIterations = 5;
    r.densityCurveShape = 0.25f;
    r.densitySteps = 12;
    r.outerHits = 3;
    r.outerSteps = 7;
    r.innerHits = 2;
    r.innerSteps = 5;

    // The seventh value, 0, has no attribute in the expected XML. It must stay at the default, or
    // this state would not equal its loaded copy.
    s.harmony = { true, 5, true, 0.75f, 1, 2, 0, 0.625f, 0.375f };
    // Base velocity, velocity range, accent probability and accent amount come first, then three
    // minimum and maximum pairs: pressure 0.125 to 0.5, slide 0.25 to 0.75, pitch bend -0.5 to
    // 0.25. None of the pairs is zero, so all six optional attributes are written.
    s.dynamics = { 0.7f, 0.2f, 0.15f, 0.1f, 0.125f, 0.5f, 0.25f, 0.75f, -0.5f, 0.25f };
    s.contour = { 3, 0.875f, 6, 0.375f, 4 };
    s.motive = { 6, 2, 0.25f, 0.625f, 5 };
    s.phrase = { 8.0, 1.5, true, 4, 1 };
    s.humanization = 0.375f;
    return s;
}

// A juce::ValueTree is a handle to shared, reference-counted data. The result is therefore the
// state inside the given node, not a copy, and tests that change it change the tree they load
// afterwards.
juce::ValueTree firstStateTree (const juce::ValueTree& node) { return node.getChildWithName ("States").getChild (0); }
}

// Pins the defaults as they appear in a file. Changing a default in the code changes what new
// projects contain and also what a missing property means on loading, so it has to be changed here
// on purpose.
TEST (GeneratorState, NewGeneratorSavesTheDefaultRules)
{
    Generator generator;
    const auto tree = generator.saveState();

    EXPECT_EQ (tree.getType().toString(), "CompositionNode");
    EXPECT_EQ (tree["nodeType"].toString(), "Generator");
    EXPECT_EQ ((int) tree["type"], 1);
    EXPECT_EQ ((double) tree["loopLength"], 4.0);

    const auto states = tree.getChildWithName ("States");
    EXPECT_EQ ((int) states["numStates"], 1);
    EXPECT_EQ ((int) states["activeState"], 0);
    ASSERT_EQ (states.getNumChildren(), 1);

    const auto state = states.getChild (0);
    EXPECT_EQ ((int) state["index"], 0);

    const char* order[] = { "ScaleRule",   "RhythmRule", "HarmonyRule", "DynamicsRule",
                            "ContourRule", "MotiveRule", "PhraseRule" };
    // The count is asserted first because the loop below indexes the children by position; an
    // eighth rule element would also fail here.
    ASSERT_EQ (state.getNumChildren(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (state.getChild (i).getType().toString(), order[i]);

    const auto scale = state.getChildWithName ("ScaleRule");
    EXPECT_EQ (scale["scaleName"].toString(), "Major");
    EXPECT_EQ ((int) scale["rootNote"], 60);
    EXPECT_EQ ((int) scale["octaveRange"], 2);
    EXPECT_EQ ((int) scale["baseOctave"], 4);
    EXPECT_EQ (scale["degreeWeights"].toString(), "1.000,0.500,0.700,0.600,0.800,0.500,0.300");

    const auto dynamics = state.getChildWithName ("DynamicsRule");

    // The expression ranges of a new generator are all left out of the tree rather than written as
    // zeros.
    for (auto* key : { "pressureMin", "pressureMax", "slideMin", "slideMax", "pitchBendMin", "pitchBendMax" })
        EXPECT_FALSE (dynamics.hasProperty (key)) << key;

    // These fields exist in the rules but are never saved, so a loaded state has to get them from
    // somewhere other than the tree.
    EXPECT_FALSE (state.getChildWithName ("RhythmRule").hasProperty ("durations"));
    EXPECT_FALSE (state.getChildWithName ("HarmonyRule").hasProperty ("progressionStep"));
}

// The numbers in the expected text show how values are stored: a float is widened to double first,
// so 0.8f is written as 0.800000011920929, and flags are written as 0 or 1. Attribute order
// matters, since the comparison is between whole strings.
TEST (GeneratorState, RulesSaveAsTheseExactElementsAndAttributes)
{
    // The saved form of a default state and of one where every saved field differs,
    // attribute for attribute and in order: files written before must read the same.
    const juce::String expected[] = {
        "<State index=\"0\" humanization=\"0.0\">"
        "<ScaleRule scaleName=\"Major\" rootNote=\"60\" octaveRange=\"2\" baseOctave=\"4\" "
        "degreeWeights=\"1.000,0.500,0.700,0.600,0.800,0.500,0.300\"/>"
        "<RhythmRule patternName=\"Straight Quarters\" noteProbability=\"0.800000011920929\" "
        "restProbability=\"0.2000000029802322\" source=\"0\" lSystemPreset=\"Binary\" lSystemIterations=\"3\" "
        "densityCurveShape=\"0.5\" densitySteps=\"16\" outerHits=\"4\" outerSteps=\"8\" innerHits=\"3\" "
        "innerSteps=\"4\"/>"
        "<HarmonyRule useChordProgression=\"0\" currentChordDegree=\"1\" minorMode=\"0\" chordChangeProb=\"0.25\" "
        "progressionMode=\"0\" templateIndex=\"-1\" chordToneBias=\"0.0\" voiceLeadingStrength=\"0.5\"/>"
        "<DynamicsRule baseVelocity=\"0.800000011920929\" velocityRange=\"0.300000011920929\" "
        "accentProbability=\"0.1000000014901161\" accentAmount=\"0.2000000029802322\"/>"
        "<ContourRule shape=\"0\" strength=\"0.5\" phraseLength=\"8\" stepBias=\"0.6000000238418579\" maxLeap=\"7\"/>"
        "<MotiveRule motiveLength=\"4\" developmentMode=\"6\" developmentProbability=\"0.699999988079071\" "
        "variationAmount=\"0.300000011920929\" phaseSteps=\"0\"/>"
        "<PhraseRule phraseLength=\"4.0\" restBetweenPhrases=\"0.0\" callAndResponse=\"0\" tensionArc=\"0\" "
        "phraseEndBehavior=\"2\"/>"
        "</State>",

        "<State index=\"1\" humanization=\"0.375\">"
        "<ScaleRule scaleName=\"Dorian\" rootNote=\"62\" octaveRange=\"3\" baseOctave=\"5\" "
        "degreeWeights=\"1.000,0.250,0.125\"/>"
        "<RhythmRule patternName=\"Funk\" noteProbability=\"0.550000011920929\" restProbability=\"0.449999988079071\" "
        "source=\"3\" lSystemPreset=\"Cantor\" lSystemIterations=\"5\" densityCurveShape=\"0.25\" densitySteps=\"12\" "
        "outerHits=\"3\" outerSteps=\"7\" innerHits=\"2\" innerSteps=\"5\"/>"
        "<HarmonyRule useChordProgression=\"1\" currentChordDegree=\"5\" minorMode=\"1\" chordChangeProb=\"0.75\" "
        "progressionMode=\"1\" templateIndex=\"2\" chordToneBias=\"0.625\" voiceLeadingStrength=\"0.375\"/>"
        "<DynamicsRule baseVelocity=\"0.699999988079071\" velocityRange=\"0.2000000029802322\" "
        "accentProbability=\"0.1500000059604645\" accentAmount=\"0.1000000014901161\" pressureMin=\"0.125\" "
        "pressureMax=\"0.5\" slideMin=\"0.25\" slideMax=\"0.75\" pitchBendMin=\"-0.5\" pitchBendMax=\"0.25\"/>"
        "<ContourRule shape=\"3\" strength=\"0.875\" phraseLength=\"6\" stepBias=\"0.375\" maxLeap=\"4\"/>"
        "<MotiveRule motiveLength=\"6\" developmentMode=\"2\" developmentProbability=\"0.25\" "
        "variationAmount=\"0.625\" phaseSteps=\"5\"/>"
        "<PhraseRule phraseLength=\"8.0\" restBetweenPhrases=\"1.5\" callAndResponse=\"1\" tensionArc=\"4\" "
        "phraseEndBehavior=\"1\"/>"
        "</State>",
    };

    Generator generator;
    generator.addState();
    // addState() must come first: it brings slot 1 into use, and only the states in use are
    // written. The assignment then replaces the whole state.
    generator.states[1] = makeUnusualState();

    const auto saved = generator.saveState();
    const auto states = saved.getChildWithName ("States");
    ASSERT_EQ (states.getNumChildren(), 2);

    Generator loaded;
    // Loading from the same tree ties the two checks together: the text is the expected one, and
    // that text is enough to rebuild an equal state.
    loaded.loadState (saved);

    for (int i = 0; i < 2; ++i)
    {
        // Without the header and on a single line, the output holds just the element, with no XML
        // declaration or indentation to match.
        const auto xml = states.getChild (i).toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        EXPECT_EQ (xml, expected[i]) << "state " << i;
        EXPECT_EQ (loaded.states[(size_t) i], generator.states[(size_t) i]) << "state " << i;
    }
}

// Pressure and pitch bend follow different rules. Pressure needs a maximum above zero, so -0.2 to
// 0 is left out, while bend works in both directions and -0.5 to 0 is written.
TEST (GeneratorState, ExpressionRangesAreWrittenOnlyWhenTheyDoSomething)
{
    struct Case
    {
        float pressureMin, pressureMax, bendMin, bendMax;
        bool pressureWritten, bendWritten;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, -0.5f, 0.0f, false, true },
        { -0.2f, 0.0f, 0.0f, 0.0f, false, false },
        { 0.0f, 0.3f, 0.0f, 0.2f, true, true },
    };

    for (const auto& c : cases)
    {
        Generator generator;
        // This is a copy, so the generator sees the new ranges only through setDynamicsRule()
        // below.
        auto dynamics = generator.getActiveStateData().dynamics;
        dynamics.pressureMin = c.pressureMin;
        dynamics.pressureMax = c.pressureMax;
        dynamics.pitchBendMin = c.bendMin;
        dynamics.pitchBendMax = c.bendMax;
        generator.setDynamicsRule (dynamics);

        const auto saved = firstStateTree (generator.saveState()).getChildWithName ("DynamicsRule");
        // The two ends of a range are written together or not at all: with 0 to 0.3 even the zero
        // minimum gets its attribute.
        EXPECT_EQ (saved.hasProperty ("pressureMin"), c.pressureWritten);
        EXPECT_EQ (saved.hasProperty ("pressureMax"), c.pressureWritten);
        EXPECT_EQ (saved.hasProperty ("pitchBendMin"), c.bendWritten);
        EXPECT_EQ (saved.hasProperty ("pitchBendMax"), c.bendWritten);
    }
}

// Goes through createFromState(), which builds the node from the tree alone, instead of loading
// into a generator that already exists.
TEST (GeneratorState, EverySavedRuleFieldSurvivesSaveAndLoad)
{
    Generator original;
    original.addState();
    original.addState();
    original.states[1] = makeUnusualState();
    original.states[2].scale.scaleName = "Blues";
    // Set directly on the field, so nothing is restarted and no parameter is updated here. The
    // parameter values checked at the end can then only come from loading.
    original.activeState = 1;
    original.loopLength = 6.5;
    original.followConductor = true;

    juce::String error;
    auto rebuilt = createFromState (original.saveState(), &error);
    ASSERT_NE (rebuilt, nullptr) << error;

    // The factory returns the base type. This pointer only borrows the node, which rebuilt keeps
    // alive until the end of the test.
    auto* loaded = dynamic_cast<Generator*> (rebuilt.get());
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->numStates, 3);
    EXPECT_EQ (loaded->activeState, 1);
    EXPECT_EQ (loaded->loopLength, 6.5);
    EXPECT_TRUE (loaded->followConductor);

    // The unsaved fields are the defaults of a new node on both sides.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (loaded->states[(size_t) i], original.states[(size_t) i]) << "state " << i;

    // Loading copies the active state's motive and harmony values into the parameters.
    EXPECT_FLOAT_EQ (loaded->getParameterValue ("motiveLength"), 6.0f);
    // These are the values of state 1, the active one: 0.25 and 0.625 from its motive rule and
    // 0.375 from its harmony rule. States 0 and 2 keep the defaults there, so reading the wrong
    // state would show.
    EXPECT_FLOAT_EQ (loaded->getParameterValue ("developmentProb"), 0.25f);
    EXPECT_FLOAT_EQ (loaded->getParameterValue ("variationAmount"), 0.625f);
    EXPECT_FLOAT_EQ (loaded->getParameterValue ("voiceLeadingStrength"), 0.375f);
}

// The count is limited to 1 to 16 and the active index then to the states that remain: 3 states
// with index 5 give index 2, and index -4 gives 0.
TEST (GeneratorState, LoadClampsStateCountAndActiveIndex)
{
    struct Case
    {
        int numStates, activeState, expectedNum, expectedActive;
    };
    const Case cases[] = { { 20, 0, 16, 0 }, { 3, 5, 3, 2 }, { 0, 0, 1, 0 }, { 2, -4, 2, 0 } };

    for (const auto& c : cases)
    {
        Generator source;
        auto tree = source.saveState();
        auto states = tree.getChildWithName ("States");
        // The tree still has a single state child while the property claims up to 20, so the count
        // follows the property and not the number of children.
        states.setProperty ("numStates", c.numStates, nullptr);
        states.setProperty ("activeState", c.activeState, nullptr);

        Generator loaded;
        loaded.loadState (tree);
        EXPECT_EQ (loaded.numStates, c.expectedNum) << c.numStates;
        EXPECT_EQ (loaded.activeState, c.expectedActive) << c.activeState;
    }
}

// The two kinds of gap are handled differently: a missing rule element leaves the rule in memory
// alone, while a missing property inside a present element is reset to its default.
TEST (GeneratorState, MissingChildrenKeepTheirRecordsAndMissingPropertiesTakeDefaults)
{
    Generator loaded;
    auto motive = loaded.getActiveStateData().motive;
    // Neither 3 nor 9 is a default (those are 6 and 0), so the checks below can tell a kept value
    // from a reset one.
    motive.developmentMode = 3;
    motive.phaseSteps = 9;
    loaded.setMotiveRule (motive);
    auto scale = loaded.getActiveStateData().scale;
    scale.degreeWeights = { 0.1f, 0.2f };
    loaded.setScaleRule (scale);

    Generator source;
    auto tree = source.saveState();
    auto state = firstStateTree (tree);

    // Without "MotiveRule" the motive rule stays as it was; an empty weight text keeps the weights.
    state.removeChild (state.getChildWithName ("MotiveRule"), nullptr);
    state.getChildWithName ("ScaleRule").setProperty ("degreeWeights", "", nullptr);
    loaded.loadState (tree);
    EXPECT_EQ (loaded.getActiveStateData().motive.developmentMode, 3);
    EXPECT_EQ (loaded.getActiveStateData().motive.phaseSteps, 9);
    EXPECT_EQ (loaded.getActiveStateData().scale.degreeWeights, (std::vector<float> { 0.1f, 0.2f }));

    // A present child with missing properties reads the defaults, unclamped values as stored.
    juce::ValueTree motiveTree ("MotiveRule");
    motiveTree.setProperty ("motiveLength", 12, nullptr);
    // Only motiveLength is present now. Since state shares its data with tree, the second load
    // sees this element without any further step.
    state.appendChild (motiveTree, nullptr);
    // The entry that is not a number reads as 0 and keeps its place, so the weights after it still
    // belong to the right degrees.
    state.getChildWithName ("ScaleRule").setProperty ("degreeWeights", "1,x,0.25", nullptr);
    loaded.loadState (tree);

    const auto& loadedMotive = loaded.getActiveStateData().motive;
    EXPECT_EQ (loadedMotive.developmentMode, 6);
    EXPECT_EQ (loadedMotive.phaseSteps, 0);
    EXPECT_EQ (loadedMotive.motiveLength, 12);
    EXPECT_FLOAT_EQ (loaded.getParameterValue ("motiveLength"), 8.0f); // clamped into its range
    EXPECT_EQ (loaded.getActiveStateData().scale.degreeWeights, (std::vector<float> { 1.0f, 0.0f, 0.25f }));
}

// In the older layout the rule elements sit directly under the node, with no "States" child. Such
// a tree is read as one state, whatever the node held before.
TEST (GeneratorState, OlderFilesReadOneStateFromTheNodeItself)
{
    Generator source;
    auto tree = source.saveState();
    // Taken before "States" is removed; the handle keeps the detached state alive so its scale
    // element can still be used.
    auto state = firstStateTree (tree);
    tree.removeChild (tree.getChildWithName ("States"), nullptr);

    // A value tree can have just one parent, and this element still belongs to the detached state,
    // so a copy goes under the node.
    auto scale = state.getChildWithName ("ScaleRule").createCopy();
    scale.setProperty ("scaleName", "Phrygian", nullptr);
    tree.appendChild (scale, nullptr);

    Generator loaded;
    // Gives the target two states, so that the count of 1 below proves the load dropped the extra
    // one.
    loaded.addState();
    loaded.loadState (tree);
    EXPECT_EQ (loaded.numStates, 1);
    EXPECT_EQ (loaded.activeState, 0);
    EXPECT_EQ (loaded.states[0].scale.scaleName, "Phrygian");
}

// A new generator already has state 0, so fifteen additions fill it and return the indices 1 to
// 15. After that both calls report -1, and the active state has not moved.
TEST (GeneratorState, AddAndDuplicateStopAtSixteenStates)
{
    Generator generator;

    for (int i = 1; i < Generator::maxStates; ++i)
        EXPECT_EQ (generator.addState(), i);

    EXPECT_EQ (generator.addState(), -1);
    EXPECT_EQ (generator.duplicateState (0), -1);
    EXPECT_EQ (generator.activeState, 0);
}

TEST (GeneratorState, DuplicateCopiesEveryFieldIncludingUnsavedOnes)
{
    Generator generator;
    generator.addState();
    generator.addState();
    generator.states[2] = makeUnusualState();
    // These three fields are not saved, so a duplicate made by way of the saved form would lose
    // them.
    generator.states[2].rhythm.durations = { 0.75 };
    generator.states[2].rhythm.durationWeights = { 1.0f };
    generator.states[2].harmony.progressionStep = 3;

    EXPECT_EQ (generator.duplicateState (2), 3);
    EXPECT_EQ (generator.states[3], generator.states[2]);
    // Four states exist by now, so index 7 names none of them and nothing is copied.
    EXPECT_EQ (generator.duplicateState (7), -1);
}

TEST (GeneratorState, RemovingStatesKeepsTheActiveStateWhereItBelongs)
{
    std::vector<NoteEvent> events;

    auto makeThreeStates = [&] (Generator& g)
    {
        g.addState();
        g.addState();

        // Root notes 60, 61 and 62 act as labels: they tell which state is in a slot after the
        // others have moved down.
        for (int i = 0; i < 3; ++i)
            g.states[(size_t) i].scale.rootNote = 60 + i;

        g.setNoteEventCallback ([&] (const NoteEvent& e) { events.push_back (e); });
    };

    // Removing a state below the active one shifts the index without a restart.
    {
        Generator g;
        makeThreeStates (g);
        g.setActiveState (2);

        for (int i = 0; i < 30; ++i)
            g.advance (0.01);

        const double positionBefore = g.position;
        // State 2 moves into slot 1, so the active index has to follow it from 2 to 1. Root note
        // 62 confirms it is the same state, and the unchanged position that playback went on.
        g.removeState (1);
        EXPECT_EQ (g.numStates, 2);
        EXPECT_EQ (g.activeState, 1);
        EXPECT_EQ (g.getActiveStateData().scale.rootNote, 62);
        EXPECT_EQ (g.position, positionBefore);
    }

    // Removing the active last state activates the one before and restarts.
    {
        Generator g;
        makeThreeStates (g);
        g.setActiveState (2);

        // Runs until a note is waiting for its end, so that the removal has something to release.
        while (g.pendingNotes.empty())
            g.advance (0.01);

        events.clear();
        g.removeState (2);
        EXPECT_EQ (g.activeState, 1);
        EXPECT_TRUE (g.pendingNotes.empty());
        EXPECT_EQ (g.position, 0.0);
        // The restart leaves a motive ready to play, while the last event being a note-off shows
        // that no new note has begun yet.
        EXPECT_FALSE (g.motive.empty());
        ASSERT_FALSE (events.empty());
        EXPECT_FALSE (events.back().isNoteOn);
    }

    // The last state is never removed.
    {
        Generator g;
        g.removeState (0);
        EXPECT_EQ (g.numStates, 1);
    }
}

TEST (GeneratorState, ScaleForAllStatesReachesOnlyTheStatesInUse)
{
    Generator generator;
    generator.addState();
    generator.addState();
    generator.setScaleForAllStates ("Dorian", 62);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (generator.states[(size_t) i].scale.scaleName, "Dorian");
        EXPECT_EQ (generator.states[(size_t) i].scale.rootNote, 62);
    }

    // Slot 3 was not in use when the scale was set for all states, so the state added there starts
    // in C major at 60 and not in Dorian.
    const int added = generator.addState();
    EXPECT_EQ (generator.states[(size_t) added].scale.scaleName, "Major");
    EXPECT_EQ (generator.states[(size_t) added].scale.rootNote, 60);
}

TEST (GeneratorState, ParametersComeInTheirFixedOrder)
{
    Generator generator;
    const char* ids[] = { "density",         "pitchCenter",       "pitchRange",
                          "velocity",        "duration",          "humanize",
                          "metricAwareness", "registerStability", "voiceLeadingStrength",
                          "motiveLength",    "developmentProb",   "variationAmount" };

    // Asserted before the loop, which indexes both lists with the same counter.
    ASSERT_EQ (generator.parameters.size(), std::size (ids));

    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_EQ (generator.parameters[i].id, ids[i]);

    EXPECT_EQ (generator.name, "Generator");
    EXPECT_FALSE (generator.motive.empty());
}
