#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/TransposeTransformer.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace kalvo;
using namespace kalvo::testing;

TEST (Transformer, DisabledNodePassesEventsUnchangedAndStillCountsNoteOns)
{
    ChordGenerator chord;
    chord.enabled = false;
    EventRecorder recorder (chord);

    // Enabled, the chord would add tones to both notes. The count of 2 shows that note-offs are
    // not counted.
    recorder.run ({ On (60), On (62), Off (60), Off (62) });

    EXPECT_EQ (recorder.describe(), "+60 +62 -60 -62");
    EXPECT_EQ (chord.getActivityCount(), 2);
}

TEST (Transformer, DisabledNodeStillReleasesItsPendingEvents)
{
    NoteDelay delay;
    delay.setRepeats (1);
    EventRecorder recorder (delay);

    recorder.run ({ On (60) });
    // The repeat was scheduled while the node was enabled, so switching it off must not lose it.
    delay.enabled = false;
    recorder.run ({ Adv (0.25) });

    EXPECT_EQ (recorder.describe(), "+60 +60@0.25");
}

TEST (Transformer, NoteOffFollowsThePitchItsNoteOnBecameAfterTheAmountChanged)
{
    TransposeTransformer transpose;
    transpose.setSemitones (5);
    EventRecorder recorder (transpose);

    recorder.run ({ On (60) });
    // Pitch 60 is sounding as 65 here. Its note-off must still be 65, since 67 would leave 65
    // hanging; only the next note-on uses 7.
    transpose.setSemitones (7);
    recorder.run ({ Off (60), On (60), Off (60) });

    EXPECT_EQ (recorder.describe(), "+65 -65 +67 -67");
}

TEST (Transformer, RepeatedNoteOnKeepsEverySoundingPairUntilItsNoteOff)
{
    TransposeTransformer transpose;
    transpose.setSemitones (5);
    EventRecorder recorder (transpose);

    recorder.run ({ On (60) });
    transpose.setSemitones (7);
    // Two note-ons of 60 now sound as 65 and 67. Each note-off ends one of them, the oldest first.
    recorder.run ({ On (60), Off (60), Off (60) });

    EXPECT_EQ (recorder.describe(), "+65 +67 -65 -67");
    EXPECT_EQ (transpose.getNumSoundingPairs(), 0u);
}

TEST (Transformer, ChordNoteOffReleasesTheTonesItsNoteOnSentEvenAfterTheChordChanged)
{
    ChordGenerator chord;
    EventRecorder recorder (chord);

    recorder.run ({ On (60) });
    // The default chord sent 64 and 67 before the root 60. The note-off must repeat those pitches,
    // whatever the new type would give.
    chord.setChordType (5);
    recorder.run ({ Off (60) });

    EXPECT_EQ (recorder.describe(), "+64 +67 +60 -64 -67 -60");
}

TEST (Transformer, PairsAreKeptApartByChannel)
{
    TransposeTransformer transpose;
    transpose.setSemitones (2);
    EventRecorder recorder (transpose);

    recorder.run ({ On (60, 0.8, 1) });
    transpose.setSemitones (4);
    // The note-offs come in the opposite order to the note-ons, so matching by pitch alone, oldest
    // first, would wrongly release 62 first.
    recorder.run ({ On (60, 0.8, 2), Off (60, 2), Off (60, 1) });

    EXPECT_EQ (recorder.describe(), "+62 +64/c2 -64/c2 -62");
}

TEST (Transformer, PendingEventLeavesOnTheAdvanceThatBringsItDue)
{
    NoteDelay delay;
    delay.setDelay (0.5);
    delay.setRepeats (1);
    EventRecorder recorder (delay);

    recorder.run ({ On (60), Adv (0.25) });
    EXPECT_EQ (recorder.describe(), "+60");

    // Advances add up: 0.25 + 0.25 reaches the delay of 0.5.
    recorder.run ({ Adv (0.25) });
    EXPECT_EQ (recorder.describe(), "+60 +60@0.5");
}

TEST (Transformer, EventsDueTogetherLeaveInTheOrderTheyWereScheduled)
{
    NoteDelay delay;
    delay.setRepeats (3);
    delay.setPitchOffset (1);
    EventRecorder recorder (delay);

    // One advance covers all three repeats, so each carries the time of that advance, 1, and not
    // its own due time. The pitch offset accumulates: 61, 62, 63.
    recorder.run ({ On (60), Adv (1) });

    EXPECT_EQ (recorder.describe(), "+60 +61@1 +62@1 +63@1");
}

TEST (Transformer, ResetSendsPendingNoteOffsAndDropsPendingNoteOns)
{
    NoteDelay delay;
    delay.setRepeats (1);
    EventRecorder recorder (delay);

    recorder.run ({ On (60), Off (60) });
    // A repeated note-on and its note-off are both waiting. Reset sends the off at once, hence the
    // second "-60", and the later advance adds nothing.
    delay.reset();
    recorder.run ({ Adv (1) });

    EXPECT_EQ (recorder.describe(), "+60 -60 -60");
    EXPECT_TRUE (delay.getPendingEvents().empty());
}

TEST (Transformer, ResetReleasesRemappedNotesThatStillSound)
{
    TransposeTransformer transpose;
    transpose.setSemitones (5);
    EventRecorder recorder (transpose);

    recorder.run ({ On (60) });
    // No note-off for 60 ever arrives, so reset itself must end the sounding 65.
    transpose.reset();

    EXPECT_EQ (recorder.describe(), "+65 -65");
    EXPECT_EQ (transpose.getNumSoundingPairs(), 0u);
}

TEST (Transformer, FrozenNodeRepeatsItsDrawsEveryFourBeats)
{
    ProbabilityGate gate;
    gate.setRandomSeed (11);
    gate.setFrozen (true);
    EventRecorder recorder (gate);

    std::vector<Step> span;
    // 16 steps of 0.25 make exactly 4 beats, so the second run starts where the frozen draws
    // repeat. Distinct pitches show which draws let a note through.
    for (int i = 0; i < 16; ++i)
        span.insert (span.end(), { On (60 + i), Off (60 + i), Adv (0.25) });

    recorder.run (span);
    const auto first = recorder.noteOnPitches();
    // Clears only the log; the gate keeps its position.
    recorder.events.clear();
    recorder.run (span);

    EXPECT_EQ (recorder.noteOnPitches(), first);
    // A gate that passed nothing or everything would also repeat itself, so both cases are ruled
    // out.
    EXPECT_FALSE (first.empty());
    EXPECT_LT (first.size(), 16u);
}

TEST (Transformer, SavesItsTypeAndEnabledFlag)
{
    TransposeTransformer transpose;
    transpose.enabled = false;
    const auto tree = transpose.saveState();

    EXPECT_EQ (tree.getProperty ("transformerType").toString(), "Transpose");
    EXPECT_FALSE ((bool) tree.getProperty ("enabled"));
    // The literal number makes the test fail if the stored value of the node type changes.
    EXPECT_EQ ((int) tree.getProperty ("type"), 3);

    EXPECT_EQ (transpose.name, "Transpose");

    TransposeTransformer loaded;
    loaded.loadState (tree);
    EXPECT_FALSE (loaded.enabled);
}

TEST (Transformer, MessageThreadSettersWaitForTheGraphLock)
{
    ChordGenerator chord;
    NoteDelay delay;
    TransposeTransformer transpose;
    juce::CriticalSection graphLock;

    const std::pair<CompositionNode*, std::function<void()>> setters[] {
        { &chord, [&] { chord.setChordType (3); } },
        { &delay, [&] { delay.setDelay (1.0); } },
        { &transpose, [&] { transpose.setSemitones (4); } },
    };

    for (const auto& [node, set] : setters)
    {
        node->graphLock = &graphLock;
        std::atomic<bool> holding { false }, released { false };

        std::thread clockThread (
            [&]
            {
                const juce::ScopedLock lock (graphLock);
                holding = true;
                juce::Thread::sleep (20);
                released = true;
            });

        // Without this wait the setter could take the lock before the thread does, and the check
        // below would fail.
        while (! holding)
            std::this_thread::yield();
        set();
        // The flag is set before the lock is let go, so a setter that waited must find it true.
        EXPECT_TRUE (released);
        clockThread.join();
    }
}
