#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "engine/Renderer.h"
#include "platform/MTSManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kalvo
{
namespace
{

constexpr double sampleRate = 48000.0;

/** A plain four-oscillator instrument into the Mixer, with the MTS-ESP library missing. */
struct TunedInstrument
{
    TunedInstrument()
    {
        MTSManager::instance().setLibraryForTesting (MTSLibrary::createMissing());
        synth = test::loadPlainQuadrel (project);
        auto* mixer = project.addNode (std::make_unique<MixerNode>());

        if (synth != nullptr)
            project.connectNodes (synth, 0, mixer, 0);
    }

    ~TunedInstrument()
    {
        MTSManager::instance().setMode (MTSManager::off);
        MTSManager::instance().setLibraryForTesting (MTSLibrary::createMissing());
    }

    /** The pitch in Hz the instrument sounds for a note held from the start of a render. */
    double soundedHz (int pitch)
    {
        NoteEvent on;
        on.note.pitch = pitch;
        on.note.velocity = 1.0f;
        on.isNoteOn = true;

        {
            const juce::ScopedLock sl (project.getGraphLock());
            synth->receiveNoteEvent (on);
        }

        engine::Renderer::Parameters params;
        params.sampleRate = sampleRate;
        params.blockSize = 480;
        params.time = { 0.0, 0.6 };
        juce::AudioBuffer<float> out;
        const auto error = engine::Renderer::renderToBuffer (*project.getEdit(), params, out);
        EXPECT_TRUE (error.isEmpty()) << error;

        auto off = on;
        off.isNoteOn = false;

        {
            const juce::ScopedLock sl (project.getGraphLock());
            synth->receiveNoteEvent (off);
        }

        const auto from = (int) (0.2 * sampleRate);
        return engine::audiotest::dominantFrequency (out.getReadPointer (0, from), (int) (0.3 * sampleRate), sampleRate,
                                                     100.0, 1000.0);
    }

    test::ManualClockProject p;
    KalvoProject& project = *p.project;
    PluginNode* synth = nullptr;
};

double centsBetween (double lowHz, double highHz) { return 1200.0 * std::log2 (highHz / lowHz); }

// The retuning of Kalvo's own instruments needs no library: without it a master
// still plays the loaded scale (only other programs cannot follow it).
TEST (ProjectTuning, AMasterWithoutTheLibraryRetunesABuiltInInstrumentToTheLoadedScale)
{
    TunedInstrument rig;
    ASSERT_NE (rig.synth, nullptr);

    const auto equalSemitone = centsBetween (rig.soundedHz (60), rig.soundedHz (61));
    EXPECT_NEAR (equalSemitone, 100.0, 1.0) << "off: equal temperament";

    rig.project.setMtsMode (MTSManager::master);
    ASSERT_EQ (rig.project.getMtsMode(), MTSManager::master);
    EXPECT_FALSE (rig.project.isMtsConnected()) << "nothing is published without the library";

    const juce::TemporaryFile file (".scl");
    const auto fifths = file.getFile();
    ASSERT_TRUE (fifths.replaceWithText ("Two fifths\n2\n3/2\n2/1\n"));
    ASSERT_TRUE (rig.project.loadMtsSclFile (fifths));

    EXPECT_NEAR (centsBetween (rig.soundedHz (60), rig.soundedHz (61)), 701.955, 1.0);
    // Each render starts the instrument again: it keeps the bend range the MPE set-up gave it.
    EXPECT_NEAR (centsBetween (rig.soundedHz (60), rig.soundedHz (62)), 1200.0, 1.0);
    EXPECT_NEAR (centsBetween (rig.soundedHz (60), rig.soundedHz (63)), 1901.955, 1.0);

    rig.project.resetMtsTuning();
    EXPECT_NEAR (centsBetween (rig.soundedHz (60), rig.soundedHz (61)), 100.0, 1.0) << "reset: 12-TET";
}

} // namespace
} // namespace kalvo
