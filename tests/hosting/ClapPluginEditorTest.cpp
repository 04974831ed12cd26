#include "ClapTestHelpers.h"
#include "hosting/CLAPPluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace kalvo::test;

namespace
{
/** A desktop window around an editor, as the plug-in window gives it. */
struct EditorWindow : public juce::DocumentWindow
{
    explicit EditorWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Editor", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (40, 40);
        setVisible (true);
    }
};
} // namespace

TEST (ClapPluginEditor, TheSynthsWindowIsEmbeddedResizedAndTakenDownTwiceWithNoLateCalls)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    auto& stats = getTestClapStats();
    const auto parentsBefore = stats.guiSetParents.load(), destroysBefore = stats.guiDestroys.load(),
               hidesBefore = stats.guiHides.load();

    for (int round = 1; round <= 2; ++round)
    {
        auto* editor = dynamic_cast<juce::CLAPPluginEditor*> (synth->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (editor->isGuiCreated());
        EXPECT_EQ (editor->getWidth(), 320); // the plug-in's own size
        EXPECT_EQ (editor->getHeight(), 200);

        auto window = std::make_unique<EditorWindow> (editor);
        ASSERT_TRUE (pumpUntil ([&] { return editor->isAttached(); }));
        EXPECT_EQ (stats.guiSetParents.load() - parentsBefore, round);

        editor->setSize (500, 300);
        EXPECT_EQ (stats.lastSetSizeWidth.load(), 500);
        EXPECT_EQ (stats.lastSetSizeHeight.load(), 300);

        // The plug-in's own resize request comes back as a set_size.
        EXPECT_TRUE (synth->clapGui_requestResize (640, 480));
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 640; }));
        EXPECT_EQ (stats.lastSetSizeWidth.load(), 640);

        // The host's timer and the X connection's file descriptor serve the plug-in.
        ASSERT_TRUE (pumpUntil ([&] { return stats.timerTicks.load() > 0; }));

        window.reset();
        EXPECT_EQ (stats.guiDestroys.load() - destroysBefore, round);
        EXPECT_EQ (stats.guiHides.load() - hidesBefore, round);
        EXPECT_FALSE (synth->clapGui_requestResize (10, 10)); // no editor open
    }

    const auto ticks = stats.timerTicks.load();
    waitForTimerTurn (kalvoTestClapTimerMs, 2);
    EXPECT_EQ (stats.timerTicks.load(), ticks); // the timer went with the window
    synth.reset();
    EXPECT_EQ (stats.callsAfterDestroy.load(), 0);
}

TEST (ClapPluginEditor, TwoEditorsAndTheInstanceGoingFirstNeverCallADestroyedGui)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    auto synth = createClapInstance ("Kalvo Test Synth");
    ASSERT_NE (synth, nullptr);
    auto& stats = getTestClapStats();
    const auto destroysBefore = stats.guiDestroys.load();

    std::unique_ptr<juce::AudioProcessorEditor> first (synth->createEditor());
    ASSERT_NE (dynamic_cast<juce::CLAPPluginEditor*> (first.get()), nullptr);

    // The plug-in has one gui: a second editor's create fails and it shows black.
    std::unique_ptr<juce::AudioProcessorEditor> second (synth->createEditor());
    auto* secondClap = dynamic_cast<juce::CLAPPluginEditor*> (second.get());
    ASSERT_NE (secondClap, nullptr);
    EXPECT_FALSE (secondClap->isGuiCreated());
    EXPECT_EQ (second->getWidth(), juce::CLAPPluginEditor::failedWidth);

    // Closing the older editor leaves the newer one tracked.
    first.reset();
    EXPECT_EQ (stats.guiDestroys.load() - destroysBefore, 1);
    EXPECT_TRUE (synth->clapGui_requestResize (300, 200));
    EXPECT_TRUE (pumpUntil ([&] { return second->getWidth() == 300; }));

    // A third editor gets the gui again; the instance goes while it is open.
    std::unique_ptr<juce::AudioProcessorEditor> third (synth->createEditor());
    ASSERT_TRUE (dynamic_cast<juce::CLAPPluginEditor*> (third.get())->isGuiCreated());
    synth.reset();
    EXPECT_EQ (stats.guiDestroys.load() - destroysBefore, 2);

    second.reset();
    third.reset();
    flushMessages();
    EXPECT_EQ (stats.guiDestroys.load() - destroysBefore, 2);
    EXPECT_EQ (stats.callsAfterDestroy.load(), 0);
}

TEST (ClapPluginEditor, APluginWithoutAGuiGetsTheGenericEditor)
{
    auto gain = createClapInstance ("Kalvo Test Gain");
    ASSERT_NE (gain, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (gain->createEditor());
    EXPECT_EQ (dynamic_cast<juce::CLAPPluginEditor*> (editor.get()), nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
}
