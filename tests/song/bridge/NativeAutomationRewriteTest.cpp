/*
 * Checks that automation is written into a native plug-in parameter as a curve in the parameter's
 * own units, and that the user's curve and value come back afterwards. write keeps a backup in the
 * target struct and in the plug-in's state before it renders the envelopes. restore undoes this
 * through the struct, while restorePersisted needs nothing but the edit. The last test checks two
 * steps of rendering by themselves: halving bent segments and collecting the beats where a value
 * can jump.
 */
#include "song/bridge/NativeAutomationRewrite.h"

#include "song/document/SongDocument.h"

#include "support/EngineTestHelpers.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::envelope;

/** A tone generator's level (-100..0 dB) as a native target. */
struct NativeFixture : public ::testing::Test
{
    NativeFixture()
    {
        track = engine::test::addToneTrack (*edit);
        tone = track->pluginList.findFirstPluginOfType<engine::ToneGeneratorPlugin>();
        SongParameterSpec spec;
        spec.address = { juce::Uuid(), "plugin:level", juce::Uuid::null() };
        // Envelopes hold 0 to 1 and the parameter holds dB, so the binding needs the range to
        // convert between them.
        spec.range = tone->levelParam->getValueRange();
        native.binding = std::make_shared<ParameterBinding> (spec);
        native.plugin = tone;
        native.parameter = tone->levelParam;
        // The same -12 is the base value in target() and the value that a restore has to bring
        // back.
        tone->levelParam->setParameter (-12.0f, juce::dontSendNotification);
        document.clips.push_back ({});
        document.clips[0].lengthBeats = 8.0;
    }

    AutomationTarget target (std::vector<AutomationEnvelope> songEnvelopes)
    {
        AutomationTarget t;
        t.binding = native.binding;
        t.baseValue = -12.0f;
        t.songEnvelopes = std::move (songEnvelopes);
        // The targets share one override, so a hold() in a test also reaches targets that are made
        // later.
        t.runtimeOverride = held;
        return t;
    }

    float normalised (float dB) const { return native.binding->convertTo0to1 (dB); }
    const engine::AutomationCurve& curve() const { return tone->levelParam->getCurve(); }

    // Members are destroyed in reverse order, so the engine is declared before the edit that is
    // built on it.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine, engine::Edit::Role::forRendering);
    engine::AudioTrack* track = nullptr;
    engine::ToneGeneratorPlugin* tone = nullptr;
    NativeParameterTarget native;
    SongDocument document;
    RuntimeParameterOverridePtr held = std::make_shared<RuntimeParameterOverride>();
};

TEST_F (NativeFixture, AStepRendersAsTwoPointsAroundItsBeat)
{
    // The jump at beat 4 needs the old value at 4 - 1e-8 and the new one at 4. With a single point
    // there the curve would slope towards it instead.
    auto step = envelope (0.0, 8.0, { { 0.0, 0.2f }, { 4.0, 0.8f } }, AutomationInterpolation::step);
    NativeAutomation::write (native, target ({ step }), document, 0, *edit);

    const auto& points = curve().getPoints();
    // The early beat is the result of a subtraction, so it is matched within 1e-12, far less than
    // the 1e-8 between the two points.
    const auto before = std::find_if (points.begin(), points.end(),
                                      [] (const auto& p) { return std::abs (p.position - (4.0 - 1.0e-8)) < 1.0e-12; });
    const auto at = std::find_if (points.begin(), points.end(), [] (const auto& p) { return p.position == 4.0; });
    // Both iterators are read below, so a missing point has to end the test here.
    ASSERT_NE (before, points.end());
    ASSERT_NE (at, points.end());
    EXPECT_NEAR (before->value, native.binding->convertFrom0to1 (0.2f), 1.0e-4f);
    EXPECT_NEAR (at->value, native.binding->convertFrom0to1 (0.8f), 1.0e-4f);
    EXPECT_LE (points.size(), 8u); // equal runs keep their ends only

    // The user's curve and value are kept, in the bridge and in the plug-in's state.
    EXPECT_TRUE (native.backedUp);
    // attached tells whether the curve was already in the plug-in's state before the write. Here
    // it was not, so restore has to take it out again.
    EXPECT_FALSE (native.attached);
    EXPECT_TRUE (tone->state.getChildWithName (NativeAutomation::backupType).isValid());
    EXPECT_EQ (tone->levelParam->getCurveState().getParent(), tone->state);

    NativeAutomation::restore (native);
    EXPECT_EQ (curve().getNumPoints(), 0);
    EXPECT_FALSE (tone->levelParam->getCurveState().getParent().isValid()); // had no parent before
    EXPECT_FALSE (tone->state.getChildWithName (NativeAutomation::backupType).isValid());
    EXPECT_EQ (tone->levelParam->getCurrentExplicitValue(), -12.0f);
    EXPECT_FALSE (native.backedUp);
}

TEST_F (NativeFixture, ACurveIsRenderedWithinTheToleranceAndRewrittenOnlyWhenItChanges)
{
    auto bend = envelope (0.0, 8.0, { { 0.0, 0.0f }, { 8.0, 1.0f } }, AutomationInterpolation::curve, 0.7f);
    NativeAutomation::write (native, target ({ bend }), document, 0, *edit);
    // The ends of the envelope account for a few points only; more than four show that the bend
    // between them was sampled.
    ASSERT_GT (curve().getNumPoints(), 4);

    for (double beat = 0.0; beat < 8.0; beat += 0.173)
    {
        const auto expected = native.binding->convertFrom0to1 (*bend.valueIfCovering (beat));
        // The allowance is a thousandth of the 100 dB range, which is 0.1 dB.
        EXPECT_NEAR (curve().getValueAt (beat, 0.0f), expected, 100.0f * 1.0e-3f) << beat;
    }

    // Unchanged: the curve is not written again (a mark on it stays).
    tone->levelParam->getCurve().setBypass (true);
    NativeAutomation::write (native, target ({ bend }), document, 0, *edit);
    EXPECT_TRUE (curve().isBypassed());

    // A changed point value forces a new write, and with no live value active that write clears
    // the bypass, so the mark is gone.
    bend.points[1].value = 0.9f;
    NativeAutomation::write (native, target ({ bend }), document, 0, *edit);
    EXPECT_FALSE (curve().isBypassed());

    // An active live value leaves the curve in place but bypassed.
    held->hold (0.5f);
    bend.points[1].value = 0.8f;
    NativeAutomation::write (native, target ({ bend }), document, 0, *edit);
    // This time the write itself sets the bypass, since the check before the hold found it off.
    EXPECT_TRUE (curve().isBypassed());
    EXPECT_GT (curve().getNumPoints(), 0);
}

TEST_F (NativeFixture, ABackupLeftInThePluginStateIsRestoredByTheNextBridge)
{
    tone->levelParam->getCurve().addPoint (1.0, -40.0f);
    tone->levelParam->curveHasChanged(); // a user's curve, kept in the plug-in's state
    // This write puts the user's point at -40 and the value -12 into the backup. The curve was
    // already in the plug-in's state, so attached is true.
    NativeAutomation::write (native, target ({ envelope (0.0, 8.0, { { 0.0, 0.9f } }) }), document, 0, *edit);
    EXPECT_TRUE (native.attached);
    // The value moves away from -12 and the edit gets a stored read setting of false, so the
    // restore has something to bring back in both places.
    tone->levelParam->setParameter (-3.0f, juce::dontSendNotification);
    edit->state.setProperty (NativeAutomation::originalReadProperty, false, nullptr);

    // The bridge went away without restoring.
    NativeAutomation::restorePersisted (*edit);
    // Only the edit was passed in, so the curve, the value and the read setting must all have come
    // from its state and not from native.
    ASSERT_EQ (curve().getNumPoints(), 1);
    EXPECT_EQ (curve().getPoint (0).value, -40.0f);
    EXPECT_EQ (tone->levelParam->getCurrentExplicitValue(), -12.0f);
    EXPECT_EQ (tone->levelParam->getCurveState().getParent(), tone->state);
    // The backup and the stored setting are used up by the restore, so a later one can't put them
    // over newer edits.
    EXPECT_FALSE (tone->state.getChildWithName (NativeAutomation::backupType).isValid());
    EXPECT_FALSE (edit->isReadingAutomation());
    EXPECT_FALSE (edit->state.hasProperty (NativeAutomation::originalReadProperty));
}

TEST (SampleAutomationSegment, StraightSegmentsStayOnePieceAndBendsAreHalved)
{
    std::vector<NativeAutomation::CurvePoint> points;
    // Only the end of the segment is added, not its start, so joined segments don't double their
    // points. The middle, 0.5 at beat 2, lies on the straight line, and no halving is needed.
    NativeAutomation::sampleAutomationSegment (
        points, 0.0, 0.0f, 4.0, 1.0f, 0, [] (double b) { return (float) b / 4.0f; }, 1.0f);
    ASSERT_EQ (points.size(), 1u);
    EXPECT_EQ (points[0].beat, 4.0);

    points.clear();
    // At beat 2 this gives 0.125 where the straight line gives 0.5, so the segment has to be
    // split, and its halves again while they still bend too much.
    const auto bend = [] (double b) { return (float) std::pow (b / 4.0, 3.0); };
    NativeAutomation::sampleAutomationSegment (points, 0.0, 0.0f, 4.0, 1.0f, 0, bend, 1.0f);
    EXPECT_GT (points.size(), 8u);
    // Twelve halvings make at most 2^12 = 4096 pieces, and each piece adds one point, its end.
    EXPECT_LE (points.size(), 4096u); // twelve halvings at the most
    EXPECT_EQ (points.back().beat, 4.0);

    // Beats must rise strictly, so the left half has to be added before the right one and no beat
    // may repeat.
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_GT (points[i].beat, points[i - 1].beat);

    std::vector<double> beats;
    // The envelope runs from 2 to 6 with a point at 3, and each of these beats has a partner 1e-8
    // earlier for the value before a jump. Beat 2 is listed twice, as it is both the start and the
    // first point. Repeats stay in the list, and the test sorts it before comparing.
    NativeAutomation::collectEnvelopeBreakpoints (beats, { envelope (2.0, 4.0, { { 0.0, 0.1f }, { 1.0, 0.5f } }) });
    std::sort (beats.begin(), beats.end());
    const std::vector<double> expected { 2.0 - 1.0e-8, 2.0, 2.0, 3.0 - 1.0e-8, 3.0, 6.0 - 1.0e-8, 6.0 };
    ASSERT_EQ (beats.size(), expected.size());

    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR (beats[i], expected[i], 1.0e-12);
}

} // namespace
} // namespace kalvo::song
