/*
 * Pairs granular nodes with their plug-ins in rebuild, so that apply only has to copy values
 * through ready-made handles and pointers. The graph version ties the two together: after a graph
 * change, apply stays idle until rebuild has run again.
 */
#include "core/tracks/GranularBindings.h"

#include "composition/routing/NoteRoutingGraph.h"

namespace kalvo
{

GranularBindings::GranularBindings (NoteRoutingGraph& g) : graph (g) {}

GranularBindings::~GranularBindings() = default;

void GranularBindings::rebuild()
{
    const juce::ScopedLock sl (graph.getGraphLock());
    const auto version = graph.getGraphVersion();

    if (version == builtVersion)
        return;

    std::vector<Binding> fresh;

    for (const auto& node : graph.getNodes())
    {
        auto* granular = dynamic_cast<Granular*> (node.get());
        auto* plugin = granular != nullptr ? graph.findGranularPlugin (*granular) : nullptr;

        if (plugin == nullptr)
            continue;

        Binding b;
        b.node = granular;
        b.plugin = plugin;

        // Handle i and setting i come from the same parameterIds entry, which lets apply copy by
        // index. Either may be missing; apply then skips that setting.
        for (size_t i = 0; i < numSettings; ++i)
        {
            b.handles[i] = granular->findParameterHandle (Granular::parameterIds[i]);
            b.settings[i] = plugin->findSetting (Granular::parameterIds[i]);
        }

        fresh.push_back (std::move (b));
    }

    // The replaced bindings (and any plug-in only they still held) go here, on this thread.
    std::swap (bindings, fresh);
    // Stored last, so the version matches the list that was just swapped in.
    builtVersion = version;
}

void GranularBindings::apply() noexcept
{
    if (builtVersion != graph.getGraphVersion())
        return;

    for (auto& b : bindings)
    {
        for (size_t i = 0; i < numSettings; ++i)
            if (b.settings[i] != nullptr && b.handles[i].isValid())
                b.settings[i]->store (b.node->getParameterValue (b.handles[i]), std::memory_order_relaxed);

        b.plugin->setMode (b.node->granularMode);
        b.plugin->envelopeType.store (b.node->envelopeType, std::memory_order_relaxed);
    }
}

} // namespace kalvo
