/*
 * Feeds synthetic mouse events to an automation lane panel and checks the curve it edits, its zoom
 * and scroll range, its windows and its painting. The fixture holds one source and one panel bound
 * to it: gestures go into the panel, and results are read back from the source, from the view's
 * range or from the pixels of a painted image. Positions come from the panel's own beat and value
 * conversions, so they hold for the size and zoom at the moment they are computed. Further tests
 * evaluate curves without a panel, render audio through a modulation route and read section
 * markers from a project. Triggered clicks and closing windows act later, so those tests pump
 * messages before looking at the outcome.
 */
#include "UiTestHelpers.h"

#include "composition/modulation/ModulationMatrix.h"
#include "composition/plugins/MixerNode.h"
#include "core/song/SongController.h"
#include "engine/dsp/StateVariableFilter.h"
#include "support/AudioMeasurements.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"
#include "ui/dialogs/DialogOwner.h"
#include "ui/look/KalvoTheme.h"
#include "ui/song/panels/AutomationEditorWindow.h"
#include "ui/song/panels/AutomationLanePanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using Points = std::vector<AutomationSource::Breakpoint>;

/** A panel on a source of its own, laid out at a size where a pixel is a small step. */
struct AutomationLaneFixture : ::testing::Test
{
    // Declared before the panel, so it is destroyed after it and the panel's pointer stays valid
    // throughout a test.
    AutomationSource source;
    std::unique_ptr<AutomationLanePanel> panel;
    // Counts calls of onEdited. Tests compare it after each gesture, to see that a whole drag
    // reports one edit and an ignored press reports none.
    int edits = 0;

    // Binds the panel to the still empty source. The 680 px width leaves a plot of 672 px, and an
    // empty curve shows 32 beats at zoom 1, so one beat is 21 px.
    void SetUp() override
    {
        source.name = "Cutoff";
        panel = std::make_unique<AutomationLanePanel> (&source);
        panel->setSize (680, 200);
        panel->onEdited = [this] { ++edits; };
    }

    // Converts through the panel's current view, so a point computed before a resize, zoom or
    // scroll no longer marks the same beat afterwards.
    juce::Point<float> at (double beat, float value) const
    {
        return { panel->beatToX (beat), panel->valueToY (value) };
    }

    // Remembers the position in "down", because the later drag and release events must also carry
    // the place where the button went down. Call it before drag or release.
    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        down = p;
        panel->mouseDown (mouseEventOn (*panel, p, p, mods));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        panel->mouseDrag (mouseEventOn (*panel, p, down, mods));
    }
    // Sends the release without any modifiers, even when the press used the right button or Shift,
    // so a gesture's kind has to be settled at the press.
    void release (juce::Point<float> p) { panel->mouseUp (mouseEventOn (*panel, p, down, {})); }
    void doubleClick (juce::Point<float> p)
    {
        // The last argument is the click count. No separate mouseDown is sent, so just the
        // double-click handler is exercised.
        panel->mouseDoubleClick (mouseEventOn (*panel, p, p, juce::ModifierKeys::leftButtonModifier, 2));
    }
    void wheel (juce::Point<float> p, float deltaY, juce::ModifierKeys mods)
    {
        // Value-initialised, so the horizontal delta is 0 and the flags are false; the vertical
        // delta alone drives the zoom or scroll.
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        panel->mouseWheelMove (mouseEventOn (*panel, p, p, mods), details);
    }

    // Where the latest press happened; set by press and read by drag and release.
    juce::Point<float> down;
};
} // namespace

TEST (AutomationLaneCurve, ValuesFollowTheInterpolationBetweenAndBeyondThePoints)
{
    // Two points four beats apart spanning the full range make the expected values easy to work
    // out. A quarter of the way along, linear gives -1 + 2 * 0.25 = -0.5.
    const Points ramp { { 0.0, -1.0f }, { 4.0, 1.0f } };
    struct Case
    {
        int interpolation;
        double beat;
        float expected;
    };
    // Smooth eases with 3t² - 2t³: at beat 1, t is 0.25, which gives 0.15625 and so -1 + 2 *
    // 0.15625 = -0.6875. Step keeps the left point's value until the next point's beat is reached
    // exactly. Before the first point and after the last, the nearest end value holds.
    const Case cases[] = {
        { AutomationSource::smooth, 2.0, 0.0f },  { AutomationSource::smooth, 1.0, -0.6875f },
        { AutomationSource::step, 3.99, -1.0f },  { AutomationSource::step, 4.0, 1.0f },
        { AutomationSource::linear, 1.0, -0.5f }, { AutomationSource::linear, -3.0, -1.0f },
        { AutomationSource::linear, 9.0, 1.0f },  { AutomationSource::smooth, 3.0, 0.6875f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (AutomationSource::valueAt (ramp, c.beat, c.interpolation), c.expected, 1.0e-5f)
            << "mode " << c.interpolation << " at beat " << c.beat;

    // A single point has no segment to interpolate in, so its value applies at other beats too,
    // here five beats past it.
    EXPECT_EQ (AutomationSource::valueAt ({ { 2.0, 0.25f } }, 7.0, AutomationSource::linear), 0.25f);
}

TEST_F (AutomationLaneFixture, TheControlsAndThePlotTakeTheirPlaces)
{
    // The row is laid out from the left with 4 px between controls: 2 + 36 + 4 = 42, 42 + 40 + 4 =
    // 86 and 86 + 24 + 4 = 114. The plot ends at y 184, 2 px above the zoom strip, which takes the
    // bottom 14 px.
    EXPECT_EQ (panel->getRecordButton().getBounds(), juce::Rectangle<int> (2, 0, 36, 22));
    EXPECT_EQ (panel->getClearButton().getBounds(), juce::Rectangle<int> (42, 0, 40, 22));
    EXPECT_EQ (panel->getWindowButton().getBounds(), juce::Rectangle<int> (86, 0, 24, 22));
    EXPECT_EQ (panel->getInterpolationBox().getBounds(), juce::Rectangle<int> (114, 0, 80, 22));
    EXPECT_EQ (panel->getZoomStrip().getBounds(), juce::Rectangle<int> (4, 186, 672, 14));
    EXPECT_EQ (panel->getPlotBounds(), juce::Rectangle<float> (4, 26, 672, 158));

    // A panel narrower than its row gives each control what is left.
    panel->setSize (60, 10);
    EXPECT_EQ (panel->getRecordButton().getWidth(), 36);
    // At a width of 60 the row ends at 58, so the clear button gets 58 - 42 = 16 px of its 40 and
    // the window button after it gets nothing. Heights shrink to the panel's 10 px as well.
    EXPECT_EQ (panel->getClearButton().getBounds(), juce::Rectangle<int> (42, 0, 16, 10));
    EXPECT_EQ (panel->getWindowButton().getWidth(), 0);
    EXPECT_EQ (panel->getPlotBounds().getHeight(), 0.0f);
    // With a plot of no height there is no scale to convert with, so the answer is the middle
    // value 0 and not the result of a division by zero.
    EXPECT_EQ (panel->yToValue (5.0f), 0.0f);

    EXPECT_EQ (panel->getTitle(), "Automation Editor");
    EXPECT_EQ (panel->getZoomStrip().getScrollBar().getTitle(), "Automation scroll");
    EXPECT_EQ (panel->getRecordButton().getTooltip(), "Arm automation recording");
    EXPECT_EQ (panel->getWindowButton().getTooltip(), "Open in editor window");
}

TEST_F (AutomationLaneFixture, PointsAreAddedMovedRemovedAndDrawnWithTheMouse)
{
    // A double click adds the first point where it lands.
    doubleClick (at (8.0, 0.5f));
    ASSERT_EQ (source.getNumBreakpoints(), 1);
    EXPECT_NEAR (source.getBreakpoints()[0].beat, 8.0, 0.01);
    EXPECT_NEAR (source.getBreakpoints()[0].value, 0.5f, 0.01f);
    EXPECT_EQ (edits, 1);

    // Dragged past the plot's left edge it stops at beat 0; values are clamped by the source.
    press (at (8.0, 0.5f) + juce::Point<float> (3.0f, 2.0f));
    // The press is 3 px right of and 2 px below the point, which shows that a point is grabbed
    // within some distance and not just on its exact pixel.
    EXPECT_EQ (panel->getDraggedPoint(), 0);
    drag ({ -40.0f, -30.0f });
    release ({ -40.0f, -30.0f });
    EXPECT_EQ (source.getBreakpoints()[0].beat, 0.0);
    EXPECT_EQ (source.getBreakpoints()[0].value, 1.0f);
    EXPECT_EQ (panel->getDraggedPoint(), -1);
    EXPECT_EQ (edits, 2);

    // A one-pixel drag that changed the value is an edit of its own too.
    const auto before = source.getBreakpoints()[0];
    // The press is already 1 px below the point and the drag goes 1 px further. Such a small move
    // must not be taken for a plain click, or the changed value would go unreported.
    press (at (0.0, 1.0f) + juce::Point<float> (0.0f, 1.0f));
    drag (at (0.0, 1.0f) + juce::Point<float> (0.0f, 2.0f));
    release (at (0.0, 1.0f) + juce::Point<float> (0.0f, 2.0f));
    EXPECT_LT (source.getBreakpoints()[0].value, before.value);
    EXPECT_EQ (edits, 3);

    // A press on nothing, without Shift, changes nothing and reports nothing.
    press (at (20.0, -0.5f));
    drag (at (22.0, -0.5f));
    release (at (22.0, -0.5f));
    EXPECT_EQ (source.getNumBreakpoints(), 1);
    EXPECT_EQ (edits, 3);

    // A right click on the point removes it; one beside it does nothing.
    press (at (10.0, 0.0f), juce::ModifierKeys::rightButtonModifier);
    release (at (10.0, 0.0f));
    EXPECT_EQ (source.getNumBreakpoints(), 1);
    // The point was last left near beat 0 and just under the top value, so the plot's top left
    // corner, 3 px down, is close enough to hit it.
    press (panel->getPlotBounds().getTopLeft() + juce::Point<float> (0.0f, 3.0f),
           juce::ModifierKeys::rightButtonModifier);
    release ({});
    EXPECT_EQ (source.getNumBreakpoints(), 0);
    EXPECT_EQ (edits, 4);

    // Presses outside the plot are ignored.
    doubleClick ({ 100.0f, 10.0f });
    EXPECT_EQ (source.getNumBreakpoints(), 0);
}

// Runs one Shift stroke from press to release. While it lasts, points are held to a minimum
// spacing; on release the curve is simplified, and the whole stroke counts as one edit.
TEST_F (AutomationLaneFixture, AFreehandStrokeAddsAPointPerTenthOfABeatAtMostAndIsThinnedOnRelease)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    press (at (2.0, -0.9f), shift);
    ASSERT_TRUE (panel->isDrawing());
    int maxDuring = 0;
    // A straight ramp in tiny steps: 10 beats, a pixel (about 0.05 beat) at a time.
    for (auto x = panel->beatToX (2.0) + 1.0f; x <= panel->beatToX (12.0); x += 1.0f)
    {
        // Runs from 0 at beat 2 to 1 at beat 12, so the values climb in a straight line from -0.9
        // to 0.9.
        const auto t = (float) ((panel->xToBeat (x) - 2.0) / 10.0);
        drag ({ x, panel->valueToY (-0.9f + 1.8f * t) }, shift);
        maxDuring = std::max (maxDuring, source.getNumBreakpoints());
    }
    // Ten beats at a tenth of a beat each, plus the first point, give the limit of 101. At 21 px
    // per beat the drag moves about 0.048 beat at a time, so about every third step is far enough
    // from the last point to add one, roughly 70 in all.
    EXPECT_LE (maxDuring, 101);
    EXPECT_GT (maxDuring, 50);

    // A copy taken before the release, because thinning then removes points from the source and
    // the spacing could no longer be checked.
    const auto drawn = source.getBreakpoints();
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_GT (drawn[i].beat - drawn[i - 1].beat, 0.1) << i;

    release (at (12.0, 0.9f));
    EXPECT_FALSE (panel->isDrawing());
    // A straight line keeps little more than its two ends.
    EXPECT_LE (source.getNumBreakpoints(), 4);
    // The ends must survive the thinning. The tolerances allow for values that went through pixel
    // positions and for a last point slightly before the end of the stroke.
    EXPECT_NEAR (source.getBreakpoints().front().value, -0.9f, 0.02f);
    EXPECT_NEAR (source.getBreakpoints().back().value, 0.9f, 0.03f);
    EXPECT_EQ (edits, 1);
}

TEST_F (AutomationLaneFixture, ZoomStaysWithinItsLimitsAndKeepsTheBeatUnderTheMouse)
{
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    // Computed once at zoom 1 and reused as a fixed pixel position. It means beat 10 again at the
    // end of the zooming out, when the view is back at its start.
    const juce::Point<float> mouse { panel->beatToX (10.0), 100.0f };
    wheel (mouse, 1.0f, ctrl);
    // One notch multiplies the zoom by 1.3, and the view start moves so that beat 10 stays under
    // the mouse.
    EXPECT_NEAR (panel->getZoom(), 1.3f, 1.0e-5f);
    EXPECT_NEAR (panel->xToBeat (mouse.x), 10.0, 1.0e-6);

    // Eleven notches already pass the limit, since 1.3 to the 11th is about 17.9. The rest check
    // that the zoom stays at 16, where 32 beats / 16 leaves 2 visible.
    for (int i = 0; i < 40; ++i)
        wheel (mouse, 1.0f, ctrl);
    EXPECT_EQ (panel->getZoom(), 16.0f);
    EXPECT_NEAR (panel->getViewEnd() - panel->getViewStart(), 2.0, 1.0e-9);
    for (int i = 0; i < 80; ++i)
        wheel (mouse, -1.0f, ctrl);
    EXPECT_EQ (panel->getZoom(), 1.0f);
    EXPECT_EQ (panel->getViewStart(), 0.0);

    // Scrolling without Ctrl moves the view and stays inside the content.
    for (int i = 0; i < 4; ++i)
        wheel (mouse, 1.0f, ctrl);
    const auto visible = panel->getViewEnd() - panel->getViewStart();
    const auto startBefore = panel->getViewStart();
    wheel (mouse, -1.0f, {});
    // A notch scrolls by 15 percent of the visible length, here about 1.7 beats, so the step
    // shrinks as the zoom grows.
    EXPECT_NEAR (panel->getViewStart(), startBefore + visible * 0.15, 1.0e-9);
    for (int i = 0; i < 50; ++i)
        wheel (mouse, -1.0f, {});
    // The view stops with its end on the content's end, and the scroll bar has to report the same
    // start as the panel.
    EXPECT_NEAR (panel->getViewEnd(), panel->getContentLength(), 1.0e-9);
    EXPECT_EQ (panel->getZoomStrip().getScrollBar().getCurrentRangeStart(), panel->getViewStart());
}

TEST_F (AutomationLaneFixture, TheChooserStartsAtLinearAndAppliesItsChoiceAndClearEmptiesTheCurve)
{
    source.interpolation = AutomationSource::smooth;
    source.addBreakpoint (40.0, 0.5f);
    // A second panel built on a source that already has a mode and a point. Building it must not
    // write the chooser's initial choice into the source, so the mode is still smooth afterwards.
    AutomationLanePanel fresh (&source);
    EXPECT_EQ (fresh.getInterpolationBox().getSelectedId(), 1);
    EXPECT_EQ (source.interpolation.get(), AutomationSource::smooth);
    // The content reaches 4 beats past the last point, 40 + 4 = 44, once that exceeds the minimum
    // length.
    EXPECT_EQ (fresh.getContentLength(), 44.0);

    // The synchronous notification runs the change handler before the call returns, so the source
    // can be checked on the next line.
    fresh.getInterpolationBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (source.interpolation.get(), AutomationSource::step);

    fresh.getClearButton().triggerClick();
    // triggerClick posts its click to the message queue, so the curve is emptied once messages are
    // dispatched and not within the call.
    ASSERT_TRUE (pumpUntil ([&] { return source.getNumBreakpoints() == 0; }));
}

TEST_F (AutomationLaneFixture, ASourceThatIsGoneLeavesThePanelInert)
{
    auto owned = std::make_unique<AutomationSource>();
    owned->addBreakpoint (1.0, 0.0f);
    AutomationLanePanel orphan (owned.get());
    orphan.setSize (400, 120);
    // Destroys the source while the panel still refers to it. Mouse handlers, opening a window and
    // painting must then all cope with having no source, which getSource reports as nullptr.
    owned.reset();
    orphan.mouseDoubleClick (mouseEventOn (orphan, { 100.0f, 60.0f }, { 100.0f, 60.0f }));
    orphan.mouseDown (mouseEventOn (orphan, { 100.0f, 60.0f }, { 100.0f, 60.0f }));
    orphan.mouseUp (mouseEventOn (orphan, { 100.0f, 60.0f }, { 100.0f, 60.0f }));
    orphan.openInWindow();
    juce::Image image (juce::Image::ARGB, 400, 120, true);
    juce::Graphics g (image);
    orphan.paintEntireComponent (g, false);
    EXPECT_EQ (orphan.getSource(), nullptr);
}

namespace
{
// A parent that can own dialogs. The panel has no other link to it than being its child, and the
// windows it opens end up in this owner's list.
struct OwnerComponent : juce::Component, DialogOwner
{
    // Deletes the windows while the owner is still whole, before its base classes are torn down.
    ~OwnerComponent() override { deleteOwnedDialogs(); }
};
} // namespace

TEST_F (AutomationLaneFixture, EditorWindowsOnOneSourceCloseOneAtATime)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";
    ignoreXErrorsAsTheApplicationDoes();

    OwnerComponent owner;
    // Adding by reference leaves ownership with the fixture; the owner is destroyed first and
    // merely lets go of the panel.
    owner.addAndMakeVisible (*panel);
    source.addBreakpoint (50.0, 0.25f);
    panel->openInWindow();
    panel->openInWindow();
    ASSERT_EQ (owner.getOwnedDialogs().size(), 2u);

    auto* first = dynamic_cast<AutomationEditorWindow*> (owner.getOwnedDialogs()[0].getComponent());
    auto* second = dynamic_cast<AutomationEditorWindow*> (owner.getOwnedDialogs()[1].getComponent());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getName(), "Automation: Cutoff");
    EXPECT_EQ (first->getWidth(), AutomationEditorWindow::defaultWidth);
    ASSERT_NE (second->getPanel(), nullptr);
    // Each window builds a panel of its own on the same source, so the point at beat 50 gives a
    // content length of 50 + 4 = 54.
    EXPECT_EQ (second->getPanel()->getContentLength(), 54.0);

    // An edit in one window is what the other panel draws next.
    second->getPanel()->getClearButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return source.getNumBreakpoints() == 0; }));

    // Safe pointers turn null when their component is deleted, which makes the moment of deletion
    // visible without touching a dead window.
    juce::Component::SafePointer<juce::Component> firstAlive (first), secondAlive (second);
    first->closeButtonPressed();
    EXPECT_NE (firstAlive.getComponent(), nullptr) << "not deleted inside its own callback";
    ASSERT_TRUE (pumpUntil ([&] { return firstAlive == nullptr; }));
    EXPECT_NE (secondAlive.getComponent(), nullptr);
    // With the first window gone, a change to the shared source must still find the second
    // window's panel attached to it.
    source.addBreakpoint (1.0, 0.5f);
    EXPECT_EQ (second->getPanel()->getSource(), &source);
}

//==============================================================================
namespace
{
/** The level of the ninth harmonic of a held 110 Hz saw in 20 ms windows: how open a low-pass is. */
std::vector<float> brightnessOf (const juce::AudioBuffer<float>& audio)
{
    // 960 samples at 48 kHz are 20 ms, so the series has 50 entries per second. A remainder
    // shorter than a window is dropped.
    constexpr int window = 960;
    std::vector<float> series;
    for (int start = 0; start + window <= audio.getNumSamples(); start += window)
        series.push_back (
            (float) engine::audiotest::toneAmplitude (audio.getReadPointer (0, start), window, 990.0, 48000.0));
    return series;
}

float windowDb (const std::vector<float>& series, double seconds)
{
    // Turns seconds into an index at 50 windows per second, so 1.5 s reads entry 75. The series
    // must be long enough, as the index is not checked. Silence reads as -200 dB instead of minus
    // infinity.
    return juce::Decibels::gainToDecibels (series[(size_t) (seconds * 50.0)], -200.0f);
}
} // namespace

TEST (AutomationLanePanelPlayback, ALaneDrawnWithTheMouseMovesItsParameterInTheRender)
{
    // Builds a complete project for each call, so the two renders share no state. They differ only
    // in whether the stroke is drawn; source, route and note are the same.
    const auto render = [] (bool draw)
    {
        ManualClockProject p;
        auto& project = *p.project;
        auto* mixer = project.addNode (std::make_unique<MixerNode>());
        auto* synth = loadPlainQuadrel (project);
        // An ASSERT macro returns from the function without a value, which this lambda cannot do
        // because it returns the measured series.
        EXPECT_NE (synth, nullptr);
        project.connectNodes (synth, 0, mixer, 0);
        synth->getPlugin()->state.setProperty ("filterType", (int) engine::StateVariableFilter::lowPass, nullptr);
        // A low starting cutoff keeps the ninth harmonic weak until the modulation raises it,
        // which leaves room to hear the curve open the filter.
        synth->getPlugin()->getAutomatableParameterByID ("filterFreq")->setParameter (70.0f, juce::sendNotification);

        auto& matrix = project.getModulationMatrix();
        auto* automation = matrix.addAutomationSource ("Sweep");
        matrix.addRoute (automation->id, synth->idString + ":plugin:filterFreq", 0.3f);

        AutomationLanePanel panel (automation);
        panel.setSize (680, 200);
        if (draw)
        {
            // Closed for two beats, then a Shift stroke opening it over beats 2..4.
            const auto shift =
                juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
            const juce::Point<float> start { panel.beatToX (2.0), panel.valueToY (0.05f) };
            // Adds a point one pixel inside the left edge at the stroke's starting value. The
            // curve is then level at about 0.05 from there to beat 2, and the first second stays
            // closed.
            panel.mouseDoubleClick (mouseEventOn (panel, { panel.beatToX (0.0) + 1.0f, start.y }, start));
            panel.mouseDown (mouseEventOn (panel, start, start, shift));
            // Steps of 3 px are about 0.14 beat, more than the tenth of a beat that a stroke
            // requires between points.
            for (auto x = start.x; x <= panel.beatToX (4.0); x += 3.0f)
            {
                const auto t = (float) ((panel.xToBeat (x) - 2.0) / 2.0);
                panel.mouseDrag (mouseEventOn (panel, { x, panel.valueToY (0.05f + 0.9f * t) }, start, shift));
            }
            const juce::Point<float> end { panel.beatToX (4.0), panel.valueToY (0.95f) };
            // Ends the stroke at beat 4 exactly, whatever rounding did to the loop's last step.
            panel.mouseDrag (mouseEventOn (panel, end, start, shift));
            panel.mouseUp (mouseEventOn (panel, end, start, {}));
        }

        NoteEvent note;
        note.note.pitch = 45;
        note.note.velocity = 1.0f;
        note.isNoteOn = true;
        bool sent = false;
        const auto audio = renderProject (p, 2.5,
                                          [&] (double)
                                          {
                                              // The exchange returns the old flag, so the note
                                              // goes out on the first callback and on no later
                                              // one. No note-off follows, so the note is held to
                                              // the end.
                                              if (! std::exchange (sent, true))
                                                  synth->receiveNoteEvent (note);
                                          });
        return brightnessOf (audio);
    };

    const auto drawn = render (true);
    const auto flat = render (false);
    // The latest reading is at 2.4 s, entry 120, so at least 121 windows are needed. The 2.5 s
    // render gives 125.
    ASSERT_GT (drawn.size(), 120u);

    // 120 BPM: beats 0..2 are the first second, the ramp the second one, then it holds.
    const auto closed = windowDb (drawn, 0.6), midway = windowDb (drawn, 1.5), open = windowDb (drawn, 2.3);
    EXPECT_LT (closed, -70.0f);
    EXPECT_GT (midway, closed + 3.0f);
    EXPECT_GT (open, midway + 3.0f);
    EXPECT_NEAR (windowDb (drawn, 0.9), closed, 1.5f) << "flat before the stroke";
    EXPECT_NEAR (windowDb (drawn, 2.4), open, 1.5f) << "held after it";
    EXPECT_NEAR (windowDb (flat, 0.6), windowDb (flat, 2.3), 1.0f) << "no points, no movement";
}

//==============================================================================
TEST_F (AutomationLaneFixture, EveryThemePaintsTheCurveThePointsAndTheGridAtBothSizes)
{
    ScopedApplicationLook look;
    source.interpolation = AutomationSource::smooth;
    source.addBreakpoint (0.0, -1.0f);
    source.addBreakpoint (8.0, 1.0f);
    source.addBreakpoint (16.0, -0.25f);
    // The points went straight into the source after the panel was built, so the length is brought
    // up to date here. 16 + 4 is below the minimum, and all 32 beats stay in view.
    panel->recomputeContentLength();

    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1024, 700 }, Size { 2560, 1440 } })
        for (int theme = 0; theme < 3; ++theme)
        {
            KalvoTheme::setTheme (theme);
            look.lookAndFeel.applyThemeColours();
            // Lets the components pick up the colours that were just applied; the same panel is
            // reused for all the themes.
            panel->sendLookAndFeelChange();
            const auto where =
                juce::String (size.width) + "x" + juce::String (size.height) + " theme " + juce::String (theme);
            panel->setSize (size.width, size.height);
            juce::Image image (juce::Image::ARGB, size.width, size.height, true);
            {
                juce::Graphics g (image);
                g.fillAll (KalvoTheme::background());
                panel->paintEntireComponent (g, false);
            }
            savePng (image, "automation-lane-" + juce::String (size.width) + "-theme" + juce::String (theme));

            // The tool row's controls stand apart.
            const juce::Component* row[] = { &panel->getRecordButton(), &panel->getClearButton(),
                                             &panel->getWindowButton(), &panel->getInterpolationBox() };
            for (size_t i = 1; i < std::size (row); ++i)
                EXPECT_LE (row[i - 1]->getRight(), row[i]->getX()) << where;

            // The curve passes through its points in the curve colour; the points are text-coloured dots.
            const auto near = [] (juce::Colour a, juce::Colour b)
            {
                return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                           + std::abs (a.getBlue() - b.getBlue())
                       < 90;
            };
            // Whether a pixel of the colour lies within 2 pixels of the curve at the beat.
            const auto curveAt = [&] (double beat, juce::Colour colour)
            {
                const auto x = (int) std::round (panel->beatToX (beat));
                const auto y =
                    (int) std::round (panel->valueToY (AutomationSource::valueAt (source.getBreakpoints(), beat, 2)));
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (near (image.getPixelAt (x + dx, y + dy), colour))
                            return true;
                return false;
            };
            // These beats lie on the rise, on the fall and, at 25, on the value held after the
            // last point. None is a multiple of four, so no grid line gets in the way, and none is
            // a point, whose dot would cover the curve.
            for (const auto beat : { 2.5, 5.0, 11.0, 14.5, 25.0 })
                EXPECT_TRUE (curveAt (beat, KalvoTheme::cycleColour (0))) << where << " at beat " << beat;
            EXPECT_TRUE (curveAt (8.0, KalvoTheme::text())) << where << ": the point";

            // The plot's background away from every line.
            const auto plot = panel->getPlotBounds();
            // Beat 26 is between the grid lines at 24 and 28, and 10 px below the plot's top is
            // far above the curve, which holds -0.25 there.
            const auto background = image.getPixelAt ((int) panel->beatToX (26.0), (int) (plot.getY() + 10.0f));
            EXPECT_TRUE (near (background, KalvoTheme::surface().darker (0.2f))) << where;
            const auto grid = image.getPixelAt ((int) std::round (panel->beatToX (24.0)), (int) (plot.getY() + 10.0f));
            EXPECT_GT (grid.getPerceivedBrightness(), background.getPerceivedBrightness())
                << where << ": a grid line every four beats";
        }
    // The theme is shared by the whole process, so it is put back for the tests that follow.
    KalvoTheme::setTheme (KalvoTheme::dark);
}

TEST (AutomationLaneSections, MarkersAndLengthComeFromTheSongInSongModeElseFromTheEnabledArrangement)
{
    ManualClockProject p;
    auto& project = *p.project;
    // Arrangement sections are measured in bars and the panel in beats. At 4 beats per bar the
    // Chorus would start at beat 32 and the arrangement end at 48.
    const auto bar = (double) std::max (project.getBeatsPerBar(), 1);
    for (const auto& [name, bars] : { std::pair { "Intro", 8 }, std::pair { "Chorus", 4 } })
    {
        ArrangementSection section;
        section.id = juce::Uuid();
        section.name = name;
        section.lengthBars = bars;
        project.getArrangement().addSection (section);
    }
    auto& song = *project.getSongController();
    // Song sections take their length in beats: 40 + 60 make the 100 expected, with the Bridge
    // starting at 40.
    song.addSection ("Verse", 40.0);
    song.addSection ("Bridge", 60.0);

    struct Case
    {
        const char* what;
        bool arrangementOn, songMode;
        std::vector<std::pair<double, juce::String>> markers;
        double length;
    };
    // The single point at beat 3 would need just 7 beats, so the first case falls back to the
    // minimum length. The last case has both sources on, to show which one takes precedence.
    const Case cases[] = {
        { "neither", false, false, {}, AutomationLanePanel::minContentBeats },
        { "the arrangement", true, false, { { 0.0, "Intro" }, { 8.0 * bar, "Chorus" } }, 12.0 * bar },
        { "song mode wins", true, true, { { 0.0, "Verse" }, { 40.0, "Bridge" } }, 100.0 },
    };
    AutomationSource source;
    source.addBreakpoint (3.0, 0.5f);
    for (const auto& c : cases)
    {
        project.getArrangement().enabled = c.arrangementOn;
        song.setSongModeEnabled (c.songMode);
        // A new panel per case, made after the two switches are set, so its markers and length
        // come from the state at setProject and nothing is carried over.
        AutomationLanePanel panel (&source);
        panel.setSize (680, 200);
        EXPECT_TRUE (panel.getSectionMarkers().empty()) << c.what << ": no project, no markers";
        panel.setProject (&project);
        std::vector<std::pair<double, juce::String>> markers;
        for (const auto& m : panel.getSectionMarkers())
            markers.emplace_back (m.beat, m.name);
        EXPECT_EQ (markers, c.markers) << c.what;
        EXPECT_DOUBLE_EQ (panel.getContentLength(), c.length) << c.what;
    }
    song.setSongModeEnabled (false);
}

TEST_F (AutomationLaneFixture, AMillionBeatCurveDrawsAsManyGridLinesAsTheWidthHolds)
{
    // Every 4 beats would be 250,000 lines over 672 px: the grid thins to lines at least
    // 3 px apart, still starting at the view start, and the curve keeps its look.
    ScopedApplicationLook look;
    source.addBreakpoint (0.0, -1.0f);
    source.addBreakpoint (1.0e6, 1.0f);
    panel->recomputeContentLength();

    juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (KalvoTheme::background());
        panel->paintEntireComponent (g, false);
    }
    savePng (image, "automation-lane-million-beats");

    const auto plot = panel->getPlotBounds();
    // A row a quarter of the way down the plot, read pixel by pixel to find the vertical grid
    // lines.
    const auto y = (int) (plot.getY() + plot.getHeight() * 0.25f);
    // Where the rising curve crosses that row: left out of the count.
    const auto crossing = panel->beatToX ((panel->yToValue ((float) y) + 1.0) / 2.0 * 1.0e6);
    const auto background = KalvoTheme::surface().darker (0.2f);
    int lines = 0, neighbouring = 0;
    bool previous = false;
    for (int x = (int) plot.getX() + 4; x < (int) plot.getRight() - 4; ++x)
    {
        if (std::abs ((float) x - crossing) < 24.0f)
        {
            // Forgets the last pixel, so the columns on either side of the gap are not counted as
            // neighbours.
            previous = false;
            continue;
        }

        const auto p = image.getPixelAt (x, y);
        // A small colour difference is enough to count as a line, because grid lines are faint
        // against the plot's background.
        const bool line = std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                              + std::abs (p.getBlue() - background.getBlue())
                          > 12;
        lines += line ? 1 : 0;
        // Counts lines on two pixels in a row. With at least 3 px between lines there must be
        // none, while a grid drawn every 4 beats would fill the whole row.
        neighbouring += line && previous ? 1 : 0;
        previous = line;
    }
    EXPECT_GT (lines, 20) << "the grid still shows";
    EXPECT_EQ (neighbouring, 0) << "lines closer than 3 px are left out";
}
