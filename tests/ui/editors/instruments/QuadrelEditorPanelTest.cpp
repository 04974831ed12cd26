/*
 * Tests the panel of the "quadrel" synth in both directions: a control edit must reach the
 * FourOscPlugin and its sound, and stored values must show in the controls. One edit writes the
 * panel's whole control set, so several tests check that neighbouring, out-of-range or modulated
 * values survive an edit or refresh of something else. Sound is judged on a copy restored from the
 * plugin's state, which means an edit must have reached that state to be heard. As in the other
 * fixture tests, `changes` collects "live" and "commit" reports and is cleared before the step
 * being judged.
 */
#include "ui/editors/instruments/QuadrelEditorPanel.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModTarget.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/FourOscPlugin.h"
#include "support/AudioMeasurements.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "support/StockPluginTestHelpers.h"
#include "UiTestHelpers.h"
#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Adds a known starting sound and three measurements to the shared panel fixture, so a test can
// state how an edit should change what is heard.
struct QuadrelPanelFixture : public InstrumentPanelFixture<QuadrelEditorPanel>
{
    PluginNode* addSynth() { return addInstrument ("quadrel"); }
    std::unique_ptr<QuadrelEditorPanel> open (PluginNode* node, int width = 1000)
    {
        return InstrumentPanelFixture<QuadrelEditorPanel>::open (node, width);
    }

    // The node must hold a FourOscPlugin, because the result of the cast is dereferenced at once.
    static engine::FourOscPlugin& synthOf (PluginNode& node)
    {
        return *dynamic_cast<engine::FourOscPlugin*> (node.getPlugin());
    }

    /** One saw on oscillator 1 through an open low-pass, a held envelope, set through the panel. */
    static void setPlainSaw (QuadrelEditorPanel& panel)
    {
        // Everything up to the last control is set without notification, so nothing is written
        // until the voices knob sends one and the whole set goes out as a single edit. JUCE
        // sliders notify only on a change, so that knob must not already stand at 4. Box ids are
        // one above the stored value: id 4 is wave shape 3, and id 1 is shape 0.
        for (int i = 0; i < QuadrelEditorPanel::numRows; ++i)
            panel.getRow (i).waveBox.setSelectedId (i == 0 ? 4 : 1, juce::dontSendNotification);
        auto& row = panel.getRow (0);
        row.levelSlider.setValue (-6.0, juce::dontSendNotification);
        row.tuneSlider.setValue (0.0, juce::dontSendNotification);
        row.fineSlider.setValue (0.0, juce::dontSendNotification);
        panel.getFilterTypeBox().setSelectedId (2, juce::dontSendNotification);
        // The cutoff is a note number: 110 is 41 semitones above A at 440 Hz, or about 4.7 kHz.
        panel.getCutoffKnob().getSlider().setValue (110.0, juce::dontSendNotification);
        panel.getResonanceKnob().getSlider().setValue (0.0, juce::dontSendNotification);
        panel.getEnvAmountKnob().getSlider().setValue (0.0, juce::dontSendNotification);
        // A sustain of 1.0 keeps the level constant after the attack, so measurements later in the
        // note don't depend on the decay.
        panel.getAmpEnvelope().setEnvelope (0.001f, 0.3f, 1.0f, 0.3f);
        panel.getVoiceModeBox().setSelectedId (3, juce::dontSendNotification);
        panel.getMasterLevelKnob().getSlider().setValue (-6.0, juce::dontSendNotification);
        // Any edit writes the whole control set.
        panel.getVoicesKnob().getSlider().setValue (4.0, juce::sendNotificationSync);
    }

    /** A copy of the node's synth, restored from its state, played one note for half a second. */
    juce::AudioBuffer<float> renderCopy (PluginNode& node)
    {
        auto state = node.getPlugin()->state.createCopy();
        // The copy must not carry the id of the plugin already in the edit, so that a separate
        // instance is made for rendering.
        state.removeProperty (engine::Plugin::idProperty, nullptr);
        auto copy = p.project->getEdit()->getPluginCache().createPluginFromState (state);
        EXPECT_NE (copy, nullptr);
        // Note 57 is the A at 220 Hz, which leaves room for an octave up within the range that
        // pitchHz() searches.
        return engine::stocktest::renderPlugin (*copy, 0.5, { engine::stocktest::noteOn (0.0, 57) });
    }

    /** Mean pitch content: the rms of the sample steps over the rms, which rises with the spectrum's centroid. */
    static double brightness (const juce::AudioBuffer<float>& b)
    {
        // Measurement starts at frame 4800, a tenth of a second in at 48 kHz, to leave out the
        // attack. levelDb() and pitchHz() skip the same stretch.
        return test::brightness (b, 4800, b.getNumSamples());
    }

    static double levelDb (const juce::AudioBuffer<float>& b)
    {
        return engine::audiotest::rmsDb (b, 0, 4800, b.getNumSamples() - 4800);
    }

    static double pitchHz (const juce::AudioBuffer<float>& b)
    {
        // Uses 16384 frames from 4800 onwards and so ends at 21184, inside the 24000 frames of a
        // half-second render. The search from 50 to 2000 Hz takes in both 220 Hz and its octave.
        return engine::audiotest::dominantFrequency (b.getReadPointer (0, 4800), 16384, 48000.0, 50.0, 2000.0);
    }
};
} // namespace

// Each case turns one control from the plain saw and checks the stored value, the change report
// and the effect on a rendered note.
TEST_F (QuadrelPanelFixture, EachControlMovesItsParameterAndTheSound)
{
    using Measure = double (*) (const juce::AudioBuffer<float>&);
    // `turn` makes the edit, `stored` reads the parameter it should have reached, and `measure` is
    // applied to both renders. The ratio limits apply to brightness and pitch; level cases take a
    // separate path below.
    struct Case
    {
        const char* what;
        std::function<void (QuadrelEditorPanel&)> turn;
        std::function<float (engine::FourOscPlugin&)> stored;
        float expected;
        Measure measure;
        double minimumRatio, maximumRatio; // of the measure, turned over plain
    };

    // Expected values follow from the controls' units. Box id 1 is stored as 0 and id 2 as 1.
    // Cutoff note 45 is two octaves below 440 Hz, so 110 Hz, which must dull the saw. A tune of 12
    // semitones doubles the pitch, hence a ratio between 1.95 and 2.05. The level cases carry
    // limits of a billion because no ratio is taken for them.
    const Case cases[] = {
        { "cutoff down",
          [] (auto& panel) { panel.getCutoffKnob().getSlider().setValue (45.0, juce::sendNotificationSync); },
          [] (auto& s) { return s.filterFreqValue.get(); }, 45.0f, brightness, 0.0, 0.6 },
        { "filter off", [] (auto& panel) { panel.getFilterTypeBox().setSelectedId (1, juce::sendNotificationSync); },
          [] (auto& s) { return (float) s.filterTypeValue.get(); }, 0.0f, brightness, 1.0, 10.0 },
        { "osc 1 sine", [] (auto& panel) { panel.getRow (0).waveBox.setSelectedId (2, juce::sendNotificationSync); },
          [] (auto& s) { return (float) s.oscParams[0]->waveShapeValue.get(); }, 1.0f, brightness, 0.0, 0.5 },
        { "osc 1 level",
          [] (auto& panel) { panel.getRow (0).levelSlider.setValue (-30.0, juce::sendNotificationSync); },
          [] (auto& s) { return s.oscParams[0]->levelValue.get(); }, -30.0f, levelDb, -1.0e9, 1.0e9 },
        { "osc 1 tune", [] (auto& panel) { panel.getRow (0).tuneSlider.setValue (12.0, juce::sendNotificationSync); },
          [] (auto& s) { return s.oscParams[0]->tuneValue.get(); }, 12.0f, pitchHz, 1.95, 2.05 },
        { "master level",
          [] (auto& panel) { panel.getMasterLevelKnob().getSlider().setValue (-30.0, juce::sendNotificationSync); },
          [] (auto& s) { return s.masterLevelValue.get(); }, -30.0f, levelDb, -1.0e9, 1.0e9 },
    };

    for (const auto& c : cases)
    {
        auto* node = addSynth();
        ASSERT_NE (node, nullptr);
        auto panel = open (node);
        setPlainSaw (*panel);
        const auto plain = renderCopy (*node);
        // Guards the ratios below: with a silent reference they would say nothing about the edit.
        ASSERT_GT (engine::audiotest::peakAbs (plain), 0.01f) << c.what;

        // Setting up the plain saw is itself an edit, so its report is dropped here.
        changes.clear();
        c.turn (*panel);
        EXPECT_NEAR (c.stored (synthOf (*node)), c.expected, 1.0e-3) << c.what;
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.what;

        const auto turned = renderCopy (*node);
        // Levels are already logarithmic, so they are subtracted and not divided. Going from -6 to
        // -30 should lower the level by 24 dB; at least 18 is asked for.
        if (c.measure == levelDb)
            EXPECT_LT (levelDb (turned), levelDb (plain) - 18.0) << c.what;
        else
        {
            const double ratio = c.measure (turned) / c.measure (plain);
            EXPECT_GT (ratio, c.minimumRatio) << c.what;
            EXPECT_LT (ratio, c.maximumRatio) << c.what;
        }
    }
}

TEST_F (QuadrelPanelFixture, DraggingOneLevelKnobChangesOnlyThatOscillator)
{
    auto* node = addSynth();
    auto panel = open (node);
    setPlainSaw (*panel);
    auto& synth = synthOf (*node);
    // In order: the level about to be dragged, then a value of another oscillator and one of the
    // filter, which must both come through unchanged even though an edit writes every control.
    const float before[] = { synth.oscParams[1]->levelValue.get(), synth.oscParams[0]->tuneValue.get(),
                             synth.filterFreqValue.get() };
    changes.clear();

    auto& slider = panel->getRow (1).levelSlider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (mouseEventOn (slider, centre, centre));
    // Moves 40 pixels up, since y grows downwards, while the press point stays at the centre. Up
    // must raise the level.
    slider.mouseDrag (mouseEventOn (slider, centre.translated (0, -40), centre));
    slider.mouseUp (mouseEventOn (slider, centre.translated (0, -40), centre));

    EXPECT_GT (synth.oscParams[1]->levelValue.get(), before[0]);
    EXPECT_FLOAT_EQ (synth.oscParams[0]->tuneValue.get(), before[1]);
    EXPECT_FLOAT_EQ (synth.filterFreqValue.get(), before[2]);
    // A drag may report any number of live changes, but the panel must not commit from the slider
    // itself.
    EXPECT_FALSE (changes.isEmpty());
    EXPECT_EQ (changes.indexOf ("commit"), -1);
}

TEST_F (QuadrelPanelFixture, EnvelopeSustainIsWrittenInPercent)
{
    auto* node = addSynth();
    auto panel = open (node);
    auto& synth = synthOf (*node);

    // setEnvelope() only places the curve, so onChange is called by hand in the way a user's drag
    // would end up there. The envelope works with 0..1 and the plugin with percent, so 0.5 is
    // stored as 50.
    panel->getAmpEnvelope().setEnvelope (0.01f, 0.2f, 0.5f, 0.4f);
    panel->getAmpEnvelope().onChange ("sustain", 0.5f);
    EXPECT_NEAR (synth.ampSustainValue.get(), 50.0f, 1.0e-3);
    // The release is written along with the sustain although the callback names just the sustain.
    // It is passed on as it is, without the factor of 100.
    EXPECT_NEAR (synth.ampReleaseValue.get(), 0.4f, 1.0e-4);

    // The opposite direction: a stored 75 percent must come back as 0.75 after a refresh.
    synth.filterSustain->setParameter (75.0f, juce::sendNotification);
    panel->refreshControls();
    EXPECT_NEAR (panel->getFilterEnvelope().getSustain(), 0.75f, 1.0e-4);
}

TEST_F (QuadrelPanelFixture, APresetIsOneUndoStepAndShowsInTheControls)
{
    auto* node = addSynth();
    // Starts from a different preset, so that applying preset 2 later really changes the sound.
    InternalPluginHelpers::applyQuadrelPreset (synthOf (*node), 0);
    auto panel = open (node);
    // The panel is put on the desktop and shown so that the popup menu has a component on screen
    // to open from.
    panel->addToDesktop (0);
    panel->setVisible (true);
    changes.clear();

    panel->getOutputControls().presetsButton.triggerClick();
    // Both the opening and the closing of the menu happen through the message queue, so each has
    // to be awaited before going on.
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() == nullptr; }));
    EXPECT_TRUE (changes.isEmpty()); // dismissed: nothing

    panel->applyPreset (2); // "Blade", as the menu's third built-in preset applies it
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    auto& synth = synthOf (*node);
    // A second synth gets the same preset directly, without a panel. Comparing against it avoids
    // repeating the preset's numbers here.
    auto& blade = synthOf (*addSynth());
    InternalPluginHelpers::applyQuadrelPreset (blade, 2);
    EXPECT_FLOAT_EQ (synth.filterFreqValue.get(), blade.filterFreqValue.get());
    EXPECT_FLOAT_EQ (synth.ampReleaseValue.get(), blade.ampReleaseValue.get());
    EXPECT_EQ (synth.oscParams[1]->waveShapeValue.get(), blade.oscParams[1]->waveShapeValue.get());
    EXPECT_EQ (panel->getFilterTypeBox().getSelectedId(), synth.filterTypeValue.get() + 1);
    EXPECT_EQ (panel->getRow (0).waveBox.getSelectedId(), synth.oscParams[0]->waveShapeValue.get() + 1);
    EXPECT_FLOAT_EQ ((float) panel->getCutoffKnob().getSlider().getValue(), synth.filterFreqValue.get());

    changes.clear();
    // Indexes without a preset are ignored and produce no undo step.
    panel->applyPreset (10);
    panel->applyPreset (-1);
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (QuadrelPanelFixture, RandomizeStaysInRangeKeepsTheMasterLevelAndOneOscillatorSounding)
{
    auto* node = addSynth();
    auto panel = open (node);
    auto& synth = synthOf (*node);
    // An unusual master level, so that it can be recognised if randomizing overwrites it.
    synth.masterLevel->setParameter (-13.0f, juce::sendNotification);

    // The draws are random, so one pass proves little; 40 rounds give an out-of-range value a good
    // chance to show.
    for (int round = 0; round < 40; ++round)
    {
        changes.clear();
        panel->randomize();
        EXPECT_EQ (changes, juce::StringArray ("commit"));
        EXPECT_FLOAT_EQ (synth.masterLevelValue.get(), -13.0f);
        // Shape 0 is what silences the unused oscillators in the plain saw, so at least 1 here,
        // with a level of no less than -18 dB, keeps the first oscillator sounding.
        EXPECT_GE (synth.oscParams[0]->waveShapeValue.get(), 1);
        EXPECT_FLOAT_EQ (synth.oscParams[0]->fineTuneValue.get(), 0.0f);
        EXPECT_GE (synth.oscParams[0]->levelValue.get(), -18.0f);
        EXPECT_LE (synth.oscParams[0]->levelValue.get(), -3.0f);
        EXPECT_GE (synth.filterTypeValue.get(), 0);
        EXPECT_LE (synth.filterTypeValue.get(), 4);
        EXPECT_GE (synth.voiceModeValue.get(), 0);
        EXPECT_LE (synth.voiceModeValue.get(), 2);
        EXPECT_GE (synth.voicesValue.get(), 4);
        EXPECT_LE (synth.voicesValue.get(), 8);
        EXPECT_GE (synth.ampAttackValue.get(), 0.001f);
        EXPECT_LE (synth.ampAttackValue.get(), 1.5f);
        EXPECT_LE (synth.filterResonanceValue.get(), 55.0f);
        // The controls show what was drawn.
        EXPECT_EQ (panel->getFilterTypeBox().getSelectedId(), synth.filterTypeValue.get() + 1);
        // The envelope shows 0..1 and the plugin stores percent, hence the factor of 100.
        EXPECT_NEAR (panel->getAmpEnvelope().getSustain() * 100.0f, synth.ampSustainValue.get(), 1.0e-3);
    }
}

// Stored numbers that match no entry must survive an unrelated edit. A box with nothing selected
// has id 0, and since ids are one above the stored value, writing that back plainly would store
// -1.
TEST_F (QuadrelPanelFixture, HostileStoredSettingsAreShownAndNeverBecomeMinusOne)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    // Set before the panel opens, so that it meets these values on its first reading.
    synth.oscParams[2]->waveShapeValue = 6;
    synth.oscParams[1]->waveShapeValue = -2;
    synth.filterTypeValue = 99;
    synth.voiceModeValue = -3;
    synth.voicesValue = 40;

    auto panel = open (node);
    // The wave boxes name the unknown number, while the filter and voice mode boxes have nothing
    // selected, which JUCE reports as id 0.
    EXPECT_EQ (panel->getRow (2).waveBox.getText(), "Unknown (6)");
    EXPECT_EQ (panel->getRow (1).waveBox.getText(), "Unknown (-2)");
    EXPECT_EQ (panel->getFilterTypeBox().getSelectedId(), 0);
    EXPECT_EQ (panel->getVoiceModeBox().getSelectedId(), 0);

    // A value no factory patch has, so the knob really moves.
    panel->getResonanceKnob().getSlider().setValue (41.7, juce::sendNotificationSync);
    EXPECT_EQ (synth.oscParams[2]->waveShapeValue.get(), 6); // written back unchanged
    EXPECT_EQ (synth.oscParams[1]->waveShapeValue.get(), -2);
    EXPECT_EQ (synth.filterTypeValue.get(), 99);
    EXPECT_EQ (synth.voiceModeValue.get(), -3);
    // The voice count is the exception: it is shown on a knob and not in a list, so 40 comes back
    // limited to 16.
    EXPECT_EQ (synth.voicesValue.get(), 16);

    // Choosing in an empty box writes the choice.
    panel->getFilterTypeBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (synth.filterTypeValue.get(), 2);
}

// Covers two ways of losing the synth: the node is removed while the panel is open, and the panel
// is given a live node that holds another kind of plugin.
TEST_F (QuadrelPanelFixture, AGoneNodeOrAnotherPluginMakesTheControlsWriteNothing)
{
    auto* node = addSynth();
    auto panel = open (node);
    p.project->removeNode (node);
    changes.clear();

    panel->getCutoffKnob().getSlider().setValue (20.0, juce::sendNotificationSync);
    panel->randomize();
    panel->applyPreset (0);
    // Called without an expectation of its own; a frame update must get through without a node.
    panel->frameTick();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (panel->getFourOscPlugin(), nullptr);

    auto* reverb = p.project->loadInternalEffectAsNode ("reverb")->asPluginNode();
    panel->setNode (reverb);
    // The oscillator controls still exist and can be moved, but with a reverb behind the panel
    // there is nothing for them to write to.
    panel->getRow (0).levelSlider.setValue (-20.0, juce::sendNotificationSync);
    EXPECT_TRUE (changes.isEmpty());
}

TEST (QuadrelCutoffText, ReadsHertzThenKilohertz)
{
    struct Case
    {
        double note;
        const char* text;
    };
    // The frequency is 440 * 2^((note - 69) / 12). Note 83 gives 987.767, still below 1000 and so
    // in hertz; 83.3 gives about 1005, which becomes "1.01 kHz" with two decimals. Note 57 is an
    // octave below 440.
    const Case cases[] = { { 69.0, "440 Hz" },
                           { 135.076232, "20.00 kHz" },
                           { 57.0, "220 Hz" },
                           { 83.3, "1.01 kHz" },
                           { 83.0, "987.767 Hz" } };
    for (const auto& c : cases)
        EXPECT_EQ (QuadrelEditorPanel::cutoffText (c.note), c.text) << c.note;
}

TEST_F (QuadrelPanelFixture, LayoutFollowsThePanelWidth)
{
    struct Case
    {
        int width, preferredHeight;
        bool filterRowShared;
    };
    // Four widths for three arrangements: 1200 and 900 share a height of 558, 850 needs 758 with
    // the filter and its envelope still in one row, and 700 needs 886 because those two are
    // stacked as well.
    const Case cases[] = { { 1200, 558, true }, { 900, 558, true }, { 850, 758, true }, { 700, 886, false } };

    auto* node = addSynth();
    for (const auto& c : cases)
    {
        auto panel = open (node, c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.preferredHeight) << c.width;
        const auto filter = panel->getSection (1).getBounds(), filterEnvelope = panel->getSection (3).getBounds();
        EXPECT_EQ (filter.getY() == filterEnvelope.getY(), c.filterRowShared) << c.width;
        // Everything fits in the preferred height.
        EXPECT_LE (panel->getSection (5).getBottom(), c.preferredHeight) << c.width;
        // Fitting alone could be met by squeezing the last section to nothing, so it must also
        // keep a usable height.
        EXPECT_GT (panel->getSection (5).getHeight(), 60) << c.width;
    }
}

TEST_F (QuadrelPanelFixture, PaintsEachThemeWithoutOverlappingText)
{
    auto* node = addSynth();
    // Applied once before the loops; every panel opened below shows the same preset, so the images
    // differ by theme and width alone.
    InternalPluginHelpers::applyQuadrelPreset (synthOf (*node), 4);
    std::vector<juce::Image> images;

    for (int theme = 0; theme < 3; ++theme)
    {
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;
        for (const int width : { 1000, 760 })
        {
            auto panel = open (node, width);

            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty())
                << "theme " << theme << " width " << width << ": " << overlaps.joinIntoString ("; ");

            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, "quadrel-panel-theme" + juce::String (theme) + "-" + juce::String (width));
            // The narrower width is checked for overlapping text and saved as an image. The pixel
            // checks and the comparison between themes use width 1000.
            if (width != 1000)
                continue;
            images.push_back (image);

            // The amplitude envelope's curve in the accent colour.
            const auto envelope = panel->getAmpEnvelope().getBounds();
            const auto area = image.getClippedImage (envelope);
            // Counts the pixels that are not accent-coloured. Staying more than 100 below the area
            // means that over 100 pixels do have the accent colour, as a drawn curve would give.
            EXPECT_LT (countPixelsUnlike (area, KalvoTheme::accent()), envelope.getWidth() * envelope.getHeight() - 100)
                << theme;
            // The oscillator labels are written.
            const auto label = panel->getRow (0).label.getBounds();
            // The label's top left pixel serves as its background colour; more than 10 pixels that
            // differ from it show that text was drawn.
            EXPECT_GT (countPixelsUnlike (image.getClippedImage (label), image.getPixelAt (label.getX(), label.getY())),
                       10)
                << theme;
        }
    }

    // One image per theme. The first theme must differ from each of the other two at a fixed point
    // near the left edge.
    ASSERT_EQ (images.size(), 3u);
    EXPECT_NE (images[0].getPixelAt (5, 100), images[1].getPixelAt (5, 100));
    EXPECT_NE (images[0].getPixelAt (5, 100), images[2].getPixelAt (5, 100));
}

TEST (QuadrelPanelFactory, TheSynthsNodeGetsThisPanel)
{
    ManualClockProject p;
    // The built-in types have to be registered before the project can load a node by its type
    // name.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* node = p.project->loadInternalPluginAsNode ("quadrel");
    ASSERT_NE (node, nullptr);
    auto panel = NodeEditorPanel::create (node);
    EXPECT_NE (dynamic_cast<QuadrelEditorPanel*> (panel.get()), nullptr);
}

// The knob shows the modulated value while the plugin keeps the base value, and following the
// modulation must not count as an edit.
TEST_F (QuadrelPanelFixture, AModulatedCutoffMovesItsKnobWithoutWritingThePlugin)
{
    auto* node = addSynth();
    auto panel = open (node);
    auto& synth = synthOf (*node);
    synth.filterFreq->setParameter (60.0f, juce::sendNotification);
    panel->refreshControls();

    auto& matrix = p.project->getModulationMatrix();
    const auto targetId = node->idString + ":plugin:filterFreq";
    auto target =
        std::make_shared<ModTarget> (targetId, "Filter Frequency", 0.0f, engine::FourOscPlugin::maxFilterNote, 60.0f);
    // Registers the target unless the matrix already has one under this id. The pointer is then
    // fetched from the matrix, so the test works on the registered object in either case.
    if (matrix.getTarget (targetId) == nullptr)
        matrix.registerTarget (target);
    auto* registered = matrix.getTarget (targetId);
    ASSERT_NE (registered, nullptr);
    auto* lfo = matrix.addLFOSource ("LFO");
    matrix.addRoute (lfo->id, targetId, 1.0f);
    // Set again because a target that was already registered may have a different base value than
    // the one built above.
    registered->setBaseValue (60.0f);

    auto& knob = panel->getCutoffKnob();
    // Replaces the current modulation with a fixed offset, lets the panel tick and takes a picture
    // of the knob. Setting the offset by hand makes the result independent of the LFO's timing.
    const auto frame = [&] (float offset)
    {
        registered->clearModulation();
        registered->addModulation (offset);
        panel->refreshTick();
        return knob.createComponentSnapshot (knob.getLocalBounds());
    };

    changes.clear();
    // The two initialisers run from left to right, so the knob is left in the state of the second
    // one: base 60 plus 40 gives the 100 checked below.
    const auto low = frame (-40.0f), high = frame (40.0f);
    EXPECT_NEAR (knob.getSlider().getValue(), 100.0, 0.2);
    EXPECT_TRUE (knob.isModulationIndicatorVisible());

    int differing = 0;
    for (int y = 0; y < low.getHeight(); ++y)
        for (int x = 0; x < low.getWidth(); ++x)
            differing += low.getPixelAt (x, y) != high.getPixelAt (x, y) ? 1 : 0;
    // The picture itself must change between offsets of -40 and 40; a correct slider value alone
    // would not show that the knob was repainted.
    EXPECT_GT (differing, 20);
    EXPECT_FLOAT_EQ (synth.filterFreqValue.get(), 60.0f);
    EXPECT_TRUE (changes.isEmpty());
}
