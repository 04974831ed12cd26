#include "ClapTestHelpers.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/ExternalPluginEditor.h"
#include "support/MessageLoopWaits.h"
#include "support/EngineTestHelpers.h"

#include <thread>

using namespace kalvo::test;
using namespace kalvo::engine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
// The synth's parameter ids: level stays, pitch gives way to tone in its other set.
const juce::String levelId ("10"), pitchId ("11"), toneId ("13");
constexpr int levelSlot = 10;

/** The test synth as a hosted plug-in on the first track of an edit. */
struct SynthOnATrack
{
    SynthOnATrack()
    {
        engine->getPluginManager().pluginFormatManager.addFormat (new juce::CLAPPluginFormat());

        if (description == nullptr)
            return;

        plugin = kalvo::engine::test::insertListedPlugin (*engine, *edit, *track, *description);
        synth = dynamic_cast<ExternalPlugin*> (plugin.get());
    }

    ::testing::AssertionResult loaded() const
    {
        if (description == nullptr)
            return ::testing::AssertionFailure() << "the test CLAP was not found";

        if (synth == nullptr || synth->getAudioPluginInstance() == nullptr)
            return ::testing::AssertionFailure()
                   << "it did not load: " << (synth ? synth->getLoadError() : juce::String());

        return ::testing::AssertionSuccess();
    }

    bool hasParameterSet (const juce::String& presentId, const juce::String& goneId) const
    {
        return synth->getAutomatableParameterByID (presentId) != nullptr
               && synth->getAutomatableParameterByID (goneId) == nullptr
               && synth->getNumAutomatableParameters() == synth->getAudioPluginInstance()->getParameters().size();
    }

    /** The synth switches its parameter set when it gets controller 23, and asks for a full rescan. */
    void switchParameterSet()
    {
        const bool toAlternate = synth->getAutomatableParameterByID (toneId) == nullptr;
        track->injectLiveMidiMessage (juce::MidiMessage::controllerEvent (1, 23, 1));
        kalvo::engine::test::renderEdit (*edit, 0.02);
        ASSERT_TRUE (pumpUntil (
            [&] { return toAlternate ? hasParameterSet (toneId, pitchId) : hasParameterSet (pitchId, toneId); }));
    }

    /** Renders the edit over [start, end) seconds (whole blocks) and answers the level the synth holds after it. */
    double renderAndReadLevel (double start, double end)
    {
        Renderer::Parameters params;
        params.sampleRate = rate;
        params.blockSize = block;
        params.time = { start, end };
        juce::AudioBuffer<float> out;
        const auto error = Renderer::renderToBuffer (*edit, params, out);
        EXPECT_TRUE (error.isEmpty()) << error;
        return getTestClapStats().values[levelSlot].load();
    }

    std::unique_ptr<Engine> engine = kalvo::engine::test::makeTestEngine();
    std::unique_ptr<juce::PluginDescription> description = findClapDescription ("Kalvo Test Synth");
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);
    AudioTrack* track = edit->insertNewAudioTrack();
    Plugin::Ptr plugin;
    ExternalPlugin* synth = nullptr;
};
} // namespace

TEST (ClapHostedParameterRescan, FullRescansWhileBlocksRenderBindTheWrappersToTheNewParametersById)
{
    SynthOnATrack rig;
    ASSERT_TRUE (rig.loaded());
    auto& synth = *rig.synth;
    synth.baseClassInitialise ({ rate, block });

    const auto level = synth.getAutomatableParameterByID (levelId);
    ASSERT_NE (level, nullptr);
    ASSERT_TRUE (rig.hasParameterSet (pitchId, toneId));

    // The render thread syncs every wrapper with its instance parameter each block, and
    // sends controller 23 (another parameter set, then a full rescan) when asked.
    std::atomic<bool> stop { false };
    std::atomic<int> switchesWanted { 0 }, blocksRendered { 0 };
    std::thread render (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            MidiMessageArray midi;
            int switchesSent = 0;

            while (! stop)
            {
                midi.clear();

                if (const auto wanted = switchesWanted.load(); wanted != switchesSent)
                {
                    switchesSent = wanted;
                    juce::MidiBuffer controller;
                    controller.addEvent (juce::MidiMessage::controllerEvent (1, 23, 1), 0);
                    midi.addFromMidiBuffer (controller, rate);
                }

                buffer.clear();
                PluginRenderContext rc;
                rc.destBuffer = &buffer;
                rc.bufferNumSamples = block;
                rc.bufferForMidiMessages = &midi;
                rc.isPlaying = true;
                synth.applyToBuffer (rc);
                ++blocksRendered;
            }
        });

    constexpr int rounds = 24;
    int completed = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        switchesWanted = round;
        const bool alternate = round % 2 == 1;

        if (! pumpUntil (
                [&]
                { return alternate ? rig.hasParameterSet (toneId, pitchId) : rig.hasParameterSet (pitchId, toneId); }))
            break;

        // Blocks run on the new bindings before the next switch.
        const auto blocks = blocksRendered.load();

        if (! pumpUntil ([&] { return blocksRendered.load() > blocks + 2; }))
            break;

        completed = round;
    }

    // The level wrapper is the same object throughout and still reaches the plug-in.
    level->setParameter (0.3f, juce::sendNotification);
    const bool levelArrived =
        pumpUntil ([] { return std::abs (getTestClapStats().values[levelSlot].load() - 0.3) < 1.0e-6; });

    stop = true;
    render.join();
    synth.baseClassDeinitialise();

    EXPECT_EQ (completed, rounds);
    EXPECT_EQ (synth.getAutomatableParameterByID (levelId), level);
    EXPECT_TRUE (levelArrived);
}

TEST (ClapHostedParameterRescan, AnAutomatedParameterKeepsItsCurveAndModulationThroughAFullRescan)
{
    SynthOnATrack rig;
    ASSERT_TRUE (rig.loaded());
    auto& synth = *rig.synth;

    // Level (0..1, as plain as normalised) rises from 0 to 1 over two seconds.
    const auto level = synth.getAutomatableParameterByID (levelId);
    ASSERT_NE (level, nullptr);
    level->getCurve().setTimeBase (AutomationCurve::TimeBase::seconds);
    level->getCurve().addPoint (0.0, 0.0f);
    level->getCurve().addPoint (2.0, 1.0f);
    level->curveHasChanged();
    const auto pitch = synth.getAutomatableParameterByID (pitchId);
    ASSERT_NE (pitch, nullptr);

    // What the plug-in holds after a render is the curve at the last block's start.
    const auto blockSeconds = block / rate;
    const auto curveAtLastBlock = [blockSeconds] (double end) { return (end - blockSeconds) / 2.0; };
    EXPECT_NEAR (rig.renderAndReadLevel (0.0, 96 * blockSeconds), curveAtLastBlock (96 * blockSeconds), 1.0e-4);

    rig.switchParameterSet();
    ASSERT_FALSE (testing::Test::HasFatalFailure());
    EXPECT_EQ (synth.getAutomatableParameterByID (levelId), level);
    EXPECT_EQ (level->getCurve().getNumPoints(), 2);

    // Renders of whole blocks, each a while after the rescan.
    struct Case
    {
        float modulation;
        int startBlock, endBlock;
    };

    const Case cases[] = {
        { 0.0f, 192, 288 }, { -0.5f, 192, 288 }, { 0.0f, 96, 240 }, // modulation ended
    };

    for (const auto& c : cases)
    {
        level->setModulationOffset (c.modulation);
        const auto end = c.endBlock * blockSeconds;
        EXPECT_NEAR (rig.renderAndReadLevel (c.startBlock * blockSeconds, end), curveAtLastBlock (end) + c.modulation,
                     1.0e-4)
            << "modulation " << c.modulation << ", render up to " << end << " s";
    }

    // The parameter that went with the old set drives nothing, but whoever held it may still use it.
    pitch->setParameter (0.75f, juce::sendNotification);
    pitch->setModulationOffset (0.2f);
    const auto end = 288 * blockSeconds;
    EXPECT_NEAR (rig.renderAndReadLevel (192 * blockSeconds, end), curveAtLastBlock (end), 1.0e-4);
    EXPECT_EQ (synth.getAutomatableParameterByID (pitchId), nullptr);
}

namespace
{
juce::StringArray labelTextsIn (const juce::Component& component)
{
    juce::StringArray texts;
    if (auto* label = dynamic_cast<const juce::Label*> (&component))
        texts.add (label->getText());
    for (auto* child : component.getChildren())
        texts.addArray (labelTextsIn (*child));
    return texts;
}
} // namespace

// The generic editor shows the instance's parameter objects themselves: after a full
// rescan it shows the new ones, and nothing is left holding the old ones once they go.
TEST (ClapHostedParameterRescan, AGenericEditorOpenThroughAFullRescanShowsTheNewParameters)
{
    SynthOnATrack rig;
    ASSERT_TRUE (rig.loaded());

    // The plug-in's own editor when it has one; a second window then gets the generic one.
    auto first = rig.synth->createEditor();
    auto second = rig.synth->createEditor();
    auto* generic = dynamic_cast<ExternalPluginEditor*> (first.get());
    if (generic == nullptr || ! generic->isGenericEditor())
        generic = dynamic_cast<ExternalPluginEditor*> (second.get());
    ASSERT_NE (generic, nullptr);
    ASSERT_TRUE (generic->isGenericEditor());
    ASSERT_TRUE (labelTextsIn (*generic).contains ("Pitch"));
    ASSERT_FALSE (labelTextsIn (*generic).contains ("Tone"));

    rig.switchParameterSet();
    if (::testing::Test::HasFatalFailure())
        return;

    // The old objects are freed once the audio thread has let go (retried every 50 ms), while
    // the generic editor polls what it shows (every 100 ms): both have their turns.
    waitForTimerTurn (100, 3);
    const auto shown = labelTextsIn (*generic);
    EXPECT_TRUE (shown.contains ("Tone")) << shown.joinIntoString (", ");
    EXPECT_FALSE (shown.contains ("Pitch")) << shown.joinIntoString (", ");
    EXPECT_TRUE (shown.contains ("Level"));
}
