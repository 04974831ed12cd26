#include "support/EngineTestHelpers.h"

#include "engine/plugins/ExternalPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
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
} // namespace

TEST (ExternalPlugin, HostedLv2SynthAnswersAnInjectedNoteAndKeepsItsState)
{
    auto engine = makeTestEngine();
    auto desc = findLv2 (*engine, "MDA JX10");

    if (desc == nullptr)
        GTEST_SKIP() << "mda-lv2 is not installed";

    engine->getPluginManager().knownPluginList.addType (*desc);
    auto edit = Edit::createEmpty (*engine);
    auto* track = edit->insertNewAudioTrack();
    auto plugin = edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, *desc);
    auto* jx10 = dynamic_cast<ExternalPlugin*> (plugin.get());
    ASSERT_NE (jx10, nullptr);
    ASSERT_NE (jx10->getAudioPluginInstance(), nullptr) << jx10->getLoadError();
    EXPECT_TRUE (jx10->isSynth());
    track->pluginList.insertPlugin (plugin, 0);

    EXPECT_LT (renderEdit (*edit, 0.2).getMagnitude (0, 0, 9600), 1.0e-6f);

    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, 1.0f));
    auto out = renderEdit (*edit, 0.3);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.01f);

    // The plug-in's own state chunk survives save and load.
    juce::String error;
    auto xmlText = edit->toXmlString();
    auto savedChunk = jx10->state[ExternalPlugin::stateProperty].toString();
    ASSERT_TRUE (savedChunk.isNotEmpty());

    auto loaded = Edit::createFromXml (*engine, xmlText, error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* restored = loaded->getAudioTracks()[0]->pluginList.findFirstPluginOfType<ExternalPlugin>();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (restored->getAudioPluginInstance(), nullptr);
    restored->flushPluginStateToValueTree();
    EXPECT_EQ (restored->state[ExternalPlugin::stateProperty].toString(), savedChunk);
    EXPECT_EQ (restored->getPluginDescription().createIdentifierString(), desc->createIdentifierString());

    loaded->getAudioTracks()[0]->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 64, 1.0f));
    auto again = renderEdit (*loaded, 0.3);
    EXPECT_GT (again.getMagnitude (0, 0, again.getNumSamples()), 0.01f);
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

    if (desc == nullptr)
        GTEST_SKIP() << "mda-lv2 is not installed";

    // A saved edit names a real plug-in file the known list does not hold.
    auto source = Edit::createEmpty (*engine);
    engine->getPluginManager().knownPluginList.addType (*desc);
    auto* track = source->insertNewAudioTrack();
    track->pluginList.insertPlugin (source->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, *desc), 0);
    const auto saved = source->toXmlString();
    source.reset();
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
    forged.uniqueId ^= 1;
    auto edit = Edit::createEmpty (*engine);
    auto plugin = edit->getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, forged);
    EXPECT_EQ (dynamic_cast<ExternalPlugin*> (plugin.get())->getAudioPluginInstance(), nullptr);
}
