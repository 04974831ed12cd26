// The mastering editor's frame: the controller's update and the editor's frame
// update (deck refresh, header, tiles, the visual's feeding), and the same with a
// software paint of the whole editor, with each module's graph shown over moving
// analyser data (the Chain tab), in the realtime view and on the Deliver deck, at
// 1400 x 800 (goal: under 3 ms per frame for the update, at 30 Hz).
//   kalvo_masteringeditor_bench [frames]
#include "BenchSupport.h"

#include "mastering/MasteringController.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/mastering/MasteringEditor.h"
#include "ui/mastering/MasteringEditorImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// Medians for one case. paintedMs is counted from the start of the frame, so it includes the
// update and is not the paint alone.
struct Timing
{
    double updateMs, paintedMs;
};

// Takes a copy, so sorting leaves the caller's order alone. With 300 frames there are 299 times,
// as the first is dropped, and index 149 is the exact middle; an even count gives the upper of the
// two middle values.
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
    // Declared before the editor so that it outlives it. The default has to be cleared again
    // before this object is destroyed at the end of main.
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto state = initDefaultState();
    MeterSnapshot meters;
    meters.shortTermLufs = -14.2f;
    meters.truePeakDb = -1.3f;
    MasteringVisualSnapshot visual;
    // Set once and never cleared here; the host hands out copies, so every frame receives a
    // snapshot marked as updated.
    visual.updated = true;
    // Writes frame f's data into the shared meters and visual, which the host callbacks below
    // read. The waves depend on k + f, so they slide by one entry per frame and no two
    // neighbouring frames draw the same curves.
    const auto animate = [&] (int f)
    {
        for (int k = 0; k < MasteringVisualSnapshot::numBands; ++k)
        {
            visual.inputSpectrumDb[(size_t) k] = -30.0f - 0.2f * (float) k + 3.0f * std::sin (0.3f * (float) (k + f));
            visual.outputSpectrumDb[(size_t) k] = visual.inputSpectrumDb[(size_t) k] + 2.0f;
        }
        for (int k = 0; k < MasteringVisualSnapshot::historyLength; ++k)
        {
            // Input peaks stay between 0.1 and 0.7, which puts the output at 0.08 to 0.56 and the
            // gain at -0.3 to -2.1 dB.
            visual.inputPeakHistory[(size_t) k] = 0.4f + 0.3f * std::sin (0.1f * (float) (k + f));
            visual.outputPeakHistory[(size_t) k] = 0.8f * visual.inputPeakHistory[(size_t) k];
            visual.gainHistoryDb[(size_t) k] = -3.0f * visual.inputPeakHistory[(size_t) k];
            visual.scopeLeft[(size_t) k] = std::sin (0.2f * (float) (k + f));
            visual.scopeRight[(size_t) k] = std::sin (0.2f * (float) (k + f) + 0.4f);
        }
        // Climbs from -14.00 to -13.51 over 50 frames, then starts again.
        meters.shortTermLufs = -14.0f + 0.01f * (float) (f % 50); // the meters move every frame
        meters.eqBandGainDb[2] = -2.0f * std::sin (0.05f * (float) f);
        meters.bassFastLevel = 0.3f + 0.1f * std::sin (0.2f * (float) f);
        meters.bassSlowLevel = 0.3f;
    };
    for (auto& band : state.eq)
        band.enabled = true;
    state.multiband = true;
    state.clipEnabled = true;
    // This only picks an unused name. It is handed to the host as its folder, and whatever is
    // created there is removed at the end.
    const auto folder = juce::File::createTempFile ("kalvo_mastering_bench");

    {
        // The controller comes before the editor that refers to it, so it is destroyed after it.
        // The block closes both before the folder is deleted and the default look is reset.
        MasteringController controller;
        MasteringChainHost host;
        // The callbacks capture by reference, so state, meters and visual must outlive the host's
        // use. A state set through the controller is kept and carries over into the later cases.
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
        // One image serves all cases, so its allocation is never part of a paint time.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

        // Shows one view by writing the editor's view state directly, then plays all frames
        // through it. The rebuild request is needed because these writes bypass the editor's own
        // controls.
        auto measure = [&] (bool open, int tab, int module)
        {
            auto& view = editor.getImpl().view;
            view.editorOpen = open;
            view.selectedTab = tab;
            view.selectedModule = module;
            view.rebuildRequested = true;
            std::vector<double> update, painted;
            for (int f = 0; f < frames; ++f)
            {
                // Done before the first clock reading, so making the test data costs the figures
                // nothing.
                animate (f);
                const auto t0 = juce::Time::getMillisecondCounterHiRes();
                controller.update();
                editor.updateFrame();
                const auto t1 = juce::Time::getMillisecondCounterHiRes();
                {
                    // The inner block destroys the graphics context before the clock is read, so
                    // anything it finishes on the way out counts as painting.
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

        struct Case
        {
            bool open;
            int tab, module;
            const char* name;
        };
        // The largest of the cases' update medians, so a single slow frame within a case does not
        // show up here.
        double worst = 0.0;
        // The cases open each module on tab 0, then close the editor view for the realtime case,
        // and last select tab 3 for the Deliver deck.
        for (const auto& c :
             { Case { true, 0, eqModule, "EQ graph" }, Case { true, 0, cleanModule, "resonance view" },
               Case { true, 0, bassModule, "low-end view" },
               Case { true, 0, dynamicsModule, "dynamics graph (multiband)" },
               Case { true, 0, colorModule, "harmonic color view" }, Case { true, 0, imagerModule, "imager graph" },
               Case { true, 0, maximizerModule, "maximizer graph" },
               Case { false, 0, eqModule, "realtime view (maximizer graph)" },
               Case { true, 3, eqModule, "Deliver deck" } })
        {
            const auto t = measure (c.open, c.tab, c.module);
            worst = std::max (worst, t.updateMs);
            std::printf ("mastering editor frame, %s, %d x %d: update median %.3f ms, with a software paint %.2f ms "
                         "(%d frames)\n",
                         c.name, editor.getWidth(), editor.getHeight(), t.updateMs, t.paintedMs, frames);
        }
        std::printf ("slowest frame update %.3f ms (goal: under 3 ms per frame at 30 Hz)\n", worst);
        // An empty host replaces the callbacks and their references to main's locals before the
        // controller is destroyed.
        controller.setHost ({});
    }

    folder.deleteRecursively();
    // JUCE keeps only a pointer to the default look, so it must be cleared while lookAndFeel still
    // exists.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
