/*
 * Checks a titled block that can fold its content away. Presses at chosen heights show which part
 * of the block reacts, and the painted image shows where the title and the header line lie.
 * Folding hides the content and reports the new state through a callback, while the height of the
 * block is left to its owner.
 */
#include "ui/widgets/SectionBlock.h"

#include "support/MouseEvents.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Sends a press without a release, so folding has to happen on mouse down.
void clickAt (SectionBlock& block, float y)
{
    const juce::Point<float> at (20.0f, y);
    block.mouseDown (mouseEventOn (block, at, at));
}
} // namespace

TEST (SectionBlock, OnlyACollapsibleBlockFoldsAndOnlyFromItsHeader)
{
    juce::Component parent;
    SectionBlock block ("Filter");
    parent.addAndMakeVisible (block);
    block.content = std::make_unique<juce::Component>();
    block.addAndMakeVisible (*block.content);
    block.setSize (200, 120);
    // 6 px are left free at each side and 4 px at the bottom, below a top offset of 26: 200 - 12 =
    // 188 and 120 - 26 - 4 = 90.
    EXPECT_EQ (block.content->getBounds(), juce::Rectangle<int> (6, 26, 188, 90));

    std::vector<bool> reported;
    block.onCollapsedChanged = [&reported] (bool collapsed) { reported.push_back (collapsed); };

    clickAt (block, 5.0f);
    EXPECT_FALSE (block.collapsed); // not collapsible

    block.collapsible = true;
    // The header ends at 22: a press there still folds, one at 23 does not.
    clickAt (block, 23.0f);
    EXPECT_FALSE (block.collapsed);

    clickAt (block, 22.0f);
    EXPECT_TRUE (block.collapsed);
    EXPECT_FALSE (block.content->isVisible());

    // The test shrinks the block itself, as an owner would after the callback.
    block.setSize (200, 22);
    EXPECT_EQ (block.content->getBounds(), juce::Rectangle<int> (6, 26, 188, 90)); // kept while folded

    clickAt (block, 0.0f);
    EXPECT_FALSE (block.collapsed);
    EXPECT_TRUE (block.content->isVisible());
    // The two ignored presses must not have reported anything.
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST (SectionBlock, PaintsItsTitleAndAHeaderLine)
{
    SectionBlock block ("Envelope");
    block.setSize (160, 60);
    juce::Image image (juce::Image::ARGB, 160, 60, true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the pixels are
        // read.
        juce::Graphics g (image);
        block.paintEntireComponent (g, false);
    }

    int textPixels = 0;
    // Counts clearly opaque pixels above the line at y = 21; the limit of 100 skips faint
    // antialiased edges.
    for (int y = 0; y < 21; ++y)
        for (int x = 8; x < 80; ++x)
            textPixels += image.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;

    EXPECT_GT (textPixels, 20);
    EXPECT_GT (image.getPixelAt (80, 21).getAlpha(), 0); // the line under the header
    EXPECT_EQ (image.getPixelAt (3, 21).getAlpha(), 0); // inset 6 from the frame
    EXPECT_EQ (image.getPixelAt (80, 40).getAlpha(), 0);

    block.setTitle ("Other");
    EXPECT_EQ (block.getTitle(), "Other");
}
