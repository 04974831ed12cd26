/*
 * Checks how a loudness measurement becomes the three proposals Open, Balanced and Dense, first
 * with made-up reports and then by rendering. makeProposals sets the drives from the report and
 * the live state, and mergeCandidate puts a proposal over the live state while respecting its
 * locks. The later tests write audio, measure it, render each merged state with renderDelivery and
 * compare the measured loudness with the aim. fitProposalDrives is the extra step between
 * proposals and rendering that adjusts the drives to a given take.
 */
#include "MasteringFileHelpers.h"
#include "mastering/MasteringProposals.h"
#include "mastering/WavDelivery.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;

namespace
{
// Sets just the name and the integrated loudness. error stays at its default, and a test that
// wants a failed measurement fills it in afterwards.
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
    // The aims are -16, -13 and -10 LUFS, and the drive is the distance to them held between 0 and
    // 9 dB. From -20 the distances are 4, 7 and 10, so Dense is cut to 9; from -8 they are
    // negative and become 0.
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

    // The loudness alone would give Dense a drive of 9. With an error in the report it must be
    // ignored, and the fixed 4 dB is used.
    auto failed = measuredAt (-20.0f);
    failed.error = "The audio file could not be decoded.";
    EXPECT_FLOAT_EQ (makeProposals (failed, initDefaultState())[2].state.maximizerDriveDb, 4.0f);
}

TEST (MasteringProposals, OpenSwitchesDynamicsOffAndLocksKeepTheLiveModules)
{
    auto live = initDefaultState();
    live.maximizerDriveDb = 1.5f;
    live.maximizerReleaseMs = 77.0f;
    // Dynamics is switched on in the live state so that its absence in Open is the proposal's
    // doing and not a default.
    live.enabled[dynamicsModule] = true;

    auto proposals = makeProposals (measuredAt (-20.0f), live);
    EXPECT_FALSE (proposals[0].state.enabled[dynamicsModule]);
    EXPECT_TRUE (proposals[1].state.enabled[dynamicsModule]);
    EXPECT_FLOAT_EQ (proposals[2].state.glue.ratio, 1.5f);
    EXPECT_FLOAT_EQ (proposals[2].state.glue.rangeDb, 2.0f);

    // Both modules are locked, so even Open, which otherwise switches dynamics off, has to keep it
    // on along with the live drive and release.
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
    // The locks that count are those of the live state passed first. The same proposal gives 1.5
    // dB with the maximizer locked and 9 dB without.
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

    // Starts again from the unchanged state, so the earlier drive change cannot show up in the
    // second comparison.
    after = before;
    after.enabled[colorModule] = ! after.enabled[colorModule];
    changed = changedModules (before, after);
    EXPECT_TRUE (changed[colorModule]);
    EXPECT_FALSE (changed[maximizerModule]);
}

TEST (MasteringProposals, ReportTextListsFiguresAndTheFirstTwelveEvents)
{
    // The figures lie off the one-decimal grid to show the rounding: -14.26 becomes -14.3, 6.04
    // becomes 6.0 and 181.26 becomes 181.3. The very low true peak is printed as a dash.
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
    // Events are 1.5 seconds apart starting at 0, so the twelfth is number 11 at 16.5 seconds;
    // numbers 12 to 14 are left out.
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
    // Below -18 LUFS even the lowest aim of -16 needs more than 2 dB of drive. Without this a take
    // that is already loud could meet an aim with no drive at all.
    ASSERT_LT (measured.loudness.integratedLufs, -18.0f); // every target needs some drive

    const auto live = initDefaultState();
    // The order matches the order of the proposals, as both are read with the same index.
    const float targets[] = { -16.0f, -13.0f, -10.0f };
    const auto proposals = makeProposals (measured, live);

    for (size_t i = 0; i < proposals.size(); ++i)
    {
        SCOPED_TRACE (proposals[i].name);
        auto state = mergeCandidate (live, proposals[i].state);
        // The render must use the delivery quality, whatever quality the live state carries.
        state.quality = MasteringState::finalize;
        const auto report = renderDelivery (take, state, { scratch / "master.wav", float32, false, 0.0 }, nullptr);
        ASSERT_EQ (report.error, "");
        EXPECT_NEAR (report.measurement.loudness.integratedLufs, targets[i], 1.0f)
            << "from " << measured.loudness.integratedLufs << " LUFS with a drive of " << state.maximizerDriveDb
            << " dB";
        EXPECT_LE (report.truePeakDb, state.ceilingDb + 0.1f);
    }
}

// The glue compressor and the limiter take away part of the drive: fitted on the
// take, each proposal lands within half a LU of its aim, or its report line says why.
TEST (MasteringProposals, FittedDrivesLandOnTheAimOrSayWhyNot)
{
    using namespace kalvo::mastering::test;
    const double rate = 44100.0;

    // Drums with sharp onsets over a quiet pad: peaks far above the loudness.
    const auto peaky = [rate] (float level) -> SampleFunction
    {
        return [rate, level] (int channel, juce::int64 i)
        {
            const double t = (double) i / rate, beat = std::fmod (t, 0.5);
            // Repeatable noise computed from the frame and channel: the remainder runs from 0 to
            // 2000 and is mapped to -1 to 1. Frame 0 of channel 1 gives 40503 % 2001 = 483, so
            // -0.517. It keeps no state, so the samples can be asked for in any order.
            const auto noise = (double) ((i * 2654435761u + (juce::uint64) channel * 40503u) % 2001u) / 1000.0 - 1.0;
            const double kick = std::exp (-beat * 12.0) * std::sin (2.0 * std::numbers::pi * 55.0 * beat);
            // beat restarts every half second, so in the second half of each second the decay
            // begins anew at the snare's onset.
            const double snare = std::fmod (t, 1.0) >= 0.5 ? 0.6 * std::exp (-beat * 25.0) * noise : 0.0;
            const double hat = std::fmod (t, 0.25) < 0.03 ? 0.3 * std::exp (-std::fmod (t, 0.25) * 120.0) * noise : 0.0;
            const double pad = 0.1 * std::sin (2.0 * std::numbers::pi * 220.0 * t);
            return (float) (level * (0.6 * kick + snare + hat + pad));
        };
    };

    struct Case
    {
        const char* name;
        SampleFunction material;
        size_t reachable; // the first proposals whose aims lie within the drive limit
    };
    const Case cases[] = {
        { "dense", programMaterial (rate, 0.95f), 3 },
        { "peaky", peaky (0.5f), 1 },
        { "quiet", programMaterial (rate, 0.15f), 0 },
    };

    const auto live = initDefaultState();
    const float targets[] = { -16.0f, -13.0f, -10.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        ASSERT_TRUE (writeAudioFile (scratch / "take.wav", rate, 2, (juce::int64) (6 * rate), c.material));
        MasteringTake take;
        ASSERT_EQ (inspectAudioFile (scratch / "take.wav", take), "");
        const auto measured = measureTake (take, nullptr);
        ASSERT_EQ (measured.error, "");

        auto proposals = makeProposals (measured, live);
        const auto clip = readWhole (scratch / "take.wav");
        // The drives are fitted on the same audio that is rendered below. The returned text holds
        // a line for an aim that stays out of reach.
        const auto shortfalls = fitProposalDrives (proposals, measured, clip, rate, nullptr);

        for (size_t i = 0; i < proposals.size(); ++i)
        {
            SCOPED_TRACE (proposals[i].name);
            const auto state = mergeCandidate (live, proposals[i].state);
            const auto report = renderDelivery (take, state, { scratch / "master.wav", float32, false, 0.0 }, nullptr);
            ASSERT_EQ (report.error, "");
            const auto landed = report.measurement.loudness.integratedLufs;
            const auto line = proposals[i].name + " lands at about";

            // reachable counts from the first proposal: for "peaky" it is 1, so Open must land
            // within half a LU while Balanced and Dense must sit at the 9 dB limit.
            if (i < c.reachable)
            {
                EXPECT_NEAR (landed, targets[i], 0.5f) << "from " << measured.loudness.integratedLufs
                                                       << " LUFS with a drive of " << state.maximizerDriveDb << " dB";
                EXPECT_FALSE (shortfalls.contains (line)) << shortfalls;
            }
            else
            {
                EXPECT_FLOAT_EQ (state.maximizerDriveDb, 9.0f);
                // Cuts out the rest of this proposal's own line, so that another proposal's reason
                // cannot satisfy the check. If the line is absent the result is empty and the
                // check fails.
                EXPECT_TRUE (shortfalls.fromFirstOccurrenceOf (line, false, false)
                                 .upToFirstOccurrenceOf ("\n", false, false)
                                 .endsWith ("the drive is limited to 9.0 dB."))
                    << shortfalls;
            }
        }
    }
}
