/*
 * Checks that an export gives identical samples however many render threads take part.
 * exportMixerProject builds the same project from scratch on a new engine for a given thread
 * count, exports it and returns the file's samples; the test compares 2, 4 and 8 threads with a
 * single one. The notes, presets and levels are worked out from loop indices, so the projects
 * differ in nothing but the thread count and the target file.
 */
#include "support/ProjectTestHelpers.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/plugins/MixerNode.h"
#include "core/recording/ProjectAudioExport.h"
#include "engine/graph/RenderThreadPool.h"

#include <gtest/gtest.h>


namespace kalvo
{
namespace
{

constexpr int numPairs = 12;

/** Exports, at that many render threads, a project of its own: Patterns into four-oscillator
    synths into the Mixer, each channel with its own level and pan, sending to both buses,
    whose returns have levels of their own. Returns the file's samples. */
juce::AudioBuffer<float> exportMixerProject (int threads, const juce::File& target)
{
    auto engine = engine::test::makeTestEngine();
    KalvoEngine::registerBuiltInPluginTypes (*engine);
    engine->getRenderThreadPool().setNumThreads (threads);
    engine->getRenderThreadPool().setWorkPerWorker (0); // every thread at work, however light the blocks

    juce::AudioBuffer<float> audio;

    {
        // The inner block ends the project before the file is read back, while the engine outside
        // it lives on until the function returns.
        KalvoProject project (
            *engine, test::ManualClockProject::makeOptions (std::make_shared<std::atomic<juce::int64>> (1000)));
        project.setTempo (120.0);
        auto* mixer = dynamic_cast<MixerNode*> (project.addNode (std::make_unique<MixerNode>()));

        for (int i = 0; i < numPairs; ++i)
        {
            auto pattern = std::make_unique<Pattern>();
            pattern->clearNotes();

            for (int step = 0; step < 8; ++step)
            {
                Note note;
                // Shifts the pairs against each other by 0 to 0.375 beats, so that notes of
                // different synths overlap instead of all starting together.
                note.start = step * 0.5 + 0.125 * (i % 4);
                note.duration = 0.3;
                // The remainder keeps pitches within 36 to 83; pair 11 at step 7 gives 36 + 112 %
                // 48 = 52.
                note.pitch = 36 + (i * 7 + step * 5) % 48;
                note.velocity = 0.7f;
                pattern->addNote (note);
            }

            auto* patternNode = project.addNode (std::move (pattern));
            auto* synth = dynamic_cast<PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));

            // An empty buffer stands for failure; for the reference run, the sample count check in
            // the test catches it.
            if (synth == nullptr)
                return {};

            if (auto* osc = dynamic_cast<engine::FourOscPlugin*> (synth->getPlugin()))
                InternalPluginHelpers::applyQuadrelPreset (*osc, i % InternalPluginHelpers::getNumQuadrelPresets());

            project.connectNodes (patternNode, 0, synth, 0);
            project.connectNodes (synth, 0, mixer, i);
            // Over the 12 channels the level falls from -3 to -14 dB and the pan runs from -0.8 to
            // 0.85, so channels that were swapped or left out would change the sum.
            mixer->setChannelVolumeDb (i, -3.0f - (float) i);
            mixer->setChannelPan (i, -0.8f + 0.15f * (float) i);
            mixer->setChannelSendLevel (i, 0, 0.2f + 0.05f * (float) i);
            // Channels 0, 3, 6 and 9 send nothing here, so the two buses are fed by different sets
            // of channels.
            mixer->setChannelSendLevel (i, 1, i % 3 == 0 ? 0.0f : 0.6f);
        }

        mixer->setBusReturnVolumeDb (0, -2.0f);
        mixer->setBusReturnVolumeDb (1, -7.0f);

        AudioExportSettings settings;
        settings.target = target;
        settings.format = AudioExportFormat::wav32Float;
        settings.lengthBeats = 8.0;
        ProjectAudioExport job (project, project, project, settings);

        if (! job.run())
            return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target)); reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }

    return audio;
}


} // namespace

// The project's own graph: its synths, the Mixer's channels and both buses and their returns.
TEST (ProjectAudioExportThreads, EveryNumberOfRenderThreadsWritesTheSameSamples)
{
    const auto folder = juce::File::createTempFile ("kalvo_export_threads");
    folder.createDirectory();

    const auto reference = exportMixerProject (1, folder.getChildFile ("1.wav"));
    ASSERT_GT (reference.getNumSamples(), 0);
    // Silent renders would be equal at every thread count, so the reference has to hold real sound
    // before the comparison means something.
    ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.01f);

    for (int threads : { 2, 4, 8 })
        EXPECT_TRUE (engine::test::sameSamples (
            exportMixerProject (threads, folder.getChildFile (juce::String (threads) + ".wav")), reference))
            << threads << " threads";

    folder.deleteRecursively();
}

} // namespace kalvo
