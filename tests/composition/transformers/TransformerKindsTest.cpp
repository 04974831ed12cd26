/*
 * Runs transformer nodes on short scripts of note-ons, note-offs and clock advances and compares
 * what comes out with a written trace. A table pairs a factory, a script and the expected text,
 * and one test walks it with a fresh node and a fresh recorder per row. The later tests read the
 * recorder's events or the node itself for what the trace leaves out, such as velocities, pending
 * delays and status texts. The last two change settings or bypass the node between a note-on and
 * its note-off, so there the order of calls is the thing under test.
 */
#include <gtest/gtest.h>

#include "TransformerTestSupport.h"

#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/ChordGenerator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/GateLength.h"
#include "composition/transformers/Humanize.h"
#include "composition/transformers/Latch.h"
#include "composition/transformers/MidiRoundRobin.h"
#include "composition/transformers/NoteDelay.h"
#include "composition/transformers/NoteFilter.h"
#include "composition/transformers/ProbabilityGate.h"
#include "composition/transformers/RandomTranspose.h"
#include "composition/transformers/ScaleQuantizer.h"
#include "composition/transformers/SetMidiChannel.h"
#include "composition/transformers/Strum.h"
#include "composition/transformers/TransposeTransformer.h"
#include "composition/transformers/VelocityScaler.h"

#include <functional>
#include <set>
#include <memory>

using namespace kalvo;
using namespace kalvo::testing;

namespace
{
// One row of the table. The node is stored as a factory and not as an object, because nodes keep
// state between events and the table itself is shared and const.
struct KindCase
{
    const char* name;
    std::function<std::unique_ptr<Transformer>()> make;
    std::vector<Step> script;
    // The trace in output order: + is a note-on, - a note-off, then the pitch, /c the channel and
    // @ the beat. Channel 1 and beat 0 are left out, so "+61/c2" is a note-on on channel 2 before
    // any time has passed. The beat is the recorder's clock after the advance that let the event
    // out, not the exact moment inside it. Velocity is not part of the text.
    const char* expected;
};

// Wraps the construction of a node in a function that can be called later. Kind is named by the
// caller, which fixes the type of setUp, so the rows can pass lambdas taking auto&.
template <typename Kind>
std::function<std::unique_ptr<Transformer>()> make (std::function<void (Kind&)> setUp = {})
{
    // setUp is captured by value, since the returned function lives on in the static table long
    // after this call has ended.
    return [setUp]
    {
        auto node = std::make_unique<Kind>();
        // Rows that test the defaults pass no setUp, and calling an empty std::function would
        // throw std::bad_function_call.
        if (setUp)
            setUp (*node);
        return std::unique_ptr<Transformer> (std::move (node));
    };
}

const std::vector<KindCase>& kindCases()
{
    // Rows set only what they need and lean on the defaults for the rest: a delay of 0.25 beats
    // with 3 repeats, arpeggiator steps of 0.25, round robin channels 1 to 4. Changing such a
    // default breaks rows that never mention it. Ping-pong over 1 to 4, for example, must give the
    // channels 1 2 3 4 3 2 1 2, with 4 and 1 not played twice in a row.
    static const std::vector<KindCase> cases {
        { "gate half length ends the note itself and swallows the source note-off",
          make<GateLength> ([] (auto& t) { t.setAmount (0.5f); }),
          { On (60), Adv (0.5), Adv (0.5), Off (60), Adv (1) },
          "+60 -60@0.5" },
        { "gate double length outlasts the source note-off",
          make<GateLength> ([] (auto& t) { t.setAmount (2.0f); }),
          { On (60), Adv (1), Off (60), Adv (1) },
          "+60 -60@2" },
        { "latch holds a released chord until a new one is struck",
          make<Latch>(),
          { On (60), On (64), On (67), Off (60), Off (64), Off (67), On (62) },
          "+60 +64 +67 -60 -64 -67 +62" },
        { "latch ignores an already latched key while another is held",
          make<Latch>(),
          { On (60), On (64), Off (64), On (64) },
          "+60 +64" },
        { "latch releases each latched note on its own channel",
          make<Latch>(),
          { On (60, 0.8, 2), On (64, 0.8, 5), Off (60, 2), Off (64, 5), On (62) },
          "+60/c2 +64/c5 -60/c2 -64/c5 +62" },
        { "round robin cycles the channel range",
          make<MidiRoundRobin>(),
          { On (60), On (61), On (62), On (63), On (64) },
          "+60 +61/c2 +62/c3 +63/c4 +64" },
        { "round robin ping-pongs without repeating the ends",
          make<MidiRoundRobin> ([] (auto& t) { t.setMode (MidiRoundRobin::pingPong); }),
          { On (1), On (2), On (3), On (4), On (5), On (6), On (7), On (8) },
          "+1 +2/c2 +3/c3 +4/c4 +5/c3 +6/c2 +7 +8/c2" },
        { "round robin note-off takes its note-on's channel",
          make<MidiRoundRobin>(),
          { On (60), On (61), On (62), Off (60) },
          "+60 +61/c2 +62/c3 -60" },
        { "round robin keeps the channel of every repeated note-on",
          make<MidiRoundRobin>(),
          { On (60), On (60), Off (60), Off (60) },
          "+60 +60/c2 -60 -60/c2" },
        { "round robin with a single channel sends everything there",
          make<MidiRoundRobin> (
              [] (auto& t)
              {
                  // Random mode would make the trace unpredictable with a wider range; with one
                  // channel to draw from the result is fixed.
                  t.setMode (MidiRoundRobin::random);
                  t.setChannelRange (5, 5);
              }),
          { On (60), On (61), Off (60) },
          "+60/c5 +61/c5 -60/c5" },
        { "delay echoes until the velocity falls below audibility",
          make<NoteDelay> ([] (auto& t) { t.setFeedback (0.1f); }),
          { On (60, 1.0), Adv (0.25), Adv (0.25), Adv (0.25), Adv (0.25) },
          "+60 +60@0.25 +60@0.5" },
        { "delay echoes stop above the top of the MIDI range",
          make<NoteDelay> (
              [] (auto& t)
              {
                  // On (100) gives echoes at 112 and 124. The next would be 136, above 127, so it
                  // is dropped and not clamped, although the default of 3 repeats would still
                  // allow it.
                  t.setPitchOffset (12);
                  // Full feedback keeps the echoes at the velocity of the note, so that the pitch
                  // limit is what ends them here.
                  t.setFeedback (1.0f);
              }),
          { On (100), Adv (0.25), Adv (0.25), Adv (0.25) },
          "+100 +112@0.25 +124@0.5" },
        { "delay echoes the note-off so every echo keeps its length",
          make<NoteDelay> (
              [] (auto& t)
              {
                  // With one repeat, the note-on from beat 0 comes back at 0.25 and the note-off
                  // from 0.125 comes back at 0.375. Both are late by the same 0.25, so the echo
                  // lasts 0.125 beats like the note itself.
                  t.setRepeats (1);
                  t.setFeedback (1.0f);
              }),
          { On (60), Adv (0.125), Off (60), Adv (0.125), Adv (0.125) },
          "+60 -60@0.125 +60@0.25 -60@0.375" },
        { "probability 0 drops every note-on but passes its note-off",
          make<ProbabilityGate> ([] (auto& t) { t.setProbability (0.0f); }),
          { On (60), Off (60) },
          "-60" },
        { "probability 1 passes every note",
          make<ProbabilityGate> ([] (auto& t) { t.setProbability (1.0f); }),
          { On (60), On (62), Off (60) },
          "+60 +62 -60" },
        { "set channel moves note-ons and note-offs",
          make<SetMidiChannel> ([] (auto& t) { t.setChannel (3); }),
          { On (60), Off (60) },
          "+60/c3 -60/c3" },
        { "transpose clamps at the top of the range",
          make<TransposeTransformer> ([] (auto& t) { t.setSemitones (48); }),
          { On (100), Off (100) },
          "+127 -127" },
        { "arpeggiator plays held notes upwards, each 0.8 of a step",
          make<Arpeggiator>(),
          { On (64), On (60), On (67), Adv (0.25), Adv (0.25), Adv (0.25), Adv (0.25) },
          "+60@0.25 -60@0.5 +64@0.5 -64@0.75 +67@0.75 -67@1 +60@1" },
        { "arpeggiator plays four steps in a one-beat tick",
          make<Arpeggiator>(),
          { On (60), On (64), On (67), Adv (1) },
          "+60@1 +64@1 +67@1 +60@1" },
        { "arpeggiator down over two octaves repeats the order per octave",
          make<Arpeggiator> (
              [] (auto& t)
              {
                  // The downward order runs within an octave while the octaves go up: 67 64 60
                  // first, then the same shape twelve higher, 79 76 72.
                  t.setPattern (Arpeggiator::down);
                  t.setOctaveRange (2);
                  // One step per beat, so the single advance of 6 beats plays six steps, and they
                  // all carry @6. Their note-offs are not out yet when that advance returns, which
                  // is why the trace has none.
                  t.setRate (1.0);
              }),
          { On (60), On (64), On (67), Adv (6) },
          "+67@6 +64@6 +60@6 +79@6 +76@6 +72@6" },
        { "arpeggiator up/down does not repeat the ends",
          make<Arpeggiator> (
              [] (auto& t)
              {
                  // Four held notes make a cycle of 2 * 4 - 2 = 6 steps: 60 62 64 65 64 62. The
                  // seventh beat starts the cycle again with 60, which shows that neither end is
                  // doubled.
                  t.setPattern (Arpeggiator::upDown);
                  t.setRate (1.0);
              }),
          { On (60), On (62), On (64), On (65), Adv (7) },
          "+60@7 +62@7 +64@7 +65@7 +64@7 +62@7 +60@7" },
        { "arpeggiator stops at once when every note is released",
          make<Arpeggiator>(),
          { On (60), Adv (0.25), Off (60), Adv (0.25), Adv (0.25) },
          "+60@0.25 -60@0.5" },
        { "chord sends the upper tones first and releases every tone",
          make<ChordGenerator>(),
          { On (60), Off (60) },
          "+64 +67 +60 -64 -67 -60" },
        { "octave chord clamps its top tone",
          make<ChordGenerator> ([] (auto& t) { t.setChordType (10); }),
          { On (120) },
          "+127 +120" },
        { "inverted major raises the lowest tones",
          make<ChordGenerator> ([] (auto& t) { t.setInversion (2); }),
          { On (60) },
          "+76 +67 +72" },
        { "scale quantizer snaps to C major, ties downwards",
          make<ScaleQuantizer>(),
          { On (61), On (66), On (64), Off (61) },
          "+60 +65 +64 -60" },
        { "scale quantizer keeps results inside the MIDI range",
          make<ScaleQuantizer> (
              [] (auto& t)
              {
                  // With root 1 the scale has the pitch classes 1, 3, 5, 8 and 10. The nearest
                  // scale tone to 127 is 128, which does not exist in MIDI, so the result has to
                  // be 125. In the same way 0 goes up to 1, as the next tone below would be
                  // negative.
                  t.setScaleName ("Pentatonic Major");
                  t.setRootNote (1);
              }),
          { On (127), On (0), Off (127), Off (0) },
          "+125 +1 -125 -1" },
        { "euclidean 3 in 8 hits steps 0, 3 and 6 with the held note",
          make<EuclideanRhythm>(),
          { On (62), Adv (0.5), Adv (0.5), Adv (0.5), Adv (0.5), Adv (0.5), Adv (0.5), Adv (0.5), Adv (0.5) },
          "+62@0.5 -62@1 +62@2 -62@2.5 +62@3.5 -62@4" },
        { "euclidean sends nothing without a held note", make<EuclideanRhythm>(), { On (62), Off (62), Adv (4) }, "" },
        { "humanize with zero amounts passes notes at once",
          make<Humanize> (
              [] (auto& t)
              {
                  // The script has no advance, so even a small delay would keep an event out of
                  // the trace and fail the row.
                  t.setTimingAmount (0.0f);
                  t.setVelocityAmount (0.0f);
              }),
          { On (60), Off (60) },
          "+60 -60" },
        { "strum spreads a chord upwards and delays each note-off alike",
          make<Strum> ([] (auto& t) { t.setSpread (0.25); }),
          { On (67), On (60), On (64), Adv (0.25), Adv (0.25), Adv (0.25), Off (60), Off (64), Off (67), Adv (0.25),
            Adv (0.25) },
          "+60@0.25 +64@0.5 +67@0.75 -60@0.75 -64@1 -67@1.25" },
        { "strum down reverses the chord",
          make<Strum> (
              [] (auto& t)
              {
                  // Without spread the three notes fall due together and only their order tells
                  // the direction. They still wait for the first advance, because the strum has to
                  // collect the chord before it can sort it: struck as 60 67 64, sent as 67 64 60.
                  t.setSpread (0.0);
                  t.setDirection (Strum::strumDown);
              }),
          { On (60), On (67), On (64), Adv (0.25) },
          "+67@0.25 +64@0.25 +60@0.25" },
        { "strum drops a note that ends within its tick", make<Strum>(), { On (60), Off (60), Adv (0.25) }, "" },
        { "note filter drops note-ons outside the window, not their note-offs",
          make<NoteFilter> ([] (auto& t) { t.setPitchRange (60, 72); }),
          { On (59), Off (59), On (60), On (73) },
          "-59 +60" },
        { "random transpose with equal bounds shifts by that amount",
          make<RandomTranspose> (
              [] (auto& t)
              {
                  // Equal bounds leave one possible draw, so the trace is fixed: 60 + 5 = 65. The
                  // note-off must be shifted like its note-on, or 65 would keep sounding.
                  t.setMinSemitones (5);
                  t.setMaxSemitones (5);
              }),
          { On (60), Off (60) },
          "+65 -65" },
        { "velocity scaler leaves pitches and note-offs alone",
          make<VelocityScaler> ([] (auto& t) { t.setCurve (2.0f); }),
          { On (60), Off (60) },
          "+60 -60" },
    };
    return cases;
}
}

TEST (TransformerKinds, EachKindTurnsItsInputIntoTheExpectedEvents)
{
    for (const auto& c : kindCases())
    {
        // Adds the name of the row to a failure message, since the line number is the same for the
        // whole table.
        SCOPED_TRACE (c.name);
        // Built anew for each row, so that held notes, channel positions and the clock start from
        // nothing.
        auto transformer = c.make();
        EventRecorder recorder (*transformer);
        recorder.run (c.script);
        EXPECT_EQ (recorder.describe(), c.expected);
    }
}

// Three keys are struck at velocity 0.3 and let go, which sends nothing, and then a new key
// replaces the chord. The trace text cannot show the velocity of the releases, so the events are
// read directly.
TEST (TransformerKinds, LatchReleasesWithDefaultVelocityAndReportsWhatItHolds)
{
    Latch latch;
    EventRecorder recorder (latch);
    recorder.run ({ On (60, 0.3), On (64, 0.3), On (67, 0.3), Off (60), Off (64), Off (67) });
    EXPECT_EQ (latch.getStatusText(), "3 held");

    recorder.run ({ On (62) });
    // Three note-ons, three releases and the new note-on make seven. The assertion also guards the
    // indexing below, as a shorter vector would be read past its end.
    ASSERT_EQ (recorder.events.size(), 7u);
    // Index 3 is the first release; the events of the first run are still in the recorder and take
    // the indices 0 to 2.
    EXPECT_FALSE (recorder.events[3].isNoteOn);
    // The releases carry the default velocity of 0.8, not the 0.3 of the strike.
    EXPECT_FLOAT_EQ (recorder.events[3].note.velocity, 0.8f);
    EXPECT_EQ (latch.getStatusText(), "1 held");
}

TEST (TransformerKinds, NoteDelayEchoesGetQuieterByTheFeedback)
{
    NoteDelay delay;
    delay.setFeedback (0.1f);
    EventRecorder recorder (delay);
    // One advance of a whole beat covers the due times 0.25, 0.5 and 0.75, so three echoes would
    // have room to come out.
    recorder.run ({ On (60, 1.0), Adv (1) });

    // The note and two echoes. A third echo would have velocity 0.001 and counts as inaudible, so
    // it is not sent although the default allows 3 repeats.
    ASSERT_EQ (recorder.events.size(), 3u);
    EXPECT_FLOAT_EQ (recorder.events[1].note.velocity, 0.1f);
    EXPECT_NEAR (recorder.events[2].note.velocity, 0.01f, 1.0e-6f);
}

TEST (TransformerKinds, VelocityScalerAppliesCurveScaleAndOffset)
{
    // The rows follow in ^ curve * scale + offset, limited to 0..1. The first gives 0.5 squared =
    // 0.25 and the second 0.5 * 1.5 = 0.75. The last two run into the limits: 0.9 - 1 is raised to
    // 0, and 0.9 * 2 + 0.5 = 2.3 is cut to 1.
    const struct
    {
        float curve, scale, offset, in, out;
    } cases[] {
        { 2.0f, 1.0f, 0.0f, 0.5f, 0.25f },
        { 1.0f, 1.5f, 0.0f, 0.5f, 0.75f },
        { 1.0f, 1.0f, -1.0f, 0.9f, 0.0f },
        { 1.0f, 2.0f, 0.5f, 0.9f, 1.0f },
    };

    for (const auto& c : cases)
    {
        VelocityScaler scaler;
        scaler.setCurve (c.curve);
        scaler.setScale (c.scale);
        scaler.setOffset (c.offset);
        EventRecorder recorder (scaler);
        recorder.run ({ On (60, c.in) });
        // Holds for the row that ends at velocity 0 too: the note-on is still sent and not
        // swallowed.
        ASSERT_EQ (recorder.events.size(), 1u);
        EXPECT_NEAR (recorder.events[0].note.velocity, c.out, 1.0e-6f);
    }
}

// A note-off that waited for a different time than its note-on would change the length of the
// note, or even overtake it. No time passes between the four events, so the remaining beats of a
// pair can be compared directly.
TEST (TransformerKinds, HumanizeDelaysNoteOffsByTheirNoteOnsDelay)
{
    Humanize humanize;
    humanize.setTimingAmount (1.0f);
    // Fixes the draws, so that the test sees the same delays on each run.
    humanize.setRandomSeed (3);
    EventRecorder recorder (humanize);

    recorder.run ({ On (60), On (62), Off (60), Off (62) });
    const auto pending = humanize.getPendingEvents();
    // An event is either still waiting or already sent; the sum shows that none was lost or
    // doubled.
    ASSERT_EQ (pending.size() + recorder.events.size(), 4u);

    std::map<int, std::vector<double>> delays;
    for (const auto& p : pending)
        delays[p.event.note.pitch].push_back (p.remainingBeats);
    for (const auto& [pitch, d] : delays)
    {
        // Both events of a pitch must still be waiting. An undelayed one would have gone to the
        // recorder and left a single entry here.
        ASSERT_EQ (d.size(), 2u);
        EXPECT_LT (d[0], 0.1);
        EXPECT_DOUBLE_EQ (d[0], d[1]);
    }
}

// The minimum is set above the maximum on purpose. The node must take 3..7 as the range with both
// ends included, whichever setter holds the smaller number.
TEST (TransformerKinds, RandomTransposeDrawsWithinCrossedBounds)
{
    RandomTranspose transpose;
    transpose.setMinSemitones (7);
    transpose.setMaxSemitones (3);
    EventRecorder recorder (transpose);

    std::set<int> shifts;
    // If the five shifts are about equally likely, the chance that 200 draws miss one of them is
    // near 5 * 0.8^200, or 2e-19, so the exact set can be demanded.
    for (int i = 0; i < 200; ++i)
        recorder.run ({ On (60), Off (60) });
    for (int pitch : recorder.noteOnPitches())
        shifts.insert (pitch - 60);

    EXPECT_EQ (shifts, (std::set<int> { 3, 4, 5, 6, 7 }));
}

TEST (TransformerKinds, StatusTextsDescribeTheSettings)
{
    // The bytes are UTF-8. A juce::String made from a plain char pointer expects ASCII, so the
    // encoding has to be named here.
    const auto times = juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
    GateLength gate;
    Latch latch;
    MidiRoundRobin roundRobin;
    roundRobin.setMode (MidiRoundRobin::pingPong);
    NoteDelay delay;
    ProbabilityGate probability;
    SetMidiChannel channel;
    TransposeTransformer transpose;
    transpose.setSemitones (5);
    TransposeTransformer transposeDown;
    transposeDown.setSemitones (-3);
    Arpeggiator arp;
    arp.setPattern (Arpeggiator::upDown);
    arp.setRate (0.125);
    arp.setOctaveRange (2);
    ChordGenerator chord;
    chord.setChordType (5);
    chord.setInversion (1);
    ScaleQuantizer quantizer;
    EuclideanRhythm euclid;
    // The arguments are steps, hits and rotation, while the status text puts the hits first: "3/8
    // r2".
    euclid.setPatternShape (8, 3, 2);
    Humanize humanize;
    Strum strum;
    VelocityScaler scaler;
    scaler.setScale (1.5f);
    scaler.setCurve (2.0f);
    NoteFilter filter;
    RandomTranspose randomTranspose;

    // Nodes left as constructed pin their defaults as well, for instance 50% for the probability
    // gate and -12..12 for the random transpose. The table holds plain pointers, so the nodes
    // above must stay alive until the loop is done.
    const std::pair<const Transformer*, juce::String> cases[] {
        { &gate, times + " 1.00" },
        { &latch, "Empty" },
        { &roundRobin, "Ch 1-4 Png" },
        { &delay, "3 " + times + " 0.25" },
        { &probability, "50%" },
        { &channel, "Ch 1" },
        { &transpose, "+5 st" },
        { &transposeDown, "-3 st" },
        { &arp, "Up/Dn 0.125 " + times + "2" },
        { &chord, "Minor 7 inv1" },
        { &quantizer, "C Major" },
        { &euclid, "3/8 r2" },
        { &humanize, "T 0.10  V 0.10" },
        { &strum, "Up 0.03" },
        { &scaler, times + " 1.50  c2.0" },
        { &filter, "0-127" },
        { &randomTranspose, "-12..12 st" },
    };

    for (const auto& [node, expected] : cases)
        EXPECT_EQ (node->getStatusText(), expected) << node->getTransformerType();
}

// A note-off has to follow the path its note-on took, not the settings of the moment, or the
// receiver would never see the end of the old note.
TEST (TransformerKinds, SettingsChangedWhileANoteSoundsDoNotStrandItsNoteOff)
{
    SetMidiChannel channel;
    channel.setChannel (3);
    EventRecorder channelRecorder (channel);
    channelRecorder.run ({ On (60) });
    // The note-on went out on channel 3, so its note-off still goes there. The next pair is the
    // first to use channel 5.
    channel.setChannel (5);
    channelRecorder.run ({ Off (60), On (60), Off (60) });
    EXPECT_EQ (channelRecorder.describe(), "+60/c3 -60/c3 +60/c5 -60/c5");

    NoteDelay delay;
    delay.setRepeats (1);
    delay.setFeedback (1.0f);
    delay.setPitchOffset (7);
    EventRecorder delayRecorder (delay);
    delayRecorder.run ({ On (60) });
    // The echo of the note-on is already due as 67 at beat 0.25. With the new settings, the echo
    // of the note-off would be 72 at beat 2 and leave 67 sounding.
    delay.setPitchOffset (12);
    delay.setDelay (2.0);
    delayRecorder.run ({ Off (60), Adv (0.25) });
    EXPECT_EQ (delayRecorder.describe(), "+60 -60 +67@0.25 -67@0.25");

    MidiRoundRobin roundRobin;
    EventRecorder roundRobinRecorder (roundRobin);
    roundRobinRecorder.run ({ On (60), On (61) });
    roundRobin.setChannelRange (9, 12);
    // Released in the opposite order, so that channels handed out again in sequence would come out
    // wrong.
    roundRobinRecorder.run ({ Off (61), Off (60) });
    EXPECT_EQ (roundRobinRecorder.describe(), "+60 +61/c2 -61/c2 -60");
}

TEST (TransformerKinds, BypassedNoteKeepsItsPathUntilItsNoteOff)
{
    Arpeggiator arp;
    EventRecorder recorder (arp);
    // While disabled, the node lets the note through unchanged, so 60 sounds at once and the
    // arpeggiator does not hold it.
    arp.enabled = false;
    recorder.run ({ On (60) });
    arp.enabled = true;
    recorder.run ({ Off (60), On (64), Adv (0.25) });
    arp.enabled = false;
    recorder.run ({ Off (64) });
    arp.enabled = true;
    // The first advance ends the note still sounding from 64. The second adds nothing, which shows
    // that no key is left held.
    recorder.run ({ Adv (0.25), Adv (0.25) });

    // 60 passed by and its note-off follows it; 64 was held by the arpeggiator,
    // and its note-off releases it there even though the node was bypassed.
    EXPECT_EQ (recorder.describe(), "+60 -60 +64@0.25 -64@0.5");
}
