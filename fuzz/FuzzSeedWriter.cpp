// Writes saved projects and presets for the fuzzers to start from:
//     kalvo_fuzz_seeds <project corpus folder> <preset corpus folder>
#include "FuzzEnvironment.h"

#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "core/presets/PresetManager.h"
#include "engine/plugins/SamplerPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
using namespace kalvo;

// Each string goes to the node factory as a transformerType. The order here is also the order of
// the chain in buildProject, so a string added here puts one more transformer between the
// generator and the synth.
const char* const transformerKinds[] = {
    "Probability Gate", "Transpose", "Velocity Scaler", "Set MIDI Channel", "MIDI Round Robin", "Note Delay",
    "Gate Length",      "Latch",     "Strum",           "Note Filter",      "Chord Generator",  "Arpeggiator",
    "Euclidean Rhythm", "Humanize",  "Scale Quantizer", "Random Transpose", "Markov Chain",     "Style Learner"
};

// 4800 samples at 48 kHz make a tenth of a second of mono sine at about 229 Hz (0.03 * 48000 / 2
// pi), peaking at half scale. Handing the file back lets main nest the call in the one to
// buildProject.
juce::File writeTone (const juce::File& file)
{
    juce::AudioBuffer<float> buffer (1, 4800);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.03f * (float) i));

    juce::WavAudioFormat wav;
    // The writer takes over the raw stream, and its destruction on return finishes the WAV header
    // and closes the file, so the caller gets a complete one.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// The project takes over the nodes; the pointers kept here only serve to set them up and connect
// them. The tone is already on disk when the kit is given its path.
void buildProject (KalvoProject& project, const juce::File& tone)
{
    auto* mixer = project.addNode (std::make_unique<MixerNode>());

    auto pattern = std::make_unique<Pattern>();
    Note note;
    note.start = 1.0;
    note.pitch = 64;
    pattern->addNote (note);
    // The note goes in first because the move leaves pattern null; from here on the node is
    // reached through the returned pointer.
    auto* melody = project.addNode (std::move (pattern));

    auto* drums = project.addNode (std::make_unique<Rhythm>());
    auto* generator = project.addNode (std::make_unique<Generator>());
    auto* sequencer = project.addNode (std::make_unique<Sequencer>());
    auto liveCodeNode = std::make_unique<LiveCode>();
    liveCodeNode->setCode ("c4 [e4 g4]*2 <a4 b4> ~");
    auto* liveCode = project.addNode (std::move (liveCodeNode));
    auto* synth = project.loadInternalPluginAsNode ("quadrel");
    auto* kit = project.loadInternalPluginAsNode ("marzel");
    auto* delay = project.loadInternalEffectAsNode ("delay");

    dynamic_cast<engine::SamplerPlugin*> (kit->asPluginNode()->getPlugin())
        ->addSound (tone.getFullPathName(), "tone", 0.0, 0.0, 0.0f);
    kit->asPluginNode()->setCustomSample (0, tone);

    // previous is the end of the chain so far: generator into Probability Gate, that into
    // Transpose, and so on to Style Learner, which is then connected to the synth.
    CompositionNode* previous = generator;

    for (const auto* kind : transformerKinds)
    {
        // The id is a fresh Uuid on each run, so seeds from two runs need not match byte for byte.
        auto* t =
            project.addNode (NodeFactory::getDefault()
                                 .create (juce::ValueTree ("CompositionNode", { { "type", (int) NodeType::transformer },
                                                                                { "id", juce::Uuid().toString() },
                                                                                { "transformerType", kind } }))
                                 .node);
        project.connectNodes (previous, 0, t, 0);
        previous = t;
    }

    // Two sources meet at input 0 of the synth and two at input 0 of the kit, while the sequencer
    // goes into the melody pattern and not into an instrument.
    project.connectNodes (previous, 0, synth, 0);
    project.connectNodes (melody, 0, synth, 0);
    project.connectNodes (synth, 0, delay, 0);
    project.connectNodes (delay, 0, mixer, 0);
    project.connectNodes (drums, 0, kit, 0);
    project.connectNodes (kit, 0, mixer, 1);
    project.connectNodes (sequencer, 0, melody, 0);
    project.connectNodes (liveCode, 0, kit, 0);

    dynamic_cast<MixerNode*> (mixer)->setChannelVolumeDb (0, -6.0f);
    project.setTempo (128.0);
    project.setTempoDriftRange (110.0, 140.0);
    project.setMasterKey (2, "Dorian");
    project.projectDetails = "seed";
    project.setCanvasView ({ 10.0f, -20.0f, 1.5f, true, false, 0.0f, 0.0f });
}

// False when the tree yields no XML, as an invalid one does, or when the file cannot be replaced.
bool writeTree (const juce::ValueTree& tree, const juce::File& file)
{
    const auto xml = tree.createXml();
    return xml != nullptr && file.replaceWithText (xml->toString());
}
} // namespace

// Exits with 2 on a wrong argument count, 1 when the full project cannot be saved and 0 otherwise.
// A preset that fails to save is left out without changing the exit code.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::printf ("usage: kalvo_fuzz_seeds <project corpus folder> <preset corpus folder>\n");
        return 2;
    }

    const auto projects = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto presets = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    projects.createDirectory();
    presets.createDirectory();

    auto& environment = fuzz::FuzzEnvironment::get();
    auto& project = *environment.project;

    // Has to come before buildProject, which fills this same project.
    project.saveToFile (projects.getChildFile ("empty.klv"));
    buildProject (project, writeTone (environment.folder.getChildFile ("tone.wav")));

    if (! project.saveToFile (projects.getChildFile ("full.klv")))
        return 1;

    // An older file: no version, the old canvas, Link and tuning switches, a
    // first-engine mastering chain, an edit file named beside it.
    auto legacy = project.saveToState();
    legacy.removeProperty ("schemaVersion", nullptr);
    legacy.removeProperty ("canvasCentreX", nullptr);
    legacy.setProperty ("canvasPanX", 12.0, nullptr);
    legacy.setProperty ("canvasPanY", 3.0, nullptr);
    legacy.setProperty ("linkEnabled", false, nullptr);
    legacy.setProperty ("mtsEnabled", false, nullptr);
    legacy.setProperty ("editFile", "legacy.tracktionedit", nullptr);
    legacy.getChildWithName ("Nodes").getChild (0).appendChild (
        juce::ValueTree ("MasteringChain", { { "stageBypassed_0", true } }), nullptr);
    legacy.appendChild (juce::ValueTree ("SongDocument", { { "schemaVersion", 1 } }), nullptr);
    writeTree (legacy, projects.getChildFile ("legacy.klv"));

    PresetManager manager (environment.folder.getChildFile ("Presets"));

    for (const auto& node : project.getNodes())
    {
        PresetInfo meta;
        meta.name = NodeType::getName (node->getType()) + " " + node->name;
        meta.tags = { "seed", node->name };
        juce::File saved;

        // Six characters of the id keep apart nodes that share a type and name: a preset named "A
        // B" from a node whose id starts with 3f2a91c0 is copied as "A B-3f2a91.klp".
        if (manager.savePreset (*node, meta, &saved).wasOk())
            saved.copyFileTo (presets.getChildFile (
                juce::File::createLegalFileName (meta.name + "-" + node->idString.substring (0, 6)) + ".klp"));
    }

    // Counts what the folders hold now, so files left from an earlier run are included.
    std::printf ("seeds written: %d projects, %d presets\n", projects.getNumberOfChildFiles (juce::File::findFiles),
                 presets.getNumberOfChildFiles (juce::File::findFiles));
    environment.shutdown();
    return 0;
}
