/*
 * Drives the whole window through adding, restoring, replacing and deleting the nodes that sound a
 * sample, and through a patch import and a plug-in that does not load. The sample source tests
 * share whyNotPlayable(), which looks at a node and at the project's player for it and gives an
 * empty string when both are in order. Undo, redo, loading and deletion can leave a node pointer
 * stale, so the tests carry an id or a name across such a step and look the node up again. Audio
 * and plug-in checks may finish after the call that began them, which is why some results are
 * waited for with pumpUntil().
 */
#include "MainWindowTestSupport.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "base/FactoryResources.h"
#include "composition/sampling/DecodedSampleNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/WaveLibrary.h"
#include "composition/sampling/Waveform.h"
#include "engine/Edit.h"
#include "engine/PluginCache.h"
#include "engine/plugins/ExternalPlugin.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ChildProcessHelpers.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A sample source that holds a wave and has the player it sounds through; why not, when it does not. */
juce::String whyNotPlayable (KalvoProject& project, CompositionNode* node)
{
    // Accepting null lets callers pass the result of findNode() or findByName() straight in: a
    // missing node then fails as readable text instead of a crash.
    if (node == nullptr)
        return "no node";

    if (auto* waveform = dynamic_cast<Waveform*> (node))
    {
        // Written as "not greater than zero" so that a NaN length is refused too; a plain "<= 0.0"
        // would let it through.
        if (! waveform->audioFile.existsAsFile() || ! (waveform->lengthInSeconds > 0.0))
            return "no audio";
        return project.hasWaveformTracks (*waveform) ? juce::String() : "no tracks";
    }

    if (auto* slicer = dynamic_cast<Slicer*> (node))
    {
        // Audio alone is not enough for a slicer: without markers there is no slice for a note to
        // play.
        if (slicer->getAudioBuffer().getNumSamples() == 0 || slicer->getSliceMarkers().empty())
            return "no audio or slices";
        // The markers belong to the node and the slices to its player, so both are asked. A player
        // that exists but was never given the slices counts as missing.
        auto* plugin = project.findSlicerPlugin (*slicer);
        return plugin != nullptr && plugin->getNumSlices() > 0 ? juce::String() : "no slicer player";
    }

    if (auto* granular = dynamic_cast<Granular*> (node))
    {
        if (granular->getAudioBuffer().getNumSamples() == 0)
            return "no audio";
        return project.findGranularPlugin (*granular) != nullptr ? juce::String() : "no granular player";
    }

    return "not a sample source";
}
}

// For each source the same node goes through add, undo, redo and copy, and has to be playable at
// each stage where it exists.
TEST_F (MainWindowTest, EachSampleSourceFromThePaletteIsAWorkingNodeThroughUndoRedoAndPaste)
{
    // The nodes are added without choosing a file, so an empty library ends the test here instead
    // of as a "no audio" failure for each case.
    ASSERT_FALSE (getWaveLibrary().empty());

    struct Case
    {
        int id;
        const char *name, *status, *pastedName;
    };

    const Case cases[] = {
        { NodeCatalogue::waveform, "Waveform 1", "Added Waveform", "Waveform 2" },
        { NodeCatalogue::slicer, "Slicer 1", "Added Slicer", "Slicer 2" },
        { NodeCatalogue::granular, "Granular 1", "Added Granular", "Granular 2" },
    };

    for (const auto& c : cases)
    {
        auto* node = add (c.id);
        ASSERT_NE (node, nullptr) << c.name;
        EXPECT_EQ (node->name, c.name);
        EXPECT_EQ (main->getStatus(), c.status);
        EXPECT_EQ (whyNotPlayable (project(), node), "") << c.name;

        // Snapshots store the library wave by its id; restoring brings the audio back.
        const auto id = node->getId();
        // From here on the node is reached through the id copied above, because undo takes the
        // node itself out of the project.
        main->getUndo().undo();
        EXPECT_EQ (project().findNode (id), nullptr) << c.name;
        main->getUndo().redo();
        EXPECT_EQ (whyNotPlayable (project(), project().findNode (id)), "") << c.name << " after redo";

        // Copy works on the canvas selection, so the restored node's component is selected first.
        // The original is still there when the copy is pasted, hence the next number in its name:
        // "Slicer 1" gives "Slicer 2".
        canvas().selectOnly (canvas().findNodeComponent (project().findNode (id)));
        main->getClipboard().copySelection();
        main->getClipboard().pasteFromClipboard();
        EXPECT_EQ (whyNotPlayable (project(), findByName (c.pastedName)), "") << c.pastedName;
    }
}

TEST_F (MainWindowTest, LibraryWavesOfSampleSourcesPlayAgainAfterSavingAndOpening)
{
    for (auto id : { NodeCatalogue::waveform, NodeCatalogue::slicer, NodeCatalogue::granular })
        ASSERT_NE (add (id), nullptr) << id;

    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));
    main->getProjectFiles().newProject();
    // Shows that New really emptied the project, so the nodes found after loading can only have
    // come from the file.
    ASSERT_EQ (findByName ("Slicer 1"), nullptr);
    ASSERT_TRUE (main->getProjectFiles().loadProject (saved.getFile()));

    for (auto* name : { "Waveform 1", "Slicer 1", "Granular 1" })
        EXPECT_EQ (whyNotPlayable (project(), findByName (name)), "") << name;
}

TEST_F (MainWindowTest, ASampleSourceDeletedWhilePlayingFallsSilentAndTakesItsTracks)
{
    // Gives the names of the tracks that carry a node's id, so a failure tells which ones were
    // left. It asks the project for its edit on each call, and therefore still reads the current
    // one after New.
    const auto tracksTaggedWith = [this] (const juce::String& id)
    {
        juce::StringArray names;
        for (auto* track : project().getEdit()->getAudioTracks())
            if (track->state[KalvoProject::nodeIdProperty].toString() == id)
                names.add (track->getName());
        return names.joinIntoString (",");
    };

    // A granular cloud plays by itself while the transport runs; the others wait for notes.
    for (auto id : { NodeCatalogue::granular, NodeCatalogue::slicer, NodeCatalogue::waveform })
    {
        auto* node = add (id);
        ASSERT_NE (node, nullptr) << id;
        SCOPED_TRACE (node->name);
        // The node has to be wired to the output first; otherwise the silence checked below would
        // prove nothing.
        main->getGraph().connectToMixer (node);
        ASSERT_FALSE (node->outputConnections.empty());
        // Copied, because the id is still needed once deleteNode() has removed the node.
        const auto nodeId = node->idString;
        ASSERT_NE (tracksTaggedWith (nodeId), "");

        project().play();
        // Deleted while the transport runs, which is the case under test; stopping comes
        // afterwards.
        main->getNodeDeletion().deleteNode (node);
        project().stop();

        EXPECT_EQ (tracksTaggedWith (nodeId), "");
        const auto audio = engine::test::renderEdit (*project().getEdit(), 1.0);
        // The bound of 0.0001 is 80 dB below full scale, so a residue too small to hear does not
        // fail the test.
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0e-4f);
    }

    // File > New: the nodes the project held leave no track behind either.
    auto* kept = add (NodeCatalogue::granular);
    ASSERT_NE (kept, nullptr);
    const auto keptId = kept->idString;
    juce::TemporaryFile saved (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (saved.getFile()));
    main->getProjectFiles().newProject();
    EXPECT_EQ (main->getStatus(), "New project created");
    EXPECT_EQ (tracksTaggedWith (keptId), "");
}

TEST_F (MainWindowTest, ASampleSourceIsReplacedByAnotherSampleSource)
{
    auto* waveform = add (NodeCatalogue::waveform);
    ASSERT_NE (waveform, nullptr);

    juce::StringArray offers;
    const auto menu = main->getNodeReplacement().buildReplaceMenu (*waveform);
    // The iterator also walks into submenus. Each offer is written as text=id, which ties "Slicer"
    // to the 5005 passed to replaceNode() below; a Waveform is not offered for itself.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        offers.add (it.getItem().text + "=" + juce::String (it.getItem().itemID));
    EXPECT_EQ (offers.joinIntoString (","), "Slicer=5005,Granular=5057");

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (waveform, 5005, {}));
    EXPECT_EQ (main->getStatus(), "Replaced with: Slicer 1");
    EXPECT_EQ (whyNotPlayable (project(), findByName ("Slicer 1")), "");
}

TEST_F (MainWindowTest, ASlicerOrGranularAddedWhileItsWaveCannotBeReadNamesItAndPlaysItOnceItIsThere)
{
    // A content folder whose one wave is still empty: listed, but no audio yet.
    const auto content = juce::File::createTempFile ("kalvo_content");
    const auto wave = content.getChildFile ("waves").getChildFile ("01.wav");
    // createTempFile() only picks an unused name; it is create() that makes the folders on the way
    // as well as the empty file.
    ASSERT_TRUE (wave.create());
    // Locals go in reverse order, so contentFolder, declared after this guard, is gone by the time
    // the resources are reset here.
    const juce::ScopeGuard back { [content]
                                  {
                                      resources::resetForTesting();
                                      content.deleteRecursively();
                                  } };
    const ScopedEnvironmentVariable contentFolder ("KALVO_RESOURCES_DIR", content.getFullPathName());
    resources::resetForTesting();
    // A count of exactly one confirms that the temporary folder is the one being read.
    ASSERT_EQ (getWaveLibrary().size(), 1u);

    std::vector<juce::Uuid> added;
    for (auto id : { NodeCatalogue::slicer, NodeCatalogue::granular })
    {
        // The cast gives null both when nothing was added and when the node is of another kind, so
        // one check covers both.
        auto* node = dynamic_cast<DecodedSampleNode*> (add (id));
        ASSERT_NE (node, nullptr) << id;
        EXPECT_EQ (node->presetWaveId, "01") << node->name;
        EXPECT_EQ (node->getAudioBuffer().getNumSamples(), 0) << node->name;
        added.push_back (node->getId());
    }

    // The wave arrives; the project, restored (as when it is opened again), plays it in both.
    ASSERT_TRUE (writeWavFile (wave, makeBuffer (1, 44100, [] (int, int i) { return (float) std::sin (i * 0.05); }),
                               44100.0, 16));
    // This undo and redo step over the last add alone, the granular's, yet the slicer is expected
    // to get its audio too: restoring has to reach nodes that the step itself did not add.
    main->getUndo().undo();
    main->getUndo().redo();

    for (const auto& id : added)
    {
        auto* node = dynamic_cast<DecodedSampleNode*> (project().findNode (id));
        ASSERT_NE (node, nullptr);
        // The samples may arrive after redo() has returned, so they are waited for.
        EXPECT_TRUE (pumpUntil ([node] { return node->getAudioBuffer().getNumSamples() > 0; })) << node->name;
    }
}

TEST_F (MainWindowTest, APatchBringsItsModulationWithItsNodesAndOneUndoTakesItOut)
{
    juce::TemporaryFile temp (".klpatch");
    const auto file = temp.getFile();
    file.replaceWithText ("<KalvoPatch><Nodes>"
                          "<CompositionNode type=\"0\" id=\"p\" name=\"Bass 4\" posX=\"0\" posY=\"0\"/>"
                          "<CompositionNode type=\"4\" id=\"s\" name=\"Synth\" internalType=\"quadrel\"/>"
                          "</Nodes><Modulation><Sources>"
                          "<Source id=\"env\" sourceType=\"Envelope\" name=\"Pluck\" triggerNodeId=\"p\"/>"
                          "</Sources><Routes>"
                          "<Route id=\"r\" sourceId=\"env\" targetId=\"s:plugin:cutoff\" depth=\"0.5\"/>"
                          "<Route id=\"t\" sourceId=\"env\" targetParam=\"global:tempo\" depth=\"0.25\"/>"
                          "</Routes></Modulation></KalvoPatch>");

    // The same reference is read again after undo and redo, so the project has to keep this matrix
    // object and change what is in it. The counts are compared with those from before the import,
    // so it need not start empty.
    auto& matrix = project().getModulationMatrix();
    const auto sourcesBefore = matrix.getSources().size();
    const auto routesBefore = matrix.getRoutes().size();

    // The result counts the nodes, not the source or the routes. Names are numbered afresh: "Bass
    // 4" arrives as "Bass 1" and "Synth" as "Synth 1".
    ASSERT_EQ (main->getPatchImport().importPatchFile (file), 2);
    auto* bass = findByName ("Bass 1");
    auto* synth = findByName ("Synth 1");
    ASSERT_NE (bass, nullptr);
    ASSERT_NE (synth, nullptr);

    ASSERT_EQ (matrix.getSources().size(), sourcesBefore + 1);
    // Relies on the import appending its source at the end. The reference is not used after the
    // undo below, which takes that source out.
    const auto& source = *matrix.getSources().back();
    EXPECT_EQ (source.name, "Pluck");
    // The trigger "p" from the file has to become the id the Pattern was given on import.
    EXPECT_EQ (source.toValueTree()["triggerNodeId"].toString(), bass->getId().toString());

    juce::StringArray targets;
    // In the first route the node part of the target is rewritten, so "s:plugin:cutoff" becomes
    // the synth's new id plus ":plugin:cutoff". The second names no node and is kept as it is,
    // though the file gives it as targetParam.
    for (const auto& route : matrix.getRoutes())
        if (route.sourceId == source.id)
            targets.add (route.targetId + "@" + juce::String (route.depth));
    EXPECT_EQ (targets.joinIntoString (","), synth->getId().toString() + ":plugin:cutoff@0.5,global:tempo@0.25");

    // The import is one step of the history: nodes and modulation leave and come back together.
    main->getUndo().undo();
    EXPECT_EQ (findByName ("Bass 1"), nullptr);
    EXPECT_EQ (matrix.getSources().size(), sourcesBefore);
    EXPECT_EQ (matrix.getRoutes().size(), routesBefore);

    main->getUndo().redo();
    EXPECT_NE (findByName ("Bass 1"), nullptr);
    EXPECT_EQ (matrix.getSources().size(), sourcesBefore + 1);
    EXPECT_EQ (matrix.getRoutes().size(), routesBefore + 2);
}

TEST_F (MainWindowTest, DoubleClickingAPluginThatHasNotLoadedChecksAgainThenSaysWhy)
{
    // A hosted plug-in whose instance is not there (a file that is not installed).
    juce::PluginDescription missing;
    missing.name = "Faraway";
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nowhere/Faraway.vst3";
    missing.isInstrument = true;
    auto plugin = project().getEdit()->getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, missing);
    auto* external = dynamic_cast<engine::ExternalPlugin*> (plugin.get());
    ASSERT_NE (external, nullptr);
    ASSERT_EQ (external->getAudioPluginInstance(), nullptr);

    auto owned = std::make_unique<PluginNode>();
    owned->setPlugin (plugin);
    owned->setName ("Faraway 1");
    // The node is put together by hand, so its component on the canvas has to be added separately
    // as well.
    auto* node = project().addNode (std::move (owned));
    canvas().addNodeComponent (node);

    // The reason comes from the engine if it gives one, otherwise from the general text; either
    // way the node's name stands before it.
    const auto expected =
        "Faraway 1: "
        + (external->getLoadError().isNotEmpty() ? external->getLoadError() : juce::String ("Plugin failed to load"));

    // Past the window's one report of a device that did not start.
    waitForTimerTurn (1000 / MainComponent::checksHz);

    const auto askedMs = juce::Time::getMillisecondCounterHiRes();
    main->getNodeContextMenu().nodeDoubleClicked (node);
    EXPECT_EQ (main->getStatus(), "Loading Faraway 1...");
    EXPECT_TRUE (pumpUntil ([&] { return main->getStatus() != "Loading Faraway 1..."; }));
    EXPECT_EQ (main->getStatus(), expected);
    // Its checks come half a second apart: it waited for several before giving up.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - askedMs, 2000.0);

    // A node deleted while it is waited for: the checks end quietly.
    main->getNodeContextMenu().nodeDoubleClicked (node);
    main->getNodeDeletion().deleteNode (node);
    // Serves as a marker: a late check that still reported something would overwrite it. The wait
    // below lasts one interval longer than all the attempts.
    main->getStatusStrip().setStatus ("Deleted");
    waitForTimerTurn (NodeContextMenu::pluginLoadCheckIntervalMs, NodeContextMenu::pluginLoadCheckAttempts + 1);
    EXPECT_EQ (main->getStatus(), "Deleted");
}
