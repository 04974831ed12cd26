/*
 * Checks the tempo map built from a lane whose two envelopes overlap. From the beat where the
 * later one starts, its values rule and the earlier one is cut off for good, even if it would run
 * on past the later one's end. Each layout is built with the envelopes listed in both orders, and
 * both maps must give the same tempos.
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

constexpr int linear = AutomationInterpolation::linear, step = AutomationInterpolation::step;

/** A lane value for a tempo in BPM. */
float valueOf (double bpm) { return (float) ((bpm - minSongTempo) / (maxSongTempo - minSongTempo)); }

// Envelope points count beats from their envelope's start, while tempoAt uses beats of the song.
struct Overlap
{
    const char* name;
    AutomationEnvelope first, second;
    std::vector<std::pair<double, double>> tempoAt; // beat, BPM
};

// The first envelope always runs past the second's start, with points there.
const Overlap overlaps[] = {
    { "a ramp overlapped by a held tempo",
      test::envelope (0.0, 16.0, { { 0.0, valueOf (20.0) }, { 16.0, valueOf (300.0) } }, linear),
      test::envelope (8.0, 8.0, { { 0.0, valueOf (90.0) } }, step),
      { { 4.0, 20.0 + 280.0 * 4.0 / 16.0 }, { 8.0, 90.0 }, { 10.0, 90.0 }, { 15.9, 90.0 }, { 16.0, 120.0 } } },
    { "steps overlapped by a ramp",
      test::envelope (0.0, 16.0, { { 0.0, valueOf (100.0) }, { 10.0, valueOf (200.0) }, { 12.0, valueOf (250.0) } },
                      step),
      test::envelope (6.0, 4.0, { { 0.0, valueOf (60.0) }, { 4.0, valueOf (140.0) } }, linear),
      { { 5.0, 100.0 }, { 6.0, 60.0 }, { 8.0, 100.0 }, { 11.0, 120.0 }, { 13.0, 120.0 } } },
    { "the second starting where the first has a point",
      test::envelope (0.0, 8.0, { { 0.0, valueOf (100.0) }, { 4.0, valueOf (200.0) } }, step),
      test::envelope (4.0, 4.0, { { 0.0, valueOf (150.0) } }, step),
      { { 3.9, 100.0 }, { 4.0, 150.0 }, { 6.0, 150.0 } } },
};

// In the second layout, beat 8 is half way up the ramp from 60 to 140, so 100 BPM. By beat 11 that
// ramp has ended, and the base tempo of 120 applies, not the 200 the first envelope would hold
// there.
TEST (OverlappingTempoEnvelopes, OnceTheSecondStartsTheTempoFollowsIt)
{
    for (const auto& o : overlaps)
    {
        SongDocument document;
        document.tempo = 120.0;
        document.automation.push_back (test::lane (SongParameterIds::tempoAddress(), { o.first, o.second }));
        const SongTempoMap map (buildSongTempoPoints (document));

        for (const auto& [beat, bpm] : o.tempoAt)
            EXPECT_NEAR (map.getTempoAt (beat), bpm, 0.01) << o.name << " at beat " << beat;

        // The same with the envelopes listed the other way round.
        document.automation[0].envelopes = { o.second, o.first };
        // The points are built again from the changed document, since the first map came from the
        // earlier order.
        const SongTempoMap swapped (buildSongTempoPoints (document));

        for (const auto& [beat, bpm] : o.tempoAt)
            EXPECT_NEAR (swapped.getTempoAt (beat), bpm, 0.01) << o.name << " (listed second first) at beat " << beat;
    }
}

} // namespace
} // namespace kalvo::song
