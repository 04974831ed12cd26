// The song view's timeline in JUCE's software renderer, at 1920 x 1080: a song of
// 200 clips (64 notes each, every tenth an audio take of 8 beats) on 8 parts with 16
// automation lanes. One frame with the
// playhead moving (goal: under 8 ms) and one with a clip being dragged (under 16 ms).
//   kalvo_songtimelinepaint_bench [frames] [notes]   ("notes": no audio takes, the peer to compare with)
#include "BenchProject.h"

#include "core/song/SongController.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/song/SongView.h"
#include "ui/song/SongViewImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

/** 8 beats at 120 BPM of a stereo tone that swells and fades, as a WAV file. */
void writeTake (const juce::File& file)
{
    // 4 s at this rate are 192000 frames, the 8 beats that fillSong gives an audio clip.
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> buffer (2, (int) (4.0 * rate));
    // The faster sine is a tone of about 2.3 kHz; the slower one shapes its level and passes
    // through zero every 314 samples or so, which gives the thumbnail an uneven outline to draw.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, std::sin ((float) i * 0.01f) * std::sin ((float) i * 0.3f));
    // An output stream on an existing file would append to it, so any old take is removed first.
    file.deleteFile();
    if (auto out = file.createOutputStream())
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (out.get(), rate, 2, 16, {}, 0));
        // The writer owns the stream only if it was created. The stream is therefore released
        // after this check: earlier it would leak on failure, and without the release it would be
        // deleted twice.
        if (writer != nullptr)
        {
            out.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
    }
}

// Replaces the document's content with ready-made data, so nothing has to be compiled before
// painting. Parts come first, because clips refer to their ids and lanes to their endpoints.
void fillSong (kalvo::song::SongDocument& doc, const juce::File& take, bool withAudio)
{
    using namespace kalvo::song;
    doc.parts.clear();
    doc.clips.clear();
    doc.automation.clear();

    for (int p = 0; p < 8; ++p)
    {
        SongPart part;
        part.id = juce::Uuid();
        part.name = "Part " + juce::String (p + 1);
        part.endpointNodeId = juce::Uuid();
        part.colour = juce::Colour::fromHSV ((float) p / 8.0f, 0.5f, 0.8f, 1.0f).getARGB();
        doc.parts.push_back (part);
    }

    // Deals the clips over the eight parts in columns of 8 beats: clip 9 lies on part 1 at beat 8.
    // 200 clips make 25 columns, which end at beat 200.
    for (int c = 0; c < 200; ++c)
    {
        SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = doc.parts[(size_t) (c % 8)].id;
        clip.name = "Clip " + juce::String (c + 1);
        clip.startBeat = (c / 8) * 8.0;
        clip.lengthBeats = 8.0;
        // Each clip gets a performance of its own, so the view cannot draw one preview for all of
        // them.
        auto performance = std::make_shared<PerformanceRevision>();
        performance->lengthBeats = 4.0;
        for (int n = 0; n < 64; ++n)
        {
            // 64 notes, 1/16 beat apart, fill the 4 beats. Each lasts 0.05 beat and ends before
            // the next begins, so the events are already in time order.
            const auto beat = n / 16.0;
            const auto pitch = 48 + (n * 7) % 24;
            performance->events.push_back ({ beat, juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100) });
            performance->events.push_back ({ beat + 0.05, juce::MidiMessage::noteOff (1, pitch) });
        }
        // Clips 0, 10, 20 and so on, 20 of the 200, play the take instead of notes. Their length
        // grows from 4 to 8 beats to match the file.
        if (withAudio && c % 10 == 0)
        {
            performance->events.clear();
            performance->lengthBeats = 8.0;
            performance->audioFile = take;
        }
        clip.performance = performance;
        clip.status = SongClipStatus::ready;
        doc.clips.push_back (clip);
    }

    // Lanes are dealt out like the clips, two for each part's endpoint. Their 25 envelopes of 8
    // beats run to beat 200, where the clips end too.
    for (int l = 0; l < 16; ++l)
    {
        SongAutomationLane lane;
        lane.id = juce::Uuid();
        lane.name = "Lane " + juce::String (l + 1);
        lane.address = { doc.parts[(size_t) (l % 8)].endpointNodeId, "p" + juce::String (l), juce::Uuid::null() };
        for (int e = 0; e < 25; ++e)
        {
            AutomationEnvelope envelope;
            envelope.id = juce::Uuid();
            envelope.startBeat = e * 8.0;
            envelope.lengthBeats = 8.0;
            // Beats here count from the start of the envelope, not of the song.
            envelope.points = { { 0.0, 0.2f }, { 4.0, 0.9f }, { 8.0, 0.4f } };
            lane.envelopes.push_back (envelope);
        }
        doc.automation.push_back (lane);
    }
}

// Sorts its own copy. For an even count it takes the upper of the two middle values, index 100 of
// 200. The list must not be empty, which holds because main measures at least one frame.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main (int argc, char** argv)
{
    const auto frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;

    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    // JUCE keeps just the pointer, so the default is set back to none at the end, before this
    // local object is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::bench::BenchEngine benchEngine;
    {
        // The inner scope destroys the view and the project before the look and feel and the
        // engine they use.
        kalvo::KalvoProject project (benchEngine.engine, kalvo::bench::manualClock());
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kalvo-bench-" + juce::Uuid().toString());
        folder.createDirectory();
        const auto take = folder.getChildFile ("take.wav");
        writeTake (take);
        // The word is looked for as the second argument, so a frame count has to come before it.
        fillSong (project.getSongController()->getDocument(), take, ! (argc > 2 && juce::String (argv[2]) == "notes"));

        kalvo::SongView view;
        view.setSize (1920, 1080);
        view.setProject (&project);
        auto& impl = view.getImpl();
        // At 12 pixels a beat the 200 beats are 2400 pixels wide, more than the view, so some
        // clips lie outside the picture.
        impl.model.pixelsPerBeat = 12.0;
        // Clip 9 is a note clip in both modes, since the audio takes fall on multiples of ten. The
        // drag measurement below picks up this selection.
        impl.selectClip (project.getSongController()->getDocument().clips[9].id, false, false);
        impl.editorVisible = false;
        // Brings the view up to date with the song and the settings above, before its areas and
        // previews are read.
        impl.refresh();
        // The audio takes' thumbnail, read in the background before the frames are timed.
        for (auto& [revision, preview] : impl.previews)
            while (preview.thumbnail != nullptr && ! preview.thumbnail->isFullyLoaded())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // One image for all frames, so allocating it is not part of the measurement.
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        // What the frame clock repaints while playing: the timeline column, overview band to lanes bottom.
        const auto& areas = impl.areas;
        const juce::Rectangle<int> timeline (areas.lanes.getX(), areas.overview.getY(), areas.lanes.getWidth(),
                                             areas.lanes.getBottom() - areas.overview.getY());
        struct Times
        {
            std::vector<double> wall, cpu;
        };
        // Times one full paint per frame into the image. Whatever beforeFrame changes is done
        // before the clocks start, so a frame's cost is the drawing alone. The CPU reading lies
        // inside the wall-clock one.
        auto measure = [&] (auto&& beforeFrame, juce::Rectangle<int> region)
        {
            Times times;
            for (int f = 0; f < frames; ++f)
            {
                beforeFrame (f);
                const auto w0 = juce::Time::getMillisecondCounterHiRes();
                const auto c0 = kalvo::bench::threadCpuSeconds();
                {
                    juce::Graphics g (image);
                    // Narrowed before painting, so that components outside the region can be
                    // skipped as in a partial repaint.
                    g.reduceClipRegion (region);
                    view.paintEntireComponent (g, true);
                }
                times.cpu.push_back ((kalvo::bench::threadCpuSeconds() - c0) * 1000.0);
                times.wall.push_back (juce::Time::getMillisecondCounterHiRes() - w0);
            }
            return times;
        };
        auto print = [] (const char* what, const Times& t, const char* goal)
        {
            std::printf ("  %s: median %.2f ms, worst %.2f ms, thread CPU median %.2f ms%s\n", what, median (t.wall),
                         *std::max_element (t.wall.begin(), t.wall.end()), median (t.cpu), goal);
        };

        // Moves the playhead by hand, without starting playback: a quarter beat a frame is 3
        // pixels, so 200 frames reach beat 49.75.
        const auto playing = measure ([&] (int f) { impl.cursorBeat = impl.shownPlayheadBeat = f * 0.25; }, timeline);
        // The same movement over the whole view, to show what limiting the repaint to the timeline
        // saves.
        const auto whole =
            measure ([&] (int f) { impl.cursorBeat = impl.shownPlayheadBeat = f * 0.25; }, view.getLocalBounds());

        // Puts the view into the middle of a drag by setting its state directly. The item needs a
        // selected clip, which selectClip provided above.
        impl.drag.kind = kalvo::SongDragKind::moveClips;
        impl.drag.item = impl.selectedClips.front();
        // The clip moves in half-beat steps from 0 to 7.5 beats and then starts again, so it stays
        // near its place however many frames are asked for.
        const auto dragging = measure ([&] (int f) { impl.drag.beatDelta = (f % 16) * 0.5; }, view.getLocalBounds());
        // Ends the pretended drag before the view is used further or detached from the project.
        impl.drag = {};

        // Every clip got a performance in fillSong, so it can be read without a check. The count
        // is 20, or 0 with "notes".
        const auto audioClips =
            std::count_if (project.getSongController()->getDocument().clips.begin(),
                           project.getSongController()->getDocument().clips.end(),
                           [] (const kalvo::song::SongClip& c) { return c.performance->audioFile != juce::File(); });
        // Gives the size of the scene along with the timings. A row counts as shown if its bounds
        // touch the lanes area, so the number depends on the view's size.
        std::printf (
            "song timeline, %d clips (%d audio), %d automation lanes, %d rows shown of %d, %d x %d, software renderer:\n",
            (int) project.getSongController()->getDocument().clips.size(), (int) audioClips,
            (int) project.getSongController()->getDocument().automation.size(),
            (int) std::count_if (impl.model.rows.begin(), impl.model.rows.end(),
                                 [&] (const kalvo::SongTimelineRow& r)
                                 { return impl.model.rowBounds (r).intersects (impl.areas.lanes); }),
            (int) impl.model.rows.size(), view.getWidth(), view.getHeight());
        print ("playing frame (timeline column)", playing, " (goal under 8 ms)");
        print ("whole view while playing", whole, "");
        print ("clip drag frame", dragging, " (goal under 16 ms)");
        std::printf ("  (%d frames each)\n", frames);
        // Detached while the project still exists, and before the folder with the take is deleted.
        view.setProject (nullptr);
        folder.deleteRecursively();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
