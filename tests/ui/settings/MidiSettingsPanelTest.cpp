/*
 * Checks the MIDI settings panel against a real input manager and binding manager, with fake
 * devices in place of hardware. The fixture owns both managers and a settings file in a temporary
 * folder, and makePanel() joins them to a new panel. The tests act on the panel's controls or on a
 * manager, let the message loop run where a change arrives by a posted message, and then look at
 * the managers, the file or the rows shown. A panel has to go before the fixture's members do,
 * because it works on the managers and draws with the fixture's look-and-feel.
 */
#include "UiTestHelpers.h"

#include "core/control/MidiCCBindingManager.h"
#include "core/control/MidiInputManager.h"
#include "support/FakeMidiDevices.h"
#include "support/MouseEvents.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/MidiSettingsPanel.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

struct MidiPanelFixture : public ::testing::Test
{
    MidiPanelFixture() { folder.createDirectory(); }
    ~MidiPanelFixture() override { folder.deleteRecursively(); }

    juce::File settingsFile() const { return folder.getChildFile ("midi_settings.xml"); }

    // Builds a new input manager from the settings file and then a panel on it. The assignment
    // destroys the manager of an earlier call, so a panel from that call must be released first.
    std::unique_ptr<MidiSettingsPanel> makePanel()
    {
        inputs = std::make_unique<MidiInputManager> (settingsFile());
        auto panel = std::make_unique<MidiSettingsPanel> (*inputs, bindings);
        panel->setLookAndFeel (&lookAndFeel);
        return panel;
    }

    // Goes through the learn steps instead of inserting a binding: startLearn() names the target,
    // and the controller message after it ties cc to that target.
    void addBinding (int cc, const juce::String& name)
    {
        MidiCCBindingManager::Binding b;
        b.targetType = "volume";
        b.targetId = name;
        b.displayName = name;
        bindings.startLearn (b);
        bindings.handleControllerMessage (cc, 64, 1);
    }

    juce::StringArray bindingNames() const
    {
        juce::StringArray names;
        for (const auto& b : bindings.getBindings())
            names.add (b.displayName);
        return names;
    }

    /** The rows the list box shows, by the height of its row area. */
    static int shownRows (MidiSettingsPanel& panel)
    {
        auto& list = panel.getBindingList();
        // The viewed component is as tall as all rows together, so a height of 72 with rows of 24
        // gives 3. This reads what the list box has laid out, not what the manager holds, which
        // lets a test see when the two differ.
        return list.getViewport()->getViewedComponent()->getHeight() / list.getRowHeight();
    }

    // createTempFile() only picks an unused name; the constructor makes it a folder.
    juce::File folder = juce::File::createTempFile ("kalvo_midi_settings");
    KalvoLookAndFeel lookAndFeel;
    FakeMidiDevices devices;
    // Null until makePanel() is called. Declared after the fake devices, so it is destroyed before
    // them.
    std::unique_ptr<MidiInputManager> inputs;
    MidiCCBindingManager bindings;
};

// Detaches the look-and-feel while the panel still exists, so that no component refers to it when
// the fixture destroys it.
void release (std::unique_ptr<MidiSettingsPanel>& panel)
{
    panel->setLookAndFeel (nullptr);
    panel.reset();
}

} // namespace

TEST_F (MidiPanelFixture, WithoutDevicesItSaysSoAboveRefresh)
{
    auto panel = makePanel();
    EXPECT_EQ (panel->getWidth(), 420);
    EXPECT_EQ (panel->getHeight(), 520);
    EXPECT_TRUE (panel->getDeviceToggles().empty());
    ASSERT_TRUE (panel->getEmptyListLabel().isVisible());
    EXPECT_EQ (panel->getEmptyListLabel().getText(), "No MIDI input devices found");
    EXPECT_LT (panel->getEmptyListLabel().getBottom(), panel->getRefreshButton().getY());
    release (panel);
}

TEST_F (MidiPanelFixture, DeviceTogglesOpenAndCloseDevicesAndRefreshFindsNewOnes)
{
    devices.addInput ("keys-id", "Keys");
    devices.addInput ("pads-id", "Pads");
    devices.refuseToOpen ("pads-id");
    auto panel = makePanel();
    inputs->enableDevice ("keys-id");
    // The device was enabled on the manager directly, so the panel is told to look again before
    // its toggles are read.
    panel->refreshDeviceList();

    auto toggles = panel->getDeviceToggles();
    ASSERT_EQ (toggles.size(), 2u);
    EXPECT_EQ (toggles[0]->getButtonText(), "Keys");
    EXPECT_TRUE (toggles[0]->getToggleState());
    EXPECT_FALSE (toggles[1]->getToggleState());
    EXPECT_FALSE (panel->getEmptyListLabel().isVisible());

    // triggerClick() only posts the click; its effect can be checked after flushMessages() has
    // delivered it.
    toggles[0]->triggerClick();
    flushMessages();
    EXPECT_FALSE (inputs->isDeviceEnabled ("keys-id"));

    // A device that cannot be opened stays closed, silently; Refresh shows it off.
    toggles[1]->triggerClick();
    flushMessages();
    EXPECT_FALSE (inputs->isDeviceEnabled ("pads-id"));

    devices.addInput ("drums-id", "Drums");
    EXPECT_EQ (panel->getDeviceToggles().size(), 2u) << "new devices wait for Refresh";
    panel->getRefreshButton().triggerClick();
    flushMessages();
    // The list is a copy taken before Refresh, so it has to be fetched again to show the third
    // device.
    toggles = panel->getDeviceToggles();
    ASSERT_EQ (toggles.size(), 3u);
    EXPECT_FALSE (toggles[1]->getToggleState());
    EXPECT_EQ (toggles[2]->getButtonText(), "Drums");
    EXPECT_LT (toggles[1]->getBottom(), panel->getRefreshButton().getY());
    release (panel);
}

TEST_F (MidiPanelFixture, OctaveAndVelocityStepsAreSavedAsTheyMove)
{
    auto panel = makePanel();
    // Nothing has been written to the settings file yet, so these are the values a manager starts
    // with.
    EXPECT_EQ (panel->getOctaveSlider().getValue(), 3.0);
    EXPECT_DOUBLE_EQ (panel->getVelocitySlider().getValue(), 0.8);

    // A drag from 3 to 5 saves at 4 and at 5.
    for (const auto octave : { 4, 5 })
    {
        // The synchronous notification runs the panel's handler before setValue() returns, so the
        // file can be read without a flush.
        panel->getOctaveSlider().setValue (octave, juce::sendNotificationSync);
        auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->toString().contains (juce::String (octave))) << octave;
        EXPECT_EQ (inputs->getBaseOctave(), octave);
    }

    panel->getVelocitySlider().setValue (0.55, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (inputs->getQwertyVelocity(), 0.55f);

    // Read again from the file, as the next start does.
    MidiInputManager restarted (settingsFile());
    EXPECT_EQ (restarted.getBaseOctave(), 5);
    EXPECT_FLOAT_EQ (restarted.getQwertyVelocity(), 0.55f);
    release (panel);
}

TEST_F (MidiPanelFixture, TheBinOfARowRemovesThatBindingAndClearAllRemovesEveryOne)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    addBinding (7, "Bass Volume");
    addBinding (10, "Keys Pan");
    // A binding without a name still takes a row, hence the 3 below.
    addBinding (74, "");
    auto panel = makePanel();
    EXPECT_EQ (shownRows (*panel), 3);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    savePng (image, "midi-settings");
    EXPECT_GT (
        countPixelsUnlike (image.getClippedImage (panel->getBindingList().getBounds()), KalvoTheme::inputBackground()),
        100)
        << "the rows are drawn on the list's frame";

    // A click in the row, left of the bin, only selects it.
    auto& list = panel->getBindingList();
    auto* second = listRowComponent (list, 1);
    ASSERT_NE (second, nullptr);
    // Points are local to the row component: this one lies near its left edge, and the bin is
    // reached 12 pixels from its right edge.
    const juce::Point<float> onText { 20.0f, 10.0f };
    second->mouseDown (mouseEventOn (*second, onText, onText));
    second->mouseUp (mouseEventOn (*second, onText, onText));
    EXPECT_EQ (bindingNames(), juce::StringArray ({ "Bass Volume", "Keys Pan", "" }));
    EXPECT_EQ (list.getSelectedRow(), 1);

    const juce::Point<float> onBin { (float) second->getWidth() - 12.0f, 10.0f };
    second->mouseDown (mouseEventOn (*second, onBin, onBin));
    second->mouseUp (mouseEventOn (*second, onBin, onBin));
    // The mouse handlers are called directly on the message thread, so the removal and the list's
    // update are complete without a flush.
    EXPECT_EQ (bindingNames(), juce::StringArray ({ "Bass Volume", "" }));
    EXPECT_EQ (shownRows (*panel), 2) << "the list follows through bindingsChanged";

    panel->getClearAllButton().triggerClick();
    flushMessages();
    EXPECT_TRUE (bindings.getBindings().empty());
    EXPECT_EQ (shownRows (*panel), 0);

    panel->getClearAllButton().triggerClick(); // with none left: nothing happens
    flushMessages();
    EXPECT_EQ (shownRows (*panel), 0);
    release (panel);
}

TEST_F (MidiPanelFixture, ChangesFromAnotherThreadReachTheListOnTheMessageThread)
{
    addBinding (1, "Mod");
    addBinding (2, "Breath");
    auto panel = makePanel();
    ASSERT_EQ (shownRows (*panel), 2);

    // A learn completed by a device thread reports there, under the manager's lock.
    std::thread device ([this] { bindings.removeBinding (0); });
    // Joining first makes sure the removal is done while no message has been dispatched yet, so
    // the list must still show the old count.
    device.join();
    EXPECT_EQ (shownRows (*panel), 2) << "the list box is not touched off the message thread";
    EXPECT_TRUE (pumpUntil ([&] { return shownRows (*panel) == 1; }));

    // A report that arrives after the panel has gone finds nothing to update.
    std::thread late ([this] { bindings.removeBinding (0); });
    late.join();
    // The panel is destroyed before the flush, so the update posted for the second removal is
    // delivered without it.
    release (panel);
    flushMessages();
    EXPECT_TRUE (bindings.getBindings().empty());
}
