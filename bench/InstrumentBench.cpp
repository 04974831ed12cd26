// Audio-thread cost of the built-in instruments beside the hosted LV2 "MDA JX10"
// (Debian's mda-lv2), in one run: each plays a held 16-note chord (the drum synth
// its eight drums, struck again every half second) for 10 s of 48 kHz stereo in
// 256-sample blocks, on this thread's CPU time, pinned to one core. Each case runs
// three times in turn with the others, so all meet the same load; printed as the
// min and median share of one core, in all and per sounding voice, and per voice
// beside the JX10's (goals: at most 1x the JX10 per voice for the four-oscillator
// synth, Tabora and Dromko; Morphscape and Lirune under 3 % of a core in all).
// Usage: kalvo_instrument_bench [word of a case's name]. A hash of the first run's
// output follows: a change made for speed alone keeps it.
#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"

#include "BenchSupport.h"

#include <cstdint>
#include <cstdio>
#include <functional>

using namespace kalvo;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 10.0;
constexpr double goalShare = 0.03;
constexpr int runs = 3;

struct Result
{
    double share = 0.0; // seconds of processing per second of audio
    int voices = 0;
    float lastSecondDb = -100.0f; // RMS of the last second: every instrument still sounds, none clips
    std::uint64_t outputHash = bench::hashStart; // of every sample: a change for speed keeps it
};

using MidiForBlock = std::function<void (int block, engine::MidiMessageArray&)>;

/** Renders the plug-in once from a reset; midiForBlock fills each block's MIDI. */
Result measure (engine::Plugin& plugin, const MidiForBlock& midiForBlock, const std::function<int()>& soundingVoices)
{
    plugin.baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    plugin.reset();
    juce::AudioBuffer<float> block (2, blockSize);
    engine::MidiMessageArray midi;
    const int numBlocks = (int) (seconds * sampleRate / blockSize);
    double busy = 0.0;
    int voices = 0;
    double sumOfSquares = 0.0;
    std::uint64_t hash = Result().outputHash;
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

        const auto start = bench::threadCpuSeconds();
        plugin.applyToBuffer (rc);
        busy += bench::threadCpuSeconds() - start;

        if (b == numBlocks / 2)
            voices = soundingVoices();

        bench::hashSamples (hash, block, blockSize);

        if (b >= lastSecondFrom)
            for (int i = 0; i < blockSize; ++i)
                sumOfSquares += (double) block.getSample (0, i) * block.getSample (0, i);
    }

    // The chord ends, so the next run starts from silence.
    midi.clear();
    for (int channel = 1; channel <= 16; ++channel)
        midi.addMidiMessage (juce::MidiMessage::allNotesOff (channel), 0.0);
    engine::PluginRenderContext rc;
    rc.destBuffer = &block;
    rc.bufferNumSamples = blockSize;
    rc.bufferForMidiMessages = &midi;
    plugin.applyToBuffer (rc);

    const double rms = std::sqrt (sumOfSquares / ((numBlocks - lastSecondFrom) * blockSize));
    return { busy / seconds, voices, juce::Decibels::gainToDecibels ((float) rms, -100.0f), hash };
}

void chordAtStart (int block, engine::MidiMessageArray& midi)
{
    if (block == 0)
        for (int i = 0; i < 16; ++i)
            midi.addMidiMessage (juce::MidiMessage::noteOn (1, 40 + i * 3, 0.8f), 0.0);
}

struct Case
{
    const char* name;
    engine::Plugin* plugin;
    MidiForBlock midi;
    std::function<int()> voices;
    bool shareGoal = false, perVoiceGoal = false;
    std::vector<Result> results {};

    double perVoice (const Result& r) const { return r.voices > 0 ? r.share / r.voices : 0.0; }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    bench::pinToCurrentCore();
    engine::Engine engine (std::make_unique<bench::TemporaryStorage> ("KalvoInstrumentBench"),
                           std::make_unique<engine::UIBehaviour>());
    auto& types = engine.getPluginManager();
    types.createBuiltInType<TaboraPlugin>();
    types.createBuiltInType<LirunePlugin>();
    types.createBuiltInType<DromkoPlugin>();
    auto edit = engine::Edit::createEmpty (engine);
    auto& cache = edit->getPluginCache();

    auto taboraDefault = cache.createNewPlugin (TaboraPlugin::xmlTypeName, {});
    auto* tabora = dynamic_cast<TaboraPlugin*> (taboraDefault.get());

    // Two oscillators of two unison copies each, LFO, chorus and reverb.
    auto morphscapePlugin = cache.createNewPlugin (TaboraPlugin::xmlTypeName, {});
    auto* morphscape = dynamic_cast<TaboraPlugin*> (morphscapePlugin.get());
    InternalPluginHelpers::applyTaboraPreset (*morphscape, 0);

    auto liruneVoice = cache.createNewPlugin (LirunePlugin::xmlTypeName, {});
    auto* lirune = dynamic_cast<LirunePlugin*> (liruneVoice.get());
    lirune->setLyricStateText (0, "\"lalala\" [aa > ow] sing");

    auto drumsPlugin = cache.createNewPlugin (DromkoPlugin::xmlTypeName, {});
    auto* drums = dynamic_cast<DromkoPlugin*> (drumsPlugin.get());
    InternalPluginHelpers::loadDefaultDromkoKit (*drums);
    const int everyHalfSecond = (int) (0.5 * sampleRate / blockSize);

    // A saw and a square through the low pass, each 18 dB down, so sixteen voices stay below full scale.
    auto fourOscPlugin = cache.createNewPlugin (engine::FourOscPlugin::xmlTypeName, {});
    auto* fourOsc = dynamic_cast<engine::FourOscPlugin*> (fourOscPlugin.get());
    fourOsc->voicesValue = 16;
    fourOsc->oscParams[1]->waveShapeValue = engine::PolyBlepOscillator::square;
    fourOsc->filterTypeValue = engine::StateVariableFilter::lowPass;
    fourOsc->getAutomatableParameterByID ("ampSustain")->setParameter (100.0f, juce::dontSendNotification);
    for (const auto* id : { "level1", "level2" })
        fourOsc->getAutomatableParameterByID (id)->setParameter (-18.0f, juce::dontSendNotification);

    std::vector<Case> cases;
    cases.push_back ({ "4osc (saw and square, low pass)", fourOsc, chordAtStart,
                       [fourOsc] { return fourOsc->getNumActiveVoices(); }, false, true });
    cases.push_back (
        { "tabora (defaults)", tabora, chordAtStart, [tabora] { return tabora->getNumActiveVoices(); }, false, true });
    cases.push_back ({ "tabora (Morphscape)", morphscape, chordAtStart,
                       [morphscape] { return morphscape->getNumActiveVoices(); }, true, false });
    cases.push_back (
        { "lirune", lirune, chordAtStart, [lirune] { return lirune->getNumActiveVoices(); }, true, false });
    cases.push_back ({ "dromko (all eight drums)", drums,
                       [everyHalfSecond] (int block, engine::MidiMessageArray& midi)
                       {
                           if (block % everyHalfSecond == 0)
                               for (int note : DromkoPlugin::channelNotes)
                                   midi.addMidiMessage (juce::MidiMessage::noteOn (10, note, 1.0f), 0.0);
                       },
                       [] { return DromkoPlugin::numChannels; }, false, true });

    // A word as the argument keeps only the cases whose name holds it (and the JX10), e.g. to profile one.
    if (argc > 1)
        std::erase_if (cases, [word = juce::String (argv[1])] (const Case& c)
                       { return ! juce::String (c.name).containsIgnoreCase (word); });

    types.scanAndAddFile ("LV2", "http://drobilla.net/plugins/mda/JX10");
    engine::Plugin::Ptr jx10Plugin;

    if (auto description = types.findDescription ("MDA JX10"))
    {
        jx10Plugin = cache.createNewPlugin (engine::ExternalPlugin::xmlTypeName, *description);
        auto* jx10 = dynamic_cast<engine::ExternalPlugin*> (jx10Plugin.get());

        // The JX10 plays at most eight voices; its share is divided by those.
        if (jx10 != nullptr && jx10->getAudioPluginInstance() != nullptr)
            cases.push_back ({ "MDA JX10 (LV2, hosted)", jx10, chordAtStart, [] { return 8; } });
    }

    for (int run = 0; run < runs; ++run)
        for (auto& c : cases)
            c.results.push_back (measure (*c.plugin, c.midi, c.voices));

    const Case* jx10 = cases.back().plugin == jx10Plugin.get() ? &cases.back() : nullptr;
    std::printf ("48 kHz stereo, 256-sample blocks, %g s a run; min / median of %d runs\n", seconds, runs);

    for (const auto& c : cases)
    {
        std::vector<double> shares, perVoice, ratios;

        for (size_t i = 0; i < c.results.size(); ++i)
        {
            shares.push_back (100.0 * c.results[i].share);
            perVoice.push_back (100.0 * c.perVoice (c.results[i]));

            // Beside the JX10's run in the same round.
            if (jx10 != nullptr && jx10 != &c)
                ratios.push_back (c.perVoice (c.results[i]) / jx10->perVoice (jx10->results[i]));
        }

        const auto share = bench::spreadOf (shares), voice = bench::spreadOf (perVoice),
                   ratio = bench::spreadOf (ratios);
        const auto& last = c.results.back();
        std::printf ("%-32s %6.3f / %6.3f %% of one core, %2d voices, %6.4f / %6.4f %% per voice, last second %6.1f "
                     "dBFS RMS",
                     c.name, share.min, share.median, last.voices, voice.min, voice.median, last.lastSecondDb);

        if (! ratios.empty())
            std::printf (", per voice %5.2f / %5.2f x the JX10's", ratio.min, ratio.median);

        std::printf (", output %016llx", (unsigned long long) c.results.front().outputHash);

        if (c.shareGoal)
            std::printf ("   (goal < 3 %% in all: %s)", share.median < 100.0 * goalShare ? "ok" : "OVER");
        if (c.perVoiceGoal && ! ratios.empty())
            std::printf ("   (goal <= 1x the JX10: %s)", ratio.median <= 1.0 ? "ok" : "OVER");

        std::printf ("\n");
    }

    if (jx10 == nullptr)
        std::printf ("MDA JX10 not found (install mda-lv2 to compare)\n");

    return 0;
}
