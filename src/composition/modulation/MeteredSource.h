#pragma once

#include "composition/modulation/MeterTap.h"
#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** The base of the sources that follow the audio of a node's track (the
    envelope follower and the audio sidechain): the id text of the followed
    node and the tap on its track's level meter. The project attaches the tap
    by the node id after loading and detaches it when the node goes; the tap
    keeps its meter alive, so nothing the project frees can leave it dangling.
*/
class MeteredSource : public ModSource
{
    KALVO_CLASS_TAG (MeteredSource, ModSource)
public:
    ~MeteredSource() override;

    /** Message thread. */
    void attachMeter (MeterTap::MeterPtr meter) { tap.attach (std::move (meter), matrixLock); }
    void detachMeter() { tap.detach (matrixLock); }
    bool isMeterAttached() const noexcept { return tap.isAttached(); }
    const engine::LevelMeterPlugin* getAttachedMeter() const noexcept { return tap.getMeter(); }

    /** The id text of the followed node; empty when none. */
    juce::String getInputNodeId() const { return readLocked (inputNodeId); }
    void setInputNodeId (const juce::String& nodeId) { writeLocked (inputNodeId, nodeId); }

protected:
    MeteredSource (int kindCode, juce::String defaultName);

    /** Adds "inputNodeId" when there is one. */
    void writeInputNodeId (juce::ValueTree& tree) const;
    void readInputNodeId (const juce::ValueTree& tree);

    MeterTap tap;

private:
    juce::String inputNodeId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeteredSource)
};

} // namespace kalvo
