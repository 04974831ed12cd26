/*
 * Covers the stored form of a song: writing it to a ValueTree, reading it back, and repairing or
 * refusing what the tree holds. toValueTree() writes each referenced performance once and reuses
 * its tree while the object stays the same. fromValueTree() returns an error text and leaves the
 * target untouched when a tree is refused, but clamps bad numbers, replaces repeated ids and drops
 * lanes of absent clips. Most tests take makeSong(), alter the song or its tree, and compare trees
 * or fields. New performances are meant to enter through commitPerformance(), which turns down
 * those that could not be stored.
 */
#include "song/document/SongDocument.h"

#include "song/document/SongTime.h"
#include "song/document/SongUuid.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::address;
using test::envelope;
using test::lane;

// Places one note per beat, rising from note 60, so up to 68 notes stay within MIDI's range of
// 127. The result is not const, which lets a test alter a performance that a clip already holds.
std::shared_ptr<PerformanceRevision> makePerformance (int notes)
{
    auto p = std::make_shared<PerformanceRevision>();
    p->lengthBeats = 16.0;

    for (int i = 0; i < notes; ++i)
        p->events.push_back ({ (double) i, juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100) });

    p->controls.setProperty ("tempo", 120.0, nullptr);
    return p;
}

/** A small song: two sections, a part, two recipes, three clips (two sharing a
    performance), song-level and clip-bound lanes, and a legacy backup. */
SongDocument makeSong()
{
    SongDocument d;
    d.tempo = 96.0;
    d.beatsPerBar = 3;
    d.loopEnabled = true;
    d.loopStartBeat = 4.0;
    d.loopEndBeat = 20.0;
    d.endBeat = 40.0;

    SongSection intro, verse;
    intro.name = "Intro";
    intro.lengthBeats = 8.0;
    verse.name = "Verse";
    verse.startBeat = 8.0;
    verse.lengthBeats = 16.0;
    // The top bit is set, so this colour does not fit a signed 32-bit integer; a round trip
    // through one would show.
    verse.colour = 0x80112233;
    d.sections = { intro, verse };

    SongPart part;
    part.endpointNodeId = juce::Uuid();
    part.endpointPort = 3;
    part.solo = true;
    d.parts = { part };

    SongRecipe a, b;
    a.graph.appendChild (juce::ValueTree ("CompositionNode", { { "name", "Bass" } }), nullptr);
    a.automation = { lane (address (part.endpointNodeId, "cutoff"), { envelope (0.0, 4.0, { { 0.0, 0.5f } }) }) };
    b.seed = 99;
    b.lengthBeats = 4.0;
    d.recipes = { a, b };

    // Clips 0 and 1 hold the same object and clip 2 its own, so saving has to write two
    // performances for three clips.
    const auto shared = makePerformance (3);

    for (int i = 0; i < 3; ++i)
    {
        SongClip c;
        c.id = juce::Uuid();
        c.partId = part.id;
        c.recipeId = i == 2 ? b.id : a.id;
        c.sectionId = i == 0 ? intro.id : verse.id;
        c.name = "Clip " + juce::String (i);
        c.startBeat = i * 8.0;
        c.lengthBeats = 8.0;
        c.status = SongClipStatus::ready;
        c.performance = i < 2 ? std::shared_ptr<const PerformanceRevision> (shared) : makePerformance (1);
        d.clips.push_back (c);
    }

    // A default-constructed juce::Uuid is random, not null, so this is a real owner id.
    const juce::Uuid mixer;
    d.automation = { lane (address (mixer, "channel:abc:volumeDb"),
                           { envelope (0.0, 8.0, { { 0.0, 0.1f }, { 8.0, 0.9f } }) }),
                     lane (address (mixer, "pan", d.clips[1].id), { envelope (8.0, 4.0, { { 0.0, 0.3f } }) }) };
    d.legacyBackup = juce::ValueTree ("SongArrangement", { { "enabled", true } });
    d.withoutLegacyAutomation = true;
    // The song is put into its repaired form first, so that reading it back has nothing left to
    // change and the trees can be compared.
    d.sanitise();
    return d;
}

// Writes, reads and writes again; a result equal to the first tree means that nothing was lost or
// repaired on the way.
juce::ValueTree writtenTwice (const SongDocument& d)
{
    SongDocument read;
    EXPECT_EQ (SongDocument::fromValueTree (read, d.toValueTree()), "");
    return read.toValueTree();
}

TEST (SongDocument, ASongSavesLoadsAndSavesToTheSameTree)
{
    const auto song = makeSong();
    const auto first = song.toValueTree();

    SongDocument read;
    ASSERT_EQ (SongDocument::fromValueTree (read, first), "");
    EXPECT_TRUE (read.toValueTree().isEquivalentTo (first));

    EXPECT_EQ (read.id, song.id);
    ASSERT_EQ (read.clips.size(), 3u);
    // This compares pointers: clips naming the same performance id must end up with one object,
    // not two equal ones.
    EXPECT_EQ (read.clips[0].performance, read.clips[1].performance); // still one shared object
    EXPECT_NE (read.clips[2].performance, nullptr);
    EXPECT_EQ (read.clips[0].performance->events.size(), 3u);
    EXPECT_EQ (read.recipes[0].graph.getChild (0)["name"].toString(), "Bass");
    EXPECT_EQ (read.recipes[0].automation.size(), 1u);
    EXPECT_EQ (read.automation.size(), 2u);
    EXPECT_EQ (read.sections[1].colour, 0x80112233u);
    EXPECT_EQ (read.parts[0].endpointPort, 3);
    EXPECT_TRUE (read.legacyBackup.isEquivalentTo (song.legacyBackup));
    EXPECT_TRUE (read.withoutLegacyAutomation) << "a leniently converted song stays playable when reopened";
    EXPECT_EQ (read.beatsPerBar, 3);
    EXPECT_EQ (read.loopEndBeat, 20.0);

    // Three clips, two performances: one child each, in the order of first reference.
    const auto performances = first.getChildWithName ("Performances");
    ASSERT_EQ (performances.getNumChildren(), 2);
    EXPECT_EQ (performances.getChild (0)["id"].toString(),
               first.getChildWithName ("Clips").getChild (0)["performanceId"].toString());

    // Position matters here as well as presence, because each list is looked up by its index.
    const juce::StringArray order { "Sections",     "Parts",          "Recipes",     "Clips",
                                    "Performances", "SongAutomation", "LegacyBackup" };

    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (first.getChild (i).getType().toString(), order[i]);

    EXPECT_EQ ((juce::int64) SongDocument().toValueTree().getChildWithName ("Sections").getNumChildren(), 0);
    SongDocument withSection;
    withSection.sections.push_back ({});
    // The colour is stored as an unsigned decimal number; as a signed 32-bit value it would come
    // out negative.
    EXPECT_EQ (withSection.toValueTree().getChildWithName ("Sections").getChild (0)["colour"].toString(), "4285052881");
}

TEST (SongDocument, AnUnchangedPerformanceIsSerialisedOnce)
{
    auto performance = makePerformance (2);
    SongDocument d = makeSong();
    // Clip 0 is the first to be written, so its performance is child 0 of the list, which the last
    // check relies on. The local pointer stays writable, although the clip sees a const object.
    d.clips[0].performance = performance;
    const auto first = d.toValueTree();

    // Changing the object behind the cache's back shows that the second write
    // took the cached tree; a new object with the same id is written afresh.
    performance->events.clear();
    const auto second = d.toValueTree();
    EXPECT_TRUE (second.isEquivalentTo (first));

    // Copying the emptied object keeps its id but gives a new address, so the cached tree is not
    // used and the count falls to 0. Changed notes therefore need a new object; altering one
    // already written would not reach the saved tree.
    auto replacement = std::make_shared<PerformanceRevision> (*performance);
    d.clips[0].performance = replacement;
    const auto third = d.toValueTree();
    EXPECT_FALSE (third.isEquivalentTo (first));
    EXPECT_EQ (third.getChildWithName ("Performances").getChild (0).getChildWithName ("MidiData")["count"].toString(),
               "0");
}

// Passing a ValueTree by value still shares its data, so this edits the caller's tree, and callers
// pass createCopy() to protect theirs. The child is copied as well, because a ValueTree node can
// have just one parent.
juce::ValueTree withChild (juce::ValueTree tree, const juce::String& list, const juce::ValueTree& child, int copies = 1)
{
    auto element = tree.getChildWithName (list);

    for (int i = 0; i < copies; ++i)
        element.appendChild (child.createCopy(), nullptr);

    return tree;
}

TEST (SongDocument, DamagedTreesAreRefusedWithTheirTextAndTheTargetKept)
{
    const auto good = makeSong().toValueTree();
    auto unreadablePerformance = juce::ValueTree ("Performance");
    // No clip refers to this performance, yet it makes the whole document unreadable: performances
    // are checked whether they are used or not.
    unreadablePerformance.appendChild (
        juce::ValueTree ("MidiData", { { "encoding", 1 }, { "count", 1 }, { "data", "@@@@" } }), nullptr);
    // The sample sits four levels down, in a node of the recipe's graph, so the failure has to
    // travel up from there to the document.
    auto recipeWithLostSample = juce::ValueTree ("Recipe");
    recipeWithLostSample.appendChild (juce::ValueTree ("Graph"), nullptr);
    recipeWithLostSample.getChild (0).appendChild (juce::ValueTree ("SongRecipeGraph"), nullptr);
    recipeWithLostSample.getChild (0).getChild (0).appendChild (
        juce::ValueTree ("CompositionNode", { { "embeddedAudio", "not audio" } }), nullptr);

    // Each row alters its own copy of the good tree. The item counts subtract what makeSong()
    // already has, 3 clips and 2 lanes, to land on exactly 10,001.
    const struct
    {
        const char* name;
        juce::ValueTree tree;
        const char* error;
    } cases[] = {
        { "another type", juce::ValueTree ("SongArrangement"), "Not a Song document" },
        { "version 2", good.createCopy().setProperty ("schemaVersion", 2, nullptr),
          "Unsupported Song document version" },
        { "version 0", good.createCopy().setProperty ("schemaVersion", 0, nullptr),
          "Unsupported Song document version" },
        { "10,001 clips", withChild (good.createCopy(), "Clips", juce::ValueTree ("Clip"), 10001 - 3),
          "Song document exceeds item limit" },
        { "10,001 lanes",
          withChild (good.createCopy(), "SongAutomation", juce::ValueTree ("SongAutomationLane"), 10001 - 2),
          "Song document exceeds item limit" },
        { "malformed Base64", withChild (good.createCopy(), "Performances", unreadablePerformance),
          "Invalid committed performance" },
        { "a recipe sample lost", withChild (good.createCopy(), "Recipes", recipeWithLostSample),
          "A captured recipe sample could not be restored" },
    };

    test::ScopedSampleStore store;

    for (const auto& c : cases)
    {
        auto target = makeSong();
        // The target starts as a full song, so a reader that filled it in step by step before
        // failing would be caught by the comparison.
        const auto before = target.toValueTree();
        EXPECT_EQ (SongDocument::fromValueTree (target, c.tree), c.error) << c.name;
        EXPECT_TRUE (target.toValueTree().isEquivalentTo (before)) << c.name;
    }

    // 10,000 clips are still accepted, so the limit itself is allowed and one more is not.
    SongDocument target;
    EXPECT_EQ (SongDocument::fromValueTree (
                   target, withChild (good.createCopy(), "Clips", juce::ValueTree ("Clip"), 10000 - 3)),
               "");
    EXPECT_EQ (target.clips.size(), 10000u);

    // A tree with no version is read as a supported one, unlike a stored 0, which is refused
    // above.
    auto noVersion = good.createCopy();
    noVersion.removeProperty ("schemaVersion", nullptr);
    EXPECT_EQ (SongDocument::fromValueTree (target, noVersion), "");
}

// Has none of the child lists, so it also shows that a document without them can be read.
juce::ValueTree documentWith (const juce::NamedValueSet& properties)
{
    juce::ValueTree tree ("SongDocument");

    for (const auto& p : properties)
        tree.setProperty (p.name, p.value, nullptr);

    return tree;
}

TEST (SongDocument, StoredValuesAreSanitised)
{
    // Finite values go to the nearest limit, while NaN and infinity take the default tempo of 120.
    // An end beat is either 0 or at least the minimum length, so -5 becomes 0 but 0.0001 is
    // raised. The loop end is kept at least the minimum length after its start: 100 to 50 becomes
    // 100 to 100 plus the minimum. A start too near the song's limit is pulled back to leave that
    // room.
    const struct
    {
        juce::NamedValueSet stored;
        double tempo, endBeat, loopStart, loopEnd;
        int beatsPerBar;
    } cases[] = {
        { { { "tempo", 5.0 } }, 20.0, 0.0, 0.0, 32.0, 4 },
        { { { "tempo", 1500.0 }, { "beatsPerBar", 0 } }, 999.0, 0.0, 0.0, 32.0, 1 },
        { { { "tempo", std::nan ("") }, { "beatsPerBar", 64 } }, 120.0, 0.0, 0.0, 32.0, 32 },
        { { { "tempo", INFINITY }, { "endBeat", 0.0001 } }, 120.0, minSongLengthBeats, 0.0, 32.0, 4 },
        { { { "endBeat", -5.0 } }, 120.0, 0.0, 0.0, 32.0, 4 },
        { { { "loopStartBeat", 100.0 }, { "loopEndBeat", 50.0 } }, 120.0, 0.0, 100.0, 100.0 + minSongLengthBeats, 4 },
        { { { "loopStartBeat", 999999.9999 }, { "loopEndBeat", std::nan ("") } },
          120.0,
          0.0,
          maxSongBeat - minSongLengthBeats,
          maxSongBeat,
          4 },
    };

    for (const auto& c : cases)
    {
        SongDocument d;
        ASSERT_EQ (SongDocument::fromValueTree (d, documentWith (c.stored)), "");
        EXPECT_EQ (d.tempo, c.tempo);
        EXPECT_DOUBLE_EQ (d.endBeat, c.endBeat);
        EXPECT_DOUBLE_EQ (d.loopStartBeat, c.loopStart);
        EXPECT_DOUBLE_EQ (d.loopEndBeat, c.loopEnd);
        EXPECT_EQ (d.beatsPerBar, c.beatsPerBar);
        EXPECT_FALSE (d.id.isNull());
    }
}

TEST (SongDocument, RepeatedIdsSectionOrderAndClipStatusAreRepaired)
{
    auto tree = makeSong().toValueTree();
    auto sections = tree.getChildWithName ("Sections");
    // Same id as Verse but an earlier start and no length, so one entry tests the id repair, the
    // ordering and the minimum length.
    auto repeated = sections.getChild (1).createCopy();
    repeated.setProperty ("startBeat", 2.0, nullptr);
    repeated.setProperty ("lengthBeats", 0.0, nullptr);
    sections.appendChild (repeated, nullptr);
    // Children of the section list are read whatever their type is called. This one starts too
    // close to the limit to have any length, so its start is moved back.
    sections.appendChild (juce::ValueTree ("Anything", { { "startBeat", 999999.9995 }, { "lengthBeats", 0.0 } }),
                          nullptr);

    auto clips = tree.getChildWithName ("Clips");
    clips.getChild (0).setProperty ("status", 2, nullptr); // updating, with a performance
    clips.getChild (1).setProperty ("status", 7, nullptr);
    clips.getChild (1).setProperty ("performanceId", "", nullptr);
    clips.getChild (2).setProperty ("status", -3, nullptr);
    clips.getChild (2).removeProperty ("loop", nullptr);
    // Shares clip 0's id but names a part and a section that do not exist, and has no performance
    // to fall back on.
    auto orphan = clips.getChild (0).createCopy();
    orphan.setProperty ("partId", juce::Uuid().toString(), nullptr);
    orphan.setProperty ("sectionId", juce::Uuid().toString(), nullptr);
    orphan.setProperty ("status", 2, nullptr);
    orphan.removeProperty ("performanceId", nullptr);
    clips.appendChild (orphan, nullptr);

    SongDocument d;
    ASSERT_EQ (SongDocument::fromValueTree (d, tree), "");

    ASSERT_EQ (d.sections.size(), 4u);
    EXPECT_EQ (d.sections[0].name, "Intro");
    EXPECT_EQ (d.sections[1].startBeat, 2.0); // ordered by start, the copy with a new id
    EXPECT_DOUBLE_EQ (d.sections[1].lengthBeats, minSongLengthBeats);
    // The original came first in the stored list and keeps its id, although the copy now sorts
    // before it.
    EXPECT_NE (d.sections[1].id, d.sections[2].id);
    EXPECT_DOUBLE_EQ (d.sections[3].startBeat, maxSongBeat - minSongLengthBeats);
    EXPECT_DOUBLE_EQ (d.sections[3].lengthBeats, minSongLengthBeats);

    // Clips keep their stored order, unlike sections: the orphan starts at beat 0 and is still
    // last.
    ASSERT_EQ (d.clips.size(), 4u);
    // An update that was under way when saved does not resume; with a performance to play, the
    // clip reads as ready.
    EXPECT_EQ (d.clips[0].status, SongClipStatus::ready);
    EXPECT_EQ (d.clips[1].status, SongClipStatus::updateFailed); // 7 reads as 4 and is kept
    // Out-of-range numbers go to the nearest status, so 7 becomes 4 and -3 becomes 0, which is
    // preparing.
    EXPECT_EQ (d.clips[2].status, SongClipStatus::preparing);
    EXPECT_TRUE (d.clips[2].loop);
    EXPECT_NE (d.clips[3].id, d.clips[0].id);
    EXPECT_EQ (d.clips[3].status, SongClipStatus::updateFailed);
    EXPECT_EQ (d.clips[3].diagnostic, "Missing part or recipe");
    EXPECT_TRUE (d.clips[3].sectionId.isNull());
}

TEST (SongDocument, LanesOfMissingClipsGoAndSongLevelLanesStay)
{
    auto song = makeSong();
    song.automation.push_back (lane (address (juce::Uuid(), "pan", juce::Uuid()), {}));
    const auto tree = song.toValueTree();
    // Writing does not filter lanes, so all three are in the tree; the one for an absent clip is
    // dropped on reading.
    EXPECT_EQ (tree.getChildWithName ("SongAutomation").getNumChildren(), 3);

    SongDocument d;
    ASSERT_EQ (SongDocument::fromValueTree (d, tree), "");
    ASSERT_EQ (d.automation.size(), 2u);
    EXPECT_TRUE (d.automation[0].address.occurrenceId.isNull());
    EXPECT_EQ (d.automation[1].address.occurrenceId, d.clips[1].id);
}

TEST (SongDocument, RecipesWithoutAGraphAndUnreferencedPerformances)
{
    auto tree = makeSong().toValueTree();
    // With its Graph child gone the recipe still loads, with an invalid graph, and the next save
    // writes an empty Graph in its place.
    tree.getChildWithName ("Recipes").getChild (1).removeAllChildren (nullptr);
    tree.getChildWithName ("Performances").appendChild (makePerformance (1)->toValueTree(), nullptr);

    SongDocument d;
    ASSERT_EQ (SongDocument::fromValueTree (d, tree), "");
    EXPECT_FALSE (d.recipes[1].graph.isValid());
    const auto again = d.toValueTree();
    EXPECT_EQ (again.getChildWithName ("Recipes").getChild (1).getChildWithName ("Graph").getNumChildren(), 0);
    EXPECT_EQ (again.getChildWithName ("Performances").getNumChildren(), 2); // the unreferenced one is gone
    EXPECT_TRUE (writtenTwice (d).isEquivalentTo (again));
}

TEST (SongDocument, APerformanceTooBigToStoreIsRefusedWhenCommitted)
{
    auto d = makeSong();
    auto big = makePerformance (1);
    // One byte over the limit, zero-filled. The first byte makes it a system exclusive message,
    // the MIDI kind that may be this long.
    juce::MemoryBlock huge ((size_t) PerformanceRevision::maxMessageBytes + 1, true);
    static_cast<juce::uint8*> (huge.getData())[0] = 0xf0;
    big->events.push_back ({ 1.0, juce::MidiMessage (huge.getData(), (int) huge.getSize()) });

    const auto revision = d.revision;
    const auto before = d.clips[2].performance;
    // The check happens at the commit, so the clip keeps the performance it had and the revision
    // does not move.
    EXPECT_TRUE (d.commitPerformance (d.clips[2].id, big).isNotEmpty());
    EXPECT_EQ (d.clips[2].performance, before);
    EXPECT_EQ (d.revision, revision);
    // A clip id the song does not have is refused with a text as well.
    EXPECT_TRUE (d.commitPerformance (juce::Uuid(), makePerformance (1)).isNotEmpty());

    const auto fine = makePerformance (4);
    // Set to updating first, so the return to ready can be seen to come from the commit.
    d.clips[2].status = SongClipStatus::updating;
    EXPECT_EQ (d.commitPerformance (d.clips[2].id, fine), "");
    EXPECT_EQ (d.clips[2].performance, fine);
    EXPECT_EQ (d.clips[2].status, SongClipStatus::ready);

    // A performance put on a clip without the commit is left out of the save,
    // so the saved document still reads.
    d.clips[2].performance = big;
    SongDocument read;
    EXPECT_EQ (SongDocument::fromValueTree (read, d.toValueTree()), "");
    // The clip itself survives and just loses its performance; one oversized message does not cost
    // the user the whole song.
    EXPECT_EQ (read.clips[2].performance, nullptr);
}

TEST (SongDocument, MakeIdsUniqueKeepsFirstOccurrences)
{
    const juce::Uuid a, b;
    std::vector<SongPart> parts (5);
    parts[0].id = a;
    parts[1].id = b;
    parts[2].id = a;
    parts[3].id = juce::Uuid::null();
    parts[4].id = b;
    // The ids go in as a, b, a, null, b. The first two stay, and the last three are replaced, the
    // null one included.
    makeIdsUnique (parts);

    EXPECT_EQ (parts[0].id, a);
    EXPECT_EQ (parts[1].id, b);
    std::set<juce::Uuid> ids;

    for (const auto& p : parts)
        EXPECT_TRUE (! p.id.isNull() && ids.insert (p.id).second);
}

TEST (SongDocument, ContentEndAndUuidProperties)
{
    auto d = makeSong();
    // Clip 2 runs from 16 to 24 and Verse ends there too; the song's own endBeat of 40 does not
    // count as content.
    EXPECT_EQ (d.getContentEndBeat(), 24.0);
    EXPECT_EQ (SongDocument().getContentEndBeat(), 0.0);

    const juce::Uuid id;
    // Plain, dashed and upper-case forms give the same id. Text that is too short fills the id
    // from the front and leaves the remaining bytes 0, as the "ff" row shows.
    const struct
    {
        juce::String text;
        juce::Uuid expected;
    } cases[] = {
        { id.toString(), id },
        { id.toDashedString(), id },
        { id.toDashedString().toUpperCase(), id },
        { "", juce::Uuid::null() },
        { "00000000-0000-0000-0000-000000000000", juce::Uuid::null() },
        { "ff", juce::Uuid ("ff000000000000000000000000000000") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readUuidProperty (juce::ValueTree ("T", { { "id", c.text } }), "id"), c.expected) << c.text;

    EXPECT_TRUE (readUuidProperty (juce::ValueTree ("T"), "id").isNull());
}

} // namespace
} // namespace kalvo::song
