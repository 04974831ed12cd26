/*
 * Builds small edits of test tones, renders them offline and checks gain, routing and timing in
 * the resulting samples. Each test gets its own engine and empty edit from the fixture, wires
 * tracks through faders, sends, mutes and destinations, then renders and measures single channels.
 * Tones start in phase, so tracks that sound together add up linearly and a lost, doubled or
 * leaking track shows as a wrong amplitude. Some tests change the edit and render it again; each
 * render starts at time zero, so the same reference sine still fits.
 */
#include "support/EngineTestHelpers.h"

#include "support/AudioMeasurements.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"

#include <gtest/gtest.h>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double tone = 1000.0;
// This is 10^(-6/20) = 0.5012, not one half; tests that want exactly 0.5 use -6.0206 dB instead.
const float minus6dB = juce::Decibels::decibelsToGain (-6.0f);

// The edit is built from the engine, so it must stay declared after it: members are made in this
// order and destroyed in reverse.
struct OfflineRender : public ::testing::Test
{
    std::unique_ptr<Engine> engine = makeTestEngine();
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);
};

// Puts the send ahead of the last two plug-ins, which places it before the fader: with three
// plug-ins in the list the index is 1. The list must therefore hold at least two. The returned
// pointer is borrowed and does not keep the plug-in alive.
AuxSendPlugin* addSend (AudioTrack& track, int bus, float gainDb)
{
    auto p = track.edit.getPluginCache().createNewPlugin (AuxSendPlugin::xmlTypeName, {});
    auto* send = dynamic_cast<AuxSendPlugin*> (p.get());
    send->setBusNumber (bus);
    send->setGainDb (gainDb);
    track.pluginList.insertPlugin (p, track.pluginList.size() - 2);
    return send;
}

AudioTrack* addReturnTrack (Edit& edit, int bus)
{
    auto* track = edit.insertNewAudioTrack();
    auto p = edit.getPluginCache().createNewPlugin (AuxReturnPlugin::xmlTypeName, {});
    dynamic_cast<AuxReturnPlugin*> (p.get())->setBusNumber (bus);
    // At index 0 the bus signal passes through the rest of the track's chain, fader included.
    track->pluginList.insertPlugin (p, 0);
    return track;
}
} // namespace

TEST_F (OfflineRender, ToneThroughVolumeAndPanAtMinus6dBPanned)
{
    auto* track = addToneTrack (*edit, (float) tone);
    track->getVolumePlugin()->setVolumeDb (-6.0f);
    // Pan works as a balance here: 0.5 to the right halves the left channel and leaves the right
    // alone, so the sine peaks at 0.2506 on the left and 0.5012 on the right.
    track->getVolumePlugin()->setPan (0.5f);

    auto out = renderEdit (*edit, 0.25);

    EXPECT_NEAR (track->getVolumePlugin()->getVolumeDb(), -6.0f, 1.0e-4f);
    EXPECT_LT (maxErrorAgainstSine (out, 0, minus6dB * 0.5f, tone, rate), 1.0e-5f);
    EXPECT_LT (maxErrorAgainstSine (out, 1, minus6dB, tone, rate), 1.0e-5f);
}

TEST_F (OfflineRender, AuxSendsOfTwoTracksSumOnTheReturn)
{
    auto* a = addToneTrack (*edit, (float) tone);
    auto* b = addToneTrack (*edit, (float) tone);
    addSend (*a, 0, -6.0f);
    addSend (*b, 0, -6.0f);
    a->getVolumePlugin()->setVolumeDb (-100.0f); // only the sends are heard
    b->getVolumePlugin()->setVolumeDb (-100.0f);
    auto* ret = addReturnTrack (*edit, 0);
    addReturnTrack (*edit, 1); // a return of an unused bus adds nothing

    auto out = renderEdit (*edit, 0.1);

    // Two sends of 0.5012 add up to 1.0024. That is over full scale by more than the tolerance, so
    // the check also fails if the sum is clipped at 1.
    EXPECT_LT (maxErrorAgainstSine (out, 0, 2.0f * minus6dB, tone, rate), 1.0e-5f);
    EXPECT_LT (maxErrorAgainstSine (out, 1, 2.0f * minus6dB, tone, rate), 1.0e-5f);

    // Muting a sender silences its send too.
    a->setMute (true);
    out = renderEdit (*edit, 0.1);
    EXPECT_LT (maxErrorAgainstSine (out, 0, minus6dB, tone, rate), 1.0e-5f);
    juce::ignoreUnused (ret);
}

TEST_F (OfflineRender, MuteAndSoloDecideWhichTracksSound)
{
    // One row sets the mute and solo flags of both tracks and gives the amplitude of whatever is
    // left sounding.
    struct Case
    {
        bool muteA, soloA, muteB, soloB;
        float expectedGain;
    };
    const Case
        cases[] = {
            { false, false, false, false, 1.5f }, // A at 1.0 plus B at 0.5
            { true, false, false, false, 0.5f },  { false, true, false, false, 1.0f },
            { false, false, false, true, 0.5f },  { false, true, false, true, 1.5f },
            { true, true, false, false, 0.0f }, // a muted soloed track stays silent, and silences the rest
        };

    auto* a = addToneTrack (*edit, (float) tone);
    // At half the level of A, the four possible outcomes 0, 0.5, 1 and 1.5 all differ, so the sum
    // alone tells which tracks played.
    auto* b = addToneTrack (*edit, (float) tone, -6.0206f);

    // The same two tracks serve every row, so all four flags are set each time; otherwise a mute
    // or solo would carry over into the next row.
    for (auto& c : cases)
    {
        a->setMute (c.muteA);
        a->setSolo (c.soloA);
        b->setMute (c.muteB);
        b->setSolo (c.soloB);
        auto out = renderEdit (*edit, 0.05);
        EXPECT_LT (maxErrorAgainstSine (out, 0, c.expectedGain, tone, rate), 1.0e-4f)
            << c.muteA << c.soloA << c.muteB << c.soloB;
    }
}

TEST_F (OfflineRender, TrackRoutedIntoAnotherTrackPassesItsChain)
{
    auto* source = addToneTrack (*edit, (float) tone);
    auto* bus = edit->insertNewAudioTrack();
    source->getOutput().setOutputToTrack (bus);
    bus->getVolumePlugin()->setVolumeDb (-6.0f);

    auto out = renderEdit (*edit, 0.1);
    // The source at 1.0 goes only through the bus fader. If it also reached the main output
    // directly, the amplitude would be 1.5012.
    EXPECT_LT (maxErrorAgainstSine (out, 0, minus6dB, tone, rate), 1.0e-5f);

    // Soloing the source keeps the track it plays through.
    source->setSolo (true);
    out = renderEdit (*edit, 0.1);
    EXPECT_LT (maxErrorAgainstSine (out, 0, minus6dB, tone, rate), 1.0e-5f);
}

TEST_F (OfflineRender, MutedTrackWithoutPluginsFeedsNothingIntoItsDestination)
{
    auto* source = addToneTrack (*edit, (float) tone);
    auto* bare = edit->insertNewAudioTrack();
    auto* bus = edit->insertNewAudioTrack();
    source->getOutput().setOutputToTrack (bare);
    bare->getOutput().setOutputToTrack (bus);

    // Removing index 0 until the list is empty leaves a track with no fader and no meter, so its
    // mute has to work without any plug-in to act on.
    while (bare->pluginList.size() > 0)
        bare->pluginList.removePlugin (bare->pluginList[0]);

    auto out = renderEdit (*edit, 0.05);
    // Shows first that the empty track passes audio at unity gain, so the silence after muting can
    // only come from the mute.
    EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, tone, rate), 1.0e-5f);

    bare->setMute (true);
    out = renderEdit (*edit, 0.05);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
}

TEST_F (OfflineRender, OutputPairRoutingPlaysOnThatPairOnly)
{
    auto* main = addToneTrack (*edit, (float) tone);
    auto* pair1 = addToneTrack (*edit, (float) tone, -6.0206f);
    pair1->getOutput().setOutputToDeviceID ("waveout_1");
    juce::ignoreUnused (main);

    // Four channels are needed: the default pair lands on channels 0 and 1, and the second pair on
    // 2 and 3. Channel 0 at exactly 1.0 also shows that the half-level track did not leak into it.
    auto out = renderEdit (*edit, 0.05, 4);

    EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, tone, rate), 1.0e-5f);
    EXPECT_LT (maxErrorAgainstSine (out, 2, 0.5f, tone, rate), 1.0e-4f);
    EXPECT_LT (maxErrorAgainstSine (out, 3, 0.5f, tone, rate), 1.0e-4f);
}

TEST_F (OfflineRender, TempoChangeMovesBeatPositions)
{
    auto& tempo = edit->tempoSequence;
    tempo.getTempo (0)->setBpm (120.0);
    tempo.insertTempo (4.0, 60.0);

    // Four beats at 120 BPM take 2 s, and each later beat takes 1 s, so beat 6 falls at 4 s and 3
    // s is beat 5. getBpmAt takes seconds: 2.5 s is past the change, whereas beat 2.5 would still
    // be at 120.
    EXPECT_DOUBLE_EQ (tempo.beatsToTime (4.0), 2.0);
    EXPECT_DOUBLE_EQ (tempo.beatsToTime (6.0), 4.0);
    EXPECT_DOUBLE_EQ (tempo.timeToBeats (3.0), 5.0);
    EXPECT_DOUBLE_EQ (tempo.getBpmAt (2.5), 60.0);

    // Automation at beat 5 switches the tone on at 3 s, not at 2.5 s as at a steady 120 BPM.
    auto* track = addToneTrack (*edit, (float) tone);
    auto* gen = track->pluginList.findFirstPluginOfType<ToneGeneratorPlugin>();
    auto& curve = gen->levelParam->getCurve();
    curve.addPoint (0.0, -100.0f);
    // Holds the silence almost up to beat 5, so that the rise is a step and not a slow ramp from
    // beat 0.
    curve.addPoint (4.999, -100.0f);
    curve.addPoint (5.0, 0.0f);

    auto out = renderEdit (*edit, 3.2, 2, rate, 480);
    auto silentUntil = (int) (3.0 * rate);
    // One block of 480 samples on either side of sample 144000 is left unchecked, so the switch
    // may fall anywhere within that margin.
    EXPECT_LT (out.getMagnitude (0, 0, silentUntil - 480), 1.0e-4f);
    EXPECT_GT (out.getMagnitude (0, silentUntil + 480, 4800), 0.99f);
}

TEST_F (OfflineRender, LevelMeasurerReportsPeaksThenFloor)
{
    auto* track = addToneTrack (*edit, (float) tone);
    track->getVolumePlugin()->setVolumeDb (-6.0f);
    track->getVolumePlugin()->setPan (-1.0f);
    // The client lives only in this test while the measurer belongs to the longer-lived edit, so
    // it has to be removed before the test returns.
    LevelMeasurer::Client client;
    auto& measurer = track->getLevelMeterPlugin()->measurer;
    measurer.addClient (client);

    renderEdit (*edit, 0.1);

    EXPECT_NEAR (client.getAndClearAudioLevel (0), -6.0f, 0.01f);
    EXPECT_FLOAT_EQ (client.getAndClearAudioLevel (1), LevelMeasurer::floorDb);
    // Reading clears the stored peak, so a second read of the left channel gives the floor. The
    // right channel was at the floor from the start because of the hard left pan.
    EXPECT_FLOAT_EQ (client.getAndClearAudioLevel (0), LevelMeasurer::floorDb);
    measurer.removeClient (client);
}

TEST_F (OfflineRender, ChosenTracksRenderWithTheirDestinations)
{
    auto* a = addToneTrack (*edit, (float) tone);
    auto* b = addToneTrack (*edit, (float) tone, -6.0206f);
    auto* bus = edit->insertNewAudioTrack();
    a->getOutput().setOutputToTrack (bus);
    juce::ignoreUnused (b);

    auto out = renderEdit (*edit, 0.05, 2, rate, 256, { a });
    // Track a is heard at 1.0 although its destination was not chosen; with b included the
    // amplitude would be 1.5.
    EXPECT_LT (maxErrorAgainstSine (out, 0, 1.0f, tone, rate), 1.0e-5f);
}

TEST_F (OfflineRender, ChosenTracksKeepTheirSidechainKeyWithoutPlayingIt)
{
    auto* music = addToneTrack (*edit, 500.0f, -26.0f);
    auto* kick = addToneTrack (*edit, 60.0f, 0.0f);
    auto* kickBus = edit->insertNewAudioTrack();
    kick->getOutput().setOutputToTrack (kickBus);
    addSend (*kick, 3, 0.0f);
    addReturnTrack (*edit, 3);

    auto p = edit->getPluginCache().createNewPlugin (CompressorPlugin::xmlTypeName, {});
    auto* comp = dynamic_cast<CompressorPlugin*> (p.get());
    comp->thresholdGain->setParameter (0.1f, juce::sendNotification);
    comp->ratio->setParameter (0.1f, juce::sendNotification);
    comp->useSidechainTrigger = true;
    comp->setSidechainSourceID (kickBus->itemID); // keyed by a bus that the kick feeds
    music->pluginList.insertPlugin (p, 1);

    // Measures one frequency over the second half of the 0.5 s render, once the compressor has had
    // 0.25 s to settle. The 12000 samples hold 125 whole cycles of 500 Hz and 15 of 60 Hz, so each
    // tone can be read apart from the other.
    auto levelDb = [] (const juce::AudioBuffer<float>& out, double hz)
    {
        return juce::Decibels::gainToDecibels (
            (float) audiotest::toneAmplitude (out.getReadPointer (0, 12000), 12000, hz, rate));
    };

    const auto whole = renderEdit (*edit, 0.5);
    const auto chosen = renderEdit (*edit, 0.5, 2, rate, 256, { music });

    // Equal music levels show that the compressor still receives its key when only the music is
    // chosen. The check at 60 Hz in the whole render proves that the kick is normally audible,
    // which gives the last check its meaning.
    EXPECT_NEAR (levelDb (chosen, 500.0), levelDb (whole, 500.0), 0.1f);
    EXPECT_GT (levelDb (whole, 60.0), -12.0f);
    EXPECT_LT (levelDb (chosen, 60.0), -90.0f); // the key is heard nowhere: not directly, through its bus or its send
}

TEST_F (OfflineRender, RendersAWaveFileAndReportsBadSettings)
{
    addToneTrack (*edit, (float) tone, -6.0206f);
    auto file = juce::File::createTempFile (".wav");

    Renderer::Parameters params;
    params.destFile = file;
    params.sampleRate = rate;
    params.bitDepth = 24;
    params.time = { 0.0, 0.5 };
    // The renderer reports failure as a non-empty message, so an empty string means success.
    ASSERT_EQ (Renderer::renderToFile (*edit, params), "");

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the true argument has the stream deleted if
    // no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 24000);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    // The file must be gone before the failing calls, so that the last check can show that neither
    // of them wrote one.
    file.deleteFile();

    params.bitDepth = 12;
    EXPECT_NE (Renderer::renderToFile (*edit, params), "");
    // A valid depth is put back so that the empty time range is the only setting left to refuse.
    params.bitDepth = 16;
    params.time = {};
    EXPECT_NE (Renderer::renderToFile (*edit, params), "");
    EXPECT_FALSE (file.existsAsFile());
}
