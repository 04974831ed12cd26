/*
 * Drives the panel for the "marzel" sampler from its controls and compares what the plugin stores,
 * what the panel shows and, for gain, pan and loaded samples, what the plugin renders. Fixture
 * tests add a node, open a panel on it and read `changes`, where "live" stands for a knob move and
 * "commit" for a completed step such as loading a sample. That list lasts for the whole test, so
 * it is cleared just before the action being judged. Other tests take the node away while the
 * panel is open, end a held note in several ways, or check layout and painting at different
 * widths.
 */
#include "ui/editors/instruments/MarzelEditorPanel.h"

#include "composition/io/SongMidiInputQueue.h"
#include "composition/plugins/PluginNode.h"
#include "base/SampleStateIO.h"
#include "engine/plugins/SamplerPlugin.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/MidiTestHelpers.h"
#include "support/StockPluginTestHelpers.h"
#include "UiTestHelpers.h"
#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "ui/editors/instruments/SamplePreview.h"
#include "ui/editors/instruments/SoundRowPad.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Adds a scratch folder to the shared panel fixture, so that samples written by a test have a
// place that disappears with it.
struct MarzelPanelFixture : public InstrumentPanelFixture<MarzelEditorPanel>
{
    // `folder` is initialised before this body runs, although it is declared further down.
    // createTempFile only makes up an unused name, so the directory has to be created here before
    // a tone can be written into it.
    MarzelPanelFixture() { folder.createDirectory(); }
    // The body runs before the base fixture is destroyed, so the files go while the project still
    // exists. Panels are locals of the test body and are already closed by then.
    ~MarzelPanelFixture() override { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("marzel-panel");

    PluginNode* addSampler() { return addInstrument ("marzel"); }
    // Hides the base's function of the same name to supply a default width of 1000, which is wide
    // enough for the output section to sit beside the selected sound.
    std::unique_ptr<MarzelEditorPanel> open (PluginNode* node, int width = 1000)
    {
        return InstrumentPanelFixture<MarzelEditorPanel>::open (node, width);
    }

    // The node must hold a SamplerPlugin, because the result of the cast is dereferenced at once.
    static engine::SamplerPlugin& samplerOf (PluginNode& node)
    {
        return *dynamic_cast<engine::SamplerPlugin*> (node.getPlugin());
    }

    /** Half a second of a 440 Hz tone at a level, written into the test's folder. */
    juce::File writeTone (const juce::String& name, float level)
    {
        const auto file = folder.getChildFile (name);
        // One channel of 24000 frames, which at 48000 Hz is the half second that the preview's
        // length is later compared with.
        const auto tone =
            makeBuffer (1, 24000,
                        [level] (int, int i) {
                            return level * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
                        });
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE (writeWavFile (file, tone, 48000.0));
        return file;
    }

    // Renders the node's own plugin, not a copy, so an edit made through the panel is heard in the
    // next call. The single note-on at 0.0 has no matching note-off in the list.
    static juce::AudioBuffer<float> play (PluginNode& node, int note)
    {
        return engine::stocktest::renderPlugin (*node.getPlugin(), 0.5, { engine::stocktest::noteOn (0.0, note) });
    }
};
} // namespace

TEST (MarzelNoteText, NamesKeyNotesInOctavesFromMinusTwo)
{
    // The octave is note / 12 - 2 and the remainder picks the name: 127 / 12 is 10 with 7 left
    // over, giving G in octave 8. 128 and -1 lie just outside the MIDI range of 0 to 127 and give
    // dashes instead of a name.
    const std::pair<int, const char*> cases[] = { { 60, "C3" },  { 36, "C1" },  { 0, "C-2" }, { 127, "G8" },
                                                  { 61, "C#3" }, { 128, "--" }, { -1, "--" } };
    for (const auto& [note, text] : cases)
        EXPECT_EQ (MarzelEditorPanel::noteText (note), text) << note;
}

// Renders the same note before and after one knob move and compares the level of each output
// channel, so a value that is stored but has no effect on the sound fails too.
TEST_F (MarzelPanelFixture, EachSlotKnobMovesItsSoundAndTheLevel)
{
    struct Case
    {
        int slot;
        bool gain;
        double turnedTo;
        float leftChangeDb, rightChangeDb; // rendered level change, at least (negative: a drop of at least)
    };
    // Sounds start at -6 dB, so turning to -24 is a drop of 18 dB and turning to 12 a rise of 18
    // dB; the bounds of 14 leave a margin. Full pan to one side must take more than 20 dB from the
    // opposite channel. A bound of 0 means that channel isn't checked.
    const Case cases[] = {
        { 0, true, -24.0, -14.0f, -14.0f },
        { 2, true, 12.0, 14.0f, 14.0f },
        { 1, false, 1.0, -20.0f, 0.0f },
        { 5, false, -1.0, 0.0f, -20.0f },
    };

    for (const auto& c : cases)
    {
        // A new node for each case, so every case starts from the default gains and pans and not
        // from the previous case's edit.
        auto* node = addSampler();
        ASSERT_NE (node, nullptr);
        auto& sampler = samplerOf (*node);
        ASSERT_EQ (sampler.getNumSounds(), 8);
        auto panel = open (node);
        panel->selectSound (c.slot);
        const int note = sampler.getKeyNote (c.slot);
        // Must be rendered before the knob moves, as it is the reference for both channels.
        const auto before = play (*node, note);

        changes.clear();
        auto& row = panel->getRow (c.slot);
        (c.gain ? row.gainKnob : row.panKnob).setValue (c.turnedTo, juce::sendNotificationSync);
        EXPECT_NEAR (c.gain ? sampler.getSoundGainDb (c.slot) : sampler.getSoundPan (c.slot), c.turnedTo, 1.0e-3)
            << c.slot;
        // Exactly one entry: a single move reports once and doesn't commit an undo step by itself.
        EXPECT_EQ (changes, juce::StringArray ("live"));
        // Looks at all eight gains to catch a write to the wrong slot. In a pan case the expected
        // value is -6 for the turned slot as well, since panning must leave the gain alone.
        for (int other = 0; other < 8; ++other)
            EXPECT_NEAR (sampler.getSoundGainDb (other), other == c.slot && c.gain ? c.turnedTo : -6.0, 1.0e-3)
                << other;

        const auto after = play (*node, note);
        for (int channel = 0; channel < 2; ++channel)
        {
            // Both levels are in decibels, so their difference is the change in gain: from -20 to
            // -38, for example, gives -18. The same first 12000 frames are measured in both
            // renders.
            const float change = engine::audiotest::rmsDb (after, channel, 0, 12000)
                                 - engine::audiotest::rmsDb (before, channel, 0, 12000);
            const float wanted = channel == 0 ? c.leftChangeDb : c.rightChangeDb;
            if (wanted < 0)
            {
                EXPECT_LT (change, wanted) << c.slot << " channel " << channel;
            }
            else if (wanted > 0)
            {
                EXPECT_GT (change, wanted) << c.slot << " channel " << channel;
            }
        }
    }
}

TEST_F (MarzelPanelFixture, ALoadedSampleIsStoredByHashPlaysAndIsOneUndoStep)
{
    auto* node = addSampler();
    auto& sampler = samplerOf (*node);
    auto panel = open (node);
    const auto file = writeTone ("Kick 01.wav", 0.5f);
    // The peak of the sound that slot 2 holds before loading. It is compared with the later peak
    // to show that the slot's sound was replaced.
    const auto silentBefore = engine::audiotest::peakAbs (play (*node, sampler.getKeyNote (2)));

    changes.clear();
    // An empty string means success; a refusal returns the reason as text.
    EXPECT_EQ (panel->loadSample (2, file), "");
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    // The sound takes the file's name without its extension, and the pad shows the same name at
    // once. Slot 1 is read as well, to show that its neighbour kept its own.
    EXPECT_EQ (sampler.getSoundName (2), "Kick 01");
    EXPECT_EQ (panel->getPad (2).soundName, "Kick 01");
    EXPECT_EQ (sampler.getSoundName (1), "Snare");

    // The node keeps the store's copy by hash; its saved state names no bytes.
    ASSERT_EQ (node->customSamples.size(), 1u);
    EXPECT_EQ (node->customSamples[0].slot, 2);
    EXPECT_TRUE (node->customSamples[0].data.isEmpty());
    EXPECT_TRUE (SampleStateIO::storedSampleFile (node->customSamples[0].stored).hasIdenticalContentTo (file));
    EXPECT_TRUE (node->saveState().toXmlString().contains (node->customSamples[0].stored.hash));

    // The sampler plays the new sound, whole: a steady 440 Hz tone long after the old hi-hat would have ended.
    const auto played = play (*node, sampler.getKeyNote (2));
    EXPECT_GT (engine::audiotest::peakAbs (played), 0.05f);
    EXPECT_NE (engine::audiotest::peakAbs (played), silentBefore);
    // Counts sign changes between neighbouring frames. The 4800 frames from 14400 to 19200 are a
    // tenth of a second at 48 kHz, and a 440 Hz tone crosses zero twice per cycle: 440 * 2 * 0.1 =
    // 88. The tolerance of 4 allows for where the window cuts the wave.
    int crossings = 0;
    for (int i = 14400; i < 19200; ++i)
        crossings += (played.getSample (0, i - 1) < 0) != (played.getSample (0, i) < 0);
    EXPECT_NEAR (crossings, 88, 4);

    // Shown selected: its waveform with its length.
    panel->selectSound (2);
    EXPECT_EQ (panel->getSelectedNameLabel().getText(), "Kick 01");
    // The preview points at the file the user chose, not at the stored copy.
    EXPECT_EQ (panel->getPreview().getFile(), file);
    // The thumbnail is filled in while messages are handled, so the test pumps until its length is
    // nearly complete before comparing it with half a second.
    ASSERT_TRUE (pumpUntil ([&] { return panel->getPreview().getThumbnail().getTotalLength() > 0.4; }));
    EXPECT_NEAR (panel->getPreview().getThumbnail().getTotalLength(), 0.5, 0.01);
}

// A failed load must be free of side effects: no change report, no new sound or name, and no entry
// in the node's custom samples.
TEST_F (MarzelPanelFixture, ARefusedSampleChangesNothingAndSaysWhy)
{
    auto* node = addSampler();
    auto& sampler = samplerOf (*node);
    auto panel = open (node);
    juce::StringArray statuses;
    panel->onStatusMessage = [&] (const juce::String& text) { statuses.add (text); };
    const auto media = sampler.getSoundMedia (3);

    // One path that doesn't exist, and one that exists but is a directory.
    const juce::File cases[] = { folder.getChildFile ("missing.wav"), folder };
    for (const auto& file : cases)
    {
        changes.clear();
        statuses.clear();
        const auto why = panel->loadSample (3, file);
        EXPECT_TRUE (why.startsWith ("The sample " + file.getFileName() + " was not loaded: ")) << why;
        // The status line gets the same text that the call returns, and gets it once.
        EXPECT_EQ (statuses, juce::StringArray (why));
        EXPECT_TRUE (changes.isEmpty());
        EXPECT_EQ (sampler.getSoundMedia (3), media);
        EXPECT_EQ (sampler.getSoundName (3), "Open HH");
        EXPECT_TRUE (node->customSamples.empty());
    }
}

TEST_F (MarzelPanelFixture, SlotsWithoutASoundAreEmptyAndDisabled)
{
    auto* node = addSampler();
    auto& sampler = samplerOf (*node);
    // Removed from the highest index down, so that taking one sound away can't move the other to a
    // different index.
    sampler.removeSound (7);
    sampler.removeSound (6);
    auto panel = open (node);

    for (int slot = 0; slot < 8; ++slot)
    {
        const bool holds = slot < 6;
        EXPECT_EQ (panel->getPad (slot).isEnabled(), holds) << slot;
        EXPECT_EQ (panel->getPad (slot).soundName == "Empty sound", ! holds) << slot;
        EXPECT_EQ (panel->getPad (slot).noteText == "-", ! holds) << slot;
    }
    EXPECT_EQ (panel->getPad (0).getDescription(), "Kick, C1");

    // An empty slot can still be selected. Its row is shown in place of the others, but its load
    // button and the audition button are disabled.
    panel->selectSound (7);
    EXPECT_FALSE (panel->getAuditionButton().isEnabled());
    EXPECT_FALSE (panel->getRow (7).loadButton.isEnabled());
    EXPECT_TRUE (panel->getRow (7).gainKnob.isVisible());
    EXPECT_FALSE (panel->getRow (0).gainKnob.isVisible());
    // Slots are counted from 0 in code and from 1 in the label, so slot 7 reads "Sound 8".
    EXPECT_EQ (panel->getSelectedInfoLabel().getText(), "Sound 8  /  -");
    EXPECT_EQ (panel->getPreview().getFile(), juce::File());
    // Loading needs an existing sound to replace: an empty slot refuses even a readable file, and
    // the number of sounds stays at 6.
    EXPECT_NE (panel->loadSample (7, writeTone ("late.wav", 0.5f)), "");
    EXPECT_EQ (sampler.getNumSounds(), 6);

    // Out-of-range slots are clamped to 0..7, so 42 selects the last slot and -3 the first.
    panel->selectSound (42);
    EXPECT_EQ (panel->getSelectedSlot(), 7);
    panel->selectSound (-3);
    EXPECT_EQ (panel->getSelectedSlot(), 0);
    EXPECT_TRUE (panel->getAuditionButton().isEnabled());
}

// However an audition ends, the node must receive one note-on and one matching note-off; a missing
// note-off would leave the note hanging.
TEST_F (MarzelPanelFixture, HoldingAuditionPlaysOneNoteUntilReleasedOrLeft)
{
    auto* node = addSampler();
    ASSERT_NE (node->getTrack(), nullptr);
    auto capture = std::make_shared<SongMidiInputQueue>();
    // Gives the node this queue as its MIDI destination, with a clock fixed at 0.0, so the test
    // can read back what the panel sends.
    node->clearTrackBinding (capture, [] { return 0.0; });
    // Empties the queue into readable text. Each cell is described before releaseTaken(), which
    // ends the use of the pointer that take() returned. Draining it completely also lets the next
    // case start with nothing left over.
    const auto take = [&]
    {
        juce::StringArray out;
        while (const auto* cell = capture->take())
        {
            out.add (describe (cell->toMidiMessage()));
            capture->releaseTaken();
        }
        return out;
    };

    auto panel = open (node);
    struct Case
    {
        const char* name;
        std::function<void()> end;
    };
    // The lambdas capture `panel` by reference, so they act on whichever panel is open when the
    // case runs.
    const Case cases[] = {
        { "release", [&] { panel->getAuditionButton().setState (juce::Button::buttonNormal); } },
        { "another slot", [&] { panel->getPad (3).triggerClick(); } },
        { "another node", [&] { panel->setNode (addSampler()); } },
        { "closed", [&] { panel.reset(); } },
    };

    for (const auto& c : cases)
    {
        // Reopens the panel after a case that destroyed it, so the closing case may stand anywhere
        // in the table.
        if (panel == nullptr)
            panel = open (node);
        panel->selectSound (1);
        // JUCE buttons report a state only when it changes. A case that ends without a release can
        // leave the button down, so it is set to normal first to make the press below count.
        panel->getAuditionButton().setState (juce::Button::buttonNormal);
        panel->getAuditionButton().setState (juce::Button::buttonDown);
        EXPECT_EQ (panel->getSoundingNote(), 38) << c.name;
        c.end();
        // triggerClick() is delivered through the message queue, so the note may end only after
        // messages have been pumped. The null check comes first because the closing case leaves no
        // panel to ask.
        pumpUntil ([&] { return panel == nullptr || panel->getSoundingNote() < 0; });
        const juce::StringArray expected { describe (juce::MidiMessage::noteOn (1, 38, 0.75f)),
                                           describe (juce::MidiMessage::noteOff (1, 38)) };
        EXPECT_EQ (take(), expected) << c.name;
        // One case moves the panel to another node; this brings it back to the one whose MIDI the
        // queue captures.
        if (panel != nullptr)
            panel->setNode (node);
    }
}

TEST_F (MarzelPanelFixture, AGoneNodeMakesThePanelWriteNothing)
{
    auto* node = addSampler();
    auto panel = open (node);
    p.project->removeNode (node);
    // Cleared after the removal, so that only reports caused by the edits below are counted.
    changes.clear();

    EXPECT_EQ (panel->getSamplerPlugin(), nullptr);
    panel->getRow (0).gainKnob.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_NE (panel->loadSample (0, writeTone ("gone.wav", 0.5f)), "");
    panel->getAuditionButton().setState (juce::Button::buttonDown);
    EXPECT_EQ (panel->getSoundingNote(), -1);
    // Neither call has an expectation of its own; they must simply get through without a node, and
    // the empty `changes` below covers them too.
    panel->refreshControls();
    panel->frameTick();
    EXPECT_FALSE (panel->getPad (0).isEnabled());
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (MarzelPanelFixture, TheOutputSectionMovesBelowUnder760)
{
    auto* node = addSampler();
    struct Case
    {
        int width, preferredHeight;
        bool outputBeside;
    };
    // 760 is the narrowest width with the output section at the side. One pixel less puts it
    // underneath, and the preferred height grows by 116, from 440 to 556.
    for (const auto& c : { Case { 1000, 440, true }, Case { 760, 440, true }, Case { 759, 556, false } })
    {
        auto panel = open (node, c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.preferredHeight) << c.width;
        const auto selected = panel->getSelectedSection().getBounds(), out = panel->getOutputSection().getBounds();
        EXPECT_EQ (out.getY() == selected.getY(), c.outputBeside) << c.width;
        EXPECT_FALSE (out.intersects (selected)) << c.width;
        EXPECT_LE (out.getBottom(), c.preferredHeight) << c.width;
        EXPECT_TRUE (panel->getSoundsSection().getBounds().contains (panel->getPad (7).getBounds())) << c.width;
        EXPECT_TRUE (selected.contains (panel->getPreview().getBounds())) << c.width;
        EXPECT_TRUE (out.contains (panel->getOutputControls().panKnob.getBounds())) << c.width;
    }
}

TEST_F (MarzelPanelFixture, PaintsEachThemeWithoutOverlappingText)
{
    auto* node = addSampler();
    const auto file = writeTone ("Tone.wav", 0.8f);
    std::vector<juce::Image> images;

    for (int theme = 0; theme < 3; ++theme)
    {
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;
        for (const int width : { 1000, 700 })
        {
            auto panel = open (node, width);
            // The node keeps the sample after its panel closes, so it is loaded for the first
            // panel and the later ones open with it in place.
            if (node->customSamples.empty())
            {
                ASSERT_EQ (panel->loadSample (0, file), "");
            }
            ASSERT_TRUE (pumpUntil ([&] { return panel->getPreview().getThumbnail().isFullyLoaded(); }));
            // The helper also adds an entry when it finds fewer than 10 text controls, so an empty
            // list shows both that there is no overlap and that the search found the controls.
            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty())
                << "theme " << theme << " width " << width << ": " << overlaps.joinIntoString ("; ");

            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, "marzel-panel-theme" + juce::String (theme) + "-" + juce::String (width));

            // The waveform is drawn in the thumb colour in the preview's middle.
            const auto preview = panel->getPreview().getBounds();
            const auto thumb = panel->getPreview().findColour (juce::Slider::thumbColourId);
            int wave = 0;
            // Counts matching pixels along one row a third of the way down, leaving out 14 pixels
            // at each end. More than half of the remaining columns must have exactly the thumb
            // colour.
            for (int x = preview.getX() + 14; x < preview.getRight() - 14; ++x)
                wave += image.getPixelAt (x, preview.getY() + preview.getHeight() / 3) == thumb;
            EXPECT_GT (wave, (preview.getWidth() - 28) / 2) << theme << " " << width;
            if (width == 1000)
                images.push_back (image);
        }
    }

    // One image per theme, as only the snapshots at width 1000 are kept. The pixel compared below
    // must differ between the first two themes.
    ASSERT_EQ (images.size(), 3u);
    EXPECT_NE (images[0].getPixelAt (5, 100), images[1].getPixelAt (5, 100));
}

TEST (MarzelPanelFactory, TheDrumSamplersNodeGetsThisPanel)
{
    ManualClockProject p;
    // The built-in types have to be registered before the project can load a node by its type
    // name.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* node = p.project->loadInternalPluginAsNode ("marzel");
    ASSERT_NE (node, nullptr);
    auto panel = NodeEditorPanel::create (node);
    EXPECT_NE (dynamic_cast<MarzelEditorPanel*> (panel.get()), nullptr);
}
