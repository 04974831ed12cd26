/*
 * Checks that a project's song and arrangement survive a file save, an undo snapshot and a load
 * that goes wrong. writeSong fills a document with one of each kind of content, and the tests
 * carry it to another project or back into the same one. Two kinds of bad song are told apart: one
 * that cannot be decoded is reported while the rest of the project loads, and one beyond the
 * version or size limits refuses the whole file and leaves the open project alone.
 */
#include "ProjectFixtures.h"

#include "core/project/ProjectHistory.h"
#include "song/document/SongDocument.h"
#include "song/document/SongTime.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{
using test::ManualClockProject;

struct ProjectSongTest : public ::testing::Test
{
    /** A song of one part, one section, a recipe, a clip with a performance and a lane. */
    static void writeSong (song::SongDocument& d)
    {
        // Part and recipe are made first because the clip refers to them by id.
        d.sections.resize (1);
        d.parts.resize (1);
        d.recipes.resize (1);
        song::SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = d.parts[0].id;
        clip.recipeId = d.recipes[0].id;
        clip.lengthBeats = 8.0;
        auto performance = std::make_shared<song::PerformanceRevision>();
        performance->events.push_back ({ 1.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
        clip.performance = performance;
        d.clips.push_back (clip);

        song::SongAutomationLane lane;
        lane.address = { juce::Uuid(), "volumeDb", juce::Uuid::null() };
        lane.envelopes.resize (1);
        lane.envelopes[0].points = { { 0.0, 0.5f } };
        d.automation.push_back (lane);
        d.tempo = 133.0;
        // Called last so that it sees the finished document.
        d.sanitise();
    }

    test::ScopedSampleStore store;
    // Built from store.folder, so it has to be declared after store.
    juce::File file = store.folder.getChildFile ("song.klv");
    std::vector<juce::String> statusTexts;
};

TEST_F (ProjectSongTest, TheSongAndTheArrangementTravelWithTheProjectFile)
{
    ManualClockProject a;
    writeSong (a.project->getSongDocument());
    ArrangementSection section;
    section.name = "Chorus";
    a.project->getArrangement().addSection (section);
    a.project->getArrangement().enabled = true;

    juce::String failure;
    ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;

    ManualClockProject b;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    // Compares the songs in their stored form. The checks below make sure that the two trees are
    // not equal just because both are empty.
    EXPECT_TRUE (
        b.project->getSongDocument().toValueTree().isEquivalentTo (a.project->getSongDocument().toValueTree()));
    EXPECT_EQ (b.project->getSongDocument().tempo, 133.0);
    ASSERT_EQ (b.project->getSongDocument().clips.size(), 1u);
    ASSERT_NE (b.project->getSongDocument().clips[0].performance, nullptr);
    EXPECT_EQ (b.project->getSongDocument().clips[0].performance->events.size(), 1u);
    ASSERT_EQ (b.project->getArrangement().sections.size(), 1u);
    EXPECT_EQ (b.project->getArrangement().sections[0].name, "Chorus");
    EXPECT_EQ (b.project->getArrangement().sections[0].id, a.project->getArrangement().sections[0].id);
    EXPECT_TRUE (b.project->getArrangement().enabled);

    b.project->clear();
    EXPECT_TRUE (b.project->getSongDocument().clips.empty());
    EXPECT_TRUE (b.project->getArrangement().sections.empty());
}

TEST_F (ProjectSongTest, UndoSnapshotsCarryTheSong)
{
    ManualClockProject p;
    ProjectHistory history;
    // The first snapshot has no clips and the second has one, so undo has to return the empty song
    // and redo the written one.
    history.push (p.project->saveToStateWithEdit());
    writeSong (p.project->getSongDocument());
    history.push (p.project->saveToStateWithEdit());

    ASSERT_TRUE (p.project->restoreFromState (history.undo()));
    EXPECT_TRUE (p.project->getSongDocument().clips.empty());
    ASSERT_TRUE (p.project->restoreFromState (history.redo()));
    EXPECT_EQ (p.project->getSongDocument().clips.size(), 1u);
    EXPECT_EQ (p.project->getSongDocument().tempo, 133.0);
}

TEST_F (ProjectSongTest, AnUnreadableSongIsReportedAndKeptAsStored)
{
    ManualClockProject a;
    writeSong (a.project->getSongDocument());
    auto tree = a.project->saveToStateWithEdit();
    // The handle reaches into tree, so the change below damages the very snapshot that is restored
    // later.
    auto storedSong = tree.getChildWithName ("SongDocument");
    storedSong.getChildWithName ("Performances")
        .getChild (0)
        .getChildWithName ("MidiData")
        .setProperty ("data", "@@@@", nullptr);
    const auto damaged = storedSong.createCopy();

    ManualClockProject b;
    b.project->statusCallback = [this] (const juce::String& text) { statusTexts.push_back (text); };
    // The project already holds a readable song, so an empty clip list after the restore proves
    // that the old song was dropped and not kept in place of the unreadable one.
    writeSong (b.project->getSongDocument());
    ASSERT_TRUE (b.project->restoreFromState (tree)); // the rest of the project loads

    ASSERT_EQ (statusTexts.size(), 1u);
    EXPECT_TRUE (statusTexts[0].contains ("Invalid committed performance")) << statusTexts[0];
    EXPECT_TRUE (b.project->getSongDocumentStore().hasUnreadStoredSong());
    EXPECT_TRUE (b.project->getSongDocument().clips.empty()); // nothing of the last project's song

    // Saving writes the stored song back as it was, not an empty one.
    EXPECT_TRUE (b.project->saveToState().getChildWithName ("SongDocument").isEquivalentTo (damaged));

    // Once the song is edited, the document is what is saved.
    b.project->getSongDocumentStore().documentEdited();
    EXPECT_FALSE (b.project->saveToState().getChildWithName ("SongDocument").isEquivalentTo (damaged));
}

TEST_F (ProjectSongTest, SongDocumentsBeyondTheLimitsRefuseTheFileAndKeepTheOpenProject)
{
    ManualClockProject a;
    writeSong (a.project->getSongDocument());
    juce::String failure;
    ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    // Each case parses this text anew, so one case's damage does not carry over to the next.
    const auto text = file.loadFileAsString();

    const struct
    {
        const char* name;
        std::function<void (juce::XmlElement&)> damage;
    } cases[] = {
        { "newer song version", [] (juce::XmlElement& song) { song.setAttribute ("schemaVersion", 2); } },
        { "too many clips",
          [] (juce::XmlElement& song)
          {
              auto* clips = song.getChildByName ("Clips");

              // The saved song already has one clip, so adding the full limit gives one more than
              // is allowed.
              for (int i = 0; i < song::maxStoredListItems; ++i)
                  clips->createNewChildElement ("Clip");
          } },
    };

    for (const auto& c : cases)
    {
        auto xml = juce::parseXML (text);
        c.damage (*xml->getChildByName ("SongDocument"));
        const auto damagedFile = store.folder.getChildFile (juce::String (c.name) + ".klv");
        ASSERT_TRUE (damagedFile.replaceWithText (xml->toString()));

        ManualClockProject b;
        writeSong (b.project->getSongDocument());
        // Clip ids are random, so this song differs from the one in the file, and an equal tree
        // afterwards means that nothing of the file's song came in.
        const auto before = b.project->getSongDocument().toValueTree();
        EXPECT_FALSE (b.project->loadFromFile (damagedFile, &failure)) << c.name;
        EXPECT_TRUE (b.project->getSongDocument().toValueTree().isEquivalentTo (before)) << c.name;
    }
}

} // namespace
} // namespace kalvo
