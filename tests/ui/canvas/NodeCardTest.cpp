/*
 * Checks the cards that stand for nodes on the canvas: their ports, sizes, labels, accessibility
 * texts and painted pictures. Geometry tests build a card directly or through a CanvasRig, change
 * the node and then ask the card to refresh or resize before reading it. Picture tests take
 * snapshots before and after a change, with a frame tick between, and compare pixels. The last
 * test does the same while a second thread advances playback, so what it reads is shared under the
 * graph lock.
 */
#include "UiTestHelpers.h"
#include "CanvasTestSupport.h"
#include "support/MouseEvents.h"
#include "ui/canvas/GroupIONodeComponent.h"
#include "ui/canvas/GroupNodeComponent.h"
#include "ui/canvas/LiveCodeNodeComponent.h"
#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/canvas/MixerNodeComponent.h"
#include "ui/canvas/PluginNodeComponent.h"
#include "ui/canvas/TransformerNodeComponent.h"
#include "ui/widgets/UiFrameClock.h"
#include "composition/generators/LiveCode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "composition/transformers/Arpeggiator.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/TransposeTransformer.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
// A plain card with a chosen number of inputs. The base constructor runs before numInputs is set
// and can't reach this override, so the size made there doesn't depend on the number passed in.
class CardWithInputs : public NodeComponent
{
public:
    CardWithInputs (CompositionNode* n, int inputs) : NodeComponent (n), numInputs (inputs) {}
    int getNumInputs() const override { return numInputs; }
    int numInputs;
};

bool differs (const juce::Image& a, const juce::Image& b) { return ! test::samePixels (a, b); }

} // namespace

TEST (NodeCard, PortsSpreadEvenlyDownTheEdges)
{
    GenericNode node (NodeType::transformer);
    // Port i of n sits at height x (i + 1) / (n + 1). On a card 100 high, the second of three
    // inputs is at 100 x 2 / 4 = 50 and the first of four at 100 x 1 / 5 = 20.
    const std::pair<int, std::vector<float>> cases[] = { { 1, { 50.0f } },
                                                         { 3, { 25.0f, 50.0f, 75.0f } },
                                                         { 4, { 20.0f, 40.0f, 60.0f, 80.0f } } };

    for (const auto& [n, ys] : cases)
    {
        CardWithInputs card (&node, n);
        // The expected positions are worked out for this height, so another default height would
        // make them all meaningless.
        ASSERT_EQ (card.getHeight(), 100);

        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (card.getInputPortPosition (i), juce::Point<float> (6.0f, ys[(size_t) i])) << n << " inputs";
            // The probe is on the card's left edge and one pixel below the port, so an exact hit
            // isn't needed to find it.
            EXPECT_EQ (card.findNearestInputPort ({ 0.0f, ys[(size_t) i] + 1.0f }), i);
        }
    }

    CardWithInputs card (&node, 1);
    EXPECT_EQ (card.getOutputPortPosition (0), juce::Point<float> (134.0f, 50.0f));
}

TEST (NodeCard, PortHitRadiiGrowWhenZoomedOut)
{
    test::CanvasRig rig;
    auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 0.0f, 0.0f);
    auto& card = rig.card (node);

    struct Case
    {
        int width;
        float zoom, radius, inputRadius;
    };

    // The radius fits 11 / zoom with 11 as its floor: zoom 0.5 gives 22, and zoom 2 stays at 11
    // instead of 5.5. On a narrow card the general radius is held to a third of the width, 90 / 3
    // = 30, while the input radius still reaches 44. At width 20 the floor wins over the third.
    const Case cases[] = { { 140, 0.5f, 22.0f, 22.0f },
                           { 140, 2.0f, 11.0f, 11.0f },
                           { 140, 0.25f, 44.0f, 44.0f },
                           { 90, 0.25f, 30.0f, 44.0f },
                           { 20, 1.0f, 11.0f, 11.0f } };

    for (const auto& c : cases)
    {
        card.setSize (c.width, 100);
        rig.canvas.setZoom (c.zoom, {});
        EXPECT_FLOAT_EQ (card.getPortHitRadius(), c.radius) << c.width << " at " << c.zoom;
        EXPECT_FLOAT_EQ (card.getInputPortHitRadius(), c.inputRadius) << c.width << " at " << c.zoom;
    }
}

TEST (NodeCard, PortLabelsNameMixerChannelsBusesAndGenericPorts)
{
    MixerNode mixer;
    MixerNodeComponent mixerCard (&mixer, nullptr);
    // Port indices count from 0 and the texts from 1, so port 2 reads as channel 3. The inputs
    // after the eight channels are the bus returns, which start again at 1.
    EXPECT_EQ (mixerCard.getPortLabel (true, 2), "Audio in / channel 3");
    EXPECT_EQ (mixerCard.getPortLabel (true, 8), "Bus 1 return");
    EXPECT_EQ (mixerCard.getPortLabel (true, 9), "Bus 2 return");
    EXPECT_EQ (mixerCard.getPortLabel (false, 1), "Bus 2 send");

    TransposeTransformer transpose;
    // With two inputs the label carries a number; the single output below has none.
    transpose.numInputs = 2;
    TransformerNodeComponent transposeCard (&transpose);
    EXPECT_EQ (transposeCard.getPortLabel (true, 1), "MIDI in 2");
    EXPECT_EQ (transposeCard.getPortLabel (false, 0), "MIDI out");

    GenericNode slicer (NodeType::slicer);
    CardWithInputs slicerCard (&slicer, 2);
    EXPECT_EQ (slicerCard.getPortLabel (true, 1), "Audio in 2");

    GenericNode input (NodeType::audioInput);
    NodeComponent inputCard (&input);
    EXPECT_EQ (inputCard.getPortLabel (false, 0), "Audio out");
}

TEST (NodeCard, ACardWithoutANodeAnswersNeutrally)
{
    // A card may exist without a node, so each of these getters needs an answer that doesn't read
    // it.
    NodeComponent card (nullptr);
    EXPECT_EQ (card.getTooltip(), "");
    EXPECT_EQ (card.getPortLabel (true, 0), "");
    EXPECT_EQ (card.getInputPortColour (0), KalvoTheme::unknownPort());
    EXPECT_EQ (card.getNodeColour(), KalvoTheme::surface());

    auto handler = card.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Node");
}

TEST (NodeCard, AccessibilityCountsTheConnections)
{
    GenericNode a (NodeType::pattern), b (NodeType::transformer), c (NodeType::transformer), d (NodeType::pattern);
    a.displayName = "Lead";
    // Both of the first two records leave through port 0 of the same node, yet the description
    // says 2 outputs: it counts connections, not ports. The third record is the single incoming
    // one, which also takes the singular word.
    test::record (a, 0, b, 0);
    test::record (a, 0, c, 0);
    test::record (d, 0, a, 0);
    NodeComponent card (&a);
    auto handler = card.createAccessibilityHandler();
    EXPECT_EQ (handler->getTitle(), "Lead");
    EXPECT_EQ (handler->getDescription(), "Pattern, 2 outputs, 1 input");
    EXPECT_FALSE (handler->getCurrentState().isSelected());
    // The handler was made before the selection changed, so its state has to be read from the card
    // at each query and not stored at creation.
    card.setSelected (true);
    EXPECT_TRUE (handler->getCurrentState().isSelected());
}

TEST (NodeCard, PluginOutputsCoverOfferedAndPatchedPairs)
{
    test::CanvasRig rig;
    auto& synth = rig.addInstrument (0.0f, 0.0f, "Synth", 8);
    auto& card = dynamic_cast<PluginNodeComponent&> (rig.card (synth));
    // The instrument is made with 8, and every two of those share one output: 8 / 2 = 4. At 18
    // pixels a port plus 18, four ports need 18 x 4 + 18 = 90.
    EXPECT_EQ (card.getNumOutputs(), 4);
    card.refreshFromNode();
    EXPECT_EQ (card.getHeight(), 90);

    // A pair the plug-in no longer offers stays while a connection uses it.
    auto& mixer = rig.add (std::make_unique<MixerNode>(), 400.0f, 0.0f);
    // The record uses output 5, so the card must show ports 0 to 5, six in all, though the
    // instrument still offers four. Dropping the extra ports would leave the cable without an end.
    test::record (synth, 5, mixer, 0);
    EXPECT_EQ (card.getNumOutputs(), 6);
    // The port count follows the records at once, while the height is compared after a refresh.
    card.refreshFromNode();
    EXPECT_EQ (card.getHeight(), 18 * 6 + 18);
    // Port 3 is the last one offered. Port 5 is there just for the existing connection, so it
    // counts as unavailable.
    EXPECT_TRUE (card.isOutputPortAvailable (3));
    EXPECT_FALSE (card.isOutputPortAvailable (5));
}

TEST (NodeCard, EffectInputsFollowSidechainAndMidi)
{
    test::CanvasRig rig;
    struct Case
    {
        bool sidechain, midi;
        int inputs;
    };

    // One input is there in any case, and the sidechain and MIDI add one each, so both together
    // give 1 + 1 + 1 = 3.
    for (const auto& c :
         { Case { false, false, 1 }, Case { true, false, 2 }, Case { false, true, 2 }, Case { true, true, 3 } })
    {
        auto& fx = rig.addEffect (0.0f, 0.0f, "Fx", c.sidechain, c.midi);
        EXPECT_EQ (rig.card (fx).getNumInputs(), c.inputs) << c.sidechain << c.midi;
    }
}

TEST (NodeCard, CardsGrowWithTheirPorts)
{
    MixerNode mixer;
    mixer.channelCount = 16;
    MixerNodeComponent big (&mixer, nullptr);
    EXPECT_EQ (big.getBounds().getWidth(), 120);
    EXPECT_EQ (big.getHeight(), 320);
    // The count is a plain field on the node, so the card is told to work out its size again after
    // the write.
    mixer.channelCount = 2;
    big.updateSize();
    EXPECT_EQ (big.getHeight(), 100);

    // A splitter offers the ports it is set to, wired or not.
    MidiSplitterNode splitter;
    MidiSplitterNodeComponent splitterCard (&splitter);
    EXPECT_EQ (splitterCard.getNumOutputs(), 4);
    EXPECT_EQ (splitterCard.getHeight(), 116);

    // The heights fit 24 pixels a port plus 20, with a floor of 90. Three ports give 24 x 3 + 20 =
    // 92 and sixteen give 404, while one port would give 44 and is raised to 90. Going from 16
    // back to 3 also shows that the card shrinks again.
    for (const auto& [ports, height] : { std::pair { 1, 90 }, std::pair { 16, 404 }, std::pair { 3, 92 } })
    {
        splitter.setNumPorts (ports);
        // The card takes over the new size here, after the splitter has its new port count.
        splitterCard.refreshFromNode();
        EXPECT_EQ (splitterCard.getNumOutputs(), ports);
        EXPECT_EQ (splitterCard.getHeight(), height) << ports << " ports";
    }

    // Without a splitter the card falls back to one output and the smallest height.
    MidiSplitterNodeComponent withoutNode (nullptr);
    EXPECT_EQ (withoutNode.getNumOutputs(), 1);
    EXPECT_EQ (withoutNode.getHeight(), 90);
}

TEST (NodeCard, AShortDragDropsWithoutModifiers)
{
    test::CanvasRig rig;
    auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 100.0f, 100.0f);
    auto& card = rig.card (node);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const juce::Point<float> body (70.0f, 60.0f);

    // Ctrl is held in both rounds and the distance alone differs. At 4 pixels the gesture still
    // counts as a click and the drop carries no modifiers; from 5 pixels on it counts as a drag
    // and ctrl is kept.
    for (const auto& [distance, expected] :
         { std::pair { 4.0f, 0 }, std::pair { 5.0f, (int) juce::ModifierKeys::ctrlModifier } })
    {
        card.mouseDown (test::mouseEventOn (card, body, body, ctrl));
        card.mouseDrag (test::mouseEventOn (card, body + juce::Point<float> (distance, 0.0f), body, ctrl));
        // The release repeats the last drag position and the original press point, so the distance
        // measured at the drop is the one under test.
        card.mouseUp (test::mouseEventOn (card, body + juce::Point<float> (distance, 0.0f), body, ctrl));
        EXPECT_EQ (card.dropModifiers, expected) << distance;
    }
}

TEST (GroupCard, PortsStandForTheTerminalPortsTheRecordsUse)
{
    test::CanvasRig rig;
    auto& group = rig.add (std::make_unique<GenericNode> (NodeType::group), 300.0f, 100.0f);
    auto& input = rig.add (std::make_unique<GenericNode> (NodeType::groupInput), 0.0f, 0.0f);
    auto& member = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 200.0f, 0.0f);
    auto& outside = rig.add (std::make_unique<GenericNode> (NodeType::pattern), 0.0f, 100.0f);
    // Membership is set by writing the group's id string into the node; the outside node keeps its
    // own groupId and so stays beyond the border.
    input.groupId = member.groupId = group.idString;

    // Port 0 of the terminal was disconnected; the outside source still enters on port 1,
    // and port 2 is used inside only.
    test::record (outside, 0, input, 1);
    test::record (input, 1, member, 0);
    test::record (input, 2, member, 0);
    // The records were written straight into the nodes, so the canvas has to look at them again
    // before the box and its cables can be checked.
    rig.canvas.refreshGroupVisibility();

    auto& box = dynamic_cast<GroupNodeComponent&> (rig.card (group));
    // The count is the highest port in use plus one, 2 + 1 = 3. Port 0 has no record but keeps its
    // place, because closing the gap would shift ports 1 and 2 away from the numbers stored in the
    // records.
    EXPECT_EQ (box.getNumInputs(), 3);
    EXPECT_EQ (box.getNumMembers(), 2);
    // Port 2 feeds the member's input 0, so the box shows that input's type on its own side.
    EXPECT_EQ (box.getInputPortType (2), member.getInputPortType (0));

    // One of the three records crosses the border of the group, so one cable is drawn to the box.
    // The size is asserted first because front() on an empty vector is undefined.
    ASSERT_EQ (rig.canvas.getGroupCables().size(), 1u);
    const auto& cable = *rig.canvas.getGroupCables().front();
    EXPECT_EQ (cable.getSource(), &rig.card (outside));
    EXPECT_EQ (cable.getDestination(), &box);
    EXPECT_EQ (cable.getDestinationPort(), 1) << "drawn to the port the records use";
}

TEST (GroupCard, BoxesSizeByTheirPorts)
{
    test::CanvasRig rig;
    auto& empty = rig.add (std::make_unique<GenericNode> (NodeType::group), 0.0f, 0.0f);
    rig.canvas.refreshGroupVisibility();
    // A sum of 0 means neither side has a port, as no terminal belongs to this group yet. The box
    // then keeps its smallest size.
    EXPECT_EQ (rig.card (empty).getNumInputs() + rig.card (empty).getNumOutputs(), 0);
    EXPECT_EQ (rig.card (empty).getBounds().getWidth(), 160);
    EXPECT_EQ (rig.card (empty).getHeight(), 70);

    auto& group = rig.add (std::make_unique<GenericNode> (NodeType::group), 0.0f, 300.0f);
    auto& output = rig.add (std::make_unique<GenericNode> (NodeType::groupOutput), 0.0f, 0.0f);
    output.groupId = group.idString;

    // The targets stay outside the group, so each of the six records crosses its border through a
    // different output port.
    for (int k = 0; k < 6; ++k)
    {
        auto& target = rig.add (std::make_unique<GenericNode> (NodeType::midiOutput), 500.0f, 80.0f * (float) k);
        test::record (output, k, target, 0);
    }

    rig.canvas.refreshGroupVisibility();
    EXPECT_EQ (rig.card (group).getNumOutputs(), 6);
    // This fits 18 pixels a port plus 30: 18 x 6 + 30 = 138, well over the 70 of a box without
    // ports.
    EXPECT_EQ (rig.card (group).getHeight(), 138);
    EXPECT_EQ (rig.canvas.getGroupCables().size(), 6u);
}

TEST (GroupCard, TerminalsCountTheirPorts)
{
    GenericNode in (NodeType::groupInput), out (NodeType::groupOutput), other (NodeType::transformer);
    GroupIONodeComponent inCard (&in), outCard (&out);
    // An input terminal shows no inputs on its card, as sources reach it through the group's box.
    // It offers one output even before anything is wired to it.
    EXPECT_TRUE (inCard.isInputTerminal());
    EXPECT_EQ (inCard.getNumInputs(), 0);
    EXPECT_EQ (inCard.getNumOutputs(), 1);

    // A single record on port 2 is enough for three inputs, since ports 0 and 1 below it are
    // counted too.
    test::record (other, 0, out, 2);
    outCard.refreshFromNode();
    EXPECT_EQ (outCard.getNumInputs(), 3);
    EXPECT_EQ (outCard.getNumOutputs(), 0);
    EXPECT_EQ (outCard.getHeight(), 18 * 3 + 30);
}

TEST (NodeCard, ARenamedOrFrozenNodeRedrawsItsPicture)
{
    test::CanvasRig rig;
    auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 400, 300, "Short");
    // The comparison is limited to the top 26 pixels, so a change in the body can't stand in for a
    // redrawn title.
    const auto header = rig.card (node).getBoundsInParent().withHeight (26);
    const auto before = rig.canvas.createComponentSnapshot (header);

    node.displayName = "A much longer title";
    // The name is written to the node without telling the card. The frame tick is where the canvas
    // finds out, and without it the snapshot could show the kept picture.
    rig.canvas.tickFrame (1.0);
    const auto renamed = rig.canvas.createComponentSnapshot (header);

    node.setFrozen (true);
    rig.canvas.tickFrame (1.1);
    const auto frozen = rig.canvas.createComponentSnapshot (header);

    EXPECT_TRUE (differs (before, renamed));
    EXPECT_TRUE (differs (renamed, frozen));
    // Forcing the alpha to 1 compares the colour alone, whatever the opacity of the stripe.
    EXPECT_EQ (frozen.getPixelAt (13, 12).withAlpha (1.0f), KalvoTheme::defaultCycleColour()) << "frozen stripe";
}

TEST (NodeCard, AShownCanvasRedrawsARenamedCardAtTheNextFrameOfTheSharedClock)
{
    test::CanvasRig rig;
    auto& node = rig.add (std::make_unique<GenericNode> (NodeType::transformer), 400, 300, "Short");
    // A JUCE component counts as showing when it is visible and has a window of its own or a
    // parent that is showing. Both calls are therefore needed before the canvas is really shown.
    rig.canvas.addToDesktop (0);
    rig.canvas.setVisible (true);
    const auto header = rig.card (node).getBoundsInParent().withHeight (26);
    const auto before = rig.canvas.createComponentSnapshot (header);

    node.displayName = "A much longer title";
    // Calling the timer by hand gives one frame at once, with no message loop to wait for, and
    // goes through the shared clock instead of the canvas's own tickFrame().
    UiFrameClock::Pump::instance().timerCallback();
    EXPECT_TRUE (differs (before, rig.canvas.createComponentSnapshot (header)));

    rig.canvas.removeFromDesktop();
}

TEST (NodeCard, APatternsNotesStayInsideItsBody)
{
    // Two pitches a semitone apart (the fewest rows) and a wide spread: the highest
    // note's row ends at the body's top, never over the title.
    for (const auto& pitches : { std::vector<int> { 60, 61 }, std::vector<int> { 48, 55, 72 } })
    {
        test::CanvasRig rig;
        auto pattern = std::make_unique<Pattern>();
        for (size_t i = 0; i < pitches.size(); ++i)
            pattern->addNote ({ (double) i, 1.0, pitches[i] });
        auto& node = rig.add (std::move (pattern), 400, 300, "Seen");
        const auto card = rig.card (node).getBoundsInParent();
        const auto image = rig.canvas.createComponentSnapshot (card);

        const auto accent = KalvoTheme::accent();
        // Pixels of the accent colour are counted above and below row 26, where the title ends.
        // Setting both alphas to 1 leaves the colour values as the test, which must match exactly.
        int inTitle = 0, inBody = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).withAlpha (1.0f) == accent.withAlpha (1.0f))
                    ++(y < 26 ? inTitle : inBody);

        EXPECT_EQ (inTitle, 0) << pitches.size() << " pitches";
        // This guards the check before it: a card that drew no notes at all would also have none
        // in its title.
        EXPECT_GT (inBody, 0) << pitches.size() << " pitches";
    }
}

TEST (NodeCard, ALiveCodeCardShowsItsCodeAndMarksCodeThatDoesNotParse)
{
    /** Pixels of the area whose nearest colour among the card's own is this one. */
    const auto countNearest = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // Smoothed text edges are blends that match no colour exactly, so each pixel is given to
        // the closest entry. An entry of this list that is missing would send its pixels to a
        // neighbour and falsify the counts. On a tie std::min_element keeps the earlier entry.
        const juce::Colour palette[] = { KalvoTheme::codeBackground(), KalvoTheme::codeOutline(),
                                         KalvoTheme::codeText(),       KalvoTheme::error(),
                                         KalvoTheme::textDim(),        KalvoTheme::surface() };
        // The colour channels are promoted to int before the subtraction, so a difference can be
        // negative and std::abs makes it count.
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
        };
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                const auto* nearest =
                    std::min_element (std::begin (palette), std::end (palette),
                                      [&] (auto a, auto b) { return distance (p, a) < distance (p, b); });
                n += *nearest == colour ? 1 : 0;
            }
        return n;
    };

    struct Case
    {
        const char* code;
        bool showsText, marked;
    };

    // The three rows are no code, code that parses and code with a bracket left open. The last is
    // still shown as text besides being marked.
    const Case cases[] = {
        { "", false, false },
        { "c4 e4 g4 <b4 d5>\n[c3 c3] ~ c3*2", true, false },
        { "c4 e4 g4 [b4 d5 f5 a5", true, true },
    };

    for (const auto& c : cases)
    {
        test::CanvasRig rig;
        auto liveCode = std::make_unique<LiveCode>();
        liveCode->setCode (c.code);
        auto& node = rig.add (std::move (liveCode), 400, 300, "Live");
        auto* card = dynamic_cast<LiveCodeNodeComponent*> (&rig.card (node));
        ASSERT_NE (card, nullptr) << "a card of its own";
        // No frame has been ticked yet, so a new card must already have the code its node came
        // with.
        EXPECT_EQ (card->getShownCode(), juce::String (c.code));

        const auto image = rig.canvas.createComponentSnapshot (card->getBoundsInParent());
        test::savePng (image, juce::String ("card-live-code-") + (c.marked ? "error" : c.showsText ? "code" : "empty"));
        // The body between the ports: the code panel with its outline.
        const auto body = image.getBounds().withTrimmedTop ((int) NodeComponent::headerHeight).reduced (8, 0);
        // The limits of 20 and 100 leave room for stray blended pixels. Comparing the outcome with
        // a bool tests both directions, so an empty card must stay under the limit as well.
        EXPECT_EQ (countNearest (image, body, KalvoTheme::codeText()) > 20, c.showsText) << "'" << c.code << "'";
        EXPECT_EQ (countNearest (image, body, KalvoTheme::error()) > 100, c.marked) << "'" << c.code << "'";
    }

    // Edited text shows at the next frame.
    test::CanvasRig rig;
    auto& node = rig.add (std::make_unique<LiveCode>(), 400, 300, "Live");
    auto* card = dynamic_cast<LiveCodeNodeComponent*> (&rig.card (node));
    ASSERT_NE (card, nullptr);
    // This time the code changes after the card was made, so the card learns of it in the tick
    // that follows.
    node.setCode ("a b");
    rig.canvas.tickFrame (1.0);
    EXPECT_EQ (card->getShownCode(), "a b");
}

TEST (NodeCard, PlayheadsAndStepsMoveOnTheCardsWhileTheClockPlaysOnItsOwnThread)
{
    // The clock thread moves the lanes, their sounding notes and the step positions under
    // the graph lock while the canvas reads them for every frame.
    test::CanvasRig rig;
    auto pattern = std::make_unique<Pattern>();
    // Sixteen notes a quarter beat apart cover four beats. Each lasts 0.2, so it ends before the
    // next begins, and the pitches run from 60 to 71 before starting again at 60.
    for (int i = 0; i < 16; ++i)
        pattern->addNote ({ i * 0.25, 0.2, 60 + i % 12 });
    auto& lanes = rig.add (std::move (pattern), 100, 100, "Lanes");
    // Lane 0 keeps its settings. The others run at half their index, so lane 1 plays at 0.5 and
    // lane 2 at 1.0, which sets their playheads apart.
    for (int lane = 1; lane < Pattern::numLanes; ++lane)
    {
        auto settings = lanes.getLaneSettings (lane);
        settings.enabled = true;
        settings.speedRatio = 0.5f * (float) lane;
        lanes.setLaneSettings (lane, settings);
    }
    auto rhythm = std::make_unique<Rhythm>();
    for (int step = 0; step < 16; ++step)
        rhythm->setHit (step % Rhythm::numLanes, step * 0.25, 0.8f);
    auto& drums = rig.add (std::move (rhythm), 400, 100, "Drums");
    // Patterns and rhythms play once their notes go somewhere.
    auto& sink = rig.add (std::make_unique<TransposeTransformer>(), 700, 100, "Sink");
    rig.project().connectNodes (&lanes, 0, &sink, 0);
    rig.project().connectNodes (&drums, 0, &sink, 0);
    auto& arpeggio = rig.add (std::make_unique<Arpeggiator>(), 100, 400, "Arp");
    auto& euclid = rig.add (std::make_unique<EuclideanRhythm>(), 400, 400, "Euclid");
    // The list type is spelled out because pointers to two different classes would not deduce to
    // one common type.
    for (auto* held : std::initializer_list<Transformer*> { &arpeggio, &euclid })
        for (const auto pitch : { 60, 64, 67 })
        {
            // Notes are handed over with the node's graph lock held, and the lock is released
            // again after each one.
            const CompositionNode::ScopedGraphLock sl (*held);
            held->receiveNoteEvent ({ { 0.0, 1.0, pitch }, true });
        }

    std::vector<CompositionNode*> nodes { &lanes, &drums, &arpeggio, &euclid };
    // The reference pictures are taken before playback starts, so any later difference comes from
    // playing. They keep the order of nodes, and the index i ties the lists together below.
    std::vector<juce::Image> first;
    for (auto* node : nodes)
        first.push_back (rig.canvas.createComponentSnapshot (rig.card (*node).getBoundsInParent()));

    rig.project().startPlayback();
    // The flag is written by the test and read by the clock thread, so it has to be atomic.
    std::atomic<bool> stop { false };
    std::thread clock (
        [&]
        {
            while (! stop.load())
            {
                rig.projectRig.advanceMs (4);
                std::this_thread::yield(); // as the clock's thread lets others have the lock between ticks
            }
        });

    // Once set, an entry stays set: a playhead can come round to where it began and look like the
    // first picture again, and the cards needn't differ at the same moment. This thread alone
    // touches the list.
    std::vector<bool> moved (nodes.size(), false);
    const auto allMoved = [&moved] { return std::all_of (moved.begin(), moved.end(), [] (bool m) { return m; }); };
    test::pumpUntil (
        [&]
        {
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                auto& card = rig.card (*nodes[i]);
                card.refreshFromNode();
                moved[i] =
                    moved[i] || differs (rig.canvas.createComponentSnapshot (card.getBoundsInParent()), first[i]);
            }
            return allMoved();
        });

    // The thread must be joined before the rig it uses goes away, and destroying a joinable
    // std::thread ends the program. That is why no ASSERT, which would return early, stands
    // between its start and the join, and why the results are judged last.
    stop = true;
    clock.join();
    rig.project().stopPlayback();
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE (moved[i]) << nodes[i]->displayName << " showed nothing of its playing";
}
