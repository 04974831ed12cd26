#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "support/ChildProcessHelpers.h"

#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/modulation/StepSequencerSource.h"
#include "engine/AudioTrack.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/MacroKnobSourceCard.h"
#include "ui/modulation/ModulationMatrixPanel.h"
#include "ui/modulation/StepSeqSourceCard.h"
#include "ui/panels/TransportPanel.h"
#include "ui/performance/PerformanceView.h"
#include "ui/scenes/ScenePanel.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/window/SidePanels.h"

#include <cmath>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** What the scene manager told, with the clock's beat when it told it. */
struct SceneLog : SceneManager::Listener
{
    explicit SceneLog (KalvoProject& p) : project (p) { project.getSceneManager().addListener (this); }
    ~SceneLog() override { project.getSceneManager().removeListener (this); }

    struct Entry
    {
        juce::String what;
        int slot;
        double beat;
    };

    void crossfadeStarted (int slot) override { entries.push_back ({ "start", slot, project.getCurrentBeat() }); }
    void crossfadeCompleted (int slot) override { entries.push_back ({ "done", slot, project.getCurrentBeat() }); }
    void activeSceneChanged (int slot) override { entries.push_back ({ "active", slot, project.getCurrentBeat() }); }

    const Entry* find (const juce::String& what, int slot) const
    {
        for (const auto& e : entries)
            if (e.what == what && e.slot == slot)
                return &e;
        return nullptr;
    }

    KalvoProject& project;
    std::vector<Entry> entries;
};

/** The matrix's first source of a kind, or null. */
template <typename Kind>
Kind* firstSourceOf (ModulationMatrix& matrix)
{
    for (const auto& source : matrix.getSources())
        if (auto* found = kindCast<Kind> (source.get()))
            return found;
    return nullptr;
}

/** The panel's first card of a kind, or null. */
template <typename Card>
Card* firstCardOf (ModulationMatrixPanel& panel)
{
    for (const auto& card : panel.getCards())
        if (auto* found = dynamic_cast<Card*> (card.get()))
            return found;
    return nullptr;
}

class MainWindowScenesTest : public MainWindowOnDesktopTest
{
public:
    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        if (project().isPlaying())
            project().stop();
    }

    ScenePanel& panel() { return main->getPerformance().getScenePanel(); }
    PerformanceView* view() { return main->getPerformance().getView(); }
};
} // namespace

TEST_F (MainWindowScenesTest, TwoScenesStoredInThePanelSwitchFromThePadsAtTheNextBar)
{
    auto* synth = dynamic_cast<PluginNode*> (add (NodeCatalogue::firstInstrument));
    ASSERT_NE (synth, nullptr);
    project().setTempo (240.0); // a bar of 4 beats lasts one second

    // Ctrl+click on two empty slots of the scene panel stores them.
    ASSERT_TRUE (panel().isShowing());
    synth->setNodeGainDb (-12.0f);
    click (panel().getSlotButton (0), juce::ModifierKeys::ctrlModifier);
    synth->setNodeGainDb (0.0f);
    click (panel().getSlotButton (1), juce::ModifierKeys::ctrlModifier);

    auto& scenes = project().getSceneManager();
    ASSERT_TRUE (scenes.hasScene (0));
    ASSERT_TRUE (scenes.hasScene (1));
    EXPECT_EQ (scenes.getScene (0).name, "Scene 1");
    EXPECT_TRUE (panel().getSlotButton (1).isActive());
    EXPECT_EQ (panel().getSlotButton (1).getCaption(), "Sc");

    // A click on slot 1 while stopped applies it at once.
    click (panel().getSlotButton (0));
    EXPECT_EQ (scenes.getActiveSceneIndex(), 0);
    EXPECT_FLOAT_EQ (synth->getNodeGainDb(), -12.0f);

    // The Performance tab opens the view over the whole window below the tabs.
    click (main->getWorkspace().getPerformanceTab());
    ASSERT_NE (view(), nullptr);
    EXPECT_TRUE (view()->isShowing());
    EXPECT_FALSE (canvas().isVisible());
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (main->getMenuBar().isVisible());
    EXPECT_EQ (view()->getY(), WorkspaceLayout::topStripHeight);
    EXPECT_TRUE (view()->getPad (0).isActive());
    EXPECT_TRUE (view()->getPad (1).isStored());
    EXPECT_FALSE (view()->getPad (2).isStored());

    SceneLog log (project());
    click (view()->getPlayButton());
    ASSERT_TRUE (pumpUntil ([this] { return project().isPlaying() && project().getCurrentBeat() > 0.5; }));

    // Each pad press queues its scene for the next bar line, where its crossfade starts.
    for (const int slot : { 1, 0 })
    {
        // Pressed well inside a bar: the manager looks for the bar line on the message thread,
        // so a press just after one, handled before it looked, would still count for it.
        ASSERT_TRUE (pumpUntil (
            [this]
            {
                const auto inBar = std::fmod (project().getCurrentBeat(), 4.0);
                return inBar > 0.5 && inBar < 2.5;
            }));
        const auto before = project().getCurrentBeat();
        click (view()->getPad (slot));
        const auto barOfPress = std::floor (before / 4.0);

        // Armed for the bar line (the manager fires it on this thread, so it cannot change under us).
        if (scenes.getPendingSlot() == slot)
        {
            view()->refreshScenePads();
            EXPECT_TRUE (view()->getPad (slot).isQueued());
            EXPECT_EQ (view()->getPad (slot).getStateWord(), "QUEUED");
        }

        ASSERT_TRUE (pumpUntil ([&] { return log.find ("done", slot) != nullptr; }, 20000));
        const auto* start = log.find ("start", slot);
        ASSERT_NE (start, nullptr);
        EXPECT_GE (start->beat, (barOfPress + 1.0) * 4.0) << "not before the next bar line";
        // Read when the message thread hears of it, so a loaded machine may be a little late; never a bar.
        EXPECT_LT (start->beat, (barOfPress + 2.0) * 4.0) << "at the next bar line, not the one after";
        EXPECT_EQ (scenes.getActiveSceneIndex(), slot);
        ASSERT_TRUE (pumpUntil ([&] { return view()->getPad (slot).isActive(); }));
        EXPECT_FLOAT_EQ (synth->getNodeGainDb(), slot == 0 ? -12.0f : 0.0f);
        log.entries.clear();
    }

    // Esc goes back to the canvas.
    view()->getPad (0).grabKeyboardFocus();
    key (juce::KeyPress::escapeKey);
    EXPECT_EQ (view(), nullptr);
    EXPECT_TRUE (canvas().isVisible());
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (main->getMenuBar().isVisible());
}

// The keys as X11 delivers them: Ctrl+Shift+1 comes as '!', Ctrl+8 as 0x7f.
TEST_F (MainWindowScenesTest, TheSceneKeysStoreAndRecallAllTenScenes)
{
    auto* synth = dynamic_cast<PluginNode*> (add (NodeCatalogue::firstInstrument));
    ASSERT_NE (synth, nullptr);
    auto& scenes = project().getSceneManager();
    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;

    for (int n = 1; n <= 10; ++n)
    {
        SCOPED_TRACE (n);
        synth->setNodeGainDb (-(float) n);
        key ('0' + n % 10, ctrl | shift);
        EXPECT_TRUE (scenes.hasScene (n - 1)) << "Save Scene " << n;
    }

    for (const int n : { 8, 3, 10 })
    {
        SCOPED_TRACE (n);
        key ('0' + n % 10, ctrl);
        EXPECT_EQ (scenes.getActiveSceneIndex(), n - 1) << "Recall Scene " << n;
        EXPECT_FLOAT_EQ (synth->getNodeGainDb(), -(float) n);
    }
}

TEST_F (MainWindowScenesTest, APerformanceFaderMovesItsTracksVolume)
{
    auto* synth = dynamic_cast<PluginNode*> (add (NodeCatalogue::firstInstrument));
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (synth->getTrack(), nullptr);
    auto* volume = synth->getTrack()->pluginList.findFirstPluginOfType<engine::VolumeAndPanPlugin>();
    ASSERT_NE (volume, nullptr);

    ASSERT_TRUE (main->getCommands().runCommand ("togglePerformance"));
    ASSERT_NE (view(), nullptr);
    ASSERT_EQ (view()->getNumMixerStrips(), 1);
    auto& strip = view()->getMixerStrip (0);
    EXPECT_EQ (strip.name, synth->displayName.isNotEmpty() ? synth->displayName : synth->name);
    EXPECT_EQ (strip.fader.getTitle(), strip.name + " volume");
    EXPECT_NEAR (strip.fader.getValue(), 0.0, 0.05);

    // A drag down the fader as a person makes it.
    const auto top = centreOf (strip.fader);
    mouse (top, {});
    mouse (top, juce::ModifierKeys::leftButtonModifier);
    for (int dy = 5; dy <= 30; dy += 5)
        mouse (top.translated (0.0f, (float) dy), juce::ModifierKeys::leftButtonModifier);
    mouse (top.translated (0.0f, 30.0f), {});
    time += 500;

    EXPECT_LT (strip.fader.getValue(), -1.0);
    EXPECT_NEAR (volume->getVolumeDb(), strip.fader.getValue(), 0.05);

    // Another editor moves the volume: the fader follows at the next frame.
    volume->setVolumeDb (-24.0f);
    view()->frameTick();
    EXPECT_NEAR (strip.fader.getValue(), -24.0, 0.05);

    // A double-click puts it back at 0 dB, and the track with it.
    const auto at = centreOf (strip.fader);
    for (int i = 0; i < 2; ++i)
    {
        mouse (at, juce::ModifierKeys::leftButtonModifier);
        mouse (at, {});
    }
    time += 500;
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (strip.fader.getValue()) < 0.05; }));
    EXPECT_NEAR (volume->getVolumeDb(), 0.0, 0.05);
}

TEST_F (MainWindowScenesTest, ASlotRenamedFromItsMenuShowsTheNewName)
{
    const ScopedApplicationLook look;
    auto& scenes = project().getSceneManager();
    auto& slot = panel().getSlotButton (2);

    // An empty slot's menu offers only the capture; a stored one also rename and clear.
    const auto rightClick = [&]
    {
        const auto at = centreOf (slot);
        mouse (at, {});
        mouse (at, juce::ModifierKeys::rightButtonModifier);
        mouse (at, {});
        time += 500;
    };
    rightClick();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    EXPECT_EQ (countPopupMenuItems(), 1);
    ASSERT_TRUE (pickPopupMenuItem (0)); // "Capture Here"
    ASSERT_TRUE (pumpUntil ([&] { return scenes.hasScene (2); }));
    EXPECT_FALSE (scenes.hasScene (1)) << "a right-click neither triggers nor stores another slot";

    rightClick();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    EXPECT_EQ (countPopupMenuItems(), 4); // with the separator
    ASSERT_TRUE (pickPopupMenuItem (1)); // "Rename..."
    juce::AlertWindow* dialog = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (dialog = findAlert ("Rename Scene")) != nullptr; }));
    auto* editor = dialog->getTextEditor ("name");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "Scene 3");
    editor->setText ("Breakdown");
    auto* ok = findButton (*dialog, "OK");
    ASSERT_NE (ok, nullptr);
    ok->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return scenes.getScene (2).name == "Breakdown"; }));
    ASSERT_TRUE (pumpUntil ([&] { return slot.getCaption() == "Br"; }));

    const auto image = panel().createComponentSnapshot (panel().getLocalBounds());
    savePng (image, "scene-panel-renamed");
    const auto area = slot.getBounds().reduced (3);
    EXPECT_GT (countPixelsUnlike (image.getClippedImage (area), KalvoTheme::accent()), 10) << "the caption is drawn";

    // "Clear" empties the slot.
    rightClick();
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenuWindow() != nullptr; }));
    ASSERT_TRUE (pickPopupMenuItem (2)); // "Clear"
    ASSERT_TRUE (pumpUntil ([&] { return ! scenes.hasScene (2); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! slot.isStored() && slot.getCaption() == "3"; }));
}

namespace
{
/** Whether the text in the font fits the width (single-line texts would be cut). */
bool fits (const juce::Label& label)
{
    const auto border = label.getBorderSize();
    return label.getFont().getStringWidthFloat (label.getText())
           <= (float) (label.getWidth() - border.getLeftAndRight()) + 0.5f;
}

void expectApart (const std::vector<juce::Component*>& parts, const juce::String& where)
{
    for (size_t i = 0; i < parts.size(); ++i)
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE (parts[i]->getBoundsInParent().intersects (parts[j]->getBoundsInParent()))
                << where << ": " << parts[i]->getTitle() << " overlaps " << parts[j]->getTitle();
}
} // namespace

TEST_F (MainWindowScenesTest, TheViewsPaintEveryThemeAtBothSizesWithoutOverlappingText)
{
    const ScopedApplicationLook look;
    auto* synth = add (NodeCatalogue::firstInstrument);
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (add (NodeCatalogue::firstInstrument), nullptr);
    project().getModulationMatrix().addMacroKnobSource ("Filter sweep")->setValue (0.25f);
    project().getModulationMatrix().addMacroKnobSource ("Space")->setValue (0.75f);

    auto& scenes = project().getSceneManager();
    scenes.storeScene (0, project());
    scenes.storeScene (1, project());
    scenes.setSceneName (1, "A rather long name for the breakdown scene");
    scenes.storeScene (4, project());
    scenes.applyScene (0, project());

    ASSERT_TRUE (main->getCommands().runCommand ("togglePerformance"));
    auto* v = view();
    ASSERT_NE (v, nullptr);
    v->refreshMacroKnobs();
    ASSERT_EQ (v->getNumMacroControls(), 2);
    EXPECT_FALSE (v->getMacroHint().isVisible());
    ASSERT_EQ (v->getNumMixerStrips(), 2);

    struct Size
    {
        int width, height;
    };
    for (const auto size : { Size { 1024, 700 }, Size { 2560, 1440 } })
        for (int theme = 0; theme < 3; ++theme)
        {
            const auto where =
                juce::String (size.width) + "x" + juce::String (size.height) + " theme " + juce::String (theme);
            main->getAppearance().applyTheme (theme);
            main->setSize (size.width, size.height);
            v->refreshScenePads();
            v->frameTick();

            // The header: title, transport, readouts and the way back each in a place of its own.
            expectApart ({ &v->getPlayButton(), &v->getStopButton(), &v->getResetButton(), &v->getTempoReadout(),
                           &v->getPositionReadout(), &v->getBackButton() },
                         where);
            EXPECT_GE (v->getPlayButton().getX(), 16 + 140) << where << ": the title has its 140 pixels";
            EXPECT_TRUE (fits (v->getTempoReadout())) << where;
            EXPECT_TRUE (fits (v->getPositionReadout())) << where;
            EXPECT_EQ (v->getTempoReadout().getText(), "120 BPM");

            // The pads, the chooser and the macros never cover each other.
            std::vector<juce::Component*> parts;
            for (int i = 0; i < SceneManager::numSlots; ++i)
                parts.push_back (&v->getPad (i));
            parts.push_back (&v->getTransitionChooser());
            for (int i = 0; i < v->getNumMacroControls(); ++i)
            {
                parts.push_back (&v->getMacroControl (i).label);
                parts.push_back (&v->getMacroControl (i).slider);
                EXPECT_TRUE (fits (v->getMacroControl (i).label)) << where;
            }
            expectApart (parts, where);
            EXPECT_FALSE (v->getScenesArea().intersects (v->getMacrosArea())) << where;
            EXPECT_EQ (v->getMacrosArea().getX() > v->getScenesArea().getRight(),
                       v->getScenesViewport().getWidth() - v->getScenesViewport().getScrollBarThickness() >= 760)
                << where << ": the macros stand beside the scenes only on a wide view";
            EXPECT_TRUE (v->getMixerViewport().isVisible());
            EXPECT_GE (v->getMixerViewport().getY(), v->getScenesViewport().getBottom()) << where;

            const auto image = main->createComponentSnapshot (main->getLocalBounds());
            savePng (image, "performance-view-" + juce::String (size.width) + "-theme" + juce::String (theme));

            // The header band in the raised surface, an active pad's accent stripe, a strip's meter well.
            const auto origin = v->getPosition();
            const auto headerPixel = image.getPixelAt (origin.x + 4, origin.y + 4);
            const auto raised = v->findColour (KalvoLookAndFeel::panelColourId);
            EXPECT_LT (std::abs (headerPixel.getBrightness() - raised.getBrightness()), 0.02f) << where;

            auto& active = v->getPad (0);
            const auto stripe = main->getLocalPoint (&active, juce::Point<int> (4, active.getHeight() / 2));
            const auto accent = v->findColour (juce::Slider::thumbColourId);
            const auto stripePixel = image.getPixelAt (stripe.x, stripe.y);
            EXPECT_LT (std::abs (stripePixel.getHue() - accent.getHue())
                           + std::abs (stripePixel.getBrightness() - accent.getBrightness()),
                       0.05f)
                << where << ": the active pad's stripe";

            auto& mixerContent = v->getMixerContent();
            const auto meter = main->getLocalPoint (&mixerContent, juce::Point<int> (26 - 12 + 5, 40));
            const auto meterPixel = image.getPixelAt (meter.x, meter.y);
            EXPECT_LT (std::abs (meterPixel.getBrightness() - KalvoTheme::meterBackground().getBrightness()), 0.02f)
                << where << ": the left meter's well";
        }

    main->getAppearance().applyTheme (0);
}

// A scene stored before a node was added cannot crossfade: it applies at once at the bar, and
// the status line says why the fade did not run.
TEST_F (MainWindowScenesTest, ASceneThatCannotFadeForANewNodeSaysItWasRecalledAtOnce)
{
    auto* synth = dynamic_cast<PluginNode*> (add (NodeCatalogue::firstInstrument));
    ASSERT_NE (synth, nullptr);
    project().setTempo (240.0); // a bar of 4 beats lasts one second
    synth->setNodeGainDb (-12.0f);
    click (panel().getSlotButton (0), juce::ModifierKeys::ctrlModifier);
    auto& scenes = project().getSceneManager();
    ASSERT_TRUE (scenes.hasScene (0));
    synth->setNodeGainDb (0.0f);
    ASSERT_NE (add (NodeCatalogue::pattern), nullptr); // the graph's nodes are no longer the scene's
    ASSERT_GT (panel().getFadeBeats(), 0.0);

    SceneLog log (project());
    click (main->getSidePanels().getTransport().getPlayButton());
    ASSERT_TRUE (pumpUntil ([this] { return project().isPlaying() && project().getCurrentBeat() > 0.5; }));
    click (panel().getSlotButton (0));

    ASSERT_TRUE (pumpUntil ([&] { return log.find ("active", 0) != nullptr; }, 20000));
    EXPECT_EQ (log.find ("start", 0), nullptr) << "no crossfade";
    EXPECT_FLOAT_EQ (synth->getNodeGainDb(), -12.0f);
    EXPECT_EQ (main->getStatus(), "Scene recalled (instant - topology changed)");

    // Stored again with the nodes as they are, the same recall fades and says nothing of the kind.
    synth->setNodeGainDb (-6.0f);
    click (panel().getSlotButton (0), juce::ModifierKeys::ctrlModifier);
    synth->setNodeGainDb (0.0f);
    log.entries.clear();
    main->getStatusStrip().setStatus ("Ready");
    click (panel().getSlotButton (0));
    ASSERT_TRUE (pumpUntil ([&] { return log.find ("done", 0) != nullptr; }, 20000));
    EXPECT_FLOAT_EQ (synth->getNodeGainDb(), -6.0f);
    EXPECT_EQ (main->getStatus(), "Ready");
}

// A recall replaces the matrix's sources: the performance view's macro sliders and the
// modulation panel's cards (shown or hidden) move on to the live ones before the old go,
// however the recall came.
TEST_F (MainWindowScenesTest, ARecalledSceneLeavesEveryMacroSliderAndSourceCardOnTheLiveSources)
{
    ASSERT_NE (add (NodeCatalogue::firstInstrument), nullptr);
    project().setTempo (240.0); // a bar of 4 beats lasts one second
    auto& matrix = project().getModulationMatrix();
    auto& scenes = project().getSceneManager();
    auto& modulation = main->getSidePanels().getModulationPanel();
    auto macro = [&] { return firstSourceOf<MacroKnobSource> (matrix); };
    auto steps = [&] { return firstSourceOf<StepSequencerSource> (matrix); };

    // A macro knob and a step sequencer from the panel's menu, captured in scene 1 from the scene panel.
    main->getSidePanels().setModulationPanelShown (true);
    modulation.addSourceOfType (ModSource::macroKnob);
    modulation.addSourceOfType (ModSource::stepSequencer);
    ASSERT_NE (macro(), nullptr);
    ASSERT_NE (steps(), nullptr);
    macro()->setValue (0.25f);
    steps()->setStep (0, 1.0f);
    click (panel().getSlotButton (0), juce::ModifierKeys::ctrlModifier);
    ASSERT_TRUE (scenes.hasScene (0));

    struct Recall
    {
        const char* how;
        bool fromPad, playing, nodeAdded;
    };
    const Recall recalls[] = {
        { "a pad while stopped", true, false, false },
        { "the scene panel while stopped", false, false, false },
        { "a pad while playing: a crossfade from the next bar", true, true, false },
        { "a pad while playing with a node added since: at once at the next bar", true, true, true },
    };

    for (const auto& recall : recalls)
    {
        SCOPED_TRACE (recall.how);
        macro()->setValue (0.9f);
        steps()->setStep (0, -1.0f);
        if (recall.nodeAdded)
        {
            ASSERT_NE (add (NodeCatalogue::pattern), nullptr);
        }

        SceneLog log (project());

        // The views are open before the recall, holding the sources as they are now.
        if (recall.fromPad != (view() != nullptr))
        {
            ASSERT_TRUE (main->getCommands().runCommand ("togglePerformance"));
        }
        ASSERT_EQ (view() != nullptr, recall.fromPad);
        runUiFrames();

        if (! recall.fromPad)
        {
            click (panel().getSlotButton (0));
        }
        else
        {
            view()->getTransitionChooser().setSelectedId (2, juce::sendNotificationSync); // "1 beat"
            if (recall.playing)
            {
                click (view()->getPlayButton());
                // Well inside a bar, so that the press is queued for the next bar line.
                ASSERT_TRUE (pumpUntil (
                    [this]
                    {
                        const auto inBar = std::fmod (project().getCurrentBeat(), 4.0);
                        return project().isPlaying() && inBar > 0.5 && inBar < 2.5;
                    }));
            }
            click (view()->getPad (0));
        }

        ASSERT_TRUE (pumpUntil (
            [&] { return scenes.getPendingSlot() < 0 && ! scenes.isCrossfading() && macro()->value.get() == 0.25f; },
            20000))
            << "the recall landed";
        EXPECT_EQ (steps()->getStep (0), 1.0f);
        EXPECT_EQ (log.find ("done", 0) != nullptr, recall.playing && ! recall.nodeAdded) << "crossfaded";
        EXPECT_NE (log.find ("active", 0), nullptr);

        // Frames and timers run on: every view shows the live sources.
        runUiFrames();
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                auto* card = firstCardOf<MacroKnobSourceCard> (modulation);
                const auto cardShows = card != nullptr && std::abs (card->getKnob().getValue() - 0.25) < 1.0e-6;
                const auto sliderShows =
                    view() == nullptr
                    || (view()->getNumMacroControls() == 1
                        && std::abs (view()->getMacroControl (0).slider.getValue() - 0.25) < 1.0e-6);
                return cardShows && sliderShows;
            }))
            << "the card's knob and the view's slider show the recalled 0.25";
        runUiFrames();

        // And drive them: the view's slider, pressed on its track...
        if (auto* v = view())
        {
            auto& slider = v->getMacroControl (0).slider;
            const auto track = slider.getLocalBounds().withTrimmedRight (50);
            const auto at = main->getLocalPoint (&slider, track.getCentre()).toFloat();
            mouse (at, {});
            mouse (at, juce::ModifierKeys::leftButtonModifier);
            mouse (at, {});
            time += 500;
            EXPECT_GT (std::abs (slider.getValue() - 0.25), 0.05) << "the press moved the slider";
            EXPECT_NEAR (macro()->value.get(), slider.getValue(), 1.0e-6);
            ASSERT_TRUE (main->getCommands().runCommand ("togglePerformance"));
        }
        if (project().isPlaying())
            project().stop();

        // ...the macro card's knob and a press low on the first step of the grid.
        ASSERT_TRUE (modulation.isShowing());
        auto* macroCard = firstCardOf<MacroKnobSourceCard> (modulation);
        auto* stepCard = firstCardOf<StepSeqSourceCard> (modulation);
        ASSERT_NE (macroCard, nullptr);
        ASSERT_NE (stepCard, nullptr);
        macroCard->getKnob().setValue (0.6, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (macro()->value.get(), 0.6f);
        modulation.getViewport().setViewPosition (0, stepCard->getY());
        auto& grid = stepCard->getGrid();
        const auto low = main->getLocalPoint (&grid, juce::Point<int> (2, grid.getHeight() - 2)).toFloat();
        mouse (low, {});
        mouse (low, juce::ModifierKeys::leftButtonModifier);
        mouse (low, {});
        time += 500;
        EXPECT_LT (steps()->getStep (0), -0.5f) << "the grid sets the live sequencer's first step";
    }
}
