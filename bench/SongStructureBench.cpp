// The song-structure generator on a project of 20 nodes (eight Patterns into a synth
// each, three Rhythms and the Mixer), laying out a 3-minute song. Prints the wall
// time of one generation (goal: under 500 ms) and of the song conversion after it.
//   kalvo_songstructure_bench [runs]
#include "BenchProject.h"

#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/MixerNode.h"
#include "core/song/SongController.h"
#include "core/song/structure/SongStructureGenerator.h"

#include <cstdio>

namespace
{
// With the mixer and one synth per pattern these make 1 + 2 * 8 + 3 = 20 nodes, the sum printed in
// main.
constexpr int numPatterns = 8, numRhythms = 3;

void buildProject (kalvo::KalvoProject& project)
{
    auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());
    for (int i = 0; i < numPatterns; ++i)
    {
        // The index is passed on to the pattern's builder and also chooses the mixer input, so
        // each synth gets its own.
        auto* pattern = project.addNode (kalvo::bench::makeSixteenthsPattern (i));
        project.wireUpPattern (dynamic_cast<kalvo::Pattern*> (pattern));
        auto* synth = project.loadInternalPluginAsNode ("quadrel");
        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, i);
    }
    for (int i = 0; i < numRhythms; ++i)
    {
        auto rhythm = std::make_unique<kalvo::Rhythm>();
        // Sixteen hits a quarter beat apart, dealt in turn to rows 0, 1 and 2: row 0 gets six of
        // them, the others five each.
        for (int step = 0; step < 16; ++step)
            rhythm->setHit (step % 3, step * 0.25, 0.8f);
        // The rhythm moves into the project first and is wired up through the pointer that addNode
        // returns, as the local one is empty by then.
        project.wireUpRhythm (dynamic_cast<kalvo::Rhythm*> (project.addNode (std::move (rhythm))));
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // At least one run, even if the argument is not a number, so the spreads have something to
    // work on.
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    kalvo::bench::BenchEngine host;
    std::vector<double> generation, conversion;
    juce::String summary;

    for (int run = 0; run < runs; ++run)
    {
        // A new project for each run, because generating and converting change it; a reused one
        // would give later runs a different starting point.
        kalvo::KalvoProject project (host.engine, kalvo::bench::manualClock());
        buildProject (project);

        kalvo::StructureOptions options;
        options.templateIndex = 0;
        options.targetMinutes = 3.0f;
        // Each run lays out another song, so the spread covers several seeds. Run 0 uses 1234 in
        // every call, which keeps its figures comparable.
        options.seed = 1234 + (std::uint64_t) run;

        // The project itself fills the first four members; the scene manager and the arrangement
        // come from it too.
        const kalvo::StructureTarget target {
            project, project, project, project, project.getSceneManager(), project.getArrangement()
        };
        const auto start = juce::Time::getMillisecondCounterHiRes();
        summary = kalvo::generateSongStructure (target, options).text;
        // This one reading ends the generation and starts the conversion, so nothing else may be
        // put between them without being counted.
        const auto generated = juce::Time::getMillisecondCounterHiRes();
        // Converts the arrangement the generator has just laid out, so it has to come second. If
        // it is refused, the time is still recorded and the message tells why it may look short.
        const auto problem = project.getSongController()->convertArrangement (false);
        const auto converted = juce::Time::getMillisecondCounterHiRes();
        if (problem.isNotEmpty())
            std::printf ("conversion refused: %s\n", problem.toRawUTF8());

        generation.push_back (generated - start);
        conversion.push_back (converted - generated);
        if (run == 0)
            std::printf ("%d nodes before the generation, %d after\n", 1 + 2 * numPatterns + numRhythms,
                         (int) project.getNodes().size());
    }

    // The summary is that of the last run; the earlier ones were overwritten.
    std::printf ("%s", summary.toRawUTF8());
    const auto g = kalvo::bench::spreadOf (generation);
    const auto c = kalvo::bench::spreadOf (conversion);
    std::printf ("generation: min %.1f ms, median %.1f ms (goal < 500 ms)\n", g.min, g.median);
    std::printf ("song conversion after it: min %.1f ms, median %.1f ms\n", c.min, c.median);
    return 0;
}
