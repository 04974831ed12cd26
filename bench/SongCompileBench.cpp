// Compiling a 64-bar song of 16 parts on one build thread: eight busy
// generators and eight patterns through a transposer, 256 beats each at 4/4.
// Node ids are fixed, so every run compiles the same MIDI; its hash is printed
// (a change for speed keeps it).
#include "BenchSupport.h"

#include "composition/generators/Generator.h"
#include "composition/patterns/Pattern.h"
#include "composition/transformers/TransposeTransformer.h"
#include "song/compiler/RecipeGraph.h"
#include "song/compiler/SongCompiler.h"

#include <cstdint>
#include <cstdio>

namespace
{
using namespace kalvo;
namespace ids = song::RecipeGraph;

// Even indices become generators and odd ones patterns, so an even number keeps the two kinds
// balanced.
constexpr int parts = 16;
constexpr double songBeats = 64.0 * 4.0;

/** The same id in every run: node seeds come from ids. */
juce::Uuid fixedId (int n) { return juce::Uuid (juce::String::formatted ("00000000-0000-4000-8000-%012x", n)); }

/** FNV-1a over every event's beat and bytes, in order. */
std::uint64_t hashOf (const std::vector<song::SongMidiEvent>& events, std::uint64_t hash)
{
    // Continues from the hash passed in, so the parts can be chained into one value. The beat
    // enters as the raw bytes of its double: even a rounding difference in the last bit changes
    // the result.
    const auto add = [&hash] (const void* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const std::uint8_t*> (data)[i]) * 1099511628211ull;
    };

    for (const auto& e : events)
    {
        add (&e.beat, sizeof (e.beat));
        add (e.message.getRawData(), (size_t) e.message.getRawDataSize());
    }

    return hash;
}

// A minimal saved state for the output node, with just an id and a type, which gives the part's
// connections something to end at. The null arguments mean that no undo manager records the
// changes.
juce::ValueTree endpointTree (const juce::Uuid& id)
{
    juce::ValueTree t ("CompositionNode");
    t.setProperty (ids::id, id.toString(), nullptr);
    t.setProperty (ids::type, NodeType::midiOutput, nullptr);
    return t;
}

// Builds the graph as saved node states, so the node objects can go as soon as their branch ends.
// Connections refer to nodes by id: sources use 100 + index, transposers 200 + index and endpoints
// 300 + index, ranges that stay apart for 16 parts.
song::SongRecipe makePart (int index, const juce::Uuid& endpoint)
{
    song::SongRecipe recipe;
    // Fixed for each part, 1000 to 1015, so the MIDI hash can be compared between runs.
    recipe.seed = 1000 + index;
    recipe.lengthBeats = songBeats;
    juce::ValueTree list (ids::nodes);

    if (index % 2 == 0)
    {
        Generator generator;
        // The id is set before the connection is made, because the connection stores it as its
        // source.
        generator.setId (fixedId (100 + index));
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
        pattern.setId (fixedId (100 + index));
        transpose.setId (fixedId (200 + index));
        // Leaves the sixteen notes added below as the pattern's whole content.
        pattern.clearNotes();

        for (int i = 0; i < 16; ++i)
        {
            Note n;
            n.start = i * 0.25;
            n.duration = 0.2;
            // Steps of five wrapped into two octaves: 48, 53, 58, 63, 68, then 49.
            n.pitch = 48 + (i * 5) % 24;
            pattern.addNote (n);
        }

        // Sixteen notes a quarter beat apart fill exactly four beats; the recipe is 64 times as
        // long.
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
    std::vector<juce::Uuid> endpoints;

    for (int i = 0; i < parts; ++i)
        endpoints.push_back (fixedId (300 + i));

    // Recipes are built once, outside the measurement, and each run compiles the same ones.
    for (int i = 0; i < parts; ++i)
        recipes.push_back (makePart (i, endpoints[(size_t) i]));

    // Declared outside the measured function and reset at its start, so after the runs they
    // describe the last one and are not a sum over all.
    size_t events = 0;
    std::uint64_t hash = 0;
    const auto spread = bench::minAndMedian (
        [&]
        {
            events = 0;
            hash = 14695981039346656037ull;
            // The measured span also covers counting and hashing the events, which adds a little
            // to the compile time.
            const auto start = bench::threadCpuSeconds();

            for (int i = 0; i < parts; ++i)
            {
                song::SongCompileContext context;
                context.endpointNodeId = endpoints[(size_t) i];
                context.tempo = 120.0;
                const auto result = song::SongCompiler::compile (recipes[(size_t) i], context, nullptr);

                // A refused part adds nothing to the count or the hash, so both are comparable
                // between two runs only if no such message appears.
                if (result.kind != song::SongCompileResult::success)
                    std::printf ("part %d refused: %s\n", i, result.message.toRawUTF8());
                else
                {
                    events += result.performance->events.size();
                    hash = hashOf (result.performance->events, hash);
                }
            }

            return bench::threadCpuSeconds() - start;
        });

    std::printf ("compile a 64-bar song of %d parts (%zu MIDI events): min %.1f ms, median %.1f ms CPU on one thread "
                 "(goal < 200 ms), MIDI %016llx\n",
                 parts, events, spread.min * 1000.0, spread.median * 1000.0, (unsigned long long) hash);
    return 0;
}
