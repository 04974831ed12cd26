/*
 * Checks the picture kept for each card, first through its search for an opaque area and then
 * through whole canvas snapshots. The search is fed small images drawn by hand, with the expected
 * rectangle beside each. The snapshot test connects two cards and paints the same canvas twice, so
 * the second painting can use what the first left behind.
 */
#include "CanvasTestSupport.h"
#include "ui/canvas/NodeCardImage.h"

using namespace kalvo;
using kalvo::test::GenericNode;
using kalvo::test::samePixels;

namespace
{
// The image starts out cleared to transparent, so a pixel is opaque only where the callback draws.
juce::Image pictureWith (const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

} // namespace

TEST (NodeCardImage, TheOpaqueCoreIsTheLargestFullyOpaqueRectangle)
{
    const auto opaque = juce::Colours::steelblue;
    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> draw;
        juce::Rectangle<int> core;
    };

    const Case cases[] = {
        { "nothing drawn", [] (juce::Graphics&) {}, {} },
        { "a rectangle",
          [&] (juce::Graphics& g)
          {
              g.setColour (opaque);
              g.fillRect (3, 4, 20, 10);
          },
          { 3, 4, 20, 10 } },
        { "a rectangle with a dot beside it",
          [&] (juce::Graphics& g)
          {
              g.setColour (opaque);
              // The dot touches the rectangle's left edge: a band through both covers 36 x 4 = 144
              // pixels, the rectangle alone 30 x 26 = 780.
              g.fillRect (6, 2, 30, 26);
              g.fillRect (0, 10, 6, 4);
          },
          { 6, 2, 30, 26 } },
        { "a translucent fill",
          [&] (juce::Graphics& g)
          {
              // An alpha of 0.99 stays below 255, so no pixel counts as opaque and the result is
              // empty.
              g.setColour (opaque.withAlpha (0.99f));
              g.fillRect (3, 4, 20, 10);
          },
          {} },
        { "a hole beside the middle",
          [&] (juce::Graphics& g)
          {
              // Around the hole, the columns to its right give 29 x 30 = 870 pixels, against 300
              // left, 480 above and 680 below.
              g.excludeClipRegion ({ 10, 12, 1, 1 });
              g.setColour (opaque);
              g.fillRect (0, 0, 40, 30);
          },
          { 11, 0, 29, 30 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NodeCardImage::findOpaqueCore (pictureWith (c.draw)), c.core) << c.what;
}

// The second paint of an unchanged canvas copies the cards' middles without blending and fills
// the cables from their kept rasters: it must look exactly as the first did, at any zoom.
TEST (NodeCardImage, ACanvasPaintedAgainLooksTheSameAtEveryZoom)
{
    struct Case
    {
        float zoom;
        bool selected;
    };

    const Case cases[] = { { 0.45f, false }, { 1.0f, false }, { 1.0f, true },
                           { 1.37f, true },  { 2.0f, false }, { 3.3f, false } };

    for (const auto& c : cases)
    {
        test::CanvasRig rig;
        rig.canvas.setSize (900, 700);
        auto& transpose = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 37, 23, "Transpose");
        auto& synth = rig.addInstrument (200, 131, "Synth");
        test::record (transpose, 0, synth, 0);
        rig.canvas.addConnection (&rig.card (transpose), &rig.card (synth), 0, 0);
        rig.canvas.setView ({ 13.0f, 7.0f }, c.zoom);

        if (c.selected)
            rig.canvas.selectOnly (&rig.card (synth));

        // No change may come between the two snapshots, or a difference would no longer point to
        // the kept pictures.
        const auto first = rig.canvas.createComponentSnapshot (rig.canvas.getLocalBounds());
        const auto second = rig.canvas.createComponentSnapshot (rig.canvas.getLocalBounds());

        for (auto* node : { (CompositionNode*) &transpose, (CompositionNode*) &synth })
        {
            auto* picture = dynamic_cast<NodeCardImage*> (rig.card (*node).getCachedComponentImage());
            ASSERT_NE (picture, nullptr);
            // An empty core would leave nothing to copy, and equal snapshots would prove little.
            EXPECT_FALSE (picture->getOpaqueCore().isEmpty()) << "zoom " << c.zoom;
        }

        EXPECT_TRUE (samePixels (first, second)) << "zoom " << c.zoom;
    }
}
