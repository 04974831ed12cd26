#include "TakeFixture.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using MixLanesFixture = test::SynthTakeFixture;

// A take writes the mix controls that moved (the synth's gain, under an LFO) into
// lanes; the many that did not move add none, except into a lane the song already
// has, which keeps the take's value over the take.
TEST_F (MixLanesFixture, OnlyControlsThatMovedGetLanesOfTheirOwn)
{
    auto& song = controller();
    song.refreshParameterBridge();
    const song::ParameterAddress gain { synth->getId(), "gain" }, pan { synth->getId(), "pan" };
    const auto panLane = song.getOrCreateAutomationLane (pan, juce::Uuid::null());
    const auto lanesBefore = song.getDocument().automation.size();

    ASSERT_EQ (song.startRecording(), "");
    play (400);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    std::vector<const song::SongAutomationLane*> added;

    for (size_t i = lanesBefore; i < document.automation.size(); ++i)
        added.push_back (&document.automation[i]);

    ASSERT_EQ (added.size(), 1u) << "one lane: the gain the LFO moved";
    EXPECT_EQ (added[0]->address, gain);
    EXPECT_GT (added[0]->envelopes.at (0).points.size(), 2u);

    const auto panned = std::find_if (document.automation.begin(), document.automation.end(),
                                      [&] (const song::SongAutomationLane& l) { return l.id == panLane; });
    ASSERT_NE (panned, document.automation.end());
    ASSERT_EQ (panned->envelopes.size(), 2u) << "the lane's own envelope and the take's";
    const auto& take = panned->envelopes.back();
    EXPECT_DOUBLE_EQ (take.lengthBeats, 8.0);
    ASSERT_EQ (take.points.size(), 2u);
    EXPECT_EQ (take.points[0].value, take.points[1].value);
}

} // namespace
} // namespace kalvo
