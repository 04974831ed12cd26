// Renders the pictures of the built-in user guide from Kalvo's own components:
// the canvas with a small graph, every kind of node card, the palette, the
// welcome window and the computer-keyboard strip.
//
//     make_doc_images <folder>    writes the PNG files into the folder
//
// The guide names them as [IMG:Name.png]; they ship in KalvoResources/doc_images.

#include "composition/sampling/Granular.h"
#include "composition/generators/LiveCode.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "composition/patterns/Rhythm.h"
#include "composition/sampling/SampleSourceNode.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/control/MidiInputManager.h"
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/dialogs/WelcomeDialog.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/main/NodeCatalogue.h"
#include "ui/main/NodePalette.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

using namespace kalvo;

namespace
{
constexpr double demoRate = 44100.0;

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file appends to it, so without this a second run would
    // leave the new picture behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** A plucked chord that fades: something for the sample cards to draw. */
juce::File writeDemoAudio (const juce::File& folder)
{
    const auto file = folder.getChildFile ("Pluck.wav");
    // Two seconds in mono: 2.0 * 44100 = 88200 samples.
    juce::AudioBuffer<float> audio (1, (int) (2.0 * demoRate));

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto t = (double) i / demoRate;
        // Four hits, each decaying, over a low tone.
        const auto hit = std::fmod (t, 0.5);
        // The hit term restarts every half second, at 0, 0.5, 1.0 and 1.5 s. At t = 0.75 hit is
        // 0.25, so its envelope has fallen to 0.6 * exp(-2.25), about 0.06. The two amplitudes add
        // up to at most 0.8, which keeps the 16-bit file from clipping.
        const auto v = 0.6 * std::exp (-hit * 9.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                       + 0.2 * std::exp (-t * 1.5) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);
        audio.setSample (0, i, (float) v);
    }

    juce::WavAudioFormat wav;
    // The writer takes over the stream and completes the file when it is destroyed on return, so
    // the caller gets a finished WAV. An empty File stands for failure.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), demoRate, 1, 16, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        return {};

    return file;
}

/** A canvas without a project, drawn as the application draws it. */
struct Scene
{
    /** overlays: the minimap and the zoom pill, as on the real canvas; a lone card goes without. */
    Scene (int width, int height, bool overlays)
    {
        canvas.setSize (width, height);
        canvas.setView ({ 0.0f, 0.0f }, 1.0f);
        if (! overlays)
        {
            // The call is a toggle, so it may only run while the minimap is showing; otherwise it
            // would switch it on.
            if (canvas.isMinimapVisible())
                canvas.toggleMinimap();
            canvas.getZoomPill().setVisible (false);
        }
    }

    ~Scene()
    {
        // The canvas was handed raw node pointers, so its components go first. Left to the
        // members' own destruction, nodes would die before canvas, because it is declared after
        // it.
        canvas.clear();
        nodes.clear();
    }

    CompositionNode& add (std::unique_ptr<CompositionNode> node, float x, float y, const juce::String& name)
    {
        node->posX = x;
        node->posY = y;
        node->setName (name);
        // The raw pointer is taken before the move empties node. It stays valid while the vector
        // grows, since only the unique_ptrs move, so callers may keep the returned reference for
        // as long as the Scene lives.
        auto* raw = node.get();
        nodes.push_back (std::move (node));
        canvas.addNodeComponent (raw);
        return *raw;
    }

    // With no project to do it, the link is recorded three times: in the source, in the target and
    // on the canvas. Both nodes must have gone through add() first, or findNodeComponent has no
    // card to find. Note the port order: Connection takes the source port first, addConnection the
    // target port first.
    void connect (CompositionNode& source, int sourcePort, CompositionNode& target, int targetPort)
    {
        const Connection c { source.getId(), target.getId(), sourcePort, targetPort };
        source.addOutputConnection (c);
        target.addInputConnection (c);
        canvas.addConnection (canvas.findNodeComponent (&source), canvas.findNodeComponent (&target), targetPort,
                              sourcePort);
    }

    juce::Image render()
    {
        // No message loop runs in this tool, so the frames are ticked by hand, a sixtieth apart:
        // 1.0, about 1.017 and about 1.033. The snapshot is taken after the third.
        for (int frame = 0; frame < 3; ++frame)
            canvas.tickFrame (1.0 + frame / 60.0);
        return canvas.createComponentSnapshot (canvas.getLocalBounds(), true, 1.0f);
    }

    NodeCanvas canvas { nullptr };
    std::vector<std::unique_ptr<CompositionNode>> nodes;
};

std::unique_ptr<CompositionNode> makeNode (int type, const juce::String& transformer = {})
{
    return NodeFactory::getDefault().createNew (type, transformer);
}

std::unique_ptr<CompositionNode> makePattern()
{
    auto pattern = std::make_unique<Pattern>();
    const int melody[] = { 60, 63, 67, 70, 72, 70, 67, 65, 63, 67, 62, 60 };
    // Notes start every half beat and last 0.45, which leaves a small gap between neighbours; the
    // twelfth runs from beat 5.5 to 5.95.
    for (int i = 0; i < 12; ++i)
        pattern->addNote ({ i * 0.5, 0.45, melody[i], 0.8f });
    return pattern;
}

std::unique_ptr<CompositionNode> makeRhythm()
{
    auto rhythm = std::make_unique<Rhythm>();
    rhythm->clearHits();
    // Sixteen quarter-beat steps make four beats. Lane 0 sounds on beats 0, 1, 2 and 3, lane 1 on
    // beats 1 and 3 (steps 4 and 12), and lane 2 on every step, louder on the even ones.
    for (int step = 0; step < 16; ++step)
    {
        const auto beat = step * 0.25;
        if (step % 4 == 0)
            rhythm->setHit (0, beat, 1.0f);
        if (step % 8 == 4)
            rhythm->setHit (1, beat, 0.9f);
        rhythm->setHit (2, beat, step % 2 == 0 ? 0.7f : 0.4f);
    }
    return rhythm;
}

std::unique_ptr<CompositionNode> makeInstrument (const juce::String& internalType, bool effect = false)
{
    auto node = std::make_unique<PluginNode>();
    // Only the type name and the effect flag are set; no plug-in is loaded here.
    node->internalType = internalType;
    node->effect = effect;
    return node;
}

// Makes a node of the given type and fills it with the demo audio according to its class. A node
// that is none of the three sample classes comes back as the factory made it.
std::unique_ptr<CompositionNode> makeSample (int type, const juce::File& audio, const juce::File& scratch)
{
    auto node = makeNode (type);
    if (auto* sample = dynamic_cast<SampleSourceNode*> (node.get()))
    {
        // Set before any load, so that the node already points at the scratch folder, which main
        // deletes at the end.
        sample->tempFolder = scratch;
        if (auto* waveform = dynamic_cast<Waveform*> (node.get()))
            waveform->loadAudioFile (audio);
        else if (auto* slicer = dynamic_cast<Slicer*> (node.get()))
        {
            slicer->loadAudioFile (audio);
            // Needs the audio loaded above; the sharp hits of the demo file give it onsets to
            // find.
            slicer->applyTransientDetection();
        }
        else if (auto* granular = dynamic_cast<Granular*> (node.get()))
        {
            granular->loadAudioFile (audio);
        }
    }
    return node;
}

/** One card on a bit of canvas, with room for its ports. */
juce::Image renderCard (std::unique_ptr<CompositionNode> node, const juce::String& name)
{
    Scene scene (400, 400, false);
    auto& added = scene.add (std::move (node), 24.0f, 24.0f, name);
    const auto* card = scene.canvas.findNodeComponent (&added);
    // The margin matches the card's offset of 24: a card with bounds 24, 24, 150, 100 is cut out
    // as 0, 0, 198, 148. The intersection below keeps the cut inside the snapshot when a card is
    // too large for that. Without a card the whole canvas is used.
    const auto bounds = card != nullptr ? card->getBoundsInParent().expanded (24) : juce::Rectangle<int> (400, 400);
    return scene.render().getClippedImage (bounds.getIntersection (scene.canvas.getLocalBounds()));
}

juce::Image renderGraph (const juce::File& audio, const juce::File& scratch)
{
    Scene scene (900, 520, true);
    auto& pattern = scene.add (makePattern(), 230, 40, "Pattern 1");
    auto& arp = scene.add (makeNode (NodeType::transformer, "Arpeggiator"), 420, 40, "Arpeggiator 1");
    auto& synth = scene.add (makeInstrument ("tabora"), 590, 40, "Tabora 1");
    auto& rhythm = scene.add (makeRhythm(), 230, 190, "Rhythm 1");
    auto& drums = scene.add (makeInstrument ("marzel"), 420, 190, "Marzel 1");
    auto& waveform = scene.add (makeSample (NodeType::waveform, audio, scratch), 230, 370, "Pluck");
    auto& reverb = scene.add (makeInstrument ("reverb", true), 590, 370, "Reverb 1");
    auto& mixer = scene.add (makeNode (NodeType::mixer), 770, 120, "Mixer");

    // Three chains end at mixer ports 0, 1 and 2: pattern through arpeggiator and synth, rhythm
    // through drums, and waveform through reverb.
    scene.connect (pattern, 0, arp, 0);
    scene.connect (arp, 0, synth, 0);
    scene.connect (synth, 0, mixer, 0);
    scene.connect (rhythm, 0, drums, 0);
    scene.connect (drums, 0, mixer, 1);
    scene.connect (waveform, 0, reverb, 0);
    scene.connect (reverb, 0, mixer, 2);
    scene.canvas.selectOnly (scene.canvas.findNodeComponent (&arp));
    return scene.render();
}

/** The palette's add list, narrowed by a query when one is given. */
juce::Image renderPalette (const juce::String& query)
{
    // The list stays empty, so plug-ins installed on the machine are not passed to the catalogue
    // and the picture does not depend on them.
    const juce::Array<juce::PluginDescription> noPlugins;
    const auto lists = NodeCatalogue::collectPluginLists (noPlugins);
    const auto menu = NodeCatalogue::build ({}, noPlugins, lists);
    NodePalette palette (NodeCatalogue::flattenMenuToEntries (menu, {}), {}, 0, {});
    palette.setSize (520, 420);
    // The text is set without a change message, so the list has to be narrowed by calling
    // refilter() directly. An empty query takes the same path.
    palette.getSearchBox().setText (query, false);
    palette.refilter();
    return palette.createComponentSnapshot (palette.getLocalBounds(), true, 1.0f);
}

juce::Image renderKeyboardStrip (const juce::File& scratch)
{
    // The settings file lies in the scratch folder, which keeps the user's own MIDI settings out
    // of the picture.
    MidiInputManager midi (scratch.getChildFile ("midi-settings.xml"));
    ComputerKeyboardStrip strip (midi);
    strip.setSize (880, ComputerKeyboardStrip::preferredHeight);
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    {
        juce::Graphics g (image);
        // The image starts out transparent; the fill puts the theme's background behind anything
        // the strip does not paint itself.
        g.fillAll (KalvoTheme::background());
        strip.paintEntireComponent (g, true);
    }
    return image;
}

juce::Image renderWelcome()
{
    // No size is set here: the picture is as large as the dialog makes itself when constructed.
    WelcomeDialog welcome ({});
    return welcome.createComponentSnapshot (welcome.getLocalBounds(), true, 1.0f);
}
} // namespace

// Returns 2 for wrong usage, 1 when a folder or a picture could not be written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: make_doc_images <folder>\n";
        return 2;
    }

    // Declared before everything that uses JUCE's GUI classes, so that it is destroyed after them.
    // The look and the theme are set before the first component is built.
    juce::ScopedJuceInitialiser_GUI gui;
    KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    KalvoTheme::setTheme (KalvoTheme::dark);

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    // createTempFile only picks an unused name; the folder itself is made by createDirectory
    // below.
    const auto scratch = juce::File::createTempFile ("kalvo_doc_images");
    if (! folder.createDirectory() || ! scratch.createDirectory())
    {
        std::cerr << "make_doc_images: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    const auto audio = writeDemoAudio (scratch);
    // Keyed by file name, so each name may be used once; a repeated one would replace the earlier
    // picture.
    std::map<juce::String, juce::Image> images;
    images["Canvas.png"] = renderGraph (audio, scratch);
    images["Palette.png"] = renderPalette ({});
    images["PaletteSearch.png"] = renderPalette ("arp");
    images["KeyboardStrip.png"] = renderKeyboardStrip (scratch);
    images["Welcome.png"] = renderWelcome();

    struct Card
    {
        const char* file;
        // A function rather than a node, because renderCard takes ownership: each node is made
        // just before its card is drawn and dies with that Scene.
        std::function<std::unique_ptr<CompositionNode>()> make;
        const char* name;
    };

    auto liveCode = []
    {
        auto node = std::make_unique<LiveCode>();
        node->setCode ("c3 [e3 g3] <a3 b3> c4*2");
        return std::unique_ptr<CompositionNode> (std::move (node));
    };

    const Card cards[] = {
        { "Pattern.png", makePattern, "Pattern 1" },
        { "Rhythm.png", makeRhythm, "Rhythm 1" },
        { "Generator.png", [] { return makeNode (NodeType::generator); }, "Generator 1" },
        { "Sequencer.png", [] { return makeNode (NodeType::sequencer); }, "Sequencer 1" },
        { "LiveCode.png", liveCode, "LiveCode 1" },
        { "Transformer.png", [] { return makeNode (NodeType::transformer, "Humanize"); }, "Humanize 1" },
        { "Arpeggiator.png", [] { return makeNode (NodeType::transformer, "Arpeggiator"); }, "Arpeggiator 1" },
        { "Waveform.png", [&] { return makeSample (NodeType::waveform, audio, scratch); }, "Pluck" },
        { "Slicer.png", [&] { return makeSample (NodeType::slicer, audio, scratch); }, "Slicer 1" },
        { "Granular.png", [&] { return makeSample (NodeType::granular, audio, scratch); }, "Granular 1" },
        { "Instrument.png", [] { return makeInstrument ("quadrel"); }, "Quadrel 1" },
        { "Effect.png", [] { return makeInstrument ("delay", true); }, "Delay 1" },
        { "Mixer.png", [] { return makeNode (NodeType::mixer); }, "Mixer" },
        { "MidiInput.png", [] { return makeNode (NodeType::midiInput); }, "MIDI Input 1" },
        { "MidiOutput.png", [] { return makeNode (NodeType::midiOutput); }, "MIDI Output 1" },
        { "MidiSplitter.png", [] { return makeNode (NodeType::midiSplitter); }, "MIDI Splitter 1" },
        { "AudioInput.png", [] { return makeNode (NodeType::audioInput); }, "Audio Input 1" },
        { "OscInput.png", [] { return makeNode (NodeType::oscInput); }, "OSC Input 1" },
        { "Group.png", [] { return makeNode (NodeType::group); }, "Group 1" },
    };

    for (const auto& card : cards)
        images[card.file] = renderCard (card.make(), card.name);

    int failures = 0;
    // A failed picture is reported and counted but does not stop the rest from being written.
    for (const auto& [name, image] : images)
        if (! image.isValid() || ! writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "make_doc_images: could not write " << name << "\n";
            ++failures;
        }

    // Only now, because the sample cards above load the demo file from this folder.
    scratch.deleteRecursively();
    // lookAndFeel is a local that dies when main returns, so JUCE must stop pointing at it first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return failures == 0 ? 0 : 1;
}
