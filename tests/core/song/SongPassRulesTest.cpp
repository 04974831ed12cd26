/*
 * Checks which notes and pedal messages a song clip sends to the synth, and when playback may
 * start after a tempo change. The pass tests place a clip with a handwritten performance, render
 * the song with a logging plug-in in front of the synth, and compare the log with the expected
 * text. That text depends on a tempo of 120 BPM and on the order of messages that share a beat.
 * The tempo test uses the plain fixture and clips the controller builds itself.
 */
#include "SongControllerTestSupport.h"

#include "song/performances/PerformanceRevision.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using juce::MidiMessage;
using song::SongMidiEvent;
using test::SongFixture;

/** Writes down every note and sustain message that reaches it, as "on 60@1.000"
    (song beats at 120 BPM). */
struct SongMidiLog : public engine::Plugin
{
    explicit SongMidiLog (const engine::PluginCreationInfo& info) : engine::Plugin (info)
    {
        // Reserves the list up to the cap applied below, so that the list itself does not regrow
        // while a block is processed.
        lines.ensureStorageAllocated (4096);
    }
    static constexpr const char* xmlTypeName = "test_song_midi_log";

    juce::String getName() const override { return "Log"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    void applyToBuffer (const engine::PluginRenderContext& rc) noexcept override
    {
        if (rc.bufferForMidiMessages != nullptr)
            for (const auto& m : *rc.bufferForMidiMessages)
            {
                // Message times are seconds from the start of the block; at 120 BPM a second is
                // two beats, so a message 0.25 s into a block starting at 0.75 s is logged at beat
                // 2.000.
                const auto beat = (rc.editTime.getStart() + m.getTimeStamp()) * 2.0;
                juce::String text;

                if (m.isNoteOn())
                    text << "on " << m.getNoteNumber();
                else if (m.isNoteOff())
                    text << "off " << m.getNoteNumber();
                else if (m.isControllerOfType (64))
                    text << "pedal " << m.getControllerValue();
                else
                    continue;

                if (lines.size() < 4096)
                    lines.add (text + "@" + juce::String (beat, 3));
            }
    }

    juce::StringArray lines;
};

SongMidiEvent at (double beat, const MidiMessage& m) { return { beat, m }; }
MidiMessage on (int note) { return MidiMessage::noteOn (1, note, (juce::uint8) 100); }
MidiMessage off (int note) { return MidiMessage::noteOff (1, note, (juce::uint8) 0); }
MidiMessage pedal (int value) { return MidiMessage::controllerEvent (1, 64, value); }

struct PassFixture : public SongFixture
{
    void SetUp() override
    {
        SongFixture::SetUp();
        p.engine->getPluginManager().createBuiltInType<SongMidiLog>();
    }

    /** A note-locked clip playing exactly these events (a performance of lengthBeats). */
    void placeClip (double start, double length, double offset, bool loop, std::vector<SongMidiEvent> events,
                    double lengthBeats)
    {
        // The controller makes the clip and its recipe from state A; the performance is then
        // replaced by hand, so the expected notes come from the events passed in.
        auto& song = controller();
        const auto id = song.addClipForState (choice (0), start, length);
        ASSERT_FALSE (id.isNull());
        auto* clip = song.getDocument().findClip (id);
        auto performance = std::make_shared<song::PerformanceRevision>();
        performance->recipeRevision = song.getDocument().findRecipe (clip->recipeId)->revision;
        performance->lengthBeats = lengthBeats;
        performance->events = std::move (events);
        clip->performance = performance;
        clip->lockedNotes = true;
        clip->status = song::SongClipStatus::ready;
        clip->sourceOffsetBeats = offset;
        clip->loop = loop;
        // The fields above were written straight into the document, so the controller has to be
        // told of the change.
        song.documentChanged();
    }

    /** What reaches the synth from beat 0 for that many beats. */
    juce::String play (double beats)
    {
        EXPECT_TRUE (preparationEnds());
        auto plugin = project.getEdit()->getPluginCache().createNewPlugin (SongMidiLog::xmlTypeName, {});
        auto& list = synth->getTrack()->pluginList;
        list.insertPlugin (plugin, list.indexOf (synth->getPlugin()));
        test::renderProject (p, beats * 0.5, {}, 480, [&] { EXPECT_EQ (controller().startPlayback (0.0), ""); });
        // Copies the text out before the log is taken off the track; a log left there would stay
        // in the chain for the next case.
        const auto lines = dynamic_cast<SongMidiLog*> (plugin.get())->lines.joinIntoString (", ");
        plugin->deleteFromParent();
        return lines;
    }
};

// What one clip plays of its performance, pass by pass.
TEST_F (PassFixture, EachPassPlaysItsSliceOfThePerformance)
{
    // songBeats sets both the section's length and the rendered time; 8 beats for a clip of 2
    // leave room to hear what happens at the clip's end and after it.
    struct Case
    {
        const char* name;
        double start, length, offset;
        bool loop;
        std::vector<SongMidiEvent> events;
        double lengthBeats, songBeats;
        const char* heard;
    };

    // In the last case, offset 5 in a performance of 4 beats means starting at its beat 1: the
    // note at 1.5 is heard at 0.5, and after three beats the performance begins again, so its note
    // at 0.5 is heard at 3.5. In the first case the note-off at beat 2 falls on the clip's start
    // and is passed on without its note-on.
    const Case cases[] = {
        { "a note that ends where the clip starts in it is not struck again",
          0.0,
          2.0,
          2.0,
          true,
          { at (0.0, on (64)), at (2.0, off (64)) },
          4.0,
          2.0,
          "off 64@0.000" },
        { "a note held across the clip's end is released there",
          0.0,
          2.0,
          0.0,
          false,
          { at (1.0, on (60)), at (3.0, off (60)) },
          4.0,
          8.0,
          "on 60@1.000, off 60@2.000" },
        { "a pedal used in the performance is lifted at the clip's end",
          0.0,
          2.0,
          0.0,
          false,
          { at (0.0, pedal (127)), at (0.0, on (60)), at (1.0, off (60)) },
          4.0,
          8.0,
          "pedal 127@0.000, on 60@0.000, off 60@1.000, pedal 0@2.000" },
        { "a loop with an offset starts inside the performance's second repetition",
          0.0,
          10.0,
          5.0,
          true,
          { at (0.5, on (60)), at (0.75, off (60)), at (1.5, on (62)), at (1.75, off (62)), at (2.5, on (64)),
            at (2.75, off (64)), at (3.5, on (65)), at (3.75, off (65)) },
          4.0,
          10.0,
          "on 62@0.500, off 62@0.750, on 64@1.500, off 64@1.750, on 65@2.500, off 65@2.750, "
          "on 60@3.500, off 60@3.750, on 62@4.500, off 62@4.750, on 64@5.500, off 64@5.750, "
          "on 65@6.500, off 65@6.750, on 60@7.500, off 60@7.750, on 62@8.500, off 62@8.750, "
          "on 64@9.500, off 64@9.750" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& song = controller();
        // The cases share one project, so the previous clip has to go before the next is placed.
        song.clearSong();
        song.addSection ("Song", c.songBeats);
        placeClip (c.start, c.length, c.offset, c.loop, c.events, c.lengthBeats);
        EXPECT_EQ (play (c.songBeats), c.heard);
    }
}

// Splitting a clip where a note ends (a bar line) plays that note once.
TEST_F (PassFixture, SplittingAtTheEndOfANoteLeavesNothingHanging)
{
    auto& song = controller();
    song.addSection ("Song", 4.0);
    placeClip (0.0, 4.0, 0.0, false, { at (0.0, on (64)), at (2.0, off (64)) }, 4.0);
    ASSERT_FALSE (song.getDocument().splitClip (song.getDocument().clips[0].id, 2.0).isNull());
    song.documentChanged();
    // One note-off comes from the first half, which ends at beat 2, and one from the second, whose
    // slice begins exactly there; the second half does not strike the note again.
    EXPECT_EQ (play (4.0), "on 64@0.000, off 64@2.000, off 64@2.000");
}

// The project's tempo moved since the song was built: playback waits for the
// rebuilt clips, then starts.
TEST_F (SongFixture, ATempoChangeDefersPlaybackUntilTheSongIsRebuilt)
{
    auto& song = controller();
    ASSERT_FALSE (song.addClipForState (choice (0), 0.0, 4.0).isNull());
    ASSERT_TRUE (preparationEnds());
    // Holding the old performance keeps its address from being reused, so the comparison below
    // cannot mistake a new one for it.
    const auto built = song.getDocument().clips[0].performance;

    project.setTempo (132.0);
    // The start is accepted but held back: when the call returns, the document has the new tempo
    // and the project is not yet playing.
    ASSERT_EQ (song.startPlayback (0.0), "");
    EXPECT_EQ (song.getStatusMessage(), "Preparing song before playback");
    EXPECT_FALSE (project.isPlaying());
    EXPECT_DOUBLE_EQ (song.getDocument().tempo, 132.0);

    // No second startPlayback call is made; the pending start takes effect while the test pumps.
    ASSERT_TRUE (pumpUntil ([&] { return project.isPlaying(); }));
    EXPECT_EQ (song.getStatusMessage(), "Playing song");
    EXPECT_NE (song.getDocument().clips[0].performance, built) << "the clip was built again at the new tempo";
    song.stopPlayback();
}

} // namespace
} // namespace kalvo
