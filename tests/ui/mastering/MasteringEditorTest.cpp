/*
 * Operates the editor's controls and checks what reaches the chain's state, the edit notifications
 * and the automation callback. A control or visual changes the chain through the controller, and
 * frame() carries the chain's state back into the view, so a test that writes chain.state directly
 * must run a frame before it looks at a control. Button clicks are posted and need the messages
 * flushed first, whereas text and combo box changes are sent synchronously. In chain.edits, false
 * marks a step of an edit in progress and true its end.
 */
#include "MasteringEditorTestSupport.h"

#include "UiTestHelpers.h"

using namespace kalvo;
using namespace kalvo::mastering;
using namespace kalvo::mastering::test;

namespace
{
// A JUCE slider keeps its editable number in a child label. The first one found is returned, or
// null for a slider without a text box; the tests use the result unchecked, so they pass only
// sliders that have one.
juce::Label* valueBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            return l;
    return nullptr;
}
} // namespace

TEST_F (EditorFixture, TheEqDeckWritesTheSelectedBandAndATypedGainIsOneCompleteEdit)
{
    ASSERT_EQ (impl().view.selectedModule, eqModule);
    auto& gain = control<juce::Slider> ("Gain");
    EXPECT_EQ (gain.getProperties()["masteringParameterId"].toString(), "eq.0.gainDb");
    // The gain can be edited only for a type that has one, so the type is set here and not left to
    // the default.
    chain.state.eq[0].type = EQBand::bell;
    frame();
    ASSERT_TRUE (gain.isEnabled());

    chain.edits.clear();
    // Setting the label's text with a synchronous notification acts like typing and pressing
    // return: the chain has the value by the next line.
    valueBox (gain)->setText ("6", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (chain.state.eq[0].gainDb, 6.0f);
    EXPECT_EQ (chain.edits, (std::vector<bool> { false, true })) << "one edit, complete at its end";

    // "Band 3" rebuilds the deck on band index 2.
    auto& band = control<juce::ComboBox> ("EQ band");
    // Combo box ids start at 1 because JUCE keeps 0 for no selection, so id 3 stands for index 2.
    band.setSelectedId (3, juce::sendNotificationSync);
    frame();
    // Looked up afresh: the rebuilt deck has a new slider, and the earlier reference may no longer
    // be valid.
    auto& gain3 = control<juce::Slider> ("Gain");
    EXPECT_EQ (gain3.getProperties()["masteringParameterId"].toString(), "eq.2.gainDb");
    valueBox (gain3)->setText ("-4", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (chain.state.eq[2].gainDb, -4.0f);
    EXPECT_FLOAT_EQ (chain.state.eq[0].gainDb, 6.0f);

    // A high pass has no gain.
    chain.state.eq[2].type = EQBand::highPass;
    frame();
    EXPECT_FALSE (control<juce::Slider> ("Gain").isEnabled());
}

TEST_F (EditorFixture, TrimDragsAreUnfinishedUntilReleaseAndTypedValuesComplete)
{
    auto& trim = impl().trimSlider;
    chain.edits.clear();
    valueBox (trim)->setText ("-3", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (chain.state.inputGainDb, -3.0f);
    EXPECT_EQ (chain.edits, (std::vector<bool> { false, true })) << "a typed trim completes its edit";

    // A drag as the mouse makes it, on the editor in a window.
    juce::Component window;
    // The window only parents the editor, which the fixture goes on owning, so the editor is taken
    // out again at the end.
    window.setSize (1000, 800);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    frame();
    chain.edits.clear();
    const auto at = trim.getLocalBounds().toFloat().withTrimmedRight (70.0f).getCentre();
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
    // The events go straight to the slider and not through the desktop's input, so the real
    // pointer has no influence. All three carry the same press position and time, which makes them
    // one gesture.
    trim.mouseDown (juce::MouseEvent (mouse, at, held, 1.0f, 0, 0, 0, 0, &trim, &trim, t, at, t, 1, false));
    const auto to = at.translated (40.0f, 0.0f);
    trim.mouseDrag (juce::MouseEvent (mouse, to, held, 1.0f, 0, 0, 0, 0, &trim, &trim, t, at, t, 1, true));
    trim.mouseUp (juce::MouseEvent (mouse, to, {}, 1.0f, 0, 0, 0, 0, &trim, &trim, t, at, t, 1, true));
    // Stops here when nothing was reported, as back() on an empty vector is undefined.
    ASSERT_FALSE (chain.edits.empty());
    EXPECT_TRUE (chain.edits.back()) << "the release completes the drag";
    // Only a change is required, because how many decibels 40 px are worth depends on the slider's
    // width.
    EXPECT_NE (chain.state.inputGainDb, -3.0f);
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
}

TEST_F (EditorFixture, ReorderingMovesTheSelectedModuleWithinTheSixAndNeverTheMaximizer)
{
    struct Case
    {
        int module;
        std::array<int, 6> order;
        bool earlier, later;
    };
    // The imager cannot move past either end of the six, and the maximizer has no place in the
    // order at all. The last case must stay last: the click after the loop relies on bass being
    // selected in the plain order.
    for (const auto& c : { Case { imagerModule, { 5, 0, 1, 2, 3, 4 }, false, true },
                           Case { imagerModule, { 0, 1, 2, 3, 4, 5 }, true, false },
                           Case { maximizerModule, { 0, 1, 2, 3, 4, 5 }, false, false },
                           Case { bassModule, { 0, 1, 2, 3, 4, 5 }, true, true } })
    {
        chain.state.order = c.order;
        impl().view.selectedModule = c.module;
        frame();
        EXPECT_EQ (impl().earlierButton.isEnabled(), c.earlier) << c.module;
        EXPECT_EQ (impl().laterButton.isEnabled(), c.later) << c.module;
    }

    // Bass one step earlier, then the tile strip shows the new order.
    impl().laterButton.triggerClick();
    kalvo::test::flushMessages();
    // Bass, module 2, has changed places with module 3, moving from position 2 to position 3.
    EXPECT_EQ (chain.state.order, (std::array<int, 6> { 0, 1, 3, 2, 4, 5 }));
    frame();
    EXPECT_EQ (impl().tiles[3].moduleIndex, bassModule);
    EXPECT_EQ (impl().tiles[6].moduleIndex, maximizerModule);
    // The selection follows the module to its new tile and does not stay with the old position.
    EXPECT_TRUE (impl().tiles[3].getToggleState());
}

TEST_F (EditorFixture, TheOpenButtonGoesBackToTheMixerAndTheNextOpeningShowsTheChainTab)
{
    int backs = 0;
    editor->onBackToMixer = [&] { ++backs; };
    impl().tabs[2]->triggerClick();
    kalvo::test::flushMessages();
    frame();
    EXPECT_EQ (impl().view.selectedTab, EditorView::compareTab);
    EXPECT_TRUE (impl().openButton.getButtonText().endsWith ("Back to Mixer"));
    impl().openButton.triggerClick();
    kalvo::test::flushMessages();
    EXPECT_EQ (backs, 1);
    EXPECT_FALSE (impl().view.editorOpen);
    EXPECT_EQ (impl().view.selectedTab, EditorView::compareTab) << "the tab is kept";
    // Closing keeps the tab; it is activation that resets it.
    editor->setActive (true);
    EXPECT_EQ (impl().view.selectedTab, EditorView::chainTab);
}

TEST_F (EditorFixture, AVisualDragBeginsChangesAndEndsEachParameterItMovesInTableOrder)
{
    std::vector<juce::String> calls;
    // Each call is recorded as id, phase and value to one decimal, with phase 0 for begin, 1 for
    // change and 2 for end.
    editor->onAutomationGesture = [&] (const juce::String& id, MasteringEditor::AutomationGesturePhase phase, float v)
    { calls.push_back (id + " " + juce::String ((int) phase) + " " + juce::String (v, 1)); };

    auto edited = chain.state;
    edited.eq[1].gainDb = 2.0f;
    edited.eq[1].frequency = 500.0f;
    edited.ceilingDb = -3.0f; // not the EQ's: never taken from the EQ visual
    impl().eqVisual.onStateChanged (edited, false);
    edited.eq[1].gainDb = 3.0f;
    // Only the gain differs from the previous step, so the frequency gets no second change, yet
    // its gesture stays open until this final step.
    impl().eqVisual.onStateChanged (edited, true);

    EXPECT_FLOAT_EQ (chain.state.eq[1].gainDb, 3.0f);
    EXPECT_FLOAT_EQ (chain.state.ceilingDb, initDefaultState().ceilingDb);
    const auto before = initDefaultState().eq[1];
    // Each begin carries the value from before the drag. Frequency precedes gain although the test
    // sets the gain first, so the order does not come from the edits.
    const std::vector<juce::String> expected {
        "eq.1.frequency 0 " + juce::String (before.frequency, 1),
        "eq.1.frequency 1 500.0",
        "eq.1.gainDb 0 " + juce::String (before.gainDb, 1),
        "eq.1.gainDb 1 2.0",
        "eq.1.gainDb 1 3.0",
        "eq.1.frequency 2 500.0",
        "eq.1.gainDb 2 3.0",
    };
    EXPECT_EQ (calls, expected);
    EXPECT_EQ (chain.edits, (std::vector<bool> { false, true }));
}

TEST_F (EditorFixture, DeepMasteringOpensTheTakesTabAndCaptureWaitsForAHostThatOffersIt)
{
    impl().deepButton.triggerClick();
    kalvo::test::flushMessages();
    frame();
    EXPECT_EQ (impl().view.selectedTab, EditorView::takesTab);
    EXPECT_FALSE (controller.getModel().jobRunning) << "no take: no proposals started";
    EXPECT_NE (impl().deck.findControl ("Capture for Deep Analysis"), nullptr);
    // findControl returns null for a missing control, where control() would throw, so it is the
    // one to use for checking absence.
    EXPECT_EQ (impl().deck.findControl ("Suggest three masters"), nullptr);
    // The scratch folder holds no take, so there is nothing to analyse, while importing needs
    // none.
    EXPECT_FALSE (control<juce::Button> ("Analyze selected take").isEnabled());
    EXPECT_TRUE (control<juce::Button> ("Import audio").isEnabled());
}

TEST_F (EditorFixture, TheDeliverDeckOffersWavOnlyWithoutACodecAndNamesTheSourceRate)
{
    impl().tabs[3]->triggerClick();
    kalvo::test::flushMessages();
    frame();
    auto& format = control<juce::ComboBox> ("Output format");
    EXPECT_EQ (format.getNumItems(), 3);
    EXPECT_EQ (format.getText(), "WAV 24-bit PCM + dither");
    EXPECT_EQ (control<juce::ComboBox> ("Sample rate").getNumItems(), 5);
    // Rendering stays disabled until a performance is chosen, and the deck says so in the text
    // looked up next.
    EXPECT_FALSE (control<juce::Button> ("Render and verify...").isEnabled());
    EXPECT_NE (impl().deck.findControl ("Choose a captured or imported performance."), nullptr);
}
