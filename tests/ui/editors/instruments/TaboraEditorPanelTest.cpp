/*
 * Drives the Tabora editor panel through its knobs, boxes, toggles, envelopes and whole-patch
 * actions, then compares three things: the values in the plugin, the values shown in the panel and
 * the change notices raised on the way. A test adds a synth node, opens a panel on it and acts on
 * the panel; the notices collect in `changes` as "live" for a control being moved and "commit" for
 * a preset or a randomize. Because a new synth starts from a random patch, tests that need a known
 * start set one first, and they clear `changes` just before the action they measure. The later
 * tests cover the wave drawing, the layout at several widths, the painting in three themes and the
 * choice of this panel for a "tabora" node.
 */
#include "ui/editors/instruments/TaboraEditorPanel.h"

#include "audio/tabora/TaboraPlugin.h"
#include "audio/tabora/WavetableBank.h"
#include "composition/plugins/PluginNode.h"
#include "support/AudioMeasurements.h"
#include "support/StockPluginTestHelpers.h"
#include "UiTestHelpers.h"
#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "ui/editors/instruments/WavetableDisplay.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct TaboraPanelFixture : public InstrumentPanelFixture<TaboraEditorPanel>
{
    PluginNode* addSynth() { return addInstrument ("tabora"); }
    std::unique_ptr<TaboraEditorPanel> open (PluginNode* node, int width = 1200)
    {
        return InstrumentPanelFixture<TaboraEditorPanel>::open (node, width);
    }

    // The node must hold a TaboraPlugin, since the result of the cast is dereferenced directly.
    // The reference belongs to the node's plugin and must not be used once the node is gone.
    static TaboraPlugin& synthOf (PluginNode& node) { return *dynamic_cast<TaboraPlugin*> (node.getPlugin()); }

    /** A parameter's value when the synth has it, else -1000. */
    static float parameter (TaboraPlugin& synth, const char* id)
    {
        auto p = synth.getAutomatableParameterByID (id);
        // -1000 lies far outside the values the tests expect, so an unknown id turns up as a
        // failed comparison with a readable number and not as a null dereference.
        return p != nullptr ? p->getCurrentValue() : -1000.0f;
    }

    // Moves a knob as a user would. The synchronous notification runs the panel's handler before
    // this returns, so callers can read the synth on the next line. A slider sends nothing when it
    // already has the value. ASSERT_NE leaves just this helper, so a wrong title marks the test as
    // failed but the caller carries on.
    static void turn (TaboraEditorPanel& panel, const juce::String& title, double value)
    {
        auto* knob = panel.findKnob (title);
        ASSERT_NE (knob, nullptr) << title;
        knob->getSlider().setValue (value, juce::sendNotificationSync);
    }

    // Half a second of sound with one note-on at time 0 and no note-off, so the note is held
    // throughout and its release never shapes the result.
    static juce::AudioBuffer<float> render (PluginNode& node)
    {
        return engine::stocktest::renderPlugin (*node.getPlugin(), 0.5, { engine::stocktest::noteOn (0.0, 57) });
    }
};
} // namespace

TEST_F (TaboraPanelFixture, EachKnobWritesItsSetting)
{
    using Read = std::function<float (TaboraPlugin&)>;
    // Settings live in the synth in two forms: automatable parameters, looked up by id, and plain
    // atomics. Both are wrapped in the same function type so that one loop can check them. The
    // lambda keeps the pointer to the id, which works because the ids are string literals.
    const auto param = [] (const char* id) -> Read { return [id] (TaboraPlugin& s) { return parameter (s, id); }; };
    struct Case
    {
        const char* title;
        double value;
        Read stored;
    };
    // The values avoid the knobs' minimums, because each case starts from there and needs a real
    // move. Integer settings such as the voice count are cast to float to fit the shared reader
    // type.
    const Case cases[] = {
        { "Osc 1 Morph", 0.37, param ("osc1Morph") },
        { "Osc 2 Morph", 0.81, param ("osc2Morph") },
        { "Osc 1 Tune", -7, [] (auto& s) { return s.osc1Tune.load(); } },
        { "Osc 2 Fine", 33, [] (auto& s) { return s.osc2Fine.load(); } },
        { "Osc 1 Level", 0.42, param ("osc1Level") },
        { "Osc 2 Unison", 3, [] (auto& s) { return (float) s.osc2Unison.load(); } },
        { "Osc 1 Detune", 0.55, param ("osc1Detune") },
        { "Osc 2 Pan", -0.6, param ("osc2Pan") },
        { "Filter Frequency", 640, param ("filterFreq") },
        { "Filter Resonance", 0.45, param ("filterReso") },
        { "Filter Envelope Amount", 0.7, param ("filterEnvAmount") },
        { "LFO Rate", 6.5, param ("lfoRate") },
        { "LFO Depth", 0.9, param ("lfoDepth") },
        { "Chorus Speed", 2.5, [] (auto& s) { return s.chorusSpeed.load(); } },
        { "Chorus Depth", 0.8, [] (auto& s) { return s.chorusDepth.load(); } },
        { "Chorus Mix", 0.6, param ("chorusMix") },
        { "Reverb Size", 0.9, [] (auto& s) { return s.reverbSize.load(); } },
        { "Reverb Damp", 0.1, [] (auto& s) { return s.reverbDamping.load(); } },
        { "Reverb Mix", 0.66, param ("reverbMix") },
        { "Voices", 11, [] (auto& s) { return (float) s.numVoices.load(); } },
        { "Master Level", 0.25, param ("masterLevel") },
    };

    auto* node = addSynth();
    auto& synth = synthOf (*node);
    auto panel = open (node);
    for (const auto& c : cases)
    {
        // The start-up patch is drawn at random: begin each case from the knob's minimum.
        turn (*panel, c.title, panel->findKnob (c.title)->getSlider().getMinimum());
        // Going to the minimum may itself have raised a "live", which must not be counted. Without
        // that first move, a random patch that already had 11 voices would make setting "Voices"
        // to 11 a move of no distance, with no notice at all.
        changes.clear();
        turn (*panel, c.title, c.value);
        EXPECT_NEAR (c.stored (synth), c.value, 1.0e-3) << c.title;
        // Exactly one notice is expected: two would mean that a single move is reported twice, and
        // a "commit" would make it an undo step of its own.
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.title;
    }
}

TEST_F (TaboraPanelFixture, BoxesTogglesAndEnvelopesWriteTheirSettings)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    auto panel = open (node);

    struct Case
    {
        const char* title;
        int id;
        // A pointer to member names the atomic that belongs to the box, so the loop can read six
        // different settings with the same line.
        std::atomic<int> TaboraPlugin::*setting;
    };
    const Case cases[] = {
        { "Osc 1 Wavetable", 5, &TaboraPlugin::osc1Wavetable }, { "Osc 2 Wavetable", 8, &TaboraPlugin::osc2Wavetable },
        { "Filter Type", 4, &TaboraPlugin::filterType },        { "LFO Waveform", 5, &TaboraPlugin::lfoWave },
        { "LFO Destination", 3, &TaboraPlugin::lfoDest },       { "Voice Mode", 1, &TaboraPlugin::voiceMode },
    };
    for (const auto& c : cases)
    {
        auto* box = panel->findBox (c.title);
        ASSERT_NE (box, nullptr) << c.title;
        box->setSelectedId (c.id, juce::sendNotificationSync);
        // Box ids start at 1, as JUCE keeps 0 for "nothing selected", while the synth stores
        // indexes from 0. Id 8 of "Osc 2 Wavetable" must therefore be stored as 7.
        EXPECT_EQ ((synth.*c.setting).load(), c.id - 1) << c.title;
    }

    panel->getChorusToggle().setToggleState (true, juce::sendNotificationSync);
    panel->getReverbToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (synth.chorusEnabled.load());
    EXPECT_TRUE (synth.reverbEnabled.load());

    // Sustain passes as a level both ways; release reaches 10 s.
    panel->getAmpEnvelope().setEnvelope (0.02f, 0.4f, 0.35f, 8.0f);
    panel->getFilterEnvelope().setEnvelope (0.5f, 1.0f, 0.9f, 9.5f);
    // The envelope values are checked after this knob move, so that they are known to survive a
    // write from another control as well.
    turn (*panel, "Voices", 5);
    EXPECT_FLOAT_EQ (synth.ampSustain.load(), 0.35f);
    EXPECT_FLOAT_EQ (synth.ampRelease.load(), 8.0f);
    EXPECT_FLOAT_EQ (synth.filtSustain.load(), 0.9f);
    EXPECT_FLOAT_EQ (synth.filtRelease.load(), 9.5f);
    // Now the other direction: the synth is changed behind the panel's back, and refreshControls()
    // has to bring 0.6 into the envelope that still holds 0.35.
    synth.ampSustain = 0.6f;
    panel->refreshControls();
    EXPECT_FLOAT_EQ (panel->getAmpEnvelope().getSustain(), 0.6f);
}

TEST_F (TaboraPanelFixture, CutoffAndLevelsChangeTheSound)
{
    struct Case
    {
        const char* title;
        double plain, turned;
        bool brightnessDrops; // else the level drops by 12 dB or more
    };
    // Taken as linear gains, 0.8 to 0.1 is a drop of about 18 dB and 1.0 to 0.1 one of 20 dB, so
    // both clear the 12 dB limit with room for the rest of the signal path.
    const Case cases[] = {
        { "Filter Frequency", 12000, 300, true },
        { "Master Level", 0.8, 0.1, false },
        { "Osc 1 Level", 1.0, 0.1, false },
    };

    for (const auto& c : cases)
    {
        // A new synth for each case keeps the turned-down value of one case, such as the 300 Hz
        // cutoff, out of the next one's baseline.
        auto* node = addSynth();
        auto panel = open (node);
        // A plain saw-like wave through an open low pass.
        panel->findBox ("Osc 1 Wavetable")->setSelectedId (1, juce::dontSendNotification);
        // The boxes and toggles are changed silently here and rely on the knob moves further down
        // to carry their values into the synth. Render before any knob has moved and the random
        // patch may still be heard.
        panel->findBox ("Filter Type")->setSelectedId (2, juce::dontSendNotification);
        panel->getChorusToggle().setToggleState (false, juce::dontSendNotification);
        panel->getReverbToggle().setToggleState (false, juce::dontSendNotification);
        // A 1 ms attack and full sustain give a level that stays steady while the note is held, so
        // the two renders differ by the knob and not by the envelope.
        panel->getAmpEnvelope().setEnvelope (0.001f, 0.3f, 1.0f, 0.3f);
        turn (*panel, "Osc 1 Unison", 1);
        // With the second oscillator silent, "Osc 1 Level" governs the whole sound. Left at a
        // random level, that oscillator could mask the drop the last case looks for.
        turn (*panel, "Osc 2 Level", 0.0);
        // The filter envelope and the LFO could move the cutoff or the level during the note, so
        // their amounts go to zero before anything is compared.
        turn (*panel, "Filter Envelope Amount", 0.0);
        turn (*panel, "LFO Depth", 0.0);
        turn (*panel, "Osc 1 Morph", 1.0);
        turn (*panel, "Filter Frequency", 12000);
        turn (*panel, "Osc 1 Level", 1.0);
        turn (*panel, "Master Level", 0.8);
        // The plain values repeat those set just above, so this confirms the baseline for the knob
        // under test and leaves the others alone.
        turn (*panel, c.title, c.plain);
        const auto before = render (*node);
        // A drop means nothing if there was no sound to begin with, so a near-silent baseline ends
        // the test here.
        ASSERT_GT (engine::audiotest::peakAbs (before), 0.01f) << c.title;

        turn (*panel, c.title, c.turned);
        const auto after = render (*node);
        // Closing the filter takes away high frequencies more surely than loudness, so that case
        // asks for a brightness at least 30 % lower. The level cases compare RMS in decibels.
        if (c.brightnessDrops)
            EXPECT_LT (brightness (after, 4800, 24000), 0.7 * brightness (before, 4800, 24000)) << c.title;
        else
            EXPECT_LT (engine::audiotest::rmsDb (after, 0, 4800, 19200),
                       engine::audiotest::rmsDb (before, 0, 4800, 19200) - 12.0f)
                << c.title;
    }
}

TEST_F (TaboraPanelFixture, APresetIsOneUndoStepAndShownAtOnce)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    auto panel = open (node);

    changes.clear();
    panel->applyPreset (2);
    // A preset sets many controls, yet the whole patch must arrive as a single "commit". A notice
    // for each control would leave the user with many undo steps for one choice.
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    EXPECT_NEAR (panel->findKnob ("Filter Frequency")->getSlider().getValue(), parameter (synth, "filterFreq"), 1.0);
    // The tolerance admits a knob that shows a rounded value: rounding to two decimals is off by
    // at most 0.005.
    EXPECT_NEAR (panel->findKnob ("Osc 1 Morph")->getSlider().getValue(), parameter (synth, "osc1Morph"), 0.006);
    EXPECT_EQ (panel->findBox ("Osc 1 Wavetable")->getSelectedId(), synth.osc1Wavetable.load() + 1);
    // The box shows index + 1 but the display holds the index itself, so the two are compared with
    // the synth differently.
    EXPECT_EQ (panel->getStrip (0).display->getTableIndex(), synth.osc1Wavetable.load());

    changes.clear();
    // Comparing the complete state as text catches a change to any saved setting, including those
    // that this test never names.
    const auto state = synth.toValueTree().toXmlString();
    // Neither 12 nor -1 names a preset. Such an index has to be ignored entirely, with no notice
    // and no partly applied patch.
    panel->applyPreset (12);
    panel->applyPreset (-1);
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (synth.toValueTree().toXmlString(), state);
}

TEST_F (TaboraPanelFixture, RandomizeStaysInRangeAndKeepsTheMasterLevel)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    auto panel = open (node);
    turn (*panel, "Master Level", 0.55);

    // One draw could land in range by luck, so the limits are checked over 40 draws. The master
    // level is set once, before the loop, and must outlast them all.
    for (int round = 0; round < 40; ++round)
    {
        changes.clear();
        panel->randomize();
        EXPECT_EQ (changes, juce::StringArray ("commit"));
        EXPECT_NEAR (parameter (synth, "masterLevel"), 0.55f, 1.0e-4);
        EXPECT_EQ (synth.osc1Fine.load(), 0.0f);
        // isPositiveAndBelow accepts 0 and excludes the limit, so 8 stands for the table indexes 0
        // to 7.
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.osc1Wavetable.load(), 8));
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.osc2Wavetable.load(), 8));
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.filterType.load(), 4));
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.lfoWave.load(), 5));
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.lfoDest.load(), 4));
        EXPECT_TRUE (juce::isPositiveAndBelow (synth.voiceMode.load(), 3));
        EXPECT_GE (parameter (synth, "osc1Level"), 0.5f);
        // A missing parameter would read as -1000 and fail the lower limit too.
        const float cutoff = parameter (synth, "filterFreq");
        EXPECT_TRUE (cutoff >= 500.0f && cutoff <= 12000.0f) << cutoff;
        EXPECT_TRUE (synth.ampRelease.load() > 0.0f && synth.ampRelease.load() <= 1.5f);
        // Every knob shows what was drawn, inside its range.
        for (const char* title :
             { "Osc 1 Morph", "Osc 2 Fine", "Filter Resonance", "LFO Rate", "Chorus Mix", "Voices" })
        {
            auto& slider = panel->findKnob (title)->getSlider();
            EXPECT_GE (slider.getValue(), slider.getMinimum()) << title;
            EXPECT_LE (slider.getValue(), slider.getMaximum()) << title;
        }
        // Being in range does not show that a knob was refreshed, so one of them is also compared
        // with the value the synth now holds.
        EXPECT_NEAR (panel->findKnob ("LFO Rate")->getSlider().getValue(), parameter (synth, "lfoRate"), 0.006);
    }
}

TEST_F (TaboraPanelFixture, HostileStoredChoicesAreNeverWrittenBack)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    // These values must be stored before the panel opens, so that its first fill of the controls
    // already has to cope with them.
    synth.osc1Wavetable = 99;
    synth.filterType = -3;
    synth.lfoWave = 77;
    synth.lfoDest = -1;
    synth.voiceMode = 9;
    synth.numVoices = 40;
    auto panel = open (node);
    // Index 99 would need item id 100, which the box does not have, so it shows no selection (id
    // 0). Taking that 0 for a choice would store -1.
    EXPECT_EQ (panel->findBox ("Osc 1 Wavetable")->getSelectedId(), 0);

    changes.clear();
    // Moving an unrelated knob makes the panel write its settings. A box that could not show its
    // stored choice must leave that choice as it was, which the next five checks confirm.
    turn (*panel, "Reverb Mix", 0.77);
    ASSERT_EQ (changes, juce::StringArray ("live"));
    EXPECT_EQ (synth.osc1Wavetable.load(), 99);
    EXPECT_EQ (synth.filterType.load(), -3);
    EXPECT_EQ (synth.lfoWave.load(), 77);
    EXPECT_EQ (synth.lfoDest.load(), -1);
    EXPECT_EQ (synth.voiceMode.load(), 9);
    // The voice count is treated differently from the choices: it belongs to a knob, which has to
    // show some number in its range, so 40 comes back as 16.
    EXPECT_EQ (synth.numVoices.load(), 16);
    // The drawing clamps the table.
    EXPECT_EQ (TaboraEditorPanel::WavetableDisplay::valueAt (WavetableBank::get(), 99, 0.0f, 0.3),
               TaboraEditorPanel::WavetableDisplay::valueAt (WavetableBank::get(), 7, 0.0f, 0.3));
}

TEST_F (TaboraPanelFixture, AGoneNodeMakesThePanelWriteNothing)
{
    auto* node = addSynth();
    auto panel = open (node);
    // The panel stays open while its node leaves the project. From here on the test works through
    // the panel alone and no longer touches `node`.
    p.project->removeNode (node);
    changes.clear();

    // The calls that follow take the different ways into the plugin: a knob, a box, the two
    // whole-patch actions, a refresh and the frame timer. Each has to cope with the plugin being
    // gone.
    turn (*panel, "Filter Frequency", 300);
    panel->findBox ("Filter Type")->setSelectedId (3, juce::sendNotificationSync);
    panel->randomize();
    panel->applyPreset (1);
    panel->refreshControls();
    panel->frameTick();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (panel->getTaboraPlugin(), nullptr);
}

TEST (TaboraWavetableDisplay, MorphsBetweenFramesAndRedrawsOnChange)
{
    const auto& bank = WavetableBank::get();
    const auto& set = bank.getCategory (3);
    // The phase falls exactly on sample 512 of a frame, so the expected values can be read
    // straight from the table with no blending between neighbouring samples.
    const int k = 512;
    const double phase = (double) k / WavetableCategory::frameLength;
    using Display = TaboraEditorPanel::WavetableDisplay;

    // Morph 0 to 1 spans frames 0 to 4, so the position is morph * 4. A morph of 0.5 gives frame 2
    // exactly, while 0.6 gives 2.4, which is frame 2 plus 0.4 of the way to frame 3. At 1.0 the
    // last frame is used and there is no frame 5 to blend with.
    EXPECT_FLOAT_EQ (Display::valueAt (bank, 3, 0.5f, phase), set.frames[2][k]);
    EXPECT_NEAR (Display::valueAt (bank, 3, 0.6f, phase),
                 set.frames[2][k] + (set.frames[3][k] - set.frames[2][k]) * 0.4f, 1.0e-5);
    EXPECT_FLOAT_EQ (Display::valueAt (bank, 3, 1.0f, phase), set.frames[4][k]);
    // Phase 1.0 wraps round to the start of the cycle, so the drawn wave ends at the height where
    // it began.
    EXPECT_FLOAT_EQ (Display::valueAt (bank, 3, 1.0f, 1.0), Display::valueAt (bank, 3, 1.0f, 0.0));
    // A display without width still gets 32 points, so the path is never empty; at 300 px there is
    // one point per pixel.
    EXPECT_EQ (Display::numPoints (0.0f), 32);
    EXPECT_EQ (Display::numPoints (300.0f), 300);
}

TEST_F (TaboraPanelFixture, MovingOneMorphRedrawsOnlyItsDisplay)
{
    auto* node = addSynth();
    auto& synth = synthOf (*node);
    auto panel = open (node);
    auto &first = *panel->getStrip (0).display, &second = *panel->getStrip (1).display;
    ASSERT_EQ (first.getBank(), &WavetableBank::get());
    // Opening the panel may already have caused repaints, so the checks count from here and not
    // from zero.
    const int firstBefore = first.getNumRepaints(), secondBefore = second.getNumRepaints();

    // The start-up patch is drawn at random: move each morph well away from where it is.
    const double secondMorph = second.getMorph() > 0.5f ? 0.1 : 0.9;
    // Staying at the same morph would cause no repaint and fail the counts below. A morph of 0.6
    // goes to 0.25 and one of 0.4 to 0.75, so the move is never shorter than 0.25.
    const float firstMorph = first.getMorph() > 0.5f ? 0.25f : 0.75f;
    turn (*panel, "Osc 2 Morph", secondMorph);
    EXPECT_FLOAT_EQ (second.getMorph(), (float) secondMorph);
    EXPECT_EQ (first.getNumRepaints(), firstBefore);
    EXPECT_EQ (second.getNumRepaints(), secondBefore + 1);

    // Automation moving the morph reaches the drawing at the next frame tick; nothing else changes.
    synth.getAutomatableParameterByID ("osc1Morph")->setParameter (firstMorph, juce::sendNotification);
    panel->syncFromPlugin();
    // The second call finds the morph already shown and must not repaint, hence the + 1 below and
    // not + 2. Otherwise an idle panel would be redrawn at every tick.
    panel->syncFromPlugin();
    EXPECT_FLOAT_EQ (first.getMorph(), firstMorph);
    EXPECT_EQ (first.getNumRepaints(), firstBefore + 1);
    EXPECT_EQ (second.getNumRepaints(), secondBefore + 1);
}

TEST_F (TaboraPanelFixture, LayoutFollowsThePanelWidth)
{
    struct Case
    {
        int width, preferredHeight, gridColumns;
        bool oscillatorsSideBySide, filterRowShared;
    };
    // The portrait shows at every one of these widths: its 128 px band is 4 px taller than the filter's.
    const Case cases[] = {
        { 1200, 572 + 4, 5, true, true },
        { 1000, 844 + 4, 3, true, false },
        { 700, 1220 + 4, 2, false, false },
    };

    auto* node = addSynth();
    for (const auto& c : cases)
    {
        // The panel is opened afresh at each width on the same node, so the layout depends on the
        // width alone and not on an earlier one.
        auto panel = open (node, c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.preferredHeight) << c.width;
        EXPECT_EQ (panel->getSection (0).getY() == panel->getSection (1).getY(), c.oscillatorsSideBySide) << c.width;
        EXPECT_EQ (panel->getSection (2).getY() == panel->getSection (3).getY(), c.filterRowShared) << c.width;
        // LFO, Chorus, Reverb, Master, Output: the first row holds gridColumns of them.
        int inFirstRow = 0;
        // Section 4 always matches itself, so the count starts at one. At 1000 px two more
        // sections share its row and the last two wrap, which gives 3.
        for (const int s : { 4, 6, 7, 8, 9 })
            inFirstRow += panel->getSection (s).getY() == panel->getSection (4).getY() ? 1 : 0;
        EXPECT_EQ (inFirstRow, c.gridColumns) << c.width;
        for (int s = 0; s < 10; ++s)
            EXPECT_LE (panel->getSection (s).getBottom(), c.preferredHeight) << c.width << " section " << s;
        // getBounds() is relative to the parent component, so this comparison holds while the knob
        // and its section are children of the same parent.
        EXPECT_TRUE (panel->getSection (1).getBounds().contains (panel->getStrip (1).oscPanKnob.getBounds()));
    }
}

TEST_F (TaboraPanelFixture, PaintsEachThemeWithoutOverlappingText)
{
    auto* node = addSynth();
    std::vector<juce::Image> images;

    for (int theme = 0; theme < 3; ++theme)
    {
        // The theme has to be set before the look and the panel are created, so that both are
        // built with its colours.
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;
        for (const int width : { 1200, 760 })
        {
            auto panel = open (node, width);
            // A fixed preset replaces the random start-up patch, so the images of the themes show
            // the same settings and the same wave.
            panel->applyPreset (0);
            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty())
                << "theme " << theme << " width " << width << ": " << overlaps.joinIntoString ("; ");

            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, "tabora-panel-theme" + juce::String (theme) + "-" + juce::String (width));

            // The wave is stroked in the accent colour inside its display.
            const auto display = panel->getStrip (0).display->getBounds();
            // Matching by hue lets the softened edges of the stroke count as well. JUCE hues run
            // from 0 to 1, so 0.03 is about 11 degrees. The saturation limit keeps out greys,
            // whose hue carries no meaning.
            int accentPixels = 0;
            for (int y = display.getY(); y < display.getBottom(); ++y)
                for (int x = display.getX(); x < display.getRight(); ++x)
                    if (std::abs (image.getPixelAt (x, y).getHue() - KalvoTheme::accent().getHue()) < 0.03f
                        && image.getPixelAt (x, y).getSaturation() > 0.3f)
                        ++accentPixels;
            EXPECT_GT (accentPixels, 100) << theme << " " << width;
            if (width == 1200)
                images.push_back (image);
        }
    }

    // One 1200 px image is kept per theme. The count is asserted first because the next line
    // indexes into the vector.
    ASSERT_EQ (images.size(), 3u);
    EXPECT_NE (images[0].getPixelAt (5, 100), images[1].getPixelAt (5, 100));
}

TEST (TaboraPanelFactory, TheWavetableSynthsNodeGetsThisPanel)
{
    ManualClockProject p;
    // The built-in types must be registered before the node is loaded, or the engine has no
    // "tabora" to create.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* node = p.project->loadInternalPluginAsNode ("tabora");
    ASSERT_NE (node, nullptr);
    auto panel = NodeEditorPanel::create (node);
    // create() picks the panel class from the node, so the cast tests that choice. It also fails
    // if no panel came back, since casting a null pointer gives null.
    EXPECT_NE (dynamic_cast<TaboraEditorPanel*> (panel.get()), nullptr);
}
