// The built-in instrument editor panels in JUCE's software renderer: one full paint of
// each panel at a wide and a narrow width (goal: under 8 ms), and the 15 Hz tick that
// keeps the controls in step with the plug-in, as a share of one core (goal: under 0.2 %).
//   kalvo_instrumentpanelpaint_bench [frames]
#include "BenchProject.h"

#include "ui/editors/instruments/DromkoEditorPanel.h"
#include "ui/editors/instruments/LiruneEditorPanel.h"
#include "ui/editors/instruments/MarzelEditorPanel.h"
#include "ui/editors/instruments/QuadrelEditorPanel.h"
#include "ui/editors/instruments/TaboraEditorPanel.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <cstdio>
#include <vector>

namespace
{
// Turns the cost of one tick into a share of a core: at 100 us a tick, 15 a second take 1.5 ms, or
// 0.15 %.
constexpr int tickHz = 15;

// Paints the panel and its children into an image, with no window needed. The image is made before
// the clock starts, so its allocation and clearing stay out of the figure.
double paintMs (juce::Component& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    const auto start = kalvo::bench::threadCpuSeconds();
    juce::Graphics g (image);
    panel.paintEntireComponent (g, true);
    return (kalvo::bench::threadCpuSeconds() - start) * 1000.0;
}

template <typename Panel>
void measure (kalvo::KalvoProject& project, const char* type, int frames)
{
    auto* node = project.loadInternalPluginAsNode (type);
    Panel panel (node);
    panel.project = &project;
    panel.setNode (node);

    for (const auto width : { 1200, 760 })
    {
        // The preferred height may depend on the width, so the width is set first, with a
        // throwaway height of 1, and the height is asked for after.
        panel.setSize (width, 1);
        panel.setSize (width, panel.getPreferredHeight());
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i)
            ms.push_back (paintMs (panel));
        const auto spread = kalvo::bench::spreadOf (ms);
        std::printf ("%-8s panel paint at %4d x %3d px: median %.2f ms, best %.2f ms (goal < 8 ms)\n", type, width,
                     panel.getHeight(), spread.median, spread.min);
    }

    // Timed as one batch, since a single tick may be too short for the clock. No message loop runs
    // in between, so repaints that a tick requests are not part of its cost.
    const auto ticks = 2000;
    const auto start = kalvo::bench::threadCpuSeconds();
    for (int i = 0; i < ticks; ++i)
        panel.frameTick();
    const auto perTick = (kalvo::bench::threadCpuSeconds() - start) / ticks;
    std::printf ("%-8s 15 Hz tick: %.2f us each, %.4f %% of a core (goal < 0.2 %%)\n", type, perTick * 1.0e6,
                 perTick * tickHz * 100.0);
}
} // namespace

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is no number; raising it to 1 leaves at least one sample for the
    // spread.
    const int frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    // JUCE keeps only a pointer to this object and does not own it, so the default is unset again
    // before main ends.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::bench::BenchEngine benchEngine;
    {
        // The inner scope destroys the project while the engine and the look still exist.
        kalvo::KalvoProject project (benchEngine.engine, kalvo::bench::manualClock());
        measure<kalvo::QuadrelEditorPanel> (project, "quadrel", frames);
        measure<kalvo::DromkoEditorPanel> (project, "dromko", frames);
        measure<kalvo::MarzelEditorPanel> (project, "marzel", frames);
        measure<kalvo::TaboraEditorPanel> (project, "tabora", frames);
        measure<kalvo::LiruneEditorPanel> (project, "lirune", frames);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
