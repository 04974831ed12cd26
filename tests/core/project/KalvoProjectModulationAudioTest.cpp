/*
 * Renders real audio through the built-in synth to show that modulation routes are heard, follow
 * their source and cost no allocation on the audio thread. The first two tests render offline
 * block by block, using the per-block callback both to send notes and to sample parameters, and
 * then measure the result as a series over time. The last test plays through a fake audio device
 * instead, because it has to watch the thread that runs the device callback.
 */
#include "support/AllocationCounter.h"
#include "support/AudioMeasurements.h"
#include "support/FakeAudioDevice.h"
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/LFOSource.h"
#include "engine/dsp/StateVariableFilter.h"
#include "engine/plugins/FourOscPlugin.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

constexpr double sampleRate = 48000.0;

/** A built-in 4osc instrument with its default sound into the mixer, its filter a low-pass. */
PluginNode* addLowPassSynth (KalvoProject& project, CompositionNode* mixer)
{
    auto* synth = test::loadPlainQuadrel (project);

    if (synth == nullptr)
        return nullptr;

    project.connectNodes (synth, 0, mixer, 0);
    auto& state = synth->getPlugin()->state;
    state.setProperty ("filterType", (int) engine::StateVariableFilter::lowPass, nullptr);
    // The cutoff counts in notes: note 70 is about 466 Hz, well below the 990 Hz harmonic that
    // brightnessOf() measures. That harmonic sits on the filter's slope, so moving the cutoff
    // changes its level strongly.
    synth->getPlugin()->getAutomatableParameterByID ("filterFreq")->setParameter (70.0f, juce::sendNotification);
    return synth;
}

NoteEvent noteEvent (int pitch, bool on)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.note.velocity = 1.0f;
    e.isNoteOn = on;
    return e;
}

/** The brightness of a held 110 Hz saw in 20 ms windows: the level of its ninth harmonic. */
std::vector<float> brightnessOf (const juce::AudioBuffer<float>& audio, double fromSeconds)
{
    // 960 samples at 48 kHz are 20 ms. A 2.5 s render read from 0.5 s on gives 100 windows, or 50
    // values a second; a last window that does not fit is dropped.
    constexpr int window = 960;
    std::vector<float> series;

    for (int start = (int) (fromSeconds * sampleRate); start + window <= audio.getNumSamples(); start += window)
        series.push_back (
            (float) engine::audiotest::toneAmplitude (audio.getReadPointer (0, start), window, 990.0, sampleRate));
    return series;
}

/** Renders the synth holding one note for the given time, with or without an LFO on its cutoff. */
std::vector<float> renderCutoffSweep (bool withRoute, float lfoHz)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* synth = addLowPassSynth (project, mixer);
    EXPECT_NE (synth, nullptr);

    if (withRoute)
    {
        auto* lfo = project.getModulationMatrix().addLFOSource ("LFO");
        lfo->frequency = lfoHz;
        // The depth is a fraction of the parameter's range, so the LFO swings the cutoff by up to
        // 15 percent of it around the base.
        project.getModulationMatrix().addRoute (lfo->id, synth->idString + ":plugin:filterFreq", 0.15f);
    }

    bool noteSent = false;
    const auto audio = test::renderProject (p, 2.5,
                                            [&] (double)
                                            {
                                                // The callback runs once for each block, but the
                                                // note must start once and then hold; exchange()
                                                // lets just the first call through. Pitch 45 is the
                                                // 110 Hz that brightnessOf() expects.
                                                if (! std::exchange (noteSent, true))
                                                    synth->receiveNoteEvent (noteEvent (45, true));
                                            });
    return brightnessOf (audio, 0.5);
}

TEST (KalvoProjectModulationAudio, AnLfoOnTheFourOscCutoffMovesTheSpectrumAtTheLfoRate)
{
    constexpr float lfoHz = 3.0f;
    const auto swept = renderCutoffSweep (true, lfoHz);
    const auto still = renderCutoffSweep (false, lfoHz);
    ASSERT_GT (swept.size(), 50u);

    const auto spread = [] (const std::vector<float>& s)
    {
        const auto [low, high] = std::minmax_element (s.begin(), s.end());
        // The floor keeps a silent window from causing a division by zero.
        return juce::Decibels::gainToDecibels (*high / std::max (*low, 1.0e-9f));
    };

    // The harmonic swings by many dB with the route and stays put without.
    EXPECT_GT (spread (swept), 12.0f);
    EXPECT_LT (spread (still), 1.0f);

    // The swing repeats at the LFO's rate: the series' strongest frequency (50 windows a second).
    auto centred = swept;
    // The level is positive throughout, so its mean would dominate the low end of the search. With
    // it removed, the 2 s of data hold six periods of the 3 Hz LFO.
    const auto mean = std::accumulate (centred.begin(), centred.end(), 0.0f) / (float) centred.size();

    for (auto& v : centred)
        v -= mean;

    EXPECT_NEAR (engine::audiotest::dominantFrequency (centred.data(), (int) centred.size(), 50.0, 1.0, 10.0), lfoHz,
                 0.25);
}

TEST (KalvoProjectModulationAudio, AnEnvelopeFollowerDrivesAParameterInStepWithATracksLevel)
{
    ManualClockProject p;
    auto& project = *p.project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto* synth = addLowPassSynth (project, mixer);
    ASSERT_NE (synth, nullptr);
    auto* other = test::loadPlainQuadrel (project);
    ASSERT_NE (other, nullptr);
    auto resonance = other->getPlugin()->getAutomatableParameterByID ("filterResonance");

    auto& matrix = project.getModulationMatrix();
    auto* follower = matrix.addEnvelopeFollowerSource ("Follow");
    // The follower listens to one synth and drives a parameter of another, so the modulation
    // cannot alter the level being followed.
    follower->setInputNodeId (synth->idString);
    follower->release = 0.03f; // fast enough to follow the synth's own release
    project.getModulation().attachAudioSource (*follower);
    ASSERT_TRUE (follower->isMeterAttached());
    const auto route = matrix.addRoute (follower->id, other->idString + ":plugin:filterResonance", 1.0f);
    ASSERT_NE (matrix.findRoute (route), nullptr);

    // A note on for 0.3 s, off for 0.5 s, again and again; after each 10 ms block: the block's
    // level and the parameter the follower drives.
    std::vector<float> blockPeaks, parameterValues;
    // The counter times the notes: 80 blocks of 10 ms make one 0.8 s round, with note-on at block
    // 0 and note-off at block 30. The 3.2 s render holds four rounds.
    int block = 0;

    const auto rendered = test::renderProject (p, 3.2,
                                               [&] (double)
                                               {
                                                   if (block % 80 == 0)
                                                       synth->receiveNoteEvent (noteEvent (57, true));
                                                   else if (block % 80 == 30)
                                                       synth->receiveNoteEvent (noteEvent (57, false));

                                                   ++block;
                                                   parameterValues.push_back (resonance->getCurrentModulatedValue());
                                               });

    // 480 samples are one 10 ms block, so each peak lines up with the parameter value of the same
    // index; the correlation below relies on equal lengths.
    for (int start = 0; start + 480 <= rendered.getNumSamples(); start += 480)
        blockPeaks.push_back (rendered.getMagnitude (0, start, 480));

    ASSERT_EQ (blockPeaks.size(), parameterValues.size());

    // Pearson correlation between the track's level and the parameter.
    const auto n = blockPeaks.size();
    const auto meanOf = [n] (const std::vector<float>& v)
    { return std::accumulate (v.begin(), v.end(), 0.0) / (double) n; };
    const auto mx = meanOf (blockPeaks), my = meanOf (parameterValues);
    double sxy = 0.0, sxx = 0.0, syy = 0.0;

    for (size_t i = 0; i < n; ++i)
    {
        sxy += (blockPeaks[i] - mx) * (parameterValues[i] - my);
        sxx += (blockPeaks[i] - mx) * (blockPeaks[i] - mx);
        syy += (parameterValues[i] - my) * (parameterValues[i] - my);
    }

    // A series that never moves has no variance and would make the correlation 0/0. Checking both
    // sums first tells a dead signal or parameter from a poor match.
    ASSERT_GT (sxx, 0.0);
    ASSERT_GT (syy, 0.0);
    EXPECT_GT (sxy / std::sqrt (sxx * syy), 0.9);

    // While the note holds, the parameter (0..100) is the track's peak level x 100; in the
    // silence before the next note it is back near its base of 0.
    EXPECT_NEAR (parameterValues[20], 100.0f * blockPeaks[20], 5.0f);
    // Block 79 is the last of the first round, about 0.49 s after the note-off, long enough for
    // the synth's release and the follower's 0.03 s to run out.
    EXPECT_LT (parameterValues[79], 1.0f);
}

//==============================================================================
TEST (KalvoProjectModulationAudio, PlayingWithRoutesOnPluginParametersAllocatesNothingOnTheAudioThread)
{
    test::FakeDeviceSettings device;
    device.speed = 4.0;
    auto engine = engine::test::makeTestEngine (
        std::make_unique<test::FakeDeviceBehaviour> (std::vector<test::FakeDeviceSettings> { device }));
    auto& devices = engine->getDeviceManager();
    ASSERT_TRUE (devices.initialise (nullptr, 0, 4).isEmpty());

    KalvoProject project (*engine);
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();

    // Each note fills half of its 0.5 step, so note-ons and note-offs both keep happening while
    // allocations are counted.
    for (int i = 0; i < 8; ++i)
    {
        Note note;
        note.start = i * 0.5;
        note.duration = 0.25;
        note.pitch = 48 + 3 * i;
        pattern->addNote (note);
    }

    auto* source = project.addNode (std::move (pattern));
    std::vector<PluginNode*> instruments { addLowPassSynth (project, mixer) };

    // The hosted plug-in joins in where it is installed; elsewhere the test runs with the built-in
    // synth alone.
    if (test::addKnownLv2Plugin (*engine, "MDA JX10"))
        instruments.push_back (dynamic_cast<PluginNode*> (project.loadPluginAsNode ("MDA JX10", "LV2")));

    auto& matrix = project.getModulationMatrix();
    auto* lfo = matrix.addLFOSource ("LFO");
    lfo->frequency = 7.0f;
    int hostedRoutes = 0;

    for (auto* instrument : instruments)
    {
        ASSERT_NE (instrument, nullptr);
        project.connectNodes (source, 0, instrument, 0);
        project.connectNodes (instrument, 0, mixer, 0);

        // Every parameter of every instrument is modulated.
        for (auto& parameter : instrument->getPlugin()->getAutomatableParameters())
        {
            matrix.addRoute (lfo->id, instrument->idString + ":plugin:" + parameter->paramID, 0.2f);
            // An empty internalType marks a hosted plug-in, so the built-in synth's routes are
            // left out of the count.
            hostedRoutes += instrument->internalType.isEmpty() ? 1 : 0;
        }
    }

    if (instruments.size() > 1)
    {
        EXPECT_GT (hostedRoutes, 10);
    }

    engine::test::BlockCounter counter;
    // The callback runs on the audio thread, so that thread marks itself for counting. Allocations
    // made by the test's own thread while it waits are not included.
    counter.onBlock = [] { test::AllocationCounter::setCountingOnThisThread (true); };
    devices.addAudioCallback (&counter);

    project.setTempo (240.0);
    project.startPlayback();
    ASSERT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= 40; }, 5000));

    // By now 40 blocks have passed, so what the start of playback allocates is not counted.
    // Counting then covers at least 300 more blocks and is disarmed before the results are read.
    test::AllocationCounter::reset();
    test::AllocationCounter::arm (true);
    const auto armedAt = counter.blocks.load();
    EXPECT_TRUE (engine::test::waitFor ([&] { return counter.blocks.load() >= armedAt + 300; }, 10000));
    test::AllocationCounter::arm (false);

    EXPECT_EQ (test::AllocationCounter::getAllocations(), 0);
    EXPECT_EQ (test::AllocationCounter::getFrees(), 0);

    project.stopPlayback();
    // The device manager holds the address of a local counter, so the callback has to be removed
    // before the counter goes out of scope.
    devices.removeAudioCallback (&counter);
}

} // namespace
} // namespace kalvo
