#pragma once

#include "composition/plugins/BusReturnState.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/plugins/MixerChannelState.h"

#include <array>
#include <functional>
#include <vector>
#include <map>
#include <set>

namespace kalvo
{

/** The graph's mixing desk (type 5, "Mixer"). The input port of a connection is
    the mixer channel its source occupies. The node makes no sound; the project
    applies its settings to the playback edit. All operations are for the message
    thread and take no lock. */
class MixerNode : public CompositionNode
{
    KALVO_CLASS_TAG (MixerNode, CompositionNode)
public:
    static constexpr int maxChannels = 16;
    static constexpr int defaultChannelCount = 8;
    static constexpr int numBusReturns = 2;
    static constexpr float minVolumeDb = -60.0f, maxVolumeDb = 6.0f;

    MixerNode();

    void advance (double) override {}
    bool wantsClockSteps() const noexcept override { return false; }
    void reset() override {}

    /** The targetPort of every input connection. */
    std::set<int> collectConnectedPorts() const;
    /** The lowest channel port below channelCount that no input uses; -1 when every one is taken. */
    int findFreeChannel() const;
    /** Erases channel states whose port has no input connection. */
    void pruneChannelStates();
    void removeChannelState (int port);

    /** A copy of the port's state, or a new default state (not stored). */
    MixerChannelState getChannelState (int port) const;
    juce::String getChannelName (int port) const;
    /** The port's channel id, creating and storing its state when needed; the
        all-zero id for a port outside 0..15. */
    juce::Uuid getChannelId (int port);

    // The channel setters create the port's state when it has none.
    void setChannelVolumeDb (int port, float dB);
    void setChannelPan (int port, float pan);
    void setChannelMuted (int port, bool shouldBeMuted);
    void setChannelSoloed (int port, bool shouldBeSoloed);
    void setChannelName (int port, const juce::String& newName);
    /** Bus 0 or 1; any other bus is ignored. Level clamped to 0..1. */
    void setChannelSendLevel (int port, int bus, float level);

    /** A copy for index 0 or 1; 0 dB, not muted, for any other index. */
    BusReturnState getBusReturn (int index) const;
    void setBusReturnVolumeDb (int index, float dB);
    void setBusReturnMuted (int index, bool shouldBeMuted);

    /** The channel id a file without one gets: derived from the mixer's id and
        the port, so that every load gives the same id. */
    static juce::Uuid deriveChannelId (const juce::Uuid& mixerId, int port);

    /** A bus-return connection whose port moved with the channel count. */
    struct MovedReturn
    {
        juce::Uuid sourceId;
        int sourcePort = 0, oldPort = 0, newPort = 0;
    };

    /** Raises the channel count; the bus-return inputs (ports from the old count
        on) move up with it, in this node's records and in their sources' (found
        through findSource). Returns what moved; nothing for a count not above
        the current one. */
    std::vector<MovedReturn> growChannelCount (int newCount,
                                               const std::function<CompositionNode*(const juce::Uuid&)>& findSource);

    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

    //==============================================================================
    int channelCount = defaultChannelCount;
    std::map<int, MixerChannelState> channelStates; // by port, ascending
    std::array<BusReturnState, numBusReturns> busReturns {};
    juce::ValueTree masteringChainState; // "MasteringChain", kept as is

    /** Called (message thread) after a setter changed a channel's volume, pan,
        mute, solo or sends, or a bus return, so the sound follows at once. */
    std::function<void()> onSettingsChanged;

private:
    MixerChannelState& getOrCreateChannelState (int port);
    void settingsChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerNode)
};

} // namespace kalvo
