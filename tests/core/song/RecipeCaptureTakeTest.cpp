#include "TakeFixture.h"

#include "composition/generators/Generator.h"
#include "composition/plugins/MixerNode.h"
#include "core/project/RecipeCapture.h"
#include "engine/AutomationCurve.h"
#include "song/compiler/RecipeGraph.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

namespace RecipeGraph = song::RecipeGraph;

/** A Generator into a synth and a second synth beside it, both into the Mixer. */
struct CaptureFixture : public test::TakeFixture
{
    void SetUp() override
    {
        auto* mixer = project->addNode (std::make_unique<MixerNode>());
        generator = project->addNode (std::make_unique<Generator>());
        synth = test::loadPlainQuadrel (*project);
        other = test::loadPlainQuadrel (*project);
        ASSERT_NE (synth, nullptr);
        ASSERT_NE (other, nullptr);
        project->connectNodes (generator, 0, synth, 0);
        project->connectNodes (synth, 0, mixer, 0);
        project->connectNodes (other, 0, mixer, 1);
    }

    /** parameter id -> value of the graph's runtime values, each with its owner. */
    static std::map<juce::String, double> runtimeValues (const juce::ValueTree& graph, const juce::Uuid& owner)
    {
        std::map<juce::String, double> values;

        for (const auto& v : graph.getChildWithName (RecipeGraph::runtimeParameters))
        {
            EXPECT_EQ (juce::Uuid (v[RecipeGraph::ownerId].toString()), owner);
            values[v[RecipeGraph::parameterId].toString()] = (double) v[RecipeGraph::value];
        }

        return values;
    }

    CompositionNode* generator = nullptr;
    PluginNode* synth = nullptr;
    PluginNode* other = nullptr;
};

// The recipe keeps the endpoint's own mix controls as they are at capture, and no
// control of another node.
TEST_F (CaptureFixture, ARecipeKeepsTheEndpointsMixControls)
{
    synth->setNodeGainDb (-6.0f);
    other->setNodeGainDb (-20.0f);
    controller().refreshParameterBridge();

    const auto graph = captureRecipeGraph (*project, generator->getId(), synth->getId(), -1);
    const auto values = runtimeValues (graph, synth->getId());
    ASSERT_EQ (values.count ("gain"), 1u);
    EXPECT_NEAR (values.at ("gain"), -6.0, 0.01);
    EXPECT_EQ (values.count ("pan"), 1u);
    EXPECT_FALSE (graph.hasProperty (RecipeGraph::requiresAudio));
}

// A take's recipe is the graph as the take began: its mix controls, and its patch;
// a patch that changed during the take in a way no parameter tells can only be
// played from the take's audio.
TEST_F (CaptureFixture, ATakeWhosePatchChangedCanOnlyBePlayedFromItsAudio)
{
    struct Case
    {
        const char* name;
        std::function<void (engine::Plugin&)> duringTake;
        bool requiresAudio;
    };

    const Case cases[] = {
        { "nothing changed", [] (engine::Plugin&) {}, false },
        { "a parameter moved",
          [] (engine::Plugin& plugin)
          {
              auto parameter = plugin.getAutomatableParameter (0);
              parameter->setParameter (parameter->getValueRange().convertFrom0to1 (0.9f), juce::sendNotificationSync);
          },
          false },
        { "an automation curve was drawn",
          [] (engine::Plugin& plugin)
          { plugin.state.appendChild (juce::ValueTree (engine::AutomationCurve::stateType), nullptr); },
          false },
        { "another patch",
          [] (engine::Plugin& plugin) { plugin.state.setProperty ("patchName", "Glass Bells", nullptr); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& song = controller();
        song.clearSong();
        rendered = 0;
        synth->setNodeGainDb (-6.0f);
        ASSERT_EQ (song.startRecording(), "");
        play (100);
        synth->setNodeGainDb (-18.0f);
        c.duringTake (*synth->getPlugin());
        play (100);
        ASSERT_EQ (song.commitRecording(), "");

        const auto& document = song.getDocument();
        const song::SongRecipe* recipe = nullptr;

        for (const auto& clip : document.clips)
            if (const auto* part = document.findPart (clip.partId);
                part != nullptr && part->endpointNodeId == synth->getId())
                recipe = document.findRecipe (clip.recipeId);

        ASSERT_NE (recipe, nullptr);
        EXPECT_EQ ((bool) recipe->graph.getProperty (RecipeGraph::requiresAudio, false), c.requiresAudio);
        const auto values = runtimeValues (recipe->graph, synth->getId());
        ASSERT_EQ (values.count ("gain"), 1u);
        EXPECT_NEAR (values.at ("gain"), -6.0, 0.01) << "the gain as the take began";

        synth->getPlugin()->state.removeProperty ("patchName", nullptr);
    }
}

// The take's recipe is the graph as the take began: a source deleted while it ran
// still plays into the synth there, with the state it had.
TEST_F (CaptureFixture, ANodeDeletedDuringATakeStaysInItsRecipe)
{
    auto& song = controller();
    const auto generatorId = generator->getId();
    const auto generatorState = generator->saveState().createCopy();
    ASSERT_EQ (song.startRecording(), "");
    play (100);
    project->removeNode (generator);
    generator = nullptr;
    play (100);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    bool found = false;

    for (const auto& clip : document.clips)
    {
        const auto* part = document.findPart (clip.partId);
        if (part == nullptr || part->endpointNodeId != synth->getId())
            continue;

        const auto* recipe = document.findRecipe (clip.recipeId);
        ASSERT_NE (recipe, nullptr);
        found = true;
        const auto kept = song::findRecipeGraphNode (recipe->graph, generatorId);
        ASSERT_TRUE (kept.isValid()) << "the deleted Generator is in the recipe";
        EXPECT_EQ (kept.getType(), generatorState.getType());
        EXPECT_TRUE (song::findRecipeGraphNode (recipe->graph, synth->getId()).isValid());
    }

    EXPECT_TRUE (found) << "the synth's part got the take's clips";
}

} // namespace
} // namespace kalvo
