// Writes the example projects that the welcome window and "Demo Projects" list,
// each showing one family of nodes and making sound within its first bar.
//
//     make_example_projects <folder>    writes one .klv file per example
//
// Each project is built with the application's own project class and saved as
// the application saves it. Samples come from the factory wave library and the
// drum sampler's factory kit, which a project brings back from the factory
// content when it opens: the files keep no path of this machine and no sample
// of its store, and each opens at a view where its cards read.

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/mastering/MasteringState.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/samples/SlicerPlugin.h"
#include "audio/tabora/TaboraPlugin.h"
#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/nodes/PortType.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/LibraryWaves.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/WaveLibrary.h"
#include "composition/transformers/Transformer.h"
#include "core/host/KalvoEngine.h"
#include "core/project/KalvoProject.h"
#include "core/recording/ProjectAudioExport.h"
#include "engine/plugins/FourOscPlugin.h"
#include "base/AtomicFileWrite.h"
#include "engine/PropertyStorage.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

using namespace kalvo;

namespace
{
// A card's size at zoom 1 (about), and the zoom the examples open at.
constexpr float cardWidth = 150.0f, cardHeight = 120.0f, openingZoom = 0.85f, minimapClearancePx = 90.0f;
// Each voice's loudness on its own, and the highest peak the whole mix may reach (dBFS).
constexpr float voiceRmsDb = -22.0f, mixPeakDb = -4.0f;

/** Settings and caches in a temporary folder, so that making the examples leaves
    no trace in the user's settings. */
struct ToolStorage : public engine::PropertyStorage
{
    ToolStorage() : engine::PropertyStorage ("KalvoExamples"), folder (juce::File::createTempFile ("kalvo_examples"))
    {
        folder.createDirectory();
    }

    ~ToolStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** Builds one example into a fresh project. */
class ExampleBuilder
{
public:
    explicit ExampleBuilder (KalvoProject& p) : project (p) {}

    /** Places a node at a grid cell (column left to right, row top to bottom) and names it. */
    CompositionNode* place (CompositionNode* node, int column, int row, const juce::String& name)
    {
        if (node == nullptr)
            return nullptr;

        node->posX = 80.0f + 190.0f * (float) column;
        node->posY = 80.0f + 150.0f * (float) row;
        node->setName (name);
        return node;
    }

    CompositionNode* add (std::unique_ptr<CompositionNode> node, int column, int row, const juce::String& name)
    {
        return place (project.addNode (std::move (node)), column, row, name);
    }

    MixerNode* mixer (int column)
    {
        return dynamic_cast<MixerNode*> (add (std::make_unique<MixerNode>(), column, 1, "Mixer"));
    }

    /** A built-in instrument; a named factory preset in place of the random one it starts with. */
    PluginNode* instrument (const juce::String& type, int column, int row, const juce::String& name,
                            const juce::String& preset = {})
    {
        auto* node = dynamic_cast<PluginNode*> (place (project.loadInternalPluginAsNode (type), column, row, name));
        if (node != nullptr && preset.isNotEmpty())
            applyPreset (*node, preset);
        return node;
    }

    static void applyPreset (PluginNode& node, const juce::String& preset)
    {
        namespace H = InternalPluginHelpers;
        auto* plugin = node.getPlugin();

        if (auto* quadrel = dynamic_cast<engine::FourOscPlugin*> (plugin))
        {
            for (int i = 0; i < H::getNumQuadrelPresets(); ++i)
                if (H::getQuadrelPresetName (i) == preset)
                    return H::applyQuadrelPreset (*quadrel, i);
        }
        else if (auto* tabora = dynamic_cast<TaboraPlugin*> (plugin))
        {
            for (int i = 0; i < H::getNumTaboraPresets(); ++i)
                if (H::getTaboraPresetName (i) == preset)
                    return H::applyTaboraPreset (*tabora, i);
        }

        std::cerr << "make_example_projects: no preset '" << preset << "' for " << node.name << "\n";
    }

    PluginNode* effect (const juce::String& type, int column, int row, const juce::String& name)
    {
        return dynamic_cast<PluginNode*> (place (project.loadInternalEffectAsNode (type), column, row, name));
    }

    Transformer* transformer (const juce::String& kind, int column, int row)
    {
        auto* node = add (NodeFactory::getDefault().createNew (NodeType::transformer, kind), column, row, kind);
        auto* t = dynamic_cast<Transformer*> (node);

        if (t != nullptr)
            project.wireUpTransformer (t);

        return t;
    }

    /** A pattern of one state: notes as (beat, length, pitch, velocity) over a loop of the given beats. */
    Pattern* pattern (const std::vector<Note>& notes, double length, int column, int row, const juce::String& name)
    {
        auto node = std::make_unique<Pattern>();
        const auto index = node->addStateWithNotes (notes, length);

        if (index >= 0)
            node->setActiveState (index);

        return dynamic_cast<Pattern*> (add (std::move (node), column, row, name));
    }

    /** A rhythm with its hits given lane by lane as sixteenth steps of a 4-beat bar. */
    Rhythm* rhythm (const std::vector<std::pair<int, juce::String>>& lanes, int column, int row,
                    const juce::String& name)
    {
        auto node = std::make_unique<Rhythm>();
        node->clearHits();

        for (const auto& [lane, steps] : lanes)
            for (int i = 0; i < steps.length(); ++i)
                if (steps[i] != '.')
                    node->setHit (lane, i * 0.25, steps[i] == 'X' ? 1.0f : 0.6f);

        return dynamic_cast<Rhythm*> (add (std::move (node), column, row, name));
    }

    void connect (CompositionNode* from, CompositionNode* to, int toPort = 0)
    {
        if (from != nullptr && to != nullptr)
            project.connectNodes (from, 0, to, toPort);
    }

    /** Wires the nodes one after the other, the last into the Mixer's port. */
    void chain (std::initializer_list<CompositionNode*> nodes, MixerNode* mixer, int mixerPort)
    {
        CompositionNode* previous = nullptr;

        for (auto* node : nodes)
        {
            connect (previous, node);
            previous = node;
        }

        connect (previous, mixer, mixerPort);
    }

    /** Sets a plug-in parameter by id; missing parameters are reported and skipped. */
    void setParameter (PluginNode* node, const juce::String& id, float value)
    {
        if (node == nullptr || node->getPlugin() == nullptr)
            return;

        if (auto parameter = node->getPlugin()->getAutomatableParameterByID (id))
            parameter->setParameter (value, juce::sendNotification);
        else
            std::cerr << "make_example_projects: no parameter '" << id << "' on " << node->name << "\n";
    }

    KalvoProject& project;
};

Note note (double start, double length, int pitch, float velocity = 0.85f)
{
    Note n;
    n.start = start;
    n.duration = length;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

/** Notes from a pitch list, one every step beats, each lasting length beats; 0 is a rest. */
std::vector<Note> line (std::initializer_list<int> pitches, double step, double length, float velocity = 0.85f)
{
    std::vector<Note> notes;
    double beat = 0.0;

    for (auto pitch : pitches)
    {
        if (pitch > 0)
            notes.push_back (note (beat, length, pitch, velocity));
        beat += step;
    }

    return notes;
}

//==============================================================================
// The examples

/** Two patterns through transformers into the four-oscillator and wavetable synths. */
void patternsAndSynths (ExampleBuilder& b)
{
    b.project.setTempo (112.0);
    b.project.setMasterKey (9, "Minor");
    auto* mixer = b.mixer (4);

    auto* chords = b.pattern ({ note (0, 2, 57), note (0, 2, 60), note (0, 2, 64), note (2, 2, 53), note (2, 2, 57),
                                note (2, 2, 60), note (4, 2, 55), note (4, 2, 59), note (4, 2, 62), note (6, 2, 52),
                                note (6, 2, 55), note (6, 2, 59) },
                              8.0, 0, 0, "Chords");
    auto* arpeggiator = b.transformer ("Arpeggiator", 1, 0);
    auto* lead = b.instrument ("quadrel", 2, 0, "Lead", "Pluck");
    auto* delay = b.effect ("delay", 3, 0, "Delay");
    b.chain ({ chords, arpeggiator, lead, delay }, mixer, 0);

    auto* bass = b.pattern (line ({ 45, 0, 45, 57, 41, 0, 41, 53, 43, 0, 43, 55, 40, 0, 40, 52 }, 0.5, 0.4), 8.0, 0, 2,
                            "Bass Line");
    auto* quantizer = b.transformer ("Scale Quantizer", 1, 2);
    auto* bassSynth = b.instrument ("tabora", 2, 2, "Bass", "Warm Bass");
    b.chain ({ bass, quantizer, bassSynth }, mixer, 1);
}

/** A rule-based generator in a named rhythm style over a drum rhythm. */
void generativeStyles (ExampleBuilder& b)
{
    b.project.setTempo (96.0);
    b.project.setMasterKey (2, "Dorian");
    auto* mixer = b.mixer (4);

    auto generatorNode = NodeFactory::getDefault().createNew (NodeType::generator, {});
    if (auto* generator = dynamic_cast<Generator*> (generatorNode.get()))
    {
        GeneratorState::ScaleRule scale;
        scale.scaleName = "Dorian";
        scale.rootNote = 62;
        generator->setScaleRule (scale);

        GeneratorState::RhythmRule rhythm;
        rhythm.patternName = "Bossa Nova";
        rhythm.noteProbability = 1.0f; // every onset of the style sounds, so the first bar is never silent
        generator->setRhythmRule (rhythm);
    }

    auto* generator = b.add (std::move (generatorNode), 0, 0, "Generator");
    auto* humanize = b.transformer ("Humanize", 1, 0);
    auto* keys = b.instrument ("quadrel", 2, 0, "Keys", "Velvet");
    auto* reverb = b.effect ("reverb", 3, 0, "Reverb");
    b.chain ({ generator, humanize, keys, reverb }, mixer, 0);

    auto* drums =
        b.rhythm ({ { 0, "X.....x.X......." }, { 1, "....X.......X..." }, { 2, "x.x.x.x.x.x.x.xx" } }, 0, 2, "Drums");
    auto* kit = b.instrument ("dromko", 2, 2, "Drum Synth");
    b.chain ({ drums, kit }, mixer, 1);
}

/** A live-code node whose text is the music, and a second one for the drums. */
void liveCoding (ExampleBuilder& b)
{
    b.project.setTempo (124.0);
    auto* mixer = b.mixer (3);

    auto melodyNode = std::make_unique<LiveCode>();
    melodyNode->setCode ("c4 [e4 g4] a4 [g4 e4] c5 ~ [a4 g4] e4");
    auto* melody = b.add (std::move (melodyNode), 0, 0, "Melody Code");
    auto* synth = b.instrument ("quadrel", 1, 0, "Synth", "Pluck");
    auto* chorus = b.effect ("chorus", 2, 0, "Chorus");
    b.chain ({ melody, synth, chorus }, mixer, 0);

    auto drumNode = std::make_unique<LiveCode>();
    drumNode->setCode ("c1 [f#1 f#1] d1 f#1"); // the drum synth's kick, closed hat and snare (36, 42, 38)
    auto* beat = b.add (std::move (drumNode), 0, 2, "Drum Code");
    auto* kit = b.instrument ("dromko", 1, 2, "Drum Synth");
    b.chain ({ beat, kit }, mixer, 1);
}

/** A library wave played by a Waveform, a sliced loop, and the drum sampler's kit. */
void sampleSources (ExampleBuilder& b)
{
    b.project.setTempo (100.0);
    auto* mixer = b.mixer (3);
    const auto& library = getWaveLibrary();

    const auto loadWave = [&library] (CompositionNode* node, int index)
    {
        if (node != nullptr && juce::isPositiveAndBelow (index, (int) library.size()))
            LibraryWaves::load (*node, library[(size_t) index]);
    };

    auto* melody = b.pattern (line ({ 60, 0, 67, 0, 65, 64, 0, 62 }, 0.5, 0.45), 4.0, 0, 0, "Wave Notes");
    auto* waveform = b.add (NodeFactory::getDefault().createNew (NodeType::waveform, {}), 1, 0, "Waveform");
    loadWave (waveform, 1);
    b.connect (melody, waveform);
    b.project.wireUpNodeForPlayback (waveform);
    b.connect (waveform, mixer, 0);

    // The wave cut in eighths; notes from the slicer's first slice note play the slices in turn.
    const auto slice = [] (int index) { return SlicerPlugin::firstSliceNote + index; };
    auto* slices = b.pattern (
        line ({ slice (0), slice (1), slice (0), slice (0), slice (1), slice (0), slice (1), slice (1) }, 0.5, 0.45),
        4.0, 0, 1, "Slice Notes");
    auto* slicer = b.add (NodeFactory::getDefault().createNew (NodeType::slicer, {}), 1, 1, "Slicer");
    loadWave (slicer, 2);
    if (auto* s = dynamic_cast<Slicer*> (slicer))
        s->applyStraightSlices (1);
    b.connect (slices, slicer);
    b.project.wireUpNodeForPlayback (slicer);
    b.connect (slicer, mixer, 1);

    auto* drums =
        b.rhythm ({ { 0, "X...X...X...X..." }, { 1, "....X.......X..." }, { 2, "..x...x...x...xx" } }, 0, 2, "Drums");
    auto* sampler = b.instrument ("marzel", 1, 2, "Drum Sampler");
    b.chain ({ drums, sampler }, mixer, 2);
}

/** An LFO sweeping a filter and a random source moving a resonance. */
void modulation (ExampleBuilder& b)
{
    b.project.setTempo (120.0);
    auto* mixer = b.mixer (3);

    auto* pad = b.pattern (
        { note (0, 4, 48), note (0, 4, 55), note (0, 4, 60), note (4, 4, 53), note (4, 4, 57), note (4, 4, 60) }, 8.0,
        0, 0, "Pad Chords");
    auto* padSynth = b.instrument ("quadrel", 1, 0, "Swept Pad", "Haze");
    b.chain ({ pad, padSynth }, mixer, 0);

    auto* pulse = b.pattern (line ({ 36, 36, 48, 36, 36, 43, 36, 46 }, 0.5, 0.3), 4.0, 0, 2, "Pulse");
    auto* pulseSynth = b.instrument ("quadrel", 1, 2, "Pulse Synth", "Blade");
    b.chain ({ pulse, pulseSynth }, mixer, 1);

    auto& matrix = b.project.getModulationMatrix();
    auto* lfo = matrix.addLFOSource ("Slow Sweep");
    lfo->frequency = 0.25f;
    if (padSynth != nullptr)
        matrix.addRoute (lfo->id, padSynth->idString + ":plugin:filterFreq", 0.35f);

    auto* random = matrix.addRandomSource ("Wobble");
    if (pulseSynth != nullptr)
        matrix.addRoute (random->id, pulseSynth->idString + ":plugin:filterResonance", 0.25f);
}

/** A small groove through the mastering chain, switched on with gentle settings. */
void masteredMix (ExampleBuilder& b)
{
    b.project.setTempo (118.0);
    auto* mixer = b.mixer (3);

    auto* drums =
        b.rhythm ({ { 0, "X.......X.x....." }, { 1, "....X.......X..." }, { 2, "x.x.x.x.x.x.x.x." } }, 0, 0, "Drums");
    auto* kit = b.instrument ("dromko", 1, 0, "Drum Synth");
    b.chain ({ drums, kit }, mixer, 0);

    auto* bass = b.pattern (line ({ 36, 0, 36, 48, 0, 36, 39, 41 }, 0.5, 0.4), 4.0, 0, 1, "Bass Line");
    auto* bassSynth = b.instrument ("tabora", 1, 1, "Bass", "Warm Bass");
    b.chain ({ bass, bassSynth }, mixer, 1);

    auto* stabs = b.pattern ({ note (1, 0.5, 60), note (1, 0.5, 63), note (1, 0.5, 67), note (3, 0.5, 58),
                               note (3, 0.5, 62), note (3, 0.5, 65) },
                             4.0, 0, 2, "Stabs");
    auto* stabSynth = b.instrument ("quadrel", 1, 2, "Stab Synth", "Spark");
    auto* compressor = b.effect ("compressor", 2, 2, "Compressor");
    b.chain ({ stabs, stabSynth, compressor }, mixer, 2);

    b.project.ensureMasterTrack();

    if (auto* chain = b.project.getMasteringChain())
    {
        auto state = mastering::initDefaultState();
        state.globalBypassed = false;
        state.ceilingDb = -1.0f;
        chain->setState (state);
        b.project.storeMasteringChainInMixer();
    }
}

struct Example
{
    const char* fileName;
    std::function<void (ExampleBuilder&)> build;
};

const std::vector<Example>& examples()
{
    static const std::vector<Example> list {
        { "PatternsAndSynths", patternsAndSynths },
        { "GenerativeStyles", generativeStyles },
        { "LiveCoding", liveCoding },
        { "SampleSources", sampleSources },
        { "ModulationMatrix", modulation },
        { "MasteredMix", masteredMix },
    };
    return list;
}

/** The RMS of the project rendered for the beats (only these nodes' tracks when given), in dBFS. */
float renderedRmsDb (KalvoProject& project, const juce::Array<juce::Uuid>& nodes, double beats, float* peakDb = nullptr)
{
    const juce::TemporaryFile file (".wav");
    AudioExportSettings settings;
    settings.target = file.getFile();
    settings.format = AudioExportFormat::wav32Float;
    settings.lengthBeats = beats;
    settings.nodeIds = nodes;
    ProjectAudioExport render (project, project, project, settings);

    if (! render.run())
        return -100.0f;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (settings.target));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return -100.0f;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        sum += std::pow ((double) audio.getRMSLevel (c, 0, audio.getNumSamples()), 2.0);
    if (peakDb != nullptr)
        *peakDb = juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples()), -100.0f);
    return juce::Decibels::gainToDecibels ((float) std::sqrt (sum / audio.getNumChannels()), -100.0f);
}

/** Sets each Mixer channel so that its voice plays at about the same loudness, and all of
    them together stay under full scale with room to spare. */
void levelVoices (KalvoProject& project, MixerNode& mixer)
{
    constexpr double beats = 16.0;
    for (const auto& input : mixer.inputConnections)
    {
        // The channel's sound: the node that feeds it and every node whose audio reaches that one.
        juce::Array<juce::Uuid> strip { input.sourceId };
        for (int k = 0; k < strip.size(); ++k)
            if (auto* node = project.findNode (strip[k]))
                for (const auto& in : node->inputConnections)
                    if (auto* from = project.findNode (in.sourceId);
                        from != nullptr && from->getOutputPortType (in.sourcePort) == portAudio)
                        strip.addIfNotAlreadyThere (from->getId());

        const auto rms = renderedRmsDb (project, strip, beats);
        if (rms > -100.0f)
            mixer.setChannelVolumeDb (input.targetPort,
                                      juce::jlimit (MixerNode::minVolumeDb, MixerNode::maxVolumeDb, voiceRmsDb - rms));
        else
            std::cerr << "make_example_projects: channel " << input.targetPort << " is silent\n";
    }

    float peak = 0.0f;
    renderedRmsDb (project, {}, beats, &peak);
    if (peak > mixPeakDb)
        for (const auto& input : mixer.inputConnections)
            mixer.setChannelVolumeDb (input.targetPort,
                                      mixer.getChannelState (input.targetPort).volumeDb - (peak - mixPeakDb));
}

/** Leaves out of the saved edit what only this machine has: the Waveform lanes' clips
    (the project makes them again from the node's library wave) and the media of the
    drum sampler's factory sounds (it points them at fresh copies of the factory kit). */
void dropMachinePaths (juce::ValueTree tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (child.hasType ("AUDIOCLIP") && child.hasProperty ("source"))
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        if (child.hasType ("SOUND"))
            for (auto* property : { "source", "sampleHash", "sampleExt" })
                child.removeProperty (property, nullptr);

        dropMachinePaths (child);
    }
}

/** The view the example opens at: its cards' middle, at a zoom where their text reads. */
void setOpeningView (KalvoProject& project)
{
    juce::Rectangle<float> cards;

    for (const auto& node : project.getNodes())
    {
        const juce::Rectangle<float> card (node->posX, node->posY, cardWidth, cardHeight);
        cards = cards.isEmpty() ? card : cards.getUnion (card);
    }

    SavedCanvasView view;
    // The cards sit right of the centre, clear of the minimap in the canvas's top-left corner.
    view.centreX = cards.getCentreX() - minimapClearancePx / openingZoom;
    view.centreY = cards.getCentreY();
    view.zoom = openingZoom;
    view.hasView = true;
    project.setCanvasView (view);
}

bool writeExample (engine::Engine& engine, const Example& example, const juce::File& folder)
{
    KalvoProject project (engine);
    ExampleBuilder builder (project);
    example.build (builder);
    project.rebuildPlaybackGraph();
    for (const auto& node : project.getNodes())
        if (auto* mixer = dynamic_cast<MixerNode*> (node.get()))
            levelVoices (project, *mixer);
    setOpeningView (project);

    const auto file = folder.getChildFile (juce::String (example.fileName) + ".klv");
    auto tree = project.saveToStateWithEdit();
    dropMachinePaths (tree);
    const auto xml = tree.createXml();
    const auto text = xml != nullptr ? xml->toString() : juce::String();
    juce::String reason;

    if (text.isEmpty() || ! writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), &reason))
    {
        std::cerr << "make_example_projects: " << file.getFullPathName() << ": " << reason << "\n";
        return false;
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_example_projects <folder>\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "make_example_projects: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Samples a node imports go to a store of the tool's own, never the user's.
    const auto store = juce::File::createTempFile ("kalvo_example_samples");
    setenv ("KALVO_SAMPLE_STORE_DIR", store.getFullPathName().toRawUTF8(), 1);

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        engine::Engine engine (std::make_unique<ToolStorage>(), std::make_unique<engine::UIBehaviour>());
        KalvoEngine::registerBuiltInPluginTypes (engine);

        for (const auto& example : examples())
            if (! writeExample (engine, example, folder))
                ++failures;
    }

    store.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
