#pragma once

#include "engine/Plugin.h"
#include "song/parameters/ParameterBinding.h"

#include <functional>

namespace kalvo::song
{

/** A plug-in parameter that song automation plays by rewriting the
    parameter's own automation curve, with what is needed to put the user's
    curve and value back. One per parameter bound through the bridge's native
    registration; message thread only. */
struct NativeParameterTarget
{
    ParameterBindingPtr binding;
    engine::Plugin::Ptr plugin;
    engine::AutomatableParameter::Ptr parameter;
    /** Registry value -> the parameter's own unit; empty is identity. */
    std::function<float (float)> toNative;

    /** The curve's saved form before song automation replaced it. */
    juce::ValueTree curveBackup;
    float explicitValue = 0.0f;
    /** The curve is replaced by song automation. */
    bool backedUp = false;
    /** The backed-up curve state had a parent (was kept in the plug-in's state). */
    bool attached = false;
    /** The signature of the last curve written. */
    juce::MemoryBlock fingerprint;

    /** The parameter is still its plug-in's parameter of that id. */
    bool isParameterCurrent() const
    {
        return plugin != nullptr && parameter != nullptr
               && plugin->getAutomatableParameterByID (parameter->paramID) == parameter;
    }

    float convertToNative (float value) const { return toNative ? toNative (value) : value; }
};

} // namespace kalvo::song
