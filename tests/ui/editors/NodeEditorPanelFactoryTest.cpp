/*
 * Asks NodeEditorPanel::create for panels for many node types and checks which ones get one, that
 * it is bound to the node's id and that its label shows the type's name. A minimal node class
 * covers the type codes, since it can claim any of them without the real node behind it. Plug-in
 * nodes are built as PluginNode, because the type code alone does not get them a panel. A null
 * node gives a null panel.
 */
#include "ui/editors/NodeEditorPanel.h"

#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The name is taken from the type code, and the panel's name label is later compared with it.
class AnyNode : public CompositionNode
{
public:
    explicit AnyNode (int typeCode) : CompositionNode (typeCode) { name = NodeType::getName (typeCode); }
    void advance (double) override {}
    void reset() override {}
};
} // namespace

TEST (NodeEditorPanelFactory, EveryKindWithAnEditorGetsAPanelBoundToItsNode)
{
    const int withPanel[] = { NodeType::pattern,   NodeType::generator, NodeType::transformer, NodeType::rhythm,
                              NodeType::waveform,  NodeType::slicer,    NodeType::sequencer,   NodeType::midiOutput,
                              NodeType::midiInput, NodeType::group,     NodeType::liveCode,    NodeType::granular,
                              NodeType::oscInput,  NodeType::oscOutput, NodeType::audioInput,  NodeType::midiSplitter,
                              NodeType::midiCCOut };
    const int without[] = { NodeType::playhead,
                            NodeType::mixer,
                            NodeType::groupInput,
                            NodeType::groupOutput,
                            NodeType::linkAudioInput,
                            23,
                            -1,
                            NodeType::plugin };

    for (auto type : withPanel)
    {
        AnyNode node (type);
        const auto panel = NodeEditorPanel::create (&node);
        ASSERT_NE (panel, nullptr) << NodeType::getName (type);
        EXPECT_EQ (panel->getNodeId(), node.getId());
        EXPECT_EQ (panel->getNameLabel().getText(), NodeType::getName (type));
    }

    // A type 4 that is not a plug-in node has nothing to edit.
    for (auto type : without)
    {
        AnyNode node (type);
        EXPECT_EQ (NodeEditorPanel::create (&node), nullptr) << type;
    }

    EXPECT_EQ (NodeEditorPanel::create (nullptr), nullptr);
}

TEST (NodeEditorPanelFactory, PlugInNodesGetAPanelWhateverTheyHost)
{
    // The list mixes spellings, an empty name and an unknown one, because none of these may leave
    // a plug-in node without a panel.
    for (const auto* internalType :
         { "quadrel", "Quadrel", "marzel", "tabora", "lirune", "dromko", "reverb", "utility", "", "something else" })
    {
        PluginNode node;
        node.internalType = internalType;
        const auto panel = NodeEditorPanel::create (&node);
        ASSERT_NE (panel, nullptr) << internalType;
        EXPECT_EQ (panel->getNodeId(), node.getId());
    }
}

TEST (NodeEditorPanelFactory, AGroupGetsTheHeaderOnly)
{
    AnyNode group (NodeType::group);
    const auto panel = NodeEditorPanel::create (&group);
    ASSERT_NE (panel, nullptr);

    juce::Array<juce::Component*> shown;
    for (auto* child : panel->getChildren())
        if (child->isVisible())
            shown.add (child);

    // juce::Array compares element by element, so this also fixes the child order: name label
    // first, then type label, with no visible freeze button.
    EXPECT_EQ (shown, (juce::Array<juce::Component*> { &panel->getNameLabel(), &panel->getTypeLabel() }));
    EXPECT_EQ (panel->getPreferredHeight(), NodeEditorPanel::basePreferredHeight);
}
