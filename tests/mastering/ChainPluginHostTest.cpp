/*
 * Runs the mastering workflow against a real chain plug-in. A MasteringController reaches the
 * plug-in through the host made by makeChainPluginHost, imports a take and edits the state. The
 * plug-in's state tree is then restored into a second plug-in, where a new controller must find
 * the same session.
 */
#include "MasteringFileHelpers.h"
#include "support/EngineTestHelpers.h"

#include "engine/PluginManager.h"
#include "mastering/ChainPluginHost.h"
#include "mastering/MasteringController.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// The members build on each other in declaration order and are destroyed in reverse, so the edit
// goes before its engine. The plug-in type is registered while the engine is made, because
// createNewPlugin looks it up by name.
struct ChainOnMaster
{
    std::unique_ptr<engine::Engine> e = []
    {
        auto made = engine::test::makeTestEngine();
        made->getPluginManager().createBuiltInType<MasteringChainPlugin>();
        return made;
    }();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*e);
    engine::Plugin::Ptr plugin = edit->getPluginCache().createNewPlugin (MasteringChainPlugin::xmlTypeName, {});
    MasteringChainPlugin& chain = *dynamic_cast<MasteringChainPlugin*> (plugin.get());
};
} // namespace

TEST (ChainPluginHost, TheWorkflowReachesTheChainPluginAndItsSavedSession)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchFolder scratch;
    ChainOnMaster master;
    ASSERT_TRUE (writeAudioFile (scratch / "Song.wav", 48000.0, 2, 48000, programMaterial (48000.0, 0.4f)));
    int completeEdits = 0;

    {
        MasteringController controller;
        controller.setHost (
            makeChainPluginHost (master.chain, scratch / "work", {}, [&] (bool c) { completeEdits += c; }));
        EXPECT_TRUE (controller.getModel().chainBound);
        controller.importAudio (scratch / "Song.wav", false);
        // The import runs as a job, and its result reaches the model through update(), so the wait
        // has to keep calling it.
        engine::test::waitFor (
            [&]
            {
                controller.update();
                return ! controller.getModel().jobRunning;
            });
        ASSERT_EQ (controller.getModel().status, "Imported Song.");

        controller.editState ([] (MasteringState& s) { s.maximizerDriveDb = 3.0f; }, true);
        EXPECT_FLOAT_EQ (master.chain.getState().maximizerDriveDb, 3.0f);
        // The callback adds 1 for true and 0 for false, counting since setHost.
        EXPECT_EQ (completeEdits, 2);
    }

    // The session went into the plug-in's saved state and comes back with it.
    const auto saved = master.chain.createStateTree();
    // A separate engine and plug-in, so the saved tree is the only way the plug-in state can
    // arrive.
    ChainOnMaster restored;
    ASSERT_TRUE (restored.chain.restoreStateTree (saved));
    MasteringController controller;
    controller.setHost (makeChainPluginHost (restored.chain, scratch / "work", {}, {}));
    ASSERT_EQ (controller.getModel().takes.size(), 1u);
    EXPECT_EQ (controller.getModel().takes[0].name, "Song");
    EXPECT_EQ (controller.getModel().selectedTake, 0);
    EXPECT_FLOAT_EQ (controller.getModel().state.maximizerDriveDb, 3.0f);
}
