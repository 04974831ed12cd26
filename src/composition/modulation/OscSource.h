#pragma once

#include "composition/modulation/ModSource.h"

namespace kalvo
{

/** A float OSC message at one address, mapped from rangeMin..rangeMax to 0..1
    (or -1..1), with learning of the address. Addresses compare exactly.

    The address is text: it changes only under the matrix lock (setAddress and
    learning run there), so a message never compares with a half-written one.
*/
class OscSource : public ModSource
{
    KALVO_CLASS_TAG (OscSource, ModSource)
public:
    OscSource();
    ~OscSource() override;

    float getValue() const override { return value; }
    void advance (double elapsedSeconds) override;
    void reset() override;

    std::vector<SourceParamDescriptor> getModulatableSourceParams() const override;
    void clearParamOffsets() override { smoothingOffset = 0.0f; }
    void addParamOffset (const juce::String& parameterId, float amount) override;

    juce::ValueTree toValueTree() const override;
    void fromValueTree (const juce::ValueTree& tree) override;

    /** Called by the matrix under its lock. Learning: adopts the address, nothing else. */
    void handleOscMessage (const juce::String& messageAddress, float x);

    juce::String getAddress() const { return readLocked (address); }
    void setAddress (const juce::String& newAddress) { writeLocked (address, newAddress); }

    bool startLearn() noexcept { return learning.exchange (true); }
    bool stopLearn() noexcept { return learning.exchange (false); }
    bool isLearning() const noexcept { return learning.load(); }

    SourceSetting<float> rangeMin { 0.0f }, rangeMax { 1.0f };
    SourceSetting<bool> bipolar { false };
    SourceSetting<float> smoothing { 0.0f };

private:
    juce::String address;
    SourceSetting<float> smoothingOffset { 0.0f };
    std::atomic<bool> learning { false };
    float value = 0.0f, target = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscSource)
};

} // namespace kalvo
