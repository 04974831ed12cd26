/*
 * Takes a project's modulation through the ways it can be stored and read back: a file, a state
 * tree restored in place, and a file whose XML was edited between saving and loading.
 * ModulatedProject builds the set-up of the first test, which keeps the matrix as XML text and
 * hands it to expectModulationWhole after each way back. That helper compares the text, then runs
 * the project, because a route can be stored correctly and still move nothing. The second test
 * works on single routes and checks that reading and saving leave values and dangling ends alone.
 * After a load or restore, objects are looked up again in the project rather than through earlier
 * pointers.
 */
#include "HostedTestPlugins.h"
#include "ProjectFixtures.h"

#include "composition/generators/Generator.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** A project whose matrix drives a generator's density with an LFO, a hosted
    plug-in's level with a macro, and follows that plug-in with an envelope follower. */
struct ModulatedProject
{
    // The nodes are made before the routes, because a route's target id is built from the node's
    // idString and, for the plug-in, from the paramID of a loaded parameter.
    explicit ModulatedProject (test::HostingProject& p) : project (*p.project)
    {
        auto& matrix = project.getModulationMatrix();
        generator = project.addNode (std::make_unique<Generator>());
        hosted = project.loadPluginAsNode (test::multiOutPluginName, "VST3")->asPluginNode();

        lfo = matrix.addLFOSource ("Wobble");
        lfo->frequency = 2.0f;
        matrix.addRoute (lfo->id, generator->idString + ":density", 0.5f);

        auto* macro = matrix.addMacroKnobSource ("Macro");
        macro->setValue (1.0f);
        // A macro at 1.0 through depth 0.5 adds 0.5 to the Level. expectModulationWhole counts on
        // exactly this sum, so the two numbers belong together.
        matrix.addRoute (macro->id, levelTargetId (*hosted), 0.5f);

        follower = matrix.addEnvelopeFollowerSource ("Follow");
        // The input node is named first, so that the follower already knows whom to follow when
        // attachAudioSource is called on it.
        follower->setInputNodeId (hosted->idString);
        project.getModulation().attachAudioSource (*follower);

        project.setTempoDriftRange (110.0, 130.0);
        project.addTempoModulator (ProjectModulation::tempoDriftRandom);
    }

    // Searches by display name and returns the first match, or nullptr when the plug-in has no
    // such parameter. The node must have a plug-in, since getPlugin() is dereferenced unchecked.
    static engine::AutomatableParameter* levelOf (PluginNode& node)
    {
        for (auto& parameter : node.getPlugin()->getAutomatableParameters())
            if (parameter->getParameterName() == "Level")
                return parameter;

        return nullptr;
    }

    // A hosted parameter is addressed as node id, ":plugin:" and paramID, while a node's own
    // parameter, such as the density above, has just its name after the id. The Level must exist
    // here.
    static juce::String levelTargetId (PluginNode& node)
    {
        return node.idString + ":plugin:" + levelOf (node)->paramID;
    }

    KalvoProject& project;
    // Borrowed pointers: the project owns the nodes and its matrix owns the sources, so they hold
    // good only until either is replaced.
    CompositionNode* generator = nullptr;
    PluginNode* hosted = nullptr;
    LFOSource* lfo = nullptr;
    EnvelopeFollowerSource* follower = nullptr;
};

// Returns the first node of that type in the project's order, or nullptr. Tests use it after a
// load, when the node they want is known only by its type.
template <typename Kind>
Kind* findNodeOf (KalvoProject& project)
{
    for (const auto& node : project.getNodes())
        if (auto* found = dynamic_cast<Kind*> (node.get()))
            return found;

    return nullptr;
}

// Passes over plug-in nodes that have no plug-in bound, so a node that came back without its
// plug-in counts as not found.
PluginNode* findHosted (KalvoProject& project)
{
    for (const auto& node : project.getNodes())
        if (auto* plugin = node->asPluginNode(); plugin != nullptr && plugin->getPlugin() != nullptr)
            return plugin;

    return nullptr;
}

/** The matrix as it stands is the one saved, its sources follow and its routes act. */
void expectModulationWhole (test::HostingProject& p, const juce::String& savedMatrix, TempoDriftRange savedDrift)
{
    auto& project = *p.project;
    auto& matrix = project.getModulationMatrix();
    // Compared as text, so a changed id, value or order of sources and routes fails as surely as a
    // lost one.
    EXPECT_EQ (matrix.toValueTree().toXmlString(), savedMatrix);
    EXPECT_EQ (project.getTempoDriftRange(), savedDrift);

    auto* hosted = findHosted (project);
    auto* generator = findNodeOf<Generator> (project);
    // A failed ASSERT leaves only this helper, not the test that called it. That is enough to
    // guard the pointers used below.
    ASSERT_NE (hosted, nullptr);
    ASSERT_NE (generator, nullptr);
    // Checked ahead of the next line, because levelTargetId dereferences the Level parameter.
    ASSERT_NE (ModulatedProject::levelOf (*hosted), nullptr);
    ASSERT_NE (matrix.getTarget (ModulatedProject::levelTargetId (*hosted)), nullptr);

    for (const auto& source : matrix.getSources())
    {
        // The matching XML covers what is stored. Whether a meter is attached again is asked of
        // the live follower.
        if (auto* follower = dynamic_cast<EnvelopeFollowerSource*> (source.get()))
        {
            EXPECT_TRUE (follower->isMeterAttached()) << "the follower listens to its node again";
        }
    }

    // The macro at full, depth 0.5, on a level of 0.25.
    project.onIdleTick();
    EXPECT_NEAR (ModulatedProject::levelOf (*hosted)->getCurrentModulatedValue(), 0.75f, 1.0e-3f);
    // The base value has to stay at 0.25 while the modulated one reads 0.25 + 1.0 * 0.5 = 0.75. A
    // route that wrote its result into the base would add its share again on later ticks.
    EXPECT_NEAR (ModulatedProject::levelOf (*hosted)->getCurrentValue(), 0.25f, 1.0e-6f);

    // The LFO swings the generator's density while the clock runs.
    project.startPlayback();
    // Both start outside the values looked for, so the first reading replaces them.
    float lowest = 2.0f, highest = -2.0f;

    // 150 steps of 4 ms cover 600 ms. At 2 Hz one LFO cycle takes 500 ms, so the loop sees a whole
    // swing whatever phase it starts in.
    for (int i = 0; i < 150; ++i)
    {
        p.advanceMs (4);
        lowest = std::min (lowest, generator->getParameterValue ("density"));
        highest = std::max (highest, generator->getParameterValue ("density"));
    }

    // Stopped before the checks, so that a second call on the same project starts from a transport
    // at rest.
    project.stopPlayback();
    EXPECT_LT (lowest, 0.6f);
    EXPECT_GT (highest, 0.95f);
}

TEST (ProjectModulationPersistence, TheMatrixComesBackWholeFromAFileAndAnUndoAndActsAgain)
{
    test::ScopedSampleStore store;
    const auto file = store.folder.getChildFile ("modulated.klv");
    juce::String savedMatrix;
    TempoDriftRange savedDrift;

    {
        // The scope ends this project before the next one opens the file. Only the matrix text and
        // the drift range outlive it, as the values to compare with.
        test::HostingProject a;

        // The suite builds this plug-in itself: not loading it is a failure.
        ASSERT_TRUE (a.multiOutKnown) << "the test VST3 plug-in did not load";

        // Built after the check above, since the constructor uses the loaded plug-in at once.
        ModulatedProject made (a);
        ASSERT_NE (ModulatedProject::levelOf (*made.hosted), nullptr);
        ASSERT_TRUE (made.follower->isMeterAttached());
        // The constructor adds two routes by hand, to the density and the Level; the third comes
        // out of the project calls it makes. The count also makes sure that the text saved next
        // describes a matrix with content.
        ASSERT_EQ (a.project->getModulationMatrix().getRoutes().size(), 3u);
        savedMatrix = a.project->getModulationMatrix().toValueTree().toXmlString();
        savedDrift = a.project->getTempoDriftRange();

        juce::String failure;
        ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    }

    test::HostingProject b;
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    // Needed between the load and the checks, which look for a node with its plug-in bound and a
    // follower with its meter attached.
    b.project->reconnectNodesAfterLoad();
    expectModulationWhole (b, savedMatrix, savedDrift);

    // An undo snapshot, then every source and route goes: undoing brings them back.
    const auto snapshot = b.project->saveToStateWithEdit();
    b.project->getModulation().resetForEmptyProject (false);
    // A source that is not in the snapshot shows that restoring replaces the matrix: had the two
    // been merged, "Stray" would turn up in the XML.
    b.project->getModulationMatrix().addLFOSource ("Stray");
    ASSERT_TRUE (b.project->restoreFromState (snapshot));
    b.project->reconnectNodesAfterLoad();
    expectModulationWhole (b, savedMatrix, savedDrift);

    // A project saved without modulation comes back without it.
    b.project->getModulation().resetForEmptyProject (false);
    const auto plain = b.project->saveToStateWithEdit();
    // An empty matrix leaves no child in the tree at all, so the restore below has to clear the
    // old matrix without being given a new one.
    EXPECT_FALSE (plain.getChildWithName ("ModulationMatrix").isValid());
    // Fills the matrix again first. Without this step it would be empty already, and the checks
    // after the plain restore would prove nothing.
    ASSERT_TRUE (b.project->restoreFromState (snapshot));
    ASSERT_TRUE (b.project->restoreFromState (plain));
    EXPECT_TRUE (b.project->getModulationMatrix().getSources().empty());
    EXPECT_TRUE (b.project->getModulationMatrix().getRoutes().empty());
    EXPECT_EQ (b.project->getTempoDriftRange(), TempoDriftRange {});
}

TEST (ProjectModulationPersistence, RoutesOpenedFromAFileKeepWhatItStoresAndTheirMissingEnds)
{
    test::ScopedSampleStore store;
    const auto file = store.folder.getChildFile ("routes.klv");
    juce::String densityTarget, macroId;

    {
        test::ManualClockProject a;
        auto& matrix = a.project->getModulationMatrix();
        auto* generator = a.project->addNode (std::make_unique<Generator>());
        // From a density of 0 the value read at the end is the route's share alone.
        generator->setParameterValue ("density", 0.0f);
        densityTarget = generator->idString + ":density";
        auto* macro = matrix.addMacroKnobSource ("Macro");
        macro->setValue (0.5f);
        macroId = macro->id.toString();
        ASSERT_FALSE (matrix.addRoute (macro->id, densityTarget, 1.0f).isNull());
        juce::String failure;
        ASSERT_TRUE (a.project->saveToFile (file, &failure)) << failure;
    }

    // The file as a hand or another version wrote it: a depth and a rate past the
    // editor's ranges, a route from a source that is not there, one to a target that is not.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto* routes = xml->getChildByName ("ModulationMatrix")->getChildByName ("Routes");
    ASSERT_NE (routes, nullptr);
    // The one route saved above is the first element, and the two made below are appended after
    // it. The lambda relies on this order: 0 is the altered route, 1 lacks its source, 2 lacks its
    // target.
    routes->getFirstChildElement()->setAttribute ("depth", 1.5);
    routes->getFirstChildElement()->setAttribute ("rateMultiplier", 10.0);
    const auto straySource = juce::Uuid().toString();
    auto* fromNowhere = routes->createNewChildElement ("Route");
    fromNowhere->setAttribute ("sourceId", straySource);
    fromNowhere->setAttribute ("targetId", densityTarget);
    auto* toNowhere = routes->createNewChildElement ("Route");
    toNowhere->setAttribute ("sourceId", macroId);
    toNowhere->setAttribute ("targetId", "gone:param");
    ASSERT_TRUE (xml->writeTo (file));

    // Used for both loads, so the second is held to the same values as the first. 1.5 and 10 are
    // exact as floats, which lets the comparison be exact too.
    const auto expectRoutesAsStored = [&] (const std::vector<ModulationMatrix::Route>& read)
    {
        ASSERT_EQ (read.size(), 3u);
        EXPECT_EQ (read[0].depth, 1.5f);
        EXPECT_EQ (read[0].rateMultiplier, 10.0f);
        EXPECT_EQ (read[1].sourceId.toString(), straySource);
        EXPECT_EQ (read[1].targetId, densityTarget);
        EXPECT_EQ (read[2].targetId, "gone:param");
    };

    test::ManualClockProject b;
    juce::String failure;
    ASSERT_TRUE (b.project->loadFromFile (file, &failure)) << failure;
    expectRoutesAsStored (b.project->getModulationMatrix().getRoutes());

    // The macro at 0.5 through depth 1.5 lifts the density to 0.75; the routes without an end add nothing.
    b.project->onIdleTick();
    auto* generator = findNodeOf<Generator> (*b.project);
    ASSERT_NE (generator, nullptr);
    EXPECT_NEAR (generator->getParameterValue ("density"), 0.75f, 1.0e-4f);

    // Saved again, the file still holds all three as they were.
    const auto again = store.folder.getChildFile ("again.klv");
    ASSERT_TRUE (b.project->saveToFile (again, &failure)) << failure;
    test::ManualClockProject c;
    ASSERT_TRUE (c.project->loadFromFile (again, &failure)) << failure;
    expectRoutesAsStored (c.project->getModulationMatrix().getRoutes());
}

} // namespace
} // namespace kalvo
