/*
 * Renders the Waveform, Slicer and Granular cards to images and checks single pixels, columns and
 * colour counts in them. Where a test needs audio, it writes a tone into the fixture's temporary
 * folder, loads it into a node, builds a card over that node and waits for the thumbnail. A later
 * change to the node reaches the picture through a refresh or repaint of the card, and a second
 * snapshot is then compared with the first. The checks therefore rest on the card's geometry, as
 * the fixture's body rectangle and the card's port positions give it.
 */
#include "support/AudioFileTestHelpers.h"
#include "UiTestHelpers.h"
#include "ui/canvas/GranularNodeComponent.h"
#include "ui/canvas/SlicerNodeComponent.h"
#include "ui/canvas/WaveformNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"

#include <gtest/gtest.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr int frames = 44100;

/** A second of a loud sine, so that its thumbnail fills the body's height. */
juce::File writeTone (const juce::File& folder)
{
    const auto file = folder.getChildFile ("tone.wav");
    // 0.05 radians per sample makes a cycle of about 126 samples, or some 351 cycles in the file.
    // A body narrower than 351 pixels thus has a full swing between -0.9 and 0.9 behind each pixel
    // column.
    const auto buffer = makeBuffer (1, frames, [] (int, int i) { return 0.9f * std::sin ((float) i * 0.05f); });
    // ASSERT_TRUE would not compile here, because it returns without a value and this function
    // returns a File.
    EXPECT_TRUE (writeWavFile (file, buffer, 44100.0));
    return file;
}

/** A sample card as the canvas shows it: sized, in the application's look, its thumbnail loaded. */
struct SampleCardFixture : public ::testing::Test
{
    // TemporaryFile only picks an unused path. SetUp makes a folder there and TearDown removes it
    // with its contents. The folder member is initialised from this one, so it has to stay
    // declared after it.
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    KalvoLookAndFeel lookAndFeel;

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    static void waitForThumbnail (SampleSourceNode& node, NodeComponent& card)
    {
        // A timeout ends only this helper, since ASSERT returns from the function it stands in;
        // the calling test carries on with the failure recorded.
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                card.refreshFromNode();
                return node.getThumbnail().isFullyLoaded();
            }));
        // Loading may finish between a poll's refresh and its check, so one more refresh lets the
        // card see the complete thumbnail.
        card.refreshFromNode();
    }

    juce::Image render (NodeComponent& card)
    {
        // The card borrows the fixture's look for the snapshot only. Clearing it afterwards leaves
        // no card pointing at the look when that is destroyed.
        card.setLookAndFeel (&lookAndFeel);
        // Scale 1 gives one image pixel per component unit, so body rectangles and port positions
        // index the image directly.
        auto image = card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f);
        card.setLookAndFeel (nullptr);
        return image;
    }

    // The body the card paints its audio into: 8 px inside the card, which is 2 px inside the component.
    static juce::Rectangle<int> bodyOf (const NodeComponent& card)
    {
        // Vertically the body starts 6 px under the header and ends 6 px above the component's
        // bottom edge, hence the 12. A component 200 px wide has a body 180 px wide.
        const auto header = (int) NodeComponent::headerHeight;
        return { 10, header + 6, card.getWidth() - 20, card.getHeight() - header - 12 };
    }

    static int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    }

    // Whether any pixel of the column x (body coordinates: 0 to 1 across) differs between the images.
    static bool columnDiffers (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> body, float fraction)
    {
        // For a body 180 px wide starting at 10, a fraction of 0.5 gives x = 100. A fraction of 1
        // would land one pixel past the body, so callers stay below it.
        const auto x = body.getX() + juce::roundToInt (fraction * (float) body.getWidth());
        for (int y = body.getY(); y < body.getBottom(); ++y)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
        return false;
    }
};
} // namespace

TEST_F (SampleCardFixture, EveryKindDrawsItsAudioAndAnEmptyNodeSaysNoAudio)
{
    const auto tone = writeTone (folder);
    Waveform waveform;
    Slicer slicer;
    Granular granular;
    Slicer empty;
    waveform.loadAudioFile (tone);
    ASSERT_TRUE (slicer.loadAudioFile (tone));
    ASSERT_TRUE (granular.loadAudioFile (tone));

    struct Case
    {
        const char* name;
        SampleSourceNode* node;
        std::unique_ptr<NodeComponent> card;
        bool hasAudio;
    };
    // The cards hold pointers to the nodes above. Being declared later, they are destroyed first.
    Case cases[] = { { "Waveform", &waveform, std::make_unique<WaveformNodeComponent> (&waveform), true },
                     { "Slicer", &slicer, std::make_unique<SlicerNodeComponent> (&slicer), true },
                     { "Granular", &granular, std::make_unique<GranularNodeComponent> (&granular), true },
                     { "empty Slicer", &empty, std::make_unique<SlicerNodeComponent> (&empty), false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.hasAudio)
            waitForThumbnail (*c.node, *c.card);

        const auto image = render (*c.card);
        // The name becomes part of a file name: "empty Slicer" is saved as
        // "sample-card-empty-slicer".
        savePng (image, juce::String ("sample-card-") + juce::String (c.name).replace (" ", "-").toLowerCase());
        const auto body = bodyOf (*c.card);
        const auto waveformPixels = countColour (image, body, KalvoTheme::waveform());

        if (c.hasAudio)
            EXPECT_GT (waveformPixels, body.getWidth() * body.getHeight() / 4); // the loud tone fills it
        else
            EXPECT_EQ (waveformPixels, 0);
    }
}

TEST_F (SampleCardFixture, EachKindMarksWhereItPlays)
{
    const auto tone = writeTone (folder);

    // A Waveform lane's playhead: a line where the lane is, only while it is enabled.
    {
        Waveform node;
        node.loadAudioFile (tone);
        WaveformNodeComponent card (&node);
        waitForThumbnail (node, card);
        // Taken once the thumbnail is complete, so that loading can't account for a difference
        // from the later picture.
        const auto before = render (card);
        node.lanes[1].enabled = true;
        // Half the node's length puts the line at column 0.5, while the column at 0.2 must stay as
        // it was.
        node.lanes[1].playhead = node.length * 0.5;
        card.refreshFromNode();
        const auto after = render (card);
        EXPECT_TRUE (columnDiffers (before, after, bodyOf (card), 0.5f));
        EXPECT_FALSE (columnDiffers (before, after, bodyOf (card), 0.2f));
    }

    // A Slicer's sounding slice is lit from its marker to the next one.
    {
        Slicer node;
        ASSERT_TRUE (node.loadAudioFile (tone));
        node.setSliceMarkers ({ 0, frames / 4, frames / 2, frames * 3 / 4 });
        SlicerNodeComponent card (&node);
        waitForThumbnail (node, card);
        const auto before = render (card);
        // Bit 2 stands for the slice that starts at the third marker. It runs from 22050 to 33075
        // of 44100 frames, or 0.5 to 0.75 across, so the columns at 0.6 and 0.7 change and those
        // at 0.1 and 0.9 don't.
        node.activeSliceMask->store (1u << 2);
        card.refreshFromNode(); // a sounding slice repaints the card each frame
        const auto after = render (card);
        for (const auto& [at, lit] : { std::pair { 0.6f, true }, { 0.7f, true }, { 0.1f, false }, { 0.9f, false } })
            EXPECT_EQ (columnDiffers (before, after, bodyOf (card), at), lit) << at;
    }

    // A Granular card: its position line moves with the parameter, a dot shows per sounding grain.
    {
        Granular node;
        ASSERT_TRUE (node.loadAudioFile (tone));
        GranularNodeComponent card (&node);
        waitForThumbnail (node, card);
        node.findParameter ("position")->setValue (0.25f);
        card.repaint();
        const auto atQuarter = render (card);
        node.findParameter ("position")->setValue (0.75f);
        card.repaint();
        const auto atThreeQuarters = render (card);
        // The line stands at 0.25 in one picture and at 0.75 in the other, so both columns differ;
        // neither picture has it at 0.5.
        EXPECT_TRUE (columnDiffers (atQuarter, atThreeQuarters, bodyOf (card), 0.25f));
        EXPECT_TRUE (columnDiffers (atQuarter, atThreeQuarters, bodyOf (card), 0.75f));
        EXPECT_FALSE (columnDiffers (atQuarter, atThreeQuarters, bodyOf (card), 0.5f));

        // Three bits are set, with gaps between them. The dots are expected at one, two and three
        // quarters of the body width, so their places follow from how many grains sound and not
        // from the bit numbers.
        node.activeVoiceMask->store (0b10101);
        card.refreshFromNode(); // sounding grains repaint the card each frame
        const auto withGrains = render (card);
        const auto body = bodyOf (card);
        const auto dotY = body.getBottom() - 6;
        for (int j = 1; j <= 3; ++j)
        {
            const auto dotX = body.getX() + j * body.getWidth() / 4;
            EXPECT_EQ (withGrains.getPixelAt (dotX, dotY), KalvoTheme::nodeTypeColour (11)) << "dot " << j;
        }
    }
}

TEST_F (SampleCardFixture, APerLaneWaveformOffersAnOutputPerLaneInItsLaneColour)
{
    Waveform node;
    WaveformNodeComponent card (&node);
    EXPECT_EQ (card.getNumOutputs(), 1) << "merged";

    node.outputRouting = 1; // the editor's "Per-Lane"
    // The count comes straight from the node's routing: no refresh is needed between the change
    // and this call. The loop below relies on it, hence ASSERT.
    ASSERT_EQ (card.getNumOutputs(), Waveform::numLanes);
    const auto image = render (card);
    savePng (image, "sample-card-waveform-per-lane");

    for (int lane = 0; lane < Waveform::numLanes; ++lane)
    {
        const auto centre = card.getOutputPortPosition (lane).roundToInt();
        EXPECT_EQ (centre.x, card.getWidth() - 6);
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y), NodeComponent::laneColour (lane)) << "lane " << lane;
    }
}
