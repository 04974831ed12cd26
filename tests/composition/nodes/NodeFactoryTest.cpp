/*
 * Checks how saved state trees become nodes: the type code selects a builder, a transformer is
 * further selected by its type name, and the new node then loads the tree. The free function
 * createFromState returns null for a tree it refuses and puts the reason in an optional string. A
 * NodeFactory made here builds only what the test registers, and returns the node and the error
 * together.
 */
#include "TestNode.h"

#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
juce::ValueTree stateOfType (int typeCode)
{
    return juce::ValueTree ("CompositionNode").setProperty ("type", typeCode, nullptr);
}

class LoudTransformer : public test::TestNode
{
public:
    LoudTransformer() : TestNode (NodeType::transformer) { setName ("Loud"); }
};
}

TEST (NodeFactory, BuildsAMixerAndLoadsItsState)
{
    MixerNode original;
    original.displayName = "Desk";
    original.channelCount = 16;

    auto node = createFromState (original.saveState());
    ASSERT_NE (node, nullptr);
    auto* mixer = dynamic_cast<MixerNode*> (node.get());
    ASSERT_NE (mixer, nullptr);
    // The id is part of the state, so the built node has the original's id and not a fresh one.
    EXPECT_EQ (mixer->getId(), original.getId());
    EXPECT_EQ (mixer->displayName, "Desk");
    EXPECT_EQ (mixer->channelCount, 16);
    EXPECT_EQ (mixer->graphLock, nullptr); // not adopted
}

TEST (NodeFactory, RefusesTypesItCannotBuildWithAReason)
{
    struct Case
    {
        juce::ValueTree state;
        const char* reason;
    };
    // Codes 99 and -1 have no name, so the message gives the number. Playhead and LinkAudioInput
    // are known codes that cannot be built here, so they are reported by name. An invalid tree
    // gets its own message.
    const Case cases[] = {
        { stateOfType (99), "unknown node type code: 99" },
        { stateOfType (-1), "unknown node type code: -1" },
        { stateOfType (NodeType::playhead), "Playhead" },
        { stateOfType (NodeType::linkAudioInput), "LinkAudioInput" },
        { stateOfType (NodeType::transformer).setProperty ("transformerType", "transpose", nullptr),
          "createFromState: unknown transformer type: transpose" },
        { stateOfType (NodeType::transformer), "createFromState: unknown transformer type: " },
        { juce::ValueTree(), "no node state" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        juce::String error;
        EXPECT_EQ (createFromState (c.state, &error), nullptr);
        // A substring check, so a reason may be just the part that matters.
        EXPECT_TRUE (error.contains (c.reason)) << error;
    }
}

TEST (NodeFactory, TransformersAreChosenByExactName)
{
    NodeFactory factory;
    factory.registerTransformerType<LoudTransformer> ("Loud");
    // One registered transformer is enough to make the whole transformer code creatable; the mixer
    // was not registered and stays refused.
    EXPECT_TRUE (factory.canCreate (NodeType::transformer));
    EXPECT_FALSE (factory.canCreate (NodeType::mixer));

    auto state = stateOfType (NodeType::transformer).setProperty ("transformerType", "Loud", nullptr);
    // The constructor does not set this, so finding it on the result proves that the state was
    // loaded after construction.
    state.setProperty ("displayName", "Boost", nullptr);

    auto result = factory.create (state);
    ASSERT_NE (result.node, nullptr);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_NE (dynamic_cast<LoudTransformer*> (result.node.get()), nullptr);
    EXPECT_EQ (result.node->displayName, "Boost");

    // Names are matched with case, so "loud" does not find "Loud".
    state.setProperty ("transformerType", "loud", nullptr);
    EXPECT_EQ (factory.create (state).node, nullptr);
}

TEST (NodeFactory, RegisteredTypesAreBuiltByCode)
{
    NodeFactory factory;
    factory.registerNodeType (NodeType::sequencer,
                              [] { return std::make_unique<test::TestNode> (NodeType::sequencer); });

    auto result = factory.create (stateOfType (NodeType::sequencer));
    ASSERT_NE (result.node, nullptr);
    EXPECT_EQ (result.node->getType(), NodeType::sequencer);
    // The code decides: a builder for sequencers does not serve a mixer.
    EXPECT_EQ (factory.create (stateOfType (NodeType::mixer)).node, nullptr);
}
