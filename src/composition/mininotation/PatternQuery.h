#pragma once

#include "composition/mininotation/PatternEvent.h"
#include "composition/mininotation/PatternNode.h"
#include "composition/mininotation/QueryContext.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kalvo::mininotation
{

/** The events of one cycle of a pattern whose start lies in [from, to).

    The cycle with that index spans cycle × cycleLength to (cycle + 1) × cycleLength;
    from, to and the event starts are absolute. The cycle index seeds every
    random decision, so a cycle always replays the same way. Events come in the
    order the tree produces them (depth first), not sorted. Empty when the cycle
    length is not above 0.

    A pure function of its arguments: any thread, no lock. It allocates only to
    append to the result and, the first time a thread needs them, for scratch
    lists it keeps per thread; each query does at most maxVisitsPerQuery node
    visits and yields at most maxEventsPerQuery events, so no text can make it
    hang or grow without bound.
*/
std::vector<PatternEvent> queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle);

/** The same, appending to out (which the caller may reuse to keep its capacity). */
void queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle,
                  std::vector<PatternEvent>& out);

/** What a query may spend at most: node visits and events (each also within the
    per-query limits below). A caller that queries often, such as a player on every
    clock step, gives one budget to a stretch of time and so bounds the work of
    that whole stretch. */
struct QueryBudget
{
    std::int64_t visits;
    std::int64_t events;
};

/** The same within the budget, which it spends: it stops where the budget runs
    out and leaves in it what is left. */
void queryEvents (const PatternNode& root, double cycleLength, double from, double to, int cycle,
                  std::vector<PatternEvent>& out, QueryBudget& budget);

/** Appends the events of one node filling the span (start, length) that start
    in [from, to); times are in the caller's units. */
void queryNode (const PatternNode& node, double start, double length, double from, double to, QueryContext context,
                std::vector<PatternEvent>& out);

/** A waveform value 0..1 at x cycles (only the fraction counts): sine, saw, square,
    tri, or 16 random steps (rand) or smoothed noise (perlin) seeded by seed. */
float signalWave (int signalType, double x, std::int32_t seed);

/** The hash behind every random decision: a pure function of the seed and a time. */
std::uint32_t chanceHash (std::int32_t seed, double time);
/** chanceHash mapped to 0..0.9999. */
float chanceValue (std::int32_t seed, double time);

/** The steps of a Euclidean rhythm; at most maxSteps long. */
struct EuclidRhythm
{
    static constexpr int maxSteps = 4096;

    std::array<std::uint64_t, maxSteps / 64> words {};
    int length = 0;

    bool isHit (int index) const noexcept
    {
        return index >= 0 && index < length && ((words[(size_t) index >> 6] >> (index & 63)) & 1u) != 0;
    }

    void append (bool hit) noexcept
    {
        if (hit)
            words[(size_t) length >> 6] |= std::uint64_t { 1 } << (length & 63);

        ++length;
    }
};

/** Bjorklund's distribution of |hits| over |steps| (cut to maxSteps), inverted for
    negative hits and rotated left by rotation. */
EuclidRhythm euclidPattern (int hits, int steps, int rotation);

/** Limits that keep a query bounded whatever the text. */
constexpr std::int64_t maxVisitsPerQuery = 1 << 18;
constexpr std::int64_t maxEventsPerQuery = 1 << 16;
/** Speed factors beyond this (or below its inverse) are taken as it. */
constexpr double maxTimeScale = 65536.0;

} // namespace kalvo::mininotation
