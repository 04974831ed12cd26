/*
 * Checks the state a MixerNode keeps for its channels and bus returns: defaults, limits, and what
 * is saved and loaded. Channel states sit in a map by input port and come into being on first use,
 * so the tests watch which calls add an entry. Connections decide which entries are saved or
 * survive pruning, and how many channels a loaded mixer gets.
 */
#include "composition/plugins/MixerNode.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kalvo;

namespace
{
// The other end is a random id with no node behind it. These tests need just the port on the
// mixer.
void connectInto (MixerNode& mixer, int port) { mixer.addInputConnection ({ juce::Uuid(), mixer.getId(), 0, port }); }

// Leaves out everything except the port, so loading has to fill in the rest, including the channel
// id.
juce::ValueTree channelChild (int port)
{
    juce::ValueTree c ("Channel");
    c.setProperty ("port", port, nullptr);
    return c;
}
}

TEST (MixerNode, NewMixerSavesDefaults)
{
    MixerNode mixer;
    EXPECT_EQ (mixer.name, "Mixer");
    EXPECT_EQ (mixer.getType(), 5);

    const auto tree = mixer.saveState();
    EXPECT_EQ ((int) tree["channelCount"], 8);
    EXPECT_EQ (tree.getChildWithName ("ChannelStates").getNumChildren(), 0);

    const auto returns = tree.getChildWithName ("BusReturns");
    ASSERT_EQ (returns.getNumChildren(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ ((int) returns.getChild (i)["index"], i);
        EXPECT_EQ ((double) returns.getChild (i)["volumeDb"], 0.0);
        EXPECT_FALSE ((bool) returns.getChild (i)["muted"]);
    }

    // The child for the mastering chain is written once a state for it has been set, not as an
    // empty placeholder.
    EXPECT_FALSE (tree.getChildWithName ("MasteringChain").isValid());
}

TEST (MixerNode, OnlyConnectedChannelsAreSaved)
{
    MixerNode mixer;
    connectInto (mixer, 1);
    mixer.setChannelName (1, "Bass");
    // Channel 3 gets an entry but no connection, so it must be missing from the saved tree.
    mixer.setChannelVolumeDb (3, -6.0f);

    const auto channels = mixer.saveState().getChildWithName ("ChannelStates");
    ASSERT_EQ (channels.getNumChildren(), 1);
    EXPECT_EQ ((int) channels.getChild (0)["port"], 1);
    EXPECT_EQ (channels.getChild (0)["name"].toString(), "Bass");
}

TEST (MixerNode, RoundTripKeepsChannelsReturnsAndMasteringChain)
{
    MixerNode mixer;
    connectInto (mixer, 2);
    // The levels here are exact in binary, so they can be compared without a tolerance after the
    // trip through text.
    mixer.setChannelVolumeDb (2, -12.5f);
    mixer.setChannelPan (2, 0.25f);
    mixer.setChannelMuted (2, true);
    mixer.setChannelSoloed (2, true);
    mixer.setChannelSendLevel (2, 0, 0.5f);
    mixer.setChannelSendLevel (2, 1, 0.75f);
    mixer.setBusReturnVolumeDb (1, -3.0f);
    mixer.setBusReturnMuted (0, true);
    mixer.channelCount = 16;
    mixer.masteringChainState = juce::ValueTree ("MasteringChain").setProperty ("ceiling", -1.0, nullptr);

    MixerNode restored;
    restored.loadState (juce::ValueTree::fromXml (mixer.saveState().toXmlString()));

    const auto a = mixer.getChannelState (2), b = restored.getChannelState (2);
    // The id must be saved with the channel. A new one made on loading would differ from it.
    EXPECT_EQ (a.channelId, b.channelId);
    EXPECT_EQ (b.volumeDb, -12.5f);
    EXPECT_EQ (b.pan, 0.25f);
    EXPECT_TRUE (b.muted && b.soloed);
    EXPECT_EQ (b.bfx1Send, 0.5f);
    EXPECT_EQ (b.bfx2Send, 0.75f);
    EXPECT_EQ (restored.getBusReturn (1).volumeDb, -3.0f);
    EXPECT_TRUE (restored.getBusReturn (0).muted);
    EXPECT_EQ (restored.channelCount, 16);
    EXPECT_EQ ((double) restored.masteringChainState["ceiling"], -1.0);
}

TEST (MixerNode, ChannelsOutsideSixteenPortsAreIgnoredOnLoad)
{
    MixerNode mixer;
    auto tree = mixer.saveState();
    // A ValueTree is a handle to shared data, so children appended here end up in the tree that is
    // loaded below.
    auto channels = tree.getChildWithName ("ChannelStates");
    channels.appendChild (channelChild (16), nullptr);
    channels.appendChild (channelChild (-1), nullptr);
    // A missing property converts to 0, so loading has to notice that it is absent, or this child
    // would become channel 0.
    channels.appendChild (juce::ValueTree ("Channel"), nullptr); // no port
    channels.appendChild (channelChild (15), nullptr);

    mixer.loadState (tree);
    ASSERT_EQ (mixer.channelStates.size(), 1u);
    EXPECT_EQ (mixer.channelStates.begin()->first, 15);
}

TEST (MixerNode, ChannelWithoutIdGetsAnIdDerivedFromTheMixer)
{
    MixerNode mixer;
    auto tree = mixer.saveState();
    // A fixed mixer id makes the derived channel id predictable.
    tree.setProperty ("id", "00112233445566778899aabbccdd0000", nullptr);
    tree.getChildWithName ("ChannelStates").appendChild (channelChild (2), nullptr);

    mixer.loadState (tree);
    const auto first = mixer.getChannelState (2).channelId.toString();
    EXPECT_TRUE (first.startsWith ("53"));
    EXPECT_TRUE (first.endsWith ("a703"));
    // The first byte and the last two differ from the mixer's id, and the thirteen between them
    // are unchanged.
    EXPECT_EQ (first, "53112233445566778899aabbccdda703");

    // A second mixer must derive the same id from the same tree, so a channel saved without one
    // keeps its identity each time it is loaded.
    MixerNode again;
    again.loadState (tree);
    EXPECT_EQ (again.getChannelState (2).channelId.toString(), first);
}

TEST (MixerNode, SettersClampAndIgnoreBadIndices)
{
    MixerNode mixer;
    // 12 dB is limited to 6, pan -3 to -1 and send level 4 to 1. Sends have indexes 0 and 1, so
    // the call with index 2 must not touch either level.
    mixer.setChannelVolumeDb (2, 12.0f);
    mixer.setChannelPan (2, -3.0f);
    mixer.setChannelSendLevel (2, 2, 0.5f);
    mixer.setChannelSendLevel (2, 0, 4.0f);

    const auto s = mixer.getChannelState (2);
    EXPECT_EQ (s.volumeDb, 6.0f);
    EXPECT_EQ (s.pan, -1.0f);
    EXPECT_EQ (s.bfx1Send, 1.0f);
    EXPECT_EQ (s.bfx2Send, 0.0f);

    // -100 dB is raised to the floor of -60. There is no return 2: setting it does nothing, and
    // reading it gives a default of 0 dB, not muted.
    mixer.setBusReturnVolumeDb (0, -100.0f);
    mixer.setBusReturnVolumeDb (2, -10.0f);
    EXPECT_EQ (mixer.getBusReturn (0).volumeDb, -60.0f);
    EXPECT_EQ (mixer.getBusReturn (2).volumeDb, 0.0f);
    EXPECT_FALSE (mixer.getBusReturn (2).muted);
}

TEST (MixerNode, NaNLevelsFallBackToDefaults)
{
    // NaN compares false with every number, so a clamp made of comparisons can let it through. The
    // setters must catch it and use the default.
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    MixerNode mixer;
    mixer.setChannelVolumeDb (0, notANumber);
    mixer.setChannelPan (0, notANumber);
    mixer.setChannelSendLevel (0, 1, notANumber);
    mixer.setBusReturnVolumeDb (1, notANumber);

    const auto s = mixer.getChannelState (0);
    EXPECT_EQ (s.volumeDb, 0.0f);
    EXPECT_EQ (s.pan, 0.0f);
    EXPECT_EQ (s.bfx2Send, 0.0f);
    EXPECT_EQ (mixer.getBusReturn (1).volumeDb, 0.0f);
}

TEST (MixerNode, ChannelIdsAreStableAndOnlyForSixteenPorts)
{
    MixerNode mixer;
    // Port 16 is one past the last. It gets a null id, and asking for it must not add an entry.
    EXPECT_TRUE (mixer.getChannelId (16).isNull());
    EXPECT_TRUE (mixer.channelStates.empty());

    // The first request creates and stores the entry, which is what keeps the id the same on the
    // second.
    const auto id = mixer.getChannelId (4);
    EXPECT_FALSE (id.isNull());
    EXPECT_EQ (mixer.getChannelId (4), id);
    EXPECT_EQ (mixer.channelStates.size(), 1u);

    // Reading an unknown port hands out a default without storing it.
    EXPECT_EQ (mixer.getChannelName (7), "");
    mixer.getChannelState (7);
    EXPECT_EQ (mixer.channelStates.size(), 1u);
}

TEST (MixerNode, PruneKeepsOnlyConnectedChannels)
{
    MixerNode mixer;
    connectInto (mixer, 0);
    mixer.setChannelMuted (0, true);
    // Muting creates an entry for port 5 although nothing is connected there, which gives the
    // pruning something to remove.
    mixer.setChannelMuted (5, true);

    mixer.pruneChannelStates();
    EXPECT_EQ (mixer.channelStates.count (0), 1u);
    EXPECT_EQ (mixer.channelStates.count (5), 0u);

    // Removing by port drops the entry even though port 0 is still connected.
    mixer.removeChannelState (0);
    EXPECT_TRUE (mixer.channelStates.empty());
}

TEST (MixerNode, MoreConnectionsThanChannelsRaiseTheCountToSixteen)
{
    MixerNode mixer;
    // Ports 0 to 8 make nine connections, one more than the eight channels in the tree. Loading
    // must raise the count to 16, not to 9.
    for (int port = 0; port < 9; ++port)
        connectInto (mixer, port);

    auto tree = MixerNode().saveState(); // "channelCount" 8
    mixer.loadState (tree);
    EXPECT_EQ (mixer.channelCount, 16);
}
