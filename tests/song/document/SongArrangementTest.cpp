/*
 * Checks the bar-based arrangement: how sections are normalised when added or read, how bars turn
 * into beats and seconds, and how the whole is written to a ValueTree and back. Sections come in
 * through addSection() or fromValueTree(), and both paths clamp fields and stop at 64 entries.
 * Start bars are derived from the lengths before them, not taken from the stored tree. Lookups
 * that find nothing return -1 or a null pointer.
 */
#include "song/document/SongArrangement.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{
// Holds just the properties given, so whatever a test leaves out exercises the reader's defaults.
juce::ValueTree section (const juce::NamedValueSet& properties)
{
    juce::ValueTree tree ("Section");

    for (const auto& p : properties)
        tree.setProperty (p.name, p.value, nullptr);

    return tree;
}

TEST (SongArrangement, ReadsNormalisedSectionsEndToEnd)
{
    juce::ValueTree tree ("SongArrangement", { { "enabled", true } });
    tree.appendChild (section ({ { "startBar", 0 }, { "lengthBars", 4 } }), nullptr);
    // A child of another type is skipped and takes no place in the sequence, hence three sections
    // below and not four.
    tree.appendChild (juce::ValueTree ("Other"), nullptr);
    tree.appendChild (section ({ { "startBar", 0 }, { "lengthBars", 8 }, { "repeats", -3 }, { "followChance", 2.5 } }),
                      nullptr);
    tree.appendChild (
        section ({ { "startBar", 0 }, { "lengthBars", 2 }, { "crossfadeBeats", -2.0 }, { "followChance", -1.0 } }),
        nullptr);

    SongArrangement a;
    a.fromValueTree (tree);
    EXPECT_TRUE (a.enabled);
    ASSERT_EQ (a.sections.size(), 3u);
    // The stored start bars are all 0; the starts are rebuilt from the lengths 4, 8 and 2, giving
    // 0, 4 and 12 and a total of 14.
    EXPECT_EQ (a.sections[1].startBar, 4);
    EXPECT_EQ (a.sections[2].startBar, 12);
    EXPECT_EQ (a.getTotalBars(), 14);
    EXPECT_EQ (a.sections[1].repeats, 1);
    EXPECT_EQ (a.sections[1].followChance, 1.0f);
    EXPECT_EQ (a.sections[2].followChance, 0.0f);
    EXPECT_EQ (a.sections[2].crossfadeBeats, 0.0);
    // 14 bars of 4 beats are 56 beats, and at 120 beats per minute a beat lasts half a second, so
    // 28 seconds. A tempo of 0 gives 0 and not a division by zero.
    EXPECT_EQ (a.getTotalSeconds (120.0, 4), 28.0);
    EXPECT_EQ (a.getTotalSeconds (0.0, 4), 0.0);
    EXPECT_EQ (a.getTotalBeats (4), 56.0);
    EXPECT_EQ (a.sectionIndexAtBar (13), 2);
    // The last section covers bars 12 and 13, so bar 14 is already past the end.
    EXPECT_EQ (a.sectionIndexAtBar (14), -1);
    EXPECT_EQ (a.sectionIndexAtBar (4), 1);
}

TEST (SongArrangement, NormalisingClampsEachField)
{
    // Fields not named in a row come out as length 8, one repeat, no crossfade and chance 1. A NaN
    // falls back to those values: a NaN chance ends as 1, not at the lower bound 0.
    const struct
    {
        ArrangementSection stored;
        int lengthBars, repeats;
        double crossfade;
        float chance;
    } cases[] = {
        { { .lengthBars = 0 }, 1, 1, 0.0, 1.0f },
        { { .lengthBars = 5000000, .repeats = 0 }, 1048576, 1, 0.0, 1.0f },
        { { .crossfadeBeats = std::nan ("") }, 8, 1, 0.0, 1.0f },
        { { .crossfadeBeats = 2.5, .followChance = NAN }, 8, 1, 2.5, 1.0f },
        { { .repeats = 3, .followChance = 0.25f }, 8, 3, 0.0, 0.25f },
    };

    for (const auto& c : cases)
    {
        SongArrangement a;
        a.addSection (c.stored);
        EXPECT_EQ (a.sections[0].lengthBars, c.lengthBars);
        EXPECT_EQ (a.sections[0].repeats, c.repeats);
        EXPECT_EQ (a.sections[0].crossfadeBeats, c.crossfade);
        EXPECT_EQ (a.sections[0].followChance, c.chance);
    }
}

TEST (SongArrangement, AtMostSixtyFourSections)
{
    SongArrangement a;

    // The 65th add is dropped without disturbing the 64 already there; the read below cuts 70
    // children in the same way.
    for (int i = 0; i < 65; ++i)
        a.addSection ({});

    EXPECT_EQ (a.sections.size(), 64u);

    juce::ValueTree tree ("SongArrangement");

    for (int i = 0; i < 70; ++i)
        tree.appendChild (section ({}), nullptr);

    SongArrangement read;
    read.fromValueTree (tree);
    EXPECT_EQ (read.sections.size(), 64u);
}

TEST (SongArrangement, TreeRoundTripWithDashedIds)
{
    SongArrangement a;
    a.loopEnabled = true;
    ArrangementSection s;
    s.name = "Chorus";
    s.sceneIndex = 3;
    s.randomSeed = -77;
    s.energy = 0.8f;
    s.roleId = 2;
    s.repeats = 2;
    s.muted = true;
    s.followMode = ArrangementSection::followJump;
    a.addSection (s);
    a.addSection ({});
    // Set after both adds, since it has to name the id that the second section has in the list.
    a.sections[0].followTarget = a.sections[1].id;

    const auto tree = a.toValueTree();
    EXPECT_EQ (tree.getChild (0)["id"].toString(), a.sections[0].id.toDashedString());
    EXPECT_EQ (tree.getChild (1)["followTarget"].toString(), "00000000-0000-0000-0000-000000000000");

    SongArrangement back;
    // The tree was written with enabled off, so starting from true shows that reading overwrites
    // the flag.
    back.enabled = true;
    back.fromValueTree (tree);
    EXPECT_FALSE (back.enabled);
    EXPECT_TRUE (back.loopEnabled);
    ASSERT_EQ (back.sections.size(), 2u);
    EXPECT_EQ (back.sections[0].id, a.sections[0].id);
    EXPECT_EQ (back.sections[0].followTarget, a.sections[1].id);
    EXPECT_TRUE (back.sections[1].followTarget.isNull());
    EXPECT_EQ (back.sections[0].name, "Chorus");
    EXPECT_EQ (back.sections[0].randomSeed, -77);
    EXPECT_FLOAT_EQ (back.sections[0].energy, 0.8f);
    EXPECT_EQ (back.findSectionById (a.sections[1].id), 1);
    // A section whose followTarget is null therefore looks up as no section.
    EXPECT_EQ (back.findSectionById (juce::Uuid::null()), -1);
    EXPECT_TRUE (back.toValueTree().isEquivalentTo (tree));

    // An empty id keeps a new random one.
    juce::ValueTree noId ("SongArrangement");
    noId.appendChild (section ({ { "id", "" } }), nullptr);
    back.fromValueTree (noId);
    EXPECT_FALSE (back.sections[0].id.isNull());

    // Another type changes nothing, the enabled flag included.
    back.enabled = true;
    back.fromValueTree (juce::ValueTree ("SongDocument"));
    EXPECT_TRUE (back.enabled);
    // This is still the one section read from noId.
    EXPECT_EQ (back.sections.size(), 1u);
}

TEST (SongArrangement, PlainSequences)
{
    SongArrangement a;
    a.addSection ({});
    a.addSection ({});
    EXPECT_TRUE (a.isPlainSequence());
    EXPECT_EQ (a.firstUnmutedSection(), 0);

    a.sections[0].muted = true;
    EXPECT_FALSE (a.isPlainSequence());
    EXPECT_EQ (a.firstUnmutedSection(), 1);

    // Unmuting first leaves looping as the sole reason the sequence is no longer plain.
    a.sections[0].muted = false;
    a.loopEnabled = true;
    EXPECT_FALSE (a.isPlainSequence());

    // Clearing resets the loop flag as well as the list.
    a.clear();
    EXPECT_TRUE (a.sections.empty());
    EXPECT_FALSE (a.loopEnabled);
    EXPECT_EQ (a.firstUnmutedSection(), -1);
    EXPECT_EQ (a.getSection (0), nullptr);
}

} // namespace
} // namespace kalvo
