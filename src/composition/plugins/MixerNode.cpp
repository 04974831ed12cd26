/*
 * Keeps the mixer's channel strips, two bus returns and mastering chain, and saves and loads them
 * with the node. Strips live in a map keyed by input port and come into being when a setter or
 * getChannelId first touches a port, so a port without an entry simply has default settings.
 * Changes to levels, pan, mute and solo end in settingsChanged, which tells whoever listens. Input
 * connections decide which channels are in use, which strips are saved and which ports move when
 * the mixer grows.
 */
#include "composition/plugins/MixerNode.h"

#include "composition/nodes/NodeType.h"
#include "base/SavedValues.h"

#include <cmath>

namespace kalvo
{

namespace
{
namespace ids
{
static const juce::Identifier channelCount ("channelCount");
static const juce::Identifier channelStates ("ChannelStates");
static const juce::Identifier channel ("Channel");
static const juce::Identifier port ("port");
static const juce::Identifier id ("id");
static const juce::Identifier volumeDb ("volumeDb");
static const juce::Identifier pan ("pan");
static const juce::Identifier muted ("muted");
static const juce::Identifier soloed ("soloed");
static const juce::Identifier name ("name");
static const juce::Identifier bfx1Send ("bfx1Send");
static const juce::Identifier bfx2Send ("bfx2Send");
static const juce::Identifier busReturns ("BusReturns");
static const juce::Identifier busReturn ("BusReturn");
static const juce::Identifier index ("index");
static const juce::Identifier masteringChain ("MasteringChain");
}

// Clamps like jlimit, but a NaN (from automation or a damaged file) gives the default.
float limitOrDefault (float v, float low, float high, float fallback) noexcept
{
    // The NaN test comes first because a NaN fails both of jlimit's comparisons and would pass
    // through unchanged.
    return std::isnan (v) ? fallback : juce::jlimit (low, high, v);
}

float readFloatOrDefault (const juce::ValueTree& t, const juce::Identifier& key, float fallback)
{
    const auto v = (float) (double) t.getProperty (key, (double) fallback);
    return std::isnan (v) ? fallback : v;
}

bool isValidBusIndex (int index) noexcept { return index == 0 || index == 1; }
}

MixerNode::MixerNode() : CompositionNode (NodeType::mixer) { setName ("Mixer"); }

// Gathers the target port of each input connection; several connections into one port count once.
std::set<int> MixerNode::collectConnectedPorts() const
{
    std::set<int> ports;

    for (auto& c : inputConnections)
        ports.insert (c.targetPort);

    return ports;
}

// Gives the lowest channel without a connection, or -1 when all are taken. With ports 0, 1 and 3
// in use and at least four channels the answer is 2.
int MixerNode::findFreeChannel() const
{
    const auto used = collectConnectedPorts();

    for (int c = 0; c < channelCount; ++c)
        if (used.count (c) == 0)
            return c;

    return -1;
}

// Drops the strips of ports that have no connection any more, so that a later connection to such a
// port starts from defaults. With strips 0, 1 and 2 and connections on 0 and 2, strip 1 goes.
void MixerNode::pruneChannelStates()
{
    const auto connected = collectConnectedPorts();

    // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
    for (auto it = channelStates.begin(); it != channelStates.end();)
        it = connected.count (it->first) == 0 ? channelStates.erase (it) : std::next (it);
}

void MixerNode::removeChannelState (int port) { channelStates.erase (port); }

// Returns a copy and adds nothing to the map. For a port without a strip each call builds a new
// default with a new random channelId, so an id that has to last must come from getChannelId.
MixerChannelState MixerNode::getChannelState (int port) const
{
    auto it = channelStates.find (port);
    return it != channelStates.end() ? it->second : MixerChannelState {};
}

juce::String MixerNode::getChannelName (int port) const
{
    auto it = channelStates.find (port);
    return it != channelStates.end() ? it->second.name : juce::String();
}

juce::Uuid MixerNode::getChannelId (int port)
{
    // Rejected before the map is touched, so an out-of-range port creates no strip and gets the
    // null id.
    if (port < 0 || port >= maxChannels)
        return juce::Uuid::null();

    // Creating the strip here fixes its random id in the map, and later calls return the same one
    // until the strip is removed.
    return getOrCreateChannelState (port).channelId;
}

// The map's operator[] adds a default strip for a port it does not have yet: 0 dB, centred,
// unmuted, with a random id.
MixerChannelState& MixerNode::getOrCreateChannelState (int port) { return channelStates[port]; }

void MixerNode::settingsChanged()
{
    if (onSettingsChanged != nullptr)
        onSettingsChanged();
}

void MixerNode::setChannelVolumeDb (int port, float dB)
{
    // Out-of-range levels are limited, and a NaN gives 0 dB rather than silence.
    getOrCreateChannelState (port).volumeDb = limitOrDefault (dB, minVolumeDb, maxVolumeDb, 0.0f);
    settingsChanged();
}

void MixerNode::setChannelPan (int port, float newPan)
{
    getOrCreateChannelState (port).pan = limitOrDefault (newPan, -1.0f, 1.0f, 0.0f);
    settingsChanged();
}

void MixerNode::setChannelMuted (int port, bool shouldBeMuted)
{
    getOrCreateChannelState (port).muted = shouldBeMuted;
    settingsChanged();
}

void MixerNode::setChannelSoloed (int port, bool shouldBeSoloed)
{
    getOrCreateChannelState (port).soloed = shouldBeSoloed;
    settingsChanged();
}

void MixerNode::setChannelName (int port, const juce::String& n) { getOrCreateChannelState (port).name = n; }

void MixerNode::setChannelSendLevel (int port, int bus, float level)
{
    if (! isValidBusIndex (bus))
        return;

    // Bus 0 is the strip's bfx1Send and bus 1 its bfx2Send; the guard above keeps other numbers
    // from landing in the second.
    auto& state = getOrCreateChannelState (port);
    (bus == 0 ? state.bfx1Send : state.bfx2Send) = limitOrDefault (level, 0.0f, 1.0f, 0.0f);
    settingsChanged();
}

BusReturnState MixerNode::getBusReturn (int index) const
{
    return isValidBusIndex (index) ? busReturns[(size_t) index] : BusReturnState {};
}

void MixerNode::setBusReturnVolumeDb (int index, float dB)
{
    if (isValidBusIndex (index))
    {
        busReturns[(size_t) index].volumeDb = limitOrDefault (dB, minVolumeDb, maxVolumeDb, 0.0f);
        settingsChanged();
    }
}

void MixerNode::setBusReturnMuted (int index, bool shouldBeMuted)
{
    if (isValidBusIndex (index))
    {
        busReturns[(size_t) index].muted = shouldBeMuted;
        settingsChanged();
    }
}

// Makes a repeatable id from the mixer's id and the port, so a saved channel without an id gets
// the same one at each load. The last byte is combined with port + 1, that is 1 for port 0 and 2
// for port 1, which keeps the channels of one mixer apart. Changing this calculation would give
// such channels new ids, and values addressed by the old ones would no longer find them.
juce::Uuid MixerNode::deriveChannelId (const juce::Uuid& mixerId, int port)
{
    juce::uint8 bytes[16];
    std::memcpy (bytes, mixerId.getRawData(), sizeof (bytes));
    bytes[0] ^= 0x53;
    bytes[14] ^= 0xA7;
    bytes[15] ^= (juce::uint8) (port + 1);
    return juce::Uuid (bytes);
}

//==============================================================================
juce::ValueTree MixerNode::saveState() const
{
    auto state = CompositionNode::saveState();
    state.setProperty (ids::channelCount, channelCount, nullptr);

    const auto connected = collectConnectedPorts();
    juce::ValueTree channels (ids::channelStates);

    for (auto& [port, cs] : channelStates)
    {
        // A strip can outlive its connection in the map, but it is not written to the project.
        if (connected.count (port) == 0)
            continue;

        juce::ValueTree child (ids::channel);
        child.setProperty (ids::port, port, nullptr);
        child.setProperty (ids::id, cs.channelId.toString(), nullptr);
        child.setProperty (ids::volumeDb, (double) cs.volumeDb, nullptr);
        child.setProperty (ids::pan, (double) cs.pan, nullptr);
        child.setProperty (ids::muted, cs.muted, nullptr);
        child.setProperty (ids::soloed, cs.soloed, nullptr);

        if (cs.name.isNotEmpty())
            child.setProperty (ids::name, cs.name, nullptr);

        child.setProperty (ids::bfx1Send, (double) cs.bfx1Send, nullptr);
        child.setProperty (ids::bfx2Send, (double) cs.bfx2Send, nullptr);
        channels.appendChild (child, nullptr);
    }

    state.appendChild (channels, nullptr);

    juce::ValueTree returns (ids::busReturns);

    // Both returns are written even at their defaults, each with its index, which loading uses to
    // place it.
    for (int i = 0; i < numBusReturns; ++i)
    {
        juce::ValueTree child (ids::busReturn);
        child.setProperty (ids::index, i, nullptr);
        child.setProperty (ids::volumeDb, (double) busReturns[(size_t) i].volumeDb, nullptr);
        child.setProperty (ids::muted, busReturns[(size_t) i].muted, nullptr);
        returns.appendChild (child, nullptr);
    }

    state.appendChild (returns, nullptr);

    // A copy is appended because a ValueTree can have one parent only, and after loading this one
    // still belongs to the tree it was read from.
    if (masteringChainState.isValid())
        state.appendChild (masteringChainState.createCopy(), nullptr);

    return state;
}

void MixerNode::loadState (const juce::ValueTree& state)
{
    // Must run first: the code below reads the input connections and the node's id.
    CompositionNode::loadState (state);

    channelCount = SavedValues::readInt (state, ids::channelCount, defaultChannelCount, 1, maxChannels);

    // With more connections than saved channels, for example six against a count of four, the
    // count goes to the maximum.
    if (channelCount < (int) inputConnections.size())
        channelCount = maxChannels;

    channelStates.clear();

    for (const auto& child : state.getChildWithName (ids::channelStates))
    {
        // A missing port reads as -1 and the entry is skipped by the check below. If two entries
        // name the same port, the later one wins.
        const auto port = SavedValues::readInt (child, ids::port, -1);

        if (port < 0 || port >= maxChannels)
            continue;

        MixerChannelState cs;
        cs.channelId = juce::Uuid (child.getProperty (ids::id).toString());

        if (cs.channelId.isNull())
            cs.channelId = deriveChannelId (getId(), port);

        // Loaded values are kept as saved (not clamped); only a NaN falls back.
        cs.volumeDb = readFloatOrDefault (child, ids::volumeDb, 0.0f);
        cs.pan = readFloatOrDefault (child, ids::pan, 0.0f);
        cs.muted = (bool) child.getProperty (ids::muted, false);
        cs.soloed = (bool) child.getProperty (ids::soloed, false);
        cs.name = child.getProperty (ids::name).toString();
        cs.bfx1Send = readFloatOrDefault (child, ids::bfx1Send, 0.0f);
        cs.bfx2Send = readFloatOrDefault (child, ids::bfx2Send, 0.0f);
        channelStates[port] = cs;
    }

    for (const auto& child : state.getChildWithName (ids::busReturns))
    {
        const auto index = SavedValues::readInt (child, ids::index, -1);

        if (! isValidBusIndex (index))
            continue;

        busReturns[(size_t) index].volumeDb = readFloatOrDefault (child, ids::volumeDb, 0.0f);
        busReturns[(size_t) index].muted = (bool) child.getProperty (ids::muted, false);
    }

    // Shares the child with the loaded tree rather than copying it; it is invalid when no chain
    // was saved.
    masteringChainState = state.getChildWithName (ids::masteringChain);
}

// Raises the number of channels and moves the connections on ports above them by the same amount,
// so they keep their place behind the last channel. Going from 8 to 12 channels, a connection on
// port 8 moves to port 12, while those on 0 to 7 stay. The result lists each move with its old and
// new port. The count never shrinks: an equal or smaller number changes nothing and returns an
// empty list.
std::vector<MixerNode::MovedReturn>
    MixerNode::growChannelCount (int newCount, const std::function<CompositionNode*(const juce::Uuid&)>& findSource)
{
    std::vector<MovedReturn> moved;
    newCount = std::min (newCount, maxChannels);

    if (newCount <= channelCount)
        return moved;

    const auto shift = newCount - channelCount;
    const ScopedGraphLock sl (*this);

    for (auto& c : inputConnections)
        if (c.targetPort >= channelCount)
        {
            // Recorded before the port is changed, as the entry needs both the old and the new
            // number.
            moved.push_back ({ c.sourceId, c.sourcePort, c.targetPort, c.targetPort + shift });

            // The source node keeps its own record of the connection, found by this mixer's id,
            // the source port and the old target port. This side's port is therefore raised only
            // after the search. Without a lookup function, or when it finds no node, only this
            // side moves.
            if (auto* source = findSource ? findSource (c.sourceId) : nullptr)
                for (auto& out : source->outputConnections)
                    if (out.targetId == getId() && out.sourcePort == c.sourcePort && out.targetPort == c.targetPort)
                        out.targetPort += shift;

            c.targetPort += shift;
        }

    // Set after the loop, which compares each port with the old count.
    channelCount = newCount;
    markGraphChanged();
    return moved;
}

} // namespace kalvo
