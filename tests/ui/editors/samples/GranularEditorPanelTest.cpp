/*
 * Checks a granular editor panel by what can be heard and seen. The fixture puts a granular node
 * and a mixer in a manual-clock project and logs the panel's reports and status messages. For the
 * audio tests an edit goes from a slider to the node, then through the project's idle tick to the
 * plug-in, and the rendered buffer is reduced to one number by a small metric. Comparing that
 * number before and after an edit, as a ratio, avoids depending on exact sample values. The other
 * tests cover randomizing, file loading, modulation and painting.
 */
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/WaveLibrary.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioFileTestHelpers.h"
#include "support/ProjectTestHelpers.h"
#include "SamplePanelLooks.h"
#include "UiTestHelpers.h"
#include "ui/editors/samples/GranularEditorPanel.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/nodes/NodeType.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Test files are written at the first rate and renders are measured at the second, so sample
// positions in rendered audio have to be computed with renderRate.
constexpr double fileRate = 44100.0, renderRate = 48000.0;

/** A Granular node wired to the Mixer in a manual-clock project, its panel open. */
struct GranularPanel : public ::testing::Test, public ManualClockProject
{
    GranularPanel()
    {
        // Comes before the nodes are created and wired, so the engine already knows the plug-in
        // types.
        KalvoEngine::registerBuiltInPluginTypes (*engine);
        folder.createDirectory();
        auto node = std::make_unique<Granular>();
        // Set before the node is handed to the project. It points inside the test's folder, which
        // the destructor deletes as a whole.
        node->tempFolder = folder.getChildFile ("waves");
        granular = dynamic_cast<Granular*> (project->addNode (std::move (node)));
        mixer = project->addNode (std::make_unique<MixerNode>());
    }

    ~GranularPanel() override
    {
        // The panel holds pointers to the node and the project, so it is destroyed first, while
        // both still exist.
        panel.reset();
        folder.deleteRecursively();
    }

    /** 2 s: 300 Hz in the first half, 1200 Hz in the second, at 0.4. */
    juce::File writeTwoTones (const juce::String& name = "two tones.wav")
    {
        auto f = folder.getChildFile (name);
        // The phase is accumulated from sample to sample, so the waveform runs on without a jump
        // where the frequency changes at one second. This needs the samples to be requested in
        // ascending order.
        double phase = 0.0;
        EXPECT_TRUE (writeWavFile (f,
                                   makeBuffer (1, (int) (2.0 * fileRate),
                                               [&] (int, int i)
                                               {
                                                   phase += juce::MathConstants<double>::twoPi
                                                            * (i < (int) fileRate ? 300.0 : 1200.0) / fileRate;
                                                   return 0.4f * (float) std::sin (phase);
                                               }),
                                   fileRate, 16));
        return f;
    }

    void loadAndWire (const juce::File& file)
    {
        // A failed assertion here ends this helper and not the calling test, so the node is then
        // left unwired.
        ASSERT_TRUE (granular->loadAudioFile (file));
        project->wireUpNodeForPlayback (granular);
        project->connectNodes (granular, 0, mixer, 0);
    }

    void open (int width = 1200)
    {
        panel = std::make_unique<GranularEditorPanel> (granular);
        panel->project = project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onStatusMessage = [this] (const juce::String& text) { statusMessages.add (text); };
        panel->setNode (granular);
        panel->setSize (width, 1);
        // The first resize sets the width with a dummy height; the preferred height is then
        // computed for that width.
        panel->setSize (width, panel->getPreferredHeight());
    }

    /** Turns the knob of a parameter as a person does: through its slider. */
    void turn (const char* parameterId, double value)
    {
        // The knob is found by parameter id, and an id without a knob changes nothing. The
        // notification is synchronous, so the node is updated and the report logged before this
        // returns.
        for (size_t i = 0; i < GranularEditorPanel::knobSpecs.size(); ++i)
            if (juce::String (GranularEditorPanel::knobSpecs[i].parameterId) == parameterId)
                panel->getKnob (i).getSlider().setValue (value, juce::sendNotificationSync);
    }

    // createTempFile only picks an unused path; the constructor turns it into a folder.
    juce::File folder = juce::File::createTempFile ("kalvo_granular_panel");
    Granular* granular = nullptr;
    CompositionNode* mixer = nullptr;
    std::unique_ptr<GranularEditorPanel> panel;
    juce::StringArray changes, statusMessages;
};

int countAbove (const juce::AudioBuffer<float>& b, float threshold)
{
    int n = 0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        n += std::abs (b.getSample (0, i)) > threshold ? 1 : 0;
    return n;
}

// Counts sign changes between neighbouring samples of the left channel, starting at 1 at the
// earliest because each sample is compared with the one before. Zero counts as positive, so
// silence has no crossings.
int crossings (const juce::AudioBuffer<float>& b, int from, int to)
{
    int n = 0;
    for (int i = std::max (1, from); i < std::min (to, b.getNumSamples()); ++i)
        n += (b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f) ? 1 : 0;
    return n;
}

// Returns a double so that it fits the same function pointer as the other metrics.
double onsetCount (const juce::AudioBuffer<float>& b)
{
    return (double) findOnsets (b, renderRate, 0.02f, 0.03).size();
}

double soundingFraction (const juce::AudioBuffer<float>& b)
{
    return countAbove (b, 0.02f) / (double) b.getNumSamples();
}

/** Crossings per second of sound: twice the frequency heard. */
double crossingRate (const juce::AudioBuffer<float>& b)
{
    // Divides by the time that has sound and not by the buffer's length, so the gaps between
    // grains do not lower the result. A 300 Hz tone gives about 600 and a 1200 Hz tone about 2400.
    return crossings (b, 0, b.getNumSamples()) / (countAbove (b, 1.0e-4f) / renderRate);
}

double peak (const juce::AudioBuffer<float>& b) { return b.getMagnitude (0, 0, b.getNumSamples()); }

/** The share of the sound that differs between left and right. */
double sideShare (const juce::AudioBuffer<float>& b)
{
    double side = 0, total = 0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Identical channels give 0, and sound on just one side gives 1. A silent buffer returns 0
        // instead of dividing by zero.
        const auto l = b.getSample (0, i), r = b.getSample (1, i);
        side += (l - r) * (l - r);
        total += l * l + r * r;
    }
    return total > 0 ? side / total : 0.0;
}

/** Over each 60 ms grain: crossings in its second half over those in its first. */
double lateOverEarly (const juce::AudioBuffer<float>& b)
{
    // Half a grain is 0.03 * 48000 = 1440 samples. The split is meaningful only for separate 60 ms
    // grains, as the base settings below produce.
    const auto half = (int) (0.03 * renderRate);
    double early = 0, late = 0;
    for (const auto onset : findOnsets (b, renderRate, 0.005f, 0.03))
    {
        const auto start = (int) (onset * renderRate);
        early += crossings (b, start, start + half);
        late += crossings (b, start + half, start + 2 * half);
    }
    return early > 0 ? late / early : 0.0;
}
} // namespace

TEST_F (GranularPanel, EachControlChangesWhatIsRendered)
{
    loadAndWire (writeTwoTones());
    open();

    using Edit = std::function<void (GranularPanel&)>;
    // Builds an edit to be run later. The id is captured as a pointer, which stays valid because
    // the callers pass string literals.
    const auto knob = [] (const char* id, double value)
    { return Edit ([=] (GranularPanel& t) { t.turn (id, value); }); };
    const auto many = [] (std::vector<std::pair<const char*, double>> settings)
    {
        return Edit (
            [=] (GranularPanel& t)
            {
                for (const auto& [id, value] : settings)
                    t.turn (id, value);
            });
    };
    // A control is judged by the ratio of one metric between two settings, with limits set around
    // the expected factor.
    struct ControlCase
    {
        const char* what;
        Edit before, after;
        double (*metric) (const juce::AudioBuffer<float>&);
        double lowest, highest; // of after / before
    };
    // The limits leave room for grain edges and randomness. Position 0.25 reads the 300 Hz half
    // and 0.75 the 1200 Hz half, an expected factor of 4. Scatter starts where the 1200 Hz half
    // begins and mixes in grains from the 300 Hz half, so its rate falls.
    const ControlCase cases[] {
        { "density doubles the grain onsets", knob ("density", 4), knob ("density", 8), onsetCount, 1.7, 2.3 },
        { "grain size triples the sound", knob ("grainSize", 60), knob ("grainSize", 180), soundingFraction, 2.2, 3.8 },
        { "an octave up doubles the frequency", knob ("pitch", 0), knob ("pitch", 12), crossingRate, 1.8, 2.2 },
        { "position reads the 1200 Hz half", knob ("position", 0.25), knob ("position", 0.75), crossingRate, 3.5, 4.5 },
        { "scatter reaches the other half",
          many ({ { "position", 0.5 }, { "grainSize", 20 }, { "density", 20 }, { "scatter", 0 } }),
          many ({ { "position", 0.5 }, { "grainSize", 20 }, { "density", 20 }, { "scatter", 1 } }), crossingRate, 0.4,
          0.85 },
        { "gain halves the level", knob ("gain", 1), knob ("gain", 0.5), peak, 0.45, 0.55 },
        { "reverse plays grains backwards",
          [] (GranularPanel& t)
          {
              // Played forwards, the first 30 ms hold about 18 crossings and the last 30 ms about
              // 6 + 48 = 54, a ratio of 3. Played backwards it is about 1/3, so after / before
              // comes to roughly 0.11, well under the limit of 0.4.
              t.turn ("position", 0.48); // 40 ms of 300 Hz, then 1200 Hz
              t.turn ("reverseProb", 0);
          },
          many ({ { "position", 0.48 }, { "reverseProb", 1 } }), lateOverEarly, 0.0, 0.4 },
        { "trapezoid sounds longer than Hann",
          [] (GranularPanel& t) { t.panel->getEnvelopeBox().setSelectedId (1, juce::sendNotificationSync); },
          [] (GranularPanel& t) { t.panel->getEnvelopeBox().setSelectedId (3, juce::sendNotificationSync); },
          soundingFraction, 1.2, 2.5 },
    };

    // Each render first returns all settings to the base, so neither the order of the cases nor
    // the previous edit affects a result.
    const auto render = [this] (const Edit& edit)
    {
        // The base: separate 60 ms grains at a quarter of the audio, one place, centred, Hann.
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, double>> { { "position", 0.25 },
                                                                                               { "grainSize", 60 },
                                                                                               { "density", 4 },
                                                                                               { "scatter", 0 },
                                                                                               { "pitch", 0 },
                                                                                               { "panSpread", 0 },
                                                                                               { "reverseProb", 0 },
                                                                                               { "gain", 1 } })
            turn (id, value);
        // Box ids count from 1 while the node's envelopeType counts from 0: id 1 is Hann, and id 3
        // is the trapezoid that the node stores as 2.
        panel->getEnvelopeBox().setSelectedId (1, juce::sendNotificationSync);
        edit (*this);
        project->onIdleTick(); // as the window's idle timer hands edits to the plug-ins
        return renderProject (*this, 2.0);
    };

    for (const auto& c : cases)
    {
        const auto before = c.metric (render (c.before));
        const auto after = c.metric (render (c.after));
        // The value divides the next two results, and a zero would mean that the base setting made
        // no measurable sound.
        ASSERT_GT (before, 0.0) << c.what;
        EXPECT_GE (after / before, c.lowest) << c.what << ": " << before << " -> " << after;
        EXPECT_LE (after / before, c.highest) << c.what << ": " << before << " -> " << after;
    }

    // Pan spread: from one centred image to grains placed apart.
    turn ("panSpread", 0);
    // Without this tick the render could still use the previous pan setting.
    project->onIdleTick();
    EXPECT_LT (sideShare (renderProject (*this, 2.0)), 1.0e-4);
    turn ("panSpread", 1);
    project->onIdleTick();
    EXPECT_GT (sideShare (renderProject (*this, 2.0)), 0.1);

    // Note-triggered grains: nothing plays without notes.
    changes.clear();
    panel->getModeButton().triggerClick();
    // The click is delivered through the message queue, so the mode changes only once messages
    // have been pumped.
    ASSERT_TRUE (pumpUntil ([&] { return granular->granularMode == 1; }));
    EXPECT_EQ (panel->getModeButton().getButtonText(), "MIDI Triggered");
    EXPECT_EQ (onsetCount (renderProject (*this, 1.0)), 0.0);
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
}

TEST_F (GranularPanel, KnobsWriteTheNodeClampedAsLiveEditsAndFollowIt)
{
    open();
    changes.clear();
    turn ("density", 25.0);
    EXPECT_FLOAT_EQ (granular->getParameterValue ("density"), 25.0f);
    EXPECT_EQ (changes, juce::StringArray ({ "live" }));

    // Written to the node behind the panel's back; the controls are expected to show it after
    // refreshFromNode.
    granular->setParameterValue ("grainSize", 333.0f);
    {
        const CompositionNode::ScopedGraphLock lock (*granular);
        granular->envelopeType = 2;
        granular->granularMode = 1;
    }
    panel->refreshFromNode();
    EXPECT_DOUBLE_EQ (panel->getKnob (1).getSlider().getValue(), 333.0);
    EXPECT_EQ (panel->getEnvelopeBox().getText(), "Trapezoid");
    EXPECT_EQ (panel->getModeButton().getButtonText(), "MIDI Triggered");

    // The knobs have their own table of ranges. If it drifted from the node's parameters, a knob
    // could not reach some values or would offer ones the node does not accept.
    for (size_t i = 0; i < GranularEditorPanel::knobSpecs.size(); ++i)
    {
        const auto& spec = GranularEditorPanel::knobSpecs[i];
        const auto* p = granular->findParameter (spec.parameterId);
        ASSERT_NE (p, nullptr) << spec.parameterId;
        EXPECT_FLOAT_EQ (p->minimum, (float) spec.minimum) << spec.parameterId << ": the knob's range is the node's";
        EXPECT_FLOAT_EQ (p->maximum, (float) spec.maximum) << spec.parameterId;
        EXPECT_FLOAT_EQ (p->defaultValue, (float) spec.defaultValue) << spec.parameterId;
    }
}

TEST_F (GranularPanel, RandomizeLoadsALibraryWaveWithSettingsInTheirRanges)
{
    ASSERT_FALSE (getWaveLibrary().empty());
    loadAndWire (writeTwoTones());
    open();
    // Set away from the neutral value of 1, so a randomize that touched the gain would be noticed.
    turn ("gain", 1.7);

    const std::pair<const char*, juce::Range<float>> ranges[] {
        { "position", { 0.1f, 0.9f } },    { "grainSize", { 20.0f, 300.0f } }, { "density", { 2.0f, 40.0f } },
        { "scatter", { 0.0f, 0.5f } },     { "pitch", { -7.0f, 7.0f } },       { "panSpread", { 0.0f, 1.0f } },
        { "reverseProb", { 0.0f, 0.4f } },
    };

    // The settings are drawn at random, so several rounds are checked against the ranges.
    for (int round = 0; round < 12; ++round)
    {
        {
            // The node is put back into note-triggered mode each round, so the mode checked below
            // must have been set by the randomize itself.
            const CompositionNode::ScopedGraphLock lock (*granular);
            granular->granularMode = 1;
        }
        changes.clear();
        panel->randomizeFromLibrary();

        EXPECT_FALSE (granular->presetWaveId.isEmpty());
        EXPECT_NE (granular->getAudioBuffer().getNumSamples(), 0);
        EXPECT_EQ (granular->granularMode, 0) << "always free-running";
        EXPECT_TRUE (juce::isPositiveAndBelow (granular->envelopeType, 3));
        EXPECT_FLOAT_EQ (granular->getParameterValue ("gain"), 1.7f) << "gain is left alone";
        EXPECT_EQ (changes, juce::StringArray ({ "commit" }));

        for (const auto& [id, range] : ranges)
        {
            // The ranges are half-open: the start may occur, the end may not.
            const auto v = granular->getParameterValue (id);
            EXPECT_TRUE (v >= range.getStart() && v < range.getEnd()) << id << " = " << v;
        }
    }

    EXPECT_NEAR (panel->getKnob (0).getSlider().getValue(), granular->getParameterValue ("position"), 0.005)
        << "the knobs show the new settings";
}

TEST_F (GranularPanel, ADropOrAPickedFileLoadsAndAHostileOneChangesNothing)
{
    loadAndWire (writeTwoTones ("first.wav"));
    // A name of its own, to show that loading a file does not rename the node.
    granular->setName ("Clouds");
    open();
    const auto wav = writeTwoTones ("PAD.WAV");
    const auto text = folder.getChildFile ("notes.txt");
    text.replaceWithText ("not audio");

    EXPECT_FALSE (panel->isInterestedInFileDrag ({ text.getFullPathName() }));
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ "/x/loop.rx2" })) << "REX loops belong to the Slicer";
    panel->filesDropped ({ text.getFullPathName() }, 1, 1);
    EXPECT_TRUE (changes.isEmpty());

    // The unusable first file is skipped and the next one loaded, even though its extension is in
    // capitals.
    panel->filesDropped ({ text.getFullPathName(), wav.getFullPathName() }, 1, 1);
    EXPECT_EQ (granular->audioFile.getFileName(), "PAD.WAV");
    EXPECT_EQ (granular->name, "Clouds") << "the node keeps its name";
    EXPECT_EQ (changes, juce::StringArray ({ "commit" }));
    EXPECT_NE (project->findGranularPlugin (*granular), nullptr) << "wired again";

    const auto garbage = folder.getChildFile ("garbage.wav");
    // Has the extension of an audio file but not the content, so the failure comes from reading it
    // and not from the file filter.
    garbage.replaceWithText (juce::String::repeatedString ("RIFF? no.", 500));
    const auto audio = granular->audioFile;

    // Two ways to fail, unreadable content and a missing file. Both must keep the current audio,
    // report no change and give exactly one message.
    for (const auto& file : { garbage, folder.getChildFile ("gone.flac") })
    {
        changes.clear();
        statusMessages.clear();
        EXPECT_FALSE (panel->loadFile (file));
        EXPECT_EQ (granular->audioFile, audio) << file.getFileName();
        EXPECT_TRUE (changes.isEmpty()) << file.getFileName();
        ASSERT_EQ (statusMessages.size(), 1);
        EXPECT_TRUE (statusMessages[0].startsWith ("Could not load " + file.getFileName() + ": ")) << statusMessages[0];
    }
}

TEST_F (GranularPanel, TheDisplayShowsThePositionTheScatterBandAndFollowsModulation)
{
    EXPECT_TRUE (GranularWaveformDisplay::scatterBand (0.5f, 0.01f).isEmpty());
    // The scatter value is the full width of the band, half on each side of the position: 0.95 -
    // 0.2 = 0.75, while 0.95 + 0.2 is cut off at 1.
    EXPECT_FLOAT_EQ (GranularWaveformDisplay::scatterBand (0.95f, 0.4f).getStart(), 0.75f);
    EXPECT_FLOAT_EQ (GranularWaveformDisplay::scatterBand (0.95f, 0.4f).getEnd(), 1.0f);

    open();
    KalvoLookAndFeel lookAndFeel;
    panel->setLookAndFeel (&lookAndFeel);
    auto& d = panel->getDisplay();
    const auto colour = GranularWaveformDisplay::markColour();
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue());
    };
    // A column near the bottom of the area (below the waveform) against the far right one.
    const auto pixelAt = [&] (const juce::Image& image, float fraction)
    {
        // Sampled 3 pixels above the bottom edge, where the drawn wave does not cover the line or
        // the band.
        const auto area = d.getArea();
        return image.getPixelAt ((int) (area.getX() + area.getWidth() * fraction), (int) area.getBottom() - 3);
    };
    // Compares with a reference column at 0.97, which no line or band in this test reaches. The
    // line must be closer to the mark colour than that column by more than 60; the band's tint
    // needs a difference of just over 6.
    const auto lineAt = [&] (const juce::Image& image, float fraction)
    { return distance (pixelAt (image, fraction), colour) < distance (pixelAt (image, 0.97f), colour) - 60; };
    const auto tintedAt = [&] (const juce::Image& image, float fraction)
    { return distance (pixelAt (image, fraction), pixelAt (image, 0.97f)) > 6; };

    // No audio: only the message, no position line.
    const auto empty = d.createComponentSnapshot (d.getLocalBounds());
    EXPECT_FALSE (tintedAt (empty, 0.5f));

    loadAndWire (writeTwoTones());
    turn ("position", 0.3);
    turn ("scatter", 0.4);
    // The thumbnail is built while messages are processed, so the snapshot waits until it is
    // complete.
    ASSERT_TRUE (pumpUntil ([&] { return granular->getThumbnail().isFullyLoaded(); }));
    const auto shown = d.createComponentSnapshot (d.getLocalBounds());
    savePng (shown, "granular-display");
    EXPECT_TRUE (lineAt (shown, 0.3f)) << "the position line";
    EXPECT_TRUE (tintedAt (shown, 0.15f)) << "the scatter band, 0.1 to 0.5";
    EXPECT_FALSE (tintedAt (shown, 0.6f)) << "nothing right of the band";

    // The modulation is added to the stored position: 0.3 + 0.4 = 0.7, where the line is expected
    // next.
    granular->setParameterModulation ("position", 0.4f);
    const auto modulated = d.createComponentSnapshot (d.getLocalBounds());
    EXPECT_TRUE (lineAt (modulated, 0.7f)) << "the line follows modulation";
    EXPECT_FALSE (lineAt (modulated, 0.3f));
    EXPECT_DOUBLE_EQ (panel->getKnob (0).getSlider().getValue(), 0.3) << "the knob keeps the stored value";
    // The look is a local object that is destroyed before the fixture's panel, so the panel has to
    // let go of it here.
    panel->setLookAndFeel (nullptr);
}

TEST_F (GranularPanel, ThePanelReadsInEachThemeWideAndNarrow)
{
    loadAndWire (writeTwoTones());
    // Waits for the complete waveform, so the snapshots do not depend on how far loading has come.
    ASSERT_TRUE (pumpUntil ([&] { return granular->getThumbnail().isFullyLoaded(); }));
    checkPanelInThemes (
        [this] (int width)
        {
            // A separate panel is built for each request and handed over to the caller; the
            // fixture's own panel is not opened in this test.
            auto p = std::make_unique<GranularEditorPanel> (granular);
            p->project = project.get();
            p->setNode (granular);
            p->setSize (width, 1);
            p->setSize (width, p->getPreferredHeight());
            return std::unique_ptr<NodeEditorPanel> (std::move (p));
        },
        "granular-panel", "Granular Waveform", { 1100, 720 });
}
