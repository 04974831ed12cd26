/*
 * Helpers for building small recipes and reading the compiled MIDI. Nodes are added to the
 * builder, linked by id, and saved into the recipe's tree when build or compile is called, so
 * changes to a node count until then. Changes made straight to the node list are lost at the next
 * build, which fills it afresh. The free functions at the end add a pattern or read the finished
 * performance.
 */
#pragma once

#include "composition/nodes/CompositionNode.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "song/compiler/RecipeGraph.h"
#include "song/compiler/SongCompiler.h"

#include <memory>
#include <vector>

namespace kalvo::song::test
{

namespace ids = RecipeGraph;

/** A recipe built from real nodes: their saved trees in "Nodes", and an
    endpoint tree of a MIDI output node. */
struct RecipeBuilder
{
    RecipeBuilder()
    {
        recipe.graph = juce::ValueTree (ids::graph);
        recipe.graph.appendChild (juce::ValueTree (ids::nodes), nullptr);
        recipe.lengthBeats = 8.0;
        recipe.seed = 7;
        endpoint = juce::ValueTree ("CompositionNode");
        // The id is copied as text here, so a later change of endpointId must also be written to
        // this property.
        endpoint.setProperty (ids::id, endpointId.toString(), nullptr);
        endpoint.setProperty (ids::type, NodeType::midiOutput, nullptr);
        endpoint.setProperty (ids::name, "MIDI Out", nullptr);
    }

    CompositionNode& add (std::unique_ptr<CompositionNode> node)
    {
        nodes.push_back (std::move (node));
        // The reference stays good as more nodes are added: the vector may move its pointers, not
        // the nodes.
        return *nodes.back();
    }

    static void connect (CompositionNode& from, const juce::Uuid& to, int sourcePort = 0, int targetPort = 0)
    {
        from.addOutputConnection ({ from.getId(), to, sourcePort, targetPort });
    }

    /** The recipe with every node saved in the order added, the endpoint last. */
    const SongRecipe& build()
    {
        auto list = recipe.graph.getChildWithName (ids::nodes);
        list.removeAllChildren (nullptr);

        for (const auto& n : nodes)
            list.appendChild (n->saveState(), nullptr);

        // A tree can have only one parent, so a copy is added and the next build can use the
        // member again.
        list.appendChild (endpoint.createCopy(), nullptr);
        return recipe;
    }

    SongCompileContext context() const
    {
        SongCompileContext c;
        c.endpointNodeId = endpointId;
        c.tempo = 120.0;
        return c;
    }

    SongCompileResult compile() { return SongCompiler::compile (build(), context(), nullptr); }

    juce::Uuid endpointId;
    juce::ValueTree endpoint;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    SongRecipe recipe;
};

inline Pattern& addPattern (RecipeBuilder& b, std::vector<Note> notes, double length = 4.0)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();
    pattern->addNotes (notes);
    pattern->setLength (length);
    // Taken before the move, which leaves the local pointer empty.
    auto& p = *pattern;
    b.add (std::move (pattern));
    return p;
}

/** Every event's beat and bytes, as hexadecimal text. */
inline juce::String midiBytes (const PerformanceRevision& performance)
{
    juce::MemoryOutputStream out;

    for (const auto& e : performance.events)
    {
        out.writeDouble (e.beat);
        out.write (e.message.getRawData(), (size_t) e.message.getRawDataSize());
    }

    return juce::String::toHexString (out.getData(), (int) out.getDataSize(), 0);
}

inline std::vector<const SongMidiEvent*> noteOns (const PerformanceRevision& p)
{
    // The pointers refer into p.events, so the performance must outlive the result.
    std::vector<const SongMidiEvent*> found;

    for (const auto& e : p.events)
        if (e.message.isNoteOn())
            found.push_back (&e);

    return found;
}

} // namespace kalvo::song::test
