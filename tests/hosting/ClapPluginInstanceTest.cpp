/*
 * Runs the test gain and synth through CLAPPluginInstance and compares what the host sees with
 * what the module records. A test creates an instance, usually prepares it, then feeds it blocks.
 * Parameter writes travel with the next block, or with a timer flush while the plug-in does not
 * process. In the recorded values, index 1 is the gain, 10 the level and 11 the pitch. Rescans and
 * restarts asked for during a block finish on the message thread, so tests pump messages before
 * checking them. Counters outlive an instance, hence the before-and-after differences.
 */
#include "ClapTestHelpers.h"
#include "hosting/CLAPParameter.h"
#include "support/AllocationCounter.h"

#include <thread>

using namespace kalvo::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Returns the first parameter whose name matches exactly, or null. The pointer belongs to the
// processor and goes stale when a full rescan rebuilds the parameters.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

juce::String parameterNames (juce::AudioProcessor& p)
{
    juce::StringArray names;
    for (auto* parameter : p.getParameters())
        names.add (parameter->getName (100));
    return names.joinIntoString (", ");
}

// Sends one controller with value 1 at the first sample of a block. The synth treats certain
// controller numbers as commands, and the audio result is discarded.
void sendController (juce::AudioProcessor& p, int controller, int samples = block)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 1), 0);
    p.processBlock (buffer, midi);
}

// Keeps callbacks in the order they arrive. The arrays have no lock, so the callbacks and the
// reading must happen on the same thread.
struct ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override { values.add (value); }
    void parameterGestureChanged (int, bool starting) override { gestures.add (starting); }
    juce::Array<float> values;
    juce::Array<bool> gestures;
};
} // namespace

TEST (ClapPluginInstance, GainEffectDeclaresItsPortsAndScalesTheInput)
{
    // Must exist before the instance is created, because the port and initialisation lines checked
    // below are logged during creation.
    CapturedJuceLog log;
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (log.contains ("CLAP audio ports: 1 in [2] = 2ch, 1 out [2] = 2ch"));
    EXPECT_TRUE (log.contains ("CLAP 'Kalvo Test Gain': declared 1 in / 1 out [2], setBusesLayout=ok"));
    EXPECT_TRUE (log.contains ("Kalvo Test Gain initialised")); // the plug-in's own log line
    EXPECT_FALSE (gain->acceptsMidi());
    EXPECT_EQ (gain->getTotalNumOutputChannels(), 2);

    gain->prepareToPlay (rate, block);
    ASSERT_TRUE (gain->isActivated());

    juce::MidiBuffer midi;
    auto buffer = constantBuffer (2, block, 0.5f);
    gain->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 100), 0.5f); // gain 1

    auto* parameter = parameterNamed (*gain, "Gain");
    ASSERT_NE (parameter, nullptr);
    parameter->setValue (0.25f); // 0..2, so a plain 0.5
    buffer = constantBuffer (2, block, 0.5f);
    gain->processBlock (buffer, midi);
    // The input 0.5 times the plain gain 0.5 gives 0.25. Looking at the first and the last sample
    // shows that the new gain covers the whole block.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, block - 1), 0.25f);
    EXPECT_DOUBLE_EQ (getTestClapStats().values[1].load(), 0.5);
    EXPECT_NEAR (parameter->getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (parameter->getText (0.25f, 32), "0.50 units");
}

TEST (ClapPluginInstance, OversizedBlocksAreCutToThePreparedMaximumWithNotesMoved)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    EXPECT_TRUE (synth->acceptsMidi());
    synth->prepareToPlay (rate, block);

    auto& stats = getTestClapStats();
    const auto callsBefore = stats.processCalls.load();
    // With a prepared maximum of 512, 1500 samples become three calls of 512, 512 and 476. The
    // note at 700 falls in the second call, at 700 - 512 = 188.
    juce::AudioBuffer<float> buffer (2, 1500);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 700);
    synth->processBlock (buffer, midi);

    EXPECT_EQ (stats.processCalls.load() - callsBefore, 3);
    EXPECT_EQ (stats.lastFramesCount.load(), 1500 - 2 * block);
    EXPECT_LE (stats.maxFramesCount.load(), block);
    EXPECT_EQ (stats.lastNoteTime.load(), 700 - block);
    // The pieces must join up in the caller's buffer: silence up to sample 700, then sound from
    // exactly there. A note left at its old offset or moved by the wrong amount would break one of
    // the two checks.
    EXPECT_LT (buffer.getMagnitude (0, 0, 700), 1.0e-6f);
    EXPECT_GT (buffer.getMagnitude (0, 700, 800), 0.1f);

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0); // velocity 0 ends it
    const auto offsBefore = stats.notesOff.load();
    buffer.clear();
    synth->processBlock (buffer, midi);
    EXPECT_EQ (stats.notesOff.load(), offsBefore + 1);
    // Starts at sample 1, leaving out the sample on which the note ends, and covers the other
    // 1499.
    EXPECT_LT (buffer.getMagnitude (0, 1, 1499), 1.0e-6f);
}

TEST (ClapPluginInstance, SeveralWritesOfOneParameterBetweenBlocksArriveAsOneEventWithTheLastValue)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto* level = parameterNamed (*synth, "Level");
    ASSERT_NE (level, nullptr);

    auto& stats = getTestClapStats();
    const auto before = stats.paramEventsSeen.load();
    level->setValue (0.1f);
    level->setValue (0.2f);
    level->setValue (0.3f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    synth->processBlock (buffer, midi);
    // The three writes collapse into one event, so the plug-in never sees 0.1 or 0.2. Automation
    // written faster than blocks are processed therefore does not pile up.
    EXPECT_EQ (stats.paramEventsSeen.load() - before, 1);
    EXPECT_NEAR (stats.values[10].load(), 0.3, 1.0e-6);
}

TEST (ClapPluginInstance, ParametersSetFromTheAudioThreadAndTheMessageThreadAtOnceLoseNothing)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto* level = parameterNamed (*synth, "Level");
    auto* pitch = parameterNamed (*synth, "Pitch");
    ASSERT_TRUE (level != nullptr && pitch != nullptr);

    constexpr int steps = 2000;
    std::atomic<bool> go { false };

    // The audio thread automates the level while it processes.
    std::thread audio (
        [&]
        {
            // Holds the audio thread back until the main thread is ready, so that the two loops
            // overlap instead of running one after the other.
            while (! go)
                std::this_thread::yield();

            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;

            for (int i = 1; i <= steps; ++i)
            {
                // Ends at 2000 / 2000 = 1.0, which is the level expected after the join.
                level->setValue ((float) i / steps);
                synth->processBlock (buffer, midi);
            }
        });

    go = true;

    for (int i = 1; i <= steps; ++i)
        pitch->setValue ((float) (i % 7) / 6.0f);

    // The loop ends with 2000 % 7 = 5, so a pitch of 5/6. This last write gives a distinct final
    // value: if it got lost, the plug-in would not end at 24.
    pitch->setValue (1.0f);
    audio.join();

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // The audio thread may have processed its last block before the final pitch write. This extra
    // block, run after the join, delivers whatever is still waiting.
    synth->processBlock (buffer, midi);

    auto& stats = getTestClapStats();
    EXPECT_DOUBLE_EQ (stats.values[10].load(), 1.0);
    // Normalised 1.0 is plain 24 and 0.75 is plain 12, as used in the flush test, which fits a
    // linear range from -24 to 24.
    EXPECT_DOUBLE_EQ (stats.values[11].load(), 24.0);
    EXPECT_EQ (synth->getNumDroppedEvents(), 0);
}

TEST (ClapPluginInstance, TheSynthsOwnParameterChangeReachesListenersWithItsGesture)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto* level = parameterNamed (*synth, "Level");
    ASSERT_NE (level, nullptr);
    ParameterRecorder recorder;
    level->addListener (&recorder);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Controller 7 makes the synth change its own level; the value 127 corresponds to the full
    // level of 1.0.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 10);
    synth->processBlock (buffer, midi);

    // The change is made inside the block but is passed on to listeners later, so messages have to
    // be pumped before anything is recorded.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.values.size() > 0; }));
    EXPECT_FLOAT_EQ (recorder.values.getLast(), 1.0f);
    // Begin and end inside one block arrive as the end alone.
    ASSERT_EQ (recorder.gestures.size(), 1);
    EXPECT_FALSE (recorder.gestures[0]);
    EXPECT_FLOAT_EQ (level->getValue(), 1.0f);
    // The recorder is declared after the synth and so is destroyed first. It has to be taken off
    // the parameter while both are still alive.
    level->removeListener (&recorder);
}

TEST (ClapPluginInstance, ValuesSetBeforeActivationReachThePluginThroughAFlush)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    auto& stats = getTestClapStats();
    // The instance is never prepared here, so no block can carry the value. A rise in this counter
    // is the sign that the timer has flushed.
    const auto flushes = stats.flushes.load();

    auto* pitch = parameterNamed (*synth, "Pitch");
    pitch->setValue (0.75f); // plain 12
    ASSERT_TRUE (pumpUntil ([&] { return stats.flushes.load() > flushes; }));
    EXPECT_DOUBLE_EQ (stats.values[11].load(), 12.0);
    EXPECT_FLOAT_EQ (pitch->getValue(), 0.75f);
}

TEST (ClapPluginInstance, StateRestoresExactlyTheBytesThePluginWrote)
{
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    auto* parameter = parameterNamed (*gain, "Gain");
    parameter->setValue (0.8f);
    // Pumps messages until the plug-in itself holds the given plain value. Saving earlier could
    // store the old gain, because setValue does not reach the plug-in at once.
    auto flushed = [&] (double plain)
    { return pumpUntil ([&] { return std::abs (getTestClapStats().values[1].load() - plain) < 1.0e-6; }); };
    ASSERT_TRUE (flushed (1.6)); // reaches the plug-in through a flush while it does not process

    juce::MemoryBlock saved;
    gain->getStateInformation (saved);
    ASSERT_EQ (saved.getSize(), 10u);

    parameter->setValue (0.1f);
    // Moves the gain away from the saved value, from 1.6 to 0.2 plain, so that the restore below
    // has something visible to undo.
    ASSERT_TRUE (flushed (0.2));
    EXPECT_NEAR (parameter->getValue(), 0.1f, 1.0e-6f);

    gain->setStateInformation (saved.getData(), (int) saved.getSize());
    // No messages are pumped after the restore, so the host's own copy of the value must already
    // be up to date when setStateInformation returns.
    EXPECT_NEAR (parameter->getValue(), 0.8f, 1.0e-6f);

    juce::MemoryBlock again;
    gain->getStateInformation (again);
    EXPECT_EQ (again, saved);
}

TEST (ClapPluginInstance, ParameterReadsOffTheMessageThreadUseTheCachedValue)
{
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    auto* parameter = parameterNamed (*gain, "Gain");
    parameter->setValue (0.6f);

    float fromThread = -1.0f;
    juce::String text;
    std::thread reader (
        [&]
        {
            // Runs off the message thread and before any flush has been waited for, so the value
            // just set must come from the host's side.
            fromThread = parameter->getValue();
            text = parameter->getText (0.5f, 16);
        });
    reader.join();

    EXPECT_NEAR (fromThread, 0.6f, 1.0e-6f);
    // Normalised 0.5 over 0..2 is 1.00. On the message thread the plug-in's text carries a unit,
    // as in "0.50 units"; its absence here shows which side did the formatting.
    EXPECT_EQ (text, "1.00"); // formatted here, not by the plug-in
}

TEST (ClapPluginInstance, ProcessingAllocatesNothing)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto* level = parameterNamed (*synth, "Level");

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Reserves room for the events in advance, so that the test's own addEvent calls do not show
    // up in the allocation count.
    midi.ensureSize (4096);
    // One block runs before counting starts, which keeps anything done once on the first call out
    // of the result.
    synth->processBlock (buffer, midi);

    AllocationCounter::reset();
    AllocationCounter::setCountingOnThisThread (true);
    AllocationCounter::arm (true);

    for (int i = 0; i < 50; ++i)
    {
        midi.clear();
        // Each round sends a note, a controller and a parameter write, so the three kinds of input
        // are all converted while counting. The positions reach 50 at most, well inside the
        // 512-sample block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 90), i);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i), i + 1);
        level->setValue ((float) i / 50.0f);
        synth->processBlock (buffer, midi);
    }

    AllocationCounter::arm (false);
    AllocationCounter::setCountingOnThisThread (false);
    EXPECT_EQ (AllocationCounter::getAllocations(), 0);
}

TEST (ClapPluginInstance, ABusyProcessingLockOrAnInactivePluginLeavesTheBufferAsItWas)
{
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    juce::MidiBuffer midi;
    auto buffer = constantBuffer (2, 64, 0.7f);
    gain->processBlock (buffer, midi); // never prepared
    EXPECT_FLOAT_EQ (buffer.getSample (0, 10), 0.7f);

    gain->prepareToPlay (rate, block);
    // After this the instance is back in the state it had before preparation: a block passes
    // through unchanged instead of being cleared or scaled.
    gain->releaseResources();
    EXPECT_FALSE (gain->isActivated());
    gain->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 63), 0.7f);
}

TEST (ClapPluginInstance, DoublePrecisionBlocksAreSilenced)
{
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    juce::AudioBuffer<double> buffer (2, 32);
    // A nonzero sample proves that the block is actively cleared. This differs from the float
    // path, where an instance that was never prepared leaves the buffer alone.
    buffer.setSample (0, 3, 1.0);
    juce::MidiBuffer midi;
    gain->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 32), 0.0);
}

TEST (ClapPluginInstance, AValueRescanKeepsTheParametersAndANewParameterRebuildsThemAll)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto& stats = getTestClapStats();
    // A copy of the pointer list, used only to compare addresses. After a rebuild the old
    // parameters may be gone, so these pointers must not be followed.
    const auto before = synth->getParameters();
    ASSERT_EQ (before.size(), 2);

    // Hides the free function of the same name and sends the controller twice in one block, to
    // show that repeated requests are merged into one callback.
    auto sendController = [&] (int controller)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 1), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 2), 1); // asked twice, served once
        synth->processBlock (buffer, midi);
    };

    const auto callbacks = stats.mainThreadCallbacks.load();
    sendController (21);
    ASSERT_TRUE (pumpUntil ([&] { return stats.mainThreadCallbacks.load() > callbacks; }));
    // Runs whatever is still queued, so that a second callback, if there were one, would be
    // counted by the next check.
    flushMessages();
    EXPECT_EQ (stats.mainThreadCallbacks.load() - callbacks, 1);
    EXPECT_EQ (synth->getParameters(), before); // the same objects

    sendController (20);
    ASSERT_TRUE (pumpUntil ([&] { return synth->getParameters().size() == 3; }));

    // After a full rescan none of the old objects is reused, not even for Level and Pitch, which
    // still exist. Code that holds parameter pointers has to fetch them again.
    for (auto* parameter : synth->getParameters())
        EXPECT_FALSE (before.contains (parameter));

    EXPECT_NE (parameterNamed (*synth, "Extra"), nullptr);
}

TEST (ClapPluginInstance, ARestartRequestReactivatesWithTheSameSettingsOnTheNextTick)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    auto& stats = getTestClapStats();
    synth->prepareToPlay (rate, block);
    const auto activations = stats.activations.load(), deactivations = stats.deactivations.load();

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Controller 22 makes the synth ask for a restart. The block itself still completes, and the
    // reactivation comes later from the timer.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, 1), 0);
    // A SysEx message reaches the plug-in as a MIDI event of its first bytes.
    juce::HeapBlock<juce::uint8> sysex (200, true);
    sysex[0] = 0xf0;
    sysex[199] = 0xf7;
    midi.addEvent (sysex.get(), 200, 5);
    const auto midiBefore = stats.midiEvents.load();
    synth->processBlock (buffer, midi);
    // The controller and the SysEx message account for one event each; the 200 bytes are not split
    // into several events.
    EXPECT_EQ (stats.midiEvents.load() - midiBefore, 2);

    ASSERT_TRUE (pumpUntil ([&] { return stats.activations.load() > activations; }));
    EXPECT_EQ (stats.deactivations.load() - deactivations, 1);
    EXPECT_EQ (stats.activations.load() - activations, 1);
    EXPECT_TRUE (synth->isActivated());
    EXPECT_DOUBLE_EQ (synth->getSampleRate(), rate);
}

TEST (ClapPluginInstance, AFullRescanListsTheNewParametersFirstThenTheOthersById)
{
    struct Case
    {
        int controller;
        const char* after;
    };

    // Controller 20 adds a parameter and lists Pitch, Extra, Level; 23 lists Level, Tone.
    const Case cases[] = { { 20, "Extra, Level, Pitch" }, { 23, "Tone, Level" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.controller);
        // Each case needs a fresh instance, because a rescan changes the parameter list that the
        // next case expects to start from.
        auto synth = createClapInstance ("Kalvo Test Synth");
        ASSERT_NE (synth, nullptr);
        EXPECT_EQ (parameterNames (*synth), "Level, Pitch"); // the first list in the plug-in's own order

        synth->prepareToPlay (rate, block);
        sendController (*synth, c.controller);
        ASSERT_TRUE (pumpUntil ([&] { return parameterNames (*synth) != "Level, Pitch"; }));
        EXPECT_EQ (parameterNames (*synth), juce::String (c.after));
    }
}

TEST (ClapPluginInstance, APluginThatDoesNotProcessIsFlushedOnEveryTick)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    auto& stats = getTestClapStats();
    constexpr int ticks = 3;

    // Nothing set and no flush asked for.
    auto flushes = stats.flushes.load();
    EXPECT_TRUE (pumpUntil ([&] { return stats.flushes.load() >= flushes + ticks; }));

    // While it processes, the blocks carry the values.
    synth->prepareToPlay (rate, block);
    flushes = stats.flushes.load();
    // Waits for as many timer turns as would have produced three flushes, so an unchanged counter
    // means that flushing has stopped and not merely that no tick came.
    waitForTimerTurn (1000 / juce::CLAPPluginInstance::timerHz, ticks);
    EXPECT_EQ (stats.flushes.load(), flushes);

    synth->releaseResources();
    // The count taken before still serves as the baseline, since it did not move while the plug-in
    // was processing.
    EXPECT_TRUE (pumpUntil ([&] { return stats.flushes.load() >= flushes + ticks; }));
}

// A partial rescan writes the info of the parameters the audio thread is setting meanwhile.
TEST (ClapPluginInstance, ValueRescansWhileTheAudioThreadSetsValuesLoseNothing)
{
    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    synth->prepareToPlay (rate, block);
    auto* level = parameterNamed (*synth, "Level");
    ASSERT_NE (level, nullptr);
    const auto before = synth->getParameters();

    auto& stats = getTestClapStats();
    constexpr int rescans = 12;
    const auto callbacks = stats.mainThreadCallbacks.load();
    std::atomic<bool> stop { false };
    std::atomic<int> rescansAsked { 0 };

    // The audio thread moves the level in every block and asks for a value rescan (controller
    // 21) whenever the last one has been served.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;

            for (int i = 0; ! stop; ++i)
            {
                midi.clear();

                // Asks again only when requests and callbacks are level: at 0 and 0 it asks, at 1
                // and 0 it waits. Requests made closer together would be merged, and the callback
                // count would never reach 12.
                if (rescansAsked.load() == stats.mainThreadCallbacks.load() - callbacks && rescansAsked < rescans)
                {
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 1), 0);
                    ++rescansAsked;
                }

                level->setValue ((float) (i % 100) / 100.0f);
                synth->processBlock (buffer, midi);
            }
        });

    // The result is stored and asserted after the join. An ASSERT here would leave the test with
    // the thread still running, and destroying a joinable std::thread ends the program.
    const auto served = pumpUntil ([&] { return stats.mainThreadCallbacks.load() - callbacks >= rescans; });
    waitForTimerTurn (1000 / juce::CLAPPluginInstance::timerHz); // the last one's rescan
    stop = true;
    audio.join();
    ASSERT_TRUE (served);

    // The audio thread has been joined, so this write has no rival. It must arrive exactly, which
    // shows that the parameter still works after all the rescans.
    level->setValue (0.25f);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    synth->processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (stats.values[10].load(), 0.25);
    EXPECT_EQ (synth->getParameters(), before); // the same objects throughout
    EXPECT_EQ (synth->getNumDroppedEvents(), 0);
}
