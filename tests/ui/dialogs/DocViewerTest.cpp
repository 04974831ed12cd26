/*
 * Checks the viewer's vertical layout without a display: which blocks a body yields, where each
 * one starts, how tall the whole becomes, and how text heights react to the width. Text heights
 * depend on the font, so they are compared with each other and not with fixed numbers.
 */
#include "ui/dialogs/DocViewer.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (DocViewer, BlocksStackWithTheirGapsAndAMissingImageIsSkipped)
{
    DocViewer viewer;
    viewer.setContent ("Intro\n[IMG:no-such-image.png]\nmiddle [IMG:unterminated.png");

    const auto& blocks = viewer.getBlocks();
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_EQ (blocks[0].text, "Intro");
    EXPECT_EQ (blocks[1].text, "middle");
    EXPECT_FALSE (blocks[0].isImage);

    // Laid out at 700 wide before it has a width of its own.
    EXPECT_EQ (viewer.getWidth(), DocViewer::fallbackWidth);
    EXPECT_FLOAT_EQ (blocks[0].top, 16.0f);
    EXPECT_GT (blocks[0].height, 0.0f);
    EXPECT_FLOAT_EQ (blocks[1].top, 16.0f + blocks[0].height + 12.0f);
    // A gap follows the last block too. With two blocks 20 high the tops are 16 and 16 + 20 + 12 =
    // 48, and the viewer is 48 + 20 + 12 + 16 = 96 high.
    EXPECT_EQ (viewer.getHeight(), juce::roundToInt (blocks[1].top + blocks[1].height + 12.0f + 16.0f));

    // With no blocks just the two margins remain: 16 + 16 = 32.
    viewer.setContent ({});
    EXPECT_TRUE (viewer.getBlocks().empty());
    EXPECT_EQ (viewer.getHeight(), 32);
}

TEST (DocViewer, ANarrowerWidthWrapsTheTextIntoMoreLines)
{
    DocViewer viewer;
    viewer.setSize (600, 10);
    viewer.setContent ("Every node has its own random seed. Freeze a node to keep the loop it plays now; "
                       "unfreeze it to let it change again.");
    const auto wide = viewer.getBlocks().front().height;

    viewer.setSize (150, viewer.getHeight());
    viewer.layoutBlocks();
    EXPECT_GT (viewer.getBlocks().front().height, wide);
    EXPECT_EQ (viewer.getWidth(), 150);
}
