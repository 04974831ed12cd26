#pragma once

#include "engine/Plugin.h"
#include "engine/RackType.h"

namespace kalvo::engine
{

/** A rack (RackType) heard on a track, type "rack".

    It feeds the track's left and right channels into two of the rack's input
    pins and replaces the track's audio with dry x track + wet x the two output
    pins it takes; -1 connects a side to no pin. The playback graph runs the
    rack: applyToBuffer does nothing itself. Pins and levels are saved in the
    instance's state ("rackType" names the rack by id). Message thread.
*/
class RackInstance : public Plugin
{
    KALVO_CLASS_TAG (RackInstance, Plugin)
public:
    explicit RackInstance (const PluginCreationInfo&);
    ~RackInstance() override;

    static constexpr const char* xmlTypeName = "rack";

    /** The state of a new instance of a rack: create the plug-in with PluginCache::createPluginFromState. */
    static juce::ValueTree create (const RackType&);

    /** The rack, or null when the edit has no rack of the stored id. */
    RackType::Ptr getType() const;
    EditItemID getRackTypeID() const { return EditItemID::fromVar (state[rackTypeProperty]); }

    juce::String getName() const override;
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext&) noexcept override {}
    double getLatencySeconds() override;

    bool takesMidiInput() override;
    bool producesMidiOutput() override;
    bool isSynth() override;

    //==============================================================================
    int getLeftInputPin() const { return leftInputGoesTo.get(); }
    int getRightInputPin() const { return rightInputGoesTo.get(); }
    int getLeftOutputPin() const { return leftOutputComesFrom.get(); }
    int getRightOutputPin() const { return rightOutputComesFrom.get(); }
    float getDryGain() const { return dryGain.get(); }
    float getWetGain() const { return wetGain.get(); }

    /** Pin numbers from 1, or -1 for none. */
    void setInputPins (int left, int right);
    void setOutputPins (int left, int right);
    /** Linear levels of the track's own audio and of the rack's output. */
    void setDryWet (float dry, float wet);

    /** Whether either side feeds an input pin. */
    bool feedsInputs() const { return getLeftInputPin() >= 1 || getRightInputPin() >= 1; }

    static const juce::Identifier rackTypeProperty;

private:
    juce::CachedValue<int> leftInputGoesTo, rightInputGoesTo, leftOutputComesFrom, rightOutputComesFrom;
    juce::CachedValue<float> dryGain, wetGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackInstance)
};

} // namespace kalvo::engine
