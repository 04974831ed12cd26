/*
 * Supplies the material for tests on whole projects. ScopedSampleStore gives a test its own sample
 * folder, and writeSineWav() makes a sound file that can be passed to FullProject. FullProject
 * adds its nodes to the project of a ManualClockProject, connects them and then calls
 * changeSettings() to give them recognisable values; the project keeps the nodes and FullProject
 * only points at them. firstDifference() compares two state trees and names the place where they
 * part.
 */
#pragma once

#include "support/ChildProcessHelpers.h"
#include "support/ProjectTestHelpers.h"

#include "composition/generators/Generator.h"
#include "composition/generators/LiveCode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "core/persistence/SampleStateIO.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo::test
{

/** A private sample store and scratch folder for a test. */
struct ScopedSampleStore
{
    // The member initialisers have already run by now: the path is chosen and the variable set,
    // and only then is the folder made. The "store" folder inside it is not created here.
    ScopedSampleStore() { folder.createDirectory(); }
    ~ScopedSampleStore() { folder.deleteRecursively(); }

    // Must stay declared before the variable, whose initialiser reads this path. createTempFile()
    // only picks an unused name and creates nothing.
    juce::File folder = juce::File::createTempFile ("kalvo_project_test");
    ScopedEnvironmentVariable variable { SampleStateIO::storeFolderVariable,
                                         folder.getChildFile ("store").getFullPathName() };
};

/** A mono 16-bit WAV file of a decaying sine. */
inline juce::File writeSineWav (const juce::File& file, double frequency, double seconds = 0.5)
{
    constexpr double rate = 48000.0;
    // The length is cut to whole samples: 0.5 s at 48000 Hz gives 24000.
    juce::AudioBuffer<float> buffer (1, (int) (seconds * rate));

    // The envelope is 0.5 * e^(-3t), with t in seconds. It starts at 0.5 and has fallen to about
    // 0.11 after half a second, so the sound is loudest at its start.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i,
                          0.5f * (float) std::exp (-3.0 * i / rate)
                              * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

    file.getParentDirectory().createDirectory();
    // FileOutputStream writes at the end of an existing file, so an old one has to go first. The
    // parent folder must exist before the stream opens.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer owns the stream. The WAV is complete once the writer is destroyed, which happens
    // as the function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** Sets a hosted plug-in's parameter as its editor would while it plays: the
    plug-in takes the value into its state at its next block. */
inline void setHostedParameter (juce::AudioPluginInstance& instance, int index, float value)
{
    // Preparing makes a new instance from the current state, so it comes first.
    instance.prepareToPlay (48000.0, 256);
    // The value is normalised, 0 to 1, and the index must be one the plug-in has.
    instance.getParameters()[index]->setValueNotifyingHost (value);
    // processBlock() works in place, so one buffer must hold the larger of the input and output
    // counts, and at least 2 channels. No inputs and 6 outputs give 6.
    juce::AudioBuffer<float> buffer (
        std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() }), 256);
    // A new AudioBuffer holds undefined samples, so it is silenced before the plug-in reads it.
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

/** The names every transformer class registers under. */
inline juce::StringArray allTransformerTypes()
{
    // The order matters to FullProject, which chains the transformers in this sequence.
    return {
        "Probability Gate", "Transpose", "Velocity Scaler", "Set MIDI Channel", "MIDI Round Robin", "Note Delay",
        "Gate Length",      "Latch",     "Strum",           "Note Filter",      "Chord Generator",  "Arpeggiator",
        "Euclidean Rhythm", "Humanize",  "Scale Quantizer", "Random Transpose", "Markov Chain",     "Style Learner"
    };
}

// Builds a minimal saved tree and lets the factory pick the class from it, the way a node is made
// from stored state. Each call uses a new id, so several nodes of one kind can live in the same
// project.
inline std::unique_ptr<CompositionNode> makeTransformer (const juce::String& kind)
{
    return NodeFactory::getDefault()
        .create (juce::ValueTree ("CompositionNode", { { "type", (int) NodeType::transformer },
                                                       { "id", juce::Uuid().toString() },
                                                       { "transformerType", kind } }))
        .node;
}

/** A project with a node of every kind there is: a pattern into 4osc (through
    a delay) and into the LV2 "MDA JX10" (when installed), a rhythm and a
    live-code node into the drum sampler, a generator through every transformer
    into 4osc, a sequencer stepping the pattern, a Mixer with its levels set,
    and changed settings on every plug-in, the tempo, drift, key, conductor,
    details and canvas. */
struct FullProject
{
    // The project given here must outlive this object, which keeps a reference to it and raw
    // pointers to its nodes.
    FullProject (ManualClockProject& p, const juce::File& sampleFile) : project (*p.project)
    {
        auto& proj = *p.project;
        mixer = dynamic_cast<MixerNode*> (proj.addNode (std::make_unique<MixerNode>()));

        auto patternNode = std::make_unique<Pattern>();
        // Removes whatever a new pattern starts with, so that it holds exactly the four notes
        // below.
        patternNode->clearNotes();

        for (auto start : { 0.0, 1.0, 2.0, 3.0 })
        {
            Note note;
            note.start = start;
            note.duration = 0.4;
            // Gives 57, 59, 61 and 63 for the starts 0 to 3. With a duration of 0.4 the notes
            // never overlap.
            note.pitch = 57 + (int) start * 2;
            note.velocity = 0.9f;
            patternNode->addNote (note);
        }

        pattern = dynamic_cast<Pattern*> (proj.addNode (std::move (patternNode)));

        auto rhythmNode = std::make_unique<Rhythm>();
        rhythmNode->clearHits();
        // Lane 0 plays note 60, the same number that changeSettings() gives the added sampler
        // sound.
        rhythmNode->setLaneNote (0, 60);
        rhythmNode->setHit (0, 0.0, 1.0f);
        rhythmNode->setHit (0, 2.5, 0.7f);
        rhythm = dynamic_cast<Rhythm*> (proj.addNode (std::move (rhythmNode)));

        generator = dynamic_cast<Generator*> (proj.addNode (std::make_unique<Generator>()));
        liveCode = dynamic_cast<LiveCode*> (proj.addNode (std::make_unique<LiveCode>()));
        sequencer = dynamic_cast<Sequencer*> (proj.addNode (std::make_unique<Sequencer>()));

        quadrel = dynamic_cast<PluginNode*> (proj.loadInternalPluginAsNode ("quadrel"));
        marzel = dynamic_cast<PluginNode*> (proj.loadInternalPluginAsNode ("marzel"));
        delay = dynamic_cast<PluginNode*> (proj.loadInternalEffectAsNode ("delay"));

        // jx10 stays null when the plug-in cannot be added, so each later use of it is guarded.
        if (addKnownLv2Plugin (*p.engine, "MDA JX10"))
            jx10 = dynamic_cast<PluginNode*> (proj.loadPluginAsNode ("MDA JX10", "LV2"));

        // Each transformer is connected to the one before it: generator to "Probability Gate",
        // that to "Transpose", and so on. After the loop this points at "Style Learner", the end
        // of the chain.
        CompositionNode* previous = generator;

        for (const auto& kind : allTransformerTypes())
        {
            auto* t = proj.addNode (makeTransformer (kind));
            transformers.push_back (t);
            proj.connectNodes (previous, 0, t, 0);
            previous = t;
        }

        proj.connectNodes (pattern, 0, quadrel, 0);
        // The chain joins the pattern at the same input of the synth, which therefore plays both.
        proj.connectNodes (previous, 0, quadrel, 0);
        proj.connectNodes (quadrel, 0, delay, 0);
        // Mixer inputs are handed out by sound source: 0 for the delayed synth, 1 for the sampler
        // and 2 for jx10. The channel settings in changeSettings() rely on 0 and 1.
        proj.connectNodes (delay, 0, mixer, 0);
        proj.connectNodes (rhythm, 0, marzel, 0);
        proj.connectNodes (marzel, 0, mixer, 1);
        proj.connectNodes (sequencer, 0, pattern, 0);
        proj.connectNodes (liveCode, 0, marzel, 0);

        if (jx10 != nullptr)
        {
            proj.connectNodes (pattern, 0, jx10, 0);
            proj.connectNodes (jx10, 0, mixer, 2);
        }

        // Comes last because it works through the node pointers set above.
        changeSettings (sampleFile);
    }

    // Needs every node pointer except jx10 to be set, and the two instruments and the delay to
    // hold the plug-in classes they are cast to.
    void changeSettings (const juce::File& sampleFile)
    {
        auto* synth = dynamic_cast<engine::FourOscPlugin*> (quadrel->getPlugin());
        synth->oscParams[0]->waveShapeValue = 3;
        synth->filterFreqValue = 96.0f; // a note number, as the parameter reads it
        synth->ampReleaseValue = 0.05f;
        quadrel->setNodeGainDb (-4.0f);

        auto* sampler = dynamic_cast<engine::SamplerPlugin*> (marzel->getPlugin());
        sampler->addSound (sampleFile.getFullPathName(), "tone", 0.0, 0.0, -3.0f);
        // The new sound is the last one, so its index comes from the count after adding. This
        // holds however many sounds the sampler already had.
        const auto added = sampler->getNumSounds() - 1;
        // 60 matches the rhythm's lane, and 0 to 127 spans all MIDI notes.
        sampler->setSoundParams (added, 60, 0, 127);
        sampler->setSoundGains (added, -3.0f, 0.3f);
        marzel->setNodePan (-0.25f);

        dynamic_cast<engine::DelayPlugin*> (delay->getPlugin())
            ->mixProportion->setParameter (0.4f, juce::sendNotification);

        // The instance can be null even when the node exists, and then nothing is set. Otherwise
        // parameters 0, 4 and 9 get 0.3, 0.5 and 0.75, different values so that a mix-up between
        // them shows.
        if (jx10 != nullptr)
            if (auto* instance = dynamic_cast<engine::ExternalPlugin*> (jx10->getPlugin())->getAudioPluginInstance())
                for (int i : { 0, 4, 9 })
                    setHostedParameter (*instance, i, 0.3f + 0.05f * (float) i);

        mixer->setChannelVolumeDb (0, -6.0f);
        mixer->setChannelPan (1, 0.25f);
        mixer->setChannelSendLevel (1, 0, 0.5f);
        mixer->setBusReturnVolumeDb (1, -9.0f);
        pattern->posX = 120.0f;
        pattern->displayName = "Lead line";
        sequencer->setStep (0, 0);
        liveCode->setCode ("c4 ~ [e4 g4] c5");

        project.setTempo (128.0);
        // The tempo of 128 set above lies inside this range.
        project.setTempoDriftRange (110.0, 140.0);
        project.setMasterKey (2, "Dorian");
        project.getConductor().enabled = true;
        project.getConductor().energy = 0.7f;
        project.projectDetails = "A project with every node";
        project.setCanvasView ({ 10.0f, -20.0f, 1.5f, true, false, 0.0f, 0.0f });
        project.setRandomSeed (1234);
    }

    KalvoProject& project;
    MixerNode* mixer = nullptr;
    Pattern* pattern = nullptr;
    Rhythm* rhythm = nullptr;
    Generator* generator = nullptr;
    LiveCode* liveCode = nullptr;
    Sequencer* sequencer = nullptr;
    PluginNode *quadrel = nullptr, *marzel = nullptr, *delay = nullptr, *jx10 = nullptr;
    // In the order of allTransformerTypes(), which is also the order of the chain.
    std::vector<CompositionNode*> transformers;
};

/** The first difference between two trees, as a path, or empty. */
inline juce::String firstDifference (const juce::ValueTree& a, const juce::ValueTree& b, const juce::String& path = {})
{
    // Each level adds its type, and a child's index goes in brackets before the child's own type.
    // A differing "gain" in the second child of A reads "/A[1]/B@gain: 1 vs 2".
    const auto here = path + "/" + a.getType().toString();

    if (a.getType() != b.getType())
        return here + " vs " + b.getType().toString();

    for (int i = 0; i < std::max (a.getNumProperties(), b.getNumProperties()); ++i)
    {
        const auto name = i < a.getNumProperties() ? a.getPropertyName (i) : b.getPropertyName (i);

        // Values are looked up by name, so property order does not count. Comparing var values
        // converts between types: the number 3 equals the text "3", as read back from XML. A
        // missing property reads as void, so hasProperty() is needed to tell it from one stored as
        // void.
        if (! (a[name] == b[name]) || a.hasProperty (name) != b.hasProperty (name))
            return here + "@" + name.toString() + ": " + a[name].toString() + " vs " + b[name].toString();
    }

    // Equal counts are settled first, so the loop below can use one index for both trees.
    if (a.getNumChildren() != b.getNumChildren())
        return here + ": " + juce::String (a.getNumChildren()) + " vs " + juce::String (b.getNumChildren())
               + " children";

    // Children are paired by position, so the same children in another order count as a
    // difference. The search goes depth first and stops at the first result that is not empty.
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = firstDifference (a.getChild (i), b.getChild (i), here + "[" + juce::String (i) + "]");
            d.isNotEmpty())
            return d;

    return {};
}

} // namespace kalvo::test
