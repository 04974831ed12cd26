/*
 * Checks which MIDI output is picked at start-up and that a panic reaches it. The first test hands
 * lists of names straight to the chooser; the other two build the whole main component on fake
 * MIDI devices and read back what was opened and sent. The fake outputs have to be listed before
 * the component is built, since it picks and opens its device during construction. Both window
 * tests start playback before the panic, so that the stop it causes can be seen.
 */
#include "MainWindowTestSupport.h"

#include "engine/MidiOutputPort.h"
#include "support/FakeMidiDevices.h"
#include "ui/window/LiveInput.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
TEST (LiveInputMidiOutput, TheDefaultDeviceIsTheFirstMidiNameElseTheFirstThatIsNoControl)
{
    struct Case
    {
        juce::StringArray names;
        // An index into names, or -1 when no entry qualifies, which includes the empty list.
        int chosen;
    };

    const Case cases[] = {
        { { "Loopback Control", "USB MIDI Interface" }, 1 },
        { { "Synth A", "Synth MIDI" }, 1 }, // a later MIDI name beats the fallback
        { { "Synth A", "Synth B" }, 0 },
        { { "MIDI Control", "Synth A" }, 1 }, // "control" rules out a MIDI name too
        { { "Control Surface", "usb midi" }, 1 }, // either case
        { { "Control Surface" }, -1 },
        { {}, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LiveInput::chooseDefaultMidiOutput (c.names), c.chosen) << c.names.joinIntoString (", ");
}

/** A window started on fake MIDI outputs; the window opens its device when built. */
struct MidiOutputWindow
{
    explicit MidiOutputWindow (std::function<void (FakeMidiDevices&)> plugIn)
    {
        plugIn (devices);
        main = std::make_unique<MainComponent> (juce::File());
    }

    ~MidiOutputWindow() { main.reset(); } // its device closes before the fake back end goes

    // Keeps only controllers 123 (all notes off) and 120 (all sound off) with value 0, in the
    // order sent, so that a caller can compare the whole list and other traffic does not matter.
    juce::StringArray resetsSentTo (const juce::String& identifier)
    {
        juce::StringArray sent;
        for (const auto& message : devices.describeSentTo (identifier))
            if (message.endsWith (" 123 0") || message.endsWith (" 120 0"))
                sent.add (message);
        return sent;
    }

    FakeMidiDevices devices;
    std::unique_ptr<MainComponent> main;
};

TEST (LiveInputMidiOutput, TheWindowOpensTheDefaultDeviceAndItsPanicReachesItAlsoInAnOpenedProject)
{
    MidiOutputWindow window (
        [] (FakeMidiDevices& d)
        {
            d.addOutput ("ctl", "Loopback Control");
            d.addOutput ("usb", "USB MIDI Interface");
        });
    auto& main = *window.main;
    auto* device = main.getLiveInput().getMidiOutput();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getIdentifier(), "usb");
    EXPECT_EQ (main.getStatus(), "MIDI: USB MIDI Interface");
    EXPECT_EQ (main.getProject().getMidiOutputDevice(), device);
    // The choice rests on the names alone: the control port is passed over without being opened
    // first.
    EXPECT_EQ (window.devices.opensOf ("ctl"), 0);

    juce::TemporaryFile temp (".klv");
    ASSERT_TRUE (main.getProjectFiles().saveProjectAs (temp.getFile()));
    main.getProjectFiles().newProject();
    // The project is fetched anew for each comparison, while the device pointer is the one taken
    // at the start: the output has to outlive the change of project.
    EXPECT_EQ (main.getProject().getMidiOutputDevice(), device) << "a new project";
    ASSERT_TRUE (main.getProjectFiles().loadProject (temp.getFile()));
    EXPECT_EQ (main.getProject().getMidiOutputDevice(), device) << "an opened project";

    main.getProject().play();
    // Cleared after the start, so that messages sent by starting playback cannot slip into the
    // exact comparison below.
    window.devices.clearSent();
    main.getLiveInput().panic();

    juce::StringArray expected;
    // Gives 32 entries, two per channel and 123 before 120: "cc 1 123 0", "cc 1 120 0", "cc 2 123
    // 0" and so on up to channel 16.
    for (int channel = 1; channel <= 16; ++channel)
        expected.addArray ({ "cc " + juce::String (channel) + " 123 0", "cc " + juce::String (channel) + " 120 0" });
    EXPECT_EQ (window.resetsSentTo ("usb"), expected);
    EXPECT_FALSE (main.getProject().isPlaying());
}

TEST (LiveInputMidiOutput, WithoutADeviceToOpenTheWindowSaysSoAndThePanicStillStops)
{
    // Three ways to end up without a device: no outputs, only a control port, and a suitable port
    // that fails to open.
    const std::function<void (FakeMidiDevices&)> setUps[] = {
        [] (FakeMidiDevices&) {},
        [] (FakeMidiDevices& d) { d.addOutput ("surface", "Control Surface"); },
        [] (FakeMidiDevices& d)
        {
            d.addOutput ("usb", "USB MIDI Interface");
            d.refuseToOpen ("usb");
        },
    };

    for (const auto& setUp : setUps)
    {
        MidiOutputWindow window (setUp);
        auto& main = *window.main;
        EXPECT_EQ (main.getLiveInput().getMidiOutput(), nullptr);
        EXPECT_EQ (main.getProject().getMidiOutputDevice(), nullptr);
        EXPECT_EQ (main.getStatus(), "No MIDI output");

        main.getProject().play();
        main.getLiveInput().panic();
        EXPECT_FALSE (main.getProject().isPlaying());
        // Matters for the second set-up, the one that has this port: the panic must not fall back
        // on a control port.
        EXPECT_TRUE (window.resetsSentTo ("surface").isEmpty());
    }
}
} // namespace
