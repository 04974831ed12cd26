/*
 * Checks the text form in which nodes are copied: a header line that says whether one or many
 * follow, then XML. Copying drops connections that would lead outside the copied set, and parse
 * turns the text back into a tree whose children are the nodes. Texts it does not accept give an
 * invalid tree.
 */
#include "ui/main/NodeClipboard.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Builds a saved node with one Output child under Connections for each target id.
juce::ValueTree nodeTree (const juce::String& id, int type, std::initializer_list<const char*> targets)
{
    juce::ValueTree node ("CompositionNode");
    node.setProperty ("id", id, nullptr);
    node.setProperty ("type", type, nullptr);
    juce::ValueTree connections ("Connections");
    for (auto* t : targets)
    {
        juce::ValueTree out ("Output");
        out.setProperty ("targetId", t, nullptr);
        connections.appendChild (out, nullptr);
    }
    node.appendChild (connections, nullptr);
    return node;
}
}

TEST (NodeClipboard, ManyNodesKeepOnlyTheConnectionsAmongThemselves)
{
    // Node a points to b and x, but x is not copied, so only b stays. The target c of b goes for
    // the same reason.
    const auto text =
        NodeClipboard::makeManyText ({ nodeTree ("a", 0, { "b", "x" }), nodeTree ("b", 3, { "c" }) }, { "a", "b" });
    ASSERT_TRUE (text.startsWith ("KALVO_NODES\n"));

    // Starts with the opposite of the expected answer, so parse has to write it.
    bool single = true;
    const auto nodes = NodeClipboard::parse (text, single);
    EXPECT_FALSE (single);
    ASSERT_EQ (nodes.getNumChildren(), 2);
    EXPECT_EQ (nodes.getType().toString(), "KalvoClipboard");

    const auto a = nodes.getChild (0).getChildWithName ("Connections");
    ASSERT_EQ (a.getNumChildren(), 1);
    EXPECT_EQ (a.getChild (0)["targetId"].toString(), "b");
    EXPECT_EQ (nodes.getChild (1).getChildWithName ("Connections").getNumChildren(), 0);
}

TEST (NodeClipboard, OneNodeLosesItsConnectionsAndComesBackWrapped)
{
    const auto text = NodeClipboard::makeOneText (nodeTree ("a", 0, { "b" }));
    ASSERT_TRUE (text.startsWith ("KALVO_NODE\n"));

    bool single = false;
    const auto nodes = NodeClipboard::parse (text, single);
    EXPECT_TRUE (single);
    ASSERT_EQ (nodes.getNumChildren(), 1);
    // The wrapper's type differs from that of many nodes, but in both cases the nodes are its
    // children.
    EXPECT_EQ (nodes.getType().toString(), "Nodes");
    EXPECT_FALSE (nodes.getChild (0).getChildWithName ("Connections").isValid());
}

TEST (NodeClipboard, OtherTextsAMixerOrBrokenXmlGiveNothing)
{
    bool single = false;
    // The third and fourth texts have a valid header without usable XML after it. The last is well
    // formed and refused for its type, 5, the mixer.
    const juce::String texts[] = { "", "hello", "KALVO_NODES\nnot xml", "KALVO_NODE\n",
                                   NodeClipboard::makeOneText (nodeTree ("m", 5, {})) };

    for (const auto& text : texts)
        EXPECT_FALSE (NodeClipboard::parse (text, single).isValid()) << text;
}
