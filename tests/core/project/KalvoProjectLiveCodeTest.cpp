#include "support/ProjectTestHelpers.h"

#include "composition/generators/LiveCode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

constexpr float soundThreshold = 0.01f;
constexpr float silenceThreshold = 1.0e-4f;
constexpr double onsetTolerance = 0.025; // two 10 ms blocks

/** A live-code node into the built-in four-oscillator synth, into the Mixer. */
struct LiveCodeIntoSynth
{
    explicit LiveCodeIntoSynth (ManualClockProject& p) : project (*p.project)
    {
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        liveCode = dynamic_cast<LiveCode*> (project.addNode (std::make_unique<LiveCode>()));
        synth = test::loadPlainQuadrel (project);

        if (liveCode == nullptr || synth == nullptr)
            return;

        project.connectNodes (liveCode, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    KalvoProject& project;
    LiveCode* liveCode = nullptr;
    PluginNode* synth = nullptr;
};

TEST (KalvoProjectLiveCode, ALiveCodeNodeIntoASynthSoundsAtTheCycleTimesOfItsText)
{
    ManualClockProject p;
    LiveCodeIntoSynth graph (p);
    ASSERT_NE (graph.synth, nullptr);
    ASSERT_NE (graph.liveCode, nullptr);

    // A 4-beat cycle at 120 BPM lasts 2 s; the steps fall at 0.5 s and 1.5 s.
    graph.liveCode->setCode ("~ a3~0.25 ~ a3:1.0~0.25");
    const auto out = test::renderProject (p, 2.4);

    EXPECT_LT (test::peakBetween (out, 0.0, 0.49), silenceThreshold);
    EXPECT_NEAR (test::firstSoundAfter (out, 0.0, soundThreshold), 0.5, onsetTolerance);

    // The first note ended before the second began, which starts on time.
    EXPECT_LT (test::peakBetween (out, 1.3, 1.49), 0.5f * test::peakBetween (out, 0.5, 0.6));
    EXPECT_GT (test::peakBetween (out, 1.5 + onsetTolerance, 1.6), soundThreshold);
    EXPECT_NEAR (test::firstSoundAfter (out, 1.4, soundThreshold), 1.5, onsetTolerance);
    EXPECT_EQ (graph.synth->getActivityCount(), 2); // note-ons that reached the synth
}

TEST (KalvoProjectLiveCode, ATextTypedWhilePlayingTakesOverAtTheNextCycleBoundary)
{
    ManualClockProject p;
    LiveCodeIntoSynth graph (p);
    ASSERT_NE (graph.synth, nullptr);
    ASSERT_NE (graph.liveCode, nullptr);

    // A 2-beat cycle (1 s): the old text plays on the beat, the new one half a cycle later.
    graph.liveCode->setParameterValue ("cycleLength", 2.0f);
    graph.liveCode->setCode ("a3~0.25 ~");
    bool typed = false;

    const auto out = test::renderProject (p, 2.8,
                                          [&] (double seconds)
                                          {
                                              if (! typed && seconds >= 0.6)
                                              {
                                                  graph.liveCode->setCode ("~ a3~0.25");
                                                  typed = true;
                                              }
                                          });

    EXPECT_GT (test::peakBetween (out, 0.0, 0.1), soundThreshold); // the old text's cycle 0
    EXPECT_LT (test::peakBetween (out, 1.3, 1.49), silenceThreshold); // not the old note at 1.0
    EXPECT_NEAR (test::firstSoundAfter (out, 1.3, soundThreshold), 1.5, onsetTolerance);
    EXPECT_NEAR (test::firstSoundAfter (out, 2.3, soundThreshold), 2.5, onsetTolerance);

    // Three notes in all: none lost or doubled where the texts meet.
    EXPECT_EQ (graph.synth->getActivityCount(), 3);
    EXPECT_EQ (graph.liveCode->getActivityCount(), 0);
}

TEST (KalvoProjectLiveCode, ATextAskingMillionsOfNotesReachesTheSynthWithinTheBoundAndTheTransportKeepsItsBeat)
{
    ManualClockProject p;
    LiveCodeIntoSynth graph (p);
    ASSERT_NE (graph.synth, nullptr);
    ASSERT_NE (graph.liveCode, nullptr);

    // 16,777,216 notes a cycle; 4 s of song time at 120 BPM are 8 beats.
    graph.liveCode->setCode ("[[[[a3*64]*64]*64]*64]");
    bool thinned = false;
    test::renderProject (p, 4.0, [&] (double) { thinned = thinned || graph.liveCode->isThinningNotes(); });

    // The clock reached the beat the song time asks for (a block ahead at most) ...
    const auto beat = p.project->getCurrentBeat();
    EXPECT_NEAR (beat, 8.0, 0.05);

    // ... and the synth got the bound of every beat begun: 512 note-ons a second of song time.
    EXPECT_EQ (graph.synth->getActivityCount(), LiveCode::maxNotesPerBeat * ((int) std::floor (beat) + 1));
    EXPECT_TRUE (thinned);
}

} // namespace
} // namespace kalvo
