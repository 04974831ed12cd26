/*
 * Checks racks by rendering short edits into a buffer and comparing sample values. A test plugin
 * gives each output channel its own level, so the level heard on a device channel tells which rack
 * pin fed it. The fixture registers that plugin, wraps one in a rack and puts instances of the
 * rack on tracks; each test then routes the tracks to stereo device pairs and renders. The last
 * test builds its own edit instead, with a compressor in the rack keyed from another track.
 */
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "support/AudioMeasurements.h"
#include "support/EngineTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int clickSample = 4800;

/** A source of several output channels: channel c holds 0.1 x (c + 1), or, in
    click mode, that value once, at clickSample plus its own latency. */
struct MultiChannelSourcePlugin : public Plugin
{
    explicit MultiChannelSourcePlugin (const PluginCreationInfo& info) : Plugin (info) {}
    static constexpr const char* xmlTypeName = "test_multichannel_source";

    juce::String getName() const override { return "Multichannel Source"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    // The input count is ignored: the width comes from the state alone, so a test can choose it
    // before the plugin is wrapped.
    int getNumOutputChannelsGivenInputs (int) override { return (int) state.getProperty ("channels", 4); }
    // Samples to seconds at the test rate: a latency of 300 gives 300 / 48000 = 6.25 ms. The
    // property has to agree with the delay that applyToBuffer puts on the click.
    double getLatencySeconds() override { return (int) state.getProperty ("latency", 0) / rate; }

    void applyToBuffer (const PluginRenderContext& rc) noexcept override
    {
        const auto clicks = (bool) state.getProperty ("click", false);
        const auto at = clickSample + (int) state.getProperty ("latency", 0);
        // Start of this block in samples on the edit's timeline, rounded because the time is in
        // seconds and may fall a hair below the whole sample.
        const auto first = juce::roundToInt (rc.editTime.getStart() * rate);

        // The buffer may be narrower than the source, so only the channels both have are written.
        // The argument 2 has no effect on the result.
        for (int c = 0; c < juce::jmin (rc.destBuffer->getNumChannels(), getNumOutputChannelsGivenInputs (2)); ++c)
        {
            const auto value = 0.1f * (float) (c + 1);

            if (! clicks)
            {
                juce::FloatVectorOperations::fill (rc.destBuffer->getWritePointer (c, rc.bufferStartSample), value,
                                                   rc.bufferNumSamples);
                continue;
            }

            // The channel is emptied first, so that the click is the only thing in it whatever the
            // buffer held before.
            rc.destBuffer->clear (c, rc.bufferStartSample, rc.bufferNumSamples);

            // The range is half open, so a click on the border of two blocks sounds once. With a
            // block of 256 samples from 4608, a click at 4800 is written at offset 192.
            if (at >= first && at < first + rc.bufferNumSamples)
                rc.destBuffer->setSample (c, rc.bufferStartSample + at - first, value);
        }
    }
};

// Members are destroyed in reverse order, so the rack reference goes first, then the edit, and the
// engine that the edit was made with goes last.
struct RackFixture
{
    RackFixture()
    {
        // The type must be registered before a plugin is created by its type name, and also before
        // a saved edit holding one is loaded.
        engine->getPluginManager().createBuiltInType<MultiChannelSourcePlugin>();
        edit = Edit::createEmpty (*engine);
    }

    /** A track with a source of that many channels wrapped in a rack (the main instance). */
    AudioTrack* addRackedSource (int channels, int latency = 0, bool click = false)
    {
        auto* track = edit->insertNewAudioTrack();
        auto source = edit->getPluginCache().createNewPlugin (MultiChannelSourcePlugin::xmlTypeName, {});
        source->state.setProperty ("channels", channels, nullptr);
        source->state.setProperty ("latency", latency, nullptr);
        source->state.setProperty ("click", click, nullptr);
        track->pluginList.insertPlugin (source, 0);

        // Wrapping takes the source off the track, so the track needs an instance of the rack in
        // its place to be heard. The main instance plays pins 1 and 2, which carry 0.1 and 0.2.
        rack = edit->createRackTypeWrapping (source, "Source");
        main = addInstance (*track, 1, 2, true);
        return track;
    }

    // Audio pins count from 1, and pin p of the source carries 0.1 x p. An instance that doesn't
    // feed has both input pins at -1: it only listens to the rack's outputs. The returned pointer
    // doesn't own the instance.
    RackInstance* addInstance (AudioTrack& track, int leftPin, int rightPin, bool feeds)
    {
        auto instance = edit->getPluginCache().createPluginFromState (RackInstance::create (*rack));
        track.pluginList.insertPlugin (instance, 0);
        auto* r = dynamic_cast<RackInstance*> (instance.get());
        r->setOutputPins (leftPin, rightPin);
        r->setInputPins (feeds ? 1 : -1, feeds ? 2 : -1);
        return r;
    }

    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<Edit> edit;
    RackType::Ptr rack;
    RackInstance* main = nullptr;
};

// Index 1000 lies well inside a 0.1 s render, which is 4800 samples at 48 kHz; the constant levels
// make the exact position unimportant.
float sampleAt (const juce::AudioBuffer<float>& b, int channel, int index = 1000)
{
    return b.getSample (channel, index);
}
}

TEST (Rack, WrappingMovesThePluginOffItsTrackAndCountsItsPins)
{
    RackFixture f;
    auto* track = f.addRackedSource (6);

    ASSERT_NE (f.rack, nullptr);
    ASSERT_EQ (f.rack->getPlugins().size(), 1);
    auto* source = f.rack->getPlugins().getFirst().get();
    EXPECT_EQ (source->getOwnerTrack(), nullptr);
    EXPECT_EQ (source->getOwnerRackType(), f.rack.get());
    EXPECT_EQ (f.rack->getNumOutputs(), 7) << "MIDI and six audio pins";
    EXPECT_EQ (f.rack->getNumAudioOutputPins(), 6);
    // The source itself is no longer in the list: index 0 is that of the rack instance standing in
    // for it.
    EXPECT_EQ (track->pluginList.indexOfPluginOrItsRack (source), 0);
    EXPECT_EQ (f.edit->getAllPlugins().indexOf (source) >= 0, true);
}

TEST (Rack, EachInstancePlaysItsOwnOutputPairOnItsOwnTrack)
{
    RackFixture f;
    auto* mainTrack = f.addRackedSource (6);
    auto* pair1 = f.edit->insertNewAudioTrack();
    auto* pair2 = f.edit->insertNewAudioTrack();
    f.addInstance (*pair1, 3, 4, false);
    f.addInstance (*pair2, 5, 6, false);
    // Each track gets a stereo pair of its own, so pins 1 to 6 land on device channels 0 to 5
    // without being summed.
    mainTrack->getOutput().setOutputToDeviceID ("waveout_0");
    pair1->getOutput().setOutputToDeviceID ("waveout_1");
    pair2->getOutput().setOutputToDeviceID ("waveout_2");

    const auto out = renderEdit (*f.edit, 0.1, 6);

    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR (sampleAt (out, c), 0.1f * (float) (c + 1), 1.0e-6f) << "device channel " << c;
}

TEST (Rack, ARackWithoutAFeedingInstanceStillPlays)
{
    RackFixture f;
    auto* mainTrack = f.addRackedSource (4);
    // Takes away the one instance with connected inputs; the instance left has its input pins at
    // -1, yet pins 3 and 4 must still sound.
    f.main->deleteFromParent();
    auto* split = f.edit->insertNewAudioTrack();
    f.addInstance (*split, 3, 4, false);
    split->getOutput().setOutputToDeviceID ("waveout_1");
    juce::ignoreUnused (mainTrack);

    const auto out = renderEdit (*f.edit, 0.1, 4);
    EXPECT_NEAR (sampleAt (out, 2), 0.3f, 1.0e-6f);
    EXPECT_NEAR (sampleAt (out, 3), 0.4f, 1.0e-6f);
}

TEST (Rack, EveryOutputPairStaysInStepWithOtherTracksWhenThePluginHasLatency)
{
    constexpr int latency = 300;
    RackFixture f;
    auto* mainTrack = f.addRackedSource (4, latency, true);
    auto* split = f.edit->insertNewAudioTrack();
    f.addInstance (*split, 3, 4, false);

    // A plain track clicking at the same moment without latency.
    auto* plain = f.edit->insertNewAudioTrack();
    auto reference = f.edit->getPluginCache().createNewPlugin (MultiChannelSourcePlugin::xmlTypeName, {});
    reference->state.setProperty ("channels", 2, nullptr);
    reference->state.setProperty ("click", true, nullptr);
    plain->pluginList.insertPlugin (reference, 0);

    mainTrack->getOutput().setOutputToDeviceID ("waveout_0");
    split->getOutput().setOutputToDeviceID ("waveout_1");
    plain->getOutput().setOutputToDeviceID ("waveout_2");

    const auto out = renderEdit (*f.edit, 0.2, 6);
    // Finds the first sample above 0.01, far below the quietest click of 0.1. It gives -1 for a
    // silent channel, which fails the comparison.
    auto clickIndex = [&out] (int channel)
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (channel, i)) > 0.01f)
                return i;

        return -1;
    };

    // The rendered output keeps the latency: the rack's clicks come at 4800 + 300 = 5100, and the
    // plain track's click at 4800 has to be held back by 300 to meet them.
    const auto expected = clickSample + latency;
    EXPECT_EQ (clickIndex (0), expected) << "main pair";
    EXPECT_EQ (clickIndex (2), expected) << "split pair";
    EXPECT_EQ (clickIndex (4), expected) << "plain track, delayed to match";
}

TEST (Rack, RacksAndTheirInstancesComeBackFromASavedEdit)
{
    RackFixture f;
    auto* mainTrack = f.addRackedSource (4);
    auto* split = f.edit->insertNewAudioTrack();
    f.addInstance (*split, 3, 4, false);
    mainTrack->getOutput().setOutputToDeviceID ("waveout_0");
    split->getOutput().setOutputToDeviceID ("waveout_1");

    juce::String error;
    auto loaded = Edit::createFromXml (*f.engine, f.edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    ASSERT_EQ (loaded->getRackTypes().size(), 1);
    EXPECT_EQ (loaded->getRackTypes()[0]->getPlugins().size(), 1);

    // The split track was inserted second, so it is at index 1 after loading too.
    auto* loadedSplit = loaded->getAudioTracks()[1];
    auto* instance = loadedSplit->pluginList.findFirstPluginOfType<RackInstance>();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getType(), loaded->getRackTypes()[0]);
    EXPECT_EQ (instance->getLeftOutputPin(), 3);
    // The unconnected input must survive saving as well, or the split instance would come back
    // feeding the rack.
    EXPECT_EQ (instance->getLeftInputPin(), -1);

    const auto out = renderEdit (*loaded, 0.1, 4);
    EXPECT_NEAR (sampleAt (out, 1), 0.2f, 1.0e-6f);
    EXPECT_NEAR (sampleAt (out, 3), 0.4f, 1.0e-6f);
}

TEST (Rack, InstancesOfARemovedRackFallSilent)
{
    RackFixture f;
    auto* mainTrack = f.addRackedSource (2);
    mainTrack->getOutput().setOutputToDeviceID ("waveout_0");
    f.edit->removeRackType (f.rack.get());

    // The instance stays on its track and only loses its type, which is why it can still be asked
    // here.
    EXPECT_EQ (f.main->getType(), nullptr);
    const auto out = renderEdit (*f.edit, 0.1, 2);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}

TEST (Rack, APluginInARackTakesItsSidechainKey)
{
    auto engine = makeTestEngine();
    auto edit = Edit::createEmpty (*engine);
    auto* music = addToneTrack (*edit, 500.0f, -26.0f);
    auto* kick = addToneTrack (*edit, 60.0f, 0.0f);

    auto p = edit->getPluginCache().createNewPlugin (CompressorPlugin::xmlTypeName, {});
    auto* comp = dynamic_cast<CompressorPlugin*> (p.get());
    // A threshold gain of 0.1 is -20 dB. The music at -26 dB stays 6 dB under it and passes
    // untouched, while the kick at 0 dB is 20 dB over it.
    comp->thresholdGain->setParameter (0.1f, juce::sendNotification);
    comp->ratio->setParameter (0.1f, juce::sendNotification);
    comp->setSidechainSourceID (kick->itemID);
    music->pluginList.insertPlugin (p, 1);

    auto rack = edit->createRackTypeWrapping (p, "Compressor");
    auto instance = edit->getPluginCache().createPluginFromState (RackInstance::create (*rack));
    // Slot 1 is free again because wrapping removed the compressor, so the instance takes the same
    // place in the chain.
    music->pluginList.insertPlugin (instance, 1);

    // Renders afresh at each call and measures the second half of the 0.5 s, after the compressor
    // has had 0.25 s to settle. Only the 500 Hz tone is measured; 12000 samples hold 125 whole
    // cycles of it and 15 of the 60 Hz kick.
    auto musicLevelDb = [&edit]
    {
        auto out = renderEdit (*edit, 0.5);
        return juce::Decibels::gainToDecibels (
            audiotest::toneAmplitude (out.getReadPointer (0, 12000), 12000, 500.0, 48000.0));
    };

    const auto unkeyed = musicLevelDb();
    EXPECT_NEAR (unkeyed, -26.0, 1.0) << "the rack passes the music";
    // Switched on only after the first measurement, so the two renders differ in nothing but the
    // key.
    comp->useSidechainTrigger = true;
    EXPECT_LT (musicLevelDb(), unkeyed - 12.0);
}
