/*
 * Drives node kinds in several settings with generated input and checks rules that must hold for
 * any input, instead of exact traces. Factories in a shared list build a fresh node per run, a
 * generator writes scripts in which each note-on gets its note-off, and a counter on the node's
 * output tells whether anything still sounds after a drain and a reset. A second test does the
 * same while bypassing and modulating the node at random. The third checks that frozen random
 * kinds play the same four beats again.
 */
#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/style/StyleLearner.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"

#include <functional>
#include <memory>
#include <random>

using namespace kalvo;
using namespace kalvo::testing;

namespace
{
using Factory = std::function<std::unique_ptr<Transformer>()>;

// Returns a factory, so that a run can build its own node with setUp already applied.
template <typename Kind>
Factory kind (std::function<void (Kind&)> setUp = {})
{
    return [setUp]
    {
        auto node = std::make_unique<Kind>();
        if (setUp)
            setUp (*node);
        return std::unique_ptr<Transformer> (std::move (node));
    };
}

/** Every kind, some in more than one setting. */
const std::vector<std::pair<const char*, Factory>>& everyKind()
{
    // The names are more than labels: the frozen test skips entries that end in "both" or contain
    // "order", so renaming one can change what is tested there.
    static const std::vector<std::pair<const char*, Factory>> kinds {
        { "gate short", kind<GateLength> ([] (auto& t) { t.setAmount (0.3f); }) },
        { "gate long", kind<GateLength> ([] (auto& t) { t.setAmount (3.0f); }) },
        { "latch", kind<Latch>() },
        { "round robin cycle", kind<MidiRoundRobin>() },
        { "round robin random", kind<MidiRoundRobin> ([] (auto& t) { t.setMode (MidiRoundRobin::random); }) },
        { "round robin ping-pong", kind<MidiRoundRobin> ([] (auto& t) { t.setMode (MidiRoundRobin::pingPong); }) },
        { "note delay", kind<NoteDelay> (
                            [] (auto& t)
                            {
                                t.setPitchOffset (5);
                                t.setFeedback (0.7f);
                                t.setRepeats (4);
                            }) },
        { "probability gate", kind<ProbabilityGate>() },
        { "set channel", kind<SetMidiChannel> ([] (auto& t) { t.setChannel (9); }) },
        { "transpose", kind<TransposeTransformer> ([] (auto& t) { t.setSemitones (30); }) },
        { "arpeggiator up/down", kind<Arpeggiator> (
                                     [] (auto& t)
                                     {
                                         t.setPattern (Arpeggiator::upDown);
                                         t.setOctaveRange (3);
                                     }) },
        { "arpeggiator random long gate", kind<Arpeggiator> (
                                              [] (auto& t)
                                              {
                                                  t.setPattern (Arpeggiator::randomOrder);
                                                  // A gate of 2.5 steps makes each note overlap the
                                                  // following ones. As the order is random, a pitch
                                                  // can start again while it still sounds.
                                                  t.setGateLength (2.5f);
                                              }) },
        { "chord", kind<ChordGenerator> (
                       [] (auto& t)
                       {
                           t.setChordType (4);
                           t.setInversion (1);
                       }) },
        { "scale quantizer", kind<ScaleQuantizer> (
                                 [] (auto& t)
                                 {
                                     // The scripts use 13 neighbouring pitches, more than the
                                     // scale has tones in that span, so different keys land on the
                                     // same output pitch and overlap there.
                                     t.setScaleName ("Blues");
                                     t.setRootNote (3);
                                 }) },
        { "euclidean", kind<EuclideanRhythm> (
                           [] (auto& t)
                           {
                               t.setPatternShape (7, 4, 1);
                               t.setStepLength (0.25);
                           }) },
        { "humanize", kind<Humanize> (
                          [] (auto& t)
                          {
                              t.setTimingAmount (1.0f);
                              t.setVelocityAmount (1.0f);
                          }) },
        { "strum random", kind<Strum> (
                              [] (auto& t)
                              {
                                  t.setDirection (Strum::strumRandom);
                                  // The script advances by up to 0.4 beats at a time, so a key may
                                  // be released before its strummed note was sent as well as
                                  // after.
                                  t.setSpread (0.2);
                              }) },
        { "velocity scaler", kind<VelocityScaler> ([] (auto& t) { t.setOffset (-0.3f); }) },
        { "note filter", kind<NoteFilter> ([] (auto& t) { t.setPitchRange (50, 70); }) },
        { "random transpose", kind<RandomTranspose>() },
        { "markov both", kind<MarkovChain>() },
        { "markov order 2", kind<MarkovChain> (
                                [] (auto& t)
                                {
                                    t.setOrder (2);
                                    t.setTemperature (0.9f);
                                }) },
        { "markov generate", kind<MarkovChain> (
                                 [] (auto& t)
                                 {
                                     // Training happens inside the factory, before a test sets its
                                     // callback, so anything sent meanwhile is not counted.
                                     t.setMode (MarkovChain::learn);
                                     for (int pitch : { 60, 62, 64, 60, 67, 65, 64, 62, 60 })
                                         t.receiveNoteEvent (makeEvent (On (pitch)));
                                     // The training note-ons have no note-offs. The reset closes
                                     // that phase before the node starts to generate.
                                     t.reset();
                                     t.setMode (MarkovChain::generate);
                                 }) },
        { "style learner both", kind<StyleLearner>() },
        { "style learner generate", kind<StyleLearner> (
                                        [] (auto& t)
                                        {
                                            // In generate mode the node needs material to draw
                                            // from, so the phrase is learned before the mode is
                                            // set.
                                            t.learnFromNotes ({ Note { 0.0, 0.5, 60 }, Note { 0.5, 0.25, 62 },
                                                                Note { 1.0, 1.0, 67 }, Note { 2.0, 0.5, 64 },
                                                                Note { 2.5, 0.5, 62 } });
                                            t.setMode (StyleLearner::generate);
                                        }) },
    };
    return kinds;
}

/** A random script in which every note-on gets its note-off: a few pitches
        and channels, overlapping and repeated keys, uneven ticks. */
std::vector<Step> randomScript (std::mt19937& random, int length)
{
    // Of the ten actions, 0 to 3 strike a key, 4 to 6 release one and 7 to 9 advance the clock.
    // With 13 pitches on 3 channels, a script of 60 steps easily strikes a key that is already
    // down.
    std::uniform_int_distribution<int> pitchPick (55, 67), channelPick (1, 3), action (0, 9);
    std::uniform_real_distribution<double> tick (0.0, 0.4);
    // One entry per open note-on. A key struck twice is listed twice and so gets two note-offs.
    std::vector<std::pair<int, int>> sounding;
    std::vector<Step> script;

    for (int i = 0; i < length; ++i)
    {
        const int a = action (random);
        if (a < 4)
        {
            const int pitch = pitchPick (random), channel = channelPick (random);
            // The action number also varies the note: 0 gives velocity 0.2 and a last argument of
            // 0.25, 3 gives 0.5 and 1.0.
            script.push_back (On (pitch, 0.1 + 0.1 * (a + 1), channel, 0.25 * (a + 1)));
            sounding.push_back ({ pitch, channel });
        }
        else if (a < 7 && ! sounding.empty())
        {
            // Needs a list that is not empty, since size() - 1 would wrap around at zero; the
            // condition above sees to that. Picking at random makes the release order differ from
            // the strike order.
            const auto index = std::uniform_int_distribution<size_t> (0, sounding.size() - 1) (random);
            script.push_back (Off (sounding[index].first, sounding[index].second));
            sounding.erase (sounding.begin() + (std::ptrdiff_t) index);
        }
        else
        {
            // Also reached by actions 4 to 6 when nothing sounds. Action 9 is an advance of zero
            // beats, which a node must cope with like any other.
            script.push_back (Adv (a == 9 ? 0.0 : tick (random)));
        }
    }

    // Closes what is still open. Without this a stuck note could come from the script and not from
    // the node.
    for (const auto& [pitch, channel] : sounding)
        script.push_back (Off (pitch, channel));
    return script;
}

/** Lets every delayed event fall due, then stops as the transport does. */
void drainAndStop (Transformer& transformer)
{
    // Twenty beats in half-beat ticks, so that late note-offs come out on the clock and are not
    // cut short by the reset.
    for (int i = 0; i < 40; ++i)
        transformer.advance (0.5);
    // Some notes do not end with time: a latch holds its last chord through any number of ticks,
    // and the reset has to release it.
    transformer.reset();
}
}

TEST (TransformerProperties, NoSequenceOfNoteOnsAndNoteOffsLeavesAStuckNoteInAnyKind)
{
    // One generator with a fixed seed serves all kinds, so a failure can be repeated. Adding or
    // moving a kind changes the scripts of those after it.
    std::mt19937 random (20261221);

    for (const auto& [name, make] : everyKind())
    {
        for (int run = 0; run < 40; ++run)
        {
            auto transformer = make();
            transformer->setRandomSeed ((std::uint64_t) run + 1);
            SoundingCounter counter;
            const auto script = randomScript (random, 60);
            EventRecorder driver (*transformer);
            // Set after the recorder was constructed on the same node, so that the counter is the
            // receiver while the script runs. The recorder only feeds the steps in.
            transformer->setNoteEventCallback ([&counter] (const NoteEvent& e) { counter.receive (e); });
            driver.run (script);

            drainAndStop (*transformer);

            EXPECT_EQ (counter.totalSounding(), 0) << name << ", run " << run;
            // One report per kind is enough. The expectation does not end the test, so the
            // remaining kinds still get their turn.
            if (counter.totalSounding() != 0)
                break;
        }
    }
}

// Each step may be preceded by a change of bypass or modulation, so notes start under one state
// and end under another. The final count must be zero all the same.
TEST (TransformerProperties, BypassingAndModulatingWhileNotesSoundLeavesNoStuckNote)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (const auto& [name, make] : everyKind())
    {
        for (int run = 0; run < 40; ++run)
        {
            auto transformer = make();
            transformer->setRandomSeed ((std::uint64_t) run + 1);
            SoundingCounter counter;
            const auto script = randomScript (random, 60);
            EventRecorder driver (*transformer);
            transformer->setNoteEventCallback ([&counter] (const NoteEvent& e) { counter.receive (e); });

            for (const auto& step : script)
            {
                // Toggles in about 8 of 100 steps, which leaves stretches long enough for notes to
                // begin and end on either side of a change.
                if (unit (random) < 0.08f)
                    transformer->enabled = ! transformer->enabled;

                // Modulates all parameters together. The factor lies between -1 and 1 and is
                // multiplied by the full width of the range: for 0..4 a draw of 0.9 gives 0.8 * 4
                // = 3.2, which can push a value past its end.
                if (unit (random) < 0.15f)
                    for (const auto& parameter : transformer->parameters)
                        transformer->setParameterModulation (
                            parameter.id, (2.0f * unit (random) - 1.0f) * (parameter.maximum - parameter.minimum));
                // Steps are run one by one, so that the changes above fall between them.
                driver.run ({ step });
            }

            // The last toggle may have left the node bypassed; the drain should start from the
            // same state in each run. The modulation stays as it is.
            transformer->enabled = true;
            drainAndStop (*transformer);

            EXPECT_EQ (counter.totalSounding(), 0) << name << ", run " << run;
            if (counter.totalSounding() != 0)
                break;
        }
    }
}

// The same input is played twice from beat 0 with a reset in between, and a frozen node must
// answer with the same text both times. Kinds without randomness are left out, as freezing has
// nothing to hold there.
TEST (TransformerProperties, FrozenKindsRepeatTheirOutputEveryFourBeats)
{
    for (const auto& [name, make] : everyKind())
    {
        auto transformer = make();
        // Kinds that learn from their input change between the spans by design.
        if (! transformer->usesRandomness() || juce::String (name).endsWith ("both")
            || juce::String (name).contains ("order"))
            continue;

        transformer->setRandomSeed (99);
        transformer->setFrozen (true);
        EventRecorder recorder (*transformer);

        // One four-beat span of input, ending with everything released.
        std::vector<Step> span;
        // Eight notes of a quarter beat with a quarter beat of rest fill 8 * 0.5 = 4 beats. The
        // pitches are 60 65 70 63 68 61 66 71, with none repeated, so swapped or shifted draws
        // show up in the text.
        for (int i = 0; i < 8; ++i)
            span.insert (span.end(), { On (60 + (i * 5) % 12), Adv (0.25), Off (60 + (i * 5) % 12), Adv (0.25) });

        recorder.run (span);
        // Runs before the text is taken, so that note-offs sent by the reset belong to the
        // comparison. The second pass does the same.
        transformer->reset();
        const auto first = recorder.describe();
        recorder.events.clear();
        recorder.times.clear();
        // The clock must go back as well as the lists; otherwise the second pass would be stamped
        // from beat 4 on and never match.
        recorder.now = 0.0;

        recorder.run (span);
        transformer->reset();
        EXPECT_EQ (recorder.describe(), first) << name;
    }
}
