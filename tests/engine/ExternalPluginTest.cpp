/*
 * Hosts a real LV2 synth, MDA JX10, inside an edit and checks sound, saved state, parameters and
 * the refusal of plug-ins that are not listed. findLv2() looks the synth up on the machine and
 * Jx10OnATrack puts it on a track; tests that need it first require that it was found. Most checks
 * go through a render, since that is where notes and parameter changes reach the hosted instance.
 * The missing plug-in test needs no installed synth.
 */
#include "support/EngineTestHelpers.h"

#include "engine/plugins/ExternalPlugin.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
// Searches the default LV2 locations, subfolders included, and returns the first description whose
// name matches exactly, or null when there is none. The result is a copy because the scan's array
// owns and deletes its descriptions.
std::unique_ptr<juce::PluginDescription> findLv2 (Engine& engine, const juce::String& name)
{
    for (auto* format : engine.getPluginManager().pluginFormatManager.getFormats())
    {
        if (format->getName() != "LV2")
            continue;

        for (auto& id : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true))
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, id);

            for (auto* d : found)
                if (d->name == name)
                    return std::make_unique<juce::PluginDescription> (*d);
        }
    }

    return {};
}

/** An edit with MDA JX10 on its first track; desc is null when mda-lv2 is not installed. */
struct Jx10OnATrack
{
    // Runs after the member initialisers below, so the engine, edit and track already exist here.
    // Without a description it leaves plugin and jx10 null, which is why tests check desc before
    // they use either.
    Jx10OnATrack()
    {
        if (desc == nullptr)
            return;

        plugin = insertListedPlugin (*engine, *edit, *track, *desc);
        jx10 = dynamic_cast<ExternalPlugin*> (plugin.get());
    }

    // Declaration order matters: desc and edit are initialised from the engine, so it has to come
    // first. Destruction runs the other way, so the plug-in and the edit are gone before the
    // engine is.
    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<juce::PluginDescription> desc = findLv2 (*engine, "MDA JX10");
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);
    AudioTrack* track = edit->insertNewAudioTrack();
    Plugin::Ptr plugin;
    // A plain view of the object that plugin keeps alive; null too if the inserted plug-in is of
    // another type.
    ExternalPlugin* jx10 = nullptr;
};
} // namespace

TEST (ExternalPlugin, HostedLv2SynthAnswersAnInjectedNoteAndKeepsItsState)
{
    Jx10OnATrack setup;

    KALVO_REQUIRE_MDA_LV2 (setup.desc != nullptr);

    auto& engine = setup.engine;
    auto& edit = setup.edit;
    auto* track = setup.track;
    auto* jx10 = setup.jx10;
    const auto& desc = setup.desc;
    ASSERT_NE (jx10, nullptr);
    ASSERT_NE (jx10->getAudioPluginInstance(), nullptr) << jx10->getLoadError();
    EXPECT_TRUE (jx10->isSynth());

    // Silence before the note shows that the sound measured next comes from the note and not from
    // the synth idling.
    EXPECT_LT (renderEdit (*edit, 0.2).getMagnitude (0, 0, 9600), 1.0e-6f);

    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));
    auto out = renderEdit (*edit, 0.3);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);

    // The plug-in's own state chunk survives save and load.
    juce::String error;
    auto xmlText = edit->toXmlString();
    // Read after toXmlString(), so that it is compared with what the document was saved from. It
    // must not be empty, or the comparison further down would hold without any state.
    auto savedChunk = jx10->state[ExternalPlugin::stateProperty].toString();
    ASSERT_TRUE (savedChunk.isNotEmpty());

    auto loaded = Edit::createFromXml (*engine, xmlText, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* restored = loaded->getAudioTracks()[0]->pluginList.findFirstPluginOfType<ExternalPlugin>();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (restored->getAudioPluginInstance(), nullptr);
    // Asks the restored instance to write its state out again. Without this the comparison would
    // merely see the text that was loaded, not whether the instance took it in.
    restored->flushPluginStateToValueTree();
    EXPECT_EQ (restored->state[ExternalPlugin::stateProperty].toString(), savedChunk);
    EXPECT_EQ (restored->getPluginDescription().createIdentifierString(), desc->createIdentifierString());

    // Matching state is not enough: the restored synth also has to play, here with a different
    // note.
    loaded->getAudioTracks()[0]->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 64, 1.0f));
    auto again = renderEdit (*loaded, 0.3);
    EXPECT_GT (again.getMagnitude (0, 0, again.getNumSamples()), 0.01f);
}

TEST (ExternalPlugin, ParameterValuesSetBeforeAnyAudioSurvivePreparingAgain)
{
    Jx10OnATrack setup;

    KALVO_REQUIRE_MDA_LV2 (setup.desc != nullptr);

    ASSERT_NE (setup.jx10, nullptr);
    auto* instance = setup.jx10->getAudioPluginInstance();
    ASSERT_NE (instance, nullptr) << setup.jx10->getLoadError();
    auto& edit = setup.edit;

    // As a preset or a restore sets them: before the plug-in has processed a block.
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 3);
    std::vector<float> wanted;

    for (int i = 0; i < 3; ++i)
    {
        // Picks a value at least 0.25 away from the present one: 0.4 becomes 0.75 and 0.5 becomes
        // 0.25. A parameter that falls back to its old value therefore misses the 0.01 tolerance
        // by far.
        wanted.push_back (parameters[i]->getValue() < 0.5f ? 0.75f : 0.25f);
        parameters[i]->setValueNotifyingHost (wanted.back());
    }

    // Rendered at two rates: each prepares the plug-in again.
    for (double rate : { 48000.0, 44100.0 })
    {
        Renderer::Parameters params;
        params.sampleRate = rate;
        params.blockSize = 256;
        params.time = { 0.0, 0.05 };
        juce::AudioBuffer<float> out;
        // An empty string means the render succeeded.
        ASSERT_TRUE (Renderer::renderToBuffer (*edit, params, out).isEmpty());

        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (parameters[i]->getValue(), wanted[(size_t) i], 0.01f)
                << parameters[i]->getName (64) << " at " << rate;
    }
}

TEST (ExternalPlugin, MissingPluginStaysSilentAndSaysWhy)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* track = addToneTrack (*edit);
    juce::PluginDescription missing;
    missing.name = "No Such Synth";
    missing.pluginFormatName = "VST3";
    missing.fileOrIdentifier = "/nonexistent/NoSuch.vst3";
    auto plugin = edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, missing);
    auto* ext = dynamic_cast<ExternalPlugin*> (plugin.get());
    // The plug-in object exists even though nothing could be loaded; it stands in the track
    // without an instance and carries the error text.
    ASSERT_NE (ext, nullptr);
    EXPECT_EQ (ext->getAudioPluginInstance(), nullptr);
    EXPECT_NE (ext->getLoadError(), "");
    track->pluginList.insertPlugin (plugin, 1);

    // The other plug-ins on the track keep playing.
    auto out = renderEdit (*edit, 0.02);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.99f);
}

TEST (ExternalPlugin, APluginTheScanDidNotListIsNeverLoaded)
{
    auto engine = makeTestEngine();
    auto desc = findLv2 (*engine, "MDA JX10");

    KALVO_REQUIRE_MDA_LV2 (desc != nullptr);

    // A saved edit names a real plug-in file the known list does not hold.
    auto source = Edit::createEmpty (*engine);
    insertListedPlugin (*engine, *source, *source->insertNewAudioTrack(), *desc);
    const auto saved = source->toXmlString();
    source.reset();
    // Emptied after saving and before loading, so the saved edit names a plug-in that exists on
    // disk but is no longer listed.
    engine->getPluginManager().knownPluginList.clear();

    juce::String error;
    auto loaded = Edit::createFromXml (*engine, saved, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* unscanned = loaded->getAudioTracks()[0]->pluginList.findFirstPluginOfType<ExternalPlugin>();
    ASSERT_NE (unscanned, nullptr);
    EXPECT_EQ (unscanned->getAudioPluginInstance(), nullptr);
    EXPECT_TRUE (unscanned->getLoadError().contains ("is not among the scanned plug-ins"));

    // A description that differs in identity from the listed one is refused too.
    engine->getPluginManager().knownPluginList.addType (*desc);
    auto forged = *desc;
    // Flips the lowest bit of the id and leaves name, format and file as they were. The
    // description still points at a real, listed file, so nothing but the comparison of identities
    // can turn it down.
    forged.uniqueId ^= 1;
    auto edit = Edit::createEmpty (*engine);
    auto plugin = edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, forged);
    EXPECT_EQ (dynamic_cast<ExternalPlugin*> (plugin.get())->getAudioPluginInstance(), nullptr);
}

TEST (ExternalPlugin, InstanceParametersAreAutomatableAndCarryModulationToTheInstance)
{
    Jx10OnATrack setup;

    KALVO_REQUIRE_MDA_LV2 (setup.desc != nullptr);

    auto& edit = setup.edit;
    auto* jx10 = setup.jx10;
    ASSERT_NE (jx10, nullptr);
    ASSERT_NE (jx10->getAudioPluginInstance(), nullptr) << jx10->getLoadError();

    const auto& hosted = jx10->getAudioPluginInstance()->getParameters();
    // Parameter 3 is taken from both lists below and treated as the same one, so the lists must
    // match in length and, by the next check, reach that far.
    ASSERT_EQ (jx10->getNumAutomatableParameters(), hosted.size());
    ASSERT_GT (hosted.size(), 4);

    auto parameter = jx10->getAutomatableParameter (3);
    auto& instanceParameter = *hosted[3];
    EXPECT_EQ (parameter->getValueRange().start, 0.0f);
    EXPECT_EQ (parameter->getValueRange().end, 1.0f);
    EXPECT_FLOAT_EQ (parameter->getCurrentValue(), instanceParameter.getValue());

    // One render, each step a few blocks: what the step sets is checked at the next one.
    struct Step
    {
        // Runs inside the render callback, between two blocks; check runs blocksPerStep blocks
        // later, just before the next step's change.
        std::function<void()> change;
        std::function<void()> check;
    };

    const std::vector<Step> steps {
        { [&] { parameter->setParameter (0.25f, juce::sendNotification); },
          [&] { EXPECT_NEAR (instanceParameter.getValue(), 0.25f, 1.0e-3f); } },
        { [&] { instanceParameter.setValue (0.6f); }, // the plug-in's own editor moves it
          [&] { EXPECT_NEAR (parameter->getCurrentValue(), 0.6f, 1.0e-3f); } },
        { [&] { parameter->setModulationOffset (0.3f); },
          [&]
          {
              // The offset is added on the way to the instance: 0.6 + 0.3 = 0.9. The parameter's
              // own value stays at 0.6, so modulation does not overwrite what the user set.
              EXPECT_NEAR (instanceParameter.getValue(), 0.9f, 1.0e-3f);
              EXPECT_NEAR (parameter->getCurrentValue(), 0.6f, 1.0e-3f);
          } },
        { [&] { parameter->setModulationOffset (0.7f); }, // clamped to the range
          [&] { EXPECT_NEAR (instanceParameter.getValue(), 1.0f, 1.0e-3f); } },
        { [&] { parameter->setModulationOffset (0.0f); },
          [&] { EXPECT_NEAR (instanceParameter.getValue(), 0.6f, 1.0e-3f); } },
    };

    Renderer::Parameters params;
    params.time = { 0.0, 0.5 };
    params.blockSize = 256;
    int block = 0;
    constexpr int blocksPerStep = 4;

    const auto error = Renderer::render (*edit, params,
                                         [&] (const juce::AudioBuffer<float>&, int)
                                         {
                                             const auto step = block / blocksPerStep;

                                             // Step 0 starts at block 0 and step 1 at block 4. At
                                             // block 16 the fourth step is checked and the fifth
                                             // begins; from block 20 on there is nothing left to
                                             // start.
                                             if (block % blocksPerStep == 0 && step < (int) steps.size())
                                             {
                                                 if (step > 0)
                                                     steps[(size_t) step - 1].check();

                                                 steps[(size_t) step].change();
                                             }

                                             ++block;
                                             // Lets the render go on to the next block.
                                             return true;
                                         });
    ASSERT_TRUE (error.isEmpty()) << error;
    // The five steps take 20 blocks. With more than that rendered, the last change has had its
    // full share of blocks before the check below, which no later step would run.
    ASSERT_GT (block, blocksPerStep * (int) steps.size());
    steps.back().check();
}
