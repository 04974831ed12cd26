/*
 * Renders a table of differently wired edits on one thread and on several, and requires identical
 * samples. graphCases holds the wirings, and renderCase builds a new edit from one of them, feeds
 * it notes by beat and returns the audio, so two renders differ only in the thread count. The
 * engine's thread pool is shared by the renders of a test, and renderCase sets its size each time.
 * A separate test uses plug-ins that must meet during a block, which shows that tracks do run at
 * the same moment.
 */
#include "support/EngineTestHelpers.h"
#include "engine/graph/RenderThreadPool.h"
#include "LatentTestPlugin.h"
#include "RendezvousTestPlugin.h"
#include "engine/graph/PlaybackGraph.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/RackInstance.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace kalvo::engine;
using namespace kalvo::engine::test;

namespace
{
constexpr double rate = 48000.0;
// At 120 BPM this is 1.2 beats, so automation that ends at beat 1 finishes inside the render and a
// steady stretch follows it.
constexpr double seconds = 0.6;

/** One graph of the table: what it is, how to wire it into an empty edit (returning the
    tracks that get notes), and whether its tracks may render side by side. */
struct GraphCase
{
    const char* name;
    std::function<std::vector<AudioTrack*> (Edit&)> wire;
    bool rendersInParallel;
};

Plugin::Ptr makePlugin (Edit& edit, const char* type) { return edit.getPluginCache().createNewPlugin (type, {}); }

// The voice number fixes which of the first four parameters is changed and to what value, so
// tracks differ from one another yet come out the same in every render. Voice 6, for example, sets
// parameter 2 to 0.4.
AudioTrack* addSynthTrack (Edit& edit, int voice)
{
    auto* track = edit.insertNewAudioTrack();
    auto synth = makePlugin (edit, FourOscPlugin::xmlTypeName);
    synth->getAutomatableParameters()[voice % 4]->setParameter (0.3f + 0.1f * (float) (voice % 5),
                                                                juce::dontSendNotification);
    track->pluginList.insertPlugin (synth, 0);
    return track;
}

// Without an index the send goes one place before the end of the list, behind the fader; an
// explicit index puts it inside the chain.
AuxSendPlugin* addSend (Edit& edit, AudioTrack& track, int bus, float dB, int index = -1)
{
    auto p = makePlugin (edit, AuxSendPlugin::xmlTypeName);
    auto* send = dynamic_cast<AuxSendPlugin*> (p.get());
    send->setBusNumber (bus);
    send->setGainDb (dB);
    track.pluginList.insertPlugin (p, index >= 0 ? index : track.pluginList.size() - 1);
    return send;
}

// A null destination leaves the new track on its default output.
AudioTrack* addReturnTrack (Edit& edit, int bus, AudioTrack* destination)
{
    auto* track = edit.insertNewAudioTrack();
    auto p = makePlugin (edit, AuxReturnPlugin::xmlTypeName);
    dynamic_cast<AuxReturnPlugin*> (p.get())->setBusNumber (bus);
    track->pluginList.insertPlugin (p, 0);

    if (destination != nullptr)
        track->getOutput().setOutputToTrack (destination);

    return track;
}

// The key is stored by item ID, so the key track must already exist. Index 1 puts the compressor
// right behind the synth that addSynthTrack places at 0.
CompressorPlugin* addKeyedCompressor (Edit& edit, AudioTrack& track, const AudioTrack& key)
{
    auto p = makePlugin (edit, CompressorPlugin::xmlTypeName);
    auto* comp = dynamic_cast<CompressorPlugin*> (p.get());
    comp->thresholdGain->setParameter (0.1f, juce::sendNotification);
    comp->ratio->setParameter (0.2f, juce::sendNotification);
    comp->setSidechainSourceID (key.itemID);
    comp->useSidechainTrigger = true;
    track.pluginList.insertPlugin (p, 1);
    return comp;
}

/** The fader moves from one position (0..1) to another over the first beat. */
void automateVolume (AudioTrack& track, float from, float to)
{
    auto& curve = track.getVolumePlugin()->volParam->getCurve();
    curve.addPoint (0.0, from);
    curve.addPoint (1.0, to);
}

const std::vector<GraphCase>& graphCases()
{
    // Built once and reused. The functions keep no edit of their own and wire whichever one they
    // are given, so a case can be repeated for each render.
    static const std::vector<GraphCase> cases {
        { "sends into two buses, steady and ramping, before an effect and before read meters",
          [] (Edit& e)
          {
              auto* master = e.insertNewAudioTrack();
              addReturnTrack (e, 0, master);
              auto* second = addReturnTrack (e, 1, master);
              second->pluginList.insertPlugin (makePlugin (e, DelayPlugin::xmlTypeName), 1);
              std::vector<AudioTrack*> played;

              // Even tracks are synths sending to bus 0, odd ones are tones sending to bus 1,
              // whose return has the delay. Levels fall with the index, so tracks contribute
              // differently to each sum.
              for (int i = 0; i < 12; ++i)
              {
                  auto* t = i % 2 == 0 ? addSynthTrack (e, i) : addToneTrack (e, 150.0f + 70.0f * (float) i, -18.0f);
                  t->getOutput().setOutputToTrack (master);
                  t->getVolumePlugin()->setVolumeDb (-3.0f - (float) i);
                  auto* send = addSend (e, *t, i % 2, -2.0f * (float) i);

                  if (i == 3) // a send in the middle of the chain: an effect follows it
                  {
                      // Takes out the send added above and puts another at index 1, with the
                      // equaliser directly behind it, so the sent audio and the track's own output
                      // are no longer the same.
                      send->deleteFromParent();
                      addSend (e, *t, 1, -4.0f, 1);
                      t->pluginList.insertPlugin (makePlugin (e, EqualiserPlugin::xmlTypeName), 2);
                  }

                  if (i == 5)
                  {
                      send->gainParam->getCurve().addPoint (0.0, -30.0f);
                      send->gainParam->getCurve().addPoint (1.0, 0.0f);
                  }

                  if (i == 7)
                      automateVolume (*t, 0.2f, 0.8f);

                  if (i == 9)
                      t->getOutput().setOutputToDeviceID ("waveout_1");

                  if (i % 2 == 0)
                      played.push_back (t);
              }

              return played;
          },
          true },
        { "a sidechain key that two compressors read, from a track that also plays into a group",
          [] (Edit& e)
          {
              auto* group = e.insertNewAudioTrack();
              // The kick is read by the group and by all six compressors, so it must be finished
              // before any of those tracks render.
              auto* kick = addToneTrack (e, 60.0f, 0.0f);
              kick->getVolumePlugin()->setVolumeDb (-4.0f);
              kick->getOutput().setOutputToTrack (group);
              std::vector<AudioTrack*> played;

              for (int i = 0; i < 6; ++i)
              {
                  auto* music = addSynthTrack (e, i);
                  addKeyedCompressor (e, *music, *kick);

                  if (i % 2 == 0)
                      music->getOutput().setOutputToTrack (group);

                  played.push_back (music);
              }

              return played;
          },
          true },
        { "groups nested three deep, with faders moving on the middle one",
          [] (Edit& e)
          {
              auto* top = e.insertNewAudioTrack();
              auto* middle = e.insertNewAudioTrack();
              auto* inner = e.insertNewAudioTrack();
              middle->getOutput().setOutputToTrack (top);
              inner->getOutput().setOutputToTrack (middle);
              automateVolume (*middle, 0.5f, 0.9f);
              // The nine synths are spread evenly, three to a level. Those on the inner group pass
              // through all three groups, so the moving fader of the middle one affects them as
              // well as its own tracks.
              AudioTrack* levels[] = { top, middle, inner };
              std::vector<AudioTrack*> played;

              for (int i = 0; i < 9; ++i)
              {
                  auto* t = addSynthTrack (e, i);
                  t->getOutput().setOutputToTrack (levels[i % 3]);
                  t->getVolumePlugin()->setVolumeDb (-6.0f);
                  played.push_back (t);
              }

              return played;
          },
          true },
        { "a plug-in with latency on one of parallel paths, its send, its group and its key",
          [] (Edit& e)
          {
              auto* group = e.insertNewAudioTrack();
              addReturnTrack (e, 0, nullptr);
              auto* latent = addSynthTrack (e, 1);
              // The latency reaches three readers of this track: the group, bus 0 and the
              // compressor on the last synth. Each also handles audio from paths without latency,
              // which has to be delayed to match.
              latent->pluginList.insertPlugin (makePlugin (e, LatentPlugin::xmlTypeName), 1);
              latent->getVolumePlugin()->setVolumeDb (-5.0f);
              latent->getOutput().setOutputToTrack (group);
              addSend (e, *latent, 0, -6.0f);
              std::vector<AudioTrack*> played { latent };

              for (int i = 0; i < 5; ++i)
              {
                  auto* t = addSynthTrack (e, i + 2);

                  if (i < 2)
                      t->getOutput().setOutputToTrack (group);

                  addSend (e, *t, 0, -3.0f);

                  if (i == 4)
                      addKeyedCompressor (e, *t, *latent);

                  played.push_back (t);
              }

              return played;
          },
          true },
        { "a rack that one track feeds and another plays",
          [] (Edit& e)
          {
              auto* fed = addSynthTrack (e, 0);
              auto eq = makePlugin (e, EqualiserPlugin::xmlTypeName);
              fed->pluginList.insertPlugin (eq, 1);
              // Wraps the equaliser from the first track in a rack, and both tracks then get an
              // instance of that same rack.
              auto rack = e.createRackTypeWrapping (eq, "EQ");
              auto* player = addToneTrack (e, 300.0f, -12.0f);
              std::vector<AudioTrack*> played { fed };

              for (auto* t : { fed, player })
              {
                  auto p = e.getPluginCache().createPluginFromState (RackInstance::create (*rack));
                  t->pluginList.insertPlugin (p, 1);
                  auto* instance = dynamic_cast<RackInstance*> (p.get());
                  instance->setOutputPins (1, 2);
                  // Only the synth track connects its inputs to the rack; -1 leaves the other
                  // one's unconnected. Both take their output from pins 1 and 2, which ties the
                  // two tracks together through the rack.
                  instance->setInputPins (t == fed ? 1 : -1, t == fed ? 2 : -1);
              }

              for (int i = 1; i < 4; ++i)
                  played.push_back (addSynthTrack (e, i));

              return played;
          },
          true },
        { "a routing loop, cut open",
          [] (Edit& e)
          {
              auto* a = addSynthTrack (e, 0);
              auto* b = addSynthTrack (e, 1);
              a->getOutput().setOutputToTrack (b);
              b->getOutput().setOutputToTrack (a);
              // The third synth stands outside the loop, so there is still work that does not
              // depend on it.
              return std::vector<AudioTrack*> { a, b, addSynthTrack (e, 2) };
          },
          true },
        { "a track returning the bus it sends to",
          [] (Edit& e)
          {
              auto* loop = addReturnTrack (e, 0, nullptr);
              // Inserting at 0 moves the return to index 1, so the track's chain is synth, then
              // return, then the send behind the fader. The track thus reads the bus it writes to,
              // and this graph is expected to refuse parallel rendering.
              loop->pluginList.insertPlugin (makePlugin (e, FourOscPlugin::xmlTypeName), 0);
              addSend (e, *loop, 0, -6.0f);
              auto* other = addSynthTrack (e, 1);
              addSend (e, *other, 0, -3.0f);
              return std::vector<AudioTrack*> { loop, other, addSynthTrack (e, 2) };
          },
          false },
    };

    return cases;
}

/** Renders the case into a new edit, with notes on the played tracks every eighth of a beat. */
juce::AudioBuffer<float> renderCase (Engine& engine, const GraphCase& c, int threads, int blockSize)
{
    // The pool keeps this size after the call, so every render sets its own.
    engine.getRenderThreadPool().setNumThreads (threads);
    auto edit = Edit::createEmpty (engine);
    const auto played = c.wire (*edit);

    Renderer::Parameters params;
    params.sampleRate = rate;
    params.blockSize = blockSize;
    params.numChannels = 4;
    params.time = { 0.0, seconds };
    int nextNote = 0;
    params.beforeBlock = [&] (juce::Range<double> block)
    {
        // Notes are placed by beat and queued at least 20 ms past the block's end, so their
        // positions do not depend on the block size.
        for (; edit->tempoSequence.beatsToTime (nextNote * 0.125) < block.getEnd() + 0.02; ++nextNote)
        {
            const auto beat = nextNote * 0.125;
            // Notes go round the played tracks in turn, so each case must return at least one
            // track.
            auto* track = played[(size_t) nextNote % played.size()];
            // Pitches stay between 40 and 75: note 5 gets 40 + 35 = 75, and note 6 wraps to 40 +
            // 42 % 36 = 46.
            const auto pitch = 40 + (nextNote * 7) % 36;
            track->injectLiveMidiMessage (juce::MidiMessage::noteOn (1, pitch, 0.8f), { 0.0, beat }, 0);
            // The note lasts 0.1 beat and so ends before the next one starts, 0.125 beat after it
            // began.
            track->injectLiveMidiMessage (juce::MidiMessage::noteOff (1, pitch), { 0.0, beat + 0.1 }, 0);
        }
    };

    juce::AudioBuffer<float> out;
    // A function that returns a value cannot use ASSERT_TRUE, so a failed render is reported and
    // the test goes on.
    EXPECT_TRUE (Renderer::renderToBuffer (*edit, params, out).isEmpty());
    return out;
}


struct PlaybackGraphThreads : public ::testing::Test
{
    PlaybackGraphThreads()
    {
        engine->getPluginManager().createBuiltInType<LatentPlugin>();
        engine->getRenderThreadPool().setWorkPerWorker (0); // light graphs too: every thread at work
    }

    std::unique_ptr<Engine> engine = makeTestEngine();
};
} // namespace

// Sums keep their order and every track reads only what has finished, so any
// number of threads gives the samples of one thread, bit for bit.
TEST_F (PlaybackGraphThreads, EveryThreadCountRendersTheSamplesOfOneThread)
{
    for (const auto& c : graphCases())
    {
        SCOPED_TRACE (c.name);

        {
            // An edit of its own, used only to build the graph and ask whether it can run in
            // parallel, before any audio is rendered.
            auto edit = Edit::createEmpty (*engine);
            c.wire (*edit);
            PlaybackGraph::Options options;
            options.sampleRate = rate;
            options.isRendering = true;
            EXPECT_EQ (PlaybackGraph (*edit, options).canRenderInParallel(), c.rendersInParallel);
        }

        // The 28800 samples are 450 blocks of 64 but 28.8 blocks of 1000, so a short last block is
        // covered too. Each block size has its own one-thread reference, as only the thread count
        // may vary within a comparison.
        for (int blockSize : { 64, 256, 1000 })
        {
            const auto reference = renderCase (*engine, c, 1, blockSize);
            // Silent renders would match whatever the graph did, so the reference must be audible
            // first.
            ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.01f) << "the case makes sound";

            for (int threads : { 2, 4, 8 })
                EXPECT_TRUE (sameSamples (renderCase (*engine, c, threads, blockSize), reference))
                    << threads << " threads, " << blockSize << "-sample blocks";
        }
    }
}

// The bit-for-bit comparisons above would hold as well if nothing ran in parallel.
TEST_F (PlaybackGraphThreads, TracksWhoseInputsAreReadyRenderSideBySide)
{
    engine->getPluginManager().createBuiltInType<RendezvousPlugin>();
    // Three tracks have to be inside their plug-ins at the same time, which takes three threads.
    engine->getRenderThreadPool().setNumThreads (3);
    auto edit = Edit::createEmpty (*engine);
    auto* group = edit->insertNewAudioTrack();
    std::vector<RendezvousPlugin*> meeting;

    for (int i = 0; i < 3; ++i)
    {
        auto* track = addToneTrack (*edit, 440.0f);
        track->getOutput().setOutputToTrack (group);
        auto p = makePlugin (*edit, RendezvousPlugin::xmlTypeName);
        track->pluginList.insertPlugin (p, 1);
        meeting.push_back (dynamic_cast<RendezvousPlugin*> (p.get()));
    }

    // The number expected is shared by all the instances and has to be set before the render
    // reaches them.
    RendezvousPlugin::expect (3);
    renderEdit (*edit, 0.01);

    for (auto* m : meeting)
        EXPECT_TRUE (m->met);

    // Each plug-in holds the thread it ran on. pthread_equal compares two at a time, so three
    // distinct threads take all three pairs.
    EXPECT_FALSE (pthread_equal (meeting[0]->thread, meeting[1]->thread));
    EXPECT_FALSE (pthread_equal (meeting[1]->thread, meeting[2]->thread));
    EXPECT_FALSE (pthread_equal (meeting[0]->thread, meeting[2]->thread));
}
