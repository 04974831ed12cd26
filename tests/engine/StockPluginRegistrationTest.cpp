/*
 * Creates stock plugins by type ID through an edit's plugin cache and tries two of them in
 * rendered edits. The synth is played by an injected note and then saved and loaded, while the
 * compressor on one track is keyed by another. The results are read from the rendered audio, so
 * the tests cover the way from the plugin's settings to the output.
 */
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

TEST (StockPluginRegistration, EveryStockTypeIsCreatedByItsTypeID)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);

    for (auto* type : { "4osc", "sampler", "reverb", "delay", "4bandEq", "compressor", "chorus", "phaser", "lowpass" })
    {
        auto p = edit->getPluginCache().createNewPlugin (type, {});
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->getPluginType(), type);
    }
}

TEST (StockPluginRegistration, FourOscOnATrackAnswersAnInjectedNoteAndSurvivesSaveAndLoad)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* track = edit->insertNewAudioTrack();
    auto synth = edit->getPluginCache().createNewPlugin (FourOscPlugin::xmlTypeName, {});
    dynamic_cast<FourOscPlugin*> (synth.get())->oscParams[0]->waveShapeValue = PolyBlepOscillator::sine;
    // Twelve semitones down take note 69 from 440 to 220 Hz. The search band of 150 to 300 Hz
    // leaves out the untuned pitch.
    synth->getAutomatableParameterByID ("tune1")->setParameter (-12.0f, juce::sendNotification);
    track->pluginList.insertPlugin (synth, 0);

    track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, 69, 1.0f));
    auto out = renderEdit (*edit, 0.4);
    EXPECT_NEAR (audiotest::dominantFrequency (out.getReadPointer (0, 9600), 9600, 48000.0, 150.0, 300.0), 220.0, 0.3);

    juce::String error;
    auto loaded = Edit::createFromXml (*engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* restored = loaded->getAudioTracks()[0]->pluginList.findFirstPluginOfType<FourOscPlugin>();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->oscParams[0]->waveShapeValue.get(), (int) PolyBlepOscillator::sine);
    EXPECT_FLOAT_EQ (restored->getAutomatableParameterByID ("tune1")->getCurrentValue(), -12.0f);
}

TEST (StockPluginRegistration, CompressorKeysFromItsSidechainTrackInTheGraph)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* music = addToneTrack (*edit, 500.0f, -26.0f);
    auto* kick = addToneTrack (*edit, 60.0f, 0.0f);

    auto p = edit->getPluginCache().createNewPlugin (CompressorPlugin::xmlTypeName, {});
    auto* comp = dynamic_cast<CompressorPlugin*> (p.get());
    // A gain of 0.1 is -20 dB. The music at -26 dB stays below it and the kick at 0 dB lies above,
    // so strong reduction must come from the sidechain.
    comp->thresholdGain->setParameter (0.1f, juce::sendNotification);
    comp->ratio->setParameter (0.1f, juce::sendNotification);
    comp->setSidechainSourceID (kick->itemID);
    music->pluginList.insertPlugin (p, 1);

    // The kick track plays too; only the music's 500 Hz is measured.
    auto musicLevelDb = [&edit]
    {
        auto out = renderEdit (*edit, 0.5);
        // Uses the second half of the render, once the compressor has had time to settle. In these
        // 0.25 s the 500 Hz tone makes 125 whole cycles and the 60 Hz tone 15.
        return juce::Decibels::gainToDecibels (
            audiotest::toneAmplitude (out.getReadPointer (0, 12000), 12000, 500.0, 48000.0));
    };

    // Measured with the sidechain source already set, so the trigger flag is the only difference
    // between the two renders.
    const auto unkeyed = musicLevelDb();
    comp->useSidechainTrigger = true;
    EXPECT_LT (musicLevelDb(), unkeyed - 12.0);
}
