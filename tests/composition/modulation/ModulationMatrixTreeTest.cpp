/*
 * Saves a ModulationMatrix as a ValueTree and loads it back, checking which state survives and how
 * odd trees are read. Most tests fill a matrix, take the tree from toValueTree, edit it by hand
 * and pass it to fromValueTree on a fresh matrix or on the one that wrote it. The edits reach
 * states the matrix's own setters would refuse, such as a depth of 1.5. Where routing matters,
 * RecordingTarget shows what a call to advance handed to a target.
 */
#include "ModulationTestHelpers.h"

#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::RecordingTarget;

/** One source of every kind with settings away from their defaults, and routes between them. */
void fillWithEveryKind (ModulationMatrix& m)
{
    auto* lfo = m.addLFOSource ("Wobble");
    lfo->frequency = 3.5f;
    lfo->waveform = LFOSource::triangle;
    lfo->phaseOffset = 0.25f;
    lfo->unipolar = true;
    lfo->syncMode = 1;
    lfo->noteDivision = 7;

    auto* env = m.addEnvelopeSource ("Env");
    env->attack = 0.2f;
    env->decay = 0.3f;
    env->sustain = 0.4f;
    env->release = 0.5f;
    // The id is given as 32 hex digits, the text form of a Uuid without dashes, so that it can
    // come back unchanged.
    env->setTriggerNodeId ("0123456789abcdef0123456789abcdef");

    auto* steps = m.addStepSequencerSource ("Steps", 5);
    steps->rate = 2.0f;
    steps->smooth = true;
    steps->syncMode = 1;
    steps->noteDivision = 6;

    // The steps become -0.3, -0.1, 0.1, 0.3 and 0.5. Both signs occur, and none but 0.5 has an
    // exact binary form, so the saved text must carry enough digits to give the same floats back.
    for (int i = 0; i < 5; ++i)
        steps->setStep (i, 0.2f * (float) i - 0.3f);

    auto* random = m.addRandomSource ("Random");
    random->mode = RandomSource::noise;
    random->rate = 8.0f;
    random->smoothness = 0.6f;

    auto* follower = m.addEnvelopeFollowerSource ("Follow");
    follower->attack = 0.05f;
    follower->release = 0.5f;
    follower->sensitivity = 2.0f;
    follower->setInputNodeId ("fedcba9876543210fedcba9876543210");

    auto* side = m.addAudioSidechainSource ("Side");
    side->threshold = -30.0f;
    side->mode = AudioSidechainSource::gateMode;
    side->sustain = 0.2f;

    auto* macro = m.addMacroKnobSource ("Macro");
    macro->setValue (0.75f);
    macro->midiCC = 21;
    macro->centred = true;

    auto* midi = m.addMidiSource ("MIDI");
    midi->setMode (MidiSource::channelPressure);
    midi->ccNumber = 11;
    midi->setChannel (4);
    midi->setSmoothing (0.4f);
    midi->centred = true;

    auto* osc = m.addOscSource ("OSC");
    osc->setAddress ("/mix/fader1");
    osc->rangeMin = -10.0f;
    osc->rangeMax = 10.0f;
    osc->bipolar = true;
    osc->smoothing = 0.1f;

    auto* pattern = m.addMiniNotationSource ("Pattern");
    pattern->setPatternText ("0 0.5 <1 0.25>");
    pattern->rate = 2.0f;
    pattern->smoothing = 0.3f;

    auto* automation = m.addAutomationSource ("Auto");
    automation->interpolation = AutomationSource::smooth;
    automation->addBreakpoint (0.0, -0.5f);
    automation->addBreakpoint (8.0, 0.75f);

    // Both routes end at parameters of sources in the same matrix, so they can resolve without any
    // target being registered from outside. This one is left active.
    const auto a = m.addRoute (lfo->id, makeSourceParamTargetId (random->id, "rate"), -0.5f);
    m.setRouteCurve (a, CurveType::sCurve);
    m.setRouteRateMultiplier (a, 2.0f);
    // This route is bypassed below. It must survive saving, yet it must not count among the bound
    // targets after loading.
    const auto b = m.addRoute (macro->id, makeSourceParamTargetId (lfo->id, "frequency"), 0.3f);
    m.setRouteBipolar (b, false);
    m.setRouteBypassed (b, true);
}

TEST (ModulationMatrixTree, SavesAndLoadsExactly)
{
    ModulationMatrix original;
    fillWithEveryKind (original);
    const auto saved = original.toValueTree();
    // The counts stop the test early if a source kind or a route was not written at all. Otherwise
    // two trees lacking the same child could still compare as equal. A new kind added to
    // fillWithEveryKind needs this number raised.
    ASSERT_EQ (saved.getChildWithName ("Sources").getNumChildren(), 11);
    ASSERT_EQ (saved.getChildWithName ("Routes").getNumChildren(), 2);

    // Through the XML text a project file holds, into a fresh matrix, and out again.
    const auto xml = saved.toXmlString();
    ModulationMatrix read;
    read.fromValueTree (juce::ValueTree::fromXml (xml));
    const auto again = read.toValueTree();

    EXPECT_TRUE (again.isEquivalentTo (saved)) << "saved:\n" << xml << "\nread back:\n" << again.toXmlString();
    // Stricter than the tree comparison above: the text also depends on the order in which
    // attributes are written and on how each number is formatted.
    EXPECT_EQ (again.toXmlString(), xml);

    // What was read works: the bypassed route stays bypassed, the other resolves.
    EXPECT_EQ (read.getBoundTargets().size(), 1u);
}

TEST (ModulationMatrixTree, BothChildrenAreWrittenWhenEmpty)
{
    ModulationMatrix empty;
    const auto tree = empty.toValueTree();
    EXPECT_TRUE (tree.hasType ("ModulationMatrix"));
    // getChildWithName returns an invalid tree for a child that is absent, so isValid tells a
    // missing list from an empty one.
    EXPECT_TRUE (tree.getChildWithName ("Sources").isValid());
    EXPECT_TRUE (tree.getChildWithName ("Routes").isValid());
}

TEST (ModulationMatrixTree, ATreeWithoutRoutesLeavesNoRouteAndNoStaleResolution)
{
    // The tree goes back into the matrix that wrote it, which already has a route bound to t.
    // Loading must therefore clear the old routes and what was resolved from them, even though the
    // tree has no list to replace them with.
    ModulationMatrix m;
    RecordingTarget t ("t");
    m.registerTarget (t.target);
    auto* lfo = m.addLFOSource ("LFO");
    m.addRoute (lfo->id, "t", 1.0f);
    ASSERT_EQ (m.getBoundTargets().size(), 1u);

    auto tree = m.toValueTree();
    tree.removeChild (tree.getChildWithName ("Routes"), nullptr);
    m.fromValueTree (tree);

    EXPECT_TRUE (m.getRoutes().empty());
    EXPECT_TRUE (m.getBoundTargets().empty());
    EXPECT_NE (m.getTarget ("t"), nullptr); // registered by its owner: it stays
    m.advance (0.001, 0.0, 120.0);
    // With no route left the target sits at its base, 0.5 by the helper's default. The recorded
    // value starts as not a number, so this also proves that a value was applied.
    EXPECT_FLOAT_EQ (t.last, 0.5f);
}

TEST (ModulationMatrixTree, RoutesFromATreeKeepTheirValuesAsStored)
{
    ModulationMatrix m;
    auto* lfo = m.addLFOSource ("LFO");
    auto tree = m.toValueTree();
    auto routes = tree.getChildWithName ("Routes");

    const struct
    {
        // Held as juce::var so that a row can give a number, a not-a-number value or nothing. An
        // empty one is left out of the route's properties altogether.
        juce::var depth, rate, curve;
        float expectedDepth, expectedRate;
        CurveType expectedCurve;
    } cases[] = {
        { 1.5, 10.0, 2, 1.5f, 10.0f, CurveType::logarithmic },
        { -7.0, 0.1, 9, -7.0f, 0.1f, CurveType::linear }, // an unknown curve reads as linear
        { std::nan (""), std::nan (""), -3, 1.0f, 1.0f, CurveType::linear }, // not a number: the default
        { {}, {}, {}, 1.0f, 1.0f, CurveType::linear },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree route ("Route");
        route.setProperty ("sourceId", lfo->id.toString(), nullptr);
        // No such target is registered. The route is listed all the same, which is enough here
        // because only the stored values are compared.
        route.setProperty ("targetId", "somewhere:param", nullptr);
        for (const auto& [key, value] : { std::pair { "depth", c.depth }, std::pair { "rateMultiplier", c.rate },
                                          std::pair { "curveType", c.curve } })
            if (! value.isVoid())
                route.setProperty (key, value, nullptr);
        routes.appendChild (route, nullptr);
    }

    m.fromValueTree (tree);
    const auto read = m.getRoutes();
    // The loops below pair routes and cases by index, so each tree must have given one route, in
    // the order they were appended.
    ASSERT_EQ (read.size(), std::size (cases));

    const auto written = m.toValueTree().getChildWithName ("Routes");
    for (size_t i = 0; i < read.size(); ++i)
    {
        // Compared exactly: 0.1 is stored as a double and has to narrow to the same float as 0.1f.
        // No clamping happens on loading, so -7 stays -7.
        EXPECT_EQ (read[i].depth, cases[i].expectedDepth) << i;
        EXPECT_EQ (read[i].rateMultiplier, cases[i].expectedRate) << i;
        EXPECT_EQ (read[i].curveType, cases[i].expectedCurve) << i;
        // Saving must not clamp either. For the not-a-number row the default 1 is written, so the
        // bad value is gone after one load and save.
        EXPECT_EQ ((float) written.getChild ((int) i)["depth"], cases[i].expectedDepth) << "written back " << i;
    }

    // Set through the matrix, the ranges hold again.
    m.setRouteDepth (read[0].id, 1.5f);
    m.setRouteRateMultiplier (read[0].id, 10.0f);
    // Depth 1.5 comes down to 1 and rate 10 to 4. The route trees held no id, yet the setters and
    // findRoute reach the route through the one it has after loading.
    EXPECT_EQ (m.findRoute (read[0].id)->depth, 1.0f);
    EXPECT_EQ (m.findRoute (read[0].id)->rateMultiplier, 4.0f);
}

TEST (ModulationMatrixTree, RoutesWithMissingEndsStayInTheListInactiveUntilBothExist)
{
    ModulationMatrix m;
    // A base of 0 and a range of 0..1 make the applied value equal to the modulation itself.
    RecordingTarget present ("present", 0.0f, 1.0f, 0.0f), later ("later", 0.0f, 1.0f, 0.0f);
    m.registerTarget (present.target);
    auto* macro = m.addMacroKnobSource ("Macro");
    macro->setValue (0.5f);
    auto tree = m.toValueTree();
    auto routes = tree.getChildWithName ("Routes");

    // A void argument leaves the property out, which differs from storing an empty or malformed
    // one.
    const auto addRoute = [&] (const juce::var& sourceId, const juce::var& targetId)
    {
        juce::ValueTree route ("Route");

        if (! sourceId.isVoid())
            route.setProperty ("sourceId", sourceId, nullptr);
        if (! targetId.isVoid())
            route.setProperty ("targetId", targetId, nullptr);

        routes.appendChild (route, nullptr);
    };

    addRoute ({}, "present");
    addRoute ("not a uuid", "present");
    addRoute (juce::Uuid().toString(), "present"); // a source that is not there
    addRoute (macro->id.toString(), {});
    addRoute (macro->id.toString(), "later"); // a target not registered yet
    m.fromValueTree (tree);

    const auto read = m.getRoutes();
    ASSERT_EQ (read.size(), 5u);
    // A missing source id and a text that is no uuid both read as the null id, and the route keeps
    // its place in the list.
    EXPECT_TRUE (read[0].sourceId.isNull());
    EXPECT_TRUE (read[1].sourceId.isNull());
    EXPECT_TRUE (read[3].targetId.isEmpty());
    EXPECT_EQ (read[4].targetId, "later");
    EXPECT_EQ (m.toValueTree().getChildWithName ("Routes").getNumChildren(), 5) << "all are saved again";

    // None acts: nothing is handed to the present target.
    const auto applied = present.applications;
    m.advance (0.001, 0.0, 120.0);
    EXPECT_TRUE (m.getBoundTargets().empty());
    EXPECT_EQ (present.applications, applied);

    // Once the target is registered, its route acts from the next tick (the macro read at 0.5).
    m.registerTarget (later.target);
    m.advance (0.001, 0.0, 120.0);
    // Base 0 plus the macro's 0.5, at the default depth of 1 over a range of 1, gives 0.5. The
    // route came alive without a second load.
    EXPECT_FLOAT_EQ (later.last, 0.5f);
    EXPECT_EQ (present.applications, applied);
}

TEST (ModulationMatrixTree, SourcesWithoutOrWithRepeatedIdsGetTheirOwnAndTheirOwnTargets)
{
    ModulationMatrix original;
    original.addLFOSource ("A");
    original.addLFOSource ("B");
    original.addLFOSource ("C");
    auto tree = original.toValueTree();
    auto sources = tree.getChildWithName ("Sources");
    sources.getChild (0).removeProperty ("id", nullptr);
    sources.getChild (1).removeProperty ("id", nullptr);
    sources.getChild (2).setProperty ("id", sources.getChild (0)["id"], nullptr);

    ModulationMatrix read;
    read.fromValueTree (tree);
    ASSERT_EQ (read.getSources().size(), 3u);

    // A set keeps equal ids once, so a size of 3 below means that no two sources share one.
    std::set<juce::Uuid> ids;
    int rateTargets = 0;

    for (const auto& s : read.getSources())
    {
        EXPECT_FALSE (s->id.isNull());
        ids.insert (s->id);
    }

    // Each LFO offers its frequency as a target whose id is built from the source id. Three such
    // entries show that the targets were made for the final ids and none replaced another.
    for (const auto& id : read.getTargetIds())
        rateTargets += id.endsWith (":frequency") ? 1 : 0;

    EXPECT_EQ (ids.size(), 3u);
    EXPECT_EQ (rateTargets, 3);
}

TEST (ModulationMatrixTree, APatternSourceTypeReadsAsAMiniNotationSource)
{
    ModulationMatrix original;
    original.addMiniNotationSource ("Pattern")->setPatternText ("0 1");
    auto tree = original.toValueTree();
    // Only the type name changes. The other properties stay as a mini-notation source wrote them,
    // so the pattern text must still be found.
    tree.getChildWithName ("Sources").getChild (0).setProperty ("sourceType", "Pattern", nullptr);

    ModulationMatrix read;
    read.fromValueTree (tree);
    ASSERT_EQ (read.getSources().size(), 1u);
    auto* source = dynamic_cast<MiniNotationSource*> (read.getSources()[0].get());
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getPatternText(), "0 1");
    // The rate target exists under the id read from the tree, so the source is open to modulation
    // just like one added directly.
    EXPECT_NE (read.getTarget (makeSourceParamTargetId (source->id, "rate")), nullptr);
}

TEST (ModulationMatrixTree, UnknownSourceTypesAreSkipped)
{
    ModulationMatrix original;
    original.addLFOSource ("Kept");
    auto tree = original.toValueTree();
    // Appended after a valid source and without id or name. Loading must pass over it and keep
    // what came before.
    juce::ValueTree unknown ("ModSource");
    unknown.setProperty ("sourceType", "Theremin", nullptr);
    tree.getChildWithName ("Sources").appendChild (unknown, nullptr);

    ModulationMatrix read;
    read.fromValueTree (tree);
    ASSERT_EQ (read.getSources().size(), 1u);
    EXPECT_EQ (read.getSources()[0]->name, "Kept");
}

} // namespace
} // namespace kalvo
