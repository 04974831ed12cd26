// The pattern editor's piano roll in JUCE's software renderer: one full paint of a
// 2,000-note pattern (goal: under 4 ms), a playhead strip repainted from the cached
// layer, and one frame of a note drag, the drag step and a full paint (goal: under 16 ms).
// Then full paints of long patterns, 16,384, 262,144 and 1,000,000 beats (a stretched
// pattern; files allow a million), at zoom 1 and 8: the cost must not grow with the length.
//   kalvo_pianorollpaint_bench [frames [notes]]
#include "composition/patterns/Pattern.h"
#include "ui/editors/pattern/PianoRollGrid.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int width = 1384, height = 184;

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Work>
std::vector<double> timeEach (int count, Work&& work)
{
    std::vector<double> ms;

    for (int i = 0; i < count; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work (i);
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
    }

    return ms;
}

void report (const char* label, const std::vector<double>& ms)
{
    std::printf ("%-34s median %.2f ms, best %.2f ms, worst %.2f ms (%d frames)\n", label, median (ms),
                 *std::min_element (ms.begin(), ms.end()), *std::max_element (ms.begin(), ms.end()), (int) ms.size());
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             juce::ModifierKeys::leftButtonModifier,
             1.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             downAt,
             now,
             1,
             at != downAt };
}
} // namespace

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    const int numNotes = argc > 2 ? std::max (1, std::atoi (argv[2])) : 2000;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::KalvoLookAndFeel lookAndFeel;

    // 2,000 notes over 128 beats: sixteenths in a two-octave range, as a dense part reads.
    kalvo::Pattern pattern;
    pattern.getActiveStateData().length = 128.0;
    std::vector<kalvo::Note> notes;
    for (int i = 0; i < numNotes; ++i)
        notes.push_back ({ 128.0 * i / numNotes, 0.25, 48 + (i * 7) % 24 });
    pattern.addNotes (notes);

    kalvo::PianoRollGrid grid;
    grid.setLookAndFeel (&lookAndFeel);
    grid.setSize (width, height);
    grid.setPattern ([&pattern] { return &pattern; });
    grid.fitToNotes();

    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto fullPaint = [&] (int)
    {
        juce::Graphics g (image);
        grid.paintEntireComponent (g, true);
    };

    std::printf ("%d notes over %.0f beats, %d x %d, software renderer\n", numNotes,
                 pattern.getActiveStateData().length, width, height);
    report ("full paint, zoom 1", timeEach (frames, fullPaint));
    grid.zoomTime (4.0f);
    report ("full paint, zoom 4", timeEach (frames, fullPaint));
    grid.fitToNotes();

    report ("playhead strip from the cache", timeEach (frames * 4,
                                                       [&] (int i)
                                                       {
                                                           juce::Graphics g (image);
                                                           g.reduceClipRegion (40 + (i * 7) % (width - 60), 30, 7,
                                                                               height - 44);
                                                           grid.paintEntireComponent (g, true);
                                                       }));

    // Drag the first note about: each frame is one drag step and a full paint.
    const auto geo = grid.getGeometry();
    const auto& first = pattern.getActiveStateData().notes.front();
    const juce::Point<float> press (geo.xOf (first.start) + 2.0f, geo.rowTop (first.pitch) + geo.rowHeight / 2.0f);
    grid.mouseDown (mouseAt (grid, press, press));
    report ("note drag frame", timeEach (frames,
                                         [&] (int i)
                                         {
                                             const auto to = press + juce::Point<float> ((float) (i % 20) * 9.0f, 0.0f);
                                             grid.mouseDrag (mouseAt (grid, to, press));
                                             fullPaint (i);
                                         }));
    grid.mouseUp (mouseAt (grid, press, press));

    // The same notes spread over ever longer patterns.
    for (const double length : { 16384.0, 262144.0, 1000000.0 })
    {
        std::vector<kalvo::Note> spread;
        for (int i = 0; i < numNotes; ++i)
            spread.push_back ({ length * i / numNotes, length / numNotes, 48 + (i * 7) % 24 });
        pattern.clearNotes();
        pattern.getActiveStateData().length = length;
        pattern.addNotes (spread);
        grid.refreshView();
        grid.fitToNotes();

        char label[64];
        std::snprintf (label, sizeof label, "full paint, %.0f beats, zoom 1", length);
        report (label, timeEach (frames, fullPaint));
        grid.zoomTime (8.0f);
        std::snprintf (label, sizeof label, "full paint, %.0f beats, zoom 8", length);
        report (label, timeEach (frames, fullPaint));
    }

    grid.setLookAndFeel (nullptr);
    return 0;
}
