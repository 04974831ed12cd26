/*
 * Checks what a change to one section's length, or its removal, does to the sections and clips
 * after it. Each test builds its own three-section song, edits it through SongDocument and
 * compares start beats. With ripple on, whatever starts from the section's old end onwards moves
 * by the change in length; with ripple off the later sections stay put, and an edit that would
 * overlap one is refused. Sections are half-open ranges, so two that touch do not overlap.
 */
#include "song/document/SongDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo::song
{
namespace
{

/** Sections A [0, 8) and B [8, 16) side by side, then C [20, 24) after a gap; one
    part with a clip filling each section. */
struct AdjacentSections
{
    AdjacentSections()
    {
        d.parts.resize (1);
        d.recipes.resize (1);

        // Each pass pushes a section and its clip together, so index 1 means B in both vectors.
        for (const auto& [start, length] : { std::pair { 0.0, 8.0 }, { 8.0, 8.0 }, { 20.0, 4.0 } })
        {
            SongSection s;
            s.id = juce::Uuid();
            s.startBeat = start;
            s.lengthBeats = length;
            d.sections.push_back (s);

            SongClip c;
            c.id = juce::Uuid();
            c.partId = d.parts[0].id;
            c.recipeId = d.recipes[0].id;
            c.sectionId = s.id;
            c.startBeat = start;
            c.lengthBeats = length;
            d.clips.push_back (c);
        }

        d.sanitise();
    }

    double sectionStart (size_t index) const { return d.findSection (d.sections[index].id)->startBeat; }
    double clipStart (size_t index) const { return d.findClip (d.clips[index].id)->startBeat; }

    SongDocument d;
};

TEST (SectionRipple, TheSectionsAndClipsFromTheOldEndOnMoveByTheChange)
{
    struct Case
    {
        const char* name;
        std::function<bool (SongDocument&)> edit;
        double b, c; // where B and C start afterwards, and their clips with them
    };

    // Lengthening A from 8 to 12 adds 4, so B goes from 8 to 12 and C from 20 to 24. Lengthening B
    // moves C to 21 but leaves B at 8, as B starts before its own old end.
    const Case cases[] = {
        { "lengthen A by 4", [] (SongDocument& d) { return d.resizeSection (d.sections[0].id, 12.0, true, false); },
          12.0, 24.0 },
        { "shorten A by 2", [] (SongDocument& d) { return d.resizeSection (d.sections[0].id, 6.0, true, false); }, 6.0,
          18.0 },
        { "lengthen B by 1", [] (SongDocument& d) { return d.resizeSection (d.sections[1].id, 9.0, true, false); }, 8.0,
          21.0 },
    };

    for (const auto& c : cases)
    {
        AdjacentSections song;
        // Ids taken before the edit keep naming the same items wherever the edit leaves them in
        // the vectors.
        const auto bId = song.d.sections[1].id, cId = song.d.sections[2].id;
        const auto bClip = song.d.clips[1].id, cClip = song.d.clips[2].id;
        ASSERT_TRUE (c.edit (song.d)) << c.name;
        EXPECT_EQ (song.d.findSection (bId)->startBeat, c.b) << c.name;
        EXPECT_EQ (song.d.findClip (bClip)->startBeat, c.b) << c.name;
        EXPECT_EQ (song.d.findSection (cId)->startBeat, c.c) << c.name;
        EXPECT_EQ (song.d.findClip (cClip)->startBeat, c.c) << c.name;

        // No two sections overlap.
        for (const auto& s : song.d.sections)
        {
            for (const auto& t : song.d.sections)
            {
                if (s.id != t.id)
                {
                    // The strict comparisons let neighbours touch: A [0, 12) and B [12, 20) pass
                    // because 12 < 12 is false.
                    EXPECT_FALSE (s.startBeat < t.startBeat + t.lengthBeats
                                  && t.startBeat < s.startBeat + s.lengthBeats)
                        << c.name;
                }
            }
        }
    }
}

TEST (SectionRipple, WithoutRippleLengtheningIntoTheNextSectionIsRefused)
{
    AdjacentSections song;
    EXPECT_FALSE (song.d.resizeSection (song.d.sections[0].id, 12.0, false, false));
    EXPECT_EQ (song.d.sections[0].lengthBeats, 8.0);
    EXPECT_EQ (song.sectionStart (1), 8.0);

    // Into the gap after B it fits.
    EXPECT_TRUE (song.d.resizeSection (song.d.sections[1].id, 12.0, false, false));
    // B now covers [8, 20) and ends exactly where C starts, which is allowed.
    EXPECT_EQ (song.sectionStart (2), 20.0);
    EXPECT_EQ (song.clipStart (2), 20.0);
}

TEST (SectionRipple, RemovingASectionPullsTheNextOneBackToItsStart)
{
    AdjacentSections song;
    const auto bId = song.d.sections[1].id;
    ASSERT_TRUE (song.d.removeSection (song.d.sections[0].id, true, false));
    EXPECT_EQ (song.d.findSection (bId)->startBeat, 0.0);
    ASSERT_EQ (song.d.clips.size(), 2u);
    EXPECT_EQ (song.d.clips[0].startBeat, 0.0);
    // C drops by A's 8 beats, from 20 to 12, so the 4-beat gap after B survives.
    EXPECT_EQ (song.d.clips[1].startBeat, 12.0);
}

} // namespace
} // namespace kalvo::song
