/*
 * Checks that the splitter panel shows one channel row per output, and that lowering the number of
 * outputs hides rows without losing their channels. The height must follow the row count and the
 * host must be told through the layout callback, since the panel doesn't resize itself here: the
 * test sets the new size.
 */
#include "ui/editors/io/MidiSplitterEditorPanel.h"

#include "composition/io/MidiSplitterNode.h"
#include "editors/io/IoPanelFixture.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
using MidiSplitterPanel = IoPanelFixture;

TEST_F (MidiSplitterPanel, FewerOutputsKeepTheChannelsOfThePortsBeyond)
{
    auto* splitter = add<MidiSplitterNode>();
    auto panel = open<MidiSplitterEditorPanel> (splitter);
    int layouts = 0;
    panel->onLayoutChanged = [&] { ++layouts; };
    ASSERT_EQ (panel->getNumPortRows(), 4);
    // Each row takes 28 pixels: 228 for four rows here, and 172 for two below.
    EXPECT_EQ (panel->getPreferredHeight(), 228);
    EXPECT_EQ (panel->getPortLabel (3).getText(), "Out 4");
    EXPECT_EQ (panel->getPortBox (3).getTitle(), "Output 4 Channel");

    // Box ids are one above the stored channel, because Omni is stored as 0: id 1 gives 0, id 11
    // gives 10.
    choose (panel->getPortBox (2), 1); // Omni
    choose (panel->getPortBox (3), 11);
    EXPECT_EQ (splitter->getPortChannel (2), 0);
    EXPECT_EQ (splitter->getPortChannel (3), 10);

    choose (panel->getCountBox(), 2);
    EXPECT_EQ (splitter->getNumPorts(), 2);
    EXPECT_EQ (panel->getNumPortRows(), 2);
    EXPECT_EQ (panel->getPreferredHeight(), 172);
    // Only the change of count asks for a new layout. The two channel choices before it did not.
    EXPECT_EQ (layouts, 1);

    choose (panel->getCountBox(), 4);
    ASSERT_EQ (panel->getNumPortRows(), 4);
    EXPECT_EQ (panel->getPortBox (2).getText(), "Omni");
    EXPECT_EQ (panel->getPortBox (3).getText(), "10");
    EXPECT_EQ (changes, juce::StringArray ({ "commit", "commit", "commit", "commit" }));

    // The rows sit under one another inside the panel.
    panel->setSize (400, panel->getPreferredHeight());
    EXPECT_LT (panel->getPortBox (0).getBottom(), panel->getPortBox (1).getY());
    EXPECT_LE (panel->getPortBox (3).getBottom(), panel->getHeight() - 8);
}
} // namespace
