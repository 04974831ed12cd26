/*
 * Checks that a project listening for OSC on all interfaces says so in the window, and that the
 * listening ends when another project replaces it. The parameterised tests need a private network,
 * so in an ordinary run they skip themselves. ProjectsInAPrivateNetwork starts this same program
 * again inside such a network, with an environment variable as the sign, and judges the child by
 * its result and output.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "core/control/ControlInputs.h"
#include "core/control/OscService.h"
#include "support/OscPeers.h"
#include "ui/main/MainWindowTexts.h"
#include "ui/settings/OscSettingsPanel.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Inside the private network the loopback also holds an address that is not
// on the loopback network: what "another computer" sends from.
constexpr const char* namespaceVariable = "KALVO_OSC_WINDOW_IN_NAMESPACE";
// Has to be the address the set-up command puts on the loopback device, since a socket can bind
// only to an address the machine holds.
constexpr const char* otherComputer = "10.77.0.1";

bool insideNamespace() { return isInsidePrivateNetwork (namespaceVariable); }

/** One OSC message from a socket bound to that local address, to the same address. */
bool sendFrom (const juce::String& address, int port, const juce::OSCMessage& message)
{
    // Port 0 lets the system pick a free local port; the bound address becomes the sender's
    // address. True means that the datagram was sent, not that anyone received it.
    juce::DatagramSocket socket;
    juce::OSCSender sender;
    return socket.bindToPort (0, address) && sender.connectToSocket (socket, address, port) && sender.send (message);
}

// One way of replacing the open project. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores.
struct AfterTheProject
{
    const char* name;
    std::function<void (MainComponent&)> open;
};

const AfterTheProject afterTheProject[] = {
    { "FileNew", [] (MainComponent& m) { EXPECT_TRUE (m.getCommands().runCommand ("newProject")); } },
    { "AnExampleProject", [] (MainComponent& m) { m.getProjectFiles().loadDemoProject (0); } },
};

class MainWindowOscInNetworkTest : public MainWindowOnDesktopTest, public ::testing::WithParamInterface<AfterTheProject>
{
public:
    void SetUp() override
    {
        // Skips before the base set-up, so no window is built in an ordinary run.
        if (! insideNamespace())
            GTEST_SKIP() << "runs inside the private network of MainWindowOscTest.ProjectsInAPrivateNetwork";

        MainWindowOnDesktopTest::SetUp();
    }

    // Googletest calls this even after a skip in SetUp, so nothing here may touch main.
    void TearDown() override
    {
        if (auto* dialog = findDialog ("OSC Settings"))
            dialog->exitModalState (0);
        flushMessages();
    }

    OscService& osc() { return main->getControlInputs().getOscService(); }

    /** A project saved with OSC on, listening on every interface. */
    juce::File saveNetworkProject (int port)
    {
        auto tree = project().saveToStateWithEdit();
        // The existing child goes first, so the file holds a single OscService entry. The null
        // arguments mean no undo manager records the changes.
        tree.removeChild (tree.getChildWithName ("OscService"), nullptr);
        tree.appendChild (juce::ValueTree ("OscService", { { "enabled", true },
                                                           { "receivePort", port },
                                                           { "sendHost", "127.0.0.1" },
                                                           { "sendPort", findFreeUdpPort() },
                                                           { "listenOnAllInterfaces", true } }),
                          nullptr);
        const auto file = juce::File::createTempFile ("network.klv");
        EXPECT_TRUE (file.replaceWithText (tree.toXmlString()));
        return file;
    }

    // Returns null if the dialog or its panel does not turn up, which the caller has to check.
    OscSettingsPanel* openSettingsPanel()
    {
        EXPECT_TRUE (main->getCommands().runCommand ("oscSettings"));
        juce::DialogWindow* dialog = nullptr;
        EXPECT_TRUE (pumpUntil ([&] { return (dialog = findDialog ("OSC Settings")) != nullptr; }));
        const auto panels =
            dialog != nullptr ? findAllInside<OscSettingsPanel> (*dialog) : std::vector<OscSettingsPanel*> {};
        return panels.empty() ? nullptr : panels.front();
    }
};

} // namespace

// The settings window is open while the project comes: it says where OSC now
// listens, as the status line does; what follows the project listens nowhere.
TEST_P (MainWindowOscInNetworkTest, AProjectOpenToTheNetworkSaysSoAndDoesNotOutliveIt)
{
    const auto port = findFreeUdpPort();
    ASSERT_GT (port, 1024);
    const auto file = saveNetworkProject (port);
    auto* panel = openSettingsPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getStatusLabel().getText(), "Disconnected");

    main->getProjectFiles().openProjectFile (file);
    ASSERT_TRUE (pumpUntil ([&] { return osc().isReceiverBound(); }));
    EXPECT_TRUE (isBound ("00000000", port));
    EXPECT_EQ (main->getStatus(),
               "Loaded: " + file.getFileName() + "  -  " + MainWindowTexts::oscOpenToTheNetworkWarning);
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            return panel->getStatusLabel().getText()
                   == "Listening on port " + juce::String (port) + " on all network interfaces";
        }))
        << panel->getStatusLabel().getText();
    EXPECT_TRUE (panel->getAllInterfacesToggle().getToggleState());
    EXPECT_TRUE (panel->getEnableToggle().getToggleState());

    GetParam().open (*main);
    flushMessages();
    // The settings and the socket are checked separately, since a cleared flag alone does not
    // prove that the port was released.
    EXPECT_FALSE (osc().isEnabled());
    EXPECT_FALSE (osc().isListeningOnAllInterfaces());
    EXPECT_FALSE (isBound ("00000000", port)) << "nothing listens on the network";
    EXPECT_FALSE (main->getStatus().contains ("network")) << main->getStatus();
    EXPECT_TRUE (pumpUntil ([&] { return panel->getStatusLabel().getText() == "Disconnected"; }))
        << panel->getStatusLabel().getText();
    EXPECT_FALSE (panel->getAllInterfacesToggle().getToggleState());

    // With OSC switched on again (this computer only), what another computer sends
    // is refused; what this one sends after it is the only message that arrives.
    osc().setReceivePort (port);
    osc().setEnabled (true);
    ASSERT_TRUE (isBound ("0100007F", port));
    // Baselines for the refusal: a tempo message that got through would change the first and add
    // to the second.
    const auto tempo = project().getTempo();
    const auto received = osc().getMessagesReceived();
    EXPECT_TRUE (sendFrom (otherComputer, port, juce::OSCMessage ("/transport/tempo", 77.0f)));
    // Sent second as a marker: once it has been counted, the wait for the earlier message is over
    // too. With 4 received before, 5 is right and 6 would mean both came in.
    ASSERT_TRUE (sendFrom ("127.0.0.1", port, juce::OSCMessage ("/mod/after", 0.5f)));
    ASSERT_TRUE (pumpUntil ([&] { return osc().getMessagesReceived() > received; }));
    // Gives a tempo change still waiting in the message queue the chance to show itself before the
    // check.
    flushMessages();
    EXPECT_EQ (project().getTempo(), tempo);
    EXPECT_EQ (osc().getMessagesReceived(), received + 1);

    osc().setEnabled (false);
    file.deleteFile();
}

// The prefix makes names such as Then/MainWindowOscInNetworkTest.[...]/FileNew, which the filter
// below has to match.
INSTANTIATE_TEST_SUITE_P (Then, MainWindowOscInNetworkTest, ::testing::ValuesIn (afterTheProject),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MainWindowOscTest, ProjectsInAPrivateNetwork)
{
    // Keeps the child process from starting another child.
    if (insideNamespace())
        GTEST_SKIP();

    const auto run = runSelfInPrivateNetwork ("Then/MainWindowOscInNetworkTest.*", namespaceVariable,
                                              "ip addr add " + juce::String (otherComputer) + "/32 dev lo", 120000);

    // A system that forbids namespaces skips the test, whereas a permitted namespace that fails to
    // come up is a failure.
    if (! run.permitted)
        GTEST_SKIP() << "unshare --net is not permitted here: these tests need a private network namespace";

    ASSERT_TRUE (run.networkReady) << "the private network namespace did not come up";
    EXPECT_TRUE (run.passed) << run.output;
    // Skipped tests do not count as passed, so this catches a child that succeeded by running
    // nothing. The number is one test times two rows of afterTheProject and must follow both.
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 2 tests")) << run.output;
}
