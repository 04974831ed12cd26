// The song view's timeline in JUCE's software renderer, at 1920 x 1080: a song of
// 200 clips (64 notes each) on 8 parts with 16 automation lanes. One frame with the
// playhead moving (goal: under 8 ms) and one with a clip being dragged (under 16 ms).
//   kalvo_songtimelinepaint_bench [frames]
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

void fillSong (kalvo::song::SongDocument& doc)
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

    for (int c = 0; c < 200; ++c)
    {
        SongClip clip;
        clip.id = juce::Uuid();
        clip.partId = doc.parts[(size_t) (c % 8)].id;
        clip.name = "Clip " + juce::String (c + 1);
        clip.startBeat = (c / 8) * 8.0;
        clip.lengthBeats = 8.0;
        auto performance = std::make_shared<PerformanceRevision>();
        performance->lengthBeats = 4.0;
        for (int n = 0; n < 64; ++n)
        {
            const auto beat = n / 16.0;
            const auto pitch = 48 + (n * 7) % 24;
            performance->events.push_back ({ beat, juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100) });
            performance->events.push_back ({ beat + 0.05, juce::MidiMessage::noteOff (1, pitch) });
        }
        clip.performance = performance;
        clip.status = SongClipStatus::ready;
        doc.clips.push_back (clip);
    }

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
            envelope.points = { { 0.0, 0.2f }, { 4.0, 0.9f }, { 8.0, 0.4f } };
            lane.envelopes.push_back (envelope);
        }
        doc.automation.push_back (lane);
    }
}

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
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::bench::BenchEngine benchEngine;
    {
        kalvo::KalvoProject project (benchEngine.engine, kalvo::bench::manualClock());
        fillSong (project.getSongController()->getDocument());

        kalvo::SongView view;
        view.setSize (1920, 1080);
        view.setProject (&project);
        auto& impl = view.getImpl();
        impl.model.pixelsPerBeat = 12.0;
        impl.selectClip (project.getSongController()->getDocument().clips[9].id, false, false);
        impl.editorVisible = false;
        impl.refresh();

        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
        // What the frame clock repaints while playing: the timeline column, overview band to lanes bottom.
        const auto& areas = impl.areas;
        const juce::Rectangle<int> timeline (areas.lanes.getX(), areas.overview.getY(), areas.lanes.getWidth(),
                                             areas.lanes.getBottom() - areas.overview.getY());
        auto measure = [&] (auto&& beforeFrame, juce::Rectangle<int> region)
        {
            std::vector<double> wall;
            for (int f = 0; f < frames; ++f)
            {
                beforeFrame (f);
                const auto w0 = juce::Time::getMillisecondCounterHiRes();
                {
                    juce::Graphics g (image);
                    g.reduceClipRegion (region);
                    view.paintEntireComponent (g, true);
                }
                wall.push_back (juce::Time::getMillisecondCounterHiRes() - w0);
            }
            return wall;
        };

        const auto playing = measure ([&] (int f) { impl.cursorBeat = impl.shownPlayheadBeat = f * 0.25; }, timeline);
        const auto whole =
            measure ([&] (int f) { impl.cursorBeat = impl.shownPlayheadBeat = f * 0.25; }, view.getLocalBounds());

        impl.drag.kind = kalvo::SongDragKind::moveClips;
        impl.drag.item = impl.selectedClips.front();
        const auto dragging = measure ([&] (int f) { impl.drag.beatDelta = (f % 16) * 0.5; }, view.getLocalBounds());
        impl.drag = {};

        std::printf ("song timeline, %d clips, %d automation lanes, %d rows shown of %d, %d x %d, software renderer:\n",
                     (int) project.getSongController()->getDocument().clips.size(),
                     (int) project.getSongController()->getDocument().automation.size(),
                     (int) std::count_if (impl.model.rows.begin(), impl.model.rows.end(),
                                          [&] (const kalvo::SongTimelineRow& r)
                                          { return impl.model.rowBounds (r).intersects (impl.areas.lanes); }),
                     (int) impl.model.rows.size(), view.getWidth(), view.getHeight());
        std::printf ("  playing frame (timeline column): median %.2f ms, worst %.2f ms (goal under 8 ms)\n",
                     median (playing), *std::max_element (playing.begin(), playing.end()));
        std::printf ("  whole view while playing: median %.2f ms, worst %.2f ms\n", median (whole),
                     *std::max_element (whole.begin(), whole.end()));
        std::printf ("  clip drag frame: median %.2f ms, worst %.2f ms (goal under 16 ms) (%d frames each)\n",
                     median (dragging), *std::max_element (dragging.begin(), dragging.end()), frames);
        view.setProject (nullptr);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
