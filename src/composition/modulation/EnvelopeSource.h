#pragma once

#include "composition/modulation/EnvelopeStages.h"
#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** An attack-decay-sustain-release envelope (0..1) that the notes of one node
    gate: the project's note router calls the matrix's triggerEnvelopes with
    the id text of the node that emits a note.

    The trigger node id is text: it changes only through setTriggerNodeId,
    under the matrix lock, so a gate on the clock thread never compares with a
    string that is being replaced.
*/
class EnvelopeSource : public ModSource
{
    KALVO_CLASS_TAG (EnvelopeSource, ModSource)
public:
    static constexpr float minTimeSeconds = 0.001f, maxTimeSeconds = 10.0f;

    EnvelopeSource();
    ~EnvelopeSource() override;

    float getValue() const override { return stages.value; }
    void advance (double elapsedSeconds) override;
    void reset() override { stages.reset(); }
    void gateOn() override { stages.startAttack(); }
    void gateOff() override { stages.startRelease(); }

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override;
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    /** The id text of the node whose notes gate the envelope; empty: never gated. */
    juce::String getTriggerNodeId() const { return readLocked (triggerNodeId); }
    void setTriggerNodeId (const juce::String& nodeId) { writeLocked (triggerNodeId, nodeId); }
    /** Under the matrix lock. */
    bool isTriggeredBy (const juce::String& nodeId) const noexcept
    {
        return triggerNodeId.isNotEmpty() && triggerNodeId == nodeId;
    }

    int getStage() const noexcept { return stages.stage; }

    SourceSetting<float> attack { 0.01f }, decay { 0.1f }, sustain { 0.7f }, release { 0.3f };

private:
    SourceSetting<float> attackOffset { 0.0f }, decayOffset { 0.0f }, sustainOffset { 0.0f }, releaseOffset { 0.0f };
    juce::String triggerNodeId;
    EnvelopeStages stages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeSource)
};

} // namespace kalvo
