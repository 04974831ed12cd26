/*
 * Checks that recalling a scene brings back a transposer's semitones but leaves alone the ratio,
 * names and canvas position edited after the scene was stored. Each row of the table pairs an edit
 * with a reader that turns the edited value into text. The test runs each row twice, once through
 * an instant apply and once through a crossfade driven to its end, with a fresh host and scene
 * manager each time.
 */
#include "support/FakeSceneHost.h"

#include "song/scenes/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo
{
namespace
{

using test::FakeSceneHost;

/** What the user changed on the transposer after storing the scene, and how to
    read it back: a recall brings the scene's settings back and keeps this. */
struct LaterChange
{
    const char* name;
    std::function<void (TransposeTransformer&)> change;
    std::function<juce::String (const TransposeTransformer&)> read;
};

const LaterChange laterChanges[] = {
    { "time ratio",
      [] (auto& n)
      {
          n.ratioNum = 3;
          n.ratioDen = 2;
      },
      [] (const auto& n) { return juce::String (n.ratioNum) + "/" + juce::String (n.ratioDen); } },
    { "name", [] (auto& n) { n.name = "Lifter"; }, [] (const auto& n) { return n.name; } },
    { "display name", [] (auto& n) { n.displayName = "Drop"; }, [] (const auto& n) { return n.displayName; } },
    { "canvas position",
      [] (auto& n)
      {
          n.posX = 300.0f;
          n.posY = -40.0f;
      },
      [] (const auto& n) { return juce::String (n.posX) + "," + juce::String (n.posY); } },
};

TEST (SceneRecallKeepsNodePlacement, ARecallRestoresSettingsAndKeepsWhatWasChangedSince)
{
    for (bool crossfade : { false, true })
    {
        for (const auto& c : laterChanges)
        {
            SCOPED_TRACE (juce::String (c.name) + (crossfade ? " (crossfade)" : " (instant)"));
            FakeSceneHost host;
            SceneManager scenes;
            auto* transpose = host.add<TransposeTransformer>();
            transpose->setSemitones (5);
            scenes.storeScene (0, host);

            // Moves the setting away from the stored 5, so that a 5 at the end can only come from
            // the recall.
            transpose->setSemitones (-7);
            c.change (*transpose);
            const auto changed = c.read (*transpose);

            if (crossfade)
            {
                host.playing = true;
                scenes.recallScene (0, host, 4.0);
                ASSERT_TRUE (scenes.isCrossfading());
                // Four beats at 120 BPM last 4 * 60 / 120 = 2 seconds, so this one advance covers
                // the whole fade.
                scenes.advance (4.0 * 60.0 / 120.0, 120.0, host);
                ASSERT_FALSE (scenes.isCrossfading());
            }
            else
            {
                scenes.applyScene (0, host);
            }

            EXPECT_EQ (transpose->getSemitones(), 5) << "the scene was recalled";
            EXPECT_EQ (c.read (*transpose), changed);
        }
    }
}

} // namespace
} // namespace kalvo
