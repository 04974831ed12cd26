/*
 * Runs modulation source cards against real sources, a matrix and a small test project. A table
 * gives, for each listed kind, the edits made through its card, the values its source must then
 * hold and the input that keeps it moving; one test plays all of these and compares two pictures
 * of the live scope. Other tests cover the card factory, removing sources while their cards
 * animate, and the layout and contrast of the cards in three themes. Handlers called directly act
 * at once, but button clicks and text entry need the message loop to turn.
 */
#include "UiTestHelpers.h"
#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"
#include "core/control/MidiCCBindingManager.h"
#include "support/EngineTestHelpers.h"
#include "support/MouseEvents.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/GlyphButtonBase.h"
#include "ui/modulation/AudioSidechainSourceCard.h"
#include "ui/modulation/EnvelopeFollowerSourceCard.h"
#include "ui/modulation/EnvelopeSourceCard.h"
#include "ui/modulation/LfoSourceCard.h"
#include "ui/modulation/MacroKnobSourceCard.h"
#include "ui/modulation/MidiSourceCard.h"
#include "ui/modulation/MiniNotationSourceCard.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/OscSourceCard.h"
#include "ui/modulation/RandomSourceCard.h"
#include "ui/modulation/SourceCardFactory.h"
#include "ui/modulation/StepSeqSourceCard.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
juce::Image renderComponent (juce::Component& c)
{
    // An image needs at least one pixel each way, so an empty component still gives a valid
    // picture. The pixels start out transparent.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Walks the area of the first image, so both must have the same size for the count to mean
// anything.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// Calls the handler itself, so the effect is there on return. A failed assertion leaves only this
// helper, and it keeps an empty function from being called, which would throw.
void clickToggle (GlyphToggle& toggle)
{
    ASSERT_TRUE (toggle.onClick != nullptr);
    toggle.onClick();
}

/** What the cards see of a project: two note nodes, one plug-in node with a
    track meter, and the application's binding manager. */
struct CardWorld
{
    // The order of these members matters: the edit is destroyed before the engine it was made
    // from, and the meter pointer before both.
    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    // The pointer becomes null if the plug-in made is not a level meter; the tests that need the
    // meter assert it first.
    MeterTap::MeterPtr meter { dynamic_cast<engine::LevelMeterPlugin*> (
        edit->getPluginCache().createNewPlugin (engine::LevelMeterPlugin::xmlTypeName, {}).get()) };
    MidiCCBindingManager bindings;
    // Counts lookups, so a test can tell a kept meter from one that was fetched again.
    int meterRequests = 0;

    // The callbacks capture this object, so it must outlive each panel and card that holds the
    // context.
    SourceCardContext makeContext()
    {
        SourceCardContext context;
        context.getNoteNodes = [] {
            return SourceCardContext::NodeList { { "node-a", "Pattern" }, { "node-b", "Drums" } };
        };
        context.getPluginNodes = [] { return SourceCardContext::NodeList { { "synth-a", "Synth" } }; };
        context.getTrackLevelMeasurer = [this] (const juce::String& nodeId) -> MeterTap::MeterPtr
        {
            ++meterRequests;
            // Only the plug-in node has a meter; any other id, an empty one included, gets null.
            return nodeId == "synth-a" ? meter : nullptr;
        };
        context.getMidiCCBindingManager = [this] { return &bindings; };
        return context;
    }

    /** One audio block into the meter: loud on even ticks, quiet on odd ones. */
    void feedMeter (int tick)
    {
        juce::AudioBuffer<float> block (2, 64);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), tick % 2 == 0 ? 0.9f : 0.001f, 64);
        meter->measurer.processBuffer (block, 0, block.getNumSamples());
    }
};

// One row of the table. The test runs edit on the card, then check on the source, then play before
// each clock step, so each part may rely on what the earlier ones left behind.
struct KindCase
{
    // Used in failure messages and in the name of the saved picture.
    const char* name;
    int kind;
    std::function<void (SourceCardBase&, CardWorld&, ModulationMatrix&)> edit;
    std::function<void (ModSource&)> check;
    /** Before each clock tick while playing (a gate, a controller, a level). */
    std::function<void (ModulationMatrix&, CardWorld&, int tick)> play;
};

// For sources that move with the clock alone and need no input.
void noPlay (ModulationMatrix&, CardWorld&, int) {}

// Casting to a reference throws on the wrong card type, so a row never goes on with a card of
// another kind.
template <typename Card>
Card& as (SourceCardBase& base)
{
    return dynamic_cast<Card&> (base);
}

/** Clicks a text button as the message loop does, and waits until its state flips. */
void clickAndWait (juce::TextButton& button)
{
    // Remembering the old state lets one helper serve both switching on and switching off. It
    // suits only buttons whose toggle state changes on a click; any other would wait in vain.
    const auto before = button.getToggleState();
    button.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return button.getToggleState() != before; }));
}

/** Types the text and presses Return; the editor reports it on a later turn of the message loop. */
void pressReturn (juce::TextEditor& editor, const juce::String& text, const std::function<juce::String()>& applied)
{
    // Set silently, so that only the Return key can be what applies the text.
    editor.setText (text, juce::dontSendNotification);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Compares with the source's own text and not the editor's, which already shows it.
    EXPECT_TRUE (test::pumpUntil ([&] { return applied() == text; }));
}

// Builds the table. Within a row the order of the edits matters, because check reads the final
// state and several edits deliberately replace an earlier one.
std::vector<KindCase> kindCases()
{
    return {
        { "LFO", ModSource::lfo,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = dynamic_cast<LfoSourceCard&> (base);
              card.getWaveButton (2).onClick();
              card.getRateKnob().slider.setValue (4.0, juce::sendNotificationSync);
              card.getPhaseKnob().slider.setValue (0.25, juce::sendNotificationSync);
              // Also changes the scope, which must stop drawing around a centre line, as checked
              // below.
              clickToggle (card.getUnipolarToggle());
              clickToggle (card.getSyncToggle());
              // Chooser ids start at 1, since a combo box uses 0 for no selection; id 7 is stored
              // as division 6.
              card.getDivisionChooser().setSelectedId (7, juce::sendNotificationSync);
              EXPECT_FALSE (card.getRateKnob().isVisible());
              EXPECT_TRUE (card.getDivisionChooser().isVisible());
              EXPECT_TRUE (card.getWaveButton (2).isSelected());
              EXPECT_FALSE (card.getLiveScope().isBipolar());
              // Going back to free running keeps the chosen division, so check finds mode 0
              // together with division 6.
              clickToggle (card.getFreeToggle());
              EXPECT_EQ (card.getRateKnob().caption.getText(), "4.00 Hz");
          },
          [] (ModSource& s)
          {
              auto& lfo = dynamic_cast<LFOSource&> (s);
              EXPECT_EQ (lfo.waveform.get(), LFOSource::square);
              EXPECT_FLOAT_EQ (lfo.frequency.get(), 4.0f);
              EXPECT_FLOAT_EQ (lfo.phaseOffset.get(), 0.25f);
              EXPECT_TRUE (lfo.unipolar.get());
              EXPECT_EQ (lfo.noteDivision.get(), 6);
              EXPECT_EQ (lfo.syncMode.get(), 0);
          },
          noPlay },
        { "Random", ModSource::random,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = dynamic_cast<RandomSourceCard&> (base);
              clickToggle (card.getModeToggle (2));
              card.getRateKnob().slider.setValue (8.0, juce::sendNotificationSync);
              card.getSmoothingKnob().slider.setValue (0.4, juce::sendNotificationSync);
              // The modes exclude one another: switching on the third switches off the first.
              EXPECT_TRUE (card.getModeToggle (2).isOn());
              EXPECT_FALSE (card.getModeToggle (0).isOn());
          },
          [] (ModSource& s)
          {
              auto& random = dynamic_cast<RandomSource&> (s);
              EXPECT_EQ (random.mode.get(), RandomSource::noise);
              EXPECT_FLOAT_EQ (random.rate.get(), 8.0f);
              EXPECT_FLOAT_EQ (random.smoothness.get(), 0.4f);
          },
          noPlay },
        { "Envelope", ModSource::envelope,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = dynamic_cast<EnvelopeSourceCard&> (base);
              EXPECT_EQ (card.getTriggerChooser().getNumItems(), 3);
              // The last of three entries is the second note node, so the chooser has one entry
              // more than the two nodes offered.
              card.getTriggerChooser().setSelectedItemIndex (2, juce::sendNotificationSync);
              // Calls the editor's callback with a stage name, which sets that value without any
              // drawing on the curve.
              card.getShapeEditor().onChange ("attack", 0.02f);
              card.getShapeEditor().onChange ("sustain", 0.5f);
          },
          [] (ModSource& s)
          {
              auto& envelope = dynamic_cast<EnvelopeSource&> (s);
              EXPECT_EQ (envelope.getTriggerNodeId(), "node-b");
              EXPECT_FLOAT_EQ (envelope.attack.get(), 0.02f);
              EXPECT_FLOAT_EQ (envelope.sustain.get(), 0.5f);
          },
          [] (ModulationMatrix& m, CardWorld&, int tick)
          {
              // The gate opens once and is not closed here, so the envelope runs on through the
              // following ticks.
              if (tick == 0)
                  m.triggerEnvelopes ("node-b", true);
          } },
        { "StepSequencer", ModSource::stepSequencer,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = as<StepSeqSourceCard> (base);
              auto& grid = card.getGrid();
              const auto w = (float) grid.getWidth(), h = (float) grid.getHeight();
              // Gives the centre of a column when the width is split into eight: with a width of
              // 280, column 0 is at 17.5 and column 1 at 52.5.
              const auto stepX = [w] (int i) { return ((float) i + 0.5f) * w / 8.0f; };
              grid.mouseDown (test::mouseEventOn (grid, { stepX (0), -10.0f }, { stepX (0), -10.0f }));
              // Each drag event sets the step under its position, so one gesture draws several
              // steps.
              grid.mouseDrag (test::mouseEventOn (grid, { stepX (1), h + 10.0f }, { stepX (0), -10.0f }));
              // The top edge stands for 1 and the bottom for -1, so a quarter of the way down is 1
              // - 2 * 0.25 = 0.5.
              grid.mouseDrag (test::mouseEventOn (grid, { stepX (2), h * 0.25f }, { stepX (0), -10.0f }));
              // Beyond the right edge the last column is the one that is set; the position must
              // not lead to a step outside the sequence.
              grid.mouseDrag (test::mouseEventOn (grid, { w + 30.0f, h }, { stepX (0), -10.0f }));
              // Shrinking to 4 discards steps 4 to 7, and growing back to 8 fills them with 0
              // instead of restoring them.
              card.getStepsKnob().slider.setValue (4.0, juce::sendNotificationSync);
              card.getStepsKnob().slider.setValue (8.0, juce::sendNotificationSync);
              card.getRateKnob().slider.setValue (2.0, juce::sendNotificationSync);
              EXPECT_EQ (card.getRateKnob().caption.getText(), "2.00 st/bt");
              clickToggle (card.getSyncToggle());
              EXPECT_FALSE (card.getRateKnob().isVisible());
              EXPECT_TRUE (card.getDivisionChooser().isVisible());
              // Stored as 4, one below the id, and kept when free running is chosen next.
              card.getDivisionChooser().setSelectedId (5, juce::sendNotificationSync);
              clickToggle (card.getFreeToggle());
              EXPECT_TRUE (card.getRateKnob().isVisible());
              clickToggle (card.getSmoothToggle());
              EXPECT_TRUE (card.getSmoothToggle().isOn());
          },
          [] (ModSource& s)
          {
              auto& steps = dynamic_cast<StepSequencerSource&> (s);
              ASSERT_EQ (steps.getNumSteps(), 8);
              EXPECT_FLOAT_EQ (steps.getStep (0), 1.0f); // above the top edge
              EXPECT_FLOAT_EQ (steps.getStep (1), -1.0f); // below the bottom edge
              // The tolerance covers the rounding between mouse positions and the grid's height.
              EXPECT_NEAR (steps.getStep (2), 0.5f, 0.05f);
              EXPECT_FLOAT_EQ (steps.getStep (7), 0.0f); // dragged past the right edge, then dropped by 8 -> 4 -> 8
              EXPECT_FLOAT_EQ (steps.rate.get(), 2.0f);
              EXPECT_EQ (steps.syncMode.get(), 0);
              EXPECT_EQ (steps.noteDivision.get(), 4);
              EXPECT_TRUE (steps.smooth.get());
          },
          noPlay },
        { "MiniNotation", ModSource::miniNotation,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = as<MiniNotationSourceCard> (base);
              auto& editor = card.getPatternEditor();
              auto& notation = dynamic_cast<MiniNotationSource&> (*card.getSource());
              editor.setText ("1 0", juce::dontSendNotification);
              // Leaving the editor applies the text as Return does; both ways are tried, with
              // different patterns.
              editor.focusLost (juce::Component::focusChangedByMouseClick);
              EXPECT_TRUE (test::pumpUntil ([&] { return notation.getPatternText() == "1 0"; }));
              pressReturn (editor, "0 1 0.5 0.25", [&] { return notation.getPatternText(); });
              // Return applies the pattern and must not also put a line break into it.
              EXPECT_FALSE (editor.getText().containsChar ('\n'));
              card.getRateKnob().slider.setValue (2.0, juce::sendNotificationSync);
              card.getSmoothingKnob().slider.setValue (0.1, juce::sendNotificationSync);
          },
          [] (ModSource& s)
          {
              auto& notation = dynamic_cast<MiniNotationSource&> (s);
              EXPECT_EQ (notation.getPatternText(), "0 1 0.5 0.25");
              EXPECT_FLOAT_EQ (notation.rate.load(), 2.0f);
              EXPECT_FLOAT_EQ (notation.smoothing.load(), 0.1f);
          },
          noPlay },
        { "EnvelopeFollower", ModSource::envelopeFollower,
          [] (SourceCardBase& base, CardWorld& world, ModulationMatrix&)
          {
              auto& card = as<EnvelopeFollowerSourceCard> (base);
              // One plug-in node is offered, yet there are two entries; the node is the one at
              // index 1.
              EXPECT_EQ (card.getInputChooser().getNumItems(), 2);
              card.getInputChooser().setSelectedItemIndex (1, juce::sendNotificationSync);
              // Taken after the first choice, so that only further lookups would show up in the
              // comparison.
              const auto requests = world.meterRequests;
              card.getInputChooser().setSelectedItemIndex (1, juce::sendNotificationSync);
              // A refresh must not fetch the meter again either, although it updates the whole
              // card.
              card.refresh();
              card.getInputChooser().setSelectedItemIndex (1, juce::sendNotificationSync);
              EXPECT_EQ (world.meterRequests, requests); // the same node again keeps its meter
              card.getAttackKnob().slider.setValue (0.002, juce::sendNotificationSync);
              card.getReleaseKnob().slider.setValue (0.005, juce::sendNotificationSync);
              card.getSensitivityKnob().slider.setValue (2.0, juce::sendNotificationSync);
          },
          [] (ModSource& s)
          {
              auto& follower = dynamic_cast<EnvelopeFollowerSource&> (s);
              EXPECT_EQ (follower.getInputNodeId(), "synth-a");
              EXPECT_TRUE (follower.isMeterAttached());
              EXPECT_FLOAT_EQ (follower.attack.get(), 0.002f);
              EXPECT_FLOAT_EQ (follower.release.get(), 0.005f);
              EXPECT_FLOAT_EQ (follower.sensitivity.get(), 2.0f);
          },
          [] (ModulationMatrix&, CardWorld& world, int tick) { world.feedMeter (tick); } },
        { "AudioSidechain", ModSource::audioSidechain,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix&)
          {
              auto& card = as<AudioSidechainSourceCard> (base);
              card.getInputChooser().setSelectedItemIndex (1, juce::sendNotificationSync);
              // Gate and envelope exclude each other, so switching one on switches the other off.
              clickToggle (card.getGateToggle());
              EXPECT_TRUE (card.getGateToggle().isOn());
              EXPECT_FALSE (card.getEnvelopeToggle().isOn());
              card.getThresholdKnob().slider.setValue (-30.0, juce::sendNotificationSync);
              card.getShapeEditor().onChange ("attack", 0.002f);
              card.getShapeEditor().onChange ("release", 0.004f);
              card.getShapeEditor().onChange ("level", 0.5f); // not a stage: ignored
          },
          [] (ModSource& s)
          {
              auto& side = dynamic_cast<AudioSidechainSource&> (s);
              // The chosen entry has to arrive as the node's id, not its shown name, and with its
              // meter attached.
              EXPECT_EQ (side.getInputNodeId(), "synth-a");
              EXPECT_TRUE (side.isMeterAttached());
              EXPECT_EQ (side.mode.get(), AudioSidechainSource::gateMode);
              EXPECT_FLOAT_EQ (side.threshold.get(), -30.0f);
              EXPECT_FLOAT_EQ (side.attack.get(), 0.002f);
              EXPECT_FLOAT_EQ (side.release.get(), 0.004f);
          },
          [] (ModulationMatrix&, CardWorld& world, int tick) { world.feedMeter (tick); } },
        { "MIDI", ModSource::midi,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix& matrix)
          {
              auto& card = as<MidiSourceCard> (base);
              int changes = 0;
              // Takes the place of the handler the panel installed, so changes are counted here
              // and do not reach the panel.
              card.onChanged = [&changes] { ++changes; };
              // Pitch wheel mode hides the centred switch and draws the scope around a centre;
              // controller mode offers the switch and starts one-sided.
              clickToggle (card.getModeToggle (MidiSource::pitchWheel));
              EXPECT_FALSE (card.getCentredToggle().isVisible());
              EXPECT_TRUE (card.getLiveScope().isBipolar());
              clickToggle (card.getModeToggle (MidiSource::controller));
              EXPECT_TRUE (card.getCentredToggle().isVisible());
              EXPECT_FALSE (card.getLiveScope().isBipolar());
              // Id 2 is stored as channel 0, because the source counts channels from 0 and the
              // chooser's ids run ahead of it by two.
              card.getChannelChooser().setSelectedId (2, juce::sendNotificationSync); // "Ch 1"
              card.getSmoothingKnob().slider.setValue (0.2, juce::sendNotificationSync);
              clickAndWait (card.getLearnButton());
              const auto statusBefore = card.getStatusLabel().getText();
              // While learning, the first controller to arrive is taken: number 20, value 64, on
              // channel 1. The source stops learning by itself.
              matrix.handleController (20, 64, 1);
              EXPECT_EQ (card.getStatusLabel().getText(), statusBefore); // until the next refresh
              card.refresh();
              EXPECT_EQ (card.getStatusLabel().getText(), "CC 20");
              clickToggle (card.getCentredToggle());
              EXPECT_TRUE (card.getLiveScope().isBipolar());
              EXPECT_EQ (changes, 1);
              // The handler refers to a local variable that ends with this function, so it must
              // not stay on the card.
              card.onChanged = nullptr;
          },
          [] (ModSource& s)
          {
              auto& midi = dynamic_cast<MidiSource&> (s);
              EXPECT_EQ (midi.getMode(), MidiSource::controller);
              EXPECT_EQ (midi.getChannel(), 0);
              EXPECT_FLOAT_EQ (midi.getSmoothing(), 0.2f);
              EXPECT_EQ (midi.ccNumber.load(), 20);
              EXPECT_FALSE (midi.isLearning());
              EXPECT_TRUE (midi.centred.get());
          },
          [] (ModulationMatrix& m, CardWorld&, int tick)
          {
              m.handleController (20, tick % 2 == 0 ? 127 : 0, 2); // another channel: ignored
              // Scatters the values over 0 to 127: ticks 0 to 4 give 0, 37, 74, 111 and, after
              // wrapping from 148, 20.
              m.handleController (20, (tick * 37) % 128, 1);
          } },
        { "OSC", ModSource::osc,
          [] (SourceCardBase& base, CardWorld&, ModulationMatrix& matrix)
          {
              auto& card = as<OscSourceCard> (base);
              auto& osc = dynamic_cast<OscSource&> (*card.getSource());
              // Typed first, so that check can show the learned address replacing one that was
              // already set.
              pressReturn (card.getAddressEditor(), "/fader/1", [&] { return osc.getAddress(); });
              clickAndWait (card.getLearnButton());
              // The first message while learning supplies the address; the editor shows it after
              // the refresh.
              matrix.handleOscMessage ("/learned/x", 0.5f);
              card.refresh();
              EXPECT_EQ (card.getAddressEditor().getText(), "/learned/x");
              // The two ends are not forced into order: a minimum of 0.8 with a maximum of 0.2
              // stays as entered.
              card.getRangeMinSlider().setValue (0.8, juce::sendNotificationSync);
              card.getRangeMaxSlider().setValue (0.2, juce::sendNotificationSync); // below the minimum: kept
              clickToggle (card.getBipolarToggle());
              EXPECT_TRUE (card.getLiveScope().isBipolar());
          },
          [] (ModSource& s)
          {
              auto& osc = dynamic_cast<OscSource&> (s);
              EXPECT_EQ (osc.getAddress(), "/learned/x");
              EXPECT_FALSE (osc.isLearning());
              EXPECT_FLOAT_EQ (osc.rangeMin.get(), 0.8f);
              EXPECT_FLOAT_EQ (osc.rangeMax.get(), 0.2f);
              EXPECT_TRUE (osc.bipolar.get());
          },
          [] (ModulationMatrix& m, CardWorld&, int tick)
          { m.handleOscMessage ("/learned/x", tick % 2 == 0 ? 1.0f : 0.0f); } },
        { "MacroKnob", ModSource::macroKnob,
          [] (SourceCardBase& base, CardWorld& world, ModulationMatrix&)
          {
              auto& card = as<MacroKnobSourceCard> (base);
              auto& macro = dynamic_cast<MacroKnobSource&> (*card.getSource());
              card.onChanged = nullptr; // the panel would rebuild this card
              card.getKnob().setValue (0.3, juce::sendNotificationSync);
              EXPECT_FLOAT_EQ (macro.value.get(), 0.3f);
              // Switching to centred moves knob and value to the middle, 0.5, discarding the 0.3
              // set before.
              clickToggle (card.getCentredToggle());
              EXPECT_DOUBLE_EQ (card.getKnob().getValue(), 0.5);
              EXPECT_FLOAT_EQ (macro.value.get(), 0.5f);
              card.getKnob().setValue (0.7, juce::sendNotificationSync);
              clickToggle (card.getCentredToggle()); // off: the knob stays
              EXPECT_DOUBLE_EQ (card.getKnob().getValue(), 0.7);

              EXPECT_EQ (card.getStatusLabel().getText(), "(no CC)");
              // Learning goes through the binding manager here and not through the matrix, so the
              // message below is sent to the manager.
              clickAndWait (card.getLearnButton());
              EXPECT_TRUE (world.bindings.isLearning());
              world.bindings.handleControllerMessage (7, 100, 3);
              // The button goes off only on a later turn of the message loop, once the binding has
              // been made.
              EXPECT_TRUE (test::pumpUntil ([&] { return ! card.getLearnButton().getToggleState(); }));
              EXPECT_EQ (card.getStatusLabel().getText(), "CC 7");
              // 127 is the top of the controller's range and maps to 1.0. The source has it at
              // once, while the knob follows later and has to be waited for.
              world.bindings.handleControllerMessage (7, 127, 3);
              EXPECT_FLOAT_EQ (macro.value.get(), 1.0f);
              EXPECT_TRUE (test::pumpUntil ([&] { return card.getKnob().getValue() == 1.0; }));
          },
          [] (ModSource& s)
          {
              auto& macro = dynamic_cast<MacroKnobSource&> (s);
              EXPECT_EQ (macro.midiCC.get(), 7);
              EXPECT_FALSE (macro.centred.get());
          },
          [] (ModulationMatrix& m, CardWorld& world, int tick)
          {
              juce::ignoreUnused (m);
              // Full swings on the learned controller and channel make the macro's value jump on
              // each tick.
              world.bindings.handleControllerMessage (7, tick % 2 == 0 ? 127 : 0, 3);
          } },
    };
}
} // namespace

// A failure names its kind through the trace, and the remaining kinds still run unless a fatal
// assertion in this function stops it.
TEST (SourceCards, EveryKindSetsItsFieldsAndItsScopeMovesWhilePlaying)
{
    CardWorld world;
    ASSERT_NE (world.meter, nullptr);
    for (const auto& c : kindCases())
    {
        SCOPED_TRACE (c.name);
        ModulationMatrix matrix;
        ModulationMatrixPanel panel (&matrix);
        // Set before the source is added, because adding it builds the card that uses these
        // callbacks.
        panel.cardContext = world.makeContext();
        panel.addSourceOfType (c.kind);
        ASSERT_EQ (panel.getCards().size(), 1u);
        auto& card = *panel.getCards().front();
        card.setSize (300, card.getPreferredHeight());

        c.edit (card, world, matrix);
        // A fatal assertion inside check leaves only that function; the scope is still tested
        // afterwards.
        c.check (*matrix.getSources().front());

        auto& scope = card.getLiveScope();
        int tick = 0;
        double beat = 0.0;
        // Plays four clock steps and draws the scope. The tick and the beat live outside, so the
        // second call goes on with ticks 4 to 7 instead of repeating 0 to 3.
        const auto frame = [&]
        {
            for (int i = 0; i < 4; ++i, ++tick)
            {
                c.play (matrix, world, tick);
                // Matches the step and the tempo: 0.033 s at 120 beats a minute, or 2 a second, is
                // 0.066 beats.
                beat += 0.066;
                matrix.advance (0.033, beat, 120.0);
                // Called by hand after the matrix has moved on, so each tick feeds the scope a
                // fresh value without a running display clock.
                scope.frameTick();
            }
            return renderComponent (scope);
        };
        const auto first = frame();
        const auto second = frame();
        // Asks for more than 20 changed pixels, so a lone pixel or two does not pass for movement.
        EXPECT_GT (countDifferentPixels (first, second), 20);
        test::savePng (second, juce::String ("modulation-card-scope-") + c.name);
    }
    test::flushMessages();
}

TEST (SourceCards, TheFactoryMakesNoCardForAKindWithoutOne)
{
    ModulationMatrix matrix;
    SourceCardContext context;
    // No source means no card; the factory must return null instead of reading it.
    EXPECT_EQ (createSourceCard (nullptr, &matrix, context), nullptr);
    for (int kind = ModSource::lfo; kind <= ModSource::osc; ++kind)
    {
        ModulationMatrixPanel panel (&matrix);
        panel.addSourceOfType (kind);
        // The matrix is shared by all rounds, so the newest source is the last one. The context
        // has no callbacks set, and a card must still be built without them.
        EXPECT_NE (createSourceCard (matrix.getSources().back().get(), &matrix, context), nullptr) << kind;
    }
    test::flushMessages();
}

TEST (SourceCards, ASourceDeletedWhileItsCardAnimatesIsNeverReadAgain)
{
    test::ignoreXErrorsAsTheApplicationDoes();
    ModulationMatrix matrix;
    ModulationMatrixPanel panel (&matrix);
    panel.setSize (320, 700);
    // On the desktop and visible, the panel's scopes take part in the frames run below.
    panel.addToDesktop (0);
    panel.setVisible (true);
    // The step grid and the macro knob poll their sources by themselves.
    for (int kind : { (int) ModSource::stepSequencer, (int) ModSource::macroKnob, (int) ModSource::lfo })
        panel.addSourceOfType (kind);
    ASSERT_EQ (panel.getCards().size(), 3u);

    auto* card = panel.getCards()[0].get();
    // Turns null when the card is deleted, which lets the test see the deletion without touching
    // the card.
    juce::Component::SafePointer<SourceCardBase> watched (card);
    // Makes sure that the card is really animating before its source is removed; otherwise the
    // test would prove nothing.
    ASSERT_TRUE (card->getLiveScope().wantsFrameTick());

    // While the clock pumps the scopes, remove each source from its own card.
    for (int round = 0; round < 3; ++round)
    {
        // Frames and a timer turn run before each removal, so the polling is under way when the
        // source disappears.
        test::runUiFrames();
        test::waitForTimerTurn (50); // the step grid polls every 50 ms
        // The front card is fetched anew each round, as the earlier one is gone by then.
        panel.getCards().front()->getRemoveButton().triggerClick();
        test::flushMessages();
    }
    EXPECT_TRUE (test::pumpUntil ([&] { return watched == nullptr && matrix.getSources().empty(); }));
    // More frames after the last removal: anything still polling would now reach for a deleted
    // source.
    test::runUiFrames();
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_TRUE (matrix.getSources().empty());
    EXPECT_TRUE (panel.getCards().empty());
}

namespace
{
/** The components of a card that show text, in the card's coordinates (a chooser's own label counts as the chooser). */
void collectTextBoxes (juce::Component& card, juce::Component& c,
                       std::vector<std::pair<juce::Component*, juce::Rectangle<int>>>& boxes)
{
    // Descends into plain containers and stops at the first component that shows text, so a
    // chooser's inner label is not reported as overlapping its chooser.
    for (auto* child : c.getChildren())
    {
        // A hidden or empty component is skipped with everything inside it, such as a rate knob
        // that has made way for a chooser.
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        const auto showsText =
            dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr
            || dynamic_cast<GlyphButtonBase*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
            || dynamic_cast<juce::TextEditor*> (child) != nullptr;
        if (showsText)
            boxes.emplace_back (child, card.getLocalArea (&c, child->getBounds()));
        else
            collectTextBoxes (card, *child, boxes);
    }
}
} // namespace

TEST (SourceCards, EveryCardPaintsInEachThemeWithoutTextOverTextAndItsTextStandsOut)
{
    CardWorld world;
    for (int theme : { (int) KalvoTheme::dark, (int) KalvoTheme::light, (int) KalvoTheme::highContrast })
    {
        // Set before the look is made, since the look takes its colours from the theme in force at
        // that moment.
        KalvoTheme::setTheme (theme);
        const test::ScopedApplicationLook look; // takes the theme's colours
        for (int kind = ModSource::lfo; kind <= ModSource::osc; ++kind)
        {
            SCOPED_TRACE (juce::String (theme) + "/" + juce::String (kind));
            ModulationMatrix matrix;
            ModulationMatrixPanel panel (&matrix);
            panel.cardContext = world.makeContext();
            panel.addSourceOfType (kind);
            ASSERT_EQ (panel.getCards().size(), 1u);
            auto& card = *panel.getCards().front();
            card.setSize (300, card.getPreferredHeight());

            std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> boxes;
            collectTextBoxes (card, card, boxes);
            // Guards the loops below, which would pass without checking a thing if no boxes were
            // found.
            ASSERT_GT (boxes.size(), 3u);
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                EXPECT_TRUE (card.getLocalBounds().contains (boxes[i].second)) << boxes[i].first->getName();
                // Starting after i compares each pair once and no box with itself: four boxes make
                // six pairs.
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE (boxes[i].second.intersects (boxes[j].second))
                        << boxes[i].second.toString() << " and " << boxes[j].second.toString();
            }

            const auto image = renderComponent (card);
            test::savePng (image, "modulation-card-theme" + juce::String (theme) + "-"
                                      + matrix.getSources().front()->name.removeCharacters (" "));
            const auto name = card.getLocalArea (&card.getNameLabel(), card.getNameLabel().getLocalBounds());
            // Two pixels inside the label's right edge, at mid-height, is taken as the background;
            // this holds as long as the name is too short to reach that spot.
            const auto surface = image.getPixelAt (name.getRight() - 2, name.getCentreY());
            // Counts the pixels in the label's area that differ from that background, so a name
            // drawn in the card's own colour fails.
            EXPECT_GT (test::countPixelsUnlike (image.getClippedImage (name), surface), 20)
                << "the name is drawn in a colour of its own";
        }
    }
    // The theme is shared by the whole process, so it is set back to dark for the tests that
    // follow.
    KalvoTheme::setTheme (KalvoTheme::dark);
    test::flushMessages();
}
