/*
 * Checks the transport bar at two levels: the small functions and classes that turn clock values,
 * drags, wheel moves, taps and typed text into readouts or tempos, and a TransportPanel attached
 * to a project. The fixture's project runs on a clock that the tests advance by hand, so positions
 * and texts can be compared with known numbers. Panel tests act through buttons, labels or mouse
 * events, look at the project for the effect, and call refreshReadouts where the panel has to
 * catch up with the clock. Link is tested inside a private network, and the final test records a
 * long take and reloads it from disk.
 */
#include "UiTestHelpers.h"

#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "song/document/SongArrangement.h"
#include "support/MouseEvents.h"
#include "support/PrivateNetwork.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/TransportPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;
namespace tr = kalvo::transportReadouts;

//==============================================================================
TEST (TransportReadouts, TimeAndBarsReadAsTheyShould)
{
    struct Case
    {
        // Seconds and beats feed two separate formatters, so a row does not have to agree with any
        // tempo.
        double seconds, beats;
        int beatsPerBar;
        const char* time;
        const char* bars;
    };

    // Bars and beats count from one and the last field is in 960ths of a beat. 9.5 beats at 4 a
    // bar are two full bars, one full beat and a half: 3|2|480. At 7 a bar, 12.25 beats leave 5.25
    // after the first bar: 2|6|240. The fraction is cut, not rounded up: 0.999 of a beat is 959.04
    // and reads 959. Minutes run on past 59 instead of turning into hours.
    const Case cases[] = {
        { 0.0, 0.0, 4, "0:00.000", "1|1|000" },
        { 125.25, 9.5, 4, "2:05.250", "3|2|480" },
        { 59.9994, 3.999, 4, "0:59.999", "1|4|959" },
        { 0.0019999999, 1.9999999999, 4, "0:00.002", "1|3|000" }, // a rounding error short of the next
        { 3600.5, 7.0, 3, "60:00.500", "3|2|000" },
        { 1.0, 12.25, 7, "0:01.000", "2|6|240" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tr::formatTime (c.seconds), c.time) << c.seconds;
        EXPECT_EQ (tr::formatBars (c.beats, c.beatsPerBar), c.bars) << c.beats;
    }

    // The total drops the fraction: 125.9 s reads 2:05, not 2:06.
    EXPECT_EQ (tr::formatTotal (125.9), " / 2:05") << "whole seconds";
    EXPECT_EQ (tr::formatTotal (3600.0), " / 60:00");
}

TEST (TransportReadouts, DragsWheelsTapsAndTypedTempos)
{
    // The offset is in screen pixels, where y grows downwards, so a negative value is a drag up
    // and raises the tempo. The result is a whole BPM: 10 px down gives 120 - 2.5 = 117.5, which
    // becomes 118.
    EXPECT_EQ (tr::tempoForDrag (120.0, -40.0, false), 130.0) << "40 px up at 4 px a BPM";
    EXPECT_EQ (tr::tempoForDrag (120.0, -40.0, true), 123.0) << "with Shift: 40 / 12 = 3.33";
    EXPECT_EQ (tr::tempoForDrag (120.0, 10.0, false), 118.0) << "down lowers, to the nearest BPM (2.5 rounds up)";

    struct Typed
    {
        const char* text;
        double tempo;
    };

    // Typed tempos are held to 20..300 BPM. The number at the front counts and the text after it
    // is ignored; text with no number, empty text and negative numbers all end at the lower limit.
    for (const auto& t : { Typed { "75.9", 75.9 }, Typed { "1000", 300.0 }, Typed { "93.5 bpm", 93.5 },
                           Typed { "fast", 20.0 }, Typed { "", 20.0 }, Typed { "-4", 20.0 } })
        EXPECT_EQ (tr::tempoForText (t.text), t.tempo) << t.text;

    // The steps share one accumulator, so the order of these calls matters. A delta counts ten
    // steps a unit, or 2.5 with Shift, and the part short of a whole step waits for the next
    // event. The third call uses up the 0.2 left by the second. The reset clears what is left, so
    // the Shift case starts from nothing and 0.3 x 2.5 = 0.75 gives no step.
    tr::WheelSteps wheel;
    EXPECT_EQ (wheel.add (0.06f, false, false), 0);
    EXPECT_EQ (wheel.add (0.06f, false, false), 1) << "0.6 + 0.6 = 1.2: one step, 0.2 kept";
    EXPECT_EQ (wheel.add (0.08f, false, false), 1) << "0.2 + 0.8";
    EXPECT_EQ (wheel.add (3.0f, false, false), 5) << "one large event moves 5 BPM at most";
    EXPECT_EQ (wheel.add (0.5f, true, false), -5) << "a reversed wheel turns the other way";
    wheel.reset();
    EXPECT_EQ (wheel.add (0.3f, false, true), 0) << "with Shift: 0.75";

    // The tempo is 60000 divided by the mean gap in milliseconds. Taps at 1000 and 1500 are 500 ms
    // apart, which is 120 BPM; the one at 2100 adds a gap of 600, so the mean is 550. The tap at
    // 5000 comes 2900 ms later and counts as a first tap again.
    tr::TapTempo taps;
    EXPECT_EQ (taps.tap (1000), 0.0) << "one tap says nothing";
    EXPECT_EQ (taps.tap (1500), 120.0);
    EXPECT_EQ (taps.tap (2100), 60000.0 / 550.0);
    EXPECT_EQ (taps.tap (5000), 0.0) << "after more than 2 s a new count starts";
    // These taps run from 5600 to 11000 and continue the 600 ms spacing from the tap at 5000, so
    // the one at 11600 also closes a gap of 600.
    for (juce::uint32 t = 5600; t <= 5600 * 2; t += 600)
        taps.tap (t);
    EXPECT_EQ (taps.tap (11600), 100.0) << "the last five taps, 600 ms apart";
}

//==============================================================================
namespace
{

// Member order matters here: the panel is declared last and so is destroyed first, while the
// project it points to and the look-and-feel are still alive.
struct TransportFixture : public ::testing::Test
{
    TransportFixture()
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (1200, 48);
    }

    ~TransportFixture() override { panel.setLookAndFeel (nullptr); }

    void click (juce::Button& b)
    {
        // JUCE delivers triggerClick through the message queue, so the button's handler has not
        // run when the call returns. Without the flush the checks after a click would see the
        // state before it.
        b.triggerClick();
        flushMessages();
    }

    KalvoLookAndFeel lookAndFeel;
    ManualClockProject p;
    KalvoProject& project = *p.project;
    TransportPanel panel { &project, false };
};

} // namespace

TEST_F (TransportFixture, FourTapsAtOneHundredReadOneHundredAndATypedTempoRunsTheClock)
{
    // Timestamps are passed in, so the result does not depend on how fast the test runs: three
    // gaps of 600 ms are 60000 / 600 = 100 BPM.
    for (juce::uint32 t : { 10000u, 10600u, 11200u, 11800u })
        panel.tapTempoAt (t);

    EXPECT_DOUBLE_EQ (project.getTempo(), 100.0);
    EXPECT_EQ (panel.getTempoLabel().getText(), "100");

    // Typed: the project takes 93.5 unrounded, the label shows 93.
    auto& label = panel.getTempoLabel();
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText ("93.5", juce::dontSendNotification);
    // The argument asks whether to discard the edit, so false commits the typed text as Return
    // would. The editor's own text was set without a notification, which makes this the step that
    // hands the tempo over.
    label.hideEditor (false);
    EXPECT_DOUBLE_EQ (project.getTempo(), 93.5);
    EXPECT_EQ (label.getText(), "93");

    // The clock runs at that tempo: one second of it is 93.5 / 60 beats.
    project.startPlayback();
    p.advanceMs (1000);
    EXPECT_NEAR (project.getClock().getPosition(), 93.5 / 60.0, 1.0e-6);
    panel.refreshReadouts();
    EXPECT_EQ (panel.getTimeLabel().getText(), "0:01.000");
    EXPECT_EQ (panel.getBarLabel().getText(), tr::formatBars (93.5 / 60.0, 4));
    EXPECT_TRUE (panel.getPlayButton().getToggleState()) << "play shows while the transport runs";
    project.stopPlayback();
}

TEST_F (TransportFixture, TheReadoutsFollowEveryMoveOfTheClockRunningOrStopped)
{
    auto& clock = project.getClock();
    // Expected texts are formatted from the clock's present values, so this checks that the panel
    // keeps up with the clock; the formatting itself is pinned by the table tests above.
    const auto expectShown = [&] (const char* step)
    {
        panel.refreshReadouts();
        EXPECT_EQ (panel.getTimeLabel().getText(), tr::formatTime (clock.getElapsedSeconds())) << step;
        EXPECT_EQ (panel.getBarLabel().getText(), tr::formatBars (clock.getPosition(), clock.beatsPerBar.load()))
            << step;
    };

    expectShown ("at the start");
    project.startPlayback();
    p.advanceMs (2500); // past the third beat, where three and four beats a bar part
    expectShown ("running");
    project.stopPlayback();
    expectShown ("stopped");
    expectShown ("stopped, a frame later");
    // Position and elapsed time stay put here, so the bar readout has to react to the metre alone.
    // It stays at 3 for the next step, where beat 7.5 reads 3|2|480; a panel still counting in
    // fours would show 2|4|480.
    clock.beatsPerBar = 3;
    expectShown ("three beats a bar, same position");
    clock.setPosition (7.5);
    expectShown ("moved while stopped");
    clock.resetPosition();
    expectShown ("back at the start");
}

TEST_F (TransportFixture, WithTheArrangementPlayingTheReadoutsNameTheSectionAndTheWholeLength)
{
    // Intro bars 0..7, Verse 8..15, Outro 16..19: 20 bars of 4 beats at 120 BPM are 40 s.
    auto& arrangement = project.getArrangement();
    for (const auto& [name, bars] : { std::pair { "Intro", 8 }, std::pair { "Verse", 8 }, std::pair { "Outro", 4 } })
    {
        ArrangementSection section;
        section.name = name;
        section.lengthBars = bars;
        arrangement.addSection (section);
    }
    project.setTempo (120.0);
    auto& clock = project.getClock();

    struct Case
    {
        const char* step;
        bool enabled;
        double beat;
        const char* section; // after the time and two spaces
        const char* total; // after the bars
    };
    // The beat is divided by 4 to find the bar: 37 / 4 is bar index 9, and as Verse starts at
    // index 8 this is its second bar. Beat 31.999 is still in index 7, the last of Intro. Beat 80
    // is index 20, the first one after the 20 bars, so the section name goes while the total
    // stays.
    const Case cases[] = {
        { "switched off: plain readouts", false, 37.0, "", "" },
        { "bar index 9 is Verse's second of 8", true, 37.0, "Verse (2/8)", " / 0:40" },
        { "the first bar", true, 0.0, "Intro (1/8)", " / 0:40" },
        { "the last beat of Intro", true, 31.999, "Intro (8/8)", " / 0:40" },
        { "past the end: no section", true, 80.0, "", " / 0:40" },
    };

    for (const auto& c : cases)
    {
        arrangement.enabled = c.enabled;
        clock.setPosition (c.beat);
        panel.refreshReadouts();
        const auto time = tr::formatTime (clock.getElapsedSeconds());
        const auto bars = tr::formatBars (clock.getPosition(), 4);
        EXPECT_EQ (panel.getTimeLabel().getText(), juce::String (c.section).isEmpty() ? time : time + "  " + c.section)
            << c.step;
        EXPECT_EQ (panel.getBarLabel().getText(), bars + c.total) << c.step;
    }

    // A longer Outro changes the total at the next frame, the clock standing still.
    arrangement.sections.back().lengthBars = 34; // 50 bars: 100 s
    arrangement.normalise();
    panel.refreshReadouts();
    EXPECT_TRUE (panel.getBarLabel().getText().endsWith (" / 1:40")) << panel.getBarLabel().getText();
}

TEST_F (TransportFixture, DraggingAndWheelingTheTempoLabelMoveTheBaseTempo)
{
    auto& label = panel.getTempoLabel();
    const juce::Point<float> press { 20.0f, 10.0f };

    struct Case
    {
        float dy;
        bool shift;
        double expected;
    };

    // Each case sets 120 again first, so the drags do not build on each other. 60 px down at 4 px
    // a BPM takes off 15 and gives 105.
    for (const auto& c : { Case { -40.0f, false, 130.0 }, Case { -40.0f, true, 123.0 }, Case { 60.0f, false, 105.0 } })
    {
        project.setTempo (120.0);
        const auto mods =
            c.shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                    : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        panel.mouseDown (mouseEventOn (label, press, press, mods));
        // The event carries both the present position and the press position; the drag is the
        // difference between them, so the press stays fixed while the position moves by dy.
        panel.mouseDrag (mouseEventOn (label, press.translated (0.0f, c.dy), press, mods));
        panel.mouseUp (mouseEventOn (label, press.translated (0.0f, c.dy), press, mods));
        EXPECT_DOUBLE_EQ (project.getTempo(), c.expected) << c.dy << (c.shift ? " with Shift" : "");
        EXPECT_EQ (label.getText(), juce::String ((int) c.expected));
    }

    // A drag that ends on the tempo the project has (to the nearest BPM) calls nothing.
    project.setTempo (120.4);
    panel.mouseDown (mouseEventOn (label, press, press));
    // One pixel down is a quarter BPM: 120.4 - 0.25 = 120.15, which rounds to 120, as 120.4 itself
    // does. Setting the tempo anyway would lose the project's fraction through a barely moved
    // mouse.
    panel.mouseDrag (mouseEventOn (label, press.translated (0.0f, 1.0f), press));
    EXPECT_DOUBLE_EQ (project.getTempo(), 120.4);

    // Two small wheel steps add up to one BPM.
    project.setTempo (120.0);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.06f;
    panel.mouseWheelMove (mouseEventOn (label, press, press, {}), wheel);
    EXPECT_DOUBLE_EQ (project.getTempo(), 120.0);
    panel.mouseWheelMove (mouseEventOn (label, press, press, {}), wheel);
    EXPECT_DOUBLE_EQ (project.getTempo(), 121.0);

    // Events of other components are not the tempo's.
    panel.mouseWheelMove (mouseEventOn (panel, press, press, {}), wheel);
    panel.mouseWheelMove (mouseEventOn (panel, press, press, {}), wheel);
    EXPECT_DOUBLE_EQ (project.getTempo(), 121.0);
}

TEST_F (TransportFixture, TheDriftMenuSetsTheBandTheTempoStaysInside)
{
    std::vector<bool> reported;
    panel.onTempoDriftChanged = [&] (bool added) { reported.push_back (added); };
    project.setTempo (120.0);

    // "Add drift source" > "Macro knob": a range around the tempo and a source routed to it.
    auto menu = panel.buildTempoMenu();
    // This points into a submenu owned by menu, so menu has to stay alive until the chosen action
    // has run.
    juce::PopupMenu* add = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "Add drift source")
            add = it.getItem().subMenu.get();
    ASSERT_NE (add, nullptr);
    for (juce::PopupMenu::MenuItemIterator it (*add); it.next();)
        if (it.getItem().text.startsWith ("Macro knob"))
            it.getItem().action();

    EXPECT_EQ (reported, std::vector<bool> { true });
    EXPECT_EQ (project.getTempoDriftRange(), (TempoDriftRange { 100.0, 140.0 }));

    // The band holds the tempo: the macro at either end takes it exactly to the band's edges.
    MacroKnobSource* macro = nullptr;
    for (const auto& s : project.getModulationMatrix().getSources())
        if (auto* m = dynamic_cast<MacroKnobSource*> (s.get()))
            macro = m;
    ASSERT_NE (macro, nullptr);

    // A band that is not centred on the base tempo of 120 shows that the ends themselves are
    // reached: a macro value of 1 gives 125 and 0 gives 110. The clock runs 200 ms after each
    // change before its tempo is read. Arriving has a tolerance of 0.5 BPM, but leaving the band
    // has practically none.
    project.setTempoDriftRange (110.0, 125.0);
    project.startPlayback();

    for (const auto& [value, tempo] : { std::pair { 1.0f, 125.0 }, std::pair { 0.0f, 110.0 } })
    {
        macro->setValue (value);
        p.advanceMs (200);
        EXPECT_NEAR (project.getClock().getBpm(), tempo, 0.5) << value;
        EXPECT_GE (project.getClock().getBpm(), 110.0 - 1.0e-6);
        EXPECT_LE (project.getClock().getBpm(), 125.0 + 1.0e-6);
    }

    // Drifting shows: the tempo label turns the active colour and its tooltip says so.
    panel.refreshReadouts();
    EXPECT_EQ (panel.getTempoLabel().findColour (juce::Label::textColourId), KalvoTheme::activeState());
    // The tooltip names the base tempo, which is still 120, although the clock was last driven
    // down to 110.
    EXPECT_TRUE (panel.getTempoLabel().getTooltip().startsWith ("Drifting around 120 BPM"));
    project.stopPlayback();
}

TEST_F (TransportFixture, PlayStopRewindMetronomeAndTheRecordArm)
{
    int playRequests = 0;
    // With a handler set, the click is handed to it and the panel does not start the project
    // itself. Once the handler is cleared, the same click starts playback directly.
    panel.onPlayRequested = [&] { ++playRequests; };
    click (panel.getPlayButton());
    EXPECT_EQ (playRequests, 1) << "the owner's play (with its count-in) goes first";
    EXPECT_FALSE (project.isPlaying());

    panel.onPlayRequested = nullptr;
    click (panel.getPlayButton());
    EXPECT_TRUE (project.isPlaying());
    // Moves the clock off zero, so that the rewind below has something to undo.
    p.advanceMs (500);
    click (panel.getStopButton());
    EXPECT_FALSE (project.isPlaying());
    click (panel.getResetButton());
    EXPECT_EQ (project.getClock().getPosition(), 0.0);

    click (panel.getMetronomeButton());
    EXPECT_TRUE (project.getMetronome().isEnabled());
    panel.getMetronomeKnob().setValue (0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (project.getMetronome().getGain(), 0.4f);

    // Without an automation source the arm is refused, and the tooltip says what to do.
    click (panel.getRecordButton());
    EXPECT_FALSE (panel.getRecordButton().getToggleState());
    EXPECT_FALSE (panel.isAutomationArmed());
    EXPECT_EQ (panel.getRecordButton().getTooltip(), "Add an Automation modulation source first to record automation");

    auto* automation = project.getModulationMatrix().addAutomationSource ("Auto");
    ASSERT_NE (automation, nullptr);
    click (panel.getRecordButton());
    EXPECT_TRUE (panel.isAutomationArmed());
    EXPECT_TRUE (automation->isRecording());
    EXPECT_EQ (panel.getRecordButton().getTooltip(), "Arm automation recording");

    // A recording that ends elsewhere disarms the button at the next refresh.
    automation->endRecording();
    panel.refreshReadouts();
    EXPECT_FALSE (panel.isAutomationArmed());
    EXPECT_FALSE (panel.getRecordButton().getToggleState());
}

TEST_F (TransportFixture, TheBarIsLaidOutLeftToRightAndDrawnOnTheSurface)
{
    panel.resized();
    // The bar is 48 high with a margin of 8, which leaves 32 for the controls. Stop starts at 8 +
    // 50 + 4 = 62. The tempo label spans 389 to 444, and Link follows 4 px later at 448. The time
    // and bar readouts share the height, 16 px each, so the lower one starts at 24.
    EXPECT_EQ (panel.getPlayButton().getBounds(), juce::Rectangle<int> (8, 8, 50, 32));
    EXPECT_EQ (panel.getStopButton().getX(), 62);
    EXPECT_EQ (panel.getMetronomeKnob().getBounds(), juce::Rectangle<int> (8 + 264, 8, 56, 32));
    EXPECT_EQ (panel.getTempoLabel().getBounds(), juce::Rectangle<int> (8 + 330 + 16 + 35, 8, 55, 32));
    EXPECT_EQ (panel.getLinkButton().getX(), 8 + 330 + 16 + 90 + 4);
    EXPECT_EQ (panel.getTapButton().getWidth(), 40);
    EXPECT_EQ (panel.getTimeLabel().getHeight(), 16);
    EXPECT_EQ (panel.getBarLabel().getY(), 24);

    // The bounds above need no display and are checked everywhere; the pixel checks are left out
    // where there is none.
    if (! haveDisplay())
        return;

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    savePng (image, "transport-bar");
    EXPECT_EQ (image.getPixelAt (1000, 20), KalvoTheme::surface().withAlpha (1.0f)) << "the bar's surface";
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (panel.getPlayButton().getBounds()), KalvoTheme::surface()), 20)
        << "the play glyph is drawn";
}

//==============================================================================
TEST (TransportPanelInLink, TheLinkButtonAndItsMenuSwitchLinkAndSync)
{
    // This test and LinksInAPrivateNetwork skip under opposite conditions. An ordinary run skips
    // this one and lets the other start it inside the private network, where the other skips
    // itself and so does not start yet another run.
    if (! insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the private network of TransportPanel.LinksInAPrivateNetwork";

    ManualClockProject p;
    TransportPanel panel (p.project.get(), false);
    auto& project = *p.project;

    panel.getLinkButton().triggerClick();
    flushMessages();
    EXPECT_EQ (project.getLinkMode(), 1);
    EXPECT_EQ (panel.getLinkButton().getButtonText(), "Link (0)");
    EXPECT_TRUE (panel.getLinkButton().getToggleState());

    auto menu = panel.buildLinkModeMenu();
    // The items are copied out so that they can be picked by index and triggered later: 0 is off,
    // 1 is the mode just switched on, and 3 is the start/stop sync.
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());
    ASSERT_EQ (items.size(), 4u);
    EXPECT_TRUE (items[1].isTicked);
    EXPECT_TRUE (items[3].isEnabled);
    items[3].action(); // "Start/stop sync"
    EXPECT_TRUE (project.isLinkStartStopSyncEnabled());
    EXPECT_EQ (panel.getLinkButton().getButtonText(), "Link (0) S");

    items[0].action(); // "Off"
    EXPECT_EQ (project.getLinkMode(), 0);
    EXPECT_EQ (panel.getLinkButton().getButtonText(), "Link");
    EXPECT_FALSE (panel.getLinkButton().getToggleState());
    // The menu is built anew because the earlier copy describes the state in which Link was on.
    // Four calls to next leave the iterator on the fourth item, the sync entry.
    auto offMenu = panel.buildLinkModeMenu();
    juce::PopupMenu::MenuItemIterator it (offMenu);
    for (int i = 0; i < 4; ++i)
        it.next();
    EXPECT_FALSE (it.getItem().isEnabled) << "sync waits for Link";
}

TEST (TransportPanel, LinksInAPrivateNetwork)
{
    if (insidePrivateNetwork())
        GTEST_SKIP();

    runInPrivateNetwork ("TransportPanelInLink.*");
}

// A take as long as a song: five minutes of a macro knob swept up and down at the clock's
// 1 ms tick through the record arm, saved halfway and at the end while it records. Each
// file opens with every point recorded so far, and the take, once disarmed, spans it all.
TEST_F (TransportFixture, AFiveMinuteAutomationTakeIsWholeInEverySaveMadeDuringIt)
{
    auto& matrix = project.getModulationMatrix();
    auto* knob = matrix.addMacroKnobSource ("Sweep");
    auto* automation = matrix.addAutomationSource ("Auto");
    // The automation source is routed to the knob's value, which makes the knob the parameter
    // whose movement the armed take records.
    ASSERT_FALSE (matrix.addRoute (automation->id, makeSourceParamTargetId (knob->id, "value"), 1.0f).isNull());
    // The id is kept because the saved files are opened in other projects, where the source is a
    // different object and has to be found by its id.
    const auto automationId = automation->id;

    click (panel.getRecordButton());
    ASSERT_TRUE (automation->isRecording());
    click (panel.getPlayButton());
    ASSERT_TRUE (project.isPlaying());

    // Up and down in 0.001 steps: no two ticks in a row read the same value.
    const auto sweep = [] (int ms) { return (float) std::abs ((ms % 2000) - 1000) / 1000.0f; };
    std::vector<float> swept;

    const auto recordFor = [&] (int seconds)
    {
        for (int i = 0; i < seconds * 1000; ++i)
        {
            // The number of values so far is also the tick index, so the sweep carries on without
            // a jump when the second half is recorded. The knob is set before the clock moves, so
            // that the tick records this value.
            const auto value = sweep ((int) swept.size());
            knob->setValue (value);
            swept.push_back (value);
            p.advanceMs (1);

            // The window's frame clock runs the project's idle tick 60 times a second.
            if (swept.size() % 16 == 0)
                project.onIdleTick();
        }
    };

    std::vector<AutomationSource::Breakpoint> take;
    // An ASSERT in here leaves the lambda, not the test. The points are handed to take at the very
    // end, after each one has matched, so a file that fails leaves take as it was.
    const auto expectTakeInFile = [&] (const juce::File& file, size_t recorded)
    {
        ManualClockProject opened;
        juce::String failure;
        ASSERT_TRUE (opened.project->loadFromFile (file, &failure)) << failure;
        auto* saved = kindCast<AutomationSource> (opened.project->getModulationMatrix().findSource (automationId));
        ASSERT_NE (saved, nullptr);
        const auto points = saved->getBreakpoints();
        ASSERT_EQ (points.size(), recorded) << "one point a tick";

        for (size_t i = 0; i < points.size(); ++i)
        {
            // Values must match exactly and beats must rise strictly. The first mismatch ends the
            // check, as a shifted take could otherwise report hundreds of thousands of points.
            if (points[i].value != swept[i] || (i > 0 && ! (points[i].beat > points[i - 1].beat)))
            {
                ADD_FAILURE() << "point " << i << " is (" << points[i].beat << ", " << points[i].value
                              << "), the knob read " << swept[i];
                return;
            }
        }
        take = points;
    };

    juce::TemporaryFile halfway (".klv"), atTheEnd (".klv");
    juce::String failure;
    recordFor (150);
    // Saved while the recording goes on: this file must hold 150000 points and the second one
    // 300000. Both are opened after the whole take, so loading cannot disturb the recording.
    ASSERT_TRUE (project.saveToFile (halfway.getFile(), &failure)) << failure;
    const auto recordedHalfway = swept.size();
    recordFor (150);
    ASSERT_TRUE (project.saveToFile (atTheEnd.getFile(), &failure)) << failure;
    // The clock stands still between advances, so this is the beat of the last recorded tick.
    const auto endBeat = project.getCurrentBeat();

    {
        SCOPED_TRACE ("saved halfway");
        expectTakeInFile (halfway.getFile(), recordedHalfway);
    }
    {
        SCOPED_TRACE ("saved at the end");
        expectTakeInFile (atTheEnd.getFile(), swept.size());
    }
    ASSERT_FALSE (take.empty());
    EXPECT_NEAR (take.back().beat, endBeat, 0.01) << "up to the last tick";

    // Disarmed, the take is thinned and still runs to its last tick, within the tolerance.
    click (panel.getRecordButton());
    EXPECT_FALSE (automation->isRecording());
    project.stop();
    const auto curve = automation->getBreakpoints();
    ASSERT_GE (curve.size(), 2u);
    EXPECT_NEAR (curve.back().beat, endBeat, 0.01);
    // A stride of 997 shares no factor with the sweep's period of 2000, so the 301 samples fall on
    // different points of the triangle instead of testing the same few again and again.
    for (size_t i = 0; i < take.size(); i += 997)
        EXPECT_NEAR (AutomationSource::valueAt (curve, take[i].beat, AutomationSource::linear), take[i].value, 0.021f)
            << "at tick " << i;
}
