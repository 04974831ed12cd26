/*
 * Checks the OSC output panel at three depths: the fields against the node, a drawn refusal
 * against the pixels of a snapshot, and typed addresses against a separate OSC receiver. The
 * receiver test works only inside a private network namespace. The last test starts that run with
 * a suite filter, and a variable tells the two kinds of run apart.
 */
#include "ui/editors/io/OscOutputEditorPanel.h"

#include "composition/io/OscOutputNode.h"
#include "core/control/OscService.h"
#include "UiTestHelpers.h"
#include "support/OscPeers.h"
#include "ui/look/KalvoTheme.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Passed both to the check for being inside the namespace and to the helper that starts the run
// there, so the two must use the same name.
constexpr const char* namespaceVariable = "KALVO_OSC_PANEL_IN_NAMESPACE";

using OscOutputPanel = IoPanelFixture;
using OscOutputPanelPeers = IoPanelFixture;

TEST_F (OscOutputPanel, ATypedAddressIsCheckedWhereItIsTyped)
{
    struct Case
    {
        const char* typed;
        const char* stored;
        bool refused;
    };

    // The cases share one node and build on each other: a refused text leaves the address of the
    // last accepted case, so the order of the rows matters.
    const Case cases[] = {
        { "/synth/on", "/synth/on", false }, { "synth", "/synth/on", true }, // no leading slash
        { "/two words", "/synth/on", true }, { "/a#b", "/synth/on", true },
        { "", "/synth/on", true },           { "/x/y_z-1", "/x/y_z-1", false },
    };

    auto* out = add<OscOutputNode>();
    auto panel = open<OscOutputEditorPanel> (out);
    auto& field = panel->getNoteAddressField();

    for (const auto& c : cases)
    {
        // Both lists are emptied per case, as the counts below are for one entry only.
        changes.clear();
        statusMessages.clear();
        typeAndReturn (field, c.typed);
        EXPECT_EQ (out->getNoteAddress(), c.stored) << c.typed;
        EXPECT_TRUE (out->isNoteAddressValid()) << c.typed;
        EXPECT_EQ (field.getText(), c.stored) << c.typed; // a refused text goes back to the stored one
        EXPECT_EQ (changes.size(), c.refused ? 0 : 1) << c.typed;
        EXPECT_EQ (statusMessages.size(), c.refused ? 1 : 0) << c.typed;
        EXPECT_EQ (panel->getStatusLabel().getText().startsWith ("Not an OSC address"), c.refused) << c.typed;
    }
}

TEST_F (OscOutputPanel, ARefusedAddressIsShownInTheErrorColour)
{
    auto* out = add<OscOutputNode>();
    auto panel = open<OscOutputEditorPanel> (out, 420);
    // Used to cut the status area out of a snapshot of the whole panel, so that error-coloured
    // pixels elsewhere don't count.
    const auto statusArea = panel->getStatusLabel().getBounds();

    // Gives the snapshot together with the number of status pixels in the error colour, found as
    // all pixels of the area minus those unlike that colour.
    const auto errorPixels = [&]
    {
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        const auto area = image.getClippedImage (statusArea);
        const auto pixels = area.getWidth() * area.getHeight();
        return std::pair { image, pixels - countPixelsUnlike (area, KalvoTheme::error()) };
    };

    // The baseline: with nothing refused, no status pixel has the error colour, so those counted
    // later come from the refusal.
    EXPECT_EQ (errorPixels().second, 0);
    typeAndReturn (panel->getNoteAddressField(), "no slash");
    const auto [image, pixels] = errorPixels();
    savePng (image, "osc-output-panel-refused-address");
    EXPECT_GT (pixels, 20); // the refusal's text
    EXPECT_EQ (panel->getNoteAddressField().getText(), "/note");
}

// Return and the loss of focus each store the field's text. The second commit is reported although
// the text is the same, so a listener can't take a commit to mean that the address differs.
TEST_F (OscOutputPanel, ReturnThenFocusLossCommitsTwice)
{
    auto* out = add<OscOutputNode>();
    auto panel = open<OscOutputEditorPanel> (out);
    EXPECT_EQ (panel->getStatusLabel().getText(), "Sends via OSC service");

    typeAndReturn (panel->getNoteOffAddressField(), "/noteoff");
    loseFocus (panel->getNoteOffAddressField());
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit" }));
    EXPECT_EQ (out->getNoteOffAddress(), "/noteoff");
}

TEST_F (OscOutputPanel, TheHostAndPortAreStoredThePortClamped)
{
    auto* out = add<OscOutputNode>();
    out->setTargetHost ("studio.local");
    auto panel = open<OscOutputEditorPanel> (out);
    EXPECT_EQ (panel->getHostField().getText(), "studio.local");
    EXPECT_EQ (panel->getPortSlider().getValue(), 9001.0);

    // An empty host is a valid setting, unlike an empty note address, and the placeholder names
    // what is used instead.
    typeAndReturn (panel->getHostField(), "");
    EXPECT_TRUE (out->getTargetHost().isEmpty());
    EXPECT_EQ (panel->getHostField().getTextToShowWhenEmpty(), "(use global sender)");

    // Below the range 80 becomes 1024, above it 70000 becomes 65535, and 9100 passes unchanged.
    for (const auto& [typed, stored] : { std::pair { 80, 1024 }, { 70000, 65535 }, { 9100, 9100 } })
    {
        // Converts the text with the slider's own parser, as a typed entry would be, before
        // setting the value.
        panel->getPortSlider().setValue (panel->getPortSlider().getValueFromText (juce::String (typed)),
                                         juce::sendNotificationSync);
        EXPECT_EQ (out->getTargetPort(), stored) << typed;
    }
}

TEST_F (OscOutputPanel, ANodeOfAnotherKindChangesNothing)
{
    auto* out = add<OscOutputNode>();
    auto* other = add<OscOutputNode>();
    auto panel = open<OscOutputEditorPanel> (out);
    // The Pattern isn't an OSC output, so the panel must not go on writing to the node it showed
    // before.
    panel->setNode (project.addNode (std::make_unique<Pattern>()));
    typeAndReturn (panel->getNoteAddressField(), "/elsewhere");
    EXPECT_EQ (out->getNoteAddress(), "/note");
    EXPECT_EQ (other->getNoteAddress(), "/note");
    EXPECT_TRUE (changes.isEmpty());
}

// The second alias of the fixture gives this test its own suite name, so that the filter in the
// last test picks it without the other panel tests.
TEST_F (OscOutputPanelPeers, NotesLeaveOnTheTypedAddresses)
{
    if (! isInsidePrivateNetwork (namespaceVariable))
        GTEST_SKIP() << "runs inside the network namespace of OscOutputPanelNetwork.TypedAddressesReachARealPeer";

    // The receiver gets a free port, which the service and the node are then pointed at.
    OscDump dump (findFreeUdpPort());
    ASSERT_TRUE (dump.started);

    OscService service;
    service.setReceivePort (findFreeUdpPort());
    service.setSendPort (dump.port);
    service.setEnabled (true);
    ASSERT_TRUE (service.isSenderConnected());
    project.setOscService (&service);

    auto* out = add<OscOutputNode>();
    project.connectNodes (addOneNotePattern (57), 0, out, 0);
    auto panel = open<OscOutputEditorPanel> (out);
    typeAndReturn (panel->getNoteAddressField(), "/synth/on");
    typeAndReturn (panel->getNoteOffAddressField(), "/synth/off");
    panel->getPortSlider().setValue (dump.port, juce::sendNotificationSync);
    EXPECT_EQ (out->getTargetPort(), dump.port);

    project.startPlayback();
    playFor (800);
    // The packets arrive outside the manual clock, so this waits in real time for both the on and
    // the off.
    const auto arrived = pumpUntil ([&] { return dump.lines().size() >= 2; });
    project.stopPlayback();
    // Detached before the assertion, which returns from the test on failure. The service is a
    // local object and the project would otherwise keep a pointer to it.
    project.setOscService (nullptr);
    ASSERT_TRUE (arrived);

    const auto lines = dump.lines();
    // The letters are OSC type tags: an integer note and a float velocity for the on, the note
    // alone for the off.
    EXPECT_EQ (lines[0].message, "/synth/on if 57 1.000000");
    EXPECT_EQ (lines[1].message, "/synth/off i 57");
}

TEST (OscOutputPanelNetwork, TypedAddressesReachARealPeer)
{
    // The inner run has nothing to start, only the outer one does.
    if (isInsidePrivateNetwork (namespaceVariable))
        GTEST_SKIP();

    runOscPeersInPrivateNetwork ("OscOutputPanelPeers.*", namespaceVariable, 1);
}
} // namespace
