// The built-in effect and hosted plug-in editor panels in JUCE's software renderer:
// one full paint of each panel at a wide and a narrow width (goal: under 8 ms), and the
// 15 Hz tick that keeps the knobs in step with the plug-in, as a share of one core
// (goal: under 0.2 %).
//   kalvo_effectpanelpaint_bench [frames]
#include "BenchSupport.h"

#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/instruments/InternalEffectEditorPanel.h"
#include "ui/editors/instruments/PluginEditorPanel.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <cstdio>
#include <vector>

namespace
{
// Loads each built-in effect into one project, opens its panel and times painting and ticking it,
// then does the painting part for a hosted plug-in panel. All times are CPU time of this thread,
// which is pinned to a core first. The engine, the project and the panels are built in that order
// and go in reverse, and the default look and feel is withdrawn only once the panels are gone.
constexpr int panelHeight = 500, tickHz = 15;

// The panel must already have its size, since the image is made to match. The image is allocated
// before the clock starts, and its software type is named so that the platform's default image
// type is not used.
double paintMs (juce::Component& panel)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    const auto start = kalvo::bench::threadCpuSeconds();
    juce::Graphics g (image);
    panel.paintEntireComponent (g, true);
    return (kalvo::bench::threadCpuSeconds() - start) * 1000.0;
}
} // namespace

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::engine::Engine engine (std::make_unique<kalvo::bench::TemporaryStorage>(),
                                  std::make_unique<kalvo::engine::UIBehaviour>());
    kalvo::KalvoEngine::registerBuiltInPluginTypes (engine);
    // Nothing moves this value on, so the project's clock reads 1000 ms throughout; the lambda
    // shares ownership of it.
    auto nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    kalvo::KalvoProject::ClockOptions options;
    options.mode = kalvo::PolyrhythmClock::TimerMode::manual;
    options.timeSource = [nowMs] { return nowMs->load(); };

    {
        kalvo::KalvoProject project (engine, options);

        for (const auto* kind : { "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility" })
        {
            auto* node = project.loadInternalEffectAsNode (kind);
            kalvo::InternalEffectEditorPanel panel (node);
            // The constructor received the node before the panel had its project, so the node is
            // passed again once the project is set.
            panel.project = &project;
            panel.setNode (node);

            for (const auto width : { 1200, 700 })
            {
                // Resizing happens outside paintMs, so the layout work done here is not in the
                // paint figures.
                panel.setSize (width, panelHeight);
                std::vector<double> ms;
                for (int i = 0; i < frames; ++i)
                    ms.push_back (paintMs (panel));
                const auto spread = kalvo::bench::spreadOf (ms);
                std::printf ("%-10s panel paint at %4d px: median %.2f ms, best %.2f ms (goal < 8 ms)\n", kind, width,
                             spread.median, spread.min);
            }

            const auto ticks = 2000;
            // One pair of clock reads spans all 2,000 ticks, which keeps the cost of reading the
            // clock out of a very short step.
            const auto start = kalvo::bench::threadCpuSeconds();
            for (int i = 0; i < ticks; ++i)
                panel.frameTick();
            const auto perTick = (kalvo::bench::threadCpuSeconds() - start) / ticks;
            // Seconds per tick times 15 ticks a second is the share of a core: 20 us a tick would
            // print as 0.03 %.
            std::printf ("%-10s 15 Hz tick: %.2f us each, %.4f %% of a core (goal < 0.2 %%)\n", kind, perTick * 1.0e6,
                         perTick * tickHz * 100.0);
        }

        auto* reverb = project.loadInternalEffectAsNode ("reverb");
        kalvo::PluginEditorPanel hosted (reverb);
        hosted.project = &project;
        hosted.setSize (1200, kalvo::PluginEditorPanel::preferredHeightWithToggle);
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i)
            ms.push_back (paintMs (hosted));
        const auto spread = kalvo::bench::spreadOf (ms);
        std::printf ("plug-in panel paint: median %.2f ms, best %.2f ms (goal < 8 ms)\n", spread.median, spread.min);
    }

    // The default is a pointer to a local of main, so it is cleared before that object is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
