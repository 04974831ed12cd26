/*
 * Plays notes into a LiveNoteRecorder and checks what ends up in the armed Pattern or Rhythm.
 * RecordingRig holds the project, its hand-moved clock and the control inputs; a test arms a node,
 * moves on with runToBeat and presses keys through the keyboard state, or calls noteArrived from a
 * second thread. Because the clock stands still between steps, a beat read next to a key press is
 * exactly the beat the note should carry. Notes from the keyboard state are in the node at once,
 * while those stamped on another thread wait for processArrivedNotes.
 */
#include "core/control/ControlInputs.h"
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace kalvo
{
namespace
{

/** A project at 120 BPM with a Pattern (16 beats, no notes) and the control
    inputs, whose keyboard state is the computer keyboard's seam. */
struct RecordingRig
{
    RecordingRig()
    {
        folder.createDirectory();
        pattern = dynamic_cast<Pattern*> (project.addNode (std::make_unique<Pattern>()));
        pattern->clearNotes();
        pattern->getActiveStateData().length = 16.0;
        controls = std::make_unique<ControlInputs> (project, project.getIoNodeWiring(), project.getModulationMatrix(),
                                                    project, project, project, project.getSceneManager(),
                                                    folder.getChildFile ("midi_settings.xml"));
    }

    ~RecordingRig()
    {
        // The controls were built from the project, so playback stops and they go while it still
        // exists; the folder goes last because their settings path lies inside it.
        project.stopPlayback();
        controls.reset();
        folder.deleteRecursively();
    }

    LiveNoteRecorder& recorder() { return controls->getNoteRecorder(); }
    double beat() { return project.getClock().getPosition(); }

    void noteOn (int pitch, float velocity = 0.5f)
    {
        controls->getMidiInput().getKeyboardState().noteOn (1, pitch, velocity);
    }
    void noteOff (int pitch) { controls->getMidiInput().getKeyboardState().noteOff (1, pitch, 0.0f); }

    /** Lets the clock run on until it reaches the beat. */
    void runToBeat (double target)
    {
        // At 120 BPM a 1 ms step is 0.002 beats, so the guard allows about 20 beats and ends the
        // loop if the transport stands still. The clock may stop up to one step past the target,
        // which is why tests read beat() afterwards instead of trusting the target.
        for (int guard = 0; guard < 10000 && beat() < target; ++guard)
            p.advanceMs (1);
    }

    const std::vector<Note>& notes() { return pattern->getActiveStateData().notes; }

    test::ManualClockProject p;
    // Bound to p's project, so p has to stay declared above it: members are initialised in
    // declaration order.
    KalvoProject& project = *p.project;
    juce::File folder = juce::File::createTempFile ("kalvo_note_rec");
    Pattern* pattern = nullptr;
    std::unique_ptr<ControlInputs> controls;
};

TEST (LiveNoteRecorder, NotesPlayedWhileRecordingLandInThePatternAtTheirBeats)
{
    struct Played
    {
        int pitch;
        double onBeat, offBeat;
    };

    // Overlapping notes, one that repeats its pitch, and a note at the very start.
    const Played played[] = { { 60, 0.0, 1.0 }, { 64, 0.5, 2.0 }, { 67, 2.25, 2.75 }, { 60, 3.0, 3.5 } };

    RecordingRig rig;
    rig.recorder().arm (rig.pattern);
    ASSERT_FALSE (rig.project.isPlaying());

    // The sign tells on from off, so this scheme cannot hold pitch 0, which would be taken for a
    // note-off.
    std::vector<std::pair<double, int>> events; // beat, signed pitch (negative: off)
    for (const auto& n : played)
    {
        events.push_back ({ n.onBeat, n.pitch });
        events.push_back ({ n.offBeat, -n.pitch });
    }
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });

    std::map<int, double> startedAt;
    struct Expected
    {
        int pitch;
        double start, length;
    };
    std::vector<Expected> expected;

    for (auto [at, signedPitch] : events)
    {
        // For the first event the target is beat 0, so this returns without a step and the key
        // press itself has to start the transport.
        rig.runToBeat (at);
        const auto pitch = std::abs (signedPitch);

        if (signedPitch > 0)
        {
            rig.noteOn (pitch);
            ASSERT_TRUE (rig.project.isPlaying()) << "the first note starts the transport";
            // Read after the key press, since that press may have just started the transport.
            startedAt[pitch] = rig.beat();
        }
        else
        {
            const auto end = rig.beat();
            rig.noteOff (pitch);
            // The measured beats are kept, not the nominal ones, so that start and length can be
            // compared exactly below in spite of the 1 ms steps.
            expected.push_back ({ pitch, startedAt[pitch], end - startedAt[pitch] });
        }
    }

    // Entries were added as the notes ended; the comparison below goes by start, the order
    // played[] is written in.
    std::sort (expected.begin(), expected.end(), [] (auto& a, auto& b) { return a.start < b.start; });
    const auto& notes = rig.notes();
    ASSERT_EQ (notes.size(), expected.size());

    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].pitch, expected[i].pitch) << i;
        EXPECT_DOUBLE_EQ (notes[i].start, expected[i].start) << i;
        EXPECT_DOUBLE_EQ (notes[i].duration, expected[i].length) << i;
        EXPECT_NEAR (notes[i].start, played[i].onBeat, 0.01) << i;
        EXPECT_FLOAT_EQ (notes[i].velocity, 0.5f) << i;
    }
}

TEST (LiveNoteRecorder, ANoteStampedOnAnotherThreadKeepsTheBeatItArrivedAt)
{
    RecordingRig rig;
    rig.recorder().arm (rig.pattern);
    rig.project.play();
    rig.runToBeat (1.0);
    const auto onBeat = rig.beat();

    // A device thread stamps the note; the message thread hears of it later.
    std::thread device ([&] { rig.recorder().noteArrived (62, 1.0f, true); });
    // Joining before the clock moves again makes onBeat exactly the beat of the stamp.
    device.join();
    rig.runToBeat (2.0);
    const auto offBeat = rig.beat();
    std::thread ([&] { rig.recorder().noteArrived (62, 0.0f, false); }).join();
    // Moving on to beat 3 separates arrival from processing: a recorder that used the current beat
    // when draining would place the note near 3 instead of 1.
    rig.runToBeat (3.0);

    EXPECT_TRUE (rig.notes().empty()) << "nothing is applied before the message thread drains";
    rig.recorder().processArrivedNotes();

    ASSERT_EQ (rig.notes().size(), 1u);
    EXPECT_DOUBLE_EQ (rig.notes()[0].start, onBeat);
    EXPECT_DOUBLE_EQ (rig.notes()[0].duration, offBeat - onBeat);
}

TEST (LiveNoteRecorder, CountInNotesAreNotRecordedAndLaterOnesAre)
{
    RecordingRig rig;
    rig.recorder().setCountInEnabled (true);
    rig.recorder().arm (rig.pattern);

    rig.noteOn (48);
    ASSERT_TRUE (rig.project.isPlaying());
    EXPECT_NEAR (rig.beat(), -LiveNoteRecorder::countInBeats, 1.0e-9) << "a four-beat count-in";

    rig.runToBeat (-1.0);
    rig.noteOn (50); // held across beat 0: its note-on came before the start
    rig.runToBeat (0.5);
    // Both releases come at beat 0.5, inside the song, yet neither note counts: 48 began at -4 and
    // 50 at about -1, and the note-on decides.
    rig.noteOff (48);
    rig.noteOff (50);
    EXPECT_TRUE (rig.notes().empty());

    rig.runToBeat (1.0);
    rig.noteOn (52);
    rig.runToBeat (2.0);
    rig.noteOff (52);
    ASSERT_EQ (rig.notes().size(), 1u);
    EXPECT_EQ (rig.notes()[0].pitch, 52);
}

TEST (LiveNoteRecorder, EdgeCasesOfTheNoteOff)
{
    RecordingRig rig;
    rig.recorder().arm (rig.pattern);
    rig.project.play();
    rig.runToBeat (1.0);

    rig.noteOff (70); // never held: nothing
    rig.noteOn (71);
    rig.noteOff (71); // the same beat: a quarter beat
    ASSERT_EQ (rig.notes().size(), 1u);
    EXPECT_DOUBLE_EQ (rig.notes()[0].duration, LiveNoteRecorder::shortestLengthBeats);

    rig.noteOn (72);
    // Disarming while 72 is still held drops that note: its later release adds nothing.
    rig.recorder().disarm();
    rig.noteOff (72);
    rig.noteOn (73);
    rig.noteOff (73);
    EXPECT_EQ (rig.notes().size(), 1u) << "nothing is recorded once disarmed";
}

TEST (LiveNoteRecorder, ARhythmGetsHitsInTheLaneOfThePitch)
{
    RecordingRig rig;
    auto* rhythm = dynamic_cast<Rhythm*> (rig.project.addNode (std::make_unique<Rhythm>()));
    rhythm->clearHits();
    rig.recorder().arm (rhythm);

    rig.noteOn (38);
    rig.runToBeat (1.5);
    rig.noteOff (38);

    // The lane is picked by index, so its pitch is asserted first; otherwise a changed default kit
    // would look like a recording error.
    const auto& snare = rhythm->getActiveStateData().lanes[1];
    ASSERT_EQ (snare.midiNote, 38);
    ASSERT_EQ (snare.hits.size(), 1u);
    EXPECT_DOUBLE_EQ (snare.hits[0].start, 0.0);
}

TEST (LiveNoteRecorder, OnlyPatternsAndRhythmsCanBeArmed)
{
    RecordingRig rig;
    rig.recorder().arm (rig.pattern);
    EXPECT_TRUE (rig.recorder().isArmed());
    EXPECT_EQ (rig.recorder().getArmedNode(), rig.pattern);

    // Arming an unsuitable node is not ignored: it also ends the arming of the Pattern from above.
    rig.recorder().arm (rig.project.addNode (std::make_unique<MixerNode>()));
    EXPECT_FALSE (rig.recorder().isArmed());
    rig.recorder().arm (nullptr);
    EXPECT_FALSE (rig.recorder().isArmed());

    rig.recorder().arm (rig.pattern);
    rig.project.removeNode (rig.pattern);
    EXPECT_EQ (rig.recorder().getArmedNode(), nullptr) << "a deleted node is looked up by id, never touched";
    // Keys after the removal must simply do no harm. The notes are not looked at, because
    // rig.notes() would read through the pointer to the removed Pattern.
    rig.noteOn (60);
    rig.noteOff (60);
}

} // namespace
} // namespace kalvo
