/*
 * Fixes the order in which a parameter's value is built up, both in the plan applied during
 * playback and in the evaluation of a single state. A clip envelope replaces the base, a song
 * envelope replaces the clip, an override replaces their result, and modulation is added last in
 * normalised units. The tests step plans by beat and read the decibel values from a recording
 * binding.
 */
#include "song/playback/ParameterRuntimePlan.h"
#include "song/parameters/ParameterState.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::envelope;

/** A binding over -60..6 dB that records what the plan applies. */
struct RecordingBinding
{
    // The callback captures this, so the object must stay where it is, and alive, while its
    // binding can still be applied.
    RecordingBinding()
    {
        SongParameterSpec spec;
        spec.address = { juce::Uuid(), "volumeDb", juce::Uuid::null() };
        spec.range = { -60.0f, 6.0f };
        binding = std::make_shared<ParameterBinding> (spec);
        binding->applyValue = [this] (float v) { applied.push_back (v); };
    }

    ParameterBindingPtr binding;
    std::vector<float> applied;
};

// Maps -60..6 dB linearly to 0..1: -27 dB gives 33 / 66 = 0.5.
float normalisedOf (float dB) { return (dB + 60.0f) / 66.0f; }

TEST (ParameterRuntimePlan, SongLanesOverClipsOverTheBaseThenOverridesThenModulation)
{
    RecordingBinding r;
    auto stream = std::make_shared<DeterministicControlStream>();
    stream->points = { { 0.0, 0.0f }, { 8.0, 0.0f }, { 9.0, 0.5f } };
    auto held = std::make_shared<RuntimeParameterOverride>();

    AutomationTarget target;
    target.binding = r.binding;
    target.baseValue = -27.0f;
    // The clip lane covers beats 0 to 8 without its end, so beat 8 already shows the base. The
    // song lane starts at 2 and lasts 2 beats.
    target.clipEnvelopes = { envelope (0.0, 8.0, { { 0.0, normalisedOf (-6.0f) } }) };
    target.songEnvelopes = { envelope (2.0, 2.0, { { 0.0, normalisedOf (0.0f) } }) };
    target.runtimeOverride = held;
    target.controlStream = stream;

    ParameterRuntimePlan plan;
    // The target is copied, but its binding, override and stream are shared pointers, so later
    // changes to them still reach the plan.
    plan.targets = { target };

    // The cases share one override and run in order, so a held value stays until it is let go. At
    // beat 9 the base of 0.5 plus 0.5 gives 1.0, or 6 dB. At 8.5 the held 0.0 plus 0.25 gives
    // -43.5 dB.
    const struct
    {
        const char* name;
        double beat;
        std::function<void()> before;
        float expected;
    } cases[] = {
        { "the clip value", 1.0, [] {}, -6.0f },
        { "the song lane wins", 3.0, [] {}, 0.0f },
        { "outside both: the base", 8.0, [] {}, -27.0f },
        { "modulation on top", 9.0, [] {}, 6.0f }, // 0.5 + 0.5 passes the end: the range's end
        { "an override replaces the lanes", 3.0, [&] { held->hold (normalisedOf (-60.0f)); }, -60.0f },
        { "modulation still adds to it", 8.5, [&] { held->hold (normalisedOf (-60.0f)); }, -60.0f + 0.25f * 66.0f },
        { "letting go returns to the lane", 3.0, [&] { held->letGo(); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        c.before();
        r.applied.clear();
        plan.apply (c.beat);
        ASSERT_EQ (r.applied.size(), 1u) << c.name;
        EXPECT_NEAR (r.applied[0], c.expected, 1.0e-3f) << c.name;
    }

    // A binding replaced by a new registration is skipped.
    r.binding->alive = false;
    r.applied.clear();
    plan.apply (3.0);
    EXPECT_TRUE (r.applied.empty());
}

TEST (ParameterRuntimePlan, DisabledEnvelopesLetEarlierOnesShowThrough)
{
    RecordingBinding r;
    AutomationTarget target;
    target.binding = r.binding;
    // Both envelopes cover beat 1. With the second disabled, the first one's 0.0 gives -60 dB,
    // where 1.0 would give 6 dB.
    target.songEnvelopes = { envelope (0.0, 4.0, { { 0.0, 0.0f } }), envelope (0.0, 4.0, { { 0.0, 1.0f } }) };
    target.songEnvelopes[1].enabled = false;
    ParameterRuntimePlan plan { { target } };
    plan.apply (1.0);
    EXPECT_EQ (r.applied.at (0), -60.0f);
}

TEST (ParameterRuntimePlan, PreparedCursorsGiveWhatSearchingGives)
{
    // Overlapping, disabled and empty envelopes of both kinds, and a stream.
    auto stream = std::make_shared<DeterministicControlStream>();

    for (int i = 0; i <= 400; ++i)
        stream->points.push_back ({ i * 0.05, 0.2f * (float) std::sin (i * 0.3) });

    AutomationTarget target;
    target.baseValue = -30.0f;
    // At beat 9.5 three of these overlap: the first, one without points and the one disabled
    // below.
    target.songEnvelopes = { envelope (4.0, 6.0, { { 0.0, 0.1f }, { 1.0, 0.9f }, { 3.0, 0.4f }, { 6.0, 0.7f } },
                                       AutomationInterpolation::curve, 0.4f),
                             envelope (5.0, 1.0, { { 0.0, 0.3f } }), envelope (8.0, 4.0, {}),
                             envelope (9.0, 2.0, { { 0.0, 0.95f }, { 2.0, 0.05f } }) };
    target.songEnvelopes[3].enabled = false;
    target.clipEnvelopes = { envelope (0.0, 20.0, { { 0.0, 0.5f }, { 10.0, 0.2f }, { 20.0, 0.8f } }),
                             envelope (2.0, 1.5, { { 0.0, 0.0f }, { 1.5, 1.0f } }, AutomationInterpolation::step) };
    target.controlStream = stream;

    RecordingBinding searching, prepared;
    ParameterRuntimePlan plain, fast;
    target.binding = searching.binding;
    plain.targets = { target };
    target.binding = prepared.binding;
    fast.targets = { target };
    fast.prepareForPlayback();

    // Forward in small and large steps, then jumps back and out of range.
    std::vector<double> beats;

    for (double b = -1.0; b < 22.0; b += 0.0371)
        beats.push_back (b);

    // A cursor that merely moves forward would fail here, at the step from 15 to 3 for example.
    // The repeated 9.5 stands still.
    for (const auto b : { 15.0, 3.0, 9.5, 9.5, 4.0, 5.0, 10.0, 2.0, 3.5, 25.0, -2.0, 1.0e9, 0.0 })
        beats.push_back (b);

    for (const auto b : beats)
    {
        plain.apply (b);
        fast.apply (b);
        // Sizes are compared first, because back() would show an old value if one plan had skipped
        // this beat.
        ASSERT_EQ (searching.applied.size(), prepared.applied.size());
        EXPECT_FLOAT_EQ (prepared.applied.back(), searching.applied.back()) << b;
    }
}

TEST (DeterministicControlStream, InterpolatesAndHoldsTheEnds)
{
    DeterministicControlStream s;
    EXPECT_EQ (s.valueAt (1.0), 0.0f);
    // Two points at beat 3 make a jump. Beat 2 lies halfway from 0.2 to 0.6 and beat 4 halfway
    // from 0.9 to -0.1, so both give 0.4. A NaN beat gives 0.
    s.points = { { 1.0, 0.2f }, { 3.0, 0.6f }, { 3.0, 0.9f }, { 5.0, -0.1f } };

    const struct
    {
        double beat;
        float expected;
    } cases[] = { { 0.0, 0.2f }, { 2.0, 0.4f }, { 4.0, 0.4f }, { 6.0, -0.1f }, { std::nan (""), 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (s.valueAt (c.beat), c.expected, 1.0e-6f) << c.beat;
}

TEST (ParameterState, EvaluatesInTheSameOrder)
{
    RecordingBinding r;
    const auto& b = *r.binding;

    // The flags tell which inputs were present, not which one won, so a song value over a clip
    // sets both. With an override of 0.0 and modulation of 0.5 the final value is -27 dB, while
    // the automation value still reads -6.
    const struct
    {
        const char* name;
        std::optional<float> clip, song, held;
        float modulation;
        float automation, controlled, final;
        bool hasClip, hasSong, hasOverride;
    } cases[] = {
        { "base only", {}, {}, {}, 0.0f, -27.0f, -27.0f, -27.0f, false, false, false },
        { "clip", normalisedOf (-6.0f), {}, {}, 0.0f, -6.0f, -6.0f, -6.0f, true, false, false },
        { "song over clip", normalisedOf (-6.0f), normalisedOf (0.0f), {}, 0.0f, 0.0f, 0.0f, 0.0f, true, true, false },
        { "override", normalisedOf (-6.0f), {}, normalisedOf (-60.0f), 0.5f, -6.0f, -60.0f, -27.0f, true, false, true },
        { "NaN values count as absent", NAN, NAN, NAN, NAN, -27.0f, -27.0f, -27.0f, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto s = evaluateParameterState (b, -27.0f, c.clip, c.song, c.held, c.modulation);
        EXPECT_NEAR (s.baseValue, -27.0f, 1.0e-3f) << c.name;
        EXPECT_NEAR (s.automationValue, c.automation, 1.0e-3f) << c.name;
        EXPECT_NEAR (s.controlledValue, c.controlled, 1.0e-3f) << c.name;
        EXPECT_NEAR (s.finalValue, c.final, 1.0e-3f) << c.name;
        EXPECT_EQ (s.hasClipValue, c.hasClip) << c.name;
        EXPECT_EQ (s.hasSongValue, c.hasSong) << c.name;
        EXPECT_EQ (s.hasOverride, c.hasOverride) << c.name;
    }

    RecordingBinding dead;
    dead.binding->alive = false;
    // Just the first entry gets through: NaN, a dead binding and a null pointer are skipped.
    applyTargetValues ({ { r.binding, -3.0f }, { r.binding, NAN }, { dead.binding, 1.0f }, { nullptr, 1.0f } });
    EXPECT_EQ (r.applied, std::vector<float> { -3.0f });
    EXPECT_EQ (r.binding->lastAppliedValue.load(), -3.0f);
    EXPECT_TRUE (dead.applied.empty());
}

} // namespace
} // namespace kalvo::song
