#pragma once

#include "DisplayDrag.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Slicer.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/samples/SlicerEditorPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kalvo::test
{

/** A manual-clock project in a unique temp folder with a Slicer node wired to the
    Mixer, and its editor panel opened as the editor host opens it; every report is
    recorded. */
struct SlicerPanelFixture : public ::testing::Test, public ManualClockProject
{
    static constexpr double fileRate = 44100.0;

    SlicerPanelFixture()
    {
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        folder.createDirectory();
        auto node = std::make_unique<Slicer>();
        node->tempFolder = folder.getChildFile ("waves");
        slicer = dynamic_cast<Slicer*> (project->addNode (std::move (node)));
        mixer = project->addNode (std::make_unique<MixerNode>());
    }

    ~SlicerPanelFixture() override
    {
        panel.reset();
        folder.deleteRecursively();
    }

    /** seconds of a sine whose frequency is hzAt (sample index). */
    juce::File writeTone (const juce::String& name, double seconds, const std::function<double (int)>& hzAt)
    {
        auto f = folder.getChildFile (name);
        double phase = 0.0;
        EXPECT_TRUE (writeWavFile (f,
                                   makeBuffer (1, (int) (seconds * fileRate),
                                               [&] (int, int i)
                                               {
                                                   phase += juce::MathConstants<double>::twoPi * hzAt (i) / fileRate;
                                                   return 0.5f * (float) std::sin (phase);
                                               }),
                                   fileRate, 16));
        return f;
    }

    juce::File writeSine (const juce::String& name = "sine.wav", double seconds = 2.0)
    {
        return writeTone (name, seconds, [] (int) { return 220.0; });
    }

    /** Loads the file into the node (4 beats long) and wires it to the Mixer. */
    void loadAndWire (const juce::File& file)
    {
        ASSERT_TRUE (slicer->loadAudioFile (file));
        slicer->length = 4.0;
        project->wireUpNodeForPlayback (slicer);
        project->connectNodes (slicer, 0, mixer, 0);
    }

    void open (int width = 1200)
    {
        panel = std::make_unique<SlicerEditorPanel> (slicer);
        panel->project = project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onStatusMessage = [this] (const juce::String& text) { statusMessages.add (text); };
        panel->setNode (slicer);
        panel->setSize (width, panel->getPreferredHeight());
    }

    /** The slicer plug-in's slices (-1 without a plug-in). */
    std::vector<std::int64_t> pluginMarkers()
    {
        auto* plugin = project->findSlicerPlugin (*slicer);
        return plugin != nullptr ? plugin->getAudioSnapshot()->sliceMarkers : std::vector<std::int64_t> { -1 };
    }

    SlicerWaveformDisplay& display() { return panel->getDisplay(); }

    /** Where a sample position lies on the display, in the middle of the waveform area. */
    juce::Point<float> at (double sample)
    {
        auto& d = display();
        const auto frames = (double) slicer->getAudioBuffer().getNumSamples();
        return { (float) d.fracToX (sample / frames), d.getWaveformArea().getCentreY() };
    }

    void drag (juce::Point<float> from, juce::Point<float> to) { dragOnDisplay (display(), from, to); }

    juce::File folder = juce::File::createTempFile ("kalvo_slicer_panel");
    Slicer* slicer = nullptr;
    CompositionNode* mixer = nullptr;
    std::unique_ptr<SlicerEditorPanel> panel;
    juce::StringArray changes, statusMessages;
};

} // namespace kalvo::test
