// Audio-thread cost of the stock instruments and effects: a 16-voice 4osc chord
// and each effect over 10 s of 48 kHz stereo in 256-sample blocks, printed as a
// fraction of real time on one core.
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

#include <cstdio>

using namespace kalvo::engine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 10.0;

// Gives the engine a settings folder of its own and removes it again when the engine, which owns
// this object, lets go of it.
struct BenchStorage : public PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoStockBench"), folder (juce::File::createTempFile ("kalvo_stock_bench"))
    {
        // createTempFile only picks an unused name, so the folder has to be made here.
        folder.createDirectory();
    }
    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** Seconds of processing per second of audio. */
double measure (Plugin& plugin, bool feedNoise, const MidiMessageArray* firstBlockMidi)
{
    plugin.baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    juce::AudioBuffer<float> block (2, blockSize);
    MidiMessageArray midi;
    // The fixed seed feeds every effect the same noise, which keeps their figures comparable.
    juce::Random random (1);
    // 10 s x 48000 / 256 gives exactly 1875 blocks, so dividing by seconds at the end needs no
    // correction for a partial block.
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    double busy = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // The plug-in works in place, so fresh noise is written before each block; otherwise an
        // effect would process its own output again. Samples lie in -0.25 to just under 0.25.
        if (feedNoise)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        midi.clear();

        // The notes go in once, at the first block. No note-off follows, so the chord stays held
        // for the whole run.
        if (b == 0 && firstBlockMidi != nullptr)
            midi.mergeFrom (*firstBlockMidi);

        PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferNumSamples = blockSize;
        rc.bufferForMidiMessages = &midi;
        rc.isPlaying = true;

        // Only applyToBuffer lies between the two clock reads; filling the noise and the MIDI
        // stays out of the figure.
        const auto start = juce::Time::getHighResolutionTicks();
        plugin.applyToBuffer (rc);
        busy += juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    }

    // For example, 0.2 s of processing for 10 s of audio gives 0.02, which report prints as 2 %.
    return busy / seconds;
}

// Both values are fractions of real time and are scaled to per cent only for printing. A result
// equal to the goal counts as OVER.
void report (const char* name, double fraction, double goal)
{
    std::printf ("%-28s %7.3f %% of one core   (goal < %.1f %%) %s\n", name, fraction * 100.0, goal * 100.0,
                 fraction < goal ? "ok" : "OVER");
}
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Declared after the JUCE initialiser and before the edit, so that destruction runs in
    // reverse: edit, engine, then JUCE.
    Engine engine (std::make_unique<BenchStorage>(), std::make_unique<UIBehaviour>());
    auto edit = Edit::createEmpty (engine);
    auto& cache = edit->getPluginCache();

    {
        auto p = cache.createNewPlugin (FourOscPlugin::xmlTypeName, {});
        auto* synth = dynamic_cast<FourOscPlugin*> (p.get());
        // One voice for each of the 16 notes below, so that no note has to steal another's voice.
        synth->voicesValue = 16;
        synth->oscParams[1]->waveShapeValue = PolyBlepOscillator::square;
        synth->filterTypeValue = StateVariableFilter::lowPass;
        synth->getAutomatableParameterByID ("filterAmount")->setParameter (0.5f, juce::dontSendNotification);
        // Full sustain keeps the held notes sounding, so later blocks cost as much as early ones.
        synth->getAutomatableParameterByID ("ampSustain")->setParameter (100.0f, juce::dontSendNotification);

        MidiMessageArray chord;

        // Notes 40 to 85 in steps of three, all at time 0.
        for (int i = 0; i < 16; ++i)
            chord.addMidiMessage (juce::MidiMessage::noteOn (1, 40 + i * 3, 0.8f), 0.0);

        report ("4osc, 16-voice chord", measure (*synth, false, &chord), 0.02);
    }

    struct Effect
    {
        const char* type;
        const char* name;
    };
    const Effect effects[] = {
        { ReverbPlugin::xmlTypeName, "reverb" },     { DelayPlugin::xmlTypeName, "delay" },
        { EqualiserPlugin::xmlTypeName, "4bandEq" }, { CompressorPlugin::xmlTypeName, "compressor" },
        { ChorusPlugin::xmlTypeName, "chorus" },     { PhaserPlugin::xmlTypeName, "phaser" },
        { LowPassPlugin::xmlTypeName, "lowpass" }
    };

    for (const auto& e : effects)
    {
        // The empty state leaves each effect at its default settings. p holds the plug-in for the
        // length of the measurement.
        auto p = cache.createNewPlugin (e.type, {});
        report (e.name, measure (*p, true, nullptr), 0.005);
    }

    return 0;
}
