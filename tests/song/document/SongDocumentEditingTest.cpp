/*
 * Exercises the edits on a song's clips, sections and recipes: move, duplicate, split, resize and
 * remove. A small song with known automation ramps is edited, then positions, owners, recipes and
 * ramp values are read back by id. Two kinds of lane behave differently: one bound to a clip
 * follows that clip, while a song-level one follows a section edit only when the call asks for it.
 * The refused edits checked here leave the song as it was, which some tests confirm through the
 * revision or the item counts.
 */
#include "song/document/SongDocument.h"

#include "song/document/SongTime.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::address;
using test::envelope;
using test::lane;

// A lane whose occurrence id is null belongs to the song and not to a clip.
const juce::Uuid songLevel = juce::Uuid::null();

/** Two parts; a section [0, 8) holding clip A [0, 4) on part 1 and clip B
    [4, 8) on part 2; clip C [8, 16) on part 1 outside any section. Clip A has
    a bound lane over [0, 4), and a song-level lane covers [0, 8). */
struct EditingSong
{
    EditingSong()
    {
        d.parts.resize (2);
        d.recipes.resize (1);
        SongSection s;
        s.lengthBeats = 8.0;
        d.sections = { s };
        // The clips go in after the parts, recipe and section, because addClip() copies their ids.
        a = addClip (0, 0.0, 4.0, true);
        b = addClip (1, 4.0, 4.0, true);
        c = addClip (0, 8.0, 8.0, false);
        // Envelope points count from the envelope's start. Cutoff climbs from 0 to 1 over 4 beats,
        // so it reads 0.25 per beat, and volume climbs 0.1 per beat; the expected values below
        // come from these two slopes.
        d.automation = { lane (address (owner, "cutoff", a), { envelope (0.0, 4.0, { { 0.0, 0.0f }, { 4.0, 1.0f } }) }),
                         lane (address (owner, "volume"), { envelope (0.0, 8.0, { { 0.0, 0.0f }, { 8.0, 0.8f } }) }) };
        d.sanitise();
    }

    // Hands back the id and not a pointer, since a later push_back may move the clips in memory.
    // All clips use the same recipe, which the sharing and copying tests rely on.
    juce::Uuid addClip (int part, double start, double length, bool inSection)
    {
        SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = d.parts[(size_t) part].id;
        clip.recipeId = d.recipes[0].id;
        clip.sectionId = inSection ? d.sections[0].id : juce::Uuid::null();
        clip.startBeat = start;
        clip.lengthBeats = length;
        d.clips.push_back (clip);
        return clip.id;
    }

    // The id must exist, as the result is dereferenced unchecked; tests that expect a clip to be
    // gone call findClip() themselves. Don't keep the reference across an edit that adds or
    // removes clips.
    const SongClip& clip (const juce::Uuid& id) { return *d.findClip (id); }
    // Empty when no envelope of that lane covers the beat, which is how the tests tell moved or
    // cut automation from a value of 0.
    std::optional<float> value (const juce::String& parameter, const juce::Uuid& occurrence, double beat) const
    {
        return automationValueAt (d.automation, address (owner, parameter, occurrence), beat);
    }

    SongDocument d;
    juce::Uuid owner, a, b, c;
};

// Gives each test the song's members directly; tests that need several untouched songs make their
// own EditingSong.
struct EditingTest : public ::testing::Test, public EditingSong
{
};

TEST_F (EditingTest, MovesAndRangesRefuseOverlapsOnlyBeyondTheTolerance)
{
    const juce::Uuid part = d.parts[0].id;

    // Clip C is left out of the check, so on part 1 just clip A [0, 4) is in the way. An overlap
    // of 1e-10 is forgiven and one of 0.01 is not. 999997 fails because the range would end at
    // 1000001, past the last beat allowed.
    const struct
    {
        double start;
        bool free;
    } cases[] = { { 4.0, true }, { 3.9999999999, true }, { 3.99, false }, { -0.5, false }, { 999997.0, false } };

    for (const auto& t : cases)
        EXPECT_EQ (d.isRangeFree (part, t.start, 4.0, c), t.free) << t.start;

    // A part the song does not have has no free range, even where nothing is placed.
    EXPECT_FALSE (d.isRangeFree (juce::Uuid(), 100.0, 4.0));
    EXPECT_TRUE (d.isRangeFree (part, 0.0, 4.0, a));

    // A refused move must not bump the revision, while a successful one adds exactly 1.
    const auto revision = d.revision;
    EXPECT_FALSE (d.moveClip (c, 3.99));
    EXPECT_EQ (d.revision, revision);
    // C is 8 beats long and now runs to 16 - 4 = 12, beyond the section's end at 8; membership
    // goes by the start alone.
    ASSERT_TRUE (d.moveClip (c, 4.0));
    EXPECT_EQ (clip (c).startBeat, 4.0);
    EXPECT_EQ (clip (c).sectionId, d.sections[0].id); // the section containing its new start
    EXPECT_EQ (d.revision, revision + 1);
}

TEST_F (EditingTest, MovingAClipCarriesItsAutomation)
{
    ASSERT_TRUE (d.moveClip (a, 20.0, d.parts[1].id));
    EXPECT_EQ (clip (a).partId, d.parts[1].id);
    EXPECT_TRUE (clip (a).sectionId.isNull());
    // The envelope moved 20 beats with its clip, so beat 22 is 2 beats in and reads 0.5, and the
    // old place is empty.
    EXPECT_NEAR (*value ("cutoff", a, 22.0), 0.5f, 1.0e-6f);
    EXPECT_FALSE (value ("cutoff", a, 2.0).has_value());
    EXPECT_NEAR (*value ("volume", songLevel, 2.0), 0.2f, 1.0e-6f); // song-level automation stays
}

TEST_F (EditingTest, DuplicatingAClip)
{
    EXPECT_TRUE (d.duplicateClip (a, 0.0, true).isNull()); // onto its own span
    const auto copy = d.duplicateClip (a, 4.0, false);
    ASSERT_FALSE (copy.isNull());
    EXPECT_EQ (clip (copy).startBeat, 4.0);
    EXPECT_EQ (clip (copy).sectionId, d.sections[0].id);
    // Passing false gives the copy a recipe of its own, so editing one clip's recipe leaves the
    // other alone; true, as for clip C below, shares it.
    EXPECT_NE (clip (copy).recipeId, clip (a).recipeId);
    EXPECT_NE (d.findRecipe (clip (copy).recipeId), nullptr);
    EXPECT_NEAR (*value ("cutoff", copy, 6.0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (*value ("cutoff", a, 2.0), 0.5f, 1.0e-6f);

    const auto shared = d.duplicateClip (c, 30.0, true);
    EXPECT_EQ (clip (shared).recipeId, clip (c).recipeId);
}

TEST_F (EditingTest, SplittingAClip)
{
    // Both ends are refused because one piece would be just 0.0005 beats long.
    EXPECT_TRUE (d.splitClip (a, 0.0005).isNull());
    EXPECT_TRUE (d.splitClip (a, 3.9995).isNull());
    EXPECT_TRUE (d.splitClip (a, std::nan ("")).isNull());

    // A non-zero offset shows that the second piece adds the split distance to it: 1 + 3 = 4.
    d.findClip (a)->sourceOffsetBeats = 1.0;
    const auto second = d.splitClip (a, 3.0);
    ASSERT_FALSE (second.isNull());
    EXPECT_EQ (clip (a).lengthBeats, 3.0);
    EXPECT_EQ (clip (second).startBeat, 3.0);
    EXPECT_EQ (clip (second).lengthBeats, 1.0);
    EXPECT_EQ (clip (second).sourceOffsetBeats, 4.0);
    EXPECT_NE (clip (second).recipeId, clip (a).recipeId);

    // The bound envelope is cut at the split, each piece on its own clip.
    EXPECT_NEAR (*value ("cutoff", a, 2.0), 0.5f, 1.0e-6f);
    EXPECT_FALSE (value ("cutoff", a, 3.5).has_value());
    // The cut keeps the original slope: 3.5 beats at 0.25 per beat is 0.875, not a ramp restarted
    // at the split.
    EXPECT_NEAR (*value ("cutoff", second, 3.5), 0.875f, 1.0e-6f);
    EXPECT_FALSE (value ("cutoff", second, 2.0).has_value());
}

TEST_F (EditingTest, ResizingAClip)
{
    // In place means the content keeps its song time, so a start moved from 8 to 9 raises the
    // offset to 1. Going back to 7 would need an offset of -1 and is refused, although [7, 16) is
    // free. The last row is refused because [2, 6) overlaps clip A.
    const struct
    {
        const char* name;
        double start, length;
        bool inPlace, done;
        double offset;
        std::optional<float> automationAt9; // beat 9 after the resize
    } cases[] = {
        { "trim the start in place", 9.0, 7.0, true, true, 1.0, std::nullopt },
        { "extend before the offset", 7.0, 9.0, true, false, 0.0, std::nullopt },
        { "move the content too", 9.0, 7.0, false, true, 0.0, std::nullopt },
        { "onto clip B's part? no: part 1 at 2", 2.0, 4.0, false, false, 0.0, std::nullopt },
    };

    for (const auto& t : cases)
    {
        EditingSong fresh;
        auto& doc = fresh.d;
        EXPECT_EQ (doc.resizeClip (fresh.c, t.start, t.length, t.inPlace), t.done) << t.name;
        EXPECT_EQ (doc.findClip (fresh.c)->sourceOffsetBeats, t.offset) << t.name;
    }

    // Clip A's automation: in place it stays in time and is cut to the window;
    // otherwise it moves with the start.
    {
        EditingSong fresh;
        ASSERT_TRUE (fresh.d.resizeClip (fresh.a, 1.0, 2.0, true));
        EXPECT_EQ (fresh.d.findClip (fresh.a)->sourceOffsetBeats, 1.0);
        EXPECT_NEAR (*fresh.value ("cutoff", fresh.a, 2.0), 0.5f, 1.0e-6f);
        EXPECT_FALSE (fresh.value ("cutoff", fresh.a, 0.5).has_value());
        EXPECT_FALSE (fresh.value ("cutoff", fresh.a, 3.5).has_value());
    }
    {
        EditingSong fresh;
        ASSERT_TRUE (fresh.d.resizeClip (fresh.a, 1.0, 2.0, false));
        // The ramp now starts at beat 1, so beat 2 is one beat in and reads 0.25.
        EXPECT_NEAR (*fresh.value ("cutoff", fresh.a, 2.0), 0.25f, 1.0e-6f);
    }
    {
        EditingSong fresh;
        ASSERT_TRUE (fresh.d.resizeClip (fresh.c, 8.0, 4.0, true)); // the end alone
        EXPECT_EQ (fresh.d.findClip (fresh.c)->sourceOffsetBeats, 0.0);
    }
}

TEST_F (EditingTest, DuplicatingASection)
{
    EXPECT_TRUE (d.duplicateSection (d.sections[0].id, 0.0, true, true).isNull());
    EXPECT_TRUE (d.duplicateSection (d.sections[0].id, 6.0, true, true).isNull());

    // Clip C occupies part 1 at [8, 16): the copy of clip A would land on it.
    const auto clipsBefore = d.clips.size();
    EXPECT_TRUE (d.duplicateSection (d.sections[0].id, 8.0, true, true).isNull());
    EXPECT_EQ (d.clips.size(), clipsBefore);
    EXPECT_EQ (d.sections.size(), 1u);

    const auto copy = d.duplicateSection (d.sections[0].id, 16.0, true, true);
    ASSERT_FALSE (copy.isNull());
    EXPECT_EQ (d.sections.size(), 2u);
    EXPECT_EQ (d.sections[1].id, copy);
    EXPECT_EQ (d.clips.size(), clipsBefore + 2);

    // The copies are appended, so they sit after the clips that were there before.
    for (size_t i = clipsBefore; i < d.clips.size(); ++i)
    {
        EXPECT_EQ (d.clips[i].sectionId, copy);
        EXPECT_EQ (d.clips[i].recipeId, d.recipes[0].id); // shared
    }

    EXPECT_NEAR (*value ("volume", songLevel, 18.0), 0.2f, 1.0e-6f); // copied with the section
    EXPECT_NEAR (*value ("volume", songLevel, 2.0), 0.2f, 1.0e-6f);

    const auto own = d.duplicateSection (d.sections[0].id, 24.0, false, false);
    ASSERT_FALSE (own.isNull());
    // Without sharing, each of the two copied clips gets its own recipe, although both originals
    // use the same one: 1 + 2 = 3.
    EXPECT_EQ (d.recipes.size(), 3u);
    EXPECT_FALSE (value ("volume", songLevel, 26.0).has_value());
}

TEST_F (EditingTest, MovingASectionMovesItsClipsAndOptionallyItsAutomation)
{
    ASSERT_TRUE (d.moveSection (d.sections[0].id, 32.0, true));
    EXPECT_EQ (clip (a).startBeat, 32.0);
    EXPECT_EQ (clip (b).startBeat, 36.0);
    EXPECT_EQ (clip (c).startBeat, 8.0);
    EXPECT_NEAR (*value ("cutoff", a, 34.0), 0.5f, 1.0e-6f);
    EXPECT_NEAR (*value ("volume", songLevel, 34.0), 0.2f, 1.0e-6f);
    // Moved and not copied: the song-level ramp is gone from its old place.
    EXPECT_FALSE (value ("volume", songLevel, 2.0).has_value());

    // Clip A would land on clip C.
    EXPECT_FALSE (d.moveSection (d.sections[0].id, 6.0, false));
    EXPECT_EQ (clip (a).startBeat, 32.0);
}

TEST_F (EditingTest, RemovingClipsAndSections)
{
    EXPECT_FALSE (d.removeClip (juce::Uuid()));
    ASSERT_TRUE (d.removeClip (a));
    EXPECT_FALSE (value ("cutoff", a, 1.0).has_value());
    EXPECT_EQ (d.automation.size(), 1u); // the song-level lane stays

    EditingSong ripple;
    ASSERT_TRUE (ripple.d.removeSection (ripple.d.sections[0].id, true, true));
    EXPECT_EQ (ripple.d.clips.size(), 1u);
    // C drops by the removed section's 8 beats, from 8 to 0; in the gap song below it stays at 8
    // and the volume ramp is kept.
    EXPECT_EQ (ripple.clip (ripple.c).startBeat, 0.0);
    EXPECT_TRUE (ripple.d.automation.size() == 1u);

    EditingSong gap;
    ASSERT_TRUE (gap.d.removeSection (gap.d.sections[0].id, false, false));
    EXPECT_EQ (gap.clip (gap.c).startBeat, 8.0);
    EXPECT_NEAR (*gap.value ("volume", songLevel, 4.0), 0.4f, 1.0e-6f);
}

TEST_F (EditingTest, ResizingASection)
{
    {
        EditingSong t;
        ASSERT_TRUE (t.d.resizeSection (t.d.sections[0].id, 16.0, true, true));
        EXPECT_EQ (t.d.sections[0].lengthBeats, 16.0);
        EXPECT_EQ (t.clip (t.c).startBeat, 16.0); // rippled
        // A song-level envelope covering the section is twice as long from the same start.
        EXPECT_NEAR (*t.value ("volume", songLevel, 8.0), 0.4f, 1.0e-6f);
        // The 0.8 rise is now spread over 16 beats, 0.05 per beat, so 15.9 beats give 0.795.
        EXPECT_NEAR (*t.value ("volume", songLevel, 15.9), 0.795f, 1.0e-3f);
    }
    {
        EditingSong t;
        ASSERT_TRUE (t.d.resizeSection (t.d.sections[0].id, 3.0, false, false));
        EXPECT_EQ (t.d.findClip (t.b), nullptr); // started after the new end
        EXPECT_EQ (t.clip (t.a).lengthBeats, 3.0);
        EXPECT_FALSE (t.value ("cutoff", t.a, 3.5).has_value());
    }
    {
        EditingSong t;
        // C now ends exactly at the song's limit, so rippling it by 8 more beats cannot fit and
        // the resize is refused as a whole.
        t.d.findClip (t.c)->startBeat = maxSongBeat - 8.0;
        EXPECT_FALSE (t.d.resizeSection (t.d.sections[0].id, 16.0, true, false));
        EXPECT_EQ (t.d.sections[0].lengthBeats, 8.0);
    }
}

TEST_F (EditingTest, RecipeChangesMarkPlainClipsOnly)
{
    auto performance = std::make_shared<const PerformanceRevision>();

    for (auto& cl : d.clips)
        cl.performance = performance;

    // A live clip and one with locked notes keep their status when the recipe changes; clip C has
    // neither flag, and goes from ready to updating.
    d.findClip (a)->live = true;
    d.findClip (b)->lockedNotes = true;
    d.findClip (c)->status = SongClipStatus::ready;
    const auto revision = d.recipes[0].revision;

    d.markRecipeChanged (d.recipes[0].id);
    EXPECT_EQ (d.recipes[0].revision, revision + 1);
    EXPECT_EQ (clip (a).status, SongClipStatus::preparing); // as it was
    EXPECT_EQ (clip (b).status, SongClipStatus::preparing);
    EXPECT_EQ (clip (c).status, SongClipStatus::updating);

    const auto documentRevision = d.revision;
    // An unknown recipe id still counts as a change to the document.
    d.markRecipeChanged (juce::Uuid());
    EXPECT_EQ (d.revision, documentRevision + 1);

    ASSERT_TRUE (d.duplicateClipRecipe (c));
    EXPECT_EQ (d.recipes.size(), 2u);
    EXPECT_EQ (clip (c).recipeId, d.recipes[1].id);
}

} // namespace
} // namespace kalvo::song
