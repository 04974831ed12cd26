/*
 * Puts the drum synth's panel next to the plug-in it edits and checks that both hold the same
 * values, and that a turned knob can be heard. Knobs are found by title and set with synchronous
 * notification; the result is read from the channel's atomic fields, from the plug-in's parameters
 * or from rendered audio. The fixture's base supplies the project, the node and the list of "live"
 * and "commit" reports. Further tests cover channel switching, kits, randomizing, a removed node,
 * layout and painting. Channels count from 0 in the arrays but from 1 in the parameter ids, so
 * channels[0] belongs to "ch1Level".
 */
#include "ui/editors/instruments/DromkoEditorPanel.h"

#include "audio/presets/InternalPluginHelpers.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"
#include "support/StockPluginTestHelpers.h"
#include "UiTestHelpers.h"
#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "ui/editors/instruments/DrumShape.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
struct DromkoPanelFixture : public InstrumentPanelFixture<DromkoEditorPanel>
{
    PluginNode* addDrums() { return addInstrument ("dromko"); }
    // Hides the base's function of the same name, so the call has to name the base; without that
    // it would call itself without end. What it adds is the default width of 1200.
    std::unique_ptr<DromkoEditorPanel> open (PluginNode* node, int width = 1200)
    {
        return InstrumentPanelFixture<DromkoEditorPanel>::open (node, width);
    }

    /** Channel tune, level and pan and the master level are parameters that overwrite their fields at each block. */
    static float parameterValue (DromkoPlugin& drums, const char* id)
    {
        // A missing parameter yields -1000, far outside the values compared here, so a wrong id
        // fails the comparison instead of crashing the test.
        auto parameter = drums.getAutomatableParameterByID (id);
        return parameter != nullptr ? parameter->getCurrentValue() : -1000.0f;
    }

    // The cast's result is dereferenced unchecked, so the node must carry a DromkoPlugin, as the
    // ones from addDrums do.
    static DromkoPlugin& drumsOf (PluginNode& node) { return *dynamic_cast<DromkoPlugin*> (node.getPlugin()); }

    static void turn (DromkoEditorPanel& panel, const char* title, double value)
    {
        // A wrong title fails here, but ends just this helper; the calling test carries on with
        // the knob unturned.
        auto* knob = panel.findKnob (title);
        ASSERT_NE (knob, nullptr) << title;
        knob->getSlider().setValue (value, juce::sendNotificationSync);
    }

    /** The node's drum synth playing channel 1's note for a second. */
    static juce::AudioBuffer<float> render (PluginNode& node)
    {
        return engine::stocktest::renderPlugin (*node.getPlugin(), 1.0, { engine::stocktest::noteOn (0.0, 36) });
    }

    static double brightness (const juce::AudioBuffer<float>& b) { return test::brightness (b, 1, 9600); }
    // This window begins with the note's attack and shows its level. The late one starts at sample
    // 14400, where a short decay has already faded and a long one still sounds.
    static double earlyDb (const juce::AudioBuffer<float>& b) { return engine::audiotest::rmsDb (b, 0, 0, 4800); }
    static double lateDb (const juce::AudioBuffer<float>& b) { return engine::audiotest::rmsDb (b, 0, 14400, 9600); }
};
} // namespace

TEST_F (DromkoPanelFixture, EachKnobMovesTheChannelAndTheSound)
{
    using Measure = double (*) (const juce::AudioBuffer<float>&);
    struct Case
    {
        const char* title;
        double turnedTo;
        std::function<float (DromkoPlugin&)> stored;
        Measure measure;
        double minimumChange; // of the measure, turned minus plain (dB or a ratio - 1)
        bool ratio;
    };

    // The limits are read according to the last column. Decay must lower the late level by more
    // than 20 dB. Noise must more than double the brightness, since a ratio minus 1 above 1.0
    // means a ratio above 2; for the tune, 24 semitones up, more than 1.5 times is enough.
    const Case cases[] = {
        { "Decay", 0.05, [] (auto& d) { return d.channels[0].decay.load(); }, lateDb, -20.0, false },
        { "Channel Level", 0.1, [] (auto& d) { return parameterValue (d, "ch1Level"); }, earlyDb, -8.0, false },
        { "Master Level", 0.1, [] (auto& d) { return parameterValue (d, "masterLevel"); }, earlyDb, -8.0, false },
        { "Noise Level", 1.0, [] (auto& d) { return d.channels[0].noiseLevel.load(); }, brightness, 1.0, true },
        { "Oscillator Tune", 24.0, [] (auto& d) { return parameterValue (d, "ch1Tune"); }, brightness, 0.5, true },
    };

    for (const auto& c : cases)
    {
        // A new node per row, so the knob turned in one row does not colour the sound of the next.
        auto* node = addDrums();
        ASSERT_NE (node, nullptr);
        auto panel = open (node);
        // A plain held sine kick: long decay, no noise, open filter.
        panel->getWaveBox().setSelectedId (1, juce::dontSendNotification);
        turn (*panel, "Noise Level", 0.0);
        // A long decay leaves a tail in the late window. Without it, turning Decay down to 0.05
        // would have nothing to take away.
        turn (*panel, "Decay", 1.0);
        turn (*panel, "Oscillator Tune", 0.0);
        turn (*panel, "Filter Cutoff", 20000.0);
        turn (*panel, "Channel Level", 0.8);
        turn (*panel, "Master Level", 0.8);
        const auto plain = render (*node);
        // Guards the comparisons below: against silence, a ratio or a difference in dB would mean
        // nothing.
        ASSERT_GT (engine::audiotest::peakAbs (plain), 0.01f);

        // The knobs turned for the plain sound have reported too; clearing here leaves exactly one
        // "live" for the knob under test.
        changes.clear();
        turn (*panel, c.title, c.turnedTo);
        EXPECT_NEAR (c.stored (drumsOf (*node)), c.turnedTo, 1.0e-3) << c.title;
        EXPECT_EQ (changes, juce::StringArray ("live")) << c.title;

        const auto turned = render (*node);
        // The two kinds of row look in opposite directions: ratios must rise above their limit,
        // levels must fall below a negative one.
        if (c.ratio)
            EXPECT_GT (c.measure (turned) / c.measure (plain) - 1.0, c.minimumChange) << c.title;
        else
            EXPECT_LT (c.measure (turned) - c.measure (plain), c.minimumChange) << c.title;
    }
}

TEST_F (DromkoPanelFixture, SwitchingChannelsWritesTheChannelLeftAndReadsTheNext)
{
    auto* node = addDrums();
    auto& drums = drumsOf (*node);
    auto panel = open (node);

    panel->getChannelButton (1).triggerClick();
    // The click is delivered as a message, so the channel changes some time after the call. The
    // assertion below stops the test if it did not.
    pumpUntil ([&] { return panel->getSelectedChannel() == 1; });
    ASSERT_EQ (panel->getSelectedChannel(), 1);
    EXPECT_TRUE (panel->getChannelButton (1).getToggleState());
    EXPECT_FALSE (panel->getChannelButton (0).getToggleState());
    EXPECT_NEAR (panel->findKnob ("Decay")->getSlider().getValue(), drums.channels[1].decay.load(), 0.006);

    // A value put into the control without notification reaches the channel when it is left;
    // choosing the shown channel again writes nothing and reads the channel anew.
    auto& hold = panel->findKnob ("Hold")->getSlider();
    hold.setValue (0.25, juce::dontSendNotification);
    panel->selectChannel (1);
    // Choosing the channel already shown drops the 0.25 and puts the stored value back into the
    // knob.
    EXPECT_NE (drums.channels[1].hold.load(), 0.25f);
    EXPECT_NEAR (hold.getValue(), drums.channels[1].hold.load(), 0.001);
    hold.setValue (0.25, juce::dontSendNotification);
    // Leaving channel 1 for another is what writes the knob's silent 0.25 to it; the knob then
    // takes the value of channel 4.
    panel->selectChannel (4);
    EXPECT_FLOAT_EQ (drums.channels[1].hold.load(), 0.25f);
    EXPECT_NEAR (hold.getValue(), drums.channels[4].hold.load(), 0.001);

    // The channels run from 0 to 7, so 8 and -1 lie just outside either end and must leave the
    // selection alone.
    panel->selectChannel (8);
    panel->selectChannel (-1);
    EXPECT_EQ (panel->getSelectedChannel(), 4);
}

TEST_F (DromkoPanelFixture, AKitRenamesTheButtonsSetsEveryChannelAndIsOneUndoStep)
{
    auto* node = addDrums();
    auto& drums = drumsOf (*node);
    auto panel = open (node);
    changes.clear();

    panel->applyKit (1); // "808 Classic"
    // Eight channels, the names and the master level change, yet there is one report, not one per
    // value.
    EXPECT_EQ (changes, juce::StringArray ("commit"));
    EXPECT_EQ (panel->getChannelButton (6).getButtonText(), "Cowbell");
    EXPECT_EQ (panel->getChannelButton (7).getButtonText(), "Clave");
    // The knobs must be read anew after the kit, or they would go on showing the sound it
    // replaced.
    EXPECT_NEAR (panel->findKnob ("Decay")->getSlider().getValue(), drums.channels[0].decay.load(), 0.006);
    EXPECT_NEAR (panel->findKnob ("Master Level")->getSlider().getValue(), parameterValue (drums, "masterLevel"),
                 0.006);
    EXPECT_NEAR (parameterValue (drums, "masterLevel"), 0.65, 0.006); // the kit's own master level

    changes.clear();
    // Indexes past the last kit and before the first are ignored without a report.
    panel->applyKit (8);
    panel->applyKit (-1);
    EXPECT_TRUE (changes.isEmpty());
}

TEST_F (DromkoPanelFixture, RandomizeChangesTheSelectedChannelOnly)
{
    auto* node = addDrums();
    auto& drums = drumsOf (*node);
    auto panel = open (node);
    panel->selectChannel (2);
    // Taken after the channel was selected, so anything that selecting writes is already in it and
    // does not count as a change.
    const auto before = drums.toValueTree();

    // The values are random, so the ranges are tested over thirty rounds. Channel index 2 appears
    // as "ch3" in the parameter ids.
    for (int round = 0; round < 30; ++round)
    {
        changes.clear();
        panel->randomize();
        EXPECT_EQ (changes, juce::StringArray ("commit"));
        const auto& c = drums.channels[2];
        EXPECT_GE (parameterValue (drums, "ch3Tune"), -12.0f);
        EXPECT_LE (parameterValue (drums, "ch3Tune"), 24.0f);
        EXPECT_GE (c.decay.load(), 0.03f);
        EXPECT_LE (c.decay.load(), 1.5f);
        EXPECT_GE (parameterValue (drums, "ch3Level"), 0.4f);
        EXPECT_LE (parameterValue (drums, "ch3Level"), 0.9f);
        EXPECT_GE (c.waveShape.load(), 0);
        EXPECT_LE (c.waveShape.load(), 3);
        // One knob stands for the rest: the panel has to show the new values, not just store them.
        EXPECT_NEAR (panel->findKnob ("Drive")->getSlider().getValue(), c.drive.load(), 0.006);
    }

    const auto after = drums.toValueTree();
    // The master level belongs to no single channel and is saved next to them, so it is compared
    // separately from the children.
    EXPECT_EQ (after.getProperty ("masterLevel"), before.getProperty ("masterLevel"));
    for (int i = 0; i < DromkoPlugin::numChannels; ++i)
        if (i != 2)
        {
            EXPECT_TRUE (after.getChild (i).isEquivalentTo (before.getChild (i))) << i;
        }
}

TEST_F (DromkoPanelFixture, AnUnknownWaveShapeIsKeptAndAGoneNodeWritesNothing)
{
    auto* node = addDrums();
    auto& drums = drumsOf (*node);
    // The box has no item for 9, and an id of 0 is how a ComboBox says that nothing is selected.
    drums.channels[0].waveShape = 9;
    auto panel = open (node);
    EXPECT_EQ (panel->getWaveBox().getSelectedId(), 0);
    turn (*panel, "Drive", 0.5);
    // An edit elsewhere in the channel must not write the box's empty selection over the stored 9.
    EXPECT_EQ (drums.channels[0].waveShape.load(), 9);

    // The panel outlives its node here. After this line node and drums refer to something that is
    // gone, so the checks use the panel and the list alone.
    p.project->removeNode (node);
    changes.clear();
    turn (*panel, "Decay", 2.0);
    panel->randomize();
    panel->applyKit (0);
    // The periodic update also reaches for the plug-in and has to cope with its absence.
    panel->frameTick();
    EXPECT_TRUE (changes.isEmpty());
    EXPECT_EQ (panel->getDromkoPlugin(), nullptr);
}

TEST (DromkoDrumShape, DurationTextAndRepaintRule)
{
    // The text is the sum of the three times in seconds: 0.001 + 0 + 0.3 gives "301 ms" and 0.01 +
    // 0.02 + 0.05 gives "80.0 ms". Three zeros still read "1.0 ms", so the shown length has a
    // lower limit, and the decimal is dropped somewhere between 80 and 301.
    EXPECT_EQ (DromkoEditorPanel::DrumShape::durationText (0.0f, 0.0f, 0.001f), "1.0 ms");
    EXPECT_EQ (DromkoEditorPanel::DrumShape::durationText (0.001f, 0.0f, 0.3f), "301 ms");
    EXPECT_EQ (DromkoEditorPanel::DrumShape::durationText (0.0f, 0.0f, 0.0f), "1.0 ms");
    EXPECT_EQ (DromkoEditorPanel::DrumShape::durationText (0.01f, 0.02f, 0.05f), "80.0 ms");
}

TEST_F (DromkoPanelFixture, LayoutFollowsThePanelWidth)
{
    struct Case
    {
        int width, preferredHeight;
        bool buttonsInOneRow, upperSideBySide, lowerInOneRow;
    };
    // Narrowing breaks the rows in steps: at 900 the lower sections wrap, at 700 the buttons and
    // the upper ones do too. Equal y positions serve as the test for standing in one row.
    const Case cases[] = {
        { 1200, 464, true, true, true },
        { 900, 580, true, true, false },
        { 700, 856, false, false, false },
    };

    auto* node = addDrums();
    for (const auto& c : cases)
    {
        auto panel = open (node, c.width);
        EXPECT_EQ (panel->getPreferredHeight(), c.preferredHeight) << c.width;
        EXPECT_EQ (panel->getChannelButton (7).getY() == panel->getChannelButton (0).getY(), c.buttonsInOneRow);
        EXPECT_EQ (panel->getSection (0).getY() == panel->getSection (2).getY(), c.upperSideBySide) << c.width;
        EXPECT_EQ (panel->getSection (1).getY() == panel->getSection (4).getY(), c.lowerInOneRow) << c.width;
        // The last section must end within the height the panel asks for, or it would be cut off
        // at that height.
        EXPECT_LE (panel->getSection (5).getBottom(), c.preferredHeight) << c.width;
    }
}

TEST_F (DromkoPanelFixture, PaintsEachThemeWithoutOverlappingText)
{
    auto* node = addDrums();
    InternalPluginHelpers::applyDromkoKitPreset (drumsOf (*node), 1);
    std::vector<juce::Image> images;

    for (int theme = 0; theme < 3; ++theme)
    {
        // The theme is set before the look and the panel are made, so both start out with its
        // colours.
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;
        for (const int width : { 1200, 760 })
        {
            auto panel = open (node, width);
            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty())
                << "theme " << theme << " width " << width << ": " << overlaps.joinIntoString ("; ");

            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, "dromko-panel-theme" + juce::String (theme) + "-" + juce::String (width));
            // The narrow panel is checked for overlaps and saved; the colour checks that follow
            // use the wide one alone, which gives one image per theme.
            if (width != 1200)
                continue;
            images.push_back (image);

            // The amplitude preview draws its curve in the accent colour over its background.
            const auto shape = panel->getAmpShape().getBounds();
            // Counts pixels whose hue is within 0.03 of the accent's and whose saturation is above
            // 0.3, which leaves out greys. Black is skipped through its brightness, since it has
            // no hue to compare.
            int accentPixels = 0;
            for (int y = shape.getY(); y < shape.getBottom(); ++y)
                for (int x = shape.getX(); x < shape.getRight(); ++x)
                    if (image.getPixelAt (x, y).getPerceivedBrightness() > 0
                        && std::abs (image.getPixelAt (x, y).getHue() - KalvoTheme::accent().getHue()) < 0.03f
                        && image.getPixelAt (x, y).getSaturation() > 0.3f)
                        ++accentPixels;
            EXPECT_GT (accentPixels, 100) << theme;
        }
    }

    ASSERT_EQ (images.size(), 3u);
    // One pixel near the left edge is enough to show that the first two themes do not paint the
    // same picture.
    EXPECT_NE (images[0].getPixelAt (5, 100), images[1].getPixelAt (5, 100));
}

TEST (DromkoPanelFactory, TheDrumSynthsNodeGetsThisPanel)
{
    ManualClockProject p;
    // The types have to be registered with this engine before the next line can load one by its
    // name.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* node = p.project->loadInternalPluginAsNode ("dromko");
    ASSERT_NE (node, nullptr);
    // The panel is made from the node alone, so the factory must recognise the plug-in inside it;
    // a general panel would make the cast below null.
    auto panel = NodeEditorPanel::create (node);
    EXPECT_NE (dynamic_cast<DromkoEditorPanel*> (panel.get()), nullptr);
}
