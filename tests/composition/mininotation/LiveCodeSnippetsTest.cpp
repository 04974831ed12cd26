/*
 * Checks the built-in snippet table in two ways: as data, with its size, grouping and exact
 * wording, and as patterns, by running the texts through parse() and queryEvents(). The table is
 * reached through getLiveCodeSnippets(), which returns the same object on each call, and single
 * rows are looked up by title. Event queries use a cycle of 4 beats.
 */
#include "composition/mininotation/LiveCodeSnippets.h"
#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/PatternQuery.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

TEST (LiveCodeSnippets, TheLibraryHolds96SnippetsInTwentyCategories)
{
    const auto& snippets = getLiveCodeSnippets();
    // Stops the test on a wrong size, because the loop below indexes the table without a bounds
    // check.
    ASSERT_EQ (snippets.size(), 96u);
    EXPECT_EQ (snippets.front().title, "C Major Scale");
    EXPECT_EQ (snippets.front().category, "Melodies");
    EXPECT_EQ (snippets.back().title, "Masked Chord Cycle");
    EXPECT_EQ (snippets.back().category, "Combined");

    // The counts add up to 96, so the loop visits the whole table: rows 0 to 6 are Melodies, 7 to
    // 12 Rhythms, and so on. A snippet added anywhere needs its count changed here and the size
    // above.
    const std::pair<const char*, int> categories[] = {
        { "Melodies", 7 },   { "Rhythms", 6 },     { "Subdivisions", 6 }, { "Slow", 3 },        { "Repetition", 4 },
        { "Basslines", 5 },  { "Chords", 3 },      { "Experimental", 4 }, { "Alternation", 4 }, { "Stacks", 4 },
        { "Euclidean", 6 },  { "Probability", 4 }, { "Dynamics", 5 },     { "Elongation", 3 },  { "Transforms", 7 },
        { "Continuous", 5 }, { "Polymetric", 4 },  { "Conditionals", 5 }, { "Slices", 5 },      { "Combined", 6 },
    };

    // Grouped: each category is one run, in this order.
    size_t index = 0;

    for (const auto& [category, count] : categories)
        for (int i = 0; i < count; ++i, ++index)
            EXPECT_EQ (snippets[index].category, category) << snippets[index].title;

    // Same address means one shared table, so iterators from separate calls can be compared with
    // each other.
    EXPECT_EQ (&getLiveCodeSnippets(), &snippets);
}

TEST (LiveCodeSnippets, TellingRowsReadAsWritten)
{
    struct Row
    {
        const char* title;
        const char* text;
        const char* description;
    };
    const Row rows[] = {
        { "Tresillo", "[c4 ~ ~] [c4 ~ ~] [c4 ~]", "3+3+2 Latin rhythm" },
        { "Rotated Euclidean", "c4(3,8,2)", "3 in 8 rotated by 2  -  shifted accent pattern" },
        { "Reverse Arp", "rev \"c4 e4 g4 b4\"", "Reversed arpeggio  -  plays b4 g4 e4 c4" },
        { "Every 4th Rev", "every 4 (rev) \"c4 e4 g4 b4\"", "Reverses direction every 4th cycle" },
        { "Structural Mask", "struct \"1 0 1 1\" \"c4 e4 g4 b4\"", "Plays c4, g4, b4  -  skips second slot" },
        { "Polymetric Degrade", "degrade \"{c4 e4 g4 b4 d5}%8\"", "Polymetric pattern with random note dropout" },
        { "Glitch Slices", "0*4 [3 3] 0 7?0.5 [0 4 2 6]", "Rapid-fire stutter with random and fast fills" },
    };

    for (const auto& row : rows)
    {
        const auto& snippets = getLiveCodeSnippets();
        const auto found = std::find_if (snippets.begin(), snippets.end(),
                                         [&] (const LiveCodeSnippet& s) { return s.title == row.title; });
        // Ends the test before the end iterator could be dereferenced.
        ASSERT_NE (found, snippets.end()) << row.title;
        EXPECT_EQ (found->text, row.text);
        EXPECT_EQ (found->description, row.description);
    }
}

TEST (LiveCodeSnippets, EverySnippetParsesAndYieldsEvents)
{
    for (const auto& snippet : getLiveCodeSnippets())
    {
        const auto result = mininotation::parse (snippet.text);
        // Must be an ASSERT, as root is dereferenced right after it.
        ASSERT_TRUE (result.succeeded()) << snippet.title << ": " << result.error << " at " << result.errorPosition;
        EXPECT_GT (result.root->countSteps(), 0) << snippet.title;

        size_t events = 0;

        // Eight cycles are summed because a pattern with random dropout may be silent in a single
        // one. Cycle 1, for example, covers beats 4 to 8.
        for (int cycle = 0; cycle < 8; ++cycle)
            events += mininotation::queryEvents (*result.root, 4.0, cycle * 4.0, (cycle + 1) * 4.0, cycle).size();

        EXPECT_GT (events, 0u) << snippet.title;
    }
}

TEST (LiveCodeSnippets, SliceTextsPlayTheirNumbersAsNotes)
{
    const auto& snippets = getLiveCodeSnippets();
    const auto sequential = std::find_if (snippets.begin(), snippets.end(),
                                          [] (const LiveCodeSnippet& s) { return s.title == "Sequential Slices"; });
    ASSERT_NE (sequential, snippets.end());

    // The temporary parse result lives until the end of this statement, so the tree outlasts the
    // query that walks it.
    const auto events = mininotation::queryEvents (*mininotation::parse (sequential->text).root, 4.0, 0.0, 4.0, 0);
    ASSERT_EQ (events.size(), 8u);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (events[(size_t) i].note, i);
}

} // namespace
} // namespace kalvo
