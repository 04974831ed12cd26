/*
 * Stores which rack a track plays, how its pins are wired and the dry and wet levels, and answers
 * questions about name, latency and MIDI by asking the rack. The setters write to the state and
 * then invalidate the edit's playback graph, since the graph does the processing.
 */
#include "engine/plugins/RackInstance.h"

#include "engine/Edit.h"

namespace kalvo::engine
{

const juce::Identifier RackInstance::rackTypeProperty ("rackType");

juce::ValueTree RackInstance::create (const RackType& type)
{
    juce::ValueTree v (pluginTag);
    v.setProperty (typeProperty, xmlTypeName, nullptr);
    v.setProperty (rackTypeProperty, type.rackID.toString(), nullptr);
    return v;
}

RackInstance::RackInstance (const PluginCreationInfo& info) : Plugin (info)
{
    leftInputGoesTo.referTo (state, "leftTo", nullptr, 1);
    rightInputGoesTo.referTo (state, "rightTo", nullptr, 2);
    leftOutputComesFrom.referTo (state, "leftFrom", nullptr, 1);
    rightOutputComesFrom.referTo (state, "rightFrom", nullptr, 2);
    dryGain.referTo (state, "dry", nullptr, 0.0f);
    wetGain.referTo (state, "wet", nullptr, 1.0f);
}

RackInstance::~RackInstance() = default;

// Looked up by id on each call and not kept, so every caller must handle null.
RackType::Ptr RackInstance::getType() const { return edit.findRackType (getRackTypeID()); }

juce::String RackInstance::getName() const
{
    auto type = getType();
    return type != nullptr ? type->getName() : juce::String ("Rack");
}

double RackInstance::getLatencySeconds()
{
    auto type = getType();
    return type != nullptr ? type->getLatencySeconds() : 0.0;
}

// True as soon as one plug-in in the rack satisfies the query; a missing or empty rack gives
// false.
template <typename Query>
static bool anyPlugin (const RackType::Ptr& type, Query query)
{
    if (type != nullptr)
        for (auto* p : type->getPlugins())
            if (query (*p))
                return true;

    return false;
}

bool RackInstance::takesMidiInput()
{
    return anyPlugin (getType(), [] (Plugin& p) { return p.takesMidiInput(); });
}

bool RackInstance::producesMidiOutput()
{
    return anyPlugin (getType(), [] (Plugin& p) { return p.producesMidiOutput(); });
}

bool RackInstance::isSynth()
{
    return anyPlugin (getType(), [] (Plugin& p) { return p.isSynth(); });
}

void RackInstance::setInputPins (int left, int right)
{
    // Anything below -1 becomes -1: setInputPins (-5, 2) stores -1 and 2. A 0 is stored as given
    // and, like -1, does not count in feedsInputs.
    leftInputGoesTo = juce::jmax (-1, left);
    rightInputGoesTo = juce::jmax (-1, right);
    edit.invalidatePlaybackGraph();
}

void RackInstance::setOutputPins (int left, int right)
{
    leftOutputComesFrom = juce::jmax (-1, left);
    rightOutputComesFrom = juce::jmax (-1, right);
    edit.invalidatePlaybackGraph();
}

void RackInstance::setDryWet (float dry, float wet)
{
    dryGain = dry;
    wetGain = wet;
    edit.invalidatePlaybackGraph();
}

} // namespace kalvo::engine
