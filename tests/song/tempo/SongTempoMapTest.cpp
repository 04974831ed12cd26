/*
 * Checks how a song's tempo lane becomes a list of tempo points, and how a tempo map reads the
 * tempo between them. A table compares built points with expected ones; the other tests cover
 * which lanes count, how a curve is split, and lookups on a map written by hand. A point's step
 * flag tells whether its tempo holds until the next point or ramps towards it. Lane values from 0
 * to 1 span 20 to 300 BPM.
 */
#include "song/document/SongDocument.h"
#include "song/parameters/SongParameterIds.h"
#include "song/tempo/SongTempoMap.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

using Points = SongTempoPoints;
constexpr int linear = AutomationInterpolation::linear, step = AutomationInterpolation::step,
              curve = AutomationInterpolation::curve;

// One row: a base tempo, the tempo lane's envelopes and the points they must yield. With no
// envelopes, the document gets no lane at all.
struct TempoCase
{
    const char* name;
    double baseTempo;
    std::vector<AutomationEnvelope> envelopes;
    Points expected;
};

// The second point sits at length, exactly on the envelope's end.
AutomationEnvelope twoPoints (double start, double length, float from, float to, int interpolation)
{
    return test::envelope (start, length, { { 0.0, from }, { length, to } }, interpolation);
}

// A lane value of 0.5 is 20 + 0.5 * 280 = 160 BPM. A ramp's last point comes 1.0e-4 beats early,
// because the base tempo has its own point on the beat where the envelope ends. In the last row
// the envelope's 160 equals the base, so points at 4 and 8 would only repeat the tempo held from
// 0, and one point remains.
const TempoCase tempoCases[] = {
    { "no lane", 120.0, {}, { { 0.0, 120.0, true } } },
    { "a tempo beyond the song's range is clamped", 900.0, {}, { { 0.0, 300.0, true } } },
    { "a linear ramp ends just before its envelope, then the base tempo",
      120.0,
      { twoPoints (0.0, 8.0, 0.0f, 1.0f, linear) },
      { { 0.0, 20.0, false }, { 8.0 - 1.0e-4, 300.0, true }, { 8.0, 120.0, true } } },
    { "a step holds until the envelope ends",
      120.0,
      { twoPoints (4.0, 4.0, 0.5f, 1.0f, step) },
      { { 0.0, 120.0, true }, { 4.0, 160.0, true }, { 8.0, 120.0, true } } },
    { "overlapping envelopes: the first ends where the second starts; no gap, no base between",
      120.0,
      { twoPoints (0.0, 8.0, 0.5f, 0.5f, step), twoPoints (4.0, 4.0, 1.0f, 1.0f, step) },
      { { 0.0, 160.0, true }, { 4.0, 300.0, true }, { 8.0, 120.0, true } } },
    { "a step at the base tempo after the base tempo is dropped",
      160.0,
      { twoPoints (4.0, 4.0, 0.5f, 0.5f, step) },
      { { 0.0, 160.0, true } } },
};

TEST (SongTempoMap, PointsFollowTheTempoLane)
{
    for (const auto& c : tempoCases)
    {
        SongDocument document;
        document.tempo = c.baseTempo;

        if (! c.envelopes.empty())
            document.automation.push_back (test::lane (SongParameterIds::tempoAddress(), c.envelopes));

        const auto points = buildSongTempoPoints (document);
        // Must stop the test on a mismatch, since the loop below uses one list's size to index the
        // other.
        ASSERT_EQ (points.size(), c.expected.size()) << c.name;

        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR (points[i].beat, c.expected[i].beat, 1.0e-9) << c.name << " point " << i;
            EXPECT_NEAR (points[i].bpm, c.expected[i].bpm, 1.0e-4) << c.name << " point " << i;
            EXPECT_EQ (points[i].step, c.expected[i].step) << c.name << " point " << i;
        }
    }
}

// A single point means that the lane had no effect: this ramp would give three.
TEST (SongTempoMap, OnlyTheSongOwnersEnabledTempoLaneCounts)
{
    SongDocument document;
    // A fresh Uuid makes an owner other than the song, though the parameter is the tempo.
    auto lane = test::lane ({ juce::Uuid(), SongParameterIds::tempo }, { twoPoints (0.0, 8.0, 0.0f, 1.0f, linear) });
    document.automation.push_back (lane);
    EXPECT_EQ (buildSongTempoPoints (document).size(), 1u);

    lane.address = SongParameterIds::tempoAddress();
    lane.enabled = false;
    document.automation.push_back (lane);
    EXPECT_EQ (buildSongTempoPoints (document).size(), 1u);

    // A lane bound to a clip is not the song's tempo.
    lane.enabled = true;
    lane.address.occurrenceId = juce::Uuid();
    // Removes the disabled lane and keeps the one with the other owner, so the search meets two
    // lanes and must refuse both.
    document.automation.erase (document.automation.begin() + 1);
    document.automation.push_back (lane);
    EXPECT_EQ (document.findTempoLane(), nullptr);
}

TEST (SongTempoMap, ACurveGivesSevenRampPointsAtEighthsOfItsSpan)
{
    SongDocument document;
    document.automation.push_back (
        test::lane (SongParameterIds::tempoAddress(), { twoPoints (0.0, 8.0, 0.0f, 1.0f, curve) }));
    const auto points = buildSongTempoPoints (document);
    // The start, seven between, the end just before 8, and the base at 8.
    ASSERT_EQ (points.size(), 10u);

    // Eighths of an 8 beat span fall on whole beats, so point l lies at beat l.
    for (int l = 1; l <= 7; ++l)
    {
        EXPECT_DOUBLE_EQ (points[(size_t) l].beat, l);
        EXPECT_FALSE (points[(size_t) l].step);
    }

    const SongTempoMap map (points);
    EXPECT_NEAR (map.getTempoAt (3.0), points[3].bpm, 1.0e-9);
}

TEST (SongTempoMap, TempoAtABeatRampsOrHolds)
{
    const SongTempoMap map ({ { 0.0, 20.0, false }, { 8.0 - 1.0e-4, 300.0, true }, { 8.0, 120.0, true } });
    EXPECT_DOUBLE_EQ (map.getTempoAt (-1.0), 20.0);
    EXPECT_NEAR (map.getTempoAt (4.0), 20.0 + 280.0 * 4.0 / (8.0 - 1.0e-4), 1.0e-9);
    // This beat lies between the ramp's end and the base tempo's point, where the step flag makes
    // 300 hold instead of sloping down to 120.
    EXPECT_DOUBLE_EQ (map.getTempoAt (8.0 - 0.5e-4), 300.0);
    EXPECT_DOUBLE_EQ (map.getTempoAt (100.0), 120.0);
    EXPECT_DOUBLE_EQ (SongTempoMap ({}).getTempoAt (3.0), 120.0);

    EXPECT_TRUE (SongTempoMap::isConstant ({}));
    EXPECT_TRUE (SongTempoMap::isConstant ({ { 0.0, 90.0, true }, { 4.0, 90.0 + 1.0e-7, false } }));
    EXPECT_FALSE (SongTempoMap::isConstant (map.getPoints()));
}

} // namespace
} // namespace kalvo::song
