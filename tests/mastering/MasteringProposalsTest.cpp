#include "MasteringFileHelpers.h"
#include "mastering/MasteringProposals.h"
#include "mastering/WavDelivery.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;

namespace
{
MeasurementReport measuredAt (float integratedLufs)
{
    MeasurementReport r;
    r.take.name = "Song";
    r.loudness.integratedLufs = integratedLufs;
    return r;
}
} // namespace

TEST (MasteringProposals, DrivesFollowTheMeasuredLoudnessWithinTheirLimits)
{
    struct Case
    {
        float integrated;
        float open, balanced, dense;
    };
    const Case cases[] = {
        { -20.0f, 4.0f, 7.0f, 9.0f },
        { -8.0f, 0.0f, 0.0f, 0.0f },
        { -75.0f, 0.0f, 2.0f, 4.0f }, // no usable measurement: the fixed drives
        { std::numeric_limits<float>::quiet_NaN(), 0.0f, 2.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.integrated);
        const auto proposals = makeProposals (measuredAt (c.integrated), initDefaultState());
        ASSERT_EQ (proposals.size(), 3u);
        EXPECT_EQ (proposals[0].name, "Open");
        EXPECT_EQ (proposals[1].name, "Balanced");
        EXPECT_EQ (proposals[2].name, "Dense");
        EXPECT_FLOAT_EQ (proposals[0].state.maximizerDriveDb, c.open);
        EXPECT_FLOAT_EQ (proposals[1].state.maximizerDriveDb, c.balanced);
        EXPECT_FLOAT_EQ (proposals[2].state.maximizerDriveDb, c.dense);
    }

    auto failed = measuredAt (-20.0f);
    failed.error = "The audio file could not be decoded.";
    EXPECT_FLOAT_EQ (makeProposals (failed, initDefaultState())[2].state.maximizerDriveDb, 4.0f);
}

TEST (MasteringProposals, OpenSwitchesDynamicsOffAndLocksKeepTheLiveModules)
{
    auto live = initDefaultState();
    live.maximizerDriveDb = 1.5f;
    live.maximizerReleaseMs = 77.0f;
    live.enabled[dynamicsModule] = true;

    auto proposals = makeProposals (measuredAt (-20.0f), live);
    EXPECT_FALSE (proposals[0].state.enabled[dynamicsModule]);
    EXPECT_TRUE (proposals[1].state.enabled[dynamicsModule]);
    EXPECT_FLOAT_EQ (proposals[2].state.glue.ratio, 1.5f);
    EXPECT_FLOAT_EQ (proposals[2].state.glue.rangeDb, 2.0f);

    live.locked[maximizerModule] = true;
    live.locked[dynamicsModule] = true;
    proposals = makeProposals (measuredAt (-20.0f), live);
    for (const auto& p : proposals)
    {
        EXPECT_FLOAT_EQ (p.state.maximizerDriveDb, 1.5f);
        EXPECT_FLOAT_EQ (p.state.maximizerReleaseMs, 77.0f);
        EXPECT_TRUE (p.state.enabled[dynamicsModule]);
    }

    // A module locked after the proposals were made keeps the live settings when merged.
    auto unlocked = live;
    unlocked.locked = {};
    const auto fresh = makeProposals (measuredAt (-20.0f), unlocked);
    EXPECT_FLOAT_EQ (mergeCandidate (live, fresh[2].state).maximizerDriveDb, 1.5f);
    EXPECT_FLOAT_EQ (mergeCandidate (unlocked, fresh[2].state).maximizerDriveDb, 9.0f);
}

TEST (MasteringProposals, OnlyModulesWhoseSavedFormDiffersCountAsChanged)
{
    const auto before = initDefaultState();
    auto after = before;
    after.maximizerDriveDb += 2.0f;
    auto changed = changedModules (before, after);
    for (int i = 0; i < numModules; ++i)
        EXPECT_EQ (changed[(size_t) i], i == maximizerModule) << moduleId (i);

    after = before;
    after.enabled[colorModule] = ! after.enabled[colorModule];
    changed = changedModules (before, after);
    EXPECT_TRUE (changed[colorModule]);
    EXPECT_FALSE (changed[maximizerModule]);
}

TEST (MasteringProposals, ReportTextListsFiguresAndTheFirstTwelveEvents)
{
    auto report = measuredAt (-14.26f);
    report.loudness.truePeakDb = -100.0f;
    report.loudness.loudnessRange = 6.04f;
    report.loudness.measuredSeconds = 181.26;
    for (int i = 0; i < 15; ++i)
        report.events.push_back ({ i * 1.5, "Event " + juce::String (i), -3.0f });

    const auto text = measurementReportText (report);
    EXPECT_TRUE (
        text.startsWith ("Song\nEstimated measurements\n-14.3 LUFS integrated    -\n6.0 LU range    181.3 seconds "
                         "measured\n\n0.0s  Event 0\n1.5s  Event 1"))
        << text;
    EXPECT_TRUE (text.endsWith ("16.5s  Event 11")) << text;
    EXPECT_FALSE (text.contains ("Event 12"));

    EXPECT_EQ (formatLevel (-1.04f, " dBTP"), "-1.0 dBTP");
    EXPECT_EQ (formatLevel (-90.0f, " dBTP"), "-");
    EXPECT_EQ (formatLevel (std::numeric_limits<float>::infinity(), " dBTP"), "-");
}

TEST (MasteringProposals, EachRenderedProposalLandsOnItsLoudnessTargetUnderTheCeiling)
{
    kalvo::mastering::test::ScratchFolder scratch;
    const double rate = 44100.0;
    ASSERT_TRUE (kalvo::mastering::test::writeAudioFile (scratch / "program.wav", rate, 2, (juce::int64) (30 * rate),
                                                         kalvo::mastering::test::programMaterial (rate, 0.75f)));
    MasteringTake take;
    ASSERT_EQ (inspectAudioFile (scratch / "program.wav", take), "");
    const auto measured = measureTake (take, nullptr);
    ASSERT_EQ (measured.error, "");
    ASSERT_LT (measured.loudness.integratedLufs, -18.0f); // every target needs some drive

    const auto live = initDefaultState();
    const float targets[] = { -16.0f, -13.0f, -10.0f };
    const auto proposals = makeProposals (measured, live);

    for (size_t i = 0; i < proposals.size(); ++i)
    {
        SCOPED_TRACE (proposals[i].name);
        auto state = mergeCandidate (live, proposals[i].state);
        state.quality = MasteringState::finalize;
        const auto report = renderDelivery (take, state, { scratch / "master.wav", float32, false, 0.0 }, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_NEAR (report.measurement.loudness.integratedLufs, targets[i], 1.0f)
            << "from " << measured.loudness.integratedLufs << " LUFS with a drive of " << state.maximizerDriveDb
            << " dB";
        EXPECT_LE (report.truePeakDb, state.ceilingDb + 0.1f);
    }
}
