/*
 * Checks that the compact canvas cards show their node's settings, first as text and then as drawn
 * pixels. One table of configured nodes, each with its two expected lines, feeds both the text
 * test and the drawing test; the fixture supplies the MIDI devices that the table's output rows
 * depend on. The drawing test counts pixels that differ from the card's fill in the rows where the
 * lines belong. Splitter cards draw port labels instead, so they are compared before and after a
 * channel change.
 */
#include "CanvasTestSupport.h"
#include "UiTestHelpers.h"
#include "support/FakeMidiDevices.h"
#include "ui/canvas/BadgeNodeComponent.h"
#include "ui/canvas/MidiSplitterNodeComponent.h"
#include "ui/canvas/NodeComponentFactory.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/io/OscInputNode.h"
#include "composition/io/OscOutputNode.h"

using namespace kalvo;
using kalvo::test::GenericNode;

namespace
{
/** A node set up as a user left it, with the lines its card should show. */
struct LinesCase
{
    juce::String name;
    std::unique_ptr<CompositionNode> node;
    // An empty line means that the card must draw nothing in that row.
    juce::String mainLine, secondLine;
};

// Builds new nodes on every call, so the tests that use the table share no state. Each entry owns
// its node, and a card made for it must not outlive the entry.
std::vector<LinesCase> makeLinesCases()
{
    std::vector<LinesCase> cases;
    const auto add = [&cases] (const char* name, std::unique_ptr<CompositionNode> node, const char* main,
                               const char* second) {
        cases.push_back ({ name, std::move (node), main, second });
    };

    add ("audio-input", std::make_unique<AudioInputNode>(), "Gain: 0.0 dB", "Host Audio");
    auto mono = std::make_unique<AudioInputNode>();
    mono->setGainDb (-3.5f);
    mono->inputDevice = "Studio In";
    mono->monoInput = true;
    add ("audio-input-mono", std::move (mono), "Gain: -3.5 dB", "Studio In (Mono)");

    // Unlike the generic audio input at the end of the table, this type gets its lines without a
    // dedicated node class.
    add ("link-audio-input", std::make_unique<GenericNode> (NodeType::linkAudioInput), "Gain: 0.0 dB",
         "No LinkAudio source");

    auto cc = std::make_unique<MidiCCOutNode>();
    cc->setCCNumber (74);
    cc->setChannel (3);
    // The card shows whole numbers: 100.4 reads "100".
    cc->setValue (100.4f);
    add ("cc-out", std::move (cc), "CC 74  Ch 3", "100");

    add ("midi-input-all", std::make_unique<MidiInputNode>(), "All Channels", "MIDI Devices");
    auto channel5 = std::make_unique<MidiInputNode>();
    channel5->midiChannel = 5;
    add ("midi-input-5", std::move (channel5), "Ch 5", "MIDI Devices");

    const auto output = [] (const char* identifier, int channel)
    {
        auto node = std::make_unique<MidiOutputNode>();
        node->setMidiChannel (channel);
        node->setDeviceIdentifier (identifier);
        return node;
    };
    // "#host" is not a device name but stands for the host, so no plugged-in device is needed.
    add ("midi-output-host", output ("#host", 2), "Host (DAW)", "Ch 2");
    // The fixture has no such device, so the name gives way to "No Device" while the channel is
    // still shown.
    add ("midi-output-unplugged", output ("gone-device", 1), "No Device", "Ch 1");
    add ("midi-output-short", output ("synth-a", 4), "synth-a", "Ch 4");
    // The 20-character identifier is cut to its first 16 characters plus two dots.
    add ("midi-output-long", output ("usb-midi-interface-2", 16), "usb-midi-interfa..", "Ch 16");

    auto oscIn = std::make_unique<OscInputNode>();
    oscIn->noteAddress = "/synth/note";
    add ("osc-input", std::move (oscIn), "IN", "/synth/note");
    // Without a target host of its own, the node falls back to the global sender.
    add ("osc-output-global", std::make_unique<OscOutputNode>(), "OUT", "Global Sender");
    auto oscOut = std::make_unique<OscOutputNode>();
    oscOut->setTargetHost ("10.0.0.5");
    add ("osc-output-host", std::move (oscOut), "OUT", "10.0.0.5");

    add ("splitter", std::make_unique<MidiSplitterNode>(), "", "");
    // A node of another class behind the type code: the card shows no lines rather than guessing.
    add ("audio-input-generic", std::make_unique<GenericNode> (NodeType::audioInput), "", "");
    return cases;
}

/** Devices for the MIDI output cases: two plugged in, "gone-device" not. */
struct BadgeCard : public ::testing::Test
{
    BadgeCard()
    {
        // These identifiers must match the ones in makeLinesCases, or those rows would read "No
        // Device".
        devices.addOutput ("synth-a");
        devices.addOutput ("usb-midi-interface-2");
    }

    test::FakeMidiDevices devices;
    KalvoLookAndFeel lookAndFeel;
};

/** Pixels of the area that stand out from the card's fill (text). */
int countInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour fill)
{
    // A pixel counts when its red, green and blue differences add up to more than 60: 21 in each
    // channel (63) counts, 20 in each (60) does not.
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += std::abs (p.getRed() - fill.getRed()) + std::abs (p.getGreen() - fill.getGreen())
                             + std::abs (p.getBlue() - fill.getBlue())
                         > 60
                     ? 1
                     : 0;
        }

    return n;
}
} // namespace

TEST_F (BadgeCard, EachCardSaysWhatItsNodeIsSetTo)
{
    for (auto& c : makeLinesCases())
    {
        auto card = createNodeComponent (c.node.get(), nullptr);
        auto* badge = dynamic_cast<BadgeNodeComponent*> (card.get());
        // Stops at the first node type for which the factory makes some other component.
        ASSERT_NE (badge, nullptr) << c.name;
        EXPECT_EQ (badge->getMainLine(), c.mainLine) << c.name;
        EXPECT_EQ (badge->getSecondLine(), c.secondLine) << c.name;
    }
}

TEST_F (BadgeCard, TheLinesAreDrawnUnderTheBadge)
{
    for (auto& c : makeLinesCases())
    {
        SCOPED_TRACE (c.name.toStdString());
        auto card = createNodeComponent (c.node.get(), nullptr);
        card->setLookAndFeel (&lookAndFeel);
        // At scale 1 the picture's pixels match the card's own coordinates, which the rows below
        // rely on.
        const auto image = card->createComponentSnapshot (card->getLocalBounds(), true, 1.0f);
        card->setLookAndFeel (nullptr);
        test::savePng (image, "badge-card-" + c.name);

        // A 90 px card: the body starts 30 px down; under the 20 px badge row the main line
        // takes 14 px from y 54 and the second line 12 px below it (the OSC lines 2 px lower).
        const auto osc = c.node->getType() == NodeType::oscInput || c.node->getType() == NodeType::oscOutput;
        const auto top = osc ? 56 : 54;
        // Leaves 18 px free at either side, matching the rows' left edge at x = 18.
        const auto width = card->getWidth() - 36;
        const juce::Rectangle<int> mainRow (18, top, width, 14), secondRow (18, top + 14, width, 12);
        // Sampled at x = 12, left of where the rows begin, so text cannot be taken for the fill.
        const auto fill = image.getPixelAt (12, top + 7);

        if (c.node->getType() == NodeType::midiSplitter)
            continue; // its rows hold the port labels, checked on their own

        // Comparing two truths checks both directions: a line with text needs more than 15 such
        // pixels, and an empty one may not have more.
        EXPECT_EQ (countInk (image, mainRow, fill) > 15, c.mainLine.isNotEmpty());
        EXPECT_EQ (countInk (image, secondRow, fill) > 15, c.secondLine.isNotEmpty());
    }
}

TEST_F (BadgeCard, SplitterOutputsAreLabelledWithTheirChannels)
{
    MidiSplitterNode splitter;
    // Channel 0 stands for all channels. The other ports keep their defaults, 1, 3 and 4.
    splitter.setPortChannel (1, 0);
    MidiSplitterNodeComponent card (&splitter);
    card.setLookAndFeel (&lookAndFeel);
    const auto render = [&card] { return card.createComponentSnapshot (card.getLocalBounds(), true, 1.0f); };
    const std::vector<juce::String> expected { "in Ch 1", "in All", "in Ch 3", "in Ch 4" };

    ASSERT_EQ (card.getNumOutputs(), 4);
    const auto before = render();
    test::savePng (before, "badge-card-splitter-labels");

    // Port 1 goes from every channel to channel 9, the others to every channel.
    for (int p = 0; p < 4; ++p)
    {
        // Each label is checked before its own port changes in the same pass, so the expected
        // texts are those of the first picture.
        EXPECT_EQ (card.getPortChannelLabel (p), expected[(size_t) p]);
        // Every port gets a different setting from before, as the comparison below needs each
        // label to change.
        splitter.setPortChannel (p, p == 1 ? 9 : 0);
    }

    EXPECT_EQ (card.getPortChannelLabel (1), "in Ch 9");
    EXPECT_EQ (card.getPortChannelLabel (2), "in All");
    const auto after = render();
    card.setLookAndFeel (nullptr);

    // Each label sits right-aligned in the box that ends 8 px before its port's centre.
    for (int p = 0; p < 4; ++p)
    {
        // For a port centred at 150, 50 the box covers x 108 to 142 and y 44 to 56.
        const auto centre = card.getOutputPortPosition (p).roundToInt();
        const auto label = juce::Rectangle<int> (centre.x - 42, centre.y - 6, 34, 12);
        EXPECT_FALSE (test::samePixels (before.getClippedImage (label), after.getClippedImage (label))) << "port " << p;
        // Shifted 40 px, the 34 px box ends 6 px short of the label's own, so a text running too
        // far left would show up here.
        EXPECT_TRUE (test::samePixels (before.getClippedImage (label.translated (-40, 0)),
                                       after.getClippedImage (label.translated (-40, 0))))
            << "nothing changes left of the label, port " << p;
    }
}
