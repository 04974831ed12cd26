/*
 * Builds whole projects with ProjectRandomiser from a fixed list of seeds and checks what must
 * hold for each of them: the same seed gives the same project, the result is audible and finite,
 * and the wiring ends in the Mixer. RandomisedProject does the building in its constructor, so a
 * test has a finished project as soon as it names one. Its describe() turns the result into text,
 * which serves both for comparing two builds and as the message when one is silent.
 */
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "core/project/ProjectRandomiser.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace kalvo;
using test::ManualClockProject;

namespace
{
/** A project that holds its Mixer, randomised from a seed. */
struct RandomisedProject
{
    explicit RandomisedProject (juce::int64 seed) : random (seed)
    {
        KalvoEngine::registerBuiltInPluginTypes (*p.engine);
        auto& project = *p.project;
        // The Mixer must be in the project before the randomiser is made, which takes it by
        // reference.
        mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));
        // The project is passed several times because it fills several of the roles the randomiser
        // asks for. The last argument makes names from a type and a running number, so no two
        // calls give the same name, and equal seeds give equal names.
        ProjectRandomiser randomiser (
            { project, project, project, project.getNodeTrackPlugins(), project }, *mixer, random,
            [this] (const juce::String& type) { return type + " " + juce::String (++named); });
        randomiser.build();
    }

    KalvoProject& project() { return *p.project; }

    // An id with no node behind it becomes "?", so a dangling connection shows up in the text and
    // does not crash the description.
    juce::String nameOf (const juce::Uuid& id)
    {
        auto* node = project().findNode (id);
        return node != nullptr ? node->name : juce::String ("?");
    }

    // Node ids differ from one build to the next even under one seed. With each id replaced by its
    // node's name, saved settings that refer to other nodes can be compared as text.
    juce::String withNames (juce::String text)
    {
        for (const auto& n : project().getNodes())
            text = text.replace (n->getId().toString(), n->name);
        return text;
    }

    /** Everything the randomiser chose, with node ids replaced by names. */
    juce::String describe()
    {
        auto& pr = project();
        juce::String text;
        text << "tempo " << pr.getTempo() << " key " << pr.getMasterKeyRoot() << " " << pr.getMasterKeyScale() << "\n";

        for (const auto& n : pr.getNodes())
        {
            text << n->name << " type " << (int) n->getType() << " at " << n->posX << "," << n->posY;

            for (const auto& c : n->outputConnections)
                text << " -> " << nameOf (c.targetId) << " " << c.sourcePort << ":" << c.targetPort;

            // Parameter values are read from the plug-in itself, so a choice that reached only the
            // node's saved settings would not pass for one that can be heard.
            if (auto* plugin = n->asPluginNode(); plugin != nullptr && plugin->getPlugin() != nullptr)
                for (auto* parameter : plugin->getPlugin()->getAutomatableParameters())
                    text << " " << parameter->paramID << "=" << parameter->getCurrentValue();

            // The node's saved settings, ids named (the Mixer's channel ids are random).
            if (n.get() != mixer)
                text << " " << withNames (n->saveState().toXmlString());

            text << "\n";
        }

        // Stands in for the Mixer's saved state, which is left out above: the sends are listed by
        // port.
        for (const auto& [port, state] : mixer->channelStates)
            text << "channel " << port << " sends " << state.bfx1Send << "," << state.bfx2Send << "\n";

        // The depth alone is written, without the ids of the route.
        for (const auto& route : pr.getModulationMatrix().getRoutes())
            text << "route depth " << route.depth << "\n";

        return text;
    }

    ManualClockProject p;
    juce::Random random;
    MixerNode* mixer = nullptr;
    int named = 0;
};

constexpr juce::int64 seeds[] = { 1, 2, 3, 5, 8, 13, 21, 34 };
} // namespace

TEST (ProjectRandomiser, ASeededSourceBuildsTheSameProjectEveryTime)
{
    for (auto seed : seeds)
    {
        RandomisedProject first (seed), second (seed);
        EXPECT_EQ (first.describe(), second.describe()) << "seed " << seed;
        // The Mixer is one of the nodes, so more than two means that at least two others were
        // added. Without this, two empty projects would count as equal.
        EXPECT_GT (first.project().getNodes().size(), 2u) << "seed " << seed;
    }

    // Two different seeds must give different text; otherwise the comparison above could pass on a
    // description that shows nothing of the random choices.
    RandomisedProject one (seeds[0]), other (seeds[1]);
    EXPECT_NE (one.describe(), other.describe());
}

TEST (ProjectRandomiser, EveryProjectItMakesPlaysAndStaysFinite)
{
    for (auto seed : seeds)
    {
        RandomisedProject r (seed);
        const auto out = test::renderProject (r.p, 6.0);
        bool finite = true;

        // The flag is part of both loop conditions, so the search ends at the first sample that is
        // infinite or not a number.
        for (int c = 0; c < out.getNumChannels() && finite; ++c)
            for (int i = 0; i < out.getNumSamples() && finite; ++i)
                finite = std::isfinite (out.getSample (c, i));

        EXPECT_TRUE (finite) << "seed " << seed;
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.001f) << "seed " << seed << " is silent\n"
                                                                      << r.describe();
    }
}

TEST (ProjectRandomiser, EveryChainEndsInTheMixerAndBusesReturnAboveTheChannels)
{
    // Five rows, 195 apart: 130, 325, 520, 715, 910. They are whole numbers, which a float holds
    // exactly, so looking positions up in a set works without a tolerance.
    const std::set<float> chainRowsY { 130.0f, 325.0f, 520.0f, 715.0f, 910.0f };

    for (auto seed : seeds)
    {
        RandomisedProject r (seed);
        auto& project = r.project();

        for (const auto& n : project.getNodes())
        {
            if (n.get() == r.mixer)
                continue;

            EXPECT_EQ (chainRowsY.count (n->posY), 1u) << n->name << " seed " << seed;

            // Every node feeds something; an instrument or effect reaches the Mixer.
            EXPECT_FALSE (n->outputConnections.empty()) << n->name << " seed " << seed;
            // Bus effects are told apart by the start of their name and exempted here; their way
            // back into the Mixer is checked below.
            if (n->asPluginNode() != nullptr && ! n->name.startsWith ("Bus "))
            {
                EXPECT_TRUE (project.hasPathToMixer (n.get())) << n->name << " seed " << seed;
            }
        }

        std::set<int> channels;
        for (const auto& c : r.mixer->inputConnections)
        {
            auto* source = project.findNode (c.sourceId);
            ASSERT_NE (source, nullptr);

            if (source->name.startsWith ("Bus "))
            {
                // The Mixer's input ports run through the channels first and the bus returns after
                // them. With 8 channels, for instance, ports 0 to 7 are channels and the first
                // return is port 8.
                EXPECT_GE (c.targetPort, r.mixer->channelCount) << "seed " << seed;
                EXPECT_LT (c.targetPort, r.mixer->channelCount + MixerNode::numBusReturns) << "seed " << seed;
            }
            else
            {
                // insert() reports false for a port already in the set, which is how a second
                // chain on the same channel is noticed.
                EXPECT_TRUE (channels.insert (c.targetPort).second) << "two chains share channel " << c.targetPort;
                EXPECT_LT (c.targetPort, r.mixer->channelCount);
            }
        }

        // Each bus output plays its return into its bus effect.
        for (const auto& c : r.mixer->outputConnections)
        {
            auto* effect = project.findNode (c.targetId)->asPluginNode();
            ASSERT_NE (effect, nullptr);
            // The output port of the Mixer is also the number of the bus whose return track is
            // looked up.
            ASSERT_NE (project.getBusReturnTrack (c.sourcePort), nullptr);
            // The connection in the graph has to be matched in the audio routing: the return track
            // must play into the track that holds the effect.
            EXPECT_EQ (project.getBusReturnTrack (c.sourcePort)->getOutput().getDestinationTrack(), effect->getTrack())
                << effect->name << " seed " << seed;
        }
    }
}
