#include "SongControllerTestSupport.h"

#include "core/song/SongController.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvo
{
namespace
{

/** The song project's pattern and synth (part A, note 60 on every beat), and a
    second pattern into a second synth (part B, note 72 on beats 1 and 3); a clip
    of each over the first two bars, a recorder in front of each synth. */
struct TwoPartSong : public ::testing::Test, public test::SongProject
{
    void SetUp() override
    {
        setUp();
        CompositionNode* mixer = nullptr;

        for (const auto& n : project.getNodes())
            if (dynamic_cast<MixerNode*> (n.get()) != nullptr)
                mixer = n.get();

        otherSynth = test::addPatternVoice (project, mixer, { 1.0, 3.0 }, 72, 1);
        ASSERT_NE (otherSynth, nullptr);

        auto& song = controller();
        ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 8.0).isNull());
        song.refreshParameterBridge();

        for (const auto& c : song.getStateChoices())
        {
            if (c.endpointNodeId == otherSynth->getId())
            {
                ASSERT_FALSE (song.addClipForState (c, 0.0, 8.0).isNull());
            }
        }

        ASSERT_EQ (song.getDocument().parts.size(), 2u);
        ASSERT_TRUE (preparationEnds());
        partA = song.getDocument().clips[0].partId;
        partB = song.getDocument().clips[1].partId;
        recorderA = insertRecorder();
        recorderB = insertRecorder (otherSynth);
        ASSERT_NE (recorderA, nullptr);
        ASSERT_NE (recorderB, nullptr);
    }

    /** Plays the song's two bars, changing solo and mute at the bar line, and returns
        the notes each synth received in the second bar (once its first beat has passed). */
    std::pair<std::vector<int>, std::vector<int>> playChangingAtTheBar (const std::function<void()>& change)
    {
        constexpr double barSeconds = 2.0;
        constexpr int settledSample = (int) (4.2 * 24000.0);

        for (auto* r : { recorderA, recorderB })
        {
            r->seen.clear();
            r->notes.clear();
            r->blockStart = 0;
        }

        bool changed = false;
        test::renderProject (
            p, 2.0 * barSeconds,
            [&] (double seconds)
            {
                if (! changed && seconds >= barSeconds)
                {
                    change();
                    changed = true;
                }
            },
            480, [this] { EXPECT_EQ (controller().startPlayback (0.0), ""); });

        const auto secondBar = [] (const test::MidiRecorderPlugin& r)
        {
            std::vector<int> notes;

            for (size_t i = 0; i < r.seen.size(); ++i)
                if (r.seen[i] >= settledSample)
                    notes.push_back (r.notes[i]);

            return notes;
        };

        return { secondBar (*recorderA), secondBar (*recorderB) };
    }

    PluginNode* otherSynth = nullptr;
    test::MidiRecorderPlugin *recorderA = nullptr, *recorderB = nullptr;
    juce::Uuid partA, partB;
};

TEST_F (TwoPartSong, SoloAndMuteWhileTheSongPlaysDecideWhichPartsPlayersSound)
{
    // From beat 4.2 on: A plays 60 on beats 5, 6 and 7, B 72 on beats 5 and 7.
    const std::vector<int> a { 60, 60, 60 }, b { 72, 72 }, none;

    struct Case
    {
        const char* name;
        bool soloA, soloB, muteA, muteB;
        std::vector<int> heardA, heardB;
    };

    const Case cases[] = {
        { "neither soloed", false, false, false, false, a, b },
        { "A soloed", true, false, false, false, a, none },
        { "B soloed", false, true, false, false, none, b },
        { "both soloed", true, true, false, false, a, b },
        { "B muted", false, false, false, true, a, none },
        { "A soloed and muted", true, false, true, false, none, none },
        { "nothing soloed any more", false, false, false, false, a, b },
    };

    auto& song = controller();

    for (const auto& c : cases)
    {
        const auto [heardA, heardB] = playChangingAtTheBar (
            [&]
            {
                song.setPartSolo (partA, c.soloA);
                song.setPartSolo (partB, c.soloB);
                song.setPartMuted (partA, c.muteA);
                song.setPartMuted (partB, c.muteB);
            });
        EXPECT_EQ (heardA, c.heardA) << c.name;
        EXPECT_EQ (heardB, c.heardB) << c.name;
        ASSERT_TRUE (preparationEnds()) << c.name;
    }
}

} // namespace
} // namespace kalvo
