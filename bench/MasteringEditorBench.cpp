// The mastering editor's frame: the controller's update and the editor's frame
// update (deck refresh, header, tiles, the visual's feeding), and the same with a
// software paint of the whole editor, on the Chain tab's EQ deck and on the
// Deliver deck, at 1400 x 800 (goal: under 3 ms per frame for the update).
// The module visuals are placeholders still: their own drawing is not measured.
//   kalvo_masteringeditor_bench [frames]
#include "BenchSupport.h"

#include "mastering/MasteringController.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/mastering/MasteringEditor.h"
#include "ui/mastering/MasteringEditorImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
struct Timing
{
    double updateMs, paintedMs;
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    using namespace kalvo::mastering;
    const auto frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 300;

    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto state = initDefaultState();
    MeterSnapshot meters;
    meters.shortTermLufs = -14.2f;
    meters.truePeakDb = -1.3f;
    MasteringVisualSnapshot visual;
    const auto folder = juce::File::createTempFile ("kalvo_mastering_bench");

    {
        MasteringController controller;
        MasteringChainHost host;
        host.getState = [&] { return state; };
        host.setState = [&] (const MasteringState& s) { state = s; };
        host.getMeterSnapshot = [&] { return meters; };
        host.getVisualSnapshot = [&] { return visual; };
        host.getProcessSpec = [] { return ProcessSpec { 48000.0, 512, 2, 0 }; };
        host.folder = folder;
        controller.setHost (host);

        MasteringEditor editor (controller);
        editor.setSize (1400, 800);
        editor.setActive (true);
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        auto measure = [&] (int tab)
        {
            editor.getImpl().view.selectedTab = tab;
            editor.getImpl().view.rebuildRequested = true;
            std::vector<double> update, painted;
            for (int f = 0; f < frames; ++f)
            {
                meters.shortTermLufs = -14.0f + 0.01f * (float) (f % 50); // the meters move every frame
                const auto t0 = juce::Time::getMillisecondCounterHiRes();
                controller.update();
                editor.updateFrame();
                const auto t1 = juce::Time::getMillisecondCounterHiRes();
                {
                    juce::Graphics g (image);
                    editor.paintEntireComponent (g, true);
                }
                const auto t2 = juce::Time::getMillisecondCounterHiRes();
                if (f > 0) // the first frame builds the deck
                {
                    update.push_back (t1 - t0);
                    painted.push_back (t2 - t0);
                }
            }
            return Timing { median (update), median (painted) };
        };

        for (const auto& [tab, name] : { std::pair { 0, "Chain tab, EQ deck" }, std::pair { 3, "Deliver deck" } })
        {
            const auto t = measure (tab);
            std::printf ("mastering editor frame, %s, %d x %d: update median %.3f ms, with a software paint %.2f ms "
                         "(%d frames; goal: update under 3 ms at 30 Hz; module visuals are placeholders)\n",
                         name, editor.getWidth(), editor.getHeight(), t.updateMs, t.paintedMs, frames);
        }
        controller.setHost ({});
    }

    folder.deleteRecursively();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
