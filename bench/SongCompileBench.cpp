// Compiling a 64-bar song of 16 parts on one build thread: eight busy
// generators and eight patterns through a transposer, 256 beats each at 4/4.
#include "BenchSupport.h"

#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/transformers/TransposeTransformer.h"
#include "song/compiler/RecipeGraph.h"
#include "song/compiler/SongCompiler.h"

#include <cstdio>

namespace
{
using namespace kalvo;
namespace ids = song::RecipeGraph;

constexpr int parts = 16;
constexpr double songBeats = 64.0 * 4.0;

juce::ValueTree endpointTree (const juce::Uuid& id)
{
    juce::ValueTree t ("CompositionNode");
    t.setProperty (ids::id, id.toString(), nullptr);
    t.setProperty (ids::type, NodeType::midiOutput, nullptr);
    return t;
}

song::SongRecipe makePart (int index, const juce::Uuid& endpoint)
{
    song::SongRecipe recipe;
    recipe.seed = 1000 + index;
    recipe.lengthBeats = songBeats;
    juce::ValueTree list (ids::nodes);

    if (index % 2 == 0)
    {
        Generator generator;
        generator.getActiveStateData().rhythm.patternName = "Sixteenths";
        generator.setParameterValue ("density", 1.0f);
        generator.setParameterValue ("humanize", 0.5f);
        generator.addOutputConnection ({ generator.getId(), endpoint, 0, 0 });
        list.appendChild (generator.saveState(), nullptr);
    }
    else
    {
        Pattern pattern;
        TransposeTransformer transpose;
        pattern.clearNotes();

        for (int i = 0; i < 16; ++i)
        {
            Note n;
            n.start = i * 0.25;
            n.duration = 0.2;
            n.pitch = 48 + (i * 5) % 24;
            pattern.addNote (n);
        }

        pattern.setLength (4.0);
        transpose.setParameterValue ("semitones", 3.0f);
        pattern.addOutputConnection ({ pattern.getId(), transpose.getId(), 0, 0 });
        transpose.addOutputConnection ({ transpose.getId(), endpoint, 0, 0 });
        list.appendChild (pattern.saveState(), nullptr);
        list.appendChild (transpose.saveState(), nullptr);
    }

    list.appendChild (endpointTree (endpoint), nullptr);
    recipe.graph.appendChild (list, nullptr);
    return recipe;
}
} // namespace

int main()
{
    bench::pinToCurrentCore();
    std::vector<song::SongRecipe> recipes;
    std::vector<juce::Uuid> endpoints (parts);

    for (int i = 0; i < parts; ++i)
        recipes.push_back (makePart (i, endpoints[(size_t) i]));

    size_t events = 0;
    const auto spread = bench::minAndMedian (
        [&]
        {
            events = 0;
            const auto start = bench::threadCpuSeconds();

            for (int i = 0; i < parts; ++i)
            {
                song::SongCompileContext context;
                context.endpointNodeId = endpoints[(size_t) i];
                context.tempo = 120.0;
                const auto result = song::SongCompiler::compile (recipes[(size_t) i], context, nullptr);

                if (result.kind != song::SongCompileResult::success)
                    std::printf ("part %d refused: %s\n", i, result.message.toRawUTF8());
                else
                    events += result.performance->events.size();
            }

            return bench::threadCpuSeconds() - start;
        });

    std::printf ("compile a 64-bar song of %d parts (%zu MIDI events): min %.1f ms, median %.1f ms CPU on one thread "
                 "(goal < 200 ms)\n",
                 parts, events, spread.min * 1000.0, spread.median * 1000.0);
    return 0;
}
