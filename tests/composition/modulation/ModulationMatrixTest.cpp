/*
 * Drives a ModulationMatrix through whole ticks and checks what reaches its targets. A tick
 * advances the sources, shapes each source's value by its route's polarity, curve and depth, sums
 * the results per target and applies base plus sum, clamped to the range. Most tests share a
 * fixture with one 0..1 target based at 0.5, so expected values can be worked out by hand. Where a
 * source's own parameters or automation are involved, captureBaseValues and
 * recordAutomationSources run before advance. The last test repeats the tick on a second thread
 * and counts its heap allocations.
 */
#include "ModulationTestHelpers.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/StepSequencerSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/RandomSource.h"
#include "support/AllocationCounter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace kalvo
{
namespace
{

using test::MatrixClock;
using test::RecordingTarget;

/** A source with a fixed value that counts how it is read. */
struct FixedSource : public ModSource
{
    explicit FixedSource (float v = 1.0f) : ModSource (macroKnob, "Fixed"), value (v) {}
    float getValue() const override
    {
        // Counted apart from getValueAtRate, so a test can tell which of the two reads the matrix
        // chose.
        ++plainReads;
        return value;
    }
    float getValueAtRate (float r) const override
    {
        lastRate = r;
        return value;
    }
    // Time does not change the value, so whatever a target receives comes from the routes alone.
    void advance (double) override { ++advances; }
    void reset() override {}

    float value;
    mutable int plainReads = 0;
    mutable float lastRate = 0.0f;
    int advances = 0;
};

struct MatrixFixture : public ::testing::Test
{
    // Members are built in this order before the constructor body runs, so both exist when the
    // target is registered.
    ModulationMatrix matrix;
    RecordingTarget target { "node:param", 0.0f, 1.0f, 0.5f };

    MatrixFixture() { matrix.registerTarget (target.target); }

    FixedSource* addFixed (float value)
    {
        // The matrix takes ownership; the returned pointer is good only until the source is
        // removed or the matrix goes. The cast holds because the object passed in is a
        // FixedSource.
        return static_cast<FixedSource*> (matrix.addSource (std::make_unique<FixedSource> (value)));
    }

    // One millisecond with the beat held at 0: only sources that run on seconds move.
    void tick() { matrix.advance (0.001, 0.0, 120.0); }
};

TEST_F (MatrixFixture, AnEmptyMatrixAdvancesWithoutApplyingAnything)
{
    tick();
    EXPECT_EQ (target.applications, 0);
}

TEST_F (MatrixFixture, PaletteIndicesGoToTheLeastUsedColour)
{
    std::vector<ModSource*> added;

    // One more source than there are colours: the first twelve use each colour once, and the
    // thirteenth meets a tie, which the lowest index wins.
    for (int i = 0; i < 13; ++i)
        added.push_back (matrix.addLFOSource ("LFO"));

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (added[(size_t) i]->colourPaletteIndex, i);

    EXPECT_EQ (added[12]->colourPaletteIndex, 0);

    // Colour 4 is now unused while the others have at least one source, so the next source gets
    // it, whatever its type. The pointer in added[4] dangles from here on.
    matrix.removeSource (added[4]->id);
    EXPECT_EQ (matrix.addRandomSource ("Random")->colourPaletteIndex, 4);
}

TEST_F (MatrixFixture, RouteSettersClampDepthAndRate)
{
    auto* source = addFixed (1.0f);
    const auto id = matrix.addRoute (source->id, target.target->id, 1.5f);
    ASSERT_NE (matrix.findRoute (id), nullptr);
    EXPECT_EQ (matrix.findRoute (id)->depth, 1.0f);

    struct Case
    {
        bool depth; // else the rate multiplier
        float value, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows run in order on one route, and each NaN row relies on the row before it: -3 is
    // stored as -1, which NaN then leaves alone. Depth is limited to -1..1 and the rate multiplier
    // to 0.25..4.
    const Case cases[] = {
        { true, -0.25f, -0.25f }, { true, 2.5f, 1.0f },  { true, -3.0f, -1.0f },
        { true, nan, -1.0f },     { true, 0.5f, 0.5f },  { false, 10.0f, 4.0f },
        { false, 0.1f, 0.25f },   { false, 2.0f, 2.0f }, { false, nan, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.depth ? "depth " : "rate ") << c.value);
        // Taken anew for each row, because a call on an existing route has to raise the count even
        // when the value is refused, as with NaN.
        const auto edits = matrix.getEditCount();

        if (c.depth)
            matrix.setRouteDepth (id, c.value);
        else
            matrix.setRouteRateMultiplier (id, c.value);

        const auto* route = matrix.findRoute (id);
        EXPECT_EQ (c.depth ? route->depth : route->rateMultiplier, c.expected); // what is not a number keeps the last
        EXPECT_GT (matrix.getEditCount(), edits);
    }

    const auto count = matrix.getEditCount();
    matrix.setRouteDepth (juce::Uuid(), 0.5f); // no such route
    EXPECT_EQ (matrix.getEditCount(), count);

    // An id still comes back for an unknown target, but it finds no route and the list does not
    // grow. Callers have to look the id up to learn whether the route exists.
    const auto missing = matrix.addRoute (source->id, "nobody:here", 1.0f);
    EXPECT_EQ (matrix.findRoute (missing), nullptr);
    EXPECT_EQ (matrix.getRoutes().size(), 1u);
}

TEST_F (MatrixFixture, ARateOfExactlyOneReadsTheSourcesOwnValue)
{
    auto* source = addFixed (1.0f);
    const auto id = matrix.addRoute (source->id, target.target->id, 1.0f);
    tick();
    EXPECT_EQ (source->plainReads, 1);

    // The comparison with 1 is exact: even 0.999 goes through getValueAtRate, so the plain count
    // stays at 1.
    matrix.setRouteRateMultiplier (id, 0.999f);
    tick();
    EXPECT_EQ (source->plainReads, 1);
    EXPECT_FLOAT_EQ (source->lastRate, 0.999f);
}

TEST_F (MatrixFixture, PolarityCurveAndDepthShapeTheContribution)
{
    // The target's range is 1, so the offset is simply depth times the shaped value. Unipolar maps
    // -1..1 onto 0..1 before the curve is applied, as the last row shows: 0 becomes 0.5, squared
    // 0.25. With the curve first, 0 would stay 0 and end at 0.5.
    const struct
    {
        const char* name;
        float value;
        bool bipolar;
        CurveType curve;
        float depth, offset;
    } cases[] = {
        { "unipolar at -1 adds nothing", -1.0f, false, CurveType::linear, 1.0f, 0.0f },
        { "unipolar at 1 adds depth x range", 1.0f, false, CurveType::linear, 0.5f, 0.5f },
        { "unipolar at 0 is the middle", 0.0f, false, CurveType::linear, 1.0f, 0.5f },
        { "bipolar linear", -0.5f, true, CurveType::linear, 1.0f, -0.5f },
        { "exponential", -0.5f, true, CurveType::exponential, 1.0f, -0.25f },
        { "logarithmic", 0.25f, true, CurveType::logarithmic, 1.0f, 0.5f },
        { "S-curve", 0.5f, true, CurveType::sCurve, 1.0f, 0.5f },
        { "negative depth turns it round", 1.0f, true, CurveType::linear, -0.25f, -0.25f },
        { "exponential after unipolar", 0.0f, false, CurveType::exponential, 1.0f, 0.25f },
    };

    for (const auto& c : cases)
    {
        // A fresh matrix and target for each row, so that no earlier route adds to the offset.
        ModulationMatrix m;
        RecordingTarget t ("t", 0.0f, 1.0f, 0.5f);
        m.registerTarget (t.target);
        auto* source = m.addSource (std::make_unique<FixedSource> (c.value));
        const auto id = m.addRoute (source->id, "t", c.depth);
        m.setRouteBipolar (id, c.bipolar);
        m.setRouteCurve (id, c.curve);
        m.advance (0.001, 0.0, 120.0);
        EXPECT_NEAR (t.target->getModulationOffset(), c.offset, 1.0e-6f) << c.name;
        EXPECT_NEAR (t.last, juce::jlimit (0.0f, 1.0f, 0.5f + c.offset), 1.0e-6f) << c.name;
    }
}

TEST_F (MatrixFixture, RoutesAddUpAndTheTargetClampsWhatItApplies)
{
    auto* source = addFixed (1.0f);
    matrix.addRoute (source->id, target.target->id, 1.0f);
    matrix.addRoute (source->id, target.target->id, 1.0f);
    tick();
    // The offset keeps the full sum of 2.0; only the applied value, 0.5 + 2.0, is cut to 1.0.
    EXPECT_FLOAT_EQ (target.target->getModulationOffset(), 2.0f);
    EXPECT_FLOAT_EQ (target.last, 1.0f);
}

TEST_F (MatrixFixture, ABipolarRouteAroundABaseStaysInsideTheRange)
{
    // The range spans 48, so at full depth the LFO swings the sum from -30 to 66 around the base
    // of 18. Both ends must be cut to the limits.
    RecordingTarget wide ("wide", -24.0f, 24.0f, 18.0f);
    matrix.registerTarget (wide.target);
    auto* lfo = matrix.addLFOSource ("LFO");
    lfo->frequency = 5.0f;
    matrix.addRoute (lfo->id, "wide", 1.0f);

    float lowest = 1.0e9f, highest = -1.0e9f;
    // One second at 5 Hz holds five full cycles, so both extremes are reached.
    MatrixClock().run (matrix, 1.0,
                       [&]
                       {
                           lowest = std::min (lowest, wide.last);
                           highest = std::max (highest, wide.last);
                       });

    EXPECT_FLOAT_EQ (lowest, -24.0f);
    EXPECT_FLOAT_EQ (highest, 24.0f);
}

TEST_F (MatrixFixture, BypassStopsARouteAndUnbypassingResumesItAtTheNextTick)
{
    // Routes start out bipolar, so the value is used as it is: 0.5 + 0.25 = 0.75. Unipolar would
    // give 0.625 of the range instead of 0.25.
    auto* source = addFixed (0.25f);
    const auto id = matrix.addRoute (source->id, target.target->id, 1.0f);
    tick();
    ASSERT_FLOAT_EQ (target.last, 0.75f);

    // No tick follows before the check: the bypass itself has to write the base, or the target
    // would stay at its last modulated value.
    matrix.setRouteBypassed (id, true);
    EXPECT_FLOAT_EQ (target.last, 0.5f); // the target lost its route: back to its base
    tick();
    EXPECT_FLOAT_EQ (target.last, 0.5f);

    matrix.setRouteBypassed (id, false);
    tick();
    EXPECT_FLOAT_EQ (target.last, 0.75f);
}

TEST_F (MatrixFixture, AnEditElsewhereLeavesARoutedTargetWhereItIs)
{
    auto* source = addFixed (0.25f);
    matrix.addRoute (source->id, target.target->id, 1.0f);
    tick();
    const auto applications = target.applications;

    // Adding a source is an edit too, but this target still has its route. Resetting it to the
    // base here would make the parameter jump until the next tick.
    matrix.addLFOSource ("Another");
    EXPECT_EQ (target.applications, applications);
    EXPECT_FLOAT_EQ (target.target->getModulatedValue(), 0.75f);
}

TEST_F (MatrixFixture, RemovingASourceTakesItsRoutesAndItsParameterTargets)
{
    // The id is kept: the source is freed when it is removed.
    const auto lfo = matrix.addLFOSource ("LFO")->id;
    auto* other = addFixed (1.0f);
    // Adding a source also registers its parameters as targets, under an id made from the source's
    // id and the parameter's name.
    const auto rateTarget = makeSourceParamTargetId (lfo, "frequency");
    ASSERT_NE (matrix.getTarget (rateTarget), nullptr);
    EXPECT_EQ (matrix.getTarget (rateTarget)->displayName, "LFO:Rate");

    // One route leaves the LFO and one enters its rate. Both must go with it, although the source
    // of the second one stays.
    matrix.addRoute (lfo, target.target->id, 1.0f);
    matrix.addRoute (other->id, rateTarget, 1.0f);
    ASSERT_EQ (matrix.getRoutes().size(), 2u);

    matrix.removeSource (lfo);
    EXPECT_TRUE (matrix.getRoutes().empty());
    EXPECT_EQ (matrix.getTarget (rateTarget), nullptr);
    EXPECT_EQ (matrix.findSource (lfo), nullptr);
}

TEST_F (MatrixFixture, AnLfoIntoAnotherLfosRateMovesItFromTheNextTick)
{
    auto* driven = matrix.addLFOSource ("Driven");
    auto* knob = matrix.addMacroKnobSource ("Knob");
    knob->setValue (1.0f);
    // Unipolar at depth 0.25 adds a quarter of the 0.01..40 Hz span.
    const auto id = matrix.addRoute (knob->id, makeSourceParamTargetId (driven->id, "frequency"), 0.25f);
    matrix.setRouteBipolar (id, false);

    // The base is captured before each advance so that the offset is added to the parameter's own
    // value. Sources advance before routes are evaluated, so a new offset first acts one tick
    // later.
    matrix.captureBaseValues();
    matrix.advance (0.001, 0.0, 120.0);
    EXPECT_NEAR (driven->getPhase(), 0.001, 1.0e-9); // this tick still ran at 1 Hz

    const auto before = driven->getPhase();
    matrix.captureBaseValues();
    matrix.advance (0.001, 0.0, 120.0);
    // The knob at 1 stays 1 in unipolar form, so the rate is 1 + 0.25 x 39.99 = 10.9975 Hz, or
    // about 0.011 cycles in 1 ms.
    EXPECT_NEAR (driven->getPhase() - before, (1.0 + 0.25 * 39.99) * 0.001, 1.0e-6);

    // The sum is clamped to the parameter's range.
    matrix.setRouteDepth (id, 1.0f);
    // 30 + 39.99 Hz is cut to 40. The first tick still runs with the old depth, so the phase is
    // measured over the second; it stays well below 1 throughout, and the plain difference needs
    // no unwrapping.
    driven->frequency = 30.0f;
    matrix.captureBaseValues();
    matrix.advance (0.001, 0.0, 120.0);
    const auto start = driven->getPhase();
    matrix.captureBaseValues();
    matrix.advance (0.001, 0.0, 120.0);
    EXPECT_NEAR (driven->getPhase() - start, 40.0 * 0.001, 1.0e-6);
}

TEST_F (MatrixFixture, ALearningMidiSourceTakesTheControllerAlone)
{
    auto* learner = matrix.addMidiSource ("Learner");
    auto* listener = matrix.addMidiSource ("Listener");
    listener->ccNumber = 74;
    learner->startLearn();

    // The learner uses this event up to pick its controller. The listener, though already set to
    // 74, must not see it, and the learner does not take the value either.
    matrix.handleController (74, 127, 1);
    tick();
    EXPECT_EQ (learner->ccNumber.load(), 74);
    EXPECT_EQ (learner->getValue(), 0.0f);
    EXPECT_EQ (listener->getValue(), 0.0f);

    // Learning ended with the first event, so the same message now reaches both sources as 127 /
    // 127 = 1.
    matrix.handleController (74, 127, 1);
    tick();
    EXPECT_EQ (learner->getValue(), 1.0f);
    EXPECT_EQ (listener->getValue(), 1.0f);
}

TEST_F (MatrixFixture, RawMidiReachesTheMidiSources)
{
    auto* cc = matrix.addMidiSource ("CC");
    cc->ccNumber = 7;
    auto* wheel = matrix.addMidiSource ("Wheel");
    wheel->setMode (MidiSource::pitchWheel);

    // Passes the bytes as a MIDI input would deliver them, so the parsing is tested as well as the
    // routing. Pitch wheel 0 is the lowest of 0..16383 and reads as -1.
    const auto feed = [this] (const juce::MidiMessage& m)
    { matrix.handleMidiBytes (m.getRawData(), m.getRawDataSize()); };
    feed (juce::MidiMessage::controllerEvent (3, 7, 127));
    feed (juce::MidiMessage::pitchWheel (3, 0));
    tick();
    EXPECT_EQ (cc->getValue(), 1.0f);
    EXPECT_EQ (wheel->getValue(), -1.0f);
}

TEST_F (MatrixFixture, EnvelopesOpenAndCloseOnlyForTheirNode)
{
    auto* env = matrix.addEnvelopeSource ("Env");
    env->setTriggerNodeId ("abc");
    // Differs from the envelope's node only in the last letter, so a match on a prefix would open
    // it.
    matrix.triggerEnvelopes ("abd", true);
    tick();
    EXPECT_EQ (env->getValue(), 0.0f);

    matrix.triggerEnvelopes ("abc", true);
    tick();
    EXPECT_GT (env->getValue(), 0.0f);
    matrix.triggerEnvelopes ("abc", false);
    tick();
    // Stage 4 is the release: the envelope falls from here instead of closing at once.
    EXPECT_EQ (env->getStage(), 4);
}

//==============================================================================
std::vector<float> runSeeded (const juce::ValueTree& tree, std::uint64_t seed)
{
    // Each run loads the same tree into a new matrix, leaving the seed as the one difference
    // between runs. It is set after loading and before the first tick, so no value is collected
    // before it applies.
    ModulationMatrix m;
    m.fromValueTree (tree);
    m.setRandomSeed (seed);

    std::vector<float> values;
    MatrixClock().run (m, 2.0,
                       [&]
                       {
                           // Keeps each source's value at each tick, so a run that strays even
                           // once compares unequal.
                           for (const auto& s : m.getSources())
                               values.push_back (s->getValue());
                       });
    return values;
}

TEST (ModulationMatrixSeeds, TheSameSeedRepeatsAndAnotherDiffers)
{
    ModulationMatrix original;
    auto* lfo = original.addLFOSource ("S&H");
    lfo->waveform = LFOSource::randomHold;
    lfo->frequency = 8.0f;

    // Covers the three random modes beside the LFO's random waveform, since each must follow the
    // matrix seed.
    for (const auto mode : { RandomSource::sampleAndHold, RandomSource::smoothed, RandomSource::noise })
    {
        auto* random = original.addRandomSource ("Random");
        random->mode = mode;
        random->rate = 4.0f;
    }

    const auto tree = original.toValueTree();
    const auto first = runSeeded (tree, 1234);
    EXPECT_EQ (runSeeded (tree, 1234), first); // a frozen seed gives the same run twice
    EXPECT_NE (runSeeded (tree, 1235), first);
}

TEST (ModulationMatrixSeeds, EachSourceDrawsFromItsOwnSequence)
{
    ModulationMatrix m;
    auto* a = m.addRandomSource ("A");
    auto* b = m.addRandomSource ("B");
    m.setRandomSeed (99);
    // No tick has run since the seed was set: the starting values must already differ, though both
    // sources got the same matrix seed.
    EXPECT_NE (a->getValue(), b->getValue());
}

//==============================================================================
TEST_F (MatrixFixture, AnAutomationSourcePlaysItsCurveIntoItsTargetExactly)
{
    // Automation replaces the base instead of adding to it: beat 2 must give 0.5, where adding to
    // the base of 0.5 would give 1.0.
    auto* automation = matrix.addAutomationSource ("Auto");
    automation->addBreakpoint (0.0, 0.0f);
    automation->addBreakpoint (4.0, 1.0f);
    matrix.addRoute (automation->id, target.target->id, 1.0f);

    for (const auto& [beat, expected] :
         std::vector<std::pair<double, float>> { { 0.0, 0.0f }, { 2.0, 0.5f }, { 3.0, 0.75f } })
    {
        matrix.captureBaseValues();
        matrix.recordAutomationSources (beat, 120.0);
        // Zero seconds pass; the beat alone decides where on the curve the source reads.
        matrix.advance (0.0, beat, 120.0);
        EXPECT_NEAR (target.last, expected, 1.0e-6f) << "beat " << beat;
    }
}

TEST_F (MatrixFixture, RecordingAutomationCapturesTheTargetAndPlaysItBack)
{
    auto* automation = matrix.addAutomationSource ("Auto");
    // The route also tells the source which target to record.
    matrix.addRoute (automation->id, target.target->id, 1.0f);
    matrix.beginAutomationRecording();

    MatrixClock clock;
    float knob = 0.0f;
    // The user turns the knob up over two beats: the base follows it.
    clock.run (matrix, 1.0,
               [&]
               {
                   knob = std::min (1.0f, knob + 0.001f);
                   target.target->setBaseValue (knob);
               });

    matrix.endAutomationRecording();
    ASSERT_GE (automation->getNumBreakpoints(), 2);
    // The many recorded ticks lie on one straight ramp, so thinning them has to leave little more
    // than its two ends.
    EXPECT_LE (automation->getNumBreakpoints(), 4);

    // With the base back at 0, the value of about 0.5 at beat 1 can only come from the recording.
    target.target->setBaseValue (0.0f);
    matrix.recordAutomationSources (1.0, 120.0);
    matrix.advance (0.0, 1.0, 120.0);
    EXPECT_NEAR (target.last, 0.5f, 0.02f);
}

//==============================================================================
TEST (ModulationMatrixTicks, ASteadyTickAllocatesNothing)
{
    ModulationMatrix matrix;
    std::vector<std::unique_ptr<RecordingTarget>> targets;

    for (int i = 0; i < 16; ++i)
    {
        // Held by pointer so that each target keeps its address while the vector grows.
        targets.push_back (std::make_unique<RecordingTarget> ("t" + juce::String (i)));
        matrix.registerTarget (targets.back()->target);
    }

    for (int i = 0; i < 16; ++i)
    {
        ModSource* source = nullptr;

        switch (i % 4)
        {
            case 0: source = matrix.addLFOSource ("LFO"); break;
            case 1: source = matrix.addRandomSource ("Random"); break;
            case 2: source = matrix.addStepSequencerSource ("Steps", 16); break;
            default: source = matrix.addAutomationSource ("Auto"); break;
        }

        matrix.addRoute (source->id, "t" + juce::String (i), 0.5f);
        // Each target thus gets two routes, one from its own source and one from the source before
        // it; the modulo joins the last source to target 0.
        matrix.addRoute (source->id, "t" + juce::String ((i + 1) % 16), -0.5f);
    }

    auto* lfo = matrix.getSources().front().get();
    // Source 1 is a random source and source 0 an LFO, which brings modulation of a source's
    // parameter into the measured ticks.
    matrix.addRoute (matrix.getSources()[1]->id, makeSourceParamTargetId (lfo->id, "frequency"), 1.0f);
    matrix.beginAutomationRecording();
    // Built before counting starts, because creating the string may allocate.
    const juce::String emittingNode ("node");

    test::AllocationCounter::reset();
    std::thread clockThread (
        [&]
        {
            // Counting is switched on inside the thread, so the allocations std::thread makes to
            // start it are left out.
            test::AllocationCounter::setCountingOnThisThread (true);
            test::AllocationCounter::arm (true);
            MatrixClock().run (matrix, 0.5);
            matrix.handleController (1, 64, 1);
            matrix.triggerEnvelopes (emittingNode, true);
            test::AllocationCounter::arm (false);
            test::AllocationCounter::setCountingOnThisThread (false);
        });
    // The join has to come before the counters are read, so that the thread's work is complete and
    // visible here.
    clockThread.join();

    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (test::AllocationCounter::getFrees(), 0);
    // Ends the recording outside the counted span, where allocating is allowed.
    matrix.endAutomationRecording();
}

} // namespace
} // namespace kalvo
