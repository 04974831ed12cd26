/*
 * Checks the OSC settings panel against a real OscService: what it shows at first, when its fields
 * reach the service, what Reset restores and which address and port the receiver binds. The tests
 * that switch the service on belong to the OscSettingsPanelInNetwork group and skip themselves
 * outside a private network. The two tests at the end do the reverse: outside they call
 * runInPrivateNetwork() with the name pattern of one such test, and inside they skip.
 */
#include "UiTestHelpers.h"

#include "core/control/OscService.h"
#include "support/OscPeers.h"
#include "support/PrivateNetwork.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/OscSettingsPanel.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{

/** liblo's oscsend: one message to 127.0.0.1. */
bool oscsend (int port, const juce::String& address)
{
    juce::ChildProcess process;
    // The && chain stops at the first failure, so the exit code is read only from a process that
    // has finished. A program that cannot be started, takes over ten seconds or returns an error
    // gives false. The message carries one float, 0.5.
    return process.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (port), address, "f", "0.5" })
           && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

struct OscPanelFixture : public ::testing::Test
{
    OscPanelFixture() { panel.setLookAndFeel (&lookAndFeel); }
    // The body runs before the members are destroyed, so the panel is still there to be detached
    // from the look-and-feel, and the service is switched off while both exist.
    ~OscPanelFixture() override
    {
        panel.setLookAndFeel (nullptr);
        service.setEnabled (false);
    }

    // The order of these members matters: the panel is built on the service, and reverse
    // destruction removes it before the service and the look-and-feel.
    KalvoLookAndFeel lookAndFeel;
    OscService service;
    OscSettingsPanel panel { service };
};

} // namespace

TEST_F (OscPanelFixture, OpensOnTheServiceAndSaysWhetherItIsOn)
{
    EXPECT_EQ (panel.getWidth(), 420);
    EXPECT_EQ (panel.getHeight(), 364);
    EXPECT_FALSE (panel.getEnableToggle().getToggleState());
    EXPECT_EQ (panel.getAllInterfacesToggle().getButtonText(), "Listen on all network interfaces");
    EXPECT_FALSE (panel.getAllInterfacesToggle().getToggleState()) << "this computer only, unless asked";
    EXPECT_EQ (panel.getReceivePortSlider().getValue(), 9000.0);
    EXPECT_EQ (panel.getSendPortSlider().getValue(), 9001.0);
    EXPECT_EQ (panel.getSendHostEditor().getText(), "127.0.0.1");
    EXPECT_EQ (panel.getStatusLabel().getText(), "Disconnected");
    EXPECT_EQ (panel.getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::textDim());
    EXPECT_TRUE (panel.getCountersLabel().getText().isEmpty()) << "the counters wait for the first tick";

    // Fills the label by a direct call, because this test does not run the message loop that a
    // tick would need.
    panel.updateCounters();
    EXPECT_EQ (panel.getCountersLabel().getText(), "In: 0  Out: 0");
}

TEST_F (OscPanelFixture, TheSendHostGoesToTheServiceAsTypedOnReturnAndOnLeavingTheField)
{
    // The empty text and the name with spaces around it must arrive unchanged: the panel neither
    // refuses nor trims what was typed.
    for (const juce::String typed : { "192.168.0.20", "", " studio.local " })
    {
        auto& editor = panel.getSendHostEditor();
        editor.setText (typed, true);
        EXPECT_EQ (service.getSendHost(), "127.0.0.1") << "nothing before Return";
        editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([&] { return service.getSendHost() == typed; }));

        // Puts the old host back, so that only the loss of focus can bring the typed one to the
        // service a second time.
        service.setSendHost ("127.0.0.1");
        editor.focusLost (juce::Component::focusChangedDirectly);
        EXPECT_TRUE (pumpUntil ([&] { return service.getSendHost() == typed; })) << "again when the field loses focus";
        // The next round's check before Return expects this host again.
        service.setSendHost ("127.0.0.1");
    }
}

TEST_F (OscPanelFixture, ResetTurnsOscOffAndRestoresTheDefaults)
{
    service.setReceivePort (12000);
    service.setSendPort (12001);
    service.setSendHost ("10.0.0.9");
    service.setListenOnAllInterfaces (true);
    // A second panel, built after the service was changed, so it has to open on the edited values.
    // The fixture's own panel was built while the defaults still held.
    OscSettingsPanel edited (service);
    edited.setLookAndFeel (&lookAndFeel);
    EXPECT_EQ (edited.getReceivePortSlider().getValue(), 12000.0);
    EXPECT_TRUE (edited.getAllInterfacesToggle().getToggleState());

    edited.getResetButton().triggerClick();
    flushMessages();
    EXPECT_FALSE (service.isEnabled());
    EXPECT_EQ (service.getReceivePort(), 9000);
    EXPECT_EQ (service.getSendPort(), 9001);
    EXPECT_EQ (service.getSendHost(), "127.0.0.1");
    EXPECT_FALSE (service.isListeningOnAllInterfaces());
    EXPECT_FALSE (edited.getAllInterfacesToggle().getToggleState());
    EXPECT_EQ (edited.getReceivePortSlider().getValue(), 9000.0);
    EXPECT_EQ (edited.getSendPortSlider().getValue(), 9001.0);
    EXPECT_EQ (edited.getSendHostEditor().getText(), "127.0.0.1");
    EXPECT_FALSE (edited.getEnableToggle().getToggleState());
    EXPECT_EQ (edited.getStatusLabel().getText(), "Disconnected");
    // The fixture's destructor detaches only its own panel, so this one is detached here.
    edited.setLookAndFeel (nullptr);
}

TEST (OscSettingsPanelInNetwork, APortChangeIsWhereTheServiceListensAtOnce)
{
    if (! insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the private network of OscSettingsPanel.ListensInAPrivateNetwork";

    KalvoLookAndFeel lookAndFeel;
    OscService service;
    OscSettingsPanel panel (service);
    panel.setLookAndFeel (&lookAndFeel);

    panel.getEnableToggle().triggerClick();
    flushMessages();
    ASSERT_TRUE (service.isEnabled());
    EXPECT_EQ (panel.getStatusLabel().getText(), "Listening on port 9000");
    EXPECT_EQ (panel.getStatusLabel().findColour (juce::Label::textColourId), KalvoTheme::success());

    // Each step of a drag rebinds the receiver: the last one is where messages arrive.
    const auto port = findFreeUdpPort();
    ASSERT_GT (port, 1024);
    // With a free port of 40000 the steps are 39998, 39999 and 40000. Each is sent synchronously,
    // so the service has taken all three before the checks that follow.
    for (const auto value : { port - 2, port - 1, port })
        panel.getReceivePortSlider().setValue ((double) value, juce::sendNotificationSync);

    EXPECT_EQ (service.getReceivePort(), port);
    EXPECT_TRUE (service.isReceiverBound());
    EXPECT_EQ (panel.getStatusLabel().getText(), "Listening on port " + juce::String (port));

    ASSERT_TRUE (oscsend (port, "/fader/1"));
    ASSERT_TRUE (pumpUntil ([&] { return service.getMessagesReceived() == 1; }, 10000));
    // The label is filled on a later tick than the one message is counted, so it gets a wait of
    // its own.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getCountersLabel().getText() == "In: 1  Out: 0"; }, 10000))
        << "the counters follow the service twice a second";

    // The send port goes the same way.
    panel.getSendPortSlider().setValue (port + 1.0, juce::sendNotificationSync);
    // UDP has no handshake, so the sender can count as connected although this test puts no
    // listener on port + 1.
    EXPECT_EQ (service.getSendPort(), port + 1);
    EXPECT_TRUE (service.isSenderConnected());

    // Only the drawing needs a display, so this is a branch and not a skip; the socket checks
    // above run either way.
    if (haveDisplay())
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        savePng (image, "osc-settings");
        const auto status = panel.getStatusLabel().getBounds();
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (status), KalvoTheme::background()), 20)
            << "the status is drawn";
    }

    panel.setLookAndFeel (nullptr);
    service.setEnabled (false);
}

// The switch reaches the receiver's socket at once: bound to every interface (the
// private network has only its loopback), then to 127.0.0.1 again.
TEST (OscSettingsPanelInNetwork, TheNetworkSwitchIsWhereTheReceiverBinds)
{
    if (! insidePrivateNetwork())
        GTEST_SKIP() << "runs inside the private network of OscSettingsPanel.OpensToTheNetworkInAPrivateNetwork";

    KalvoLookAndFeel lookAndFeel;
    OscService service;
    const auto port = findFreeUdpPort();
    ASSERT_GT (port, 1024);
    // Set before the service is switched on, so that the first bind already goes to the free port.
    service.setReceivePort (port);
    OscSettingsPanel panel (service);
    panel.setLookAndFeel (&lookAndFeel);
    panel.getEnableToggle().triggerClick();
    flushMessages();
    ASSERT_TRUE (isBound ("0100007F", port));
    EXPECT_FALSE (isBound ("00000000", port));

    panel.getAllInterfacesToggle().triggerClick();
    flushMessages();
    EXPECT_TRUE (service.isListeningOnAllInterfaces());
    EXPECT_TRUE (isBound ("00000000", port));
    // Both addresses are looked up after each switch, so a receiver that opened the new socket
    // without closing the old one would fail here.
    EXPECT_FALSE (isBound ("0100007F", port));
    EXPECT_EQ (panel.getStatusLabel().getText(),
               "Listening on port " + juce::String (port) + " on all network interfaces");
    // A property that is missing converts to false, so this also fails when the value is not
    // written at all.
    EXPECT_TRUE ((bool) service.toValueTree()["listenOnAllInterfaces"]) << "saved with the project";

    if (haveDisplay())
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        savePng (image, "osc-settings-all-interfaces");
        const auto toggle = panel.getAllInterfacesToggle().getBounds();
        // The switch must not overlap the controls it shares the panel with.
        EXPECT_FALSE (toggle.intersects (panel.getReceivePortSlider().getBounds()));
        EXPECT_FALSE (toggle.intersects (panel.getSendHostEditor().getBounds()));
        EXPECT_GT (countPixelsUnlike (image.getClippedImage (toggle), KalvoTheme::background()), 20)
            << "the switch is drawn";
    }

    panel.getAllInterfacesToggle().triggerClick();
    flushMessages();
    EXPECT_TRUE (isBound ("0100007F", port));
    EXPECT_FALSE (isBound ("00000000", port));
    EXPECT_EQ (panel.getStatusLabel().getText(), "Listening on port " + juce::String (port));

    panel.setLookAndFeel (nullptr);
    service.setEnabled (false);
}

TEST (OscSettingsPanel, ListensInAPrivateNetwork)
{
    // Keeps a full run inside the private network from starting another one within it.
    if (insidePrivateNetwork())
        GTEST_SKIP();

    // The pattern has to match the start of the test's name, so renaming that test means changing
    // it here too.
    runInPrivateNetwork ("OscSettingsPanelInNetwork.APortChange*");
}

TEST (OscSettingsPanel, OpensToTheNetworkInAPrivateNetwork)
{
    if (insidePrivateNetwork())
        GTEST_SKIP();

    runInPrivateNetwork ("OscSettingsPanelInNetwork.TheNetworkSwitch*");
}
