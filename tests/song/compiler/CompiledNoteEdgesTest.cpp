#include "RecipeBuilder.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{

using test::addPattern;
using test::noteOns;
using test::RecipeBuilder;

constexpr double tickBeats = 1.0 / SongCompiler::ticksPerBeat;

/** One note of a pattern into the endpoint, compiled over a length. */
struct NoteEdge
{
    const char* name;
    double noteStart;
    float velocity;
    double lengthBeats;
    int expectedVelocity;
};

const NoteEdge edges[] = {
    // Inside the tick, not on its start: only that tick's advance can play it.
    { "a note inside the last, partial tick", 1.0 + 0.25 * tickBeats, 0.8f, 1.0 + 0.5 * tickBeats, 102 },
    { "the quietest note is a note-on of velocity 1", 0.5, 0.001f, 4.0, 1 },
};

TEST (SongCompilerNoteEdges, ANoteAtAnEdgeIsANoteOnThatSoundsAndEnds)
{
    for (const auto& e : edges)
    {
        RecipeBuilder b;
        Note n;
        n.start = e.noteStart;
        n.duration = 0.25;
        n.pitch = 64;
        n.velocity = e.velocity;
        auto& pattern = addPattern (b, { n }, 4.0);
        RecipeBuilder::connect (pattern, b.endpointId);
        b.recipe.lengthBeats = e.lengthBeats;

        const auto result = b.compile();
        ASSERT_EQ (result.kind, SongCompileResult::success) << e.name << ": " << result.message;
        const auto ons = noteOns (*result.performance);
        ASSERT_EQ (ons.size(), 1u) << e.name;
        EXPECT_EQ (ons[0]->message.getNoteNumber(), 64) << e.name;
        EXPECT_EQ (ons[0]->message.getVelocity(), e.expectedVelocity) << e.name;
        EXPECT_LE (ons[0]->beat, e.noteStart) << e.name;
        EXPECT_GT (ons[0]->beat, e.noteStart - 1.001 * tickBeats) << e.name; // stamped with its tick's start

        // Its note-off follows, by its length or at the end of the recipe.
        const auto& events = result.performance->events;
        const auto on =
            std::find_if (events.begin(), events.end(), [] (const auto& x) { return x.message.isNoteOn(); });
        const auto off = std::find_if (
            on, events.end(), [] (const auto& x) { return x.message.isNoteOff() && x.message.getNoteNumber() == 64; });
        ASSERT_NE (off, events.end()) << e.name;
        EXPECT_LE (off->beat, e.lengthBeats) << e.name;
    }
}

} // namespace
} // namespace kalvo::song
