#include "SongControllerTestSupport.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/MidiSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::SongFixture;

// A clip whose build failed is not tried again on the same inputs; editing its
// recipe tries it again. A clip whose notes are locked keeps them whatever
// changes in its recipe.
TEST_F (SongFixture, FailedAndNoteLockedClipsAreNotBuiltAgainForNothing)
{
    auto& matrix = project.getModulationMatrix();
    auto* midiSource = matrix.addMidiSource ("Keys");
    ASSERT_NE (midiSource, nullptr);
    ASSERT_FALSE (matrix.addRoute (midiSource->id, pattern->idString + ":velocityScale", 0.5f).isNull());

    auto& song = controller();
    const auto failing = song.addClipForState (choice (0), 0.0, 4.0);
    ASSERT_FALSE (failing.isNull());
    ASSERT_TRUE (preparationEnds());
    ASSERT_EQ (song.getDocument().findClip (failing)->status, song::SongClipStatus::captureRequired);

    // Without a change nothing is launched again: the clip never leaves its status.
    bool launchedAgain = false;
    song.onDocumentChanged = [&]
    {
        if (const auto* clip = song.getDocument().findClip (failing))
            launchedAgain = launchedAgain || clip->status != song::SongClipStatus::captureRequired;
    };
    song.scheduleUpdate();
    ASSERT_TRUE (preparationEnds());
    song.onDocumentChanged = nullptr;
    EXPECT_FALSE (launchedAgain);

    // Without the external source its recipe builds.
    auto& document = song.getDocument();
    const auto recipeId = document.findClip (failing)->recipeId;
    auto modulation = document.findRecipe (recipeId)->graph.getChildWithName ("ModulationMatrix");
    modulation.removeChild (modulation.getChildWithName ("Sources"), nullptr);
    modulation.removeChild (modulation.getChildWithName ("Routes"), nullptr);
    document.markRecipeChanged (recipeId);
    song.documentChanged();
    ASSERT_TRUE (preparationEnds());
    ASSERT_EQ (song.getDocument().findClip (failing)->status, song::SongClipStatus::ready);
    const auto built = song.getDocument().findClip (failing)->performance;
    ASSERT_NE (built, nullptr);

    song.setClipNotesLocked (failing, true);
    song.documentChanged (true); // every recipe counts as changed
    ASSERT_TRUE (preparationEnds());
    EXPECT_EQ (song.getDocument().findClip (failing)->performance, built);
    EXPECT_EQ (song.getClipStatusText (failing), "Locked notes");
}

// Deleting an instrument takes its song input away at the next refresh.
TEST_F (SongFixture, ADeletedInstrumentLosesItsSongInput)
{
    auto& song = controller();
    song.setSongModeEnabled (true);
    auto* other = test::loadPlainQuadrel (project);
    ASSERT_NE (other, nullptr);
    song.refreshMidiInputRouting();
    ASSERT_NE (test::findSongPlayer (*other->getTrack(), "input"), nullptr);

    const auto removedId = other->getId();
    project.removeNode (other);
    song.refreshMidiInputRouting();

    for (auto* track : project.getEdit()->getAudioTracks())
    {
        for (auto* plugin : track->pluginList)
        {
            if (auto* player = dynamic_cast<song::SongPlaybackPlugin*> (plugin))
            {
                EXPECT_NE (juce::Uuid (player->state[song::SongPlaybackPlugin::songInputNodeProperty].toString()),
                           removedId)
                    << track->getName();
            }
        }
    }

    ASSERT_NE (test::findSongPlayer (*synth->getTrack(), "input"), nullptr) << "the other instrument keeps its own";
}

} // namespace
} // namespace kalvo
