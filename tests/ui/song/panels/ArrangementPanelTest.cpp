/*
 * Tests for the arrangement strip, a panel that shows either the song document's sections or, when
 * the song has none, the project's scene sections. The plain layout tests call the panel's
 * geometry and label functions with tables of cases. The fixture tests fill a real project with
 * sections, drive the panel through mouse events, button callbacks and frame ticks, then read back
 * the scroll offset, project state or painted pixels. Both kinds of section live in one shared
 * project, so the order in which a test adds sections and switches modes decides what the panel
 * shows and what its toggle controls.
 */
#include "UiTestHelpers.h"

#include "core/song/SongController.h"
#include "song/document/SongArrangement.h"
#include "song/document/SongDocument.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/panels/ArrangementPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// The members depend on their order: the references and the panel are initialised from the project
// that p holds, and on destruction the panel goes first, while that project still exists.
struct ArrangementFixture : ::testing::Test
{
    ManualClockProject p;
    KalvoProject& project = *p.project;
    song::SongController& controller = *project.getSongController();
    ArrangementPanel panel { &project };
    int opened = 0;

    void SetUp() override
    {
        // At 400 px wide the overview runs from x = 36 to 372, so it is 336 px wide; the zoom and
        // scroll tests rely on that width.
        panel.setSize (400, 28);
        panel.onOpenView = [this] { ++opened; };
    }

    // The length is in beats, not bars. The colour is written straight into the document after the
    // section is added, so documentChanged() has to follow to announce the edit.
    void addSongSection (const juce::String& name, double beats, juce::uint32 colour)
    {
        controller.addSection (name, beats);
        controller.getDocument().sections.back().colour = colour;
        controller.documentChanged();
    }

    // Unlike song sections, these are placed in bars counted from 0, and a scene of -1 means the
    // section has no scene.
    void addSceneSection (const juce::String& name, int startBar, int bars, int scene, int repeats = 1)
    {
        ArrangementSection s;
        s.id = juce::Uuid();
        s.name = name;
        s.startBar = startBar;
        s.lengthBars = bars;
        s.sceneIndex = scene;
        s.repeats = repeats;
        project.getArrangement().addSection (s);
    }

    // The event has the same position twice, so it carries no drag. The empty braces zero the
    // other wheel fields, leaving deltaY as the only movement; y = 14 is mid-height of the 28 px
    // panel.
    void wheel (float x, float deltaY, juce::ModifierKeys mods)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        panel.mouseWheelMove (mouseEventOn (panel, { x, 14.0f }, { x, 14.0f }, mods), details);
    }

    // Paints the panel and its child buttons into a cleared image, so pixels can be checked
    // without a window on screen.
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
        return image;
    }
};

// Adds up the differences of the three colour channels and ignores alpha. With the default
// tolerance, 13 off in each channel (39) still matches and 14 in each (42) does not.
bool near (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
               + std::abs (a.getBlue() - b.getBlue())
           < tolerance;
}
} // namespace

// The cases shrink until there is no room left. At 50 px the open button is cut to 12 px and the
// overview has no width; at 30 by 3 the heights reach 0 but never go negative.
TEST (ArrangementPanelLayout, ButtonsAndOverviewTakeTheirPlacesAtEverySize)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> toggle, open, overview;
    };
    const Case cases[] = {
        { 400, 28, { 2, 2, 32, 24 }, { 374, 2, 24, 24 }, { 36, 2, 336, 24 } },
        { 50, 20, { 2, 2, 32, 16 }, { 36, 2, 12, 16 }, { 36, 2, 0, 16 } },
        { 30, 3, { 2, 2, 26, 0 }, { 28, 2, 0, 0 }, { 30, 2, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        // The layout has to work with no project at all.
        ArrangementPanel panel (nullptr);
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.getEnableToggle().getBounds(), c.toggle) << c.w << "x" << c.h;
        EXPECT_EQ (panel.getOpenButton().getBounds(), c.open) << c.w << "x" << c.h;
        EXPECT_EQ (panel.getOverviewBounds(), c.overview) << c.w << "x" << c.h;
    }
}

// A section's x is the overview's left edge plus start bar times pixels per bar, minus the scroll
// offset, with a 1 px gap on every side. For example, beat 16 at 4 beats a bar is bar 4, so 36 +
// 120 + 1 = 157, and 8 beats give 60 - 2 = 58 px.
TEST (ArrangementPanelLayout, SongSectionsAreDrawnByBarsAndNeverDivideByZero)
{
    struct Case
    {
        double start, length;
        int beatsPerBar;
        float pixelsPerBar, offset;
        juce::Rectangle<float> expected;
    };
    const juce::Rectangle<int> overview { 36, 2, 336, 24 };
    const Case cases[] = {
        { 0.0, 16.0, 4, 30.0f, 0.0f, { 37.0f, 3.0f, 118.0f, 22.0f } },
        { 16.0, 8.0, 4, 30.0f, 0.0f, { 157.0f, 3.0f, 58.0f, 22.0f } },
        { 16.0, 8.0, 4, 30.0f, 100.0f, { 57.0f, 3.0f, 58.0f, 22.0f } },
        { 9.0, 3.0, 3, 10.0f, 0.0f, { 67.0f, 3.0f, 8.0f, 22.0f } },
        { 4.0, 1.0, 4, 4.0f, 0.0f, { 41.0f, 3.0f, 0.0f, 22.0f } }, // thinner than its gaps
        { 2.0, 2.0, 0, 30.0f, 0.0f, { 97.0f, 3.0f, 58.0f, 22.0f } }, // no beats per bar: one beat a bar
        { 2.0, 2.0, -5, 30.0f, 0.0f, { 97.0f, 3.0f, 58.0f, 22.0f } },
    };
    for (const auto& c : cases)
    {
        song::SongSection section;
        section.startBeat = c.start;
        section.lengthBeats = c.length;
        EXPECT_EQ (ArrangementPanel::songSectionBounds (section, c.beatsPerBar, c.pixelsPerBar, c.offset, overview),
                   c.expected)
            << c.start << " + " << c.length << " at " << c.beatsPerBar << " beats a bar";
    }
}

// Scene indices count from 0 but are shown from 1, so index 2 reads [3]. A negative index drops
// the bracket, and a repeat count of 1 drops the multiplication sign.
TEST (ArrangementPanelLayout, SceneSectionsAreLabelledWithTheirSceneAndRepeats)
{
    struct Case
    {
        const char* name;
        int scene, repeats;
        juce::String expected;
    };
    const auto times = juce::String::charToString ((juce::juce_wchar) 0x00D7);
    const Case cases[] = {
        { "Verse", 2, 3, "Verse [3] " + times + "3" },
        { "Intro", -1, 1, "Intro" },
        { "Drop", 0, 1, "Drop [1]" },
        { "Outro", -1, 2, "Outro " + times + "2" },
    };
    for (const auto& c : cases)
    {
        ArrangementSection section;
        section.name = c.name;
        section.sceneIndex = c.scene;
        section.repeats = c.repeats;
        EXPECT_EQ (ArrangementPanel::sectionLabel (section), c.expected);
    }
}

TEST_F (ArrangementFixture, TheToggleSwitchesTheSceneArrangementUntilTheSongHasSections)
{
    // Nothing at all: the background and the two buttons.
    const auto empty = snapshot();
    const auto overview = panel.getOverviewBounds();
    EXPECT_EQ (countPixelsUnlike (empty.getClippedImage (overview), KalvoTheme::background().darker (0.1f)), 0);

    // Setting the state without notification does not run the callback, so each click is imitated
    // in two steps: the new state first, then onClick(), which acts on it.
    panel.getEnableToggle().setToggleState (true, juce::dontSendNotification);
    panel.getEnableToggle().onClick();
    EXPECT_TRUE (project.getArrangement().enabled);
    EXPECT_FALSE (controller.isSongModeEnabled());
    panel.getEnableToggle().setToggleState (false, juce::dontSendNotification);
    panel.getEnableToggle().onClick();
    EXPECT_FALSE (project.getArrangement().enabled);

    addSongSection ("Intro", 16.0, 0xff3366cc);
    // Song mode is put off first, so that finding it on afterwards can only be the work of the
    // click.
    controller.setSongModeEnabled (false);
    panel.getEnableToggle().setToggleState (true, juce::dontSendNotification);
    panel.getEnableToggle().onClick();
    EXPECT_TRUE (controller.isSongModeEnabled());
    EXPECT_FALSE (project.getArrangement().enabled);

    // The toggle follows song mode however it changed.
    controller.setSongModeEnabled (false);
    panel.refreshSongModeState();
    EXPECT_FALSE (panel.getEnableToggle().getToggleState());
    // The toggle also shows on for an enabled scene arrangement while song mode is off, even
    // though the song has sections by now.
    project.getArrangement().enabled = true;
    panel.refreshSongModeState();
    EXPECT_TRUE (panel.getEnableToggle().getToggleState());
}

// The switch makes the project work out the tempo asked for: the scene of the arrangement's section
// at the playhead, none while both are off, the song's in song mode.
TEST_F (ArrangementFixture, TheToggleTellsTheProjectWhichTempoIsAskedFor)
{
    auto& scenes = project.getSceneManager();
    // Storing a scene captures the project's current tempo, so scene 2 keeps 97 and scene 3 keeps
    // 140. The final 120 matches neither, which shows that a requested tempo came from a scene and
    // not from the project.
    project.setTempo (97.0);
    scenes.storeScene (2, project);
    project.setTempo (140.0);
    scenes.storeScene (3, project);
    project.setTempo (120.0);
    addSceneSection ("A", 0, 4, 2);
    addSceneSection ("B", 4, 4, 3);
    // A requested tempo of -1 stands for none.
    ASSERT_EQ (project.getRequestedTempo(), -1.0);

    auto toggle = [this] (bool on)
    {
        panel.getEnableToggle().setToggleState (on, juce::dontSendNotification);
        panel.getEnableToggle().onClick();
    };
    toggle (true);
    EXPECT_EQ (project.getRequestedTempo(), 97.0);
    toggle (false);
    EXPECT_EQ (project.getRequestedTempo(), -1.0);
    project.resetToBeat (5.0 * project.getBeatsPerBar()); // in bar 6, section B
    toggle (true);
    EXPECT_EQ (project.getRequestedTempo(), 140.0);
    // The scene arrangement is switched off before the song gets its section, as from then on the
    // toggle acts on song mode and would leave the arrangement enabled.
    toggle (false);

    addSongSection ("Intro", 16.0, 0xff3366cc);
    controller.getDocument().tempo = 132.0;
    controller.documentChanged();
    controller.setSongModeEnabled (false);
    toggle (true);
    ASSERT_TRUE (controller.isSongModeEnabled());
    EXPECT_EQ (project.getRequestedTempo(), 132.0);
    toggle (false);
    EXPECT_EQ (project.getRequestedTempo(), -1.0);
}

// A plain press must not open anything. The three gestures after it each add one to the counter.
TEST_F (ArrangementFixture, RightClickDoubleClickAndTheButtonOpenTheSongView)
{
    const juce::Point<float> at { 100.0f, 10.0f };
    panel.mouseDown (mouseEventOn (panel, at, at));
    EXPECT_EQ (opened, 0);
    panel.mouseDown (mouseEventOn (panel, at, at, juce::ModifierKeys::rightButtonModifier));
    panel.mouseDoubleClick (mouseEventOn (panel, at, at, juce::ModifierKeys::leftButtonModifier, 2));
    panel.getOpenButton().onClick();
    EXPECT_EQ (opened, 3);
}

TEST_F (ArrangementFixture, ZoomKeepsTheBarUnderTheMouseWithinItsLimitsAndScrollingStaysInTheSong)
{
    for (int i = 0; i < 8; ++i)
        addSongSection ("S" + juce::String (i), 32.0, 0xff808080); // 64 bars
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    panel.setScrollOffset (300.0f);
    const auto mouseX = 200.0f;
    // Turns the mouse position into a fractional bar: (200 - 36 + 300) / 30 is about 15.47 before
    // the zoom. At 39 px a bar the offset has to grow to about 439 to keep that bar in place.
    const auto barUnderMouse = [&]
    { return (mouseX - (float) panel.getOverviewBounds().getX() + panel.getScrollOffset()) / panel.getPixelsPerBar(); };
    const auto bar = barUnderMouse();
    wheel (mouseX, 1.0f, ctrl);
    EXPECT_FLOAT_EQ (panel.getPixelsPerBar(), 39.0f);
    EXPECT_NEAR (barUnderMouse(), bar, 1.0e-3f);

    for (int i = 0; i < 20; ++i)
        wheel (mouseX, 1.0f, ctrl);
    EXPECT_EQ (panel.getPixelsPerBar(), ArrangementPanel::maxPixelsPerBar);
    for (int i = 0; i < 40; ++i)
        wheel (mouseX, -1.0f, ctrl);
    EXPECT_EQ (panel.getPixelsPerBar(), ArrangementPanel::minPixelsPerBar);
    EXPECT_EQ (panel.getScrollOffset(), 0.0f) << "64 bars at 4 px fit the strip";

    // At 30 px a bar: two bars of slack after the end, never before the start.
    for (int i = 0; i < 40 && panel.getPixelsPerBar() < 30.0f; ++i)
        wheel (mouseX, 0.1f, ctrl);
    const auto largest = 64.0f * panel.getPixelsPerBar() - 336.0f + 2.0f * panel.getPixelsPerBar();
    // One full wheel step scrolls three bars, so 100 steps run far past either end and the offset
    // must stop at its limit.
    for (int i = 0; i < 100; ++i)
        wheel (mouseX, -1.0f, {});
    EXPECT_FLOAT_EQ (panel.getScrollOffset(), largest);
    wheel (mouseX, 1.0f, {});
    EXPECT_FLOAT_EQ (panel.getScrollOffset(), largest - 3.0f * panel.getPixelsPerBar());
    for (int i = 0; i < 100; ++i)
        wheel (mouseX, 1.0f, {});
    EXPECT_EQ (panel.getScrollOffset(), 0.0f);
}

TEST_F (ArrangementFixture, ThePlayheadIsFollowedTo30PercentPastEightyAndTo10PercentLeftOfTheView)
{
    // 200 bars leave plenty of room to scroll, so the end of the arrangement does not limit the
    // expected offsets.
    addSceneSection ("Long", 0, 200, 1);
    project.getArrangement().enabled = true;
    auto& clock = project.getClock();
    const auto v = (float) panel.getOverviewBounds().getWidth();

    struct Step
    {
        double beat;
        float expectedOffset;
    };
    // The steps build on each other, since each starts from the offset the last one left. With v =
    // 336, bar 10 at 300 px passes 268.8 and moves the view to 199.2; bar 2 at 60 px is then left
    // of the view and moves it to 26.4.
    const Step steps[] = {
        { 4.0 * 5.0, 0.0f }, // bar 5 at 150 px: inside the first 80 %
        { 4.0 * 10.0, 300.0f - 0.3f * v }, // 300 px > 0.8 v
        { 4.0 * 2.0, 60.0f - 0.1f * v < 0.0f ? 0.0f : 60.0f - 0.1f * v }, // left of the view
    };
    for (const auto& s : steps)
    {
        clock.startFrom (s.beat);
        ASSERT_TRUE (project.isPlaying());
        panel.frameTick();
        EXPECT_FLOAT_EQ (panel.getScrollOffset(), s.expectedOffset) << "beat " << s.beat;
    }
    clock.stop();

    // Stopped, nothing follows.
    panel.setScrollOffset (90.0f);
    panel.frameTick();
    EXPECT_EQ (panel.getScrollOffset(), 90.0f);
}

TEST_F (ArrangementFixture, EveryThemePaintsSongAndSceneSectionsAtBothWindowWidths)
{
    // The theme is global, so it is set for each pass, pushed to the look and feel and then to the
    // panel before painting. The dark theme is put back at the end for the tests that follow.
    ScopedApplicationLook look;
    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1024, 28 }, Size { 2560, 40 } })
        for (int theme = 0; theme < 3; ++theme)
        {
            KalvoTheme::setTheme (theme);
            look.lookAndFeel.applyThemeColours();
            panel.sendLookAndFeelChange();
            panel.setSize (size.width / 3, size.height);
            const auto where = juce::String (size.width) + " theme " + juce::String (theme);

            // Scene sections: the one playing is outlined, a scene-less one is grey; disabled, all are shaded.
            project.getArrangement().clear();
            addSceneSection ("Verse", 0, 4, 2, 3);
            addSceneSection ("Bridge", 4, 4, -1);
            project.getArrangement().enabled = true;
            auto image = snapshot();
            savePng (image, "arrangement-scenes-" + juce::String (size.width) + "-theme" + juce::String (theme));
            const auto overview = panel.getOverviewBounds();
            // Samples the middle of a bar, 3 px below the top of the overview. It captures image
            // by reference, so after the disabled snapshot is assigned the same call reads the new
            // picture.
            const auto sectionPixel = [&] (int bar)
            {
                return image.getPixelAt (overview.getX() + (int) (((float) bar + 0.5f) * panel.getPixelsPerBar()),
                                         overview.getY() + 3);
            };
            const auto background = KalvoTheme::background().darker (0.1f);
            EXPECT_TRUE (
                near (sectionPixel (0), background.overlaidWith (KalvoTheme::cycleColour (2).withAlpha (0.4f))))
                << where;
            EXPECT_TRUE (near (sectionPixel (5), background.overlaidWith (KalvoTheme::textDim().withAlpha (0.4f))))
                << where;
            // The label is drawn inside its section: text-coloured pixels in the first bar.
            const auto label = image.getClippedImage (
                juce::Rectangle<int> (overview.getX() + 3, overview.getY(), 60, overview.getHeight()));
            EXPECT_GT (countPixelsUnlike (label, sectionPixel (0)), 20) << where;

            // The shade goes over the finished section colour, so the expected value stacks
            // background, section at 0.4 alpha and shade in that order.
            project.getArrangement().enabled = false;
            image = snapshot();
            EXPECT_TRUE (near (
                sectionPixel (5),
                background.overlaidWith (KalvoTheme::textDim().withAlpha (0.4f)).overlaidWith (KalvoTheme::shade())))
                << where << ": shaded while disabled";

            // The buttons and the overview never cover each other.
            EXPECT_LE (panel.getEnableToggle().getRight(), overview.getX()) << where;
            EXPECT_LE (overview.getRight(), panel.getOpenButton().getX()) << where;
        }

    // Song sections take over, brighter in song mode.
    addSongSection ("Intro", 16.0, 0xff2060c0);
    addSongSection ("Chorus", 16.0, 0xffc04020);
    for (const bool songMode : { false, true })
    {
        controller.setSongModeEnabled (songMode);
        const auto image = snapshot();
        savePng (image, juce::String ("arrangement-song-") + (songMode ? "on" : "off"));
        const auto& document = controller.getDocument();
        for (const auto& section : document.sections)
        {
            // Asks the panel for the rectangle it draws, then samples near its bottom right
            // corner, inside the edge. Only the alpha differs between the modes: 0.25 with song
            // mode off and 0.65 with it on.
            const auto r = ArrangementPanel::songSectionBounds (section, document.beatsPerBar, panel.getPixelsPerBar(),
                                                                panel.getScrollOffset(), panel.getOverviewBounds());
            const auto expected = KalvoTheme::background().darker (0.1f).overlaidWith (
                juce::Colour (section.colour).withAlpha (songMode ? 0.65f : 0.25f));
            EXPECT_TRUE (near (image.getPixelAt ((int) r.getRight() - 3, (int) r.getBottom() - 2), expected))
                << section.name << (songMode ? " on" : " off");
        }
    }
    KalvoTheme::setTheme (KalvoTheme::dark);
}
