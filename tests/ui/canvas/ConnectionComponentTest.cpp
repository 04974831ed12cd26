/*
 * Paints each cable of a small canvas into an image larger than the cable and counts the pixels
 * that land outside its bounds. Every mix of zoom, selection and activity gets a new rig with two
 * patterns wired to one synth, whose selection stands for the selected state. The view is set
 * before the cables are ticked and painted, since their bounds are read at that zoom.
 */
#include "CanvasTestSupport.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
/** How many pixels of the image outside the area are not transparent. */
int pixelsDrawnOutside (const juce::Image& image, juce::Rectangle<int> area)
{
    int drawn = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! area.contains (x, y) && image.getPixelAt (x, y).getAlpha() != 0)
                ++drawn;

    return drawn;
}
} // namespace

// Cables paint without a clip of their own: whatever they draw must stay inside their bounds.
TEST (ConnectionComponent, EveryCableDrawsOnlyInsideItsBounds)
{
    struct Case
    {
        float zoom;
        bool selected, active;
    };

    const Case cases[] = {
        { 0.25f, false, false }, { 0.5f, true, true }, { 1.0f, false, true },
        { 1.0f, true, true },    { 4.0f, true, true }, { 4.0f, false, false },
    };

    for (const auto& c : cases)
    {
        test::CanvasRig rig;
        rig.canvas.setSize (1600, 1000);
        auto& pattern = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0, 0, "Pattern");
        auto& below = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 20, 160, "Below");
        auto& synth = rig.addInstrument (260, 60, "Synth");
        test::record (pattern, 0, synth, 0);
        test::record (below, 0, synth, 0);
        rig.canvas.addConnection (&rig.card (pattern), &rig.card (synth), 0, 0);
        rig.canvas.addConnection (&rig.card (below), &rig.card (synth), 0, 0);
        rig.canvas.setView ({ 40.0f, 40.0f }, c.zoom);

        if (c.selected)
            rig.canvas.selectOnly (&rig.card (synth));

        for (const auto& cable : rig.canvas.getCables())
        {
            if (c.active)
            {
                // Activity starts at the source node, so the pulse is set there, and 20 ticks, a
                // third of a second, move the cable on before it is painted.
                cable->getSource()->activityPulse = 1.0f;

                for (int i = 0; i < 20; ++i)
                    cable->tick (1.0f / 60.0f);
            }

            constexpr int border = 40;
            const auto bounds = cable->getLocalBounds();
            // The clear border gives stray drawing a place to show; in an image of the cable's own
            // size it would be cut off unseen.
            juce::Image image (juce::Image::ARGB, bounds.getWidth() + 2 * border, bounds.getHeight() + 2 * border,
                               true);
            {
                juce::Graphics g (image);
                g.setOrigin ({ border, border });
                cable->paint (g);
            }

            const auto label =
                "zoom " + juce::String (c.zoom) + (c.selected ? " selected" : "") + (c.active ? " active" : "");
            // An empty area contains no pixel, so this counts everything drawn and keeps the next
            // check from passing on a blank image.
            EXPECT_GT (pixelsDrawnOutside (image, {}), 0) << label << ": nothing drawn";
            EXPECT_EQ (pixelsDrawnOutside (image, bounds.translated (border, border)), 0) << label;
        }
    }
}
