#pragma once

#include "engine/Plugin.h"

namespace kalvo::engine
{

class Edit;

/** Plug-ins that play together between numbered pins, outside any track.

    Pin 0 of the inputs and of the outputs is MIDI; audio pins count from 1.
    The plug-ins run in series on one buffer of as many channels as the rack
    has audio pins, so audio pin n is channel n - 1 of that buffer. Racks are
    heard through RackInstance plug-ins on tracks: each instance feeds two
    input pins from its track (or none) and takes two output pins back, so one
    rack can play its output pairs on several tracks. The playback graph runs
    a rack once per block, however many instances it has.

    State: a "RACK" element among the edit's "RACKS", with "id", "name",
    "numInputs" and "numOutputs" (pins, the MIDI pin included) and its
    plug-ins' "PLUGIN" children in order. Message thread.
*/
class RackType : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackType>;

    /** A rack from its state; the plug-ins of a saved state are made again. */
    RackType (Edit&, const juce::ValueTree& state);
    ~RackType() override;

    Edit& edit;
    juce::ValueTree state;
    const EditItemID rackID;

    juce::String getName() const { return state[nameProperty].toString(); }
    void setName (const juce::String&);

    /** Pins, the MIDI pin 0 included. */
    int getNumInputs() const { return juce::jmax (1, (int) state[numInputsProperty]); }
    int getNumOutputs() const { return juce::jmax (1, (int) state[numOutputsProperty]); }
    int getNumAudioInputPins() const { return getNumInputs() - 1; }
    int getNumAudioOutputPins() const { return getNumOutputs() - 1; }
    void setNumPins (int numInputs, int numOutputs);

    const Plugin::Array& getPlugins() const noexcept { return plugins; }
    bool containsPlugin (const Plugin* p) const noexcept { return plugins.contains (p); }

    /** Appends a plug-in of the same edit, taking it off its track or rack. */
    void addPlugin (const Plugin::Ptr&);
    void removePlugin (Plugin*);

    /** Latency of the enabled plug-ins in series. */
    double getLatencySeconds() const;

    static const juce::Identifier racksTag, rackTag, nameProperty, numInputsProperty, numOutputsProperty;

private:
    Plugin::Array plugins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RackType)
};

} // namespace kalvo::engine
