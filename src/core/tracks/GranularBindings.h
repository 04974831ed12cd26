#pragma once

#include "audio/samples/GranularPlugin.h"
#include "composition/sampling/Granular.h"

#include <array>
#include <vector>

namespace kalvo
{

class NoteRoutingGraph;

/** Carries each granular node's settings into the GranularPlugin on its track
    as they change: the effective value (with modulation) of every parameter,
    the trigger mode and the grain window.

    The bindings are made for one graph version; apply does nothing while the
    project's graph version differs, so it never reaches a node that was deleted.

    rebuild: message thread (takes the graph lock; allocates, looks tracks up).
    apply: clock or message thread under the graph lock; allocates nothing.
*/
class GranularBindings
{
public:
    explicit GranularBindings (NoteRoutingGraph&);
    ~GranularBindings();

    /** Binds every granular node that has a plug-in, when the graph version moved since the last build. */
    void rebuild();
    void apply() noexcept;

    int getNumBindings() const noexcept { return (int) bindings.size(); }

private:
    static constexpr size_t numSettings = std::size (Granular::parameterIds);

    struct Binding
    {
        Granular* node = nullptr;
        juce::ReferenceCountedObjectPtr<GranularPlugin> plugin;
        std::array<CompositionNode::ParameterHandle, numSettings> handles;
        std::array<std::atomic<float>*, numSettings> settings {};
    };

    NoteRoutingGraph& graph;
    std::vector<Binding> bindings;
    int builtVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranularBindings)
};

} // namespace kalvo
