/*
 * Draws a canvas of many card kinds and six cables into an image in memory and compares single
 * pixels with the colours of the theme, the card or the port type. EveryKindCanvas builds the
 * scene in its constructor; a test then sets the zoom or the selection, calls render() and samples
 * the picture at points that onCanvas() converts from a card's own coordinates. Cables are sampled
 * along their curve, without the points that isCovered() reports as hidden. A picture does not
 * follow later changes, so a test that changes the canvas again has to render again. The pictures
 * are also written out as PNG files.
 */
#include "CanvasTestSupport.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/generators/Generator.h"
#include "composition/transformers/MarkovChain.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/patterns/Sequencer.h"
#include "composition/transformers/TransposeTransformer.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
/** A canvas holding a card of every node kind and cables of every port type. */
struct EveryKindCanvas
{
    test::CanvasRig rig;
    // In the order of placing, which the tests rely on: the first is the Pattern, and the third
    // from the end is the group, followed by groupInput and groupOutput. A new kind belongs before
    // those three.
    std::vector<CompositionNode*> nodes;

    // One connection as the scene asked for it, kept apart from the canvas's own cable so that a
    // test can compare the two.
    struct Cable
    {
        CompositionNode *source, *target;
        int sourcePort, targetPort;
    };
    std::vector<Cable> cables;

    EveryKindCanvas()
    {
        rig.canvas.setSize (1600, 1000);

        auto pattern = std::make_unique<Pattern>();
        // Eight notes half a unit apart with pitches that jump about: (i * 5) % 12 gives 0, 5, 10,
        // 3, 8, 1, 6, 11, so they run 60, 65, 70, 63, 68, 61, 66, 71 and no two share a pitch.
        for (int i = 0; i < 8; ++i)
            pattern->addNote ({ 0.5 * i, 0.4, 60 + (i * 5) % 12 });
        auto& p = place (std::move (pattern), 240, 40);

        auto& generator = place (std::make_unique<Generator>(), 440, 40);
        juce::ignoreUnused (generator);

        auto rhythm = std::make_unique<Rhythm>();
        // A lane's number sets its spacing: lane 0 hits on all 8 beats, lane 1 on 0, 2, 4, 6, lane
        // 2 on 0, 3, 6 and lane 3 on 0 and 4.
        for (int lane = 0; lane < 4; ++lane)
            for (int beat = 0; beat < 8; beat += lane + 1)
                rhythm->getActiveStateData().lanes[(size_t) lane].hits.push_back ({ 0.5 * beat, 0.9f });
        place (std::move (rhythm), 640, 40);

        auto sequencer = std::make_unique<Sequencer>();
        for (int i = 0; i < 6; ++i)
            sequencer->setStep (i, i % 3);
        auto& seq = place (std::move (sequencer), 840, 40);

        place (std::make_unique<GenericNode> (NodeType::liveCode), 1040, 40);

        auto& transpose = place (std::make_unique<TransposeTransformer>(), 240, 240);
        place (std::make_unique<Arpeggiator>(), 420, 240);
        auto euclid = std::make_unique<EuclideanRhythm>();
        euclid->setPatternShape (16, 5, 0);
        place (std::move (euclid), 600, 240);
        place (std::make_unique<MarkovChain>(), 780, 240);

        auto& synth = rig.addInstrument (440, 420, "Synth");
        // Instruments and effects come from the rig's own helpers and not through place(), so they
        // have to be listed by hand; without this the tests would pass over their cards.
        nodes.push_back (&synth);
        auto& voice = rig.addInstrument (840, 420, "Voice");
        voice.internalType = "lirune";
        nodes.push_back (&voice);
        auto& fx = rig.addEffect (640, 420, "Reverb", false, false);
        nodes.push_back (&fx);
        auto& mixer = place (std::make_unique<MixerNode>(), 1300, 240);

        auto& audioIn = place (std::make_unique<GenericNode> (NodeType::audioInput), 40, 620);
        float sampleX = 220;
        for (auto type : { NodeType::waveform, NodeType::slicer, NodeType::granular, NodeType::linkAudioInput })
        {
            place (std::make_unique<GenericNode> (type), sampleX, 620);
            sampleX += 180;
        }

        // Nine cards 165 apart, from x = 40 to x = 1360, so the last one still starts inside the
        // canvas width of 1600.
        float x = 40;
        for (auto type :
             { NodeType::midiInput, NodeType::midiOutput, NodeType::midiCCOut, NodeType::midiSplitter,
               NodeType::oscInput, NodeType::oscOutput, NodeType::group, NodeType::groupInput, NodeType::groupOutput })
        {
            place (std::make_unique<GenericNode> (type), x, 820);
            x += 165;
        }

        connect (p, 0, transpose, 0);
        connect (transpose, 0, synth, 0);
        connect (synth, 0, fx, 0);
        connect (fx, 0, mixer, 0);
        // This cable and the next join output 0 to input 1. The other four use port 0 at both ends
        // and could not show a mix-up of the two port numbers.
        connect (audioIn, 0, mixer, 1);
        connect (seq, 0, voice, 1);

        // Both calls come after the last card and cable, so that the visibility pass and the one
        // frame cover the whole scene.
        rig.canvas.refreshGroupVisibility();
        rig.canvas.tickFrame (1.0);
    }

    // Hands the node to the rig and returns it as its own class, so the caller can go on using it
    // after the unique_ptr has been moved from. Whatever needs the pointer itself, such as adding
    // notes, has to come before.
    template <typename NodeClass>
    NodeClass& place (std::unique_ptr<NodeClass> node, float x, float y)
    {
        auto& n = rig.add (std::move (node), x, y);
        nodes.push_back (&n);
        return n;
    }

    // Makes the connection in both places, as a record and as a cable on the canvas. Mind the
    // order of the ports: record() takes the source port first, addConnection() the target port
    // first.
    void connect (CompositionNode& s, int sp, CompositionNode& t, int tp)
    {
        test::record (s, sp, t, tp);
        rig.canvas.addConnection (&rig.card (s), &rig.card (t), tp, sp);
        cables.push_back ({ &s, &t, sp, tp });
    }

    // Compares only the two cards, not the ports, and returns the first match. That is enough
    // while no two cables of the scene join the same pair; a second one between the same cards
    // would never be found. Null when there is none, which callers check before use.
    const ConnectionComponent* findCable (NodeComponent& source, NodeComponent& target) const
    {
        for (const auto& c : rig.canvas.getCables())
            if (c->getSource() == &source && c->getDestination() == &target)
                return c.get();

        return nullptr;
    }

    /** Whether a card, the minimap or the zoom pill covers the canvas pixel (with a margin for ports). */
    bool isCovered (juce::Point<int> p)
    {
        // The bounds in the parent include a component's transform, so they fit the card as it is
        // drawn. Hidden cards cover nothing.
        for (const auto& card : rig.canvas.getNodeComponents())
            if (card->isVisible() && card->getBoundsInParent().expanded (10).contains (p))
                return true;

        return rig.canvas.getMinimap().getBounds().contains (p) || rig.canvas.getZoomPill().getBounds().contains (p);
    }

    // The whole canvas at scale 1, so that a pixel of the image has the same coordinates as a
    // point of the canvas. With another scale the sampled positions would all be off.
    juce::Image render() { return rig.canvas.createComponentSnapshot (rig.canvas.getLocalBounds(), true, 1.0f); }

    // Rounds only after the conversion, so that position and scaling are applied to the exact
    // point and not to a rounded one.
    juce::Point<int> onCanvas (NodeComponent& card, juce::Point<float> local)
    {
        return rig.canvas.getLocalPoint (&card, local).roundToInt();
    }
};

juce::File snapshotFolder() { return juce::File (KALVO_TEST_BIN_DIR).getSiblingFile ("ui-snapshots"); }

void writePng (const juce::Image& image, const juce::String& name)
{
    auto file = snapshotFolder().getChildFile (name);
    file.getParentDirectory().createDirectory();
    // A JUCE FileOutputStream on an existing file goes on at its end, so an old picture has to go
    // first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // On failure this leaves writePng() only; the calling test is marked as failed but goes on to
    // its pixel checks.
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Within a few steps of each channel: anti-aliasing and blending leave small differences. */
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6)
{
    // Each channel has to pass by itself: with a tolerance of 6, a red of 106 matches 100 and 107
    // does not, however well green and blue fit. Alpha is not compared.
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

/** Whether some pixel around the point is the colour laid over the background at a visible
    strength: the cable shows there even where anti-aliasing spreads it over two rows. */
bool showsColourNear (const juce::Image& image, juce::Point<int> at, juce::Colour colour, juce::Colour background,
                      int radius = 1)
{
    const auto channel = [] (juce::Colour c) {
        return std::array<float, 3> { (float) c.getRed(), (float) c.getGreen(), (float) c.getBlue() };
    };
    // The two colours are taken as points in RGB space, and span is the square of the distance
    // between them. A cable pixel blended with the background lies near the line that joins them.
    const auto bg = channel (background), fg = channel (colour);
    auto span = 0.0f;

    for (int i = 0; i < 3; ++i)
        span += (fg[(size_t) i] - bg[(size_t) i]) * (fg[(size_t) i] - bg[(size_t) i]);

    for (int dy = -radius; dy <= radius; ++dy)
    {
        for (int dx = -radius; dx <= radius; ++dx)
        {
            // Projects the pixel onto that line: t is 0 at the background and 1 at the full
            // colour. If both colours were the same, span would be 0 and t not a number, which
            // fails the comparison below, so nothing would count as shown.
            const auto p = channel (image.getPixelAt (at.x + dx, at.y + dy));
            auto along = 0.0f;

            for (int i = 0; i < 3; ++i)
                along += (p[(size_t) i] - bg[(size_t) i]) * (fg[(size_t) i] - bg[(size_t) i]);

            const auto t = along / span;
            auto residual = 0.0f;

            for (int i = 0; i < 3; ++i)
            {
                // What is left once the blend at strength t is taken away, that is, how far the
                // pixel lies off the line. It rejects another colour that happens to be bright
                // enough.
                const auto d = p[(size_t) i] - (bg[(size_t) i] + t * (fg[(size_t) i] - bg[(size_t) i]));
                residual += d * d;
            }

            // Example with a black background and the colour (200, 0, 0): the pixel (100, 10, 0)
            // gives t = 20000 / 40000 = 0.5 and a residual of 10, so it counts. The pixel (50, 0,
            // 0) has no residual but t = 0.25, which is too faint.
            if (t >= 0.3f && std::sqrt (residual) < 20.0f)
                return true;
        }
    }

    return false;
}

// Leaves out the alpha, which near() does not compare either.
juce::String describe (juce::Colour c) { return c.toDisplayString (false); }

// The name goes into both the picture's file name and the name of the test instance.
struct ThemeCase
{
    int theme;
    const char* name;
};

class CanvasRendering : public ::testing::TestWithParam<ThemeCase>
{
protected:
    // The theme is set through a static call and would outlast the test. TearDown also runs after
    // a failed ASSERT, so the tests that follow find the dark theme again.
    void SetUp() override { KalvoTheme::setTheme (GetParam().theme); }
    void TearDown() override { KalvoTheme::setTheme (KalvoTheme::dark); }
};
} // namespace

TEST_P (CanvasRendering, EveryKindOfCardAndCableIsDrawnInTheThemesColours)
{
    EveryKindCanvas scene;
    // Has to come before render(), so that whatever takes its colours from the look and feel is
    // drawn in the theme that SetUp has just chosen.
    scene.rig.lookAndFeel.applyThemeColours();
    const auto image = scene.render();
    writePng (image, juce::String ("canvas-every-kind-") + GetParam().name + ".png");

    // Ten pixels in from the right edge, a spot this layout leaves free of cards. A card placed
    // there would break the check.
    EXPECT_TRUE (near (image.getPixelAt (1590, 500), KalvoTheme::background())) << "canvas background";

    for (auto* node : scene.nodes)
    {
        auto& card = scene.rig.card (*node);
        ASSERT_TRUE (card.isVisible()) << node->name;
        const auto h = (float) card.getHeight();

        const auto stripe =
            image.getPixelAt (scene.onCanvas (card, { 13.0f, 12.0f }).x, scene.onCanvas (card, { 13.0f, 12.0f }).y);
        EXPECT_TRUE (near (stripe, card.getNodeColour(), 10))
            << node->name << " stripe " << describe (stripe) << " wanted " << describe (card.getNodeColour());

        // Measured up from the bottom edge by the card's own height, so the point stays in the
        // lowest strip of a card however tall its kind is.
        const auto fillAt = scene.onCanvas (card, { 30.0f, h - 5.0f });
        const auto fill = image.getPixelAt (fillAt.x, fillAt.y);
        EXPECT_TRUE (near (fill, KalvoTheme::surface()))
            << node->name << " card " << describe (fill) << " wanted " << describe (KalvoTheme::surface());
    }

    for (const auto& c : scene.cables)
    {
        auto& source = scene.rig.card (*c.source);
        auto& target = scene.rig.card (*c.target);
        const auto* cable = scene.findCable (source, target);
        ASSERT_NE (cable, nullptr) << c.source->name << " -> " << c.target->name;

        // The curve starts and ends on the ports the records name...
        const auto start = scene.rig.canvas.getLocalPoint (cable, cable->pointAlongCable (0.0f));
        const auto end = scene.rig.canvas.getLocalPoint (cable, cable->pointAlongCable (1.0f));
        // Compared as unrounded points in canvas coordinates: a curve that ends on a neighbouring
        // port fails, while small float differences pass.
        EXPECT_LT (start.getDistanceFrom (
                       scene.rig.canvas.getLocalPoint (&source, source.getOutputPortPosition (c.sourcePort))),
                   1.0f);
        EXPECT_LT (
            end.getDistanceFrom (scene.rig.canvas.getLocalPoint (&target, target.getInputPortPosition (c.targetPort))),
            1.0f);

        // ...and where no card covers it, it shows in its port type's colour (dashes leave gaps).
        const auto colour = portTypeColour (c.source->getOutputPortType (c.sourcePort));
        int visible = 0, shown = 0;

        // 49 samples from 0.02 to 0.98. The two ends are left out, since they lie on the ports and
        // were checked above.
        for (float t = 0.02f; t < 0.99f; t += 0.02f)
        {
            const auto p = scene.rig.canvas.getLocalPoint (cable, cable->pointAlongCable (t)).roundToInt();

            if (scene.isCovered (p))
                continue;

            // Only samples in the open count, so a cable that runs behind a card is not blamed for
            // the hidden stretch.
            ++visible;
            shown += showsColourNear (image, p, colour, KalvoTheme::background()) ? 1 : 0;
        }

        // Without this a fully covered cable would pass the next check with 0 of 0.
        EXPECT_GE (visible, 2) << c.source->name << " -> " << c.target->name;
        // With 10 samples in sight the bound is 4.5, so at least 5 have to show the colour.
        EXPECT_GE ((float) shown, 0.45f * (float) visible)
            << c.source->name << " -> " << c.target->name << ": " << shown << " of " << visible;

        const auto port = scene.onCanvas (target, target.getInputPortPosition (c.targetPort));
        EXPECT_TRUE (near (image.getPixelAt (port.x, port.y), target.getInputPortColour (c.targetPort), 10))
            << c.target->name << " input port";
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, CanvasRendering,
                          ::testing::Values (ThemeCase { KalvoTheme::dark, "dark" },
                                             ThemeCase { KalvoTheme::light, "light" },
                                             ThemeCase { KalvoTheme::highContrast, "high-contrast" }),
                          [] (const auto& info) {
                              // GoogleTest allows only letters, digits and underscores in these
                              // names, so the hyphen has to go here, while the file name keeps it.
                              // The std::string makes this a comparison of text and not of
                              // pointers.
                              return std::string (info.param.name == std::string ("high-contrast") ? "highContrast"
                                                                                                   : info.param.name);
                          });

// A plain TEST that does not use the fixture of the same name: SetUp does not run, and the
// expected colours are those of the theme in force.
TEST (CanvasRendering, ZoomedOutCardsKeepTheirColoursAndPlaces)
{
    EveryKindCanvas scene;
    scene.rig.canvas.setZoom (0.6f, {});
    const auto image = scene.render();
    writePng (image, "canvas-every-kind-zoom-60.png");

    for (auto* node : scene.nodes)
    {
        auto& card = scene.rig.card (*node);
        const auto drawn = card.getBoundsInParent();

        // The minimap and the zoom pill lie over the cards, so the pixels of a card beneath them
        // could be theirs.
        if (drawn.intersects (scene.rig.canvas.getMinimap().getBounds())
            || drawn.intersects (scene.rig.canvas.getZoomPill().getBounds()))
            continue;

        const auto stripe = scene.onCanvas (card, { 13.0f, 12.0f });
        // The tolerance is 24 here against 10 at full size: scaled to 0.6 the stripe is narrower,
        // and its edges blend into more of what is left.
        EXPECT_TRUE (near (image.getPixelAt (stripe.x, stripe.y), card.getNodeColour(), 24)) << node->name;
        const auto fill = scene.onCanvas (card, { 30.0f, (float) card.getHeight() - 5.0f });
        EXPECT_TRUE (near (image.getPixelAt (fill.x, fill.y), KalvoTheme::surface(), 10)) << node->name;
    }
}

TEST (CanvasRendering, SelectionGroupsAndHintsAreDrawnOnTop)
{
    EveryKindCanvas scene;
    auto& canvas = scene.rig.canvas;
    auto* pattern = scene.nodes.front();
    canvas.selectOnly (&scene.rig.card (*pattern));
    // The drag stays open while the picture is taken, since the hint label checked below belongs
    // to it.
    canvas.portDragStarted (&scene.rig.card (*pattern), 0);
    canvas.portDragged (&scene.rig.card (*pattern), { 300.0f, 180.0f });
    const auto image = scene.render();
    writePng (image, "canvas-selected-dragging.png");

    auto& card = scene.rig.card (*pattern);
    const auto edge = scene.onCanvas (card, { 3.0f, 40.0f });
    EXPECT_TRUE (near (image.getPixelAt (edge.x, edge.y), KalvoTheme::selectionOutline(), 40)) << "selection outline";
    EXPECT_TRUE (canvas.getHintLabel().isVisible());
    EXPECT_TRUE (canvas.getHintLabel().getText().endsWith ("| drag to a highlighted input"));

    // Ends the drag first, so that the second picture shows the group view without a cable in
    // hand. The third node from the end is the group.
    canvas.cancelCableDrag();
    canvas.enterGroupView (scene.nodes[scene.nodes.size() - 3]->idString);
    const auto inside = scene.render();
    writePng (inside, "canvas-inside-group.png");
    EXPECT_TRUE (near (inside.getPixelAt (0, 500), KalvoTheme::accent(), 10)) << "the group view's frame";
}

namespace
{
struct DetailCase
{
    float zoom;
    const char* name;
};

class CanvasLevelOfDetail : public ::testing::TestWithParam<DetailCase>
{
};
} // namespace

TEST_P (CanvasLevelOfDetail, CardsAndCablesShowWhereTheyAreOnBothSidesOfTheDetailZoom)
{
    EveryKindCanvas scene;
    auto& canvas = scene.rig.canvas;
    canvas.setZoom (GetParam().zoom, {});
    // If the canvas limited the zoom to another value, the case could land on the wrong side of
    // the detail limit and still pass.
    ASSERT_NEAR (canvas.getZoom(), GetParam().zoom, 0.001f);
    // Worked out from the zoom the canvas reports, by the same rule as the view, so the
    // expectations follow if the limit is moved.
    const auto plain = ! CanvasView::showsDetail (canvas.getZoom());
    const auto image = scene.render();
    writePng (image, juce::String ("canvas-detail-") + GetParam().name + ".png");

    for (auto* node : scene.nodes)
    {
        auto& card = scene.rig.card (*node);
        const auto drawn = card.getBoundsInParent();

        if (drawn.intersects (canvas.getMinimap().getBounds()) || drawn.intersects (canvas.getZoomPill().getBounds()))
            continue;

        const auto fill = scene.onCanvas (card, { 30.0f, (float) card.getHeight() - 6.0f });
        EXPECT_TRUE (near (image.getPixelAt (fill.x, fill.y), KalvoTheme::surface(), 10))
            << node->name << " card " << describe (image.getPixelAt (fill.x, fill.y));

        if (plain)
        {
            // Far out the whole header is the node's colour, so the kinds stay apart.
            const auto header = scene.onCanvas (card, { (float) card.getWidth() / 2.0f, 14.0f });
            EXPECT_TRUE (near (image.getPixelAt (header.x, header.y), card.getNodeColour(), 10))
                << node->name << " header " << describe (image.getPixelAt (header.x, header.y));
        }
    }

    int cablesInSight = 0;

    for (const auto& c : scene.cables)
    {
        const auto* cable = scene.findCable (scene.rig.card (*c.source), scene.rig.card (*c.target));
        ASSERT_NE (cable, nullptr) << c.source->name << " -> " << c.target->name;
        const auto colour = portTypeColour (c.source->getOutputPortType (c.sourcePort));
        int visible = 0, shown = 0;

        for (float t = 0.02f; t < 0.99f; t += 0.02f)
        {
            const auto p = canvas.getLocalPoint (cable, cable->pointAlongCable (t)).roundToInt();

            if (scene.isCovered (p))
                continue;

            ++visible;
            shown += showsColourNear (image, p, colour, KalvoTheme::background()) ? 1 : 0;
        }

        // Far out some cables lie under the cards or the minimap.
        if (visible < 2)
            continue;

        ++cablesInSight;
        EXPECT_GE ((float) shown, 0.45f * (float) visible)
            << c.source->name << " -> " << c.target->name << ": " << shown << " of " << visible;
    }

    // Cables with fewer than two samples in sight were skipped, so this keeps the loop from
    // passing with hardly anything checked: half of the six have to be judged.
    EXPECT_GE (cablesInSight, 3);

    if (! plain)
        return;

    // Far out the selected card keeps a frame as wide as a pixel or more (the Mixer: clear of
    // the minimap at every zoom).
    const auto mixer =
        std::find_if (scene.nodes.begin(), scene.nodes.end(), [] (auto* n) { return n->getType() == NodeType::mixer; });
    // Has to stop the test here, because the next line dereferences the iterator.
    ASSERT_NE (mixer, scene.nodes.end());
    auto& card = scene.rig.card (**mixer);
    canvas.selectOnly (&card);
    // The first picture was taken before the selection and does not show the frame, so a new one
    // is needed.
    const auto selected = scene.render();
    writePng (selected, juce::String ("canvas-detail-") + GetParam().name + "-selected.png");
    const auto frame = scene.onCanvas (card, { 3.0f, (float) card.getHeight() / 2.0f });
    EXPECT_TRUE (near (selected.getPixelAt (frame.x, frame.y), KalvoTheme::selectionOutline(), 10))
        << "selection frame " << describe (selected.getPixelAt (frame.x, frame.y));
}

// Two cases sit 0.02 on either side of the limit and move along with it; the third is the smallest
// zoom there is. The names are single words, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P (Zooms, CanvasLevelOfDetail,
                          ::testing::Values (DetailCase { CanvasView::detailZoom + 0.02f, "above" },
                                             DetailCase { CanvasView::detailZoom - 0.02f, "below" },
                                             DetailCase { CanvasView::minZoom, "smallest" }),
                          [] (const auto& info) { return std::string (info.param.name); });
