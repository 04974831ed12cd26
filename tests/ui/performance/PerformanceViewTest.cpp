/*
 * Checks the performance view against a project whose voices feed a mixer node: strip names and
 * layout, macro controls, faders, meters, caption colours and paint statistics. Tests put their
 * voices into the project first and then call makeView, which attaches the view. Control is
 * checked in both directions, from a slider to the project and from the project back to the view
 * through frameTick. The sound and colour tests go by the result, measuring rendered audio and
 * painted pixels.
 */
#include "UiTestHelpers.h"

#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/plugins/MixerNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/AudioTrack.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/performance/PerformanceView.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** Pattern -> synth -> Mixer voices in a project whose clock the render drives, and a view over it. */
struct PerformanceFixture : public ::testing::Test
{
    test::ManualClockProject p;
    // A bool member is used so that registration runs as part of member initialisation: after the
    // engine in p exists and before mixerNode is created below. The comma expression throws the
    // call's result away and stores true. Moving this line below mixerNode would change that
    // order.
    bool typesKnown = (KalvoEngine::registerBuiltInPluginTypes (*p.engine), true);
    KalvoProject& project = *p.project;
    CompositionNode* mixerNode = project.addNode (std::make_unique<MixerNode>());
    std::unique_ptr<PerformanceView> view;

    void makeView (int width = 1200, int height = 800)
    {
        view = std::make_unique<PerformanceView>();
        view->setSize (width, height);
        view->setProject (&project);
    }

    // The view is detached while the project is still whole; the members are destroyed after this
    // body has run.
    ~PerformanceFixture() override
    {
        if (view != nullptr)
            view->setProject (nullptr);
    }
};

// Sums the differences of the three channels, from 0 for equal colours to 765 between black and
// white. Alpha is ignored, so translucent colours have to be blended with their background before
// they are compared.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

/** The colour a label's text is drawn in, as painted into an image of the view: the pixel
    inside the label that stands farthest from the background at the label's corner. */
juce::Colour inkOf (const juce::Image& image, PerformanceView& view, juce::Label& label)
{
    const auto area = view.getLocalArea (&label, label.getLocalBounds()).getIntersection (image.getBounds());
    const auto background = image.getPixelAt (area.getX(), area.getY());

    auto ink = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y);
                colourDistance (p, background) > colourDistance (ink, background))
                ink = p;
    return ink;
}
} // namespace

TEST_F (PerformanceFixture, StripsAreNamedAfterTheSourceInFrontOfTheirEffects)
{
    auto* first = test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0);
    auto* second = test::addPatternVoice (project, mixerNode, { 1.0 }, 64, 1);
    auto* third = test::addPatternVoice (project, mixerNode, { 2.0 }, 67, 2);
    ASSERT_TRUE (first != nullptr && second != nullptr && third != nullptr);
    first->displayName = "Lead";

    // The second reads as an effect fed by the first: its strip carries the first's name.
    second->effect = true;
    // The new connection goes to the front because the walk towards the source follows the first
    // input; the voice's pattern connection stays behind it.
    second->inputConnections.insert (second->inputConnections.begin(),
                                     Connection { first->getId(), second->getId(), 0, 0 });
    // The third is an effect whose first input is itself: the walk stops where it would come round.
    third->effect = true;
    third->inputConnections.insert (third->inputConnections.begin(),
                                    Connection { third->getId(), third->getId(), 0, 0 });

    makeView();
    ASSERT_EQ (view->getNumMixerStrips(), 3);
    EXPECT_EQ (view->getMixerStrip (0).name, "Lead");
    EXPECT_EQ (view->getMixerStrip (1).name, "Lead");
    EXPECT_EQ (view->getMixerStrip (1).track, second->getTrack()) << "the strip still drives its own track";
    // The walk from the third comes straight back to the third, so no source is found and the
    // strip keeps the node's own name.
    EXPECT_EQ (view->getMixerStrip (2).name, third->name);
    EXPECT_EQ (view->getMixerContent().getWidth(), 3 * PerformanceView::stripSpacing);
    // Strips are 112 px apart, so the third fader starts at 2 x 112 + 45 = 269. Its height is the
    // content's less 56, but at least 24.
    EXPECT_EQ (view->getMixerStrip (2).fader.getBounds(),
               juce::Rectangle<int> (2 * 112 + 45, 30, 44, std::max (24, view->getMixerContent().getHeight() - 56)));

    // Takes the added connections out again. Each was inserted at the front, so erasing the first
    // entry removes that one and leaves the pattern connection.
    second->inputConnections.erase (second->inputConnections.begin());
    third->inputConnections.erase (third->inputConnections.begin());
    second->effect = third->effect = false;
}

TEST_F (PerformanceFixture, AMixerWithoutInputsHasNoMixerSectionAndANarrowViewNoTitle)
{
    makeView (700, 600);
    EXPECT_EQ (view->getNumMixerStrips(), 0);
    EXPECT_FALSE (view->getMixerViewport().isVisible());
    EXPECT_TRUE (view->getMixerHeaderArea().isEmpty());
    EXPECT_EQ (view->getPlayButton().getX(), 16) << "no title below 720 pixels";
    EXPECT_TRUE (view->getMacroHint().isVisible());
    EXPECT_TRUE (view->getMacrosArea().isEmpty());

    // A macro knob added and the macros refreshed: the hint goes, and on a wide view they stand beside the scenes.
    auto* macro = project.getModulationMatrix().addMacroKnobSource ("Drive");
    // The width goes from 700 to 1200, past the limit of 720, so the title returns and moves the
    // play button from 16 to 156.
    view->setSize (1200, 800);
    view->refreshMacroKnobs();
    EXPECT_FALSE (view->getMacroHint().isVisible());
    ASSERT_EQ (view->getNumMacroControls(), 1);
    EXPECT_GT (view->getMacrosArea().getX(), view->getScenesArea().getRight());
    EXPECT_EQ (view->getPlayButton().getX(), 16 + 140);

    // The slider sets the source, and the source moved elsewhere moves the slider at the next tick.
    view->getMacroControl (0).slider.setValue (0.6, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (macro->value.get(), 0.6f);
    // This changes the source without touching the slider; the slider follows because frameTick
    // reads the source again.
    macro->setValue (0.2f);
    view->frameTick();
    EXPECT_NEAR (view->getMacroControl (0).slider.getValue(), 0.2, 1e-6);
}

TEST_F (PerformanceFixture, AFaderAtMinus12dBMakesTheTrackSound12dBQuieterAndTheMeterShowsIt)
{
    auto* synth = test::addPatternVoice (project, mixerNode, { 0.0, 1.0, 2.0, 3.0 }, 60, 0);
    ASSERT_NE (synth, nullptr);
    makeView();
    ASSERT_EQ (view->getNumMixerStrips(), 1);
    auto& strip = view->getMixerStrip (0);

    // The view ticks while the render plays: the strip's meter follows the track.
    auto highestLevel = 0.0f, highestPeak = 0.0f;
    const auto loud = test::peakBetween (test::renderProject (p, 2.0,
                                                              [&] (double)
                                                              {
                                                                  view->frameTick();
                                                                  highestLevel =
                                                                      std::max (highestLevel, strip.leftLevel);
                                                                  highestPeak = std::max (highestPeak, strip.rightPeak);
                                                              }),
                                         0.0, 2.0);
    // Rules out a silent render, for which the ratio of quiet to loud further down would mean
    // nothing.
    ASSERT_GT (loud, 0.01f);
    project.stop();
    const auto loudMeter = PerformanceView::meterProportion (juce::Decibels::gainToDecibels (loud));
    EXPECT_GT (highestLevel, 0.5f * loudMeter);
    EXPECT_LE (highestLevel, loudMeter + 0.01f);
    EXPECT_GT (highestPeak, 0.5f * loudMeter);

    strip.fader.setValue (-12.0, juce::sendNotificationSync);
    auto* volume = synth->getTrack()->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>();
    ASSERT_NE (volume, nullptr);
    EXPECT_NEAR (volume->getVolumeDb(), -12.0f, 0.05f);

    const auto quiet = test::peakBetween (test::renderProject (p, 2.0), 0.0, 2.0);
    // -12 dB is a factor of about 0.251, so a peak of 0.4 should fall to about 0.1. The tolerance
    // of 0.5 dB accepts ratios from about 0.237 to 0.266.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (quiet / loud), -12.0f, 0.5f);
}

TEST_F (PerformanceFixture, TheCaptionsAreInTheSecondaryTextInEveryThemeAndTheSlidersReportTheirPaints)
{
    test::ScopedApplicationLook look;
    ASSERT_NE (test::addPatternVoice (project, mixerNode, { 0.0 }, 60, 0), nullptr);
    makeView();
    ASSERT_TRUE (view->getMacroHint().isVisible());

    for (int theme = 0; theme < 3; ++theme)
    {
        // The order matters: the theme is chosen first, the look-and-feel then takes its colours
        // from it, and the view is told of the change before it is painted.
        KalvoTheme::setTheme (theme);
        look.lookAndFeel.applyThemeColours();
        view->sendLookAndFeelChange();
        const auto image = view->createComponentSnapshot (view->getLocalBounds());
        test::savePng (image, "performance-captions-theme" + juce::String (theme));

        const auto background = view->findColour (juce::ResizableWindow::backgroundColourId);
        // Text colours can be translucent, while the snapshot's pixels already have the background
        // mixed in. Blending each colour with the background first makes them comparable.
        const auto secondary =
            background.overlaidWith (look.lookAndFeel.findColour (KalvoLookAndFeel::dimTextColourId));
        const auto primary = background.overlaidWith (look.lookAndFeel.findColour (juce::Label::textColourId));
        // If the two text colours were nearly alike, being nearer to one of them would prove
        // little.
        ASSERT_GT (colourDistance (secondary, primary), 60) << "theme " << theme << ": the two texts differ";

        for (auto* label : { &view->getTransitionLabel(), &view->getMacroHint() })
        {
            const auto ink = inkOf (image, *view, *label);
            // Small text never quite reaches its colour: the ink is nearer the secondary than the primary.
            EXPECT_LT (2 * colourDistance (ink, secondary), colourDistance (ink, primary))
                << "theme " << theme << ": \"" << label->getText() << "\" is drawn in " << ink.toDisplayString (false)
                << ", the secondary text is " << secondary.toDisplayString (false) << ", the primary "
                << primary.toDisplayString (false);
        }
    }
    // The theme is global and would outlast this test, so it is set back to the first one.
    KalvoTheme::setTheme (0);
    look.lookAndFeel.applyThemeColours();

    // A macro's slider and a strip's fader each count in the view's paint statistics.
    project.getModulationMatrix().addMacroKnobSource ("Drive");
    view->refreshMacroKnobs();
    ASSERT_EQ (view->getNumMacroControls(), 1);
    ASSERT_EQ (view->getNumMixerStrips(), 1);
    for (juce::Slider* slider : { static_cast<juce::Slider*> (&view->getMacroControl (0).slider),
                                  static_cast<juce::Slider*> (&view->getMixerStrip (0).fader) })
    {
        // Taking the results also empties them, so paints from earlier snapshots are dropped and
        // the count of one belongs to the slider painted next.
        view->getPaintDiagnostics().takeResults();
        slider->createComponentSnapshot (slider->getLocalBounds());
        const auto stats = view->getPaintDiagnostics().takeResults();
        EXPECT_EQ (stats.paints, 1) << slider->getTitle();
        EXPECT_EQ (stats.slowest, slider) << slider->getTitle();
    }
}
