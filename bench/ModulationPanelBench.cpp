// The modulation panel with 32 source cards whose scopes animate at their frame
// rate while a clock thread advances the matrix: message-thread CPU as a share of
// one core (goal: under 2 %). Needs a display (xvfb-run -a).
//   kalvo_modulationpanel_bench [seconds]
#include "BenchSupport.h"

#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/modulation/ModulationMatrixPanel.h"

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>

namespace
{
/** As the application does: a bare X server lacks atoms JUCE's windows set. */
void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace

int main (int argc, char** argv)
{
    using namespace kalvo;
    const double seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 5.0;
    constexpr int numCards = 32;

    juce::ScopedJuceInitialiser_GUI gui;
    ignoreXErrors();
    KalvoLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        ModulationMatrix matrix;
        ModulationMatrixPanel panel (&matrix);
        const int kinds[] = { ModSource::lfo, ModSource::random, ModSource::envelope };
        for (int i = 0; i < numCards; ++i)
            panel.addSourceOfType (kinds[i % 3]);

        // Tall enough that every card shows, as on a large screen with the panel undocked.
        panel.setSize (340, 300);
        const auto contentHeight = panel.getContent().getHeight();
        panel.setSize (340, contentHeight + 60);
        panel.addToDesktop (0);
        panel.setVisible (true);

        std::atomic<bool> running { true };
        std::thread clock (
            [&]
            {
                while (running.load())
                {
                    {
                        const juce::ScopedLock sl (matrix.getLock());
                        matrix.advance (0.005, 0.0, 120.0);
                    }
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            });

        // The message loop blocks as the application's does (runDispatchLoopUntil
        // polls every millisecond, which costs more than the panel): timers step
        // through the phases and stop the loop.
        const auto ms = (int) (seconds * 1000.0);
        double cpuStart = 0.0, wallStart = 0.0;
        const auto begin = [&]
        {
            cpuStart = bench::threadCpuSeconds();
            wallStart = juce::Time::getMillisecondCounterHiRes();
        };
        const auto report = [&] (const char* what)
        {
            const auto cpu = bench::threadCpuSeconds() - cpuStart;
            const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
            int showing = 0;
            for (auto& card : panel.getCards())
            {
                const auto& scope = card->getLiveScope();
                showing += scope.isShowing() && panel.getScreenBounds().intersects (scope.getScreenBounds()) ? 1 : 0;
            }
            std::printf ("modulation panel, %s: %d cards (%d scopes in view), %.1f s\n", what, numCards, showing, wall);
            std::printf ("message thread: %.3f s CPU = %.2f %% of a core (goal < 2 %%)\n", cpu, 100.0 * cpu / wall);
        };
        struct Phase
        {
            const char* name;
            int height;
        };
        // Docked beside the canvas the list scrolls and most cards lie outside the view;
        // 2,000 px is the tallest panel a 2160 px display holds.
        const Phase phases[] = { { "every card in view", contentHeight + 60 },
                                 { "2000 px high", 2000 },
                                 { "700 px high", 700 } };
        std::function<void (size_t)> runPhase = [&] (size_t i)
        {
            if (i == std::size (phases))
            {
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
            panel.setSize (340, phases[i].height);
            juce::Timer::callAfterDelay (500,
                                         [&, i]
                                         {
                                             begin();
                                             juce::Timer::callAfterDelay (ms,
                                                                          [&, i]
                                                                          {
                                                                              report (phases[i].name);
                                                                              runPhase (i + 1);
                                                                          });
                                         });
        };
        runPhase (0);
        juce::MessageManager::getInstance()->runDispatchLoop();

        running = false;
        clock.join();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
