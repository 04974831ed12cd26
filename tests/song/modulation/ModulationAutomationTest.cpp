/*
 * Checks two readers of a modulation matrix: one offers source settings and route values as
 * automatable parameters and writes lane values back into the live matrix, the other renders the
 * matrix's routes to streams of beat and value points. The stream tests work on a serialised copy
 * of the matrix, so a change to a source or route counts only in a request made, or given a new
 * tree, afterwards. A stream build answers with an empty text on success and otherwise with its
 * reason for refusing, in which case the output map keeps what it held.
 */
#include "song/modulation/DetachedModulationAutomation.h"
#include "song/modulation/DeterministicControlStreamBuilder.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "song/document/SongUuid.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::envelope;
using test::lane;

/** An LFO that reports one more parameter than the song drives. */
struct LfoWithPhase : public LFOSource
{
    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override
    {
        auto params = LFOSource::getModulatableSourceParams();
        // The descriptor stops at its getter, so its setter stays empty and no lane could write to
        // it.
        params.push_back ({ "phaseOffset", "Phase", 0.0f, 1.0f, 0.0f, [] { return 0.0f; } });
        return params;
    }
};

/** A matrix with a registered plain target per id, so routes to them are kept. */
struct MatrixFixture
{
    juce::Uuid route (const juce::Uuid& source, const juce::String& targetId, float depth = 1.0f)
    {
        // A second route to the same id reuses the target already registered instead of
        // registering it again.
        if (matrix.getTarget (targetId) == nullptr)
            matrix.registerTarget (std::make_shared<ModTarget> (targetId, targetId, 0.0f, 1.0f, 0.5f));

        // The returned route id doubles as the owner id of lanes that automate the route's values.
        return matrix.addRoute (source, targetId, depth);
    }

    ModulationMatrix matrix;
    // A default-constructed juce::Uuid is random, so each fixture has a node id of its own.
    // nodeKey is made from it and must stay declared after it.
    const juce::Uuid node;
    const juce::String nodeKey = SongUuid::toHex (node);
};

TEST (DetachedModulationAutomation, ExposesSourceSettingsAndRouteValues)
{
    MatrixFixture f;
    // The matrix takes ownership, and the pointer it returns stays usable as long as the source is
    // in the matrix.
    auto* lfo = static_cast<LFOSource*> (f.matrix.addSource (std::make_unique<LfoWithPhase>()));
    lfo->name = "Wobble";
    lfo->frequency = 2.5f;
    const auto routeId = f.route (lfo->id, f.nodeKey + ":cutoff", 0.4f);
    f.matrix.setRouteBypassed (routeId, true);

    DetachedModulationAutomation automation (f.matrix);
    const auto& specs = automation.getSpecs();
    // One setting of the source comes first, then the route's three values.
    ASSERT_EQ (specs.size(), 4u); // "phaseOffset" has no setter and is left out

    EXPECT_EQ (specs[0].address.ownerId, lfo->id);
    EXPECT_EQ (specs[0].address.parameterId, "source:frequency");
    EXPECT_EQ (specs[0].group, "Modulation / Wobble");
    // The default is the value the source had when the automation was made, here the 2.5 set
    // above.
    EXPECT_EQ (specs[0].defaultValue, 2.5f);

    const juce::StringArray routeIds { "depth", "rateMultiplier", "bypassed" };

    // Entry 0 belongs to the source, so route value i sits at index i + 1.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (specs[(size_t) i + 1].address.ownerId, routeId);
        EXPECT_EQ (specs[(size_t) i + 1].address.parameterId, routeIds[i]);
        EXPECT_EQ (specs[(size_t) i + 1].group, "Modulation route");
    }

    EXPECT_FLOAT_EQ (specs[1].defaultValue, 0.4f);
    EXPECT_EQ (specs[3].kind, ParameterValueKind::toggle);
    EXPECT_EQ (specs[3].defaultValue, 1.0f);
}

TEST (DetachedModulationAutomation, LanesDriveTheMatrixOnceAChange)
{
    MatrixFixture f;
    auto* lfo = f.matrix.addLFOSource ("LFO");
    const auto routeId = f.route (lfo->id, f.nodeKey + ":cutoff");
    const juce::Uuid clip, otherClip;

    DetachedModulationAutomation automation (f.matrix);
    // The bypass lane holds 0.6 over beats 0 to 4 and 0.4 over beats 4 to 8, one value for each
    // side of the toggle. The other song lane carries the id of a clip that is not the one being
    // applied.
    SongAutomationLanes song { lane ({ routeId, "bypassed" }, { envelope (0.0, 4.0, { { 0.0, 0.6f } }),
                                                                envelope (4.0, 4.0, { { 0.0, 0.4f } }) }),
                               lane ({ lfo->id, "source:frequency", otherClip },
                                     { envelope (0.0, 8.0, { { 0.0, 1.0f } }) }) };
    SongAutomationLanes clipLanes { lane ({ lfo->id, "source:frequency", clip },
                                          { envelope (0.0, 8.0, { { 0.0, 0.5f } }) }) };
    // A default-constructed juce::Uuid is random, not null, so the occurrence is cleared
    // explicitly to tie this lane to no clip.
    song[0].address.occurrenceId = juce::Uuid::null();

    automation.applyLanes (clipLanes, song, 1.0, 1.0, clip);
    EXPECT_TRUE (f.matrix.findRoute (routeId)->bypassed); // 0.6 bypasses
    // The clip lane's 0.5 is a position within the parameter's range, not a frequency, and lands
    // on 20.005. Had the other clip's 1.0 been used, the result would lie elsewhere in the range.
    EXPECT_NEAR (lfo->frequency.get(), 20.005f, 1.0e-3f); // the clip lane; the other clip's is ignored

    // The edit count is the witness: a setter called again with an equal value would show up here
    // as a new edit.
    const auto edits = f.matrix.getEditCount();
    automation.applyLanes (clipLanes, song, 1.0, 1.0, clip);
    EXPECT_EQ (f.matrix.getEditCount(), edits); // nothing moved: no setter called

    // Beat 5 lies in the bypass lane's second envelope, while the frequency lane still holds 0.5.
    automation.applyLanes (clipLanes, song, 5.0, 5.0, clip);
    EXPECT_FALSE (f.matrix.findRoute (routeId)->bypassed); // 0.4 un-bypasses
}

//==============================================================================
struct ControlStreamTest : public ::testing::Test, public MatrixFixture
{
    // Serialises the matrix as it is at the call. The fixed seed makes renders that use a random
    // source comparable.
    ControlStreamRequest request (double lengthBeats, double tempo = 120.0)
    {
        ControlStreamRequest r;
        r.matrixTree = matrix.toValueTree();
        // The second target is addressed as "plugin:drive" although the tests route to the bare
        // "drive", so a build has to match the two forms.
        r.targets = { { node, "cutoff", juce::Uuid::null() }, { node, "plugin:drive", juce::Uuid::null() } };
        r.tempoBpm = tempo;
        r.lengthBeats = lengthBeats;
        r.seed = 7;
        return r;
    }

    juce::String build (const ControlStreamRequest& r) { return buildDeterministicControlStream (r, output); }
    // Call only after a successful build: at() throws when the parameter has no stream. The
    // reference belongs to the stream held in output, so copy the points if they have to outlive
    // the next build.
    const DeterministicControlStream& stream (const juce::String& parameter)
    {
        return *output.at (ParameterAddress { node, parameter, juce::Uuid::null() }.toKey());
    }

    ControlStreamMap output;
};

TEST_F (ControlStreamTest, NoRouteGivesNoStreams)
{
    // A build that succeeds with nothing to render still replaces the old map, so this entry has
    // to go.
    output[juce::String ("stale")] = nullptr;
    EXPECT_EQ (build (request (4.0)), "");
    EXPECT_TRUE (output.empty());
}

TEST_F (ControlStreamTest, AnLfoRendersAtItsControlRateAndRepeatsExactly)
{
    auto* lfo = matrix.addLFOSource ("LFO");
    route (lfo->id, nodeKey + ":cutoff", 0.5f);
    route (matrix.addRandomSource ("Random")->id, nodeKey + ":drive");

    ASSERT_EQ (build (request (4.0)), "");
    ASSERT_EQ (output.size(), 2u); // the node parameter and the plug-in parameter it stands for
    const auto& s = stream ("cutoff");

    // 1 Hz: 256 frames a second, 512 frames over 4 beats at 120 BPM, 513 points before thinning.
    EXPECT_LE (s.points.size(), 513u);
    // Thinning may drop points that lie on a straight line, but a moving LFO has to keep most of
    // its 513.
    EXPECT_GT (s.points.size(), 450u);
    EXPECT_EQ (s.points.front().beat, 0.0);
    EXPECT_EQ (s.points.back().beat, 4.0);

    // At 120 BPM there are two beats a second, so 256 frames a second make 128 frames a beat, and
    // each point must sit on a multiple of 1/128 beat.
    for (const auto& p : s.points)
        EXPECT_DOUBLE_EQ (p.beat * 128.0, std::round (p.beat * 128.0));

    // Copying the map keeps the first build's streams alive while the second build fills output
    // anew.
    const auto first = output;
    ASSERT_EQ (build (request (4.0)), "");

    for (const auto& [key, streamPtr] : first)
    {
        ASSERT_EQ (streamPtr->points.size(), output[key]->points.size());

        for (size_t i = 0; i < streamPtr->points.size(); ++i)
            EXPECT_EQ (streamPtr->points[i].value, output[key]->points[i].value);
    }
}

TEST_F (ControlStreamTest, FramesCountTheTempoFromTwentyButBeatsFollowTheSong)
{
    route (matrix.addLFOSource ("LFO")->id, nodeKey + ":cutoff");
    // Those 3072 frames last 12 seconds, and a beat at 10 BPM lasts 6, so the stream ends at beat
    // 2 although 4 were asked for.
    ASSERT_EQ (build (request (4.0, 10.0)), "");
    // ceil (4 x 60 / 20 x 256) = 3072 frames; at 10 BPM they reach beat 2.
    EXPECT_DOUBLE_EQ (stream ("cutoff").points.back().beat, 2.0);
}

TEST_F (ControlStreamTest, AStraightStretchKeepsItsEndsOnly)
{
    auto* macro = matrix.addMacroKnobSource ("Macro");
    macro->value = 0.75f;
    // Depth 0 turns the knob's 0.75 into a constant 0, the plainest straight line there is.
    route (macro->id, nodeKey + ":cutoff", 0.0f);
    ASSERT_EQ (build (request (64.0)), "");
    const auto& s = stream ("cutoff");
    ASSERT_EQ (s.points.size(), 2u);
    EXPECT_EQ (s.points[1].beat, 64.0);
    EXPECT_EQ (s.points[1].value, 0.0f);
}

TEST_F (ControlStreamTest, RefusalsAndTheirTexts)
{
    auto* env = matrix.addEnvelopeSource ("Pluck");
    auto* lfo = matrix.addLFOSource ("LFO");

    const struct
    {
        const char* name;
        std::function<void (ControlStreamRequest&)> arrange;
        juce::String expected;
    } cases[] = {
        { "cancelled", [] (ControlStreamRequest& r) { r.cancelFlag = std::make_shared<std::atomic<bool>> (true); },
          ControlStreamTexts::cancelled },
        { "over budget", [] (ControlStreamRequest& r) { r.lengthBeats = 1.0e6; }, ControlStreamTexts::overBudget },
        { "an envelope needs capture",
          [&] (ControlStreamRequest& r)
          {
              // This case adds a route to the fixture's own matrix, which later requests would
              // inherit, so it has to stay last. The request was made before the route existed,
              // hence the new tree.
              route (env->id, nodeKey + ":cutoff");
              r.matrixTree = matrix.toValueTree();
          },
          ControlStreamTexts::captureRequired ("Pluck") },
    };

    // Without a route a build succeeds with no streams, so the refusals need one to work on.
    route (lfo->id, nodeKey + ":cutoff");

    for (const auto& c : cases)
    {
        auto r = request (4.0);
        c.arrange (r);
        output = { { "kept", nullptr } };
        EXPECT_EQ (build (r), c.expected) << c.name;
        EXPECT_EQ (output.size(), 1u) << c.name; // nothing published
    }

    // A source that modulates a needed one is needed too, and checked.
    MatrixFixture chained;
    auto* chainedLfo = chained.matrix.addLFOSource ("LFO");
    auto* chainedEnv = chained.matrix.addEnvelopeSource ("Swell");
    chained.route (chainedLfo->id, chained.nodeKey + ":cutoff");
    // A refused route comes back as a null id; this makes sure the chain really exists before the
    // build is judged.
    ASSERT_FALSE (
        chained.matrix.addRoute (chainedEnv->id, makeSourceParamTargetId (chainedLfo->id, "frequency"), 1.0f).isNull());
    // request() would serialise the fixture's own matrix, so the chained one needs a request built
    // by hand.
    ControlStreamRequest r;
    r.matrixTree = chained.matrix.toValueTree();
    r.targets = { { chained.node, "cutoff", juce::Uuid::null() } };
    r.lengthBeats = 4.0;
    EXPECT_EQ (buildDeterministicControlStream (r, output), ControlStreamTexts::captureRequired ("Swell"));
}

// A drawn Automation source cannot replay; a song converted without it plays the rest.
TEST_F (ControlStreamTest, LegacyAutomationIsRefusedUnlessTheSongLeavesItOut)
{
    route (matrix.addLFOSource ("LFO")->id, nodeKey + ":cutoff", 0.5f);
    ASSERT_EQ (build (request (4.0)), "");
    // Copied by value, because the builds below replace the stream it comes from.
    const auto lfoAlone = stream ("cutoff").points;

    auto* fade = matrix.addAutomationSource ("Fade In");
    fade->addBreakpoint (0.0, -1.0f);
    fade->addBreakpoint (4.0, 0.0f);
    route (fade->id, nodeKey + ":cutoff");
    EXPECT_EQ (build (request (4.0)), ControlStreamTexts::legacyAutomation);

    auto leftOut = request (4.0);
    leftOut.withoutLegacyAutomation = true;
    ASSERT_EQ (build (leftOut), "");
    const auto& points = stream ("cutoff").points;
    ASSERT_EQ (points.size(), lfoAlone.size()) << "the fade adds nothing";
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ (points[i].value, lfoAlone[i].value);
}

TEST_F (ControlStreamTest, TempoModulationIsRefusedOnlyWhenItCanPlay)
{
    route (matrix.addLFOSource ("LFO")->id, nodeKey + ":cutoff");
    const auto tempoRoute = route (matrix.addMacroKnobSource ("Tempo")->id, "global:tempo");
    matrix.setRouteBypassed (tempoRoute, true);

    auto r = request (4.0);
    // A bypassed tempo route that no lane can switch on does not stop the build.
    EXPECT_EQ (build (r), "");

    // The lane holds 0.3, which switches the bypass off, so the tempo route could play.
    r.lanes = { lane ({ tempoRoute, "bypassed", juce::Uuid::null() }, { envelope (0.0, 4.0, { { 0.0, 0.3f } }) }) };
    EXPECT_EQ (build (r), ControlStreamTexts::tempoModulated);

    r.lanes[0].envelopes[0].enabled = false; // only enabled envelopes count for the tempo
    EXPECT_EQ (build (r), "");

    matrix.setRouteBypassed (tempoRoute, false);
    // A new request is needed here: r still holds the tree in which the route was bypassed.
    EXPECT_EQ (build (request (4.0)), ControlStreamTexts::tempoModulated);
}

TEST_F (ControlStreamTest, SongLanesOfModulationValuesAreFollowed)
{
    auto* macro = matrix.addMacroKnobSource ("Macro");
    macro->value = 1.0f;
    const auto routeId = route (macro->id, nodeKey + ":cutoff", 1.0f);
    // The stored state is bypassed, so a value of 1 can only come from the lane below overriding
    // it.
    matrix.setRouteBypassed (routeId, true);

    // The route plays from beat 2 on, when its bypass lane lets it.
    auto r = request (4.0);
    r.lanes = { lane ({ routeId, "bypassed", juce::Uuid::null() },
                      { envelope (0.0, 2.0, { { 0.0, 1.0f } }), envelope (2.0, 2.0, { { 0.0, 0.0f } }) }) };
    ASSERT_EQ (build (r), "");
    const auto& s = stream ("cutoff");
    // Beats 1 and 3 lie well away from the switch at beat 2, so the exact frame of the change does
    // not matter.
    EXPECT_NEAR (s.valueAt (1.0), 0.0f, 1.0e-6f);
    EXPECT_NEAR (s.valueAt (3.0), 1.0f, 1.0e-6f);
}

} // namespace
} // namespace kalvo::song
