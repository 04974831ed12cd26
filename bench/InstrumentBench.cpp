// Audio-thread cost of the built-in instruments beside the stock four-oscillator
// synth and the hosted LV2 "MDA JX10" (Debian's mda-lv2), in one run: each
// plays a held 16-note chord (the drum synth its eight drums, struck again every
// half second) for 10 s of 48 kHz stereo in 256-sample blocks. Printed as a share
// of one core, in all and per sounding voice.
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"

#include <cstdio>
#include <functional>

using namespace kalvo;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 10.0;
constexpr double goalShare = 0.03;

struct BenchStorage : public engine::PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoInstrumentBench"), folder (juce::File::createTempFile ("kalvo_inst_bench"))
    {
        folder.createDirectory();
    }
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

struct Result
{
    double share = 0.0; // seconds of processing per second of audio
    int voices = 0;
    float lastSecondDb = -100.0f; // RMS of the last second: every instrument still sounds
};

/** Renders the plug-in; midiForBlock fills each block's MIDI. */
Result measure (engine::Plugin& plugin, const std::function<void (int block, engine::MidiMessageArray&)>& midiForBlock,
                const std::function<int()>& soundingVoices)
{
    plugin.baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    juce::AudioBuffer<float> block (2, blockSize);
    engine::MidiMessageArray midi;
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    double busy = 0.0;
    int voices = 0;
    double sumOfSquares = 0.0;
    const int lastSecondFrom = numBlocks - (int) (sampleRate / blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        block.clear();
        midi.clear();
        midiForBlock (b, midi);

        engine::PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        rc.isPlaying = true;

        const auto start = juce::Time::getHighResolutionTicks();
        plugin.applyToBuffer (rc);
        busy += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

        if (b == numBlocks / 2)
            voices = soundingVoices();

        if (b >= lastSecondFrom)
            for (int i = 0; i < blockSize; ++i)
                sumOfSquares += (double) block.getSample (0, i) * block.getSample (0, i);
    }

    const double rms = std::sqrt (sumOfSquares / ((numBlocks - lastSecondFrom) * blockSize));
    return { busy / seconds, voices, juce::Decibels::gainToDecibels ((float) rms, -100.0f) };
}

void chordAtStart (int block, engine::MidiMessageArray& midi)
{
    if (block == 0)
        for (int i = 0; i < 16; ++i)
            midi.addMidiMessage (juce::MidiMessage::noteOn (1, 40 + i * 3, 0.8f), 0.0);
}

void report (const char* name, const Result& r, bool hasGoal)
{
    const double perVoice = r.voices > 0 ? r.share / r.voices : 0.0;
    std::printf ("%-34s %7.3f %% of one core, %2d voices, %6.4f %% per voice, last second %6.1f dBFS RMS%s\n", name,
                 r.share * 100.0, r.voices, perVoice * 100.0, r.lastSecondDb,
                 hasGoal ? (r.share < goalShare ? "   (goal < 3 %: ok)" : "   (goal < 3 %: OVER)") : "");
}

}

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    engine::Engine engine (std::make_unique<BenchStorage>(), std::make_unique<engine::UIBehaviour>());
    auto& types = engine.getPluginManager();
    types.createBuiltInType<TaboraPlugin>();
    types.createBuiltInType<LirunePlugin>();
    types.createBuiltInType<DromkoPlugin>();
    auto edit = engine::Edit::createEmpty (engine);
    auto& cache = edit->getPluginCache();

    std::vector<std::pair<const char*, Result>> perVoice;

    {
        auto p = cache.createNewPlugin (TaboraPlugin::xmlTypeName, {});
        auto* synth = dynamic_cast<TaboraPlugin*> (p.get());
        auto r = measure (*synth, chordAtStart, [synth] { return synth->getNumActiveVoices(); });
        report ("tabora (defaults)", r, true);

        // Two oscillators of two unison copies each, LFO, chorus and reverb.
        InternalPluginHelpers::applyTaboraPreset (*synth, 0);
        synth->reset();
        r = measure (*synth, chordAtStart, [synth] { return synth->getNumActiveVoices(); });
        report ("tabora (Morphscape)", r, true);
        perVoice.emplace_back ("tabora", r);
    }

    {
        auto p = cache.createNewPlugin (LirunePlugin::xmlTypeName, {});
        auto* voice = dynamic_cast<LirunePlugin*> (p.get());
        voice->setLyricStateText (0, "\"lalala\" [aa > ow] sing");
        auto r = measure (*voice, chordAtStart, [voice] { return voice->getNumActiveVoices(); });
        report ("lirune", r, true);
        perVoice.emplace_back ("lirune", r);
    }

    {
        auto p = cache.createNewPlugin (DromkoPlugin::xmlTypeName, {});
        auto* drums = dynamic_cast<DromkoPlugin*> (p.get());
        InternalPluginHelpers::loadDefaultDromkoKit (*drums);
        const int everyHalfSecond = (int) (0.5 * sampleRate / blockSize);
        auto r = measure (
            *drums,
            [everyHalfSecond] (int block, engine::MidiMessageArray& midi)
            {
                if (block % everyHalfSecond == 0)
                    for (int note : DromkoPlugin::channelNotes)
                        midi.addMidiMessage (juce::MidiMessage::noteOn (10, note, 1.0f), 0.0);
            },
            [] { return DromkoPlugin::numChannels; });
        report ("dromko (all eight drums)", r, true);
        perVoice.emplace_back ("dromko", r);
    }

    {
        auto p = cache.createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
        auto* synth = dynamic_cast<engine::FourOscPlugin*> (p.get());
        synth->voicesValue = 16;
        synth->oscParams[1]->waveShapeValue = engine::PolyBlepOscillator::square;
        synth->filterTypeValue = engine::StateVariableFilter::lowPass;
        synth->getAutomatableParameterByID ("ampSustain")->setParameter (100.0f, juce::dontSendNotification);
        auto r = measure (*synth, chordAtStart, [synth] { return synth->getNumActiveVoices(); });
        report ("4osc (two oscillators, low pass)", r, false);
    }

    types.scanAndAddFile ("LV2", "http://drobilla.net/plugins/mda/JX10");

    if (auto description = types.findDescription ("MDA JX10"))
    {
        auto p = cache.createNewPlugin (engine::ExternalPlugin::xmlTypeName, *description);
        auto* jx10 = dynamic_cast<engine::ExternalPlugin*> (p.get());

        if (jx10 != nullptr && jx10->getAudioPluginInstance() != nullptr)
        {
            // The JX10 plays at most eight voices; its share is divided by those.
            auto r = measure (*jx10, chordAtStart, [] { return 8; });
            report ("MDA JX10 (LV2, hosted)", r, false);

            for (const auto& [name, own] : perVoice)
                std::printf ("%-8s per voice: %5.2f x the JX10's\n", name,
                             (own.share / juce::jmax (1, own.voices)) / (r.share / r.voices));
        }
    }
    else
    {
        std::printf ("MDA JX10 not found (install mda-lv2 to compare)\n");
    }

    return 0;
}
