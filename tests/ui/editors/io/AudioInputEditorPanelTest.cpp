/*
 * Checks the audio input panel against a real project on a fake four-input device: which inputs it
 * lists, what it writes to the node and whom it tells. Gain changes are reported through
 * onNodeChanged, while a new input or the mono switch goes through onInputChanged, which asks for
 * the track to be bound again. The fixture records both kinds of call, so a test can also show
 * that merely opening a panel raises neither. The input list depends on the node having a track,
 * so tests that need it call wireUpAudioInput() first and then open the panel or set its node
 * again.
 */
#include "ui/editors/io/AudioInputEditorPanel.h"

#include "composition/io/AudioInputNode.h"
#include "core/project/KalvoProject.h"
#include "support/FakeAudioDevice.h"
#include "support/MouseEvents.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** A project whose audio device has four inputs: two stereo wave inputs. */
struct AudioInputPanel : public ::testing::Test
{
    static std::unique_ptr<engine::Engine> makeEngine()
    {
        FakeDeviceSettings card;
        card.numInputs = 4;
        card.runsCallbacks = false;
        auto e = engine::test::makeTestEngine (
            std::make_unique<FakeDeviceBehaviour> (std::vector<FakeDeviceSettings> { card }));
        e->getDeviceManager().initialise (nullptr, 4, 2);
        return e;
    }

    std::unique_ptr<AudioInputEditorPanel> open (CompositionNode* node)
    {
        auto panel = std::make_unique<AudioInputEditorPanel> (node);
        panel->project = project.get();
        // The callbacks are attached before setNode(), so a notice raised by mistake while the
        // controls are being filled would be recorded too.
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->onInputChanged = [this] (AudioInputNode* n) { inputChanges.push_back (n); };
        // The project is assigned after construction, so the node is set again to fill the
        // controls with the project known. The height is asked for last, once the content is in
        // place.
        panel->setNode (node);
        panel->setSize (500, panel->getPreferredHeight());
        return panel;
    }

    // The project takes ownership of the node, and the returned pointer is valid for as long as
    // the node stays in it.
    AudioInputNode* addInput (const juce::String& saved = {})
    {
        auto node = std::make_unique<AudioInputNode>();
        node->inputDevice = saved;
        return dynamic_cast<AudioInputNode*> (project->addNode (std::move (node)));
    }

    // The order of these members matters: the project is built from the engine and the clock, so
    // both must be declared above it.
    std::shared_ptr<std::atomic<juce::int64>> nowMs = std::make_shared<std::atomic<juce::int64>> (1000);
    std::unique_ptr<engine::Engine> engine = makeEngine();
    std::unique_ptr<KalvoProject> project =
        std::make_unique<KalvoProject> (*engine, ManualClockProject::makeOptions (nowMs));
    juce::StringArray changes;
    std::vector<AudioInputNode*> inputChanges;

    // Ends the project while the engine and the recording lists still exist, since the lists,
    // declared later, would otherwise be destroyed before it.
    ~AudioInputPanel() override { project.reset(); }
};

TEST_F (AudioInputPanel, TheListWaitsForTheTrackAndShowsTheSavedInput)
{
    const auto& inputs = engine->getDeviceManager().getWaveInputDevices();
    ASSERT_EQ (inputs.size(), 2);
    const auto second = inputs[1]->getName();

    struct Case
    {
        juce::String saved;
        int selectedIndex;
    };

    // The first saved name exists and is selected at index 1. The second matches no device, so the
    // box falls back to index 0 while the node keeps the saved name, ready for the device to
    // return.
    const Case cases[] = { { second, 1 }, { "Gone + Away", 0 } };

    for (const auto& c : cases)
    {
        auto* node = addInput (c.saved);
        // Takes the track away, if adding the node gave it one, to reach the state in which the
        // list has to stay empty.
        node->setTrack (nullptr);
        auto before = open (node);
        EXPECT_EQ (before->getInputBox().getNumItems(), 0); // no track yet: nothing to choose
        EXPECT_TRUE (before->getInputBox().getTextWhenNothingSelected().isEmpty());

        project->wireUpAudioInput (*node);
        ASSERT_NE (node->getTrack(), nullptr);
        node->inputDevice = c.saved; // as saved, whatever the wiring chose
        auto panel = open (node);
        EXPECT_EQ (panel->getInputBox().getNumItems(), 2);
        EXPECT_EQ (panel->getInputBox().getSelectedItemIndex(), c.selectedIndex) << c.saved;
        EXPECT_EQ (node->inputDevice, c.saved); // shown, not changed
    }

    EXPECT_TRUE (changes.isEmpty());
    EXPECT_TRUE (inputChanges.empty());
}

TEST_F (AudioInputPanel, ChoosingAnInputAndMonoAskForTheRebinding)
{
    auto* node = addInput();
    auto panel = open (node);
    panel->getMonoToggle().setToggleState (true, juce::sendNotificationSync); // before any input is chosen
    EXPECT_TRUE (node->monoInput);
    ASSERT_EQ (inputChanges.size(), 1u);

    project->wireUpAudioInput (*node);
    // The panel was opened before the wiring, so setting the same node again makes it read the
    // inputs that the track now offers.
    panel->setNode (node);
    // Item ids start at 1, so id 2 is the device at index 1.
    panel->getInputBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (node->inputDevice, engine->getDeviceManager().getWaveInputDevices()[1]->getName());
    // One call came from the mono switch and one from the choice; setting the node again in
    // between must not add a third.
    ASSERT_EQ (inputChanges.size(), 2u);
    EXPECT_EQ (inputChanges.back(), node);
}

TEST_F (AudioInputPanel, GainIsClampedAndDoubleClickReturnsToZero)
{
    auto* node = addInput();
    auto panel = open (node);
    auto& slider = panel->getGainSlider();

    // Passes through the slider's own text conversion, as a typed entry does. 10 dB is above the
    // limit and ends as 6.
    slider.setValue (slider.getValueFromText ("10"), juce::sendNotificationSync);
    EXPECT_EQ (node->getGainDb(), 6.0f);
    EXPECT_EQ (changes, juce::StringArray ("live")); // one undo step when the drag settles

    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE (inputChanges.empty());
}
TEST_F (AudioInputPanel, DraggingTheGainShowsItsValueInDecibelsUntilTheRelease)
{
    auto* node = addInput();
    auto panel = open (node);
    juce::StringArray statuses;
    panel->onStatusMessage = [&statuses] (const juce::String& text) { statuses.add (text); };
    auto& slider = panel->getGainSlider();
    // The drag runs from x = 6 to 80 px short of the right edge, so the slider must be wide enough
    // for that to be a clear move to the right.
    ASSERT_GT (slider.getWidth(), 100);

    // Along the track, left of the value box, as a person drags it.
    const auto y = (float) slider.getHeight() * 0.5f;
    const juce::Point<float> down { 6.0f, y }, far { (float) slider.getWidth() - 80.0f, y };
    slider.mouseDown (mouseEventOn (slider, down, down));
    slider.mouseDrag (mouseEventOn (slider, (down + far) * 0.5f, down));
    slider.mouseDrag (mouseEventOn (slider, far, down));
    ASSERT_FALSE (statuses.isEmpty());
    EXPECT_EQ (statuses[statuses.size() - 1], "Gain: " + juce::String (slider.getValue(), 1) + " dB");
    // The node follows during the drag: this is checked before the button is released.
    EXPECT_EQ (node->getGainDb(), (float) slider.getValue());
    slider.mouseUp (mouseEventOn (slider, far, down, {}));
    EXPECT_EQ (statuses[statuses.size() - 1], "") << "the status line is idle again after the drag";
}
} // namespace
