/*
 * Drives the CC output panel and checks both sides of it. Choices in the boxes and the toggle must
 * reach the node and be reported as commits, and a second panel opened on the same node must read
 * them back. The slider test keeps the shown value apart from the stored one: it sets a modulation
 * offset on the node's parameter and calls the panel's timer callback itself, so no real time has
 * to pass.
 */
#include "ui/editors/io/MidiCCOutEditorPanel.h"

#include "composition/io/MidiCCOutNode.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using MidiCCOutPanel = IoPanelFixture;

TEST_F (MidiCCOutPanel, ControllersShowTheirNamesAndChoosingStoresTheNumber)
{
    const std::pair<int, const char*> names[] = {
        { 0, "0" }, { 1, "1 Mod Wheel" }, { 64, "64 Sustain" }, { 93, "93 Chorus" }, { 100, "100" }, { 127, "127" },
    };

    auto* cc = add<MidiCCOutNode>();
    auto panel = open<MidiCCOutEditorPanel> (cc);
    EXPECT_EQ (panel->getCCBox().getNumItems(), 128);

    // The list is in controller order, so the item index passed here is the controller number.
    for (const auto& [number, text] : names)
        EXPECT_EQ (panel->getCCBox().getItemText (number), text);

    // Item ids are one above the controller number, because JUCE keeps id 0 for "nothing
    // selected": id 65 stores controller 64. The channel box needs no such shift, its id 9 is
    // channel 9.
    choose (panel->getCCBox(), 65);
    choose (panel->getChannelBox(), 9);
    panel->getContinuousToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (cc->getCCNumber(), 64);
    EXPECT_EQ (cc->getChannel(), 9);
    EXPECT_TRUE (cc->getSendContinuously());
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit", "commit" }));

    auto reopened = open<MidiCCOutEditorPanel> (cc);
    EXPECT_EQ (reopened->getCCBox().getText(), "64 Sustain");
    EXPECT_EQ (reopened->getChannelBox().getText(), "9");
}

TEST_F (MidiCCOutPanel, TheSliderFollowsModulationAndADragSetsTheBaseValue)
{
    auto* cc = add<MidiCCOutNode>();
    cc->setValue (40.0f);
    auto panel = open<MidiCCOutEditorPanel> (cc);
    EXPECT_EQ (panel->getValueSlider().getValue(), 40.0);

    auto* parameter = cc->findParameter ("value");
    ASSERT_NE (parameter, nullptr);
    parameter->setModulationOffset (100.0f);
    panel->timerCallback();
    EXPECT_EQ (panel->getValueSlider().getValue(), 127.0); // clamped to the range
    EXPECT_EQ (parameter->getValue(), 40.0f); // the stored value stays

    // The offset of 100 is still set during this drag, yet the node must store the slider's own
    // 20.
    panel->getValueSlider().setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (cc->getValue(), 20.0f);
    EXPECT_EQ (parameter->getValue(), 20.0f);
    EXPECT_EQ (changes, juce::StringArray ("live"));

    // Without modulation the slider keeps what it shows.
    parameter->setModulationOffset (0.0f);
    // Set without notification, the 90 never reaches the node, which still holds 20. A tick that
    // copied the node's value would pull the slider back to 20.
    panel->getValueSlider().setValue (90.0, juce::dontSendNotification);
    panel->timerCallback();
    EXPECT_EQ (panel->getValueSlider().getValue(), 90.0);
}
} // namespace
