// The song controller's 30 Hz timer with nothing to do: a song of 16 parts
// (a Pattern into a synth each) and 64 prepared clips in song mode, stopped.
// Prints the CPU cost of one tick and what 30 ticks a second take of one core
// (goal: under 0.1 %), and whether the timer stopped itself.
//   kalvo_songcontrollertimer_bench [ticks]
#include "BenchProject.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "core/song/SongController.h"

#include <cstdio>

namespace
{
constexpr int numParts = 16, clipsPerPart = 4;
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Text that is not a number reads as 0 and becomes 1, so the division by ticks further down is
    // always valid.
    const int ticks = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20000;

    kalvo::bench::BenchEngine host;
    // Declared after the engine host and so destroyed before it.
    kalvo::KalvoProject project (host.engine, kalvo::bench::manualClock());
    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());

    for (int i = 0; i < numParts; ++i)
    {
        auto* pattern = project.addNode (std::make_unique<kalvo::Pattern>());
        project.wireUpPattern (dynamic_cast<kalvo::Pattern*> (pattern));
        auto* synth = project.loadInternalPluginAsNode ("quadrel");

        if (synth == nullptr)
        {
            std::printf ("no synth plug-in\n");
            return 1;
        }

        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
    }

    auto& song = *project.getSongController();
    song.refreshParameterBridge();
    std::vector<kalvo::song::SongStateChoice> choices;

    // Keeps the first state of each source that is not itself the endpoint, so the synths' own
    // entries drop out. The choices are copied into a list first, because the song is changed
    // while that list is walked.
    for (const auto& choice : song.getStateChoices())
        if (choice.stateIndex == 0 && choice.sourceNodeId != choice.endpointNodeId)
            choices.push_back (choice);

    // Four clips per choice, end to end at beats 0, 16, 32 and 48. Sixteen choices give the 64
    // clips.
    for (const auto& choice : choices)
        for (int c = 0; c < clipsPerPart; ++c)
            song.addClipForState (choice, c * 16.0, 16.0);

    const auto start = juce::Time::getMillisecondCounterHiRes();

    // Runs the message loop in short slices until the clips are prepared and the timer has
    // stopped. The limit of 120 s keeps the program from hanging; if it is reached, the line about
    // the timer says that it is still running.
    while ((song.isPreparing() || song.isTimerRunning()) && juce::Time::getMillisecondCounterHiRes() - start < 120000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    std::printf ("%d parts, %d clips, status \"%s\"\n", (int) song.getDocument().parts.size(),
                 (int) song.getDocument().clips.size(), song.getStatusMessage().toRawUTF8());
    std::printf ("timer once prepared: %s\n", song.isTimerRunning() ? "still running" : "stopped itself");

    kalvo::bench::pinToCurrentCore();
    // Each sample is the mean over many ticks, as one idle tick may be too short for the clock to
    // resolve.
    const auto cost = kalvo::bench::minAndMedian (
        [&]
        {
            const auto before = kalvo::bench::threadCpuSeconds();

            // Calls the tick directly, so its cost can be measured even after the timer has
            // stopped itself.
            for (int i = 0; i < ticks; ++i)
                song.runTimerTickForTesting();

            return (kalvo::bench::threadCpuSeconds() - before) / ticks;
        });

    std::printf ("one idle tick: min %.2f us, median %.2f us CPU\n", cost.min * 1.0e6, cost.median * 1.0e6);
    // Seconds per tick, times 30, as a percentage: a tick of 10 us would take 0.03 % of a core.
    std::printf ("at 30 Hz: %.4f %% of a core (goal < 0.1 %%)\n", cost.median * 30.0 * 100.0);
    return 0;
}
