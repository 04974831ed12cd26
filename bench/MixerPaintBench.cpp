// The Mixer panel in JUCE's software renderer: one full paint of 16 channel
// strips with the combined spectrum shown, at 1600 x 360 (goal: under 8 ms).
//   kalvo_mixerpaint_bench [frames]
#include "BenchSupport.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/panels/MixerPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Builds a project in which a pattern and a synth feed every mixer channel, then paints the panel
// showing that mixer into one off-screen image, frame after frame, timing each paint by wall clock
// and by thread CPU. The panel gets its node, size and spectrum before the first timed frame, so
// set-up costs stay out of the figures. The inner block ends the panel and the project while the
// engine and the look and feel they use still exist.
int main (int argc, char** argv)
{
    // std::atoi gives 0 for text that is not a number, so such an argument runs one frame, not
    // 200.
    const auto frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 200;

    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    kalvo::engine::Engine engine (std::make_unique<kalvo::bench::TemporaryStorage>(),
                                  std::make_unique<kalvo::engine::UIBehaviour>());
    kalvo::KalvoEngine::registerBuiltInPluginTypes (engine);
    // Nothing here stores a new value, so the manual clock's time stands at 1000. The lambda below
    // shares ownership of it.
    auto nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    kalvo::KalvoProject::ClockOptions options;
    options.mode = kalvo::PolyrhythmClock::TimerMode::manual;
    options.timeSource = [nowMs] { return nowMs->load(); };

    {
        kalvo::KalvoProject project (engine, options);
        auto* mixerNode = project.addNode (std::make_unique<kalvo::MixerNode>());
        auto* mixer = dynamic_cast<kalvo::MixerNode*> (mixerNode);
        mixer->channelCount = kalvo::MixerNode::maxChannels;

        for (int channel = 0; channel < kalvo::MixerNode::maxChannels; ++channel)
        {
            auto* pattern = project.addNode (std::make_unique<kalvo::Pattern>());
            auto* synth = project.loadInternalPluginAsNode ("quadrel");
            project.connectNodes (pattern, 0, synth, 0);
            project.connectNodes (synth, 0, mixerNode, channel);
        }

        kalvo::MixerPanel panel (&project, nullptr);
        panel.setMixerNode (mixerNode);
        panel.setSize (1600, 360);
        panel.refresh();
        panel.setSpectrumVisible (true);

        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        std::vector<double> wall, cpu;
        for (int f = 0; f < frames; ++f)
        {
            const auto w0 = juce::Time::getMillisecondCounterHiRes();
            const auto c0 = kalvo::bench::threadCpuSeconds();
            {
                // The Graphics object ends with this block, before the clocks are read, so work
                // done in its destructor counts too.
                juce::Graphics g (image);
                panel.paintEntireComponent (g, true);
            }
            cpu.push_back (1000.0 * (kalvo::bench::threadCpuSeconds() - c0));
            wall.push_back (juce::Time::getMillisecondCounterHiRes() - w0);
        }

        // Sorts its own copy. For an even count it gives the upper middle value: 200 frames read
        // index 100.
        auto median = [] (std::vector<double> v)
        {
            std::sort (v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf ("mixer paint, %d strips + spectrum, %d x %d, software renderer: median %.2f ms (cpu %.2f ms), "
                     "best %.2f ms, worst %.2f ms (%d frames; goal under 8 ms)\n",
                     (int) panel.getStrips().size(), panel.getWidth(), panel.getHeight(), median (wall), median (cpu),
                     *std::min_element (wall.begin(), wall.end()), *std::max_element (wall.begin(), wall.end()),
                     frames);
        panel.clear();
    }

    // JUCE keeps only a pointer to the default, so it is reset before the local object goes.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
