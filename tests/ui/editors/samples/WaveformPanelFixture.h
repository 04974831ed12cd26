#pragma once

#include "DisplayDrag.h"
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Waveform.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"
#include "ui/editors/samples/WaveformEditorPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace kalvo::test
{

/** A manual-clock project in a unique temp folder with a Waveform node wired to the
    Mixer, and its editor panel opened as the editor host opens it; every report is
    recorded. */
struct WaveformPanelFixture : public ::testing::Test, public ManualClockProject
{
    static constexpr double fileRate = 44100.0;

    WaveformPanelFixture()
    {
        folder.createDirectory();
        auto node = std::make_unique<Waveform>();
        node->tempFolder = folder.getChildFile ("waves");
        waveform = dynamic_cast<Waveform*> (project->addNode (std::move (node)));
        mixer = project->addNode (std::make_unique<MixerNode>());
    }

    ~WaveformPanelFixture() override
    {
        panel.reset();
        folder.deleteRecursively();
    }

    /** A file of seconds: one 800 Hz burst at the start, silence after (one hit per loop). */
    juce::File writeOneHit (const juce::String& name = "one hit.wav", double seconds = 2.0)
    {
        auto f = folder.getChildFile (name);
        EXPECT_TRUE (writeWavFile (f, makeBurstLoop (fileRate, seconds, 1, 800.0, 0.1), fileRate, 16));
        return f;
    }

    /** A 50 Hz sine: a zero crossing every 441 samples. */
    juce::File writeSlowSine (const juce::String& name = "slow sine.wav", double seconds = 2.0)
    {
        auto f = folder.getChildFile (name);
        const auto frames = (int) (seconds * fileRate);
        EXPECT_TRUE (writeWavFile (
            f,
            makeBuffer (1, frames,
                        [] (int, int i)
                        { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * i / fileRate); }),
            fileRate, 16));
        return f;
    }

    /** Loads the file into the node (4 beats long) and wires it to the Mixer. */
    void loadAndWire (const juce::File& file)
    {
        ASSERT_TRUE (waveform->loadAudioFile (file));
        waveform->length = 4.0;
        project->wireUpNodeForPlayback (waveform);
        project->connectNodes (waveform, 0, mixer, 0);
    }

    void open (int width = 1200)
    {
        panel = std::make_unique<WaveformEditorPanel> (waveform);
        panel->project = project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onStatusMessage = [this] (const juce::String& text) { statusMessages.add (text); };
        panel->setNode (waveform);
        panel->setSize (width, panel->getPreferredHeight());
    }

    WaveformDisplay& display() { return panel->getDisplay(); }

    /** Where a beat lies on the display, in the ruler (ruler) or the waveform area. */
    juce::Point<float> at (double beats, bool ruler)
    {
        auto& d = display();
        const auto y = ruler ? d.getFrame().getY() + 6.0f : d.getWaveformArea().getCentreY();
        return { (float) d.beatsToX (beats), y };
    }

    void drag (juce::Point<float> from, juce::Point<float> to) { dragOnDisplay (display(), from, to); }

    juce::File folder = juce::File::createTempFile ("kalvo_waveform_panel");
    Waveform* waveform = nullptr;
    CompositionNode* mixer = nullptr;
    std::unique_ptr<WaveformEditorPanel> panel;
    juce::StringArray changes, statusMessages;
};

} // namespace kalvo::test
