/*
 * Drives the learner through its two inputs and checks the events it sends on. Notes on the second
 * input are learned and turn port zero over to restyling; without them, the mode decides whether
 * port zero notes are learned, passed on or replaced by generated ones. Restyling pulls pitch and
 * velocity toward the learned profile by the similarity. Several tests edit the saved tree and
 * load it back, to reach profiles that playing notes would not easily produce.
 */
#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/style/StyleLearner.h"

using namespace kalvo;
using namespace kalvo::testing;

namespace
{
/** A learner that has learned five Cs from its second input. */
void teachCs (StyleLearner& learner)
{
    // With the default order of 2, the third note completes the first transition, so five notes
    // are enough to leave transitions behind. Using this input also makes the second input active,
    // which lasts until reset.
    for (int i = 0; i < 5; ++i)
        learner.receiveSecondaryEvent (makeEvent (Learn (60)));
}
}

TEST (StyleLearner, BothModePassesNotesUntilItHasLearnedATransition)
{
    StyleLearner learner;
    EventRecorder recorder (learner);
    recorder.run ({ On (60, 0.4), On (62, 0.4), On (63, 0.4) });

    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_FLOAT_EQ (recorder.events[0].note.velocity, 0.4f);
    EXPECT_FLOAT_EQ (recorder.events[1].note.velocity, 0.4f);

    // The third note completes the first transition and is itself restyled.
    const float mean = 0.8f * 0.95f * 0.95f * 0.95f + 0.4f * (1.0f - 0.95f * 0.95f * 0.95f);
    // Velocity moves by half the similarity, and the 0.7 here is its default: 0.65 of the played
    // 0.4 plus 0.35 of the mean. The mean starts at 0.8 and has learned 0.4 three times, the third
    // note included, which gives about 0.743 and a result of about 0.52.
    EXPECT_NEAR (recorder.events[2].note.velocity, 0.65f * 0.4f + 0.7f * mean / 2.0f, 1.0e-5f);
    EXPECT_EQ (recorder.events[2].note.pitch, 63);
}

TEST (StyleLearner, SimilarityPullsPitchAndVelocityTowardTheStyle)
{
    // At full similarity 62 goes all the way to the nearest learned C, 60, and at 0.5 it goes
    // halfway, to 61. Velocity goes only half as far toward the mean of 0.8: at 1.0, 0.4 becomes
    // 0.6, and at 0.5 it becomes 0.3 + 0.2 = 0.5. With similarity 0 nothing is pulled, but a
    // velocity below 0.01 is raised to it.
    const struct
    {
        float similarity;
        int pitchIn;
        float velocityIn;
        int pitchOut;
        float velocityOut;
    } cases[] {
        { 0.0f, 62, 0.5f, 62, 0.5f }, { 0.0f, 62, 0.001f, 62, 0.01f }, { 1.0f, 62, 0.4f, 60, 0.6f },
        { 1.0f, 74, 1.0f, 72, 0.9f }, { 0.5f, 62, 0.4f, 61, 0.5f },
    };

    for (const auto& c : cases)
    {
        StyleLearner learner;
        teachCs (learner);
        learner.setSimilarity (c.similarity);
        EventRecorder recorder (learner);
        recorder.run ({ On (c.pitchIn, c.velocityIn) });

        ASSERT_EQ (recorder.events.size(), 1u);
        EXPECT_EQ (recorder.events[0].note.pitch, c.pitchOut) << c.similarity;
        EXPECT_NEAR (recorder.events[0].note.velocity, c.velocityOut, 1.0e-5f) << c.similarity;
    }
}

TEST (StyleLearner, FlatHistogramKeepsEveryPitchClass)
{
    StyleLearner learner;
    teachCs (learner);
    auto tree = learner.saveState();
    tree.setProperty ("pitchHistogram", "", nullptr);
    learner.loadState (tree);
    learner.setSimilarity (1.0f);

    EventRecorder recorder (learner);
    recorder.run ({ On (61), On (66) });
    EXPECT_EQ (recorder.noteOnPitches(), (std::vector<int> { 61, 66 }));
}

TEST (StyleLearner, SecondInputTurnsPortZeroIntoRestylingUntilReset)
{
    StyleLearner learner;
    learner.setMode (StyleLearner::learnOnly);
    learner.setSimilarity (1.0f);
    teachCs (learner);
    // A copy, so the comparison below shows that the 62 played on port zero was restyled without
    // being learned.
    const auto learned = learner.getProfile().pitchClassHistogram;

    EventRecorder recorder (learner);
    recorder.run ({ On (62) });
    EXPECT_EQ (recorder.noteOnPitches().back(), 60);
    EXPECT_EQ (learner.getProfile().pitchClassHistogram, learned);

    learner.reset();
    EXPECT_FALSE (learner.isSecondInputActive());
    // With the second input inactive again, learn-only mode passes the note on unchanged, even at
    // full similarity.
    recorder.run ({ On (62) });
    EXPECT_EQ (recorder.noteOnPitches().back(), 62);
}

TEST (StyleLearner, ClearTakesEffectAtTheNextPortZeroEvent)
{
    StyleLearner learner;
    teachCs (learner);
    // The first call only arms the request and the second confirms it. Nothing is erased yet, as
    // the transitions checked next are still there.
    EXPECT_FALSE (learner.requestClear());
    EXPECT_TRUE (learner.requestClear());
    EXPECT_FALSE (learner.getProfile().transitions.empty());

    EventRecorder recorder (learner);
    // A note-off is enough to carry out the clear; it need not be a note that would be learned.
    recorder.run ({ Off (60) });
    EXPECT_TRUE (learner.getProfile().transitions.empty());
    EXPECT_FLOAT_EQ (learner.getProfile().pitchClassHistogram[0], 0.0f);
}

TEST (StyleLearner, GenerateModeEmitsAtTheStylesDensity)
{
    StyleLearner learner;
    learner.setMode (StyleLearner::generate);
    teachCs (learner);
    learner.reset();
    EventRecorder recorder (learner);

    // Eight quarter beats make 2 beats in all. When one note ends at the moment the next begins,
    // the note-off comes first. The last note starts at beat 2 and has no note-off yet, because
    // the clock stops there.
    std::vector<Step> quarterBeats (8, Adv (0.25));
    recorder.run (quarterBeats);

    // Density 2: a note every half beat, each ended after its 0.5 beat.
    EXPECT_EQ (recorder.describe(), "+48@0.5 -48@1 +48@1 -48@1.5 +48@1.5 -48@2 +48@2");
    for (const auto& e : recorder.events)
        EXPECT_DOUBLE_EQ (e.note.duration, 0.5);
}

TEST (StyleLearner, FirstGeneratedPitchLiesInTheBaseOctave)
{
    StyleLearner learner;
    auto tree = learner.saveState();
    juce::ValueTree context ("Context");
    context.setProperty ("pitchClasses", "3,7", nullptr);
    for (int pc : { 2, 5, 9 })
    {
        juce::ValueTree e ("E");
        e.setProperty ("pc", pc, nullptr);
        // An interval this wide would leave the octave if it were added to a pitch. The first note
        // has no pitch before it, so only the pitch class may count.
        e.setProperty ("iv", 30, nullptr);
        context.appendChild (e, nullptr);
    }
    // A ValueTree is a handle to shared data, so appending to the child found here changes the
    // tree that is loaded next.
    tree.getChildWithName ("StyleTransitions").appendChild (context, nullptr);
    learner.loadState (tree);

    // Several seeds, so that different entries get picked. The reset in each round makes the pitch
    // a first one again, and base octave 4 spans 48 to 59.
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        learner.setRandomSeed (seed);
        learner.reset();
        const int pitch = learner.generateNextPitch();
        EXPECT_GE (pitch, 48);
        EXPECT_LE (pitch, 59);
    }
}

TEST (StyleLearner, DurationsWithoutWeightsLoadWithWeightOne)
{
    StyleLearner learner;
    auto tree = learner.saveState();
    tree.setProperty ("commonDurations", "0.5,1.0", nullptr);
    tree.setProperty ("durationWeights", "", nullptr);
    learner.loadState (tree);

    // The two lists run in parallel, one weight for each duration, so they have to come out with
    // the same length.
    EXPECT_EQ (learner.getProfile().rhythmDurations, (std::vector<double> { 0.5, 1.0 }));
    EXPECT_EQ (learner.getProfile().rhythmWeights, (std::vector<float> { 1.0f, 1.0f }));
}

TEST (StyleLearner, LearnedProfileSurvivesSaveAndLoad)
{
    StyleLearner learner;
    learner.setOrder (1);
    learner.setTemperature (0.2f);
    learner.setSimilarity (0.4f);
    // Learns a whole list first and then single notes from the second input, so the saved profile
    // holds the results of both ways of learning.
    learner.learnFromNotes (
        { Note { 0.0, 0.5, 60 }, Note { 0.5, 0.5, 64 }, Note { 1.0, 1.0, 67 }, Note { 2.0, 1.0, 72 } });
    for (int pitch : { 60, 62, 64, 62 })
        learner.receiveSecondaryEvent (makeEvent (Learn (pitch, 0.6)));

    const auto tree = learner.saveState();
    StyleLearner loaded;
    loaded.loadState (tree);

    // Saving the loaded learner again and comparing trees covers whatever is saved, including
    // properties that have no check of their own here.
    EXPECT_TRUE (loaded.saveState().isEquivalentTo (tree));
    EXPECT_EQ (loaded.getProfile().transitions.size(), learner.getProfile().transitions.size());
    EXPECT_EQ (loaded.getStatusText(), learner.getStatusText());
    EXPECT_EQ (loaded.getStatusText(),
               "o1 t0.20  " + juce::String ((int) learner.getProfile().transitions.size()) + " ctx");
}
