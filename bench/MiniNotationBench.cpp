// Mini-notation on one core: parse and query throughput over 20 busy patterns,
// and what a live-code node playing each of them costs the clock thread.
//
// The clock cost is measured the way playback runs: a cycle of 16 beats (four
// bars of 4/4) at 120 BPM lasts 8 s and is played in 1 ms clock steps, each a
// query of its 0.002-beat window plus the note output; the figure is that CPU
// time as a share of the cycle's 8 s. Then texts that ask for far more than a
// beat plays, at the slowest, a usual and the fastest tempo: what the node's
// budget leaves of their cost, and whether the busy patterns stay whole (with
// the node visits one clock step of theirs takes, against the step's budget).
#include "composition/generators/LiveCode.h"
#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/PatternQuery.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* busyPatterns[] = {
    "c3 [e3 g3]*2 <a3 b3>, c2(3,8)",
    "[c4 [e4 [g4 [b4 d5]]]]*4 <c3 [e3 g3] a3(5,8)>",
    "<c4 e4 g4 b4>*8, {c2 g2 eb2}%16, [~ c5]*4?0.6",
    "{c4 d4 e4 f4 g4}%16 {c3 g3 bb3}%12, <c2 f2 g2>(5,16,<0 2 4>)",
    "c4(<3 5 7>,<8 16>,<0 3>) [e4 g4]*<2 3 4>",
    "degrade \"[c4 d4 e4 f4 g4 a4 b4 c5]*4\"",
    "every 3 (rev) \"[c4 e4 g4 b4]*4 <d5 f5>\"",
    "every 2 (fast 2) \"c4 [e4 g4] <a4 b4>*2 c5(3,8)\"",
    "struct \"1 0 1 1 0 1 1 0 1 0 1 1 0 1 1 1\" \"[c4 d4 e4 f4 g4 a4 b4 c5]*2\"",
    "whenmod 8 3 (fast 2) \"[c4|e4|g4]*8 <a3 f3>\"",
    "sometimesBy 0.5 (rev) \"{c4 e4 g4 b4 d5}%16\"",
    "off 0.125 \"[c4 e4 g4]*4 <b4 d5>*2\"",
    "[c4 e4 g4 c5]*4, [c3 g3]*2, <c2 [c2 c3]>*4, [f#5?0.7]*16",
    "rev \"[0 .. 15]*2\"",
    "<[c4,e4,g4] [a3,c4,e4] [f3,a3,c4] [g3,b3,d4]>*4 [c2 ~ g2 ~]*2",
    "c4@3 e4 g4@2 _ [a4 b4]*3 . c5 d5 e5 . <f5 g5>",
    "{c4 e4 g4, d4 f4 a4 c5, e4 g4 b4 d5 f5}%<8 12 16>",
    "[c4 [d4 e4]*<2 3>]*4 <c5 b4 a4 g4>(<3 5>,8)",
    "degradeBy 0.3 \"[c4|d4|e4 f4|g4 a4|b4|c5]*8\" , sine*16",
    "[c4!4 e4!2 g4 b4]*2 <[c5 b4]*3 [a4 g4]*2>, c2(7,16,2)",
};
constexpr int numPatterns = (int) std::size (busyPatterns);

constexpr double cycleBeats = 16.0;
constexpr double bpm = 120.0;
constexpr double clockStepMs = 1.0;
constexpr double stepBeats = bpm / 60000.0 * clockStepMs;
constexpr int cyclesPerRun = 8;
constexpr int parseRepeats = 2000;
constexpr int queryRepeats = 200;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

// Each asks for millions of notes or of node visits in a cycle.
constexpr const char* hostilePatterns[] = {
    "[[[[a*64]*64]*64]*64]",
    "[[[[~ ~]*64]*64]*64]*64",
    "[c,e,g,b,d,f,a]*64*64",
    "a(4096,4096)*64*64",
};

constexpr double minBpm = 20.0, maxBpm = 999.0;

struct Run
{
    double share = 0.0; // of the clock thread's time
    double notesPerSecond = 0.0; // of song time
    bool thinned = false;
};

/** A live-code node with a 4-beat cycle played for that much song time in 1 ms clock steps. */
Run playForSongSeconds (const char* text, double tempo, double songSeconds)
{
    kalvo::LiveCode node;
    long long notes = 0;
    bool thinned = false;
    node.setNoteEventCallback ([&notes] (const kalvo::NoteEvent& e) { notes += e.isNoteOn ? 1 : 0; });
    node.setCode (text);

    const auto beatsPerStep = tempo / 60000.0 * clockStepMs;
    const auto steps = (long long) std::llround (songSeconds * 1000.0 / clockStepMs);
    const auto start = Clock::now();

    for (long long i = 0; i < steps; ++i)
    {
        node.advance (beatsPerStep);
        thinned = thinned || node.isThinningNotes();
    }

    return { secondsSince (start) / songSeconds, (double) notes / songSeconds, thinned };
}
}

int main()
{
    using namespace kalvo;

    std::vector<mininotation::PatternNode::Ptr> trees;
    long long characters = 0;

    for (const auto* text : busyPatterns)
    {
        auto result = mininotation::parse (text);

        if (! result.succeeded())
        {
            std::printf ("does not parse: %s (%s at %d)\n", text, result.error.toRawUTF8(), result.errorPosition);
            return 1;
        }

        trees.push_back (result.root);
        characters += (long long) juce::String (text).length();
    }

    // Parse throughput.
    {
        const auto start = Clock::now();
        size_t built = 0;

        for (int r = 0; r < parseRepeats; ++r)
            for (const auto* text : busyPatterns)
                built += mininotation::parse (text).root != nullptr ? 1 : 0;

        const auto seconds = secondsSince (start);
        std::printf ("parse: %.0f patterns/s, %.1f MB/s of text (%zu parses in %.3f s)\n", (double) built / seconds,
                     (double) characters * parseRepeats / seconds / 1.0e6, built, seconds);
    }

    // Whole-cycle query throughput.
    {
        long long events = 0;
        std::vector<mininotation::PatternEvent> out;
        const auto start = Clock::now();

        for (int r = 0; r < queryRepeats; ++r)
        {
            for (const auto& tree : trees)
            {
                out.clear();
                mininotation::queryEvents (*tree, cycleBeats, r * cycleBeats, (r + 1) * cycleBeats, r, out);
                events += (long long) out.size();
            }
        }

        const auto seconds = secondsSince (start);
        std::printf ("query, whole cycles: %.0f events/s, %.1f us per cycle (%lld events in %.3f s)\n",
                     (double) events / seconds, seconds / (queryRepeats * numPatterns) * 1.0e6, events, seconds);
    }

    // A live-code node on the clock, per pattern.
    std::printf ("\nclock cost of a 16-beat cycle (8 s at 120 BPM, 8000 steps of 1 ms):\n");
    double worstShare = 0.0, totalShare = 0.0;
    long long totalNotes = 0;
    double totalSeconds = 0.0;

    for (int p = 0; p < numPatterns; ++p)
    {
        LiveCode node;
        long long notes = 0;
        node.setNoteEventCallback (
            [&notes] (const NoteEvent& e)
            {
                if (e.isNoteOn)
                    ++notes;
            });
        node.setParameterValue ("cycleLength", (float) cycleBeats);
        node.setCode (busyPatterns[p]);

        const auto steps = (long long) std::llround (cycleBeats * cyclesPerRun / stepBeats);
        const auto start = Clock::now();

        for (long long i = 0; i < steps; ++i)
            node.advance (stepBeats);

        const auto seconds = secondsSince (start) / cyclesPerRun;
        const auto cycleSeconds = cycleBeats * 60.0 / bpm;
        const auto share = seconds / cycleSeconds;
        worstShare = std::max (worstShare, share);
        totalShare += share;
        totalNotes += notes;
        totalSeconds += seconds * cyclesPerRun;

        std::printf ("  %2d: %6.3f ms per cycle = %.4f %% of the clock thread, %5lld notes per cycle  %s\n", p + 1,
                     seconds * 1000.0, share * 100.0, notes / cyclesPerRun, busyPatterns[p]);
    }

    std::printf ("\nlive-code playback: %.0f notes/s of CPU time; per 16-beat cycle %.4f %% of the clock thread on "
                 "average, %.4f %% at worst (goal: under 1 %%)\n",
                 (double) totalNotes / totalSeconds, totalShare / numPatterns * 100.0, worstShare * 100.0);

    // The busy patterns at the slowest tempo: none may lose a note to the beat budget.
    int thinnedAtSlowest = 0;

    for (const auto* text : busyPatterns)
        thinnedAtSlowest += playForSongSeconds (text, minBpm, 16.0).thinned ? 1 : 0;

    std::printf ("\nbusy patterns thinned by the beat budget at %.0f BPM: %d of %d (goal: none)\n", minBpm,
                 thinnedAtSlowest, numPatterns);

    // What one clock step's query visits of the busy patterns, at each tempo.
    for (const auto tempo : { minBpm, bpm, maxBpm })
    {
        std::int64_t mostVisits = 0;
        const auto beatsPerStep = tempo / 60000.0 * clockStepMs;

        for (const auto& tree : trees)
        {
            std::vector<mininotation::PatternEvent> out;

            for (double from = 0.0; from < 32.0; from += beatsPerStep)
            {
                mininotation::QueryBudget budget { mininotation::maxVisitsPerQuery, mininotation::maxEventsPerQuery };
                out.clear();
                mininotation::queryEvents (*tree, 4.0, from, from + beatsPerStep, (int) std::floor (from / 4.0), out,
                                           budget);
                mostVisits = std::max<std::int64_t> (mostVisits, mininotation::maxVisitsPerQuery - budget.visits);
            }
        }

        std::printf ("most node visits of a busy pattern's clock step at %.0f BPM: %lld (the budget: %lld)\n", tempo,
                     (long long) mostVisits, (long long) LiveCode::maxQueryVisitsPerStep);
    }

    std::printf ("\ntexts far beyond the budget (%d notes a beat, %lld visits a clock step), 8 s of song time in 1 ms "
                 "steps:\n",
                 LiveCode::maxNotesPerBeat, (long long) LiveCode::maxQueryVisitsPerStep);
    double worstHostile = 0.0;

    for (const auto* text : hostilePatterns)
    {
        for (const auto tempo : { minBpm, bpm, maxBpm })
        {
            const auto run = playForSongSeconds (text, tempo, 8.0);
            worstHostile = std::max (worstHostile, run.share);
            std::printf ("  %4.0f BPM: %7.3f %% of the clock thread, %6.0f notes/s of song time, %s  %s\n", tempo,
                         run.share * 100.0, run.notesPerSecond, run.thinned ? "thinned" : "whole  ", text);
        }
    }

    std::printf ("\ntexts beyond the budget: %.3f %% of the clock thread at worst (goal: under 5 %%)\n",
                 worstHostile * 100.0);
    return 0;
}
