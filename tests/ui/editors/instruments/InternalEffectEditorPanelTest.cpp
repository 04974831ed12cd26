/*
 * Checks the panel for the built-in effects against real plug-ins loaded into a project. A test
 * adds an effect node, opens a panel on it, then turns knobs, applies presets or randomizes, and
 * reads the outcome from the plug-in itself rather than from the panel. Edits the panel reports
 * collect in the fixture as "live" for a turn and "commit" for an undo step. Changes made from
 * outside go the other way: the plug-in is altered first, and the panel shows it after being
 * opened, bound again or ticked.
 */
#include "ui/editors/instruments/InternalEffectEditorPanel.h"

#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "support/ProjectTestHelpers.h"
#include "UiTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/editors/instruments/InternalEffectPresets.h"
#include "ui/editors/instruments/PluginEditorPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// The list of changes is shared by all panels a test opens, so tests clear it just before the
// action they measure.
struct EffectPanelFixture : public ::testing::Test
{
    // Members are built before this body runs, so the engine exists here although p is declared
    // further down.
    EffectPanelFixture() { KalvoEngine::registerBuiltInPluginTypes (*p.engine); }

    ManualClockProject p;
    juce::StringArray changes;

    // Null when the project could not load the kind. The project keeps the node.
    PluginNode* addEffect (const juce::String& kind)
    {
        auto* node = p.project->loadInternalEffectAsNode (kind);
        return node != nullptr ? node->asPluginNode() : nullptr;
    }

    // The height of 400 is only a placeholder; a test that looks at the drawn panel sets the
    // preferred height itself. The callback captures the fixture, so the panel must not outlive
    // it.
    std::unique_ptr<InternalEffectEditorPanel> open (PluginNode* node, int width = 900)
    {
        auto panel = std::make_unique<InternalEffectEditorPanel> (node);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (width, 400);
        return panel;
    }

    // An unknown id gives -1000, far from the values these tests expect, so a misspelt id fails a
    // comparison with an expected value instead of crashing.
    static float parameterValue (PluginNode& node, const juce::String& id)
    {
        auto parameter = node.getPlugin()->getAutomatableParameterByID (id);
        return parameter != nullptr ? parameter->getCurrentValue() : -1000.0f;
    }
};
} // namespace

TEST_F (EffectPanelFixture, EveryKnobMovesItsParameter)
{
    struct Case
    {
        const char* kind;
        const char* caption;
        const char* parameter;
        double turnedTo;
    };

    // Captions and parameter ids are separate names: "Hi Freq", for example, drives "High-pass
    // freq". The values are in the parameter's own unit, not a 0 to 1 proportion, so 1234 on the
    // filter's knob must arrive as 1234.
    const Case cases[] = {
        { "reverb", "Room Size", "room size", 0.8 },    { "reverb", "Wet", "wet level", 0.1 },
        { "delay", "Feedback", "feedback", -20.0 },     { "delay", "Mix", "mix proportion", 0.7 },
        { "eq", "M1 Gain", "Mid gain 1", -6.0 },        { "eq", "Hi Freq", "High-pass freq", 9000.0 },
        { "compressor", "Attack", "attack", 50.0 },     { "compressor", "Output", "output gain", 4.0 },
        { "filter", "Frequency", "frequency", 1234.0 }, { "utility", "Width", "utilWidth", 1.5 },
        { "utility", "Balance", "utilBalance", -0.5 },
    };

    for (const auto& c : cases)
    {
        auto* node = addEffect (c.kind);
        ASSERT_NE (node, nullptr) << c.kind;
        auto panel = open (node);
        auto* knob = panel->findKnob (c.caption);
        ASSERT_NE (knob, nullptr) << c.kind << " " << c.caption;

        changes.clear();
        knob->getSlider().setValue (c.turnedTo, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (*node, c.parameter), c.turnedTo, 1.0e-3) << c.kind << " " << c.caption;
        // Exactly one entry: a turn is reported once, and as a live edit rather than an undo step.
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.caption;
    }
}

// These knobs have no automatable parameter behind them. They write settings of the plug-in class,
// so the result is read through a cast to that class instead of parameterValue().
TEST_F (EffectPanelFixture, PlainSettingKnobsWriteThePluginSettings)
{
    auto* chorusNode = addEffect ("chorus");
    auto panel = open (chorusNode);
    panel->findKnob ("Speed")->getSlider().setValue (4.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (dynamic_cast<engine::ChorusPlugin*> (chorusNode->getPlugin())->speedHz.get(), 4.5f);

    auto* delayNode = addEffect ("delay");
    auto delayPanel = open (delayNode);
    delayPanel->findKnob ("Length")->getSlider().setValue (333.0, juce::sendNotificationSync);
    EXPECT_EQ (dynamic_cast<engine::DelayPlugin*> (delayNode->getPlugin())->lengthMs.get(), 333);
}

// The stored ratio is the reciprocal of the one shown: 0.25 reads as 1 / 0.25 = 4.00:1. Close to
// zero the text becomes INF, so 0.001 is not shown as 1000:1.
TEST (CompressorRatioText, ShowsAndReadsTheRatio)
{
    EXPECT_EQ (InternalEffectEditorPanel::ratioToText (0.25), "4.00:1");
    EXPECT_EQ (InternalEffectEditorPanel::ratioToText (0.001), "INF:1");
    EXPECT_EQ (InternalEffectEditorPanel::ratioToText (0.0), "INF:1");

    struct Case
    {
        const char* typed;
        double expected;
    };
    // Differs from the other results expected below (0.25, 0.95 and 0), so a case that returns 0.5
    // can only have fallen back to the previous ratio.
    const double previous = 0.5;
    // Typing "4" or "4:1" gives 1 / 4 = 0.25. Typing "0.5" would give 2, which is held at the
    // upper limit of 0.95. Zero, negative numbers and text that is no number keep the previous
    // ratio; infinity, as a word or as the sign, gives 0.
    const Case cases[] = {
        { "4", 0.25 },           { "4:1", 0.25 },   { "0.5", 0.95 },    { "inf", 0.0 },      { "INF:1", 0.0 },
        { "\xe2\x88\x9e", 0.0 }, { "0", previous }, { "-2", previous }, { "abc", previous }, { "", previous },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (InternalEffectEditorPanel::textToRatio (juce::String::fromUTF8 (c.typed), previous), c.expected,
                     1.0e-9)
            << c.typed;
}

TEST_F (EffectPanelFixture, TheRatioKnobTurnsUpTowardsInfinityAndTypedNonsenseKeepsTheRatio)
{
    auto* node = addEffect ("compressor");
    auto panel = open (node);
    auto& slider = panel->findKnob ("Ratio")->getSlider();

    // The slider runs against its parameter: its far end is ratio 0, shown as INF:1, and its near
    // end is 0.95, the mildest compression.
    slider.setValue (slider.proportionOfLengthToValue (1.0), juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (*node, "ratio"), 0.0, 1.0e-6);
    slider.setValue (slider.proportionOfLengthToValue (0.0), juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (*node, "ratio"), 0.95, 1.0e-6);

    slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "4.00:1");
    // "0" is no valid ratio, so the text conversion hands back the current 0.25 and setting it
    // again changes nothing.
    slider.setValue (slider.getValueFromText ("0"), juce::sendNotificationSync);
    EXPECT_NEAR (parameterValue (*node, "ratio"), 0.25, 1.0e-6);
}

TEST_F (EffectPanelFixture, APresetWritesItsRowAndIsOneUndoStep)
{
    auto* node = addEffect ("compressor");
    auto panel = open (node);
    const auto names = InternalEffectPresets::getNames ("compressor");
    // Cleared after opening, so the list holds only what the preset reports.
    changes.clear();

    panel->applyPreset (names.indexOf ("Limiter"));

    EXPECT_NEAR (parameterValue (*node, "ratio"), 0.05, 1.0e-6);
    EXPECT_NEAR (parameterValue (*node, "threshold"), 0.1, 1.0e-6);
    auto& ratio = panel->findKnob ("Ratio")->getSlider();
    // The preset's 0.05 reads as 1 / 0.05 = 20:1, which shows that the knob was refreshed along
    // with the plug-in.
    EXPECT_EQ (ratio.getTextFromValue (ratio.getValue()), "20.00:1");
    // Several parameters are written, yet a single commit is reported, so one undo takes back the
    // whole preset.
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (EffectPanelFixture, PresetsOfThePlainSettingKindsReachThePlugin)
{
    auto* filterNode = addEffect ("filter");
    auto panel = open (filterNode);
    panel->applyPreset (InternalEffectPresets::getNames ("filter").indexOf ("Vocal Focus"));
    // The mode is a text setting and not a parameter, so the preset has to reach both the
    // plug-in's text and the box, where id 3 stands for band pass.
    EXPECT_EQ (dynamic_cast<engine::LowPassPlugin*> (filterNode->getPlugin())->mode.get(), "bandpass");
    EXPECT_EQ (panel->getModeBox()->getSelectedId(), 3);
    EXPECT_NEAR (parameterValue (*filterNode, "frequency"), 1200.0, 1.0e-3);

    auto* utilityNode = addEffect ("utility");
    auto utility = open (utilityNode);
    utility->applyPreset (InternalEffectPresets::getNames ("utility").indexOf ("Swap L/R"));
    // Switches are stored as parameters too, with 1 for on and 0 for off. The second toggle
    // belongs to the swap parameter, the first to mono.
    EXPECT_EQ (parameterValue (*utilityNode, "utilSwap"), 1.0f);
    EXPECT_EQ (parameterValue (*utilityNode, "utilMono"), 0.0f);
    EXPECT_TRUE (utility->getToggles()[1]->getToggleState());

    // Out of range: nothing written, still one step.
    changes.clear();
    utility->applyPreset (8);
    EXPECT_EQ (parameterValue (*utilityNode, "utilSwap"), 1.0f);
    EXPECT_EQ (changes, juce::StringArray ("commit"));
}

TEST_F (EffectPanelFixture, RandomizeStaysWithinEveryParameterRange)
{
    for (const auto* kind : { "reverb", "delay", "eq", "compressor", "filter", "utility" })
    {
        auto* node = addEffect (kind);
        auto panel = open (node);

        // The values are random, so many rounds are needed to make a value outside its range
        // likely to show. Each round must also count as one undo step.
        for (int round = 0; round < 40; ++round)
        {
            changes.clear();
            panel->randomize();
            EXPECT_EQ (changes, juce::StringArray ("commit")) << kind;

            for (const auto& knob : panel->getKnobs())
            {
                // Knobs that write a plain setting have no parameter and so no range to compare
                // with.
                if (knob->parameter == nullptr)
                    continue;
                const auto range = knob->parameter->getValueRange();
                const auto v = knob->parameter->getCurrentValue();
                EXPECT_GE (v, range.start) << kind << " " << knob->name;
                EXPECT_LE (v, range.end) << kind << " " << knob->name;
                // The slider works in double and the parameter in float, so a value at the very
                // end may differ by a rounding error.
                EXPECT_GE (v, knob->getSlider().getMinimum() - 1.0e-6) << kind << " " << knob->name;
                EXPECT_LE (v, knob->getSlider().getMaximum() + 1.0e-6) << kind << " " << knob->name;
            }
        }
    }

    auto* delayNode = addEffect ("delay");
    auto delay = open (delayNode);
    delay->randomize();
    const auto length = dynamic_cast<engine::DelayPlugin*> (delayNode->getPlugin())->lengthMs.get();
    // The delay length is a plain setting, skipped by the loop above. It is drawn from a fixed
    // list of times, not from a continuous range.
    EXPECT_TRUE (juce::Array<int> ({ 80, 125, 167, 188, 250, 333, 375, 500, 750, 1000 }).contains (length));
}

TEST_F (EffectPanelFixture, RandomizingTheEqualiserLeavesSomeBandGainsFlat)
{
    // A fixed seed gives the same draws in each run, so the share measured below does not vary
    // from run to run.
    juce::Random random (7);
    auto* node = addEffect ("eq");
    int flat = 0, bands = 0;

    for (int round = 0; round < 250; ++round)
    {
        ASSERT_TRUE (InternalEffectPresets::randomize (node->getPlugin(), "eq", random));
        for (const auto* id : { "Low-pass gain", "Mid gain 1", "Mid gain 2", "High-pass gain" })
        {
            // The exact comparison with 0 is intended: a flat band is set to precisely zero, not
            // to a small gain.
            flat += parameterValue (*node, id) == 0.0f ? 1 : 0;
            ++bands;
        }
    }

    // 250 rounds of four bands give 1000 gains, so between 350 and 450 of them have to be flat.
    EXPECT_NEAR ((double) flat / bands, 0.4, 0.05);
}

TEST_F (EffectPanelFixture, APluginOfAnotherClassWritesNothingButIsStillOneStep)
{
    auto* node = addEffect ("reverb");
    node->internalType = "chorus"; // the node claims a kind its plug-in does not play
    auto panel = open (node);
    // The knobs are chosen by the kind the node claims, but they need a plug-in of the matching
    // class. As the reverb is no chorus, none are made.
    EXPECT_TRUE (panel->getKnobs().empty());
    const auto before = parameterValue (*node, "room size");

    changes.clear();
    panel->applyPreset (0);
    panel->randomize();
    EXPECT_EQ (parameterValue (*node, "room size"), before);
    // Both actions still report their undo step although neither found anything to write.
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));
}

TEST_F (EffectPanelFixture, FilterModeSelectionFollowsTheModeText)
{
    auto* node = addEffect ("filter");
    auto* filter = dynamic_cast<engine::LowPassPlugin*> (node->getPlugin());

    for (const auto& [mode, id] : { std::pair { "bandpass", 3 }, { "highpass", 2 }, { "lowpass", 1 }, { "weird", 1 } })
    {
        // The mode is changed behind the panel's back, so a new panel is opened each time to read
        // it. A text that is none of the three modes shows as low pass, id 1.
        filter->mode = juce::String (mode);
        auto panel = open (node);
        EXPECT_EQ (panel->getModeBox()->getSelectedId(), id) << mode;
    }

    // An empty selection writes low pass, never an unknown mode.
    auto panel = open (node);
    // Id 0 is how a JUCE combo box expresses that nothing is selected. The synchronous
    // notification runs the handler before the mode is read.
    panel->getModeBox()->setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (filter->mode.get(), "lowpass");
}

TEST_F (EffectPanelFixture, ATogglesStateFollowsItsParameter)
{
    auto* node = addEffect ("utility");
    // Half way already counts as on. The value is set before the panel opens, so it is the binding
    // that has to pick it up; the swap toggle was not touched and stays off.
    node->getPlugin()->getAutomatableParameterByID ("utilMono")->setParameter (0.5f, juce::sendNotification);
    auto panel = open (node);
    EXPECT_TRUE (panel->getToggles()[0]->getToggleState());
    EXPECT_FALSE (panel->getToggles()[1]->getToggleState());
}

TEST_F (EffectPanelFixture, ThePolaritySwitchesReadAsThePhaseSign)
{
    auto panel = open (addEffect ("utility"));
    const auto& toggles = panel->getToggles();
    ASSERT_EQ (toggles.size(), 4u);

    // The two bytes are the UTF-8 form of the letter Ø, so the strings must go through fromUTF8()
    // to compare correctly. The title has to match the button text, since it is what assistive
    // tools read out.
    const juce::String expected[] = { "Mono", "Swap", juce::String::fromUTF8 ("\xc3\x98 L"),
                                      juce::String::fromUTF8 ("\xc3\x98 R") };
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        EXPECT_EQ (toggles[i]->getButtonText(), expected[i]) << i;
        EXPECT_EQ (toggles[i]->getTitle(), expected[i]) << i;
    }
}

TEST_F (EffectPanelFixture, PreferredHeightAndColumnsFollowTheWidth)
{
    struct Case
    {
        const char* kind;
        int width, height;
    };
    // Each pair lies on either side of a width where the layout changes. At 759 px the reverb's
    // sections are stacked and need 364 px; one pixel more puts them side by side and 248 px
    // suffice. The equaliser changes at 1000 px instead.
    const Case cases[] = { { "reverb", 759, 364 }, { "reverb", 760, 248 }, { "eq", 999, 496 }, { "eq", 1000, 352 } };

    for (const auto& c : cases)
    {
        auto panel = open (addEffect (c.kind), c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.height) << c.kind << " " << c.width;

        if (juce::String (c.kind) == "reverb")
        {
            const auto& out = panel->getOutputSection().getBounds();
            const auto& primary = panel->getPrimarySection().getBounds();
            // Equal tops mean that the output section stands beside the primary one; different
            // tops mean that it has moved to a row of its own.
            EXPECT_EQ (out.getY() == primary.getY(), c.width >= 760) << c.width;
        }
    }
}

TEST_F (EffectPanelFixture, AutomationOfAParameterMovesItsKnobAtTheNextTick)
{
    auto* node = addEffect ("reverb");
    auto panel = open (node);
    // Set directly on the parameter, as automation would, so the slider can only learn of it
    // through the tick.
    node->getPlugin()->getAutomatableParameterByID ("room size")->setParameter (0.9f, juce::sendNotification);
    panel->frameTick();
    EXPECT_NEAR (panel->findKnob ("Room Size")->getSlider().getValue(), 0.9, 1.0e-6);
}

TEST_F (EffectPanelFixture, ANodeGivenANewPluginGetsKnobsForThatPlugin)
{
    auto* node = addEffect ("reverb");
    auto panel = open (node);
    // Plug-ins are reference counted. This pointer keeps the first one alive after the node lets
    // go of it, so it can be inspected and put back.
    auto original = engine::Plugin::Ptr (node->getPlugin());

    // As after an undo or a reload: another plug-in of the same kind under the node.
    auto* other = addEffect ("reverb");
    engine::Plugin::Ptr replacement (other->getPlugin());
    node->setPlugin (replacement);
    // The node pointer is the same as before, so the panel must compare more than the node: knobs
    // left on the old plug-in would write to something the node no longer plays.
    panel->setNode (node);

    panel->findKnob ("Room Size")->getSlider().setValue (0.12, juce::sendNotificationSync);
    EXPECT_NEAR (replacement->getAutomatableParameterByID ("room size")->getCurrentValue(), 0.12, 1.0e-6);
    // The replaced plug-in must not follow the knob. More than 0.001 away from 0.12 is enough to
    // show that the turn did not reach it.
    EXPECT_GT (std::abs (original->getAutomatableParameterByID ("room size")->getCurrentValue() - 0.12f), 1.0e-3f);
    // Gives the node its own plug-in back, so the two nodes no longer share one when the project
    // is torn down.
    node->setPlugin (original);
}

TEST_F (EffectPanelFixture, AModulatedGainMovesTheKnobsPixelsWithoutChangingTheStoredGain)
{
    auto* node = addEffect ("delay");
    auto panel = open (node);
    auto* gain = node->findParameter ("gain");
    ASSERT_NE (gain, nullptr);
    auto& knob = panel->getOutputControls().gainKnob;

    // Ticked before the first picture as well, so the modulation offset is the only difference
    // between the two snapshots.
    panel->frameTick();
    const auto before = knob.createComponentSnapshot (knob.getLocalBounds());
    gain->setModulationOffset (-40.0f);
    panel->frameTick();
    const auto after = knob.createComponentSnapshot (knob.getLocalBounds());

    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

    // The knob must visibly move, so a handful of changed pixels is not enough, while the stored
    // gain stays at 0 dB.
    EXPECT_GT (differing, 20);
    EXPECT_FLOAT_EQ (node->getNodeGainDb(), 0.0f);
    gain->setModulationOffset (0.0f);
}

TEST_F (EffectPanelFixture, TheCompressorPanelShowsItsSectionsKnobsAndRatio)
{
    // Declared before the panel so that it is destroyed after it; the panel only refers to the
    // look and does not own it.
    KalvoLookAndFeel lookAndFeel;
    auto panel = open (addEffect ("compressor"), 900);
    panel->setLookAndFeel (&lookAndFeel);
    panel->setSize (900, panel->getPreferredHeight());
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "internal-effect-compressor");

    // Every knob and the output section hold drawn pixels, not the panel's background.
    const auto background = image.getPixelAt (2, image.getHeight() - 2);
    const juce::Component* areas[] = { panel->findKnob ("Ratio"), panel->findKnob ("Release"),
                                       &panel->getOutputControls().gainKnob };
    for (const auto* area : areas)
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (area->getBounds()), background), 100) << area->getTitle();

    EXPECT_EQ (panel->getPrimarySection().getTitle(), "Compression");
    EXPECT_EQ (panel->getSecondarySection().getTitle(), "Timing & makeup");
    EXPECT_EQ (panel->getDescriptionLabel().getText(), "Control dynamics, then shape the movement");
    panel->setLookAndFeel (nullptr);
}

TEST_F (EffectPanelFixture, TheFactoryGivesEffectsAndHostedPluginsTheirPanels)
{
    for (const auto* kind : { "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility" })
    {
        auto panel = NodeEditorPanel::create (addEffect (kind));
        EXPECT_NE (dynamic_cast<InternalEffectEditorPanel*> (panel.get()), nullptr) << kind;
    }

    // A bare node without a project is enough here. The panel is a temporary that is destroyed at
    // the end of the statement below, while the node it was made for still exists.
    PluginNode hosted; // no internal type: an outside plug-in
    EXPECT_NE (dynamic_cast<PluginEditorPanel*> (NodeEditorPanel::create (&hosted).get()), nullptr);
}
