/*
 * Chooses the editor panel class for a node and constructs it. create() looks most kinds up by
 * type code in a table of maker functions; plug-in nodes go to createPluginPanel, which decides by
 * internal type. The makers are instances of one template, so a table row needs just a key and a
 * panel class. Construction is all that happens here: the new panel has no project yet, and the
 * caller owns it.
 */
#include "ui/editors/NodeEditorPanel.h"

#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "ui/editors/generator/GeneratorEditorPanel.h"
#include "ui/editors/livecode/LiveCodeEditorPanel.h"
#include "ui/editors/instruments/DromkoEditorPanel.h"
#include "ui/editors/instruments/LiruneEditorPanel.h"
#include "ui/editors/instruments/MarzelEditorPanel.h"
#include "ui/editors/instruments/TaboraEditorPanel.h"
#include "ui/editors/instruments/InternalEffectEditorPanel.h"
#include "ui/editors/instruments/PluginEditorPanel.h"
#include "ui/editors/instruments/QuadrelEditorPanel.h"
#include "ui/editors/io/AudioInputEditorPanel.h"
#include "ui/editors/io/MidiCCOutEditorPanel.h"
#include "ui/editors/io/MidiInputEditorPanel.h"
#include "ui/editors/io/MidiOutputEditorPanel.h"
#include "ui/editors/io/MidiSplitterEditorPanel.h"
#include "ui/editors/io/OscInputEditorPanel.h"
#include "ui/editors/io/OscOutputEditorPanel.h"
#include "ui/editors/pattern/PatternEditorPanel.h"
#include "ui/editors/rhythm/RhythmEditorPanel.h"
#include "ui/editors/samples/GranularEditorPanel.h"
#include "ui/editors/samples/SlicerEditorPanel.h"
#include "ui/editors/samples/WaveformEditorPanel.h"
#include "ui/editors/sequencer/SequencerEditorPanel.h"
#include "ui/editors/transformer/TransformerEditorPanel.h"

#include <map>

namespace kalvo
{

// The one place that knows which panel edits which kind of node. A Group gets
// the header alone (NodeEditorPanel itself); every other kind's panel class
// takes its place in the tables below.
namespace
{
using PanelMaker = std::unique_ptr<NodeEditorPanel> (*) (CompositionNode&);
using PluginPanelMaker = std::unique_ptr<NodeEditorPanel> (*) (PluginNode&);

// Each instance is a plain function, so its address fits the maker types above. The panel's
// constructor receives a pointer of the Node type named in the row, which is how plug-in panels
// get a PluginNode without casting. The node is only passed on; the returned pointer owns the
// panel, not the node.
template <typename Panel, typename Node>
std::unique_ptr<NodeEditorPanel> make (Node& node)
{
    return std::make_unique<Panel> (&node);
}

/** By type code; types not listed have no panel (Playhead, Mixer, a group's input
    and output, the Link audio input, unknown codes). */
const std::map<int, PanelMaker>& panelsByType()
{
    // Built on the first call and shared by later ones. Plug-in nodes have no row because their
    // makers take a PluginNode, which does not fit this table's function type.
    static const std::map<int, PanelMaker> panels {
        { NodeType::pattern, make<PatternEditorPanel, CompositionNode> },
        { NodeType::generator, make<GeneratorEditorPanel, CompositionNode> },
        { NodeType::transformer, make<TransformerEditorPanel, CompositionNode> },
        { NodeType::rhythm, make<RhythmEditorPanel, CompositionNode> },
        { NodeType::waveform, make<WaveformEditorPanel, CompositionNode> },
        { NodeType::slicer, make<SlicerEditorPanel, CompositionNode> },
        { NodeType::sequencer, make<SequencerEditorPanel, CompositionNode> },
        { NodeType::midiOutput, make<MidiOutputEditorPanel, CompositionNode> },
        { NodeType::midiInput, make<MidiInputEditorPanel, CompositionNode> },
        { NodeType::group, make<NodeEditorPanel, CompositionNode> },
        { NodeType::liveCode, make<LiveCodeEditorPanel, CompositionNode> },
        { NodeType::granular, make<GranularEditorPanel, CompositionNode> },
        { NodeType::oscInput, make<OscInputEditorPanel, CompositionNode> },
        { NodeType::oscOutput, make<OscOutputEditorPanel, CompositionNode> },
        { NodeType::audioInput, make<AudioInputEditorPanel, CompositionNode> },
        { NodeType::midiSplitter, make<MidiSplitterEditorPanel, CompositionNode> },
        { NodeType::midiCCOut, make<MidiCCOutEditorPanel, CompositionNode> },
    };
    return panels;
}

/** Built-in instruments by their internal type, compared exactly. */
const std::map<juce::String, PluginPanelMaker>& instrumentPanels()
{
    // Being local to the function, the map is built when first asked for, so its string keys do
    // not depend on the order in which global objects are set up.
    static const std::map<juce::String, PluginPanelMaker> panels {
        { "quadrel", make<QuadrelEditorPanel, PluginNode> }, { "marzel", make<MarzelEditorPanel, PluginNode> },
        { "tabora", make<TaboraEditorPanel, PluginNode> },   { "lirune", make<LiruneEditorPanel, PluginNode> },
        { "dromko", make<DromkoEditorPanel, PluginNode> },
    };
    return panels;
}

const PluginPanelMaker internalEffectPanel = make<InternalEffectEditorPanel, PluginNode>;
const PluginPanelMaker hostedPluginPanel = make<PluginEditorPanel, PluginNode>;

// Ends in a panel for any plug-in node: the instrument table is asked first, then the effect test,
// and what neither claims gets the hosted plug-in panel.
std::unique_ptr<NodeEditorPanel> createPluginPanel (PluginNode& node)
{
    // Case counts: "marzel" finds its instrument panel, while "Marzel" misses the table and moves
    // on to the tests below. Both calls return the same map, so comparing with its end() is valid.
    if (const auto found = instrumentPanels().find (node.internalType); found != instrumentPanels().end())
        return found->second (node);

    if (PluginNode::isInternalEffectType (node.internalType))
        return internalEffectPanel (node);

    return hostedPluginPanel (node);
}
} // namespace

// Null is a normal answer that callers have to handle: it comes back for a null node, for a type
// without a row and for a plug-in kind that has no PluginNode.
std::unique_ptr<NodeEditorPanel> NodeEditorPanel::create (CompositionNode* node)
{
    if (node == nullptr)
        return {};

    // Plug-ins are handled before the table lookup, which would find no row for them and return
    // null.
    if (node->getType() == NodeType::plugin)
    {
        auto* plugin = node->asPluginNode();
        return plugin != nullptr ? createPluginPanel (*plugin) : nullptr;
    }

    const auto found = panelsByType().find (node->getType());
    return found != panelsByType().end() ? found->second (*node) : nullptr;
}

} // namespace kalvo
