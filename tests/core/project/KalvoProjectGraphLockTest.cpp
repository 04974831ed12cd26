/*
 * Edits a project's graph for at least a second and a half while playback runs, to catch deadlocks
 * and crashes between node edits and the clock's ticks. Each cycle adds four connected nodes, may
 * remove earlier ones and changes the tempo. The vector of raw pointers mirrors the project's
 * nodes apart from the mixer, so a node has to leave it when it is removed.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A group terminal: the router passes events through it. */
struct GroupTerminal : public CompositionNode
{
    GroupTerminal() : CompositionNode (NodeType::groupInput) {}
    void advance (double) override {}
    void reset() override {}
};

// Sixteen notes, a quarter of a beat apart and half that long, so a note starts or ends every
// eighth of a beat.
std::unique_ptr<Pattern> makeBusyPattern()
{
    auto pattern = std::make_unique<Pattern>();

    for (int i = 0; i < 16; ++i)
    {
        Note note;
        note.start = i * 0.25;
        note.duration = 0.125;
        note.pitch = 48 + i;
        pattern->addNote (note);
    }

    return pattern;
}

TEST (KalvoProjectGraphLock, NodeEditsWhileTheClockRunsNeitherDeadlockNorCrash)
{
    auto engine = engine::test::makeTestEngine();
    KalvoProject project (*engine);

    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    project.setTempo (999.0); // as many ticks and notes as the clock gives
    project.startPlayback();

    std::vector<CompositionNode*> live;
    juce::Random random (7);
    // The loop ends once both 1.5 s and 50 cycles are done. Fifty cycles include the full
    // clear-out at cycle 39, even on a slow machine.
    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    int cycles = 0;

    while (juce::Time::getMillisecondCounter() < deadline || cycles < 50)
    {
        auto* pattern = project.addNode (makeBusyPattern());
        auto* terminal = project.addNode (std::make_unique<GroupTerminal>());
        auto* rhythm = project.addNode (std::make_unique<Rhythm>());
        auto* synth = test::loadPlainQuadrel (project);
        ASSERT_NE (synth, nullptr);

        // The notes reach the synth's track through the group terminal.
        project.connectNodes (pattern, 0, terminal, 0);
        project.connectNodes (terminal, 0, synth, 0);
        project.connectNodes (rhythm, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
        live.insert (live.end(), { pattern, terminal, rhythm, synth });

        // Remove a random earlier node, and now and then everything but the mixer.
        if (live.size() > 12)
        {
            // Each cycle adds four nodes and this takes one, so removals begin in the fourth
            // cycle, at 16 nodes.
            const auto index = (size_t) random.nextInt ((int) live.size());
            project.removeNode (live[index]);
            live.erase (live.begin() + (long) index);
        }

        if (cycles % 40 == 39)
        {
            for (auto* n : live)
                project.removeNode (n);

            live.clear();
        }

        project.setTempo (random.nextBool() ? 999.0 : 500.0);
        ++cycles;
    }

    EXPECT_TRUE (project.isPlaying());
    // Even at the slower 500 BPM, 1.5 s is 12.5 beats, so a clock that kept running is past 10.
    EXPECT_GT (project.getClock().getPosition(), 10.0);

    project.stop();
    // The mixer was never put in the list, hence the one extra.
    EXPECT_EQ (project.getNodes().size(), live.size() + 1);

    project.removeAllNodes();
    EXPECT_TRUE (project.getNodes().empty());
}

} // namespace
} // namespace kalvo
