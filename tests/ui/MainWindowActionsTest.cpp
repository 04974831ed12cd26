/*
 * Exercises the main window's editing actions from request to result: adding, wiring, deleting,
 * copying, grouping, replacing and importing nodes, then card placement, the toolbar, the palette
 * and scenes. A typical test adds nodes through the fixture, fires an action on the helper object
 * that the window hands out for it, and compares the nodes' connection lists, the canvas cables
 * and the status text with what is expected. Steps within a test share one window and one project,
 * so names, Mixer inputs, selection and clipboard carry over from one block to the next and the
 * order of the blocks matters. Actions can remove or rebuild nodes, so ids and names are saved
 * beforehand wherever a node has to be looked up again.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/nodes/GroupNode.h"
#include "ui/canvas/NodeCanvasZoomPill.h"
#include "ui/main/NodeClipboard.h"
#include "ui/main/NodePalette.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "support/PortTestPlugin.h"
#include "support/SessionLogSince.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// Catalogue ids passed to add(). As the tests below show, quadrelId makes an instrument that is
// wired to the Mixer on arrival, while reverbId makes an effect that stays unwired unless a test
// connects it or adds it behind another node.
constexpr int patternId = NodeCatalogue::pattern, humanizeId = 11, quadrelId = 900, reverbId = 916;
}

TEST_F (MainWindowTest, AFreshWindowHoldsTheMixerAndNamesNewNodesUniquely)
{
    ASSERT_NE (main->getGraph().getMixerNode(), nullptr);
    auto* first = add (patternId);
    auto* second = add (patternId);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->name, "Pattern 1");
    EXPECT_EQ (second->name, "Pattern 2");
    // The two status texts differ by kind: a Pattern is announced without its number, whereas the
    // Humanize node below is announced by its full name, "Added Humanize 1".
    EXPECT_EQ (main->getStatus(), "Added Pattern");

    canvas().selectOnly (canvas().findNodeComponent (first));
    main->getNodeDeletion().deleteNode (first);
    // With Pattern 1 gone only Pattern 2 is left. Counting the remaining patterns and adding one
    // would give 2 again, a duplicate, so the expected number is 3; the freed number 1 is not
    // handed out again here either.
    EXPECT_EQ (add (patternId)->name, "Pattern 3"); // not a second Pattern 2

    EXPECT_EQ (add (humanizeId)->name, "Humanize 1");
    EXPECT_EQ (main->getStatus(), "Added Humanize 1");
}

// Deletes a node out of the middle of a chain twice, first a MIDI one and then an audio one, and
// expects the neighbours to be joined directly. The last block checks that the Mixer itself
// refuses deletion.
TEST_F (MainWindowTest, DeletingTheMiddleOfAChainBridgesItsEnds)
{
    auto* pattern = add (patternId);
    auto* humanize = add (humanizeId);
    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    // The synth must start without inputs, so that the input it has after the deletion can only
    // come from the bridge. Its one Mixer connection is what the second half of the test takes
    // apart.
    ASSERT_TRUE (synth->inputConnections.empty());
    ASSERT_EQ (mixer().inputConnections.size(), 1u); // instruments go to the Mixer

    main->getGraph().addWiredConnection (pattern, 0, humanize, 0);
    main->getGraph().addWiredConnection (humanize, 0, synth, 0);
    // The id is read before the deletion because the pointer cannot be relied on afterwards;
    // looking the id up is how the test shows that the node has left the project.
    const auto deletedId = humanize->getId();
    main->getNodeDeletion().deleteNode (humanize);

    EXPECT_EQ (project().findNode (deletedId), nullptr);
    EXPECT_TRUE (connected (*pattern, 0, *synth, 0));
    EXPECT_TRUE (hasCable (*pattern, 0, *synth, 0));
    EXPECT_EQ (main->getStatus(), "Deleted: Humanize 1");

    // An effect between the instrument and the Mixer: the instrument takes a Mixer channel again.
    auto* reverb = add (reverbId);
    // The channel is read from the existing connection instead of being assumed, so the disconnect
    // names the very ports in use. The Mixer must then be empty: otherwise the single input
    // counted at the end could be the old one and would prove nothing about the bridge.
    const auto channel = mixer().inputConnections.front().targetPort;
    main->getConnections().nodesDisconnected (synth, &mixer(), 0, channel);
    ASSERT_TRUE (mixer().inputConnections.empty());
    main->getGraph().addWiredConnection (synth, 0, reverb, 0);
    main->getGraph().connectToMixer (reverb);
    main->getNodeDeletion().deleteNode (reverb);
    ASSERT_EQ (mixer().inputConnections.size(), 1u);
    EXPECT_EQ (mixer().inputConnections.front().sourceId, synth->getId());

    main->getNodeDeletion().deleteNode (&mixer());
    EXPECT_EQ (main->getStatus(), "Cannot delete the Mixer node");
    EXPECT_NE (main->getGraph().getMixerNode(), nullptr);
}

// Pattern, synth and reverb form a chain whose outer ends cannot be joined. Adding the synth also
// wired it to the Mixer, so the empty output list rules out a bridge from the pattern to the Mixer
// as well as one to the reverb.
TEST_F (MainWindowTest, NoBridgeBetweenPortsOfDifferentKinds)
{
    auto* pattern = add (patternId);
    auto* synth = add (quadrelId);
    auto* reverb = add (reverbId);
    main->getGraph().addWiredConnection (pattern, 0, synth, 0);
    main->getGraph().addWiredConnection (synth, 0, reverb, 0);
    main->getNodeDeletion().deleteNode (synth);
    EXPECT_TRUE (pattern->outputConnections.empty()); // MIDI out, audio in
}

// Mixer inputs are numbered with the channels first and the bus returns straight after them. With
// 8 channels the channels are ports 0 to 7 and the first return is port 8; with 16 channels port 8
// is an ordinary channel and the first return is port 16. Growing therefore has to renumber
// existing returns.
TEST_F (MainWindowTest, GrowingTheMixerMovesItsBusReturnsWithIt)
{
    // A bus effect returning on the first bus-return input of an 8-channel Mixer.
    auto* ret = add (reverbId);
    main->getGraph().addWiredConnection (ret, 0, &mixer(), 8);
    ASSERT_EQ (mixer().channelCount, 8);

    for (int i = 0; i < 8; ++i)
        add (quadrelId);
    // Eight instruments fit exactly into channels 0 to 7. The count must still be 8 here, which
    // shows that the return on port 8 was not taken for an occupied channel and that growth waits
    // until no channel is free.
    ASSERT_EQ (mixer().channelCount, 8);

    auto* ninth = add (quadrelId);
    EXPECT_EQ (mixer().channelCount, 16);
    EXPECT_TRUE (connected (*ninth, 0, mixer(), 8));
    EXPECT_TRUE (connected (*ret, 0, mixer(), 16)); // still a return, not channel 8
    EXPECT_TRUE (hasCable (*ret, 0, mixer(), 16));
    // The cable has to move along with the connection. One left on port 8 would show the bus
    // effect entering the channel that the ninth instrument has just taken.
    EXPECT_FALSE (hasCable (*ret, 0, mixer(), 8));
}

TEST_F (MainWindowTest, ConnectMenuOffersEveryOutputOfASplitter)
{
    auto* splitter = dynamic_cast<MidiSplitterNode*> (add (NodeCatalogue::midiSplitter));
    auto* synth = add (quadrelId);
    ASSERT_NE (splitter, nullptr);

    // Lists the output ports from which the menu offers the synth, in menu order. The choices are
    // collected anew on each call, so the same lambda serves before and after the port count
    // changes.
    const auto portsToSynth = [&]
    {
        std::vector<int> ports;
        for (const auto& c : main->getConnections().collectConnectChoices (splitter))
            if (c.target == synth->getId())
                ports.push_back (c.sourcePort);
        return ports;
    };

    EXPECT_EQ (portsToSynth(), (std::vector<int> { 0, 1, 2, 3 })) << "the four outputs of a new splitter";

    splitter->setNumPorts (MidiSplitterNode::maxPorts);
    // A canvas frame is run by hand after the port count changes and before the menu is read, so
    // that the choices are collected once the canvas has had the chance to follow the new count.
    canvas().tickFrame (1.0);
    const auto choices = main->getConnections().collectConnectChoices (splitter);
    ASSERT_EQ (portsToSynth().size(), (size_t) MidiSplitterNode::maxPorts);

    // Ports count from 0, so port 15 is the sixteenth output. Taking the highest one shows that
    // the added outputs can really be connected, not just listed.
    const auto last = std::find_if (choices.begin(), choices.end(),
                                    [&] (auto& c) { return c.target == synth->getId() && c.sourcePort == 15; });
    ASSERT_NE (last, choices.end());
    main->getConnections().applyConnectChoice (splitter->getId(), *last);
    EXPECT_TRUE (connected (*splitter, 15, *synth, 0));
    EXPECT_TRUE (hasCable (*splitter, 15, *synth, 0));
}

// Follows one pattern through connecting and disconnecting by menu. A choice carries the target
// and the ports, so applying it needs just the source's id in addition.
TEST_F (MainWindowTest, ConnectMenuOffersFittingTargetsOnceAndAppliesWithTheRightPorts)
{
    auto* pattern = add (patternId);
    auto* sequencer = add (NodeCatalogue::sequencer);
    auto* synth = add (quadrelId);

    auto labels = [&] (CompositionNode* source)
    {
        juce::StringArray l;
        for (const auto& c : main->getConnections().collectConnectChoices (source))
            l.add (c.label);
        return l;
    };

    EXPECT_TRUE (labels (pattern).contains (synth->name));
    EXPECT_FALSE (labels (pattern).contains ("Mixer")); // MIDI does not go into the Mixer

    const auto choices = main->getConnections().collectConnectChoices (pattern);
    const auto toSynth =
        std::find_if (choices.begin(), choices.end(), [&] (auto& c) { return c.target == synth->getId(); });
    main->getConnections().applyConnectChoice (pattern->getId(), *toSynth);
    EXPECT_TRUE (connected (*pattern, 0, *synth, 0));
    // The synth was offered before the connection was made and must be missing now, since
    // collecting the choices leaves out a target that is already connected.
    EXPECT_FALSE (labels (pattern).contains (synth->name)); // not offered twice

    const auto sequencerChoices = main->getConnections().collectConnectChoices (sequencer);
    const auto toPattern = std::find_if (sequencerChoices.begin(), sequencerChoices.end(),
                                         [&] (auto& c) { return c.target == pattern->getId(); });
    ASSERT_NE (toPattern, sequencerChoices.end());
    main->getConnections().applyConnectChoice (sequencer->getId(), *toPattern);
    // The port expected on the pattern depends on how many inputs its card has. With two or more
    // the sequencer belongs on input 1, with a single one it can only go to input 0.
    const auto inputs = canvas().findNodeComponent (pattern)->getNumInputs();
    EXPECT_TRUE (connected (*sequencer, 0, *pattern, inputs >= 2 ? 1 : 0));

    juce::StringArray disconnect;
    for (const auto& c : main->getConnections().collectDisconnectChoices (pattern))
        disconnect.add (c.label);
    // Joining the labels with "|" lets one comparison check their text, their number and their
    // order: the outgoing connection to the synth comes before the incoming one from the
    // sequencer. The prefixes hold bytes outside ASCII, which a juce::String must be given through
    // fromUTF8.
    EXPECT_EQ (disconnect.joinIntoString ("|"), juce::String::fromUTF8 ("\xe2\x86\x92 ") + synth->name + "|"
                                                    + juce::String::fromUTF8 ("\xe2\x86\x90 ") + sequencer->name);

    // Taking the front choice relies on the order checked just above: the first entry is the
    // connection from the pattern to the synth, so the one from the sequencer is left alone.
    main->getConnections().applyDisconnectChoice (main->getConnections().collectDisconnectChoices (pattern).front());
    EXPECT_TRUE (pattern->outputConnections.empty());
    EXPECT_FALSE (hasCable (*pattern, 0, *synth, 0));
    EXPECT_EQ (main->getStatus(), "Disconnected: " + pattern->name + " -> " + synth->name);

    // Asking to disconnect a node that has no connections is answered with a status message alone.
    auto* lonely = add (humanizeId);
    main->getConnections().disconnectNodeRequested (lonely);
    EXPECT_EQ (main->getStatus(), "No connections");
}

// The connect menu and the effect's card must agree on whether there is a MIDI input. Both are
// checked against the same midiIn value, so a change to one without the other fails here.
TEST_F (MainWindowTest, TheConnectMenuOffersAMidiInputOnlyWhereTheEffectsCardShowsOne)
{
    auto* pattern = add (patternId);
    ASSERT_NE (pattern, nullptr);

    struct Case
    {
        const char* name;
        int outputChannels;
        bool midiIn;
    };
    // With 2 output channels the card has a second input and the menu offers MIDI in; with 4
    // output channels it has neither.
    const Case cases[] = { { "One Pair", 2, true }, { "Two Pairs", 4, false } };

    for (const auto& c : cases)
    {
        // The node is built by hand around a test plug-in because the case decides the channel
        // count. Plug-in and name are set before the node enters the graph, and from then on the
        // pointer returned by addNode is used, since the unique_ptr is empty after the move.
        auto node = std::make_unique<PluginNode>();
        node->effect = true;
        node->setPlugin (new PortTestPlugin (*project().getEdit(), c.outputChannels, false, true));
        node->setName (c.name);
        auto* effect = main->getGraph().addNode (std::move (node));
        ASSERT_NE (effect, nullptr) << c.name;
        const auto& ports = *canvas().findNodeComponent (effect);
        EXPECT_EQ (ports.getNumInputs() == 2, c.midiIn) << c.name << ": the card's inputs";

        const auto choices = main->getConnections().collectConnectChoices (pattern);
        // Both the target and the label have to match. Matching the target alone would also accept
        // a choice for some other input of the same effect.
        const auto offered =
            std::any_of (choices.begin(), choices.end(),
                         [&] (const auto& choice)
                         {
                             return choice.target == effect->getId()
                                    && choice.label == effect->name + juce::String::fromUTF8 (" \xe2\x80\x94 MIDI in");
                         });
        EXPECT_EQ (offered, c.midiIn) << c.name;
    }
}

TEST_F (MainWindowTest, AWaveformConnectedToTheMixerFromTheMenuSaysItsSendsFollow)
{
    auto* waveform = add (NodeCatalogue::waveform);
    ASSERT_NE (waveform, nullptr);
    const auto choices = main->getConnections().collectConnectChoices (waveform);
    const auto toMixer =
        std::find_if (choices.begin(), choices.end(), [&] (const auto& c) { return c.target == mixer().getId(); });
    ASSERT_NE (toMixer, choices.end());

    // The log is opened after the waveform has been added and right before the connection is made,
    // so that the line looked for belongs to this action.
    const SessionLogSince log;
    main->getConnections().applyConnectChoice (waveform->getId(), *toMixer);
    ASSERT_FALSE (mixer().inputConnections.empty());
    EXPECT_TRUE (
        log.contains ("Waveform '" + waveform->name + "' connected to mixer  -  inserting bus sends post-routing"));

    auto* track = project().findTrackForNode (waveform);
    ASSERT_NE (track, nullptr);
    // Collects the bus numbers of the aux sends on the waveform's track. The comparison wants
    // exactly bus 0 and then bus 1, so a missing, repeated or extra send fails it.
    juce::Array<int> buses;
    for (auto* send : track->pluginList.getPluginsOfType<engine::AuxSendPlugin>())
        buses.add (send->getBusNumber());
    EXPECT_EQ (buses, juce::Array<int> (0, 1));
}

// Adds an effect with an instrument named as the node to go behind. The path changes from synth to
// Mixer into synth to reverb to Mixer, and the synth's track has to be audible at the end of it.
TEST_F (MainWindowTest, AnEffectAddedBehindAnInstrumentWakesItOnItsWayToTheMixer)
{
    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    canvas().selectOnly (canvas().findNodeComponent (synth));

    const SessionLogSince log;
    auto& adding = main->getNodeAdding();
    // The last argument is the id of the node that the effect is placed behind. It is what makes
    // this add wire the reverb, unlike a plain add of the same effect elsewhere in these tests.
    adding.addFromSelector (reverbId, adding.collectPluginLists(), synth->getId());
    auto* reverb = findByName ("Reverb 1");
    ASSERT_NE (reverb, nullptr);

    EXPECT_TRUE (connected (*synth, 0, *reverb, 0));
    // One input, coming from the reverb, shows that the synth's direct connection was replaced.
    // Had it been kept, the Mixer would have two inputs and would get the dry sound beside the
    // effect.
    ASSERT_EQ (mixer().inputConnections.size(), 1u);
    EXPECT_EQ (mixer().inputConnections.front().sourceId, reverb->getId());
    ASSERT_NE (synth->asPluginNode()->getTrack(), nullptr);
    EXPECT_FALSE (synth->asPluginNode()->getTrack()->isMuted());
    EXPECT_TRUE (log.contains ("Unmuted upstream '" + synth->name + "' for effect -> mixer connection"));
    EXPECT_TRUE (log.contains ("Connected " + reverb->name + " -> Mixer"));
}

// A new instrument is normally wired to the Mixer. Clearing the project takes the Mixer away
// first, and the add must then neither fail nor create one; both ways of looking the Mixer up are
// checked.
TEST_F (MainWindowTest, WithoutAMixerANewInstrumentStaysUnconnectedAndNoMixerAppears)
{
    main->getGraph().clearProject();
    ASSERT_EQ (project().findMixerNode(), nullptr);

    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    EXPECT_TRUE (synth->outputConnections.empty());
    EXPECT_EQ (project().findMixerNode(), nullptr);
    EXPECT_EQ (main->getGraph().getMixerNode(), nullptr);
}

// Copies two nodes out of a chain of three. The connection between the copied nodes is repeated in
// the copy, while the one that leads to the third node is dropped.
TEST_F (MainWindowTest, CopyAndPasteKeepTheConnectionsInsideTheCopy)
{
    auto* a = add (patternId);
    auto* b = add (humanizeId);
    auto* c = add (quadrelId);
    main->getGraph().addWiredConnection (a, 0, b, 0);
    main->getGraph().addWiredConnection (b, 0, c, 0);

    canvas().selectOnly (canvas().findNodeComponent (a));
    canvas().addToSelection (canvas().findNodeComponent (b));
    main->getClipboard().copySelection();
    EXPECT_EQ (main->getStatus(), "Copied 2 nodes");

    const auto before = project().getNodes().size();
    main->getClipboard().pasteFromClipboard();
    ASSERT_EQ (project().getNodes().size(), before + 2);
    EXPECT_EQ (main->getStatus(), "Pasted 2 nodes");

    // The originals hold the number 1, so the pasted nodes are found under number 2. They also get
    // ids of their own and stand 40 units further along, which keeps them from hiding the
    // originals.
    auto* a2 = findByName ("Pattern 2");
    auto* b2 = findByName ("Humanize 2");
    ASSERT_NE (a2, nullptr);
    ASSERT_NE (b2, nullptr);
    EXPECT_NE (a2->getId(), a->getId());
    EXPECT_FLOAT_EQ (a2->posX, a->posX + 40.0f);
    EXPECT_TRUE (connected (*a2, 0, *b2, 0));
    EXPECT_TRUE (b2->outputConnections.empty()); // B -> C was outside the copy
    // After a paste two nodes are selected again, the same number as were pasted.
    EXPECT_EQ (canvas().getSelection().size(), 2u);

    canvas().selectOnly (canvas().findNodeComponent (&mixer()));
    main->getClipboard().copySelection();
    EXPECT_EQ (main->getStatus(), "Cannot copy the Mixer node");

    canvas().selectOnly (canvas().findNodeComponent (c));
    // Cutting removes the node, so its id is kept for the lookup. The paste that follows shows
    // that the clipboard held the node's data independently of the node; just the start of the
    // status is compared, which leaves the number in the new name open.
    const auto cId = c->getId();
    main->getClipboard().cutSelection();
    EXPECT_EQ (project().findNode (cId), nullptr);
    main->getClipboard().pasteFromClipboard();
    EXPECT_TRUE (main->getStatus().startsWith ("Pasted: Quadrel"));
}

// The graph is source to x, then x to both y and z, with x and y grouped. That gives one
// connection wholly inside the group and two that cross its edge, one inwards and one outwards,
// and the two kinds are treated differently.
TEST_F (MainWindowTest, GroupingReplacesBoundaryConnectionsAndUngroupingRestoresThem)
{
    auto* source = add (patternId);
    auto* x = add (humanizeId);
    auto* y = add (NodeCatalogue::firstInstrument);
    auto* z = add (quadrelId);
    ASSERT_NE (z, nullptr);
    main->getGraph().addWiredConnection (source, 0, x, 0);
    main->getGraph().addWiredConnection (x, 0, y, 0);
    main->getGraph().addWiredConnection (x, 0, z, 0);

    canvas().selectOnly (canvas().findNodeComponent (x));
    canvas().addToSelection (canvas().findNodeComponent (y));
    main->getGroups().groupSelection();
    EXPECT_EQ (main->getStatus(), "Grouped 2 nodes");

    auto* group = dynamic_cast<GroupNode*> (canvas().getPrimarySelection()->getNode());
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (x->groupId, group->getId().toString());
    // The source still has one output, but it no longer ends at x: the crossing connection has
    // been redirected, neither dropped nor doubled.
    EXPECT_TRUE (source->outputConnections.size() == 1 && source->outputConnections[0].targetId != x->getId());
    EXPECT_TRUE (connected (*x, 0, *y, 0)); // inside stays

    // The new group is already the primary selection, so it can be ungrouped without selecting it
    // again. Its id is saved because ungrouping removes the group node.
    const auto groupId = group->getId();
    main->getGroups().ungroupSelection();
    EXPECT_EQ (main->getStatus(), "Ungrouped 2 nodes");
    EXPECT_EQ (project().findNode (groupId), nullptr);
    EXPECT_TRUE (connected (*source, 0, *x, 0));
    EXPECT_TRUE (connected (*x, 0, *z, 0));
    EXPECT_TRUE (connected (*x, 0, *y, 0));
    EXPECT_TRUE (x->groupId.isEmpty());
    EXPECT_EQ (canvas().getSelection().size(), 2u);

    // The limits of both actions: a single selected node is too few to group, and a selected node
    // that is not a group cannot be ungrouped. Each says so in the status.
    canvas().selectOnly (canvas().findNodeComponent (x));
    main->getGroups().groupSelection();
    EXPECT_EQ (main->getStatus(), "Select 2+ nodes to group");
    main->getGroups().ungroupSelection();
    EXPECT_EQ (main->getStatus(), "Select a Group node to ungroup");
}

// Builds saved nodes by hand and creates real ones from them, to check what must change on the way
// in (ids, names, positions) and what must be left out (a Mixer, and connections to nodes outside
// the set).
TEST_F (MainWindowTest, CreationFromXmlMapsIdsGroupsAndConnectionsOneWay)
{
    // Builds one node in its saved form. The out list holds pairs of target id and source port;
    // each target port is 0. Transformer and plug-in nodes carry one more property that says which
    // transformer or instrument to make.
    auto tree = [] (const char* id, int type, const char* name, std::initializer_list<std::pair<const char*, int>> out)
    {
        juce::ValueTree node ("CompositionNode");
        node.setProperty ("id", id, nullptr);
        node.setProperty ("type", type, nullptr);
        node.setProperty ("name", name, nullptr);
        node.setProperty ("posX", 10.0f, nullptr);
        node.setProperty ("posY", 20.0f, nullptr);
        if (type == NodeType::transformer)
            node.setProperty ("transformerType", "Humanize", nullptr);
        if (type == NodeType::plugin)
            node.setProperty ("internalType", "quadrel", nullptr);
        juce::ValueTree connections ("Connections");
        for (const auto& [target, port] : out)
        {
            juce::ValueTree c ("Output");
            c.setProperty ("targetId", target, nullptr);
            c.setProperty ("sourcePort", port, nullptr);
            c.setProperty ("targetPort", 0, nullptr);
            connections.appendChild (c, nullptr);
        }
        node.appendChild (connections, nullptr);
        return node;
    };

    juce::ValueTree nodes ("Nodes");
    // Node "a" has one target inside the set and one, "outside", that none of these nodes has as
    // its id. The latter must vanish quietly, which the output count of 1 confirms further down.
    nodes.appendChild (tree ("a", NodeType::pattern, "Lead 1 2", { { "b", 0 }, { "outside", 0 } }), nullptr);
    nodes.appendChild (tree ("b", NodeType::transformer, "Humanize 7", { { "c", 0 } }), nullptr);
    nodes.appendChild (tree ("c", NodeType::plugin, "Quadrel 3", {}), nullptr);
    nodes.appendChild (tree ("m", NodeType::mixer, "Mixer", {}), nullptr);

    std::map<juce::String, juce::String> idMap;
    const auto created = main->getNodeAdding().createNodesFromXml (nodes, &idMap);
    // Four nodes go in and three come out, because the Mixer entry is skipped. The others keep
    // their order, which is why they can be picked by index below.
    ASSERT_EQ (created.size(), 3u);

    auto *a = created[0], *b = created[1], *c = created[2];
    // Just the trailing number is replaced: "Lead 1 2" has the base "Lead 1" and becomes "Lead 1
    // 1", the first free name. The positions 10 and 20 become 50 and 60, the same shift of 40 that
    // a paste gives.
    EXPECT_EQ (a->name, "Lead 1 1");
    EXPECT_EQ (b->name, "Humanize 1");
    EXPECT_FLOAT_EQ (a->posX, 50.0f);
    EXPECT_FLOAT_EQ (a->posY, 60.0f);
    EXPECT_TRUE (connected (*a, 0, *b, 0));
    EXPECT_TRUE (connected (*b, 0, *c, 0));
    EXPECT_EQ (a->outputConnections.size(), 1u);

    // Every created node carries the id the map names, the plug-in node too.
    for (const auto& [old, mapped] : { std::pair { "a", a }, std::pair { "b", b }, std::pair { "c", c } })
        EXPECT_EQ (idMap[old], mapped->getId().toString()) << old;
    // The track must be found through the node's new id. If the track were still filed under the
    // old one, the lookup would not lead to the node's own track.
    EXPECT_EQ (project().findTrackForNode (c), c->asPluginNode()->getTrack());
}

TEST_F (MainWindowTest, ACopiedPluginNodeKeepsItsPatch)
{
    auto* synth = add (quadrelId);
    ASSERT_NE (synth, nullptr);
    auto state = synth->saveState();
    // A juce::ValueTree is a handle to shared data, so setting properties on this child also
    // changes the state it was taken from. That is why the edited patch needs no putting back
    // before the state is used.
    auto patch = state.getChildWithName ("QuadrelPatch");
    ASSERT_TRUE (patch.isValid());
    patch.setProperty ("filterFreq", 100.0, nullptr);
    patch.setProperty ("voices", 3, nullptr);

    juce::ValueTree nodes ("Nodes");
    nodes.appendChild (state, nullptr);
    const auto created = main->getNodeAdding().createNodesFromXml (nodes);
    ASSERT_EQ (created.size(), 1u);

    const auto copied = created[0]->saveState().getChildWithName ("QuadrelPatch");
    EXPECT_NEAR ((double) copied["filterFreq"], 100.0, 0.01);
    EXPECT_EQ ((int) copied["voices"], 3);
}

// Goes through three replacements on one graph: a MIDI source, an instrument, and one that cannot
// be made. The third must leave the node as it was.
TEST_F (MainWindowTest, ReplacingKeepsConnectionsAtTheirPortsAndAFailedReplacementKeepsTheNode)
{
    auto* pattern = add (patternId);
    auto* synth = add (quadrelId);
    main->getGraph().addWiredConnection (pattern, 0, synth, 0);
    // The position is copied out first, because the pattern is replaced by the next step and the
    // new node has to stand in the same place.
    const auto position = juce::Point<float> (pattern->posX, pattern->posY);

    ASSERT_TRUE (main->getNodeReplacement().replaceNode (pattern, 5002, {}));
    auto* generator = findByName ("Generator 1");
    ASSERT_NE (generator, nullptr);
    EXPECT_EQ (main->getStatus(), "Replaced with: Generator 1");
    EXPECT_EQ (juce::Point<float> (generator->posX, generator->posY), position);
    EXPECT_TRUE (connected (*generator, 0, *synth, 0));
    EXPECT_TRUE (hasCable (*generator, 0, *synth, 0));

    // An instrument replaced by another goes to the Mixer again.
    ASSERT_TRUE (main->getNodeReplacement().replaceNode (synth, 5903, {}));
    auto* voice = findByName ("Lirune 1");
    ASSERT_NE (voice, nullptr);
    EXPECT_TRUE (connected (*generator, 0, *voice, 0));
    // One input from the new instrument shows that the replaced synth left no connection behind on
    // the Mixer.
    EXPECT_EQ (mixer().inputConnections.size(), 1u);
    EXPECT_EQ (mixer().inputConnections.front().sourceId, voice->getId());

    // A plug-in the list does not hold: nothing is made, the node and its connections stay.
    const auto nodesBefore = project().getNodes().size();
    EXPECT_FALSE (main->getNodeReplacement().replaceNode (voice, 6003, {}));
    EXPECT_EQ (project().getNodes().size(), nodesBefore);
    // This compares pointers, not just ids: the node in the project must be the very same object,
    // not one removed and rebuilt after the failure.
    EXPECT_EQ (project().findNode (voice->getId()), voice);
    EXPECT_TRUE (connected (*generator, 0, *voice, 0));
    EXPECT_EQ (mixer().inputConnections.size(), 1u);
    EXPECT_TRUE (main->getStatus().startsWith ("Could not replace Lirune 1"));

    juce::StringArray offers;
    // The iterator descends into submenus, and entries that merely open a submenu are passed over,
    // so offers holds the pickable items. The node's own kind is not among them, while another
    // transformer is.
    const auto replaceMenu = main->getNodeReplacement().buildReplaceMenu (*add (humanizeId));
    for (juce::PopupMenu::MenuItemIterator it (replaceMenu, true); it.next();)
        if (it.getItem().subMenu == nullptr)
            offers.add (it.getItem().text);
    EXPECT_FALSE (offers.contains ("Humanize"));
    EXPECT_TRUE (offers.contains ("Random Transpose"));
    EXPECT_EQ (main->getNodeReplacement().buildReplaceMenu (mixer()).getNumItems(), 0);
}

TEST_F (MainWindowTest, APatchAddsItsNodesWithNewIdsAndRefusesWhatIsNoPatch)
{
    // The argument is attribute text for the second node, so one patch can ask either for a
    // built-in instrument or for a plug-in that is not installed. The first node, "p", is
    // connected to the second, "s".
    const auto patchText = [] (const juce::String& instrument)
    {
        return "<KalvoPatch><Nodes>"
               "<CompositionNode type=\"0\" id=\"p\" name=\"Bass 4\" posX=\"0\" posY=\"0\">"
               "<Connections><Output targetId=\"s\" sourcePort=\"0\" targetPort=\"0\"/></Connections>"
               "</CompositionNode>"
               "<CompositionNode type=\"4\" id=\"s\" name=\"Synth\" "
               + instrument + "/></Nodes></KalvoPatch>";
    };

    juce::TemporaryFile temp (".klpatch");
    const auto file = temp.getFile();
    const auto count = [this] { return project().getNodes().size(); };

    file.replaceWithText (patchText ("internalType=\"quadrel\""));
    const auto before = count();
    EXPECT_EQ (main->getPatchImport().importPatchFile (file), 2);
    EXPECT_EQ (main->getStatus(), "Imported 2 nodes from patch");
    auto* bass = findByName ("Bass 1");
    ASSERT_NE (bass, nullptr);
    ASSERT_EQ (bass->outputConnections.size(), 1u);
    // The file says targetId "s". The lookup succeeds just when the connection was rewritten to
    // the new id of the imported node.
    EXPECT_EQ (project().findNode (bass->outputConnections[0].targetId)->name, "Synth 1");

    EXPECT_EQ (main->getPatchImport().importPatchFile (file), 2); // a second, independent set
    EXPECT_EQ (count(), before + 4);
    EXPECT_NE (findByName ("Bass 2"), nullptr);

    // One undo takes back a whole import, both nodes at once: from before + 4 to before + 2. The
    // first import stays.
    main->getUndo().undo();
    EXPECT_EQ (count(), before + 2);

    // An instrument that is not installed: the rest comes in.
    file.replaceWithText (patchText ("pluginIdentifier=\"VST3-Nowhere-1-2\""));
    EXPECT_EQ (main->getPatchImport().importPatchFile (file), 1);
    EXPECT_EQ (main->getStatus(), "Imported 1 nodes from patch");

    // Each text is paired with the status it must give, and the statuses tell the stages apart:
    // not readable as a patch file, a different root element, an empty node list, and nodes of
    // which none could be created.
    const std::pair<const char*, const char*> refusals[] = {
        { "not xml", "Invalid patch file" },
        { "<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>", "Not a valid Kalvo patch file" },
        { "<KalvoPatch><Nodes/></KalvoPatch>", "Patch contains no nodes" },
        { "<KalvoPatch><Nodes><CompositionNode type=\"5\" id=\"m\"/></Nodes></KalvoPatch>", "Patch import failed" },
        // Its nodes all fail: the modulation that would drive them does not come in either.
        { "<KalvoPatch><Nodes><CompositionNode type=\"4\" id=\"s\" pluginIdentifier=\"VST3-Nowhere-1-2\"/></Nodes>"
          "<Modulation><Sources><Source id=\"lfo\" sourceType=\"LFO\"/></Sources>"
          "<Routes><Route id=\"r\" sourceId=\"lfo\" targetId=\"global:tempo\"/></Routes></Modulation></KalvoPatch>",
          "Patch import failed" },
        { "<!DOCTYPE x [<!ENTITY a \"b\">]><KalvoPatch/>", "Invalid patch file" },
    };

    // The state is recorded anew before each text, so a failure points at that text alone. A
    // refused import must change neither the nodes nor the modulation, and must not add an undo
    // step, since there would be nothing for it to undo.
    for (const auto& [text, status] : refusals)
    {
        file.replaceWithText (text);
        const auto nodes = count();
        const auto steps = main->getUndo().getHistory().getNumSnapshots();
        const auto modulation = project().getModulation().getMatrix().toValueTree().toXmlString();
        EXPECT_EQ (main->getPatchImport().importPatchFile (file), 0) << text;
        EXPECT_EQ (main->getStatus(), status) << text;
        EXPECT_EQ (count(), nodes) << text;
        EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), steps) << text;
        EXPECT_EQ (project().getModulation().getMatrix().toValueTree().toXmlString(), modulation) << text;
    }
}

// The root box switches the master key on and off, and the scale box is enabled just while a root
// is set. The second half narrows the window until controls move into the overflow menu, and then
// sets the key from there.
TEST_F (MainWindowTest, TheKeyBoxesSetTheMasterKeyAndANarrowToolbarMovesThemIntoTheOverflowMenu)
{
    auto& root = main->getToolbar().getKeyRootBox();
    auto& scale = main->getToolbar().getKeyScaleBox();
    EXPECT_FALSE (scale.isEnabled());
    EXPECT_EQ (scale.getText(), "Major");
    for (int i = 0; i < scale.getNumItems(); ++i)
        EXPECT_NE (scale.getItemText (i), "Chromatic");

    // The synchronous notification runs the box's listeners before the next line. Choosing a scale
    // without a root does not turn the key on, but the choice is remembered: it is the scale in
    // force once a root is picked below.
    scale.setText ("Dorian", juce::sendNotificationSync);
    EXPECT_FALSE (project().isMasterKeyEnabled()); // no root yet

    // Item 1 is the entry that switches the key off, so the notes start at 2 and an item's id is
    // its root plus 2: id 4 gives root 2, which is D.
    root.setSelectedId (4, juce::sendNotificationSync); // D
    EXPECT_TRUE (project().isMasterKeyEnabled());
    EXPECT_EQ (project().getMasterKeyRoot(), 2);
    EXPECT_EQ (project().getMasterKeyScale(), "Dorian");
    EXPECT_TRUE (scale.isEnabled());

    // The first Generator follows the master key.
    auto* generator = add (NodeCatalogue::generator);
    EXPECT_TRUE (generator->saveState().toXmlString().contains ("Dorian"));

    root.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (project().isMasterKeyEnabled());
    EXPECT_FALSE (scale.isEnabled());

    main->setSize (1600, 1000);
    EXPECT_TRUE (main->getToolbar().getToolbarOverflow().empty());
    EXPECT_FALSE (main->getToolbar().getOverflowButton().isVisible());

    main->setSize (1000, 1000); // room for every control but the key pair
    ASSERT_EQ (main->getToolbar().getToolbarOverflow().size(), 2u);
    EXPECT_TRUE (main->getToolbar().getOverflowButton().isVisible());
    EXPECT_FALSE (root.isVisible());

    // This iterator stays at the top level, so it sees the titles of the two submenus and not the
    // notes and scales inside them.
    const auto menu = main->getToolbar().buildToolbarOverflowMenu();
    juce::StringArray titles;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        titles.add (it.getItem().text);
    EXPECT_EQ (titles.joinIntoString (","), "Key,Scale");

    // The choice counts positions from 0, with the off entry at 0, so a note's position is its
    // root plus 1: position 5 gives root 4, which is E. The box's own item ids are one higher.
    main->getToolbar().applyToolbarOverflowChoice (1000 + 5); // "E" of the first submenu
    flushMessages();
    EXPECT_EQ (root.getText(), "E");
    EXPECT_EQ (project().getMasterKeyRoot(), 4);

    // A very narrow window pushes nine controls into the overflow menu. Widening it again must
    // bring them back, as the root box shows.
    main->setSize (100, 1000);
    EXPECT_EQ (main->getToolbar().getToolbarOverflow().size(), 9u);
    main->setSize (1600, 1000);
    EXPECT_TRUE (root.isVisible());
}

TEST (MainWindowSize, NinetyPercentOfTheDisplayWithinTheMinimum)
{
    // For the larger display 90 percent is 1728 by 972. For the smaller one it would be 921.6 by
    // 691.2, which is below the lower limits, so 1024 by 700 is used. Without a display there is a
    // fixed size.
    const juce::Rectangle<int> fullHd (0, 0, 1920, 1080), small (0, 0, 1024, 768);
    EXPECT_EQ (MainComponent::initialSizeFor (&fullHd), juce::Rectangle<int> (1728, 972));
    EXPECT_EQ (MainComponent::initialSizeFor (&small), juce::Rectangle<int> (1024, 700));
    EXPECT_EQ (MainComponent::initialSizeFor (nullptr), juce::Rectangle<int> (1600, 1000));
}

TEST_F (MainWindowTest, PastedNodesGetTheSetUpTheirKindNeeds)
{
    // An audio input plays through its own track, a pasted one too.
    auto* input = add (NodeCatalogue::audioInput);
    // The second node needs no track of its own. Copying it together with the audio input sends
    // both kinds through the same paste.
    auto* humanize = add (humanizeId);
    ASSERT_NE (dynamic_cast<AudioInputNode*> (input)->getTrack(), nullptr);

    canvas().selectOnly (canvas().findNodeComponent (input));
    canvas().addToSelection (canvas().findNodeComponent (humanize));
    main->getClipboard().copySelection();
    main->getClipboard().pasteFromClipboard();

    auto* pastedInput = dynamic_cast<AudioInputNode*> (findByName ("Audio Input 2"));
    ASSERT_NE (pastedInput, nullptr);
    // The pasted input needs a track, a different one from the original's, and the project has to
    // find that track for the new node. Sharing the first track would tie the two inputs together.
    EXPECT_NE (pastedInput->getTrack(), nullptr);
    EXPECT_NE (pastedInput->getTrack(), dynamic_cast<AudioInputNode*> (input)->getTrack());
    EXPECT_EQ (project().findTrackForNode (pastedInput), pastedInput->getTrack());
    EXPECT_NE (findByName ("Humanize 2"), nullptr);
}

TEST_F (MainWindowTest, ACopiedGroupComesBackWithItsChildrenAndTheirConnections)
{
    auto* source = add (patternId);
    auto* x = add (humanizeId);
    auto* y = add (NodeCatalogue::firstInstrument);
    main->getGraph().addWiredConnection (source, 0, x, 0);
    main->getGraph().addWiredConnection (x, 0, y, 0);
    canvas().selectOnly (canvas().findNodeComponent (x));
    canvas().addToSelection (canvas().findNodeComponent (y));
    main->getGroups().groupSelection();
    auto* group = dynamic_cast<GroupNode*> (canvas().getPrimarySelection()->getNode());
    ASSERT_NE (group, nullptr);
    // The number of children is more than the two nodes that were grouped, because the group's
    // input and output nodes belong to it too. The copy must have the same number.
    const auto children = group->getChildIds().size(); // x, y, the input and the output

    canvas().selectOnly (canvas().findNodeComponent (group));
    main->getClipboard().copySelection();
    EXPECT_TRUE (main->getStatus().startsWith ("Copied group: Group 1"));
    main->getClipboard().pasteFromClipboard();

    GroupNode* copy = nullptr;
    for (const auto& n : project().getNodes())
        if (n.get() != group && dynamic_cast<GroupNode*> (n.get()) != nullptr)
            copy = dynamic_cast<GroupNode*> (n.get());
    ASSERT_NE (copy, nullptr);
    ASSERT_EQ (copy->getChildIds().size(), children);

    CompositionNode *x2 = nullptr, *y2 = nullptr;
    for (const auto& id : copy->getChildIds())
    {
        // Membership is stored on both sides: the group lists the child's id, and the child holds
        // the group's id. Both must point to the copy, and none of the copied ids may belong to
        // the original group.
        auto* child = project().findNode (juce::Uuid (id));
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->groupId, copy->getId().toString());
        EXPECT_FALSE (group->containsChild (id));
        if (child->name.startsWith ("Humanize"))
            x2 = child;
        if (child->getType() == NodeType::plugin)
            y2 = child;
    }

    ASSERT_NE (x2, nullptr);
    ASSERT_NE (y2, nullptr);
    EXPECT_TRUE (connected (*x2, 0, *y2, 0));
    EXPECT_TRUE (source->outputConnections.size() == 1); // the copy is not fed from outside
}

// Inside a group a right click takes the cable to the group's output away, and with
// it the sound: it does not come back from the saved file, nor from redoing the removal.
TEST_F (MainWindowOnSoundCardTest, ACableRemovedInsideAGroupStaysGoneAfterSavingAndOpening)
{
    auto* synth = addPlayingInstrument();
    ASSERT_NE (synth, nullptr);
    ASSERT_EQ (synth->inputConnections.size(), 1u);
    // Groups the instrument with the node that feeds it, so that what plays it is inside and the
    // group's output is the way out for the sound.
    canvas().selectOnly (canvas().findNodeComponent (project().findNode (synth->inputConnections.front().sourceId)));
    canvas().addToSelection (canvas().findNodeComponent (synth));
    main->getGroups().groupSelection();
    auto* group = dynamic_cast<GroupNode*> (canvas().getPrimarySelection()->getNode());
    ASSERT_NE (group, nullptr);
    // Name and id are kept as values because undo, redo and loading can replace the node objects.
    // The lambdas below look the nodes up again at each call for the same reason, so no pointer is
    // carried across those steps.
    const auto synthName = synth->name, groupId = group->getId().toString();

    const auto groupOutput = [this, &groupId]() -> CompositionNode*
    {
        for (const auto& n : project().getNodes())
            if (n->getType() == NodeType::groupOutput && n->groupId == groupId)
                return n.get();
        return nullptr;
    };
    const auto feedsGroupOutput = [&]
    {
        auto* s = findByName (synthName);
        auto* out = groupOutput();
        return s != nullptr && out != nullptr
               && std::any_of (s->outputConnections.begin(), s->outputConnections.end(),
                               [out] (const Connection& c) { return c.targetId == out->getId(); });
    };
    const auto cableToGroupOutput = [&]() -> ConnectionComponent*
    {
        for (const auto& cable : canvas().getCables())
            if (cable->getSource() != nullptr && cable->getSource()->getNode() == findByName (synthName)
                && cable->getDestination() != nullptr && cable->getDestination()->getNode() == groupOutput())
                return cable.get();
        return nullptr;
    };
    // The first measurement is thrown away because sound already on its way may still arrive in
    // it. The second counts as silent if both channels together stay below 0.0001; a measurement
    // that yields no value does not count as silence.
    const auto silent = [this]
    {
        peaksOverAFifthOfASecond(); // what was on its way
        const auto peaks = peaksOverAFifthOfASecond();
        return peaks.has_value() && (*peaks)[0] + (*peaks)[1] < 1.0e-4f;
    };

    // The instrument must be connected and heard first, otherwise the silence after the cable is
    // removed would prove nothing.
    ASSERT_TRUE (feedsGroupOutput());
    project().play();
    ASSERT_TRUE (peaksOnceSounding (0, 1).has_value()) << "the group's instrument plays";

    canvas().enterGroupView (groupId);
    auto* cable = cableToGroupOutput();
    ASSERT_NE (cable, nullptr);
    // A point along the cable is relative to the cable's own component. Adding the component's
    // position gives canvas coordinates, and getLocalPoint turns these into window coordinates for
    // the click. The value 0.5 is halfway, away from the ports at either end.
    rightClickAt (main->getLocalPoint (&canvas(), cable->getPosition().toFloat() + cable->pointAlongCable (0.5f)));
    EXPECT_EQ (cableToGroupOutput(), nullptr);
    EXPECT_FALSE (feedsGroupOutput());
    EXPECT_EQ (main->getStatus(), "Disconnected: " + synthName + " -> " + groupOutput()->name);
    EXPECT_TRUE (silent()) << "the instrument is no longer heard";

    // Undone, the cable is back; redone, it is gone again.
    main->getUndo().undo();
    EXPECT_TRUE (feedsGroupOutput());
    main->getUndo().redo();
    EXPECT_FALSE (feedsGroupOutput());

    juce::TemporaryFile file (".klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (file.getFile()));
    ASSERT_TRUE (main->getProjectFiles().loadProject (file.getFile()));
    // Both nodes must exist after loading. Since feedsGroupOutput also returns false when a node
    // is missing, the check after these two would otherwise pass on a project that had lost them.
    ASSERT_NE (findByName (synthName), nullptr);
    ASSERT_NE (groupOutput(), nullptr);
    EXPECT_FALSE (feedsGroupOutput());
    canvas().enterGroupView (groupId);
    EXPECT_EQ (cableToGroupOutput(), nullptr);
    project().play();
    // Playback has to be running, so that the silence comes from the missing connection and not
    // from a stopped transport.
    EXPECT_TRUE (project().isPlaying());
    EXPECT_TRUE (silent()) << "nothing reaches the Mixer";
}

TEST_F (MainWindowTest, TheOutputMenuIsAbsentWhileTheDeviceOffersOnePair)
{
    auto* synth = add (quadrelId);
    // The condition for the whole test: with one output pair there is nothing to choose between,
    // and the menu is expected to come back empty for an instrument and for the Mixer alike.
    ASSERT_FALSE (project().hasMultipleOutputs());
    EXPECT_EQ (main->getNodeContextMenu().buildOutputMenu (*synth).getNumItems(), 0);
    EXPECT_EQ (main->getNodeContextMenu().buildOutputMenu (mixer()).getNumItems(), 0);
}

namespace
{
/** Every pair of shown cards that cover each other, by name. */
juce::StringArray overlappingCards (NodeCanvas& canvas)
{
    juce::StringArray pairs;
    const auto& cards = canvas.getNodeComponents();
    // The place comes from the node and the size from its card, so the rectangles are compared in
    // the coordinates that nodes are stored in.
    const auto boundsOf = [] (const NodeComponent& c) {
        return juce::Rectangle<float> (c.getNode()->posX, c.getNode()->posY, (float) c.getWidth(),
                                       (float) c.getHeight());
    };

    // Starting j at i + 1 visits each pair once and never compares a card with itself. Cards that
    // are not visible are left out, and cards that merely touch at an edge do not count as
    // overlapping.
    for (size_t i = 0; i < cards.size(); ++i)
        for (size_t j = i + 1; j < cards.size(); ++j)
            if (cards[i]->isVisible() && cards[j]->isVisible()
                && boundsOf (*cards[i]).intersects (boundsOf (*cards[j])))
                pairs.add (cards[i]->getNode()->name + " / " + cards[j]->getNode()->name);

    return pairs;
}
} // namespace

TEST_F (MainWindowTest, NewNodesLandInFreeSpaceNearWhereTheyWereAskedFor)
{
    const juce::Point<float> wanted { 300.0f, 300.0f };
    // A fresh window: one card for each node, the Mixer's among them.
    ASSERT_EQ (canvas().getNodeComponents().size(), project().getNodes().size());
    ASSERT_NE (add (NodeCatalogue::pattern, wanted), nullptr);

    // Each of these once covered the Pattern when asked for at the same place.
    const int kinds[] = { NodeCatalogue::firstInstrument, NodeCatalogue::liveCode, NodeCatalogue::waveform,
                          NodeCatalogue::slicer,          NodeCatalogue::rhythm,   NodeCatalogue::firstEffect,
                          NodeCatalogue::granular,        NodeCatalogue::sequencer };

    // Nothing is removed between rounds, so each kind has to find room among all the cards placed
    // before it, although the same spot is asked for each time. The distance limit keeps "free"
    // from meaning far away.
    for (const auto kind : kinds)
    {
        auto* node = add (kind, wanted);
        ASSERT_NE (node, nullptr) << kind;
        auto* card = canvas().findNodeComponent (node);
        ASSERT_NE (card, nullptr) << node->name;
        EXPECT_TRUE (overlappingCards (canvas()).isEmpty())
            << node->name << ": " << overlappingCards (canvas()).joinIntoString (", ");
        EXPECT_LT (juce::Point<float> (node->posX, node->posY).getDistanceFrom (wanted), 500.0f) << node->name;
        // The card stands where its node says.
        const auto at = canvas().getViewOffset() + juce::Point<float> (node->posX, node->posY) * canvas().getZoom();
        // A card's pixel position is the view offset plus the node's position times the zoom, with
        // the fraction cut off: 412.7 is expected as 412. This catches a node that was moved to
        // free space while its card stayed behind.
        EXPECT_EQ (card->getPosition(), juce::Point<int> ((int) at.x, (int) at.y)) << node->name;
    }

    // A place that is free stays as asked.
    auto* far = add (NodeCatalogue::pattern, { 300.0f, 2000.0f });
    ASSERT_NE (far, nullptr);
    EXPECT_EQ (juce::Point<float> (far->posX, far->posY), juce::Point<float> (300.0f, 2000.0f));
}

// A new card keeps clear of the cables as it does of the cards.
TEST_F (MainWindowTest, ANewCardLandsClearOfTheCables)
{
    auto* pattern = add (NodeCatalogue::pattern, { 100.0f, 300.0f });
    auto* synth = add (quadrelId, { 1100.0f, 300.0f });
    ASSERT_NE (pattern, nullptr);
    ASSERT_NE (synth, nullptr);
    main->getGraph().connectNodes (pattern, synth);
    flushMessages();

    // Every point of every cable shown, in world units.
    const auto cablePoints = [this]
    {
        // Samples each cable at 65 points, i / 64 for i from 0 to 64, both ends included, and
        // converts them to the units of node positions, so that they can be tested directly
        // against a card's rectangle.
        std::vector<juce::Point<float>> points;
        for (const auto& cable : canvas().getCables())
            for (int i = 0; i <= 64; ++i)
                points.push_back (canvas().screenToWorld (cable->getPosition().toFloat()
                                                          + cable->pointAlongCable ((float) i / 64.0f)));
        return points;
    };

    // The three places lie between the pattern at x 100 and the synth at x 1100, close to the
    // height of both, where the cable between them is in the way. The generators stay, so later
    // ones also have to avoid the earlier ones.
    for (const auto wanted : { juce::Point<float> (600.0f, 300.0f), juce::Point<float> (700.0f, 250.0f),
                               juce::Point<float> (500.0f, 330.0f) })
    {
        auto* node = add (NodeCatalogue::generator, wanted);
        ASSERT_NE (node, nullptr);
        const auto* card = canvas().findNodeComponent (node);
        const juce::Rectangle<float> bounds (node->posX, node->posY, (float) card->getWidth(),
                                             (float) card->getHeight());
        for (const auto& p : cablePoints())
            ASSERT_FALSE (bounds.contains (p))
                << node->name << " " << bounds.toString() << " covers the cable at " << p.toString();
        EXPECT_TRUE (overlappingCards (canvas()).isEmpty()) << overlappingCards (canvas()).joinIntoString (", ");
        EXPECT_LT (juce::Point<float> (node->posX, node->posY).getDistanceFrom (wanted), 600.0f) << node->name;
    }
}

TEST_F (MainWindowTest, ARandomisedProjectHasNoCardOnTopOfAnother)
{
    for (const auto seed : { 1, 2, 3, 5, 8, 13, 21, 34 })
    {
        // A fixed seed gives the same random numbers on each run, so a failing layout can be
        // repeated from the seed in the message.
        juce::Random random (seed);
        main->getProjectFiles().buildRandomProject (random);
        EXPECT_TRUE (overlappingCards (canvas()).isEmpty())
            << "seed " << seed << ": " << overlappingCards (canvas()).joinIntoString (", ");
        EXPECT_FALSE (main->getUndo().getHistory().hasUnsavedChanges()) << "the moved places are the project's own";
    }
}

TEST_F (MainWindowTest, ARandomisedProjectConnectsItsInstrumentsAndEffectsAsTheWindowDoes)
{
    for (const auto seed : { 1, 2, 3, 5 })
    {
        SCOPED_TRACE (seed);
        // A new log for each seed, opened before the project is built. The lines are copied out
        // afterwards, so lines from an earlier seed cannot satisfy a check.
        const SessionLogSince log;
        juce::Random random (seed);
        main->getProjectFiles().buildRandomProject (random);
        const auto lines = log.lines();
        const auto said = [&lines] (const juce::String& text)
        {
            return std::any_of (lines.begin(), lines.end(),
                                [&text] (const juce::String& line) { return line.endsWith (text); });
        };

        // Each chain's end goes to its Mixer channel; whatever feeds an instrument or an effect
        // (other than the Mixer's bus outputs) comes in with the window's own line.
        for (const auto& c : mixer().inputConnections)
        {
            // Ports from channelCount upwards are bus returns, not channels, so no "-> Mixer" line
            // is asked for there.
            if (c.targetPort < mixer().channelCount)
            {
                const auto& name = project().findNode (c.sourceId)->name;
                EXPECT_TRUE (said ("Connected " + name + " -> Mixer")) << name;
            }
        }

        for (const auto& n : project().getNodes())
        {
            if (n->asPluginNode() == nullptr)
                continue;

            for (const auto& c : n->inputConnections)
            {
                // A source that cannot be found, or that is the Mixer feeding one of its buses, is
                // passed over; the log line is required for the remaining sources.
                if (auto* from = project().findNode (c.sourceId); from != nullptr && from != &mixer())
                {
                    EXPECT_TRUE (said ("Connected " + from->name + " -> " + n->name)) << from->name;
                }
            }
        }
    }
}

TEST_F (MainWindowTest, TheAddButtonOpensThePaletteWithItsSearchFieldReadyForTyping)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (xvfb-run)";

    ignoreXErrorsAsTheApplicationDoes();
    main->setBounds (0, 0, 1200, 800);
    main->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    main->setVisible (true);
    main->toFront (true);
    waitUntilShown (*main);
    // The peer exists once the window is on the desktop. Events go in through it, so that they
    // take the route of real input through hit testing and focus.
    auto* peer = main->getPeer();
    ASSERT_NE (peer, nullptr);

    // A click as the window gets it: press and release over "+ Add".
    auto& addButton = canvas().getZoomPill().getButton (NodeCanvas::ZoomPill::addButton);
    const auto at = main->getLocalPoint (&addButton, addButton.getLocalBounds().getCentre()).toFloat();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto now = juce::Time::currentTimeMillis();
    // The first event holds the left button and the second holds none, which makes a press and a
    // release. They are 80 ms apart at the same point, so together they form a click and not a
    // drag.
    peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now);
    peer->handleMouseEvent (mouse, at, juce::ModifierKeys(), 1.0f, 0.0f, now + 80);

    ASSERT_TRUE (pumpUntil ([this] { return main->getNodePicker().findOpenPalette() != nullptr; }));
    auto& search = main->getNodePicker().findOpenPalette()->getSearchBox();
    // Keys go to whichever component has the focus, so typing has to wait until the search field
    // holds it; the palette being open is not enough.
    ASSERT_TRUE (pumpUntil ([&search] { return search.hasKeyboardFocus (false); }));

    // Typing goes straight into the search field.
    for (const auto c : juce::String ("arp"))
        peer->handleKeyPress (juce::KeyPress (c, 0, c));
    EXPECT_EQ (search.getText(), "arp");
    savePng (main->createComponentSnapshot (main->getLocalBounds()), "main-window-palette-from-add-button");
}

TEST_F (MainWindowTest, TheMixersContextMenuOffersNoDelete)
{
    auto* pattern = add (NodeCatalogue::pattern);
    ASSERT_NE (pattern, nullptr);

    const auto itemTexts = [this] (const CompositionNode& node)
    {
        juce::StringArray texts;
        const auto menu = main->getNodeContextMenu().buildNodeContextMenu (node);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().text);
        return texts;
    };

    EXPECT_TRUE (itemTexts (*pattern).contains ("Delete"));
    const auto mixerItems = itemTexts (mixer());
    EXPECT_FALSE (mixerItems.contains ("Delete")) << mixerItems.joinIntoString (", ");
    // Shows that the Mixer does get a menu, so the missing "Delete" is not simply the result of an
    // empty one.
    EXPECT_TRUE (mixerItems.contains ("Connect"));
}

// The commands count scenes from 1 and the scene manager from 0: "saveScene3" fills index 2 and
// "saveScene16" index 15, the last one. There is no seventeenth command, so that name is turned
// down.
TEST_F (MainWindowTest, SceneShortcutsStoreAndRecallTheSixteenScenes)
{
    auto* quadrel = dynamic_cast<PluginNode*> (add (quadrelId));
    ASSERT_NE (quadrel, nullptr);
    auto& scenes = project().getSceneManager();

    quadrel->setNodeGainDb (-9.0f);
    EXPECT_TRUE (main->getCommands().runCommand ("saveScene3"));
    EXPECT_TRUE (scenes.hasScene (2));
    EXPECT_EQ (scenes.getScene (2).name, "Scene 3");

    // The gain is moved away from the stored -9 dB first, so that finding -9 again can only be the
    // work of the recall.
    quadrel->setNodeGainDb (0.0f);
    EXPECT_TRUE (main->getCommands().runCommand ("recallScene3"));
    EXPECT_EQ (quadrel->getNodeGainDb(), -9.0f);
    EXPECT_EQ (scenes.getActiveSceneIndex(), 2);

    // The gain of -3 dB differs from what scene 3 holds, so keeping it shows that the empty scene
    // applied nothing, neither defaults nor the scene recalled before. The command still returns
    // true, because it exists and was handled.
    quadrel->setNodeGainDb (-3.0f);
    EXPECT_TRUE (main->getCommands().runCommand ("recallScene5")) << "an empty scene is handled and changes nothing";
    EXPECT_EQ (quadrel->getNodeGainDb(), -3.0f);

    EXPECT_TRUE (main->getCommands().runCommand ("saveScene16"));
    EXPECT_TRUE (scenes.hasScene (15));
    EXPECT_FALSE (main->getCommands().runCommand ("saveScene17"));
}
