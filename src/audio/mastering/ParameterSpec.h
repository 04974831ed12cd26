#pragma once

#include "audio/mastering/MasteringState.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo::mastering
{

/** One automatable value of the mastering chain: its id, name, unit and range,
    and how it is read from and written into a MasteringState. The accessors
    neither allocate nor clamp (whoever applies the state sanitises it), so the
    audio thread may call them. */
struct ParameterSpec
{
    juce::String id;
    juce::String name;
    juce::String unit; // "dB", "Hz", "ms" or empty
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool discrete = false;
    std::function<float (const MasteringState&)> get;
    std::function<void (MasteringState&, float)> set;
};

} // namespace kalvo::mastering
